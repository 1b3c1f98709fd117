#pragma once

#include "dataset.h"
#include "value.h"

#include <QDialog>

class QPushButton;

namespace vl {

class DataGrid;

// "Выбор единицы измерения": the measures of a business and the common ones.
class TMeasureSelector : public QDialog {
    Q_OBJECT

public:
    explicit TMeasureSelector(QWidget *parent = nullptr);
    ~TMeasureSelector() override;
    void load(int business, const Value &current);

    DataGrid *grdMeasure;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    ClientDataSet cdsMeasure;
};

// True on OK with the current row's measure and name (0 and empty for an empty list).
bool SelectMeasure(int id_business, Value &id_Measure, QString &MeasureName);

} // namespace vl

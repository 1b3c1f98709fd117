#pragma once

#include "dataset.h"
#include "value.h"

#include <QDialog>

class QPushButton;

namespace vl {

class DataGrid;

// "Выбор единицы измерения": the measures of one goods item ("dsWMes").
class TOperMesSelector : public QDialog {
    Q_OBJECT

public:
    explicit TOperMesSelector(QWidget *parent = nullptr);

    // Opens the measures of the goods and moves to the given measure.
    void load(const Value &idGoods, const Value &idMeasure);
    // The chosen row: its measure, short name and factor to the base measure ("Koef", 1 for
    // the base measure itself).
    Value measureId() const;
    QString shortName() const;
    double factor() const;

    ClientDataSet cdsMeasureGetList;
    DataGrid *grdMes;
    QPushButton *btnOK;
    QPushButton *btnCancel;
};

// The measure chooser; false when cancelled or when the goods have no measures.
bool SelectOperMeasure(QWidget *owner, const Value &idGoods, const Value &idMeasure, Value &chosenId,
                       QString &chosenShortName, double &chosenFactor);

} // namespace vl

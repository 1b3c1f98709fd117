#pragma once

#include "dataset.h"
#include "value.h"

#include <QDialog>

class QPushButton;

namespace vl {

class DataGrid;

// "Выбор валюты": every currency available for payments ("dsCur2"), with its rate.
class TCurSelectorForm : public QDialog {
    Q_OBJECT

public:
    explicit TCurSelectorForm(QWidget *parent = nullptr);

    // Opens the list of the business and moves to the currency.
    void load(const Value &idCurrency, int idBusiness);

    ClientDataSet cdsCur;
    DataGrid *grdCur;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    QPushButton *btnClear;

private:
    void updateOk();
};

} // namespace vl

/*
 * Shows the currencies of the "dsCur2" provider in a read-only grid, with a calculated rate
 * column, and sorts the list by a clicked column title. load reopens the list for a business and
 * moves to a given currency. OK and a double click accept only when the list has rows, so after
 * the dialog ends the caller can read the current row. "Очистить" ends the dialog just as Cancel
 * does.
 */
#include "uCurSelectorForm.h"

#include "common/session.h"
#include "codes.h"
#include "common/datagrid.h"
#include "common/foMyFuncEh.h"
#include "common/messageservice.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl {

TCurSelectorForm::TCurSelectorForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CurSelectorForm"));
    setWindowTitle(QStringLiteral("Выбор валюты"));
    resize(520, 320);

    Q_ASSERT(CurrentSession());
    cdsCur.setConnection(&CurrentSession()->rsCA());
    cdsCur.setProviderName(QStringLiteral("dsCur2"));
    // The parameters are declared here so that load can set them by name before each open.
    cdsCur.addParam(QStringLiteral("@RETURN_VALUE"), ParamDirection::Result);
    cdsCur.addParam(QStringLiteral("@FastAccess"));
    cdsCur.addParam(QStringLiteral("@AvForPay"));
    cdsCur.addParam(QStringLiteral("@id_Bsn"));
    cdsCur.setReadOnly(true);
    // The rate per one unit; nothing when the currency has no unit count.
    cdsCur.addCalculatedField(QStringLiteral("Kurs"), FieldType::Float).setDisplayFormat(QStringLiteral("0.##"));
    // The rate is Rate divided by Value. For example, Rate 45.5 and Value 100 give 0.455, which
    // the format shows as 0.46; a Value of 0 gives Null and avoids the division.
    cdsCur.onCalcFields = [](CalcRow &row) {
        const double units = row.value(u"Value").toDouble();
        row.setValue(u"Kurs", units == 0 ? Value::null() : Value(row.value(u"Rate").toDouble() / units));
    };

    grdCur = new DataGrid(this);
    grdCur->setObjectName(QStringLiteral("grdCur"));
    grdCur->setReadOnly(true);
    grdCur->setDataSet(&cdsCur);
    grdCur->addColumn(QStringLiteral("Name"), QStringLiteral("Наименование"), 160);
    grdCur->addColumn(QStringLiteral("ShortName"), QStringLiteral("Короткое наименование"), 90);
    grdCur->addColumn(QStringLiteral("ISOCode"), QStringLiteral("ISO-код"), 60);
    grdCur->addColumn(QStringLiteral("NumberCode"), QStringLiteral("Код"), 50);
    grdCur->addColumn(QStringLiteral("Kurs"), QStringLiteral("Курс"), 70);
    // A title click sorts the data set by that column's field and refreshes the titles so they
    // show the sort.
    connect(grdCur, &DataGrid::titleClicked, this, [this](int column) {
        SortByField(&cdsCur, grdCur->column(column).fieldName());
        grdCur->updateTitles();
    });

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    btnClear = new QPushButton(QStringLiteral("Очистить"), this);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClear->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnClear);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grdCur, 1);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (!cdsCur.isEmpty())
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // "Очистить" rejects the dialog, so SelectCurrency returns false just as it does for Cancel.
    connect(btnClear, &QPushButton::clicked, this, &QDialog::reject);
    connect(grdCur, &DataGrid::dataDoubleClicked, this, [this] {
        if (!cdsCur.isEmpty())
            accept();
    });
    // The list is not open yet, so OK starts disabled until load runs.
    updateOk();
}

void TCurSelectorForm::load(const Value &idCurrency, int idBusiness)
{
    cdsCur.close();
    cdsCur.setParamValue(QStringLiteral("@FastAccess"), Value::null());
    // @FastAccess is sent as Null and @AvForPay as true, which restricts the list to currencies
    // available for payments.
    cdsCur.setParamValue(QStringLiteral("@AvForPay"), true);
    cdsCur.setParamValue(QStringLiteral("@id_Bsn"), idBusiness);
    cdsCur.open();
    if (!idCurrency.isNullOrEmpty())
        cdsCur.locate(QStringLiteral("Id_Currency"), idCurrency);
    updateOk();
}

// OK is updated only here, when the dialog is built and after each load.
void TCurSelectorForm::updateOk()
{
    btnOK->setEnabled(cdsCur.isActive() && !cdsCur.isEmpty());
}

} // namespace vl

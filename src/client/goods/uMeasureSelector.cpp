/*
 * Lists the measures of a business from "dsMeasureGetList" in a read-only grid. SelectMeasure
 * loads the list, moves to the current measure, runs the dialog modally and reads the current row
 * back on OK.
 */
#include "uMeasureSelector.h"

#include "common/session.h"
#include "common/datagrid.h"
#include "common/formbuilder.h"
#include "common/messageservice.h"
#include "common/uInputBox.h"

#include <QPushButton>

namespace vl {

TMeasureSelector::TMeasureSelector(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MeasureSelector"));
    setWindowTitle(QStringLiteral("Выбор единицы измерения"));
    resize(380, 400);
    // A current session must exist before this dialog is built.
    cdsMeasure.setConnection(&CurrentSession()->rsCA());
    cdsMeasure.setProviderName(QStringLiteral("dsMeasureGetList"));
    grdMeasure = form::named(new DataGrid, "grdMeasure");
    grdMeasure->setReadOnly(true);
    grdMeasure->addColumn(QStringLiteral("Name"), QStringLiteral("Наименование"), 180);
    grdMeasure->addColumn(QStringLiteral("ShortName"), QStringLiteral("Короткое наименование"), 140);
    grdMeasure->setDataSet(&cdsMeasure);
    btnOK = form::named(new QPushButton(QStringLiteral("OK")), "btnOK");
    btnOK->setDefault(true);
    btnCancel = form::named(new QPushButton(QStringLiteral("Отмена")), "btnCancel");
    btnCancel->setAutoDefault(false);
    form::on(this, form::column({{grdMeasure, 1}, form::row({form::Stretch{}, btnOK, btnCancel})}, {{6, 6, 6, 6}, 6}));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double click accepts even an empty list; SelectMeasure handles that case.
    connect(grdMeasure, &DataGrid::dataDoubleClicked, this, &QDialog::accept);
}

TMeasureSelector::~TMeasureSelector()
{
    // Members are destroyed before the child grid is, so the grid is detached from cdsMeasure
    // first.
    grdMeasure->setDataSet(nullptr);
}

void TMeasureSelector::load(int business, const Value &current)
{
    cdsMeasure.close();
    cdsMeasure.setParamValue(QStringLiteral("@id_Business"), business);
    cdsMeasure.open();
    // A Null or empty current measure leaves the list where it opened.
    if (!current.isNullOrEmpty())
        cdsMeasure.locate(QStringLiteral("id_Measure"), current);
}

bool SelectMeasure(int id_business, Value &id_Measure, QString &MeasureName)
{
    TMeasureSelector dialog(input::dialogParent(nullptr));
    dialog.load(id_business, id_Measure);
    if (execDialog(dialog) != QDialog::Accepted)
        return false;
    const bool rows = !dialog.cdsMeasure.isEmpty();
    // An empty list gives id 0 and an empty name, and still returns true.
    id_Measure = rows ? Value(dialog.cdsMeasure.value(u"id_Measure").toInt()) : Value(0);
    MeasureName = rows ? dialog.cdsMeasure.value(u"Name").toString() : QString();
    return true;
}

} // namespace vl

/*
 * Dialog that lists one goods item's measures from dsWMes in a read-only grid. SelectOperMeasure
 * loads it, runs it and, on acceptance, reads the current row's id, short name and factor. OK,
 * Enter as the default button and a double-click in the grid all accept.
 */
#include "uOperMesSelector.h"

#include "common/session.h"
#include "codes.h"
#include "common/datagrid.h"
#include "common/messageservice.h"
#include "common/uInputBox.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl {

TOperMesSelector::TOperMesSelector(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OperMesSelector"));
    setWindowTitle(QStringLiteral("Выбор единицы измерения"));
    resize(360, 260);

    Q_ASSERT(CurrentSession());
    cdsMeasureGetList.setConnection(&CurrentSession()->rsCA());
    cdsMeasureGetList.setProviderName(QStringLiteral("dsWMes"));
    // The parameters are added once here; load only sets @id_Goods.
    cdsMeasureGetList.addParam(QStringLiteral("@RETURN_VALUE"), ParamDirection::Result);
    cdsMeasureGetList.addParam(QStringLiteral("@id_Goods"));
    cdsMeasureGetList.setReadOnly(true);

    grdMes = new DataGrid(this);
    grdMes->setObjectName(QStringLiteral("grdMes"));
    grdMes->setReadOnly(true);
    grdMes->setDataSet(&cdsMeasureGetList);
    grdMes->addColumn(QStringLiteral("Name"), QStringLiteral("Наименование"), 180);
    grdMes->addColumn(QStringLiteral("ShortName"), QStringLiteral("Короткое наименование"), 120);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grdMes, 1);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(grdMes, &DataGrid::dataDoubleClicked, this, &QDialog::accept);
}

void TOperMesSelector::load(const Value &idGoods, const Value &idMeasure)
{
    // Closed before the parameter is set, so each load queries again for the given goods.
    cdsMeasureGetList.close();
    cdsMeasureGetList.setParamValue(QStringLiteral("@id_Goods"), idGoods);
    cdsMeasureGetList.open();
    // Without a measure given, the cursor stays on the first row.
    if (!idMeasure.isNullOrEmpty())
        cdsMeasureGetList.locate(QStringLiteral("id_Measure"), idMeasure);
}

Value TOperMesSelector::measureId() const
{
    return cdsMeasureGetList.value(u"id_Measure");
}

QString TOperMesSelector::shortName() const
{
    return cdsMeasureGetList.value(u"ShortName").toString();
}

double TOperMesSelector::factor() const
{
    // A row with no base measure is the base itself, with factor 1; otherwise Koef is returned,
    // for example 12 for a measure of 12 base units.
    if (cdsMeasureGetList.value(u"id_BaseMeasure").isNullOrEmpty())
        return 1;
    return cdsMeasureGetList.value(u"Koef").toDouble();
}

bool SelectOperMeasure(QWidget *owner, const Value &idGoods, const Value &idMeasure, Value &chosenId,
                       QString &chosenShortName, double &chosenFactor)
{
    TOperMesSelector dlg(input::dialogParent(owner));
    dlg.load(idGoods, idMeasure);
    // An accepted but empty list leaves no row to read, so it counts as cancelled.
    if (execDialog(dlg) != QDialog::Accepted || dlg.cdsMeasureGetList.isEmpty())
        return false;
    chosenId = dlg.measureId();
    chosenShortName = dlg.shortName();
    chosenFactor = dlg.factor();
    return true;
}

} // namespace vl

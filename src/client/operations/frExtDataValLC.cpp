/*
 * Shows an operation's extra values in a read-only grid over the "dsExtData" provider and lets the
 * user edit or clear the current row's value. LoadExtData asks ExtDataRules whether to reopen the
 * dataset. The calculated ValueText column and the dialogs in EditValue follow the row's Type, and
 * every entry is posted into the dataset, where HasChanges sees it. The grid's layout is restored
 * on first show and saved on destruction under a key of the owning form.
 */
#include "frExtDataValLC.h"

#include "extdatarules.h"

#include "common/session.h"
#include "common/datagrid.h"
#include "common/errorhandler.h"
#include "common/foMyFunc.h"
#include "common/foMyFuncDs.h"
#include "common/foMyFuncEh.h"
#include "common/formbuilder.h"
#include "common/regstore.h"
#include "common/uInputBoxDate.h"
#include "common/uInputBoxDigit.h"
#include "common/uInputBoxStr.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

namespace vl {

namespace {
constexpr int kTextLength = 100;
}

TfExtDataValLC::TfExtDataValLC(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TfExtDataValLC"));
    Q_ASSERT(CurrentSession());
    cdsExtData.setConnection(&CurrentSession()->rsCA());
    cdsExtData.setProviderName(QStringLiteral("dsExtData"));
    cdsExtData.addParam(QStringLiteral("@RETURN_VALUE"), ParamDirection::Result);
    cdsExtData.addParam(QStringLiteral("@id_LC_Oper"));
    cdsExtData.addParam(QStringLiteral("@id_business"));
    cdsExtData.addCalculatedField(QStringLiteral("ValueText"), FieldType::String, 100);
    // Each row's text comes from its Type-selected field, so one grid column serves all three
    // kinds of value.
    cdsExtData.onCalcFields = [](CalcRow &row) { row.setValue(u"ValueText", ExtDataRules::valueText(row)); };
    // Enabling follows the current row, so the actions track a dataset that was reloaded or
    // emptied.
    cdsExtData.afterScroll = [this](ClientDataSet &) { updateActions(); };

    aEdit = form::named(new QAction(QStringLiteral("Редактировать"), this), "aEdit");
    aClear = form::named(new QAction(QStringLiteral("Очистить"), this), "aClear");
    tbExt = form::toolBar(this, "tbExt", {aEdit, aClear});
    tbExt->setToolButtonStyle(Qt::ToolButtonTextOnly);
    grdExt = form::named(new DataGrid(this), "grdExt");
    grdExt->setReadOnly(true);
    grdExt->addColumn(QStringLiteral("ParName"), QStringLiteral("Параметр"), 150);
    grdExt->addColumn(QStringLiteral("ValueText"), QStringLiteral("Значение"), 120).setAlignment(Qt::AlignRight);
    grdExt->setDataSet(&cdsExtData);
    pmExt = form::menu(this, "pmExt", {aEdit});
    grdExt->setContextMenuPolicy(Qt::CustomContextMenu);
    form::on(this, form::column({tbExt, {grdExt, 1}}));

    connect(aEdit, &QAction::triggered, this, [this] { runGuarded([this] { EditValue(); }); });
    connect(aClear, &QAction::triggered, this, [this] { runGuarded([this] { ClearValue(); }); });
    // trigger() on a disabled action does nothing, so a double-click on an empty grid opens no
    // dialog.
    connect(grdExt, &DataGrid::dataDoubleClicked, this, [this](int, int) { aEdit->trigger(); });
    connect(grdExt, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pmExt->popup(grdExt->mapToGlobal(at)); });
    updateActions();
}

TfExtDataValLC::~TfExtDataValLC()
{
    try {
        // Saving only after a restore keeps a frame that was never shown from overwriting the
        // stored layout; the catch keeps the destructor from throwing.
        if (m_restored)
            SaveGridLayout(grdExt, layoutKey());
    } catch (const std::exception &) {
        // A layout that cannot be kept costs the user nothing but a resize next time.
    }
}

QString TfExtDataValLC::layoutKey() const
{
    QWidget *owner = GetOwnerForm(parentWidget());
    // The owner form's name is part of the key, so each editor hosting the frame keeps its own
    // column layout.
    return regKey((owner ? owner->objectName() : QString()) + QStringLiteral("\\TfExtDataValLC"));
}

void TfExtDataValLC::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_restored)
        return;
    // Set before the restore so that later shows do not restore the layout again.
    m_restored = true;
    RestoreGridLayout(grdExt, layoutKey());
}

void TfExtDataValLC::updateActions()
{
    const bool rows = cdsExtData.isActive() && !cdsExtData.isEmpty();
    aEdit->setEnabled(rows);
    aClear->setEnabled(rows);
}

void TfExtDataValLC::LoadExtData(const Value &number, const Value &business)
{
    // m_business is the business of the values in memory, Null before the first load.
    const ExtDataLoad load = ExtDataRules::load(number, business, m_business);
    if (!load.reload)
        return;
    m_number = number;
    m_business = business;
    // Closed first so the new parameters take effect when the dataset is opened again.
    cdsExtData.close();
    cdsExtData.setParamValue(QStringLiteral("@id_LC_Oper"), load.idOper);
    cdsExtData.setParamValue(QStringLiteral("@id_business"), load.business);
    cdsExtData.open();
    updateActions();
}

bool TfExtDataValLC::HasChanges() const
{
    // Both an edit not yet posted and posted changes not yet sent count.
    return cdsExtData.isActive() && (cdsExtData.isEditing() || cdsExtData.changeCount() > 0);
}

void TfExtDataValLC::CopyAsNew()
{
    CopyExtRowsAsNew(cdsExtData);
    cdsExtData.first();
}

void TfExtDataValLC::EditValue()
{
    if (!ExtDataRules::editable(cdsExtData))
        return;
    const QString caption = ExtDataRules::editCaption(cdsExtData);
    const QString label = QStringLiteral("Значение");
    Value value;
    bool ok = false;
    switch (ExtValueType(cdsExtData.value(u"Type").toInt())) {
    case ExtValueType::Number:
        // Each dialog starts from the row's current value; the value is written only when the
        // dialog is accepted, so a cancel leaves the row as it was.
        value = cdsExtData.value(u"DigVal");
        ok = InputNumber(this, caption, label, value);
        break;
    case ExtValueType::Text:
        value = cdsExtData.value(u"StrVal");
        ok = InputString(this, caption, label, QChar(), kTextLength, value);
        break;
    case ExtValueType::Date:
        value = cdsExtData.value(u"DateVal");
        ok = InputDate(this, caption, label, value);
        break;
    }
    if (ok)
        ExtDataRules::applyValue(cdsExtData, value);
}

void TfExtDataValLC::ClearValue()
{
    if (cdsExtData.isActive() && !cdsExtData.isEmpty())
        ExtDataRules::clearValue(cdsExtData);
}

} // namespace vl

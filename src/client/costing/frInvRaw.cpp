/*
 * A page that lists an order's raw goods, plan against fact, from the dataset cdsInvWare. Open
 * loads the rows for an order, and calculated fields are refilled per row from rawRowFigures. The
 * section combo and the view combo build a filter in ApplyFilters. That filter, with the current
 * OrderLook, decides through rawCommands which commands are on. Adding, replacing, removing and
 * clearing goods change the dataset directly. These actions are reached from the toolbar, a
 * double-click on the name, and keys caught in eventFilter.
 */
#include "frInvRaw.h"

#include "invgrid.h"
#include "invrows.h"

#include "common/session.h"
#include "catalogue/uLCSelectorUn.h"
#include "common/datagrid.h"
#include "common/errorhandler.h"
#include "common/formbuilder.h"
#include "common/messageservice.h"
#include "common/waitcursor.h"

#include "codes.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolBar>

namespace vl {

namespace {

// The view combo matches these titles through rawColumnVisible, so renaming a title changes which
// columns a view shows or hides.
const InvColumn kColumns[] = {
    {u"Numb", u"№№", 32},
    {u"FPP", u"ФПП", 26, true},
    {u"GName", u"Наименование", 185},
    {u"MSName", u"План|Ед. изм", 67},
    {u"AmountPlan", u"План|Кол-во", 80, false, true, u"#,##0.00"},
    {u"PricePlan", u"План|Цена", 51, true, false, u"#,##0.00"},
    {u"SummOper2", u"План|Сумма", 72, true, true, u"#,##0.00"},
    {u"Amount", u"Факт|Кол-во", 80, false, true, u"#,##0.00"},
    {u"PriceAvg", u"Факт|Ср. цена", 70, true, false, u"0.00"},
    {u"Summ", u"Факт|Сумма", 80, true, true, u"#,##0.00"},
    {u"Delta", u"Разница", 80, false, true, u"0.00"},
    {u"MNName", u"Участок", 100},
};

} // namespace

// Picks goods for a section. The server is asked for the section's business; goods are then chosen
// within that business when one is returned, otherwise by the function code across businesses.
bool ChooseOrderGoods(TSelectedObj &sel, const Value &section, const Value &functionCode)
{
    QList<Value> args{section, Value::null(), Value::null()};
    bool found = false;
    try {
        // The call fills args in place. Only a result of 1 together with a non-empty args[1]
        // restricts the choice to one business.
        found = CurrentSession()->rsCA().call(QStringLiteral("UNSel_ManufBsn"), args).toInt() == 1;
    } catch (const ServerError &) {
        found = false; // no right to read manufactures: every business then
    }
    const quint16 goods = lcKindBit(LCGoods);
    if (found && !args[1].isNullOrEmpty())
        return SelectLCObjectInBsn(int(args[1].toInt()), sel, Value(1), true, -1, goods);
    return SelectLCObject(functionCode, sel, Value(1), true, Value::null(), goods);
}

TfInvRaw::TfInvRaw(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fInvRaw"));
    cdsInvWare.setObjectName(QStringLiteral("cdsInvWare"));
    cdsInvWare.setProviderName(QStringLiteral("dsInvWare"));
    cdsInvWare.addParam(QStringLiteral("@RETURN_VALUE"), ParamDirection::Result);
    for (const char *p : {"@id_Project", "@PrjNum", "@id_Manufact", "@Mode"})
        cdsInvWare.addParam(QString::fromLatin1(p));
    // These fields have no stored column; onCalcFields fills all of them for each row from the
    // row's plan, fact and PLLid_Goods values.
    cdsInvWare.addCalculatedField(QStringLiteral("Numb"), FieldType::Integer);
    cdsInvWare.addCalculatedField(QStringLiteral("SummOper2"), FieldType::Float);
    cdsInvWare.addCalculatedField(QStringLiteral("Delta"), FieldType::Float);
    cdsInvWare.addCalculatedField(QStringLiteral("PriceAvg"), FieldType::Float);
    cdsInvWare.addCalculatedField(QStringLiteral("FPP"), FieldType::Boolean);
    for (const char *f : {"PPPPrice", "PPPPricePlan", "K_AmountPlan", "K_Amount"})
        cdsInvWare.addCalculatedField(QString::fromLatin1(f), FieldType::Float);
    cdsInvWare.onCalcFields = [](CalcRow &row) {
        const RawRowFigures f = rawRowFigures(row.value(u"AmountPlan"), row.value(u"PricePlan"), row.value(u"Amount"),
                                              row.value(u"Summ"), row.value(u"PLLid_Goods"));
        row.setValue(u"SummOper2", f.summOper2);
        row.setValue(u"Delta", f.delta);
        row.setValue(u"PriceAvg", f.priceAvg);
        row.setValue(u"FPP", f.fpp);
        row.setValue(u"PPPPrice", f.pppPrice);
        row.setValue(u"PPPPricePlan", f.pppPricePlan);
        row.setValue(u"K_AmountPlan", f.kAmountPlan);
        row.setValue(u"K_Amount", f.kAmount);
    };

    cbMnList = form::named(new QComboBox(this), "cbMnList");
    cbMnList->setMinimumWidth(180);
    cbFFF = form::named(new QComboBox(this), "cbFFF");
    cbFFF->addItems({QStringLiteral("Показывать все"), QStringLiteral("Показывать только план"),
                     QStringLiteral("Показывать только факт")});
    btnExcel = form::named(new QPushButton(QStringLiteral("В Excel"), this), "btnExcel");

    // Each action is described once: the member that stores it, its object name, text, icon and
    // the key named in its tooltip. The key is only text here; eventFilter handles the key itself.
    struct ActionDef {
        QAction *TfInvRaw::*member;
        const char *name;
        const char16_t *text;
        QStyle::StandardPixmap icon;
        QKeySequence key; // the grid's key for it
    };
    const ActionDef defs[] = {
        {&TfInvRaw::aAddWare, "aAddWare", u"Добавить товар", QStyle::SP_FileDialogNewFolder,
         QKeySequence(Qt::Key_Insert)},
        {&TfInvRaw::aDelWare, "aDelWare", u"Убрать товар", QStyle::SP_TrashIcon,
         QKeySequence(Qt::ControlModifier | Qt::Key_Delete)},
        {&TfInvRaw::aClearWare, "aClearWare", u"Очистить", QStyle::SP_DialogResetButton, QKeySequence()},
    };
    for (const ActionDef &d : defs) {
        QAction *a = form::named(new QAction(style()->standardIcon(d.icon), QString::fromUtf16(d.text), this), d.name);
        // The tooltip is the text with the key in brackets, for example "Убрать товар (Ctrl+Del)"
        // in portable text. An action without a key shows just its text.
        a->setToolTip(d.key.isEmpty()
                          ? a->text()
                          : a->text() + QStringLiteral(" (") + d.key.toString(QKeySequence::NativeText) + u')');
        // Writing through the member pointer sets aAddWare, aDelWare and aClearWare before the
        // toolbar is built from them.
        this->*d.member = a;
    }
    tbRaw = form::toolBar(this, "tbRaw", {aAddWare, aDelWare, aClearWare});
    tbRaw->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbRaw->setIconSize(QSize(16, 16));

    grdRaw = form::named(new DataGrid(this), "grdRaw");
    grdRaw->setReadOnly(false);
    grdRaw->setFooterRowCount(1);
    grdRaw->setAllowedSelections(DataGrid::AllowRows);
    buildColumns();
    // The columns exist before the dataset is attached.
    grdRaw->setDataSet(&cdsInvWare);

    form::on(this, form::column({form::row({form::label(QStringLiteral("&Участок"), cbMnList), cbMnList, cbFFF,
                                            form::Stretch{1}, btnExcel},
                                           {QMargins(4, 4, 4, 0), -1}),
                                 tbRaw,
                                 {grdRaw, 1}},
                                {QMargins(), -1}));

    connectCommand(aAddWare, [this] { PickGoods(false); });
    connectCommand(aDelWare, [this] { RemoveWare(); });
    connectCommand(aClearWare, [this] { ClearWare(); });
    // Changing the section only refilters. The view combo, below, also shows or hides columns
    // first.
    connect(cbMnList, &QComboBox::currentIndexChanged, this, [this] { runGuarded([this] { ApplyFilters(); }); });
    connect(cbFFF, &QComboBox::currentIndexChanged, this, [this] {
        runGuarded([this] {
            // The index is cast straight to RawView, so the combo's three items must keep the
            // enum's order.
            const RawView view = RawView(cbFFF->currentIndex());
            for (int i = 0; i < grdRaw->columnCount(); ++i)
                if (const auto visible = rawColumnVisible(grdRaw->column(i).title(), view))
                    grdRaw->column(i).setVisible(*visible);
            ApplyFilters();
        });
    });
    connect(grdRaw, &DataGrid::dataDoubleClicked, this, [this](int, int column) {
        // Only a double-click on the goods name replaces the row's goods; other columns keep the
        // grid's own behaviour.
        if (grdRaw->column(column).fieldName() == u"GName")
            runGuarded([this] { PickGoods(true); });
    });
    PostOnEnter(grdRaw, cdsInvWare, this);
    // The grid's view is watched so Insert, Ctrl+Delete, F4 and Enter reach eventFilter before the
    // grid handles them.
    grdRaw->view()->installEventFilter(this);
    // Removing and clearing depend on there being rows, so the command state is recomputed
    // whenever rows are reset, inserted or removed.
    connect(&cdsInvWare, &ClientDataSet::reset, this, &TfInvRaw::updateCommands);
    connect(&cdsInvWare, &ClientDataSet::rowsInserted, this, &TfInvRaw::updateCommands);
    connect(&cdsInvWare, &ClientDataSet::rowsRemoved, this, &TfInvRaw::updateCommands);
    updateCommands();
}

void TfInvRaw::buildColumns()
{
    AddInvColumns(grdRaw, kColumns);
    grdRaw->findColumnByField(u"FPP")->setVerticalTitle(true);
    // Reapplying the stored look gives the freshly built columns their read-only state.
    setLook(m_look);
}

void TfInvRaw::setSections(const QList<std::pair<QString, Value>> &sections)
{
    // The blocker stops each added item from triggering ApplyFilters. The first entry carries no
    // data and means every section; a Null or empty id also stores no data.
    const QSignalBlocker block(cbMnList);
    cbMnList->clear();
    cbMnList->addItem(QStringLiteral("Все участки..."), QVariant());
    for (const auto &[name, id] : sections)
        cbMnList->addItem(name, id.isNullOrEmpty() ? QVariant() : QVariant(id.toInt()));
}

void TfInvRaw::Open(int orderId, bool newOrder, const QString &typedNumber)
{
    // The section is reset to "all" before loading, so a previous order's section filter does not
    // carry over.
    ShowAllSections();
    WaitCursor wait;
    cdsInvWare.close();
    cdsInvWare.setConnection(&CurrentSession()->rsCA());
    cdsInvWare.setParamValue(QStringLiteral("@id_Project"), Value(orderId));
    bool ok = false;
    // A typed number is sent only for a new order and only when it parses as an integer. " 42 "
    // gives 42; "42a" gives Null.
    const qint64 number = typedNumber.trimmed().toLongLong(&ok);
    cdsInvWare.setParamValue(QStringLiteral("@PrjNum"), newOrder && ok ? Value(number) : Value::null());
    cdsInvWare.setParamValue(QStringLiteral("@id_Manufact"), Value::null());
    cdsInvWare.setParamValue(QStringLiteral("@Mode"), Value(0));
    cdsInvWare.open();
    // The row number is the row's index in the dataset plus one, so it is not stored and is
    // redrawn as rows move.
    cdsInvWare.fieldByName(u"Numb").setTextHandler(
        [](const RowView &row, const Value &) { return QString::number(row.dataSet().rowOf(row.bookmark()) + 1); });
    // Display formats and the number handler are set again on each open, after the fields are
    // available.
    for (const char16_t *f : {u"AmountPlan", u"PricePlan", u"Amount", u"Summ", u"SummOper2"})
        cdsInvWare.fieldByName(f).setDisplayFormat(QStringLiteral("#,##0.00"));
    for (const char16_t *f : {u"Delta", u"PriceAvg"})
        cdsInvWare.fieldByName(f).setDisplayFormat(QStringLiteral("0.00"));
    ApplyFilters();
}

void TfInvRaw::setLook(const OrderLook &look)
{
    m_look = look;
    for (int i = 0; i < grdRaw->columnCount(); ++i) {
        DataGridColumn &col = grdRaw->column(i);
        // Each column is read-only unless rawColumnEditable allows it for this look.
        col.setReadOnly(!rawColumnEditable(look, col.fieldName()));
    }
    updateCommands();
}

void TfInvRaw::ShowAllSections()
{
    {
        // The inner scope ends the blocker before ApplyFilters, so the filter is applied once,
        // explicitly.
        const QSignalBlocker block(cbMnList);
        cbMnList->setCurrentIndex(0);
    }
    ApplyFilters();
}

void TfInvRaw::ApplyFilters()
{
    // Index 0 ("Все участки...") and an entry without data both give a Null section, meaning no
    // section filter.
    const QVariant section = cbMnList->currentIndex() > 0 ? cbMnList->currentData() : QVariant();
    m_filter = rawFilter(section.isValid() ? Value(section.toLongLong()) : Value::null(),
                         RawView(std::max(0, cbFFF->currentIndex())));
    if (cdsInvWare.isActive()) {
        cdsInvWare.checkBrowseMode();
        // Filtering is switched off before the text changes and back on only when m_filter asks
        // for it.
        cdsInvWare.setFiltered(false);
        cdsInvWare.setFilterText(m_filter.text);
        cdsInvWare.setFiltered(m_filter.filtered);
    }
    // This runs even while the dataset is closed, so the commands follow the section before Open.
    updateCommands();
}

void TfInvRaw::updateCommands()
{
    const bool rows = cdsInvWare.isActive() && !cdsInvWare.isEmpty();
    const RawCommands c = rawCommands(m_look, m_filter.section, rows);
    aAddWare->setEnabled(c.add);
    aDelWare->setEnabled(c.remove);
    aClearWare->setEnabled(c.clear);
}

void TfInvRaw::focusColumn(const char16_t *field)
{
    // Without such a column only the focus moves.
    if (DataGridColumn *c = grdRaw->findColumnByField(field))
        grdRaw->setCurrentColumn(c->index());
    grdRaw->setFocus();
}

bool TfInvRaw::PostEdits()
{
    return PostGridEdits(cdsInvWare);
}

void TfInvRaw::PickGoods(bool replace)
{
    if (!cdsInvWare.isActive())
        return;
    // Replacing needs a current row that already has a goods name, and a look in which the plan
    // amount is editable.
    if (replace
        && (cdsInvWare.isEmpty() || cdsInvWare.value(u"GName").toString().isEmpty()
            || !rawColumnEditable(m_look, u"AmountPlan")))
        return;
    if (!replace && !aAddWare->isEnabled())
        return;
    // A row still being edited is posted first; if that fails, nothing changes.
    if (!PostEdits())
        return;
    TSelectedObj sel;
    // The current row's goods, when there is one, opens the selector on that goods.
    const Value preset = cdsInvWare.isEmpty() ? Value::null() : cdsInvWare.value(u"id_Goods");
    if (!preset.isNullOrEmpty()) {
        sel.id = preset;
        sel.Kind = LCGoods;
    }
    // The section comes from the filter when one is set. When replacing, it is the row's own
    // section; when adding without a filter, it is Null.
    const Value section = m_filter.section > 0 ? Value(m_filter.section)
                          : replace            ? cdsInvWare.value(u"id_Manufact")
                                               : Value::null();
    {
        WaitCursor wait;
        // The wait cursor covers only the selection and is restored before the questions below. An
        // unset chooseGoods acts like a cancel.
        if (!chooseGoods || !chooseGoods(sel, section))
            return;
    }
    const Value chosen = sel.id;
    // Replacing a row's goods by the same goods is no repetition; adding goods already listed is.
    const bool sameRow = replace && chosen == preset;
    // The lookup returns the goods id of a matching row, so equality means the goods is already
    // listed.
    if (!sameRow && cdsInvWare.lookup(QStringLiteral("id_Goods"), {chosen}, QStringLiteral("id_Goods")) == chosen) {
        // Declining leaves the dataset untouched and puts the focus on the plan amount.
        if (!ask(repeatedGoodsQuestion())) {
            focusColumn(u"AmountPlan");
            return;
        }
    }
    if (replace) {
        cdsInvWare.edit();
    } else {
        cdsInvWare.append();
        // A new row with no section gets -1, and MNName takes the combo's current text.
        cdsInvWare.setValue(u"id_Manufact", section.isNullOrEmpty() ? Value(-1) : section);
        cdsInvWare.setValue(u"MNName", cbMnList->currentText());
    }
    cdsInvWare.setValue(u"GName", sel.Name);
    cdsInvWare.setValue(u"id_Goods", chosen);
    // The selection record cannot tell a semi-finished product; the server marks it when the
    // rows are read again.
    cdsInvWare.setValue(u"PLLid_Goods", Value::null());
    QList<Value> args{chosen, Value::null(), Value::null()};
    // A result of 1 puts the goods' measure id and name in args[1] and args[2]. When replacing
    // with no unit found, the old unit is cleared so it does not stay with the new goods.
    if (CurrentSession()->rsCA().call(QStringLiteral("PL_WareMeasureGet"), args).toInt() == 1) {
        cdsInvWare.setValue(u"id_Measure", args[1]);
        cdsInvWare.setValue(u"MSName", args[2]);
    } else if (replace) {
        cdsInvWare.setValue(u"id_Measure", Value::null());
        cdsInvWare.setValue(u"MSName", Value::null());
    }
    cdsInvWare.post();
    // The cursor moves to a row holding the chosen goods before the focus goes to its plan amount.
    cdsInvWare.locate(QStringLiteral("id_Goods"), chosen);
    focusColumn(u"AmountPlan");
}

void TfInvRaw::RemoveWare()
{
    if (!aDelWare->isEnabled() || cdsInvWare.isEmpty())
        return;
    // Grid-selected rows are deleted together; with none selected, only the current row goes. The
    // question names the current row's goods.
    const QList<Bookmark> selected = grdRaw->selectedBookmarks();
    if (!ask(removeWareQuestion(int(selected.size()), cdsInvWare.value(u"GName").toString())))
        return;
    // An open edit is cancelled, not posted, before anything is deleted.
    if (cdsInvWare.isEditing())
        cdsInvWare.cancel();
    if (selected.isEmpty()) {
        cdsInvWare.deleteRecord();
        return;
    }
    {
        // Bookmarks that no longer lead to a row are skipped.
        const ControlsDisabler still(cdsInvWare);
        for (const Bookmark &bm : selected)
            if (cdsInvWare.gotoBookmark(bm))
                cdsInvWare.deleteRecord();
    }
    grdRaw->clearSelection();
}

void TfInvRaw::ClearWare()
{
    if (!aClearWare->isEnabled())
        return;
    if (!ask(clearWareQuestion()))
        return;
    if (cdsInvWare.isEditing())
        cdsInvWare.cancel();
    // The rows as filtered: with a section chosen, only that section's.
    const ControlsDisabler still(cdsInvWare);
    // Deleting the first row each time avoids stepping past rows shifted by a deletion. The loop
    // ends when the filtered view is empty.
    while (!cdsInvWare.isEmpty()) {
        cdsInvWare.first();
        cdsInvWare.deleteRecord();
    }
}

bool TfInvRaw::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grdRaw->view() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is masked off, so the keypad Enter and Insert count the same as the main
        // keys.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        // The actions carry no shortcut of their own, so Insert and Ctrl+Delete are caught here
        // and run the same commands.
        if (key->key() == Qt::Key_Insert && mods == Qt::NoModifier) {
            runGuarded([this] { PickGoods(false); });
            return true;
        }
        if (key->key() == Qt::Key_Delete && mods == Qt::ControlModifier) {
            runGuarded([this] { RemoveWare(); });
            return true;
        }
        const bool onName =
            grdRaw->currentColumn() >= 0 && grdRaw->column(grdRaw->currentColumn()).fieldName() == u"GName";
        // F4 or Ctrl+Enter on the goods-name column replaces the row's goods.
        if (onName
            && (key->key() == Qt::Key_F4
                || ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::ControlModifier))) {
            runGuarded([this] { PickGoods(true); });
            return true;
        }
        // Plain Enter posts the row being edited. When no edit is open, Enter falls through to the
        // grid.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier
            && cdsInvWare.isEditing()) {
            PostEdits();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vl

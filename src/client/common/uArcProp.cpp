/*
 * A dialog listing a grid's columns as checkable, draggable items, with a spin edit for the frozen
 * count. Load fills the list from columnItems of the grid. Every edit rebuilds the list through
 * items() and setItems with the arcproprules helpers, and updateLook then bolds the frozen rows
 * and enables the move buttons. ShowColumnSettings runs the dialog and, on OK, hands the list and
 * count to applyColumnItems. Form state is restored on first show and saved on every close under
 * the ArcProp key.
 */
#include "uArcProp.h"

#include "datagrid.h"
#include "foMyFunc.h"
#include "formbuilder.h"
#include "messageservice.h"
#include "regstore.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace vl {

namespace {

// Item data role holding the grid's column number, kept apart from the title so reordering carries
// it along.
constexpr int kColumnRole = Qt::UserRole + 1;

QString formKey()
{
    return regKey(QStringLiteral("ArcProp"));
}

} // namespace

TArcProp::TArcProp(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ArcProp"));
    setWindowTitle(QStringLiteral("Настройка списка операций"));
    setMinimumSize(400, 250);
    resize(420, 480);

    btnUp = form::named(new QToolButton(this), "btnUp");
    btnUp->setArrowType(Qt::UpArrow);
    btnUp->setToolTip(QStringLiteral("Переместить вверх (Ctrl+Up)"));
    btnUp->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Up));
    btnDown = form::named(new QToolButton(this), "btnDown");
    btnDown->setArrowType(Qt::DownArrow);
    btnDown->setToolTip(QStringLiteral("Переместить вниз (Ctrl+Down)"));
    btnDown->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Down));
    btnCheckAll = form::named(new QPushButton(QStringLiteral("Выделить все"), this), "btnCheckAll");
    btnUncheckAll = form::named(new QPushButton(QStringLiteral("Снять выделение"), this), "btnUncheckAll");
    ListBox1 = form::named(new QListWidget(this), "ListBox1");
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox1->setDragDropMode(QAbstractItemView::InternalMove);
    ListBox1->setDefaultDropAction(Qt::MoveAction);
    edFrozen = form::named(new QDoubleSpinBox(this), "edFrozen");
    edFrozen->setDecimals(0);
    edFrozen->setRange(-0.1, 100000);
    pnlBottom = form::on(form::named(new QWidget(this), "pnlBottom"),
                         form::row({form::label(QStringLiteral("Количество &зафиксированных столбцов"), edFrozen),
                                    edFrozen, form::Stretch{1}},
                                   {QMargins(), -1}));
    btnOk = form::named(new QPushButton(QStringLiteral("OK"), this), "btnOk");
    btnOk->setDefault(true);
    btnCancel = form::named(new QPushButton(QStringLiteral("Отмена"), this), "btnCancel");

    form::on(this, form::column({form::row({btnUp, btnDown, btnCheckAll, btnUncheckAll, form::Stretch{1}}),
                                 {ListBox1, 1},
                                 pnlBottom,
                                 form::row({form::Stretch{1}, btnOk, btnCancel})}));

    connect(btnUp, &QToolButton::clicked, this, [this] { move(true); });
    connect(btnDown, &QToolButton::clicked, this, [this] { move(false); });
    connect(btnCheckAll, &QPushButton::clicked, this, [this] {
        auto list = items();
        checkAll(list, true);
        // The list is rebuilt with every check set and the current row kept; the selection travels
        // in ColumnItem.selected.
        setItems(list, ListBox1->currentRow());
    });
    connect(btnUncheckAll, &QPushButton::clicked, this, [this] {
        auto list = items();
        checkAll(list, false);
        setItems(list, ListBox1->currentRow());
    });
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, &TArcProp::updateLook);
    // Drag-and-drop moves rows inside the model, so the bold rows and the buttons are updated
    // after a drop as well.
    connect(ListBox1->model(), &QAbstractItemModel::rowsMoved, this, &TArcProp::updateLook);
    connect(edFrozen, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (v < 0) {
            // The blocker keeps this setValue from re-entering the handler, so updateLook below
            // runs once.
            const QSignalBlocker block(edFrozen);
            edFrozen->setValue(0);
        }
        updateLook();
    });
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TArcProp::~TArcProp() = default;

void TArcProp::Load(const DataGrid &grid, int frozenColumns)
{
    setItems(columnItems(grid), 0);
    const QSignalBlocker block(edFrozen);
    // Blocked so the handler's clamp and updateLook do not run here; a negative count becomes 0
    // and updateLook is called explicitly.
    edFrozen->setValue(std::max(frozenColumns, 0));
    updateLook();
}

QList<ColumnItem> TArcProp::items() const
{
    QList<ColumnItem> list;
    for (int i = 0; i < ListBox1->count(); ++i) {
        const QListWidgetItem *item = ListBox1->item(i);
        // Each row gives its title, column number, check state and selection, in list order.
        list.append(
            {item->text(), item->data(kColumnRole).toInt(), item->checkState() == Qt::Checked, item->isSelected()});
    }
    return list;
}

int TArcProp::frozen() const
{
    return frozenCount(edFrozen->value());
}

void TArcProp::setItems(const QList<ColumnItem> &list, int current)
{
    // Blocked so clearing and refilling do not fire itemSelectionChanged for each row; updateLook
    // runs once at the end.
    const QSignalBlocker block(ListBox1);
    ListBox1->clear();
    for (const ColumnItem &c : list) {
        auto *item = new QListWidgetItem(c.title, ListBox1);
        item->setData(kColumnRole, c.column);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
        item->setCheckState(c.checked ? Qt::Checked : Qt::Unchecked);
        item->setSelected(c.selected);
    }
    if (current >= 0 && current < ListBox1->count())
        ListBox1->setCurrentRow(current, QItemSelectionModel::NoUpdate);
    updateLook();
}

void TArcProp::updateLook()
{
    // The first items as many as stay frozen are bold.
    const int bold = frozen();
    for (int i = 0; i < ListBox1->count(); ++i) {
        QListWidgetItem *item = ListBox1->item(i);
        QFont font = item->font();
        font.setBold(i < bold);
        item->setFont(font);
    }
    const auto list = items();
    btnUp->setEnabled(canMoveUp(list));
    btnDown->setEnabled(canMoveDown(list));
}

void TArcProp::move(bool up)
{
    auto list = items();
    // A negative result from the move helper keeps the current row where it was.
    const int moved = up ? moveSelectedUp(list) : moveSelectedDown(list);
    setItems(list, moved >= 0 ? moved : ListBox1->currentRow());
}

void TArcProp::showEvent(QShowEvent *event)
{
    // Restored on the first show only, so showing the same dialog object again keeps what the user
    // changed.
    if (!m_placed) {
        m_placed = true;
        RestoreFormState(this, formKey());
    }
    QDialog::showEvent(event);
}

void TArcProp::done(int result)
{
    // Saved on every close, OK or Cancel, since done handles both.
    SaveFormState(this, formKey());
    QDialog::done(result);
}

bool ShowColumnSettings(DataGrid *grid, int &frozen, const QString &caption, bool showBottom)
{
    TArcProp dialog(QApplication::activeWindow());
    if (!caption.isEmpty())
        dialog.setWindowTitle(caption);
    dialog.Load(*grid, frozen);
    // With showBottom false the frozen-count panel is hidden, yet the count is still read back and
    // applied on OK.
    dialog.pnlBottom->setVisible(showBottom);
    if (execDialog(dialog) != QDialog::Accepted)
        return false;
    frozen = dialog.frozen();
    // The grid changes only here, after OK; Cancel leaves both the grid and frozen untouched.
    applyColumnItems(*grid, dialog.items(), frozen);
    return true;
}

} // namespace vl

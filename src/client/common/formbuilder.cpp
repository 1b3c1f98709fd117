/*
 * Builds layouts, menus, splitters and tool bars from initializer lists. row, column and grid
 * create a new layout, apply the Spacing and hand each Item to its addTo, which picks the Qt call
 * that fits the alternative the variant holds. menu, splitter, dropDown and toolBar create a named
 * object and add the given children in order.
 */
#include "formbuilder.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

namespace vl::form {

namespace {

template <class L>
L *box(std::initializer_list<Item> items, const Spacing &spacing)
{
    auto *layout = new L;
    layout->setContentsMargins(spacing.margins);
    // The default spacing of -1 keeps the style's spacing; margins are always set, so the default
    // is no margin.
    if (spacing.spacing >= 0)
        layout->setSpacing(spacing.spacing);
    for (const Item &item : items)
        item.addTo(layout);
    return layout;
}

} // namespace

// Widgets and layouts get the item's stretch factor; an empty item adds nothing.
void Item::addTo(QBoxLayout *box) const
{
    if (auto *w = std::get_if<QWidget *>(&m_item))
        box->addWidget(*w, m_stretch);
    else if (auto *l = std::get_if<QLayout *>(&m_item))
        box->addLayout(*l, m_stretch);
    else if (auto *s = std::get_if<Stretch>(&m_item))
        box->addStretch(s->factor);
    else if (auto *p = std::get_if<Space>(&m_item))
        box->addSpacing(p->pixels);
}

// In a grid only widgets and layouts are placed; stretch, space and empty items leave the cell
// empty, and stretch factors are ignored.
void Item::addTo(QGridLayout *grid, int row, int column) const
{
    if (auto *w = std::get_if<QWidget *>(&m_item))
        grid->addWidget(*w, row, column);
    else if (auto *l = std::get_if<QLayout *>(&m_item))
        grid->addLayout(*l, row, column);
}

QHBoxLayout *row(std::initializer_list<Item> items, const Spacing &spacing)
{
    return box<QHBoxLayout>(items, spacing);
}

QVBoxLayout *column(std::initializer_list<Item> items, const Spacing &spacing)
{
    return box<QVBoxLayout>(items, spacing);
}

QGridLayout *grid(std::initializer_list<std::initializer_list<Item>> rows, const Spacing &spacing)
{
    auto *layout = new QGridLayout;
    layout->setContentsMargins(spacing.margins);
    if (spacing.spacing >= 0)
        layout->setSpacing(spacing.spacing);
    int r = 0;
    for (const auto &cells : rows) {
        int c = 0;
        // The column counter goes up for every item, empty ones too, so nullptr keeps a cell free
        // and the later cells stay in their columns.
        for (const Item &cell : cells)
            cell.addTo(layout, r, c++);
        ++r;
    }
    return layout;
}

QLabel *label(const QString &text, QWidget *buddy)
{
    auto *l = new QLabel(text);
    l->setBuddy(buddy);
    return l;
}

QSplitter *splitter(Qt::Orientation orientation, const char *name, std::initializer_list<QWidget *> widgets)
{
    auto *s = named(new QSplitter(orientation), name);
    s->setChildrenCollapsible(false);
    for (QWidget *w : widgets)
        s->addWidget(w);
    return s;
}

QMenu *menu(QWidget *parent, const char *name, std::initializer_list<QAction *> actions)
{
    auto *m = named(new QMenu(parent), name);
    for (QAction *a : actions) {
        if (a)
            m->addAction(a);
        else
            m->addSeparator();
    }
    return m;
}

QToolButton *dropDown(QWidget *parent, const char *name, const QString &text, QMenu *menu)
{
    auto *b = named(new QToolButton(parent), name);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMenu(menu);
    // InstantPopup opens the menu on any click, so the button has no action of its own.
    b->setPopupMode(QToolButton::InstantPopup);
    return b;
}

void ToolItem::addTo(QToolBar *bar) const
{
    // An empty item, made from nullptr, becomes a separator.
    if (auto *a = std::get_if<QAction *>(&m_item))
        bar->addAction(*a);
    else if (auto *w = std::get_if<QWidget *>(&m_item))
        bar->addWidget(*w);
    else
        bar->addSeparator();
}

QToolBar *toolBar(QWidget *parent, const char *name, std::initializer_list<ToolItem> items)
{
    auto *bar = named(new QToolBar(parent), name);
    for (const ToolItem &item : items)
        item.addTo(bar);
    return bar;
}

} // namespace vl::form

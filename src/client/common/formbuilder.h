#pragma once

// A small declarative way to lay out a window in code: named widgets, rows, columns and grids
// of items, splitters, menus and tool bars, each written as the nested shape it has on screen.
//
//     form::on(pnlTop, form::grid({{form::label(u"Свой объект", edSrc), edSrc},
//                                  {form::label(u"Чужой объект", edRepr), edRepr}}));
//     form::on(this, form::column({toolBar, filterBar, {grid, 1}, statusBar}));
//
// Widgets made here get their parent from the layout they are put into (or the one given);
// layouts belong to the widget they are put on.

#include <QBoxLayout>
#include <QMargins>
#include <QString>

#include <initializer_list>
#include <variant>

class QAction;
class QGridLayout;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;

namespace vl::form {

struct Stretch {
    int factor = 1;
};
struct Space {
    int pixels = 0;
};

// An item of a row, column or grid: a widget or a layout (with its stretch factor), a stretch,
// a fixed space, or nothing (an empty grid cell).
class Item {
public:
    Item(std::nullptr_t) {}
    Item(QWidget *widget, int stretch = 0) : m_item(widget), m_stretch(stretch) {}
    Item(QLayout *layout, int stretch = 0) : m_item(layout), m_stretch(stretch) {}
    Item(Stretch s) : m_item(s) {}
    Item(Space s) : m_item(s) {}

    void addTo(QBoxLayout *box) const;
    void addTo(QGridLayout *grid, int row, int column) const;

private:
    std::variant<std::monostate, QWidget *, QLayout *, Stretch, Space> m_item;
    int m_stretch = 0;
};

// Margins and spacing of a layout: none and the style's by default.
struct Spacing {
    QMargins margins;
    int spacing = -1;
};

QHBoxLayout *row(std::initializer_list<Item> items, const Spacing &spacing = {});
QVBoxLayout *column(std::initializer_list<Item> items, const Spacing &spacing = {});
// Rows of cells, left to right.
QGridLayout *grid(std::initializer_list<std::initializer_list<Item>> rows, const Spacing &spacing = {});

// Puts the layout on the widget and returns the widget, so that it can be an item itself.
template <class W>
W *on(W *widget, QLayout *layout)
{
    widget->setLayout(layout);
    return widget;
}

// Gives the object its name and returns it.
template <class T>
T *named(T *object, const char *name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// A label whose mnemonic and click lead to `buddy`.
QLabel *label(const QString &text, QWidget *buddy);
// Widgets side by side or one above the other, resizable; the children may not collapse.
QSplitter *splitter(Qt::Orientation orientation, const char *name, std::initializer_list<QWidget *> widgets);
// A menu of actions; nullptr is a separator.
QMenu *menu(QWidget *parent, const char *name, std::initializer_list<QAction *> actions);
// A tool bar button that drops the menu down, with its caption only.
QToolButton *dropDown(QWidget *parent, const char *name, const QString &text, QMenu *menu);

// An item of a tool bar: an action, a widget, or a separator (nullptr).
class ToolItem {
public:
    ToolItem(std::nullptr_t) {}
    ToolItem(QAction *action) : m_item(action) {}
    ToolItem(QWidget *widget) : m_item(widget) {}
    void addTo(QToolBar *bar) const;

private:
    std::variant<std::monostate, QAction *, QWidget *> m_item;
};
QToolBar *toolBar(QWidget *parent, const char *name, std::initializer_list<ToolItem> items);

} // namespace vl::form

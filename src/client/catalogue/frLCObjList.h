#pragma once

#include "lcdrag.h"

#include "dataset.h"
#include "value.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QSplitter;
class QToolBar;

namespace vl {

class DataGrid;
class TfGroupTree;

// The group a list opens on when no object is asked for: the one the user chose last, or the
// full list the first time.
int listStartGroup(std::optional<int> lastChosen);

// The family of object lists beside a group tree: warehouses (TfWHList), manufactures
// (TfManufactList) and money accounts (TfAccList). The tree on the left picks the group, the
// grid on the right lists its objects; objects are added and renamed with the object dialog,
// and moved into groups by dragging rows onto the tree or with "Поместить в группу".
//
// A host calls ShowObjects once it knows the business. In selection mode (read-only, no tool
// bar) a double click on a row announces objectActivated() for the host to choose.
class TfLCObjList : public QWidget {
    Q_OBJECT

public:
    // What a member of the family is made of.
    struct Setup {
        int lcKind = 0;
        QString className; // registry key of the frame and of its grid
        QString provider;
        QString idField;    // the object id in the list's rows
        QString groupField; // the row's group
        QString addMethod;
        QString editMethod;
        QString bsnMethod;  // UNSel_*: object -> business, group
        int groupKind = 0;  // group kind of the group dialog (10, 11, 12)
        QString newCaption; // followed by the business name in double quotes
        QString editCaption;
        QString filterLabel = QStringLiteral("Наименование:");
        QString nameTitle = QStringLiteral("Наименование");
        bool frameDoubleClickEdits = false;
    };

    ~TfLCObjList() override;

    // Shows the groups of the business and the objects of the selected group. With an object
    // to locate, its business and group are asked from the server first and the row is then
    // made current (nothing is loaded when the server does not know the object).
    void ShowObjects(const Value &business, const Value &locate, bool readOnly, bool showToolBar, bool showBsnColumn);

    // The business the frame shows (-1 before the first ShowObjects).
    const Value &Business() const { return m_business; }
    bool IsReadOnly() const { return m_readOnly; }
    // The LC kind of the objects: 2 accounts, 3 warehouses, 4 manufactures.
    int lcKind() const { return m_setup.lcKind; }
    // The current row's object id and name; Null and empty when the list is empty or closed.
    Value CurrentObjectId() const;
    QString CurrentObjectName() const;
    // Moves to the object in the loaded list; false when it is not there.
    bool LocateObject(const Value &id);

    // Commands; errors are thrown (the actions run them under the default handler).
    void AddObject();
    void EditObject();
    void RefreshList();
    void MoveToGroup();
    void SelectAllRows();
    // Re-reads the list for the tree's selected group (a business node leaves it empty).
    void ReloadList();

    // The rows a drag starting on this row carries: the selected rows when the row is one of
    // them, otherwise the row alone.
    DraggedLCObjects DraggedRows(int row) const;
    // The ids of the rows a command works on: the selected rows, or the current one.
    QList<Value> TargetIds() const;

    TfGroupTree *fGroup;
    QWidget *Panel2;
    QSplitter *Splitter1;
    QToolBar *ToolBar1;
    QLabel *lbFilter;
    QLineEdit *FilterEdit;
    DataGrid *RxDBGrid1;
    QMenu *PopupMenu1;
    QAction *aAdd;
    QAction *aEdit;
    QAction *aToGroup;
    QAction *aSelectAll;
    QAction *aRefresh;
    ClientDataSet cdsList;

signals:
    // The current object changed (another row, a reload, an empty list).
    void currentObjectChanged();
    // A row was double-clicked where it cannot be edited (read-only lists, other owners' rows).
    void objectActivated();

protected:
    using TreeFactory = std::function<TfGroupTree *(QWidget *parent)>;
    TfLCObjList(Setup setup, const TreeFactory &makeTree, QWidget *parent);

    // Sets the parameters a member adds before every load.
    virtual void beforeOpen(ClientDataSet &ds) { Q_UNUSED(ds); }
    // Refuses "Добавить" for the selected group (-2 when no group is selected) by throwing.
    virtual void checkAdd(int selectedGroup) { Q_UNUSED(selectedGroup); }

    void showEvent(QShowEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    Setup m_setup;

private:
    std::optional<int> lastGroup() const;
    void rememberGroup();
    void updateActions();
    void applyFilter();
    void reopenAndLocate(const Value &id);
    void startDrag();
    Value groupDialogBusiness() const;

    Value m_business = Value(-1);
    bool m_readOnly = false;
    bool m_layoutRestored = false;
    QString m_gridKey; // empty: the frame has no window to keep its grid layout under
    QPoint m_pressPos;
    DraggedLCObjects m_pressRows;
};

} // namespace vl

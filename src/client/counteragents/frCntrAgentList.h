#pragma once

#include "catalogue/lcdrag.h"

#include "dataset.h"
#include "value.h"

#include <QPoint>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QToolBar;

namespace vl {

class DataGrid;

// The counteragents of one group of one business ("dsCAgent"): filtered by name, sorted by a
// title click, several rows selected for "Поместить в группу", rows dragged onto the group tree
// beside it, and exported to Excel. A double click edits the row unless the list is read-only;
// then it announces contrAgentActivated() for a host that chooses.
class TfCntrAgentList : public QWidget {
    Q_OBJECT

public:
    explicit TfCntrAgentList(QWidget *parent = nullptr);
    ~TfCntrAgentList() override;

    // Loads the list (group Null: the whole business; -1: without group) and moves to Locate.
    void LoadContrAgents(const Value &locate, const Value &business, const Value &disabled, const Value &isOwn,
                         const Value &group, bool readOnly, bool showToolbar);

    Value CurrentId() const; // Null for an empty or closed list
    QString CurrentName() const;
    bool LocateContrAgent(const Value &id);
    const Value &Business() const { return m_business; }
    const Value &Group() const { return m_group; }
    // The comments pane below the list (hidden unless a host turns it on).
    void setShowComments(bool on);

    // Commands; errors are thrown (the actions run them under the default handler).
    void NewContrAgent();
    void EditCurrent();
    void Refresh();
    void MoveToGroup();
    void ExportToExcel();
    // The rows a drag starting on this row carries.
    DraggedLCObjects DraggedRows(int row) const;

    QToolBar *ToolBar1;
    QLabel *lbFilter;
    QLineEdit *edFilter;
    DataGrid *RxDBGrid1;
    QSplitter *Splitter1;
    DataGrid *dbgComment;
    QLabel *lbStatus;
    QMenu *PopupMenu1;
    QAction *aNew;
    QAction *aProperty;
    QAction *aRefreshe;
    QAction *aSetGrp;
    QAction *aSelAll;
    QAction *aExcelExp;
    ClientDataSet cdsCAgent;
    ClientDataSet cdsComment;

signals:
    // Another row, a reload, a filter: the current counteragent may have changed.
    void contrAgentChanged();
    // A double click in a read-only list.
    void contrAgentActivated();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reopen(const Value &locate);
    void updateActions();
    void applyFilter();
    void loadComments();

    Value m_business = Value::null();
    Value m_disabled = Value::null();
    Value m_isOwn = Value::null();
    Value m_group = Value::null();
    bool m_readOnly = false;
    bool m_showComments = false;
    bool m_layoutRestored = false;
    QString m_key; // empty without an owning window
    QPoint m_pressPos;
    DraggedLCObjects m_pressRows;
};

// The look of a counteragent or representative row: switched-off rows grey and struck out.
void StyleDisabledRows(DataGrid *grid);
// The look of a comment row: red for negative, green for positive, "№№" the row number.
void StyleCommentRows(DataGrid *grid);

} // namespace vl

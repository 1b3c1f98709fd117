#pragma once

#include "invlistrules.h"
#include "uInvMain.h"

#include "dataset.h"

#include <QWidget>

#include <optional>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;

namespace vl {

class DataGrid;
class DateEdit;
class TEhGridFilter;

// "Список заказов": the production orders of a period in a child window of the main window,
// never more than one. Opens, creates and copies orders in order windows, deletes them, and sets
// and takes off the visas of plan and fact. Reloads onto an order that a window it opened saved.
class TInvList : public QWidget, public OrderSaveListener {
    Q_OBJECT

public:
    explicit TInvList(QWidget *parent = nullptr);
    ~TInvList() override;

    // The open list; nullptr when there is none.
    static TInvList *instance();

    // "aRefreshe": re-reads the orders of the period and puts the cursor on `locateId`, or on the
    // current order when it is 0 (no error when it is gone).
    void Refresh(int locateId = 0);
    // The order window saved an order: reload onto it.
    void orderSaved(int id) override;

    // The current order's id; 0 when the list is empty.
    int currentId() const;

    // Commands on the current order; errors are thrown (the actions show them).
    void NewOrder();
    void EditOrder();
    void CopyOrder();
    void DeleteOrder();
    void SetPlanVisa(bool on);
    void SetFactVisa(bool on);

    ClientDataSet cdsPrjList;

    DateEdit *dtFrom;
    DateEdit *dtTo;
    QToolButton *btnRefresh;
    QToolBar *ToolBar1;
    TEhGridFilter *EhGridFilter1; // filters by "№ заказа"
    DataGrid *RxDBGrid1;
    QMenu *pmGrid;

    QAction *aNew;
    QAction *aEdit;
    QAction *aCopy;
    QAction *aDel;
    QAction *aSetCheckDate;
    QAction *aUnSetCheckDate;
    QAction *aSetCheckDateFact;
    QAction *aUnSetCheckDateFact;
    QAction *aRefreshe;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildActions();
    void buildLayout();
    void wire();
    void updateActions();
    std::optional<InvListRow> currentRow() const;
    // Asks the command's question and, on "Да", makes its server call and reloads onto the order.
    void runServerCommand(InvListCommand command);

    QString m_layoutKey;
};

// "Список заказов" of the main window: demands right 1001, then brings the open list to the
// front or opens it and loads the orders of the last week.
void ShowOrderList();
// "Новый заказ" of the main window: a new order window that tells the open list, if any, when
// it is saved.
void NewOrderFromMain();

} // namespace vl

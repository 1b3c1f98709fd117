#pragma once

#include "invreprules.h"
#include "uInvMain.h"

#include "dataset.h"

#include <QDate>
#include <QWidget>

class QAction;
class QComboBox;
class QMenu;
class QToolButton;
class QPushButton;

namespace vl {

class DataGrid;
class DateEdit;

// "Сравнительная таблица по себестоимости": the preliminary and the actual figures of the orders
// of a period side by side, per section, with the differences; losses in bold red. A top-level
// window of its own; several may be open.
class TInvRepList : public QWidget, public OrderSaveListener {
    Q_OBJECT

public:
    TInvRepList();
    ~TInvRepList() override;

    // Opens the list for an order (-1: every order) and a period.
    void Open(int orderId, QDate from, QDate to);
    // "Обновить": re-reads the period and stays on the current order.
    void Refresh();
    void orderSaved(int id) override;
    // The current order's id; 0 when the list is empty.
    int currentId() const;

    void EditOrder();
    void UnsetFactVisa();
    void ExportToExcel();
    void ColumnSettings();
    void ApplyLossFilter(int item);

    ClientDataSet cdsInv_Rep;

    DateEdit *dtFrom;
    DateEdit *dtTo;
    QToolButton *btnRefresh;
    QPushButton *btnExcel;
    QComboBox *cbFilter;
    QToolButton *btnColumns;
    DataGrid *RxDBGrid1;
    QMenu *pmGrid;

    QAction *aEdit;
    QAction *aUnSetCheckDate;
    QAction *aRefreshe;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildLayout();
    void wire();
    void updateActions();
    void formatFields();
    void load();

    InvRepCommands m_commands;
    QString m_key;
    bool m_placed = false;
};

// "Отчет" of the main window: demands right 1002, then opens a new list of the order (-1: all)
// for the period. A failing load frees the window and passes the error on.
TInvRepList *ShowOrderReport(int orderId, QDate from, QDate to);

} // namespace vl

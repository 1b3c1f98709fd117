#pragma once

#include "invmainrules.h"

#include "dataset.h"

#include <QWidget>

class QPushButton;

namespace vl {

class DataGrid;

// "Временные затраты" of the order window: the actions of each production line with their
// planned and actual time, typed in hours and shown as hours:minutes, and their cost at the
// line's hour price.
class TfInvTime : public QWidget {
    Q_OBJECT

public:
    explicit TfInvTime(QWidget *parent = nullptr);

    // Opens the time rows of an order (-1: the actions of every line for a new order).
    void Open(int orderId);
    // Which columns may be edited.
    void setLook(const OrderLook &look);
    // Posts a pending edit; false (with the message shown) when the typed hours are refused.
    bool PostEdits();
    // Deletes the current row after a question ("Удалить строку?"), when rows may be deleted.
    void DeleteRow();
    // Before a save: a duration of no time at all is stored as none.
    void ClearZeroDurations();

    ClientDataSet cdsTime;
    DataGrid *grdTime;
    QPushButton *btnExcel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildColumns();
    void updateTotals();
    OrderLook m_look;
};

} // namespace vl

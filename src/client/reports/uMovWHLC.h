#pragma once

#include "value.h"

#include <QWidget>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace vl {

class TfMov_GoodsLC;

// "Состояние склада": one warehouse's goods as a category tree, in a window of its own beside
// the main window (its own task-bar button). The warehouse is chosen with the universal selector
// and remembered ("ID_Warehouse2", "FID_Bsn2") from one run to the next.
class TMovWH : public QWidget {
    Q_OBJECT

public:
    TMovWH();
    ~TMovWH() override;

    // The caption with the server's last update, the warehouse (a Null id keeps the remembered
    // one) and its names, then the tree.
    void LoadState(const Value &warehouse, bool showNull);
    // "...": the universal selector for one warehouse; OK loads it.
    void ChooseWarehouse();

    const Value &warehouse() const { return m_warehouse; }
    const Value &business() const { return m_business; }

    QLineEdit *edWH;
    QToolButton *btnWH;
    TfMov_GoodsLC *fMov_Goods1;
    QPushButton *btnCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Value m_warehouse = Value::null();
    Value m_business = Value::null();
    bool m_showNull = true;
    bool m_restored = false;
};

// The main window's "Состояние склада": demands right 2010, opens the window and loads it; the
// window is freed when loading fails.
TMovWH *ShowWarehouseState(const Value &warehouse, bool showNull);

} // namespace vl

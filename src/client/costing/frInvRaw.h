#pragma once

#include "invmainrules.h"

#include "dataset.h"
#include "value.h"

#include <QWidget>

#include <functional>

class QAction;
class QComboBox;
class QPushButton;
class QToolBar;

namespace vl {

class DataGrid;
struct TSelectedObj;

// "Сырьевые затраты" of the order window: the raw materials and semi-finished products of the
// order per production section, planned and actual, with the section and view filters and the
// goods commands.
class TfInvRaw : public QWidget {
    Q_OBJECT

public:
    // Chooses goods for a section (its manufacture id), starting at the record's preselection.
    // True with the choice in the record; false when cancelled.
    using GoodsChooser = std::function<bool(TSelectedObj &sel, const Value &section)>;

    explicit TfInvRaw(QWidget *parent = nullptr);

    // The section filter: "Все участки..." and then the sections with their manufacture ids.
    void setSections(const QList<std::pair<QString, Value>> &sections);
    // "LoadRaw": the raw rows of an order; `typedNumber` is the order number typed in the header
    // (sent for a new order only).
    void Open(int orderId, bool newOrder, const QString &typedNumber);
    void setLook(const OrderLook &look);
    // Rebuilds the filter from the two combo boxes and the commands' state.
    void ApplyFilters();
    // "Все участки..." and the filters again (before "OK").
    void ShowAllSections();
    // "Добавить товар" (false) and the goods of the current row replaced (true).
    void PickGoods(bool replace);
    void RemoveWare();
    void ClearWare();
    // Posts a pending edit; false (with the message shown) when it is refused.
    bool PostEdits();

    // The chosen section's manufacture id; -1 for "Все участки...".
    qint64 sectionId() const { return m_filter.section; }

    // The goods choice (the order window gives ChooseOrderGoods; tests a stand-in).
    GoodsChooser chooseGoods;

    ClientDataSet cdsInvWare;
    QComboBox *cbMnList;
    QComboBox *cbFFF;
    QPushButton *btnExcel;
    QToolBar *tbRaw;
    DataGrid *grdRaw;
    QAction *aAddWare;
    QAction *aDelWare;
    QAction *aClearWare;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildColumns();
    void updateCommands();
    void focusColumn(const char16_t *field);

    OrderLook m_look;
    RawFilter m_filter;
};

// The goods of a section in the universal selector: the goods of the business its manufacture
// belongs to, or of every business where the user holds the function when that cannot be told.
bool ChooseOrderGoods(TSelectedObj &sel, const Value &section, const Value &functionCode);

} // namespace vl

#pragma once

#include "dataset.h"
#include "value.h"

#include <QTimer>
#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QTreeWidgetItem;

namespace vl {

class DataGrid;
class TfTreeChItem;
class TfWareCtgTree;

// The goods page of the catalogue: the category tree on the left; on the right the
// subcategories of the selected node, or, for a category without subcategories, its goods with
// a name filter and, under a splitter, the stock of the current goods item per warehouse. The
// stock follows the cursor 200 ms after it stops, so scrolling does not load every row's stock.
// A top panel finds goods by code or opens the goods finder.
class TfWare : public QWidget {
    Q_OBJECT

public:
    explicit TfWare(QWidget *parent = nullptr);
    ~TfWare() override;

    // Loads the category tree of the business (-13: every business of the user) with the
    // switched-off filter ("@Disabled": false hides switched-off goods), then moves to the goods.
    void LoadGoodsCatalogue(const Value &locateGoods, const Value &business, const Value &disabled);
    // The same, with the stock row of this warehouse first and in bold.
    void LoadGoodsForWarehouse(const Value &locateGoods, const Value &business, const Value &disabled,
                               const Value &warehouse);
    // Opens the goods item's category and moves to it; false when it cannot be found or shown.
    bool LocateGoods(const Value &idGoods);

    // The current goods item; Null (empty name) when the list is closed or empty.
    Value GetGoodsID() const;
    QString GetGoodsName() const;
    // The category whose goods are listed (-1 before the first load).
    Value GetCategoryID() const { return m_category; }

    // In selection mode the goods cannot be created or edited, and a double click on a goods row
    // announces goodsActivated() for the host to choose.
    void setSelectionMode(bool on);
    bool selectionMode() const { return m_selectionMode; }

    // Commands; errors are thrown.
    void NewWare();
    void PropWare();
    void RefreshWare();
    // "Найти по коду:": fromButton refuses an empty code.
    void FindByCode(bool fromButton);
    // "Поиск по названию": the goods finder, handing its choice back to this frame.
    void FindByName();
    // Loads the stock pane for the current goods item now (the timer calls it).
    void LoadStock();

    // Top panel.
    QComboBox *cbCode;
    QPushButton *btnFindCode;
    QPushButton *btnFindName;
    QSplitter *Splitter1;
    TfWareCtgTree *fCtgTree;
    QStackedWidget *PageControl1;
    QWidget *tsChild;
    TfTreeChItem *fChild;
    QWidget *tsGoods;
    QToolBar *ToolBar1;
    QLineEdit *edFilter;
    QSplitter *Splitter2;
    DataGrid *grdList;
    DataGrid *RxDBGrid1;
    QLabel *lbCount;
    QMenu *PopupMenu1;
    QAction *aNewWare;
    QAction *aPropWare;
    QAction *aRefresheWare;
    QAction *aGreedToExcel;
    QTimer StockTimer;

    ClientDataSet cdsGoods;     // "dsGoods"
    ClientDataSet cdsStockSrc;  // "dsPriceList_G" as it comes
    ClientDataSet cdsPriceList; // the stock rows with "Flag", "Delta" and "DeltaRez", indexed on "Flag"

signals:
    // The current goods item changed (another row, a reload, another page).
    void goodsChanged();
    // Selection mode: a goods row was double-clicked.
    void goodsActivated();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onTreeSelection(QTreeWidgetItem *node);
    void loadGoods(const Value &locate, const Value &category);
    void onGoodsChanged();
    void applyFilter();
    void buildStock();
    void updateCommands();
    void restoreLayout();

    Value m_business = Value::null();
    Value m_disabled = Value::null();
    Value m_category = Value(-1);
    Value m_warehouse = Value::null();
    bool m_selectionMode = false;
    bool m_layoutRestored = false;
    QString m_frameKey; // empty until the frame knows its window
};

} // namespace vl

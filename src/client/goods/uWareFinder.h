#pragma once

#include "dataset.h"
#include "value.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace vl {

class DataGrid;

// The finder's choice: a goods item with -13 as category, or -13 with a category.
using GoodsFinderCallback = std::function<void(int idGoods, int idCtg)>;

// "Поиск товаров": finds goods, or categories, by a part of their name on the server and hands
// the chosen one to its opener. A top-level window of its own; at most one exists. It closes
// with the window that opened it, so that a callback never outlives its owner.
class TWareFinder : public QWidget {
    Q_OBJECT

public:
    ~TWareFinder() override;

    // The finder that is open; nullptr when there is none.
    static TWareFinder *instance();

    // The search on the page shown ("Поиск", Enter in a name box); empty texts are refused.
    void Search();
    // "Выбрать": hands the current row of the page shown to the callback.
    void Choose();

    QTabWidget *PageControl1;
    QWidget *tsGoods;
    QWidget *tsCtg;
    QComboBox *cbName;
    QComboBox *cbCtgName;
    QPushButton *btnFind;
    QPushButton *btnFindCtg;
    DataGrid *grdList;
    DataGrid *grdCtg;
    QPushButton *btnChoose;
    QPushButton *btnClose;
    QLabel *StatusPanel0;
    ClientDataSet cdsFindGoods; // "dsFindGoods"
    ClientDataSet cdsFindCtg;   // "dsFind_Ctg_Ware"

protected:
    void showEvent(QShowEvent *event) override;

private:
    friend void ShowGoodsFinder(const Value &, const Value &, QWidget *, GoodsFinderCallback, bool);
    TWareFinder();
    void onListChanged(ClientDataSet *ds);

    Value m_category = Value::null();
    Value m_business = Value::null();
    GoodsFinderCallback m_onChoose;
    bool m_closeOnChoose = false;
    ClientDataSet *m_lastChanged = nullptr;
    QMetaObject::Connection m_ownerGone;
    bool m_placed = false;
};

// Shows the finder (bringing an open one to the front), for goods of the business (and below
// the category when one is given). The owner's end closes the finder.
void ShowGoodsFinder(const Value &idCtg, const Value &idBusiness, QWidget *owner, GoodsFinderCallback onChoose,
                     bool closeOnChoose);

} // namespace vl

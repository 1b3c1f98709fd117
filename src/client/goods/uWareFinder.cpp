/*
 * Runs one goods-search window with two tabs, one finding goods by name and one finding categories
 * by name. Each tab has an editable name box with history, a search button and a read-only result
 * grid. ShowGoodsFinder creates the window or reuses the existing one, gives it a business,
 * category, callback and close flag, and shows it. Search opens the data set of the current tab;
 * Choose passes the current row to the callback. The name histories, the window state and the
 * goods grid layout are written to the registry on destruction and read back when the window is
 * built or first shown.
 */
#include "uWareFinder.h"

#include "finderrules.h"

#include "common/session.h"
#include "codes.h"
#include "common/datagrid.h"
#include "common/errorhandler.h"
#include "common/foMyFunc.h"
#include "common/foMyFuncEh.h"
#include "common/messageservice.h"
#include "common/regstore.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace vl {

namespace {

// The QPointer becomes null when the window deletes itself on close, so ShowGoodsFinder then
// builds a new one.
QPointer<TWareFinder> &finder()
{
    static QPointer<TWareFinder> f;
    return f;
}

const QString kGoodsHistory = QStringLiteral("WarezNames");
const QString kCtgHistory = QStringLiteral("WaresCtgNames");

// Column widths of the design were set for a smaller font; they grow with the font in use.
int designWidth(const QWidget *w, int width)
{
    // The scale is the average character width divided by 6, and never below 1. For example, a
    // width of 9 gives 1.5 and turns 280 into 420, while a width of 5 leaves 280 as it is.
    const double scale = std::max(1.0, w->fontMetrics().averageCharWidth() / 6.0);
    return int(width * scale + 0.5);
}

QString finderKey()
{
    return regKey(QStringLiteral("TWareFinder"));
}

// Collects the box's entries in order so the destructor can write them to the registry.
QStringList historyOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

// A name box: editable, with its history, running the search on Enter.
QComboBox *makeNameBox(QWidget *parent, const char *name, const QString &historyName, TWareFinder *finderWindow)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    // The box never adds typed text by itself; Search adds it through AddToHistory.
    box->setInsertPolicy(QComboBox::NoInsert);
    QStringList history;
    ReadRegStrings(finderKey(), history, historyName);
    box->addItems(history);
    // The edit starts empty even though the history is loaded into the list.
    box->setEditText(QString());
    // Return and Enter start the search and are consumed, so the box does not handle them as well.
    // Search throws Error on an empty name, so it runs inside runGuarded.
    struct EnterSearches : QObject {
        EnterSearches(QObject *p, TWareFinder *f) : QObject(p), w(f) {}
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent *>(e)->key();
                if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                    runGuarded([this] { w->Search(); });
                    return true;
                }
            }
            return QObject::eventFilter(o, e);
        }
        TWareFinder *w;
    };
    // The filter is the box's child, so it is deleted together with the box.
    box->installEventFilter(new EnterSearches(box, finderWindow));
    return box;
}

} // namespace

TWareFinder::TWareFinder() : QWidget(nullptr)
{
    Q_ASSERT(CurrentSession());
    setObjectName(QStringLiteral("WareFinder"));
    // Closing deletes the window; finder() then becomes null.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Поиск товаров"));
    resize(700, 480);

    for (ClientDataSet *ds : {&cdsFindGoods, &cdsFindCtg})
        ds->setConnection(&CurrentSession()->rsCA());
    cdsFindGoods.setProviderName(QStringLiteral("dsFindGoods"));
    cdsFindCtg.setProviderName(QStringLiteral("dsFind_Ctg_Ware"));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    // Builds one tab. The data set is captured by reference in the connections, and it lives as
    // long as the window.
    const auto makePage = [this](QWidget *&page, const char *name, QComboBox *&box, const char *boxName,
                                 const QString &history, QPushButton *&find, const char *findName, DataGrid *&grid,
                                 const char *gridName, ClientDataSet &ds) {
        page = new QWidget(PageControl1);
        page->setObjectName(QString::fromLatin1(name));
        auto *v = new QVBoxLayout(page);
        auto *row = new QHBoxLayout;
        auto *label = new QLabel(QStringLiteral("Название"), page);
        box = makeNameBox(page, boxName, history, this);
        label->setBuddy(box);
        find = new QPushButton(QStringLiteral("Поиск"), page);
        find->setObjectName(QString::fromLatin1(findName));
        connectCommand(find, [this] { Search(); });
        row->addWidget(label);
        row->addWidget(box, 1);
        row->addWidget(find);
        v->addLayout(row);
        grid = new DataGrid(page);
        grid->setObjectName(QString::fromLatin1(gridName));
        grid->setReadOnly(true);
        grid->setAllowedSelections({});
        v->addWidget(grid, 1);
        connect(grid, &DataGrid::dataDoubleClicked, this, [this] { runGuarded([this] { Choose(); }); });
        // Enter on a row chooses it, as the double click does.
        connect(grid->view(), &QAbstractItemView::activated, this, [this] { runGuarded([this] { Choose(); }); });
        connect(grid, &DataGrid::titleClicked, this, [grid, &ds](int column) {
            SortByField(&ds, grid->column(column).fieldName());
            grid->updateTitles();
        });
        // A reset and a row change both go through onListChanged, which enables Choose for the
        // list that changed last.
        connect(&ds, &ClientDataSet::reset, this, [this, &ds] { onListChanged(&ds); });
        connect(&ds, &ClientDataSet::currentRowChanged, this, [this, &ds] { onListChanged(&ds); });
    };
    makePage(tsGoods, "tsGoods", cbName, "cbName", kGoodsHistory, btnFind, "btnFind", grdList, "grdList", cdsFindGoods);
    makePage(tsCtg, "tsCtg", cbCtgName, "cbCtgName", kCtgHistory, btnFindCtg, "btnFindCtg", grdCtg, "grdCtg",
             cdsFindCtg);
    // The widths are scaled with designWidth to the current font.
    grdList->addColumn(QStringLiteral("Name"), QStringLiteral("Наименование"), designWidth(grdList, 280));
    grdList->addColumn(QStringLiteral("ShortName"), QStringLiteral("Кор. наименование"), designWidth(grdList, 150));
    grdList->addColumn(QStringLiteral("BarCode"), QStringLiteral("Код"), designWidth(grdList, 100));
    grdList->setDataSet(&cdsFindGoods);
    // Switched-off goods are found too, drawn as the goods list draws them.
    grdList->setCellStyleHook([](const GridCellInfo &cell, GridCellStyle &style) {
        if (cell.rowView.value(u"Disabled").toBool())
            style.greyStruck();
    });
    grdCtg->addColumn(QStringLiteral("Name"), QStringLiteral("Наименование"), designWidth(grdCtg, 400));
    grdCtg->setDataSet(&cdsFindCtg);
    PageControl1->addTab(tsGoods, QStringLiteral("Товар"));
    PageControl1->addTab(tsCtg, QStringLiteral("Категория"));

    btnChoose = new QPushButton(QStringLiteral("Выбрать"), this);
    btnChoose->setObjectName(QStringLiteral("btnChoose"));
    btnChoose->setEnabled(false);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connectCommand(btnChoose, [this] { Choose(); });
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    auto *escape = new QAction(this);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    escape->setShortcutContext(Qt::WindowShortcut);
    connect(escape, &QAction::triggered, this, &QWidget::close);
    addAction(escape);

    StatusPanel0 = new QLabel(this);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel0->setFrameShape(QFrame::StyledPanel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnChoose);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusPanel0);

    // Only the grid layout is restored here; the window state waits for the first show.
    RestoreGridLayout(grdList, regKey(QStringLiteral("grdList")));
}

TWareFinder::~TWareFinder()
{
    // Saving runs inside runGuarded, so a registry failure does not leave the destructor.
    runGuarded([this] {
        SaveFormState(this, finderKey());
        WriteRegStrings(finderKey(), historyOf(cbName), kGoodsHistory);
        WriteRegStrings(finderKey(), historyOf(cbCtgName), kCtgHistory);
        SaveGridLayout(grdList, regKey(QStringLiteral("grdList")));
        registry().flush();
    });
    // The grids are detached before the data set members are destroyed, since the grids are
    // children that outlive those members.
    grdList->setDataSet(nullptr);
    grdCtg->setDataSet(nullptr);
}

TWareFinder *TWareFinder::instance()
{
    return finder();
}

void TWareFinder::showEvent(QShowEvent *event)
{
    // The state is restored once, because ShowGoodsFinder may show the same window many times.
    if (!m_placed) {
        m_placed = true;
        RestoreFormState(this, finderKey());
    }
    QWidget::showEvent(event);
}

void TWareFinder::onListChanged(ClientDataSet *ds)
{
    m_lastChanged = ds;
    btnChoose->setEnabled(ds->isActive() && !ds->isEmpty());
}

void TWareFinder::Search()
{
    const bool goods = PageControl1->currentWidget() == tsGoods;
    QComboBox *box = goods ? cbName : cbCtgName;
    const QString text = box->currentText();
    // A blank name focuses the box and throws, and the list stays as it was.
    if (text.trimmed().isEmpty()) {
        box->setFocus();
        throw Error(goods ? QStringLiteral("Не задано название") : QStringLiteral("Не задано название категории"));
    }
    AddToHistory(box, text);
    ClientDataSet &ds = goods ? cdsFindGoods : cdsFindCtg;
    ds.close();
    ds.setParamValue(QStringLiteral("@id_business"), m_business);
    // A goods search is limited to the category; a category search passes @isGoods as true
    // instead.
    if (goods) {
        ds.setParamValue(QStringLiteral("@id_Ctg"), m_category);
    } else {
        ds.setParamValue(QStringLiteral("@isGoods"), Value(true));
    }
    ds.setParamValue(QStringLiteral("@Name"), text);
    ds.open();
    StatusPanel0->setText(QStringLiteral("Всего найдено ") + QString::number(ds.recordCount()));
}

void TWareFinder::Choose()
{
    const bool goods = PageControl1->currentWidget() == tsGoods;
    ClientDataSet &ds = goods ? cdsFindGoods : cdsFindCtg;
    const bool hasRow = ds.isActive() && !ds.isEmpty();
    // finderChoice decides from whether there is a row, which tab is shown, the disabled flag and
    // the name. A refusal is shown as a warning, and then nothing else happens.
    const FinderChoice choice = finderChoice(hasRow, goods, hasRow && goods && ds.value(u"Disabled").toBool(),
                                             hasRow ? ds.value(u"Name").toString() : QString());
    if (!choice.refusal.isEmpty()) {
        messageBox(choice.refusal, windowTitle(), QMessageBox::Warning);
        return;
    }
    if (m_onChoose && choice.choose) {
        const int id = int(ds.value(u"ID").toInt());
        // The opener's troubles are its own: the finder stays usable.
        try {
            // The id goes in the goods or category position, and -13 goes in the other one.
            if (goods)
                m_onChoose(id, -13);
            else
                m_onChoose(-13, id);
        } catch (...) {}
    }
    // Closing also deletes the window, because WA_DeleteOnClose is set.
    if (m_closeOnChoose)
        close();
}

void ShowGoodsFinder(const Value &idCtg, const Value &idBusiness, QWidget *owner, GoodsFinderCallback onChoose,
                     bool closeOnChoose)
{
    TWareFinder *f = finder();
    if (!f) {
        // A window of its own (own task-bar button), freed when closed.
        f = new TWareFinder;
        finder() = f;
    }
    // The previous owner's connection is dropped, so only the latest owner's destruction deletes
    // the finder.
    if (f->m_ownerGone)
        QObject::disconnect(f->m_ownerGone);
    if (owner)
        f->m_ownerGone = QObject::connect(owner, &QObject::destroyed, f, [f] { delete f; });
    f->m_category = idCtg;
    f->m_business = idBusiness;
    f->m_onChoose = std::move(onChoose);
    f->m_closeOnChoose = closeOnChoose;
    f->setWindowTitle(QStringLiteral("Поиск товара"));
    f->PageControl1->setTabText(0, QStringLiteral("Поиск товара"));
    f->PageControl1->setCurrentWidget(f->tsGoods);
    // Opened from a modal dialog (the goods selector), a window of its own would be blocked by that
    // dialog and take no input: it is modal itself then, and a window of its own otherwise.
    const Qt::WindowModality modality = QApplication::activeModalWidget() && QApplication::activeModalWidget() != f
                                            ? Qt::ApplicationModal
                                            : Qt::NonModal;
    // Qt applies a change of modality only after the window is hidden and shown again, so the
    // window is hidden first.
    if (f->windowModality() != modality) {
        f->hide();
        f->setWindowModality(modality);
    }
    // Together with raise and activateWindow, this brings an existing finder to the front.
    f->show();
    f->raise();
    f->activateWindow();
}

} // namespace vl

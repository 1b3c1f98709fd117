/*
 * A stand-alone warehouse state window: a read-only warehouse line with a chooser button above the
 * goods tree frame, and a close button. The warehouse and business ids are read from the registry
 * under the form's key at construction and written back, with the form state, when the window is
 * destroyed. LoadState and ChooseWarehouse both end in the frame's LoadGoods; ShowWarehouseState
 * checks the right, then builds and loads the window before showing it.
 */
#include "uMovWHLC.h"

#include "frMov_GoodsLC.h"
#include "movgoodsrules.h"

#include "common/session.h"
#include "catalogue/uLCSelectorUn.h"
#include "common/errorhandler.h"
#include "common/foMyFunc.h"
#include "common/formbuilder.h"
#include "common/regstore.h"

#include "codes.h"

#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

#include <memory>

namespace vl {

namespace {

const QString kWarehouseValue = QStringLiteral("ID_Warehouse2");
const QString kBusinessValue = QStringLiteral("FID_Bsn2");

} // namespace

TMovWH::TMovWH() : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("MovWH"));
    setWindowTitle(QStringLiteral("Состояние склада"));
    // The window deletes itself when closed, which runs the destructor that saves its state.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 600);
    // Read before LoadState, so a Null warehouse passed to it falls back on the remembered one.
    m_warehouse = ReadRegVariant(FormKey(this), kWarehouseValue);
    m_business = ReadRegVariant(FormKey(this), kBusinessValue);

    edWH = form::named(new QLineEdit(this), "edWH");
    edWH->setReadOnly(true);
    btnWH = form::named(new QToolButton(this), "btnWH");
    btnWH->setText(QStringLiteral("..."));
    btnWH->setToolTip(QStringLiteral("Выбрать склад"));
    fMov_Goods1 = new TfMov_GoodsLC(this, QStringLiteral("fMov_Goods1"));
    btnCancel = form::named(new QPushButton(QStringLiteral("Закрыть"), this), "btnCancel");
    form::on(this, form::column({form::row({form::label(QStringLiteral("&Склад"), edWH), {edWH, 1}, btnWH}),
                                 {fMov_Goods1, 1},
                                 form::row({form::Stretch{}, btnCancel})},
                                {QMargins(6, 6, 6, 6), 6}));

    connectCommand(btnWH, [this] { ChooseWarehouse(); });
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

TMovWH::~TMovWH()
{
    runGuarded([this] {
        SaveFormState(this, FormKey(this));
        WriteRegVariant(m_warehouse, FormKey(this), kWarehouseValue);
        WriteRegVariant(m_business, FormKey(this), kBusinessValue);
        registry().flush();
    });
}

void TMovWH::showEvent(QShowEvent *event)
{
    // The form state is restored on the first show only; later shows keep the window as it stands.
    if (!m_restored) {
        m_restored = true;
        RestoreFormState(this, FormKey(this));
    }
    QWidget::showEvent(event);
}

void TMovWH::LoadState(const Value &warehouse, bool showNull)
{
    m_showNull = showNull;
    QList<Value> none;
    // The caption is set before the warehouse is looked up, so it is updated even when no
    // warehouse is known.
    setWindowTitle(MovWHCaption(CurrentSession()->rsCA().call(QStringLiteral("RP_WHStateDates_Get"), none)));
    if (!warehouse.isNullOrEmpty())
        m_warehouse = warehouse;
    if (!m_warehouse.isNullOrEmpty()) {
        // Slot 0 carries the id; after the call slots 1 and 2 are read back as the warehouse and
        // business names.
        QList<Value> args{m_warehouse, Value::null(), Value::null(), Value::null()};
        const Value found = CurrentSession()->rsCA().call(QStringLiteral("GetWH"), args);
        // A Null or -1 result leaves the edit's text and the business as they were.
        if (!found.isNullOrEmpty() && found.toInt() != -1) {
            edWH->setText(MovWHWarehouseText(args.value(2).toString(), args.value(1).toString()));
            // The finder needs the business: the server names it when nothing was remembered.
            if (m_business.isNullOrEmpty())
                m_business = found;
        }
    }
    // Called even with no warehouse; the frame then shows an empty tree.
    fMov_Goods1->LoadGoods(m_warehouse, m_business, m_showNull);
}

void TMovWH::ChooseWarehouse()
{
    TSelectedObj sel;
    sel.Kind = LCWarehouse;
    sel.id = m_warehouse;
    sel.id_business = m_business;
    if (!SelectLCObject(Value(RightWarehouseState), sel, Value(0), true, Value::null(), lcKindBit(LCWarehouse)))
        return;
    edWH->setText(MovWHWarehouseText(sel.BsnName, sel.Name));
    m_warehouse = sel.id;
    m_business = sel.id_business;
    // The selector's names go into the edit first; LoadState then looks the warehouse up again and
    // may rewrite them.
    LoadState(m_warehouse, m_showNull);
}

TMovWH *ShowWarehouseState(const Value &warehouse, bool showNull)
{
    CurrentSession()->DemandRight(RightWarehouseState);
    // Held by unique_ptr while loading, so an error thrown by LoadState deletes the window before
    // it is ever shown.
    auto window = std::make_unique<TMovWH>();
    window->LoadState(warehouse, showNull);
    TMovWH *w = window.release(); // freed on close
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

} // namespace vl

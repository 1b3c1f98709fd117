/*
 * Keeps at most one catalogue window. A static guarded pointer remembers it and becomes null once
 * the window, deleted on close, is gone. So ShowCatalogue either raises the open window or builds
 * a new one.
 */
#include "uLCEnt.h"

#include "frLCEntFrame.h"

#include "common/mdichild.h"

#include <QMdiArea>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

namespace vl {

namespace {

QPointer<TLCEnt> &catalogueWindow()
{
    static QPointer<TLCEnt> w;
    return w;
}

} // namespace

TLCEnt::TLCEnt(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LCEnt"));
    setWindowTitle(QStringLiteral("Объекты системы"));
    setAttribute(Qt::WA_DeleteOnClose);
    fLCEnt = new TfLCEntFrame(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fLCEnt);
}

TLCEnt *TLCEnt::instance()
{
    return catalogueWindow();
}

TLCEnt *ShowCatalogue(const Value &business, const Value &pageValue, QMdiArea *mdi)
{
    if (TLCEnt *open = catalogueWindow()) {
        BringMdiChildToFront(open);
        return open;
    }
    if (!mdi)
        mdi = MainMdiArea();
    // Owned by the MDI window (or, standing alone, freed on close).
    auto *window = new TLCEnt;
    // The window is registered before loading. If LoadFrame throws, the window is deleted, which
    // clears the pointer, and the error goes on to the caller.
    catalogueWindow() = window;
    try {
        window->fLCEnt->LoadFrame(business, LCCatalogueKinds, false, Value::null(), TSelectedObj{}, pageValue);
    } catch (...) {
        delete window;
        throw;
    }
    ShowMdiChild(mdi, window, window->style()->standardIcon(QStyle::SP_DirIcon));
    return window;
}

} // namespace vl

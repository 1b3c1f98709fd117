#include "uLCEnt.h"

#include "frLCEntFrame.h"

#include "app/uMainForm.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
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

QMdiArea *mainMdiArea()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *main = qobject_cast<TMainForm *>(w))
            return main->mdiArea();
    }
    return nullptr;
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
        QWidget *frame = open->parentWidget() && qobject_cast<QMdiSubWindow *>(open->parentWidget())
                             ? open->parentWidget()
                             : open;
        frame->showMaximized();
        frame->raise();
        if (auto *sub = qobject_cast<QMdiSubWindow *>(frame); sub && sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
        else
            open->activateWindow();
        return open;
    }
    if (!mdi)
        mdi = mainMdiArea();
    // Owned by the MDI window (or, standing alone, freed on close).
    auto *window = new TLCEnt;
    catalogueWindow() = window;
    try {
        window->fLCEnt->LoadFrame(business, LCKind::CatalogueSet, false, Value::null(), TSelectedObj{}, pageValue);
    } catch (...) {
        delete window;
        throw;
    }
    if (mdi) {
        QMdiSubWindow *sub = mdi->addSubWindow(window);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowIcon(window->style()->standardIcon(QStyle::SP_DirIcon));
        sub->showMaximized();
    } else {
        window->showMaximized();
    }
    return window;
}

} // namespace vl

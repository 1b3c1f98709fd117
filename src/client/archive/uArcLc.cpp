/*
 * Keeps at most one archive window open. ShowArchive demands the archive right and either brings
 * the open window to the front or asks for a business, builds a new window, loads that business
 * into its frame and only then shows it. A static guarded pointer holds the open window:
 * ShowArchive sets it and the destructor clears it. RefreshArchive reloads that window's list when
 * one is open.
 */
#include "uArcLc.h"

#include "frArcLc.h"

#include "common/session.h"
#include "codes.h"
#include "common/mdichild.h"
#include "catalogue/uBsnSelector.h"
#include "operations/uFormApi_OperLC.h"

#include <QMdiArea>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

namespace vl {

namespace {

QPointer<TArcLc> &archiveWindow()
{
    // QPointer turns null on its own when the window is deleted, so instance() never hands out a
    // freed window.
    static QPointer<TArcLc> w;
    return w;
}

} // namespace

TArcLc::TArcLc(QWidget *parent) : QWidget(parent)
{
    // The frame keeps its layouts under this name.
    setObjectName(QStringLiteral("ArcLc"));
    setWindowTitle(QStringLiteral("Архив"));
    setAttribute(Qt::WA_DeleteOnClose);
    fArcLc = new TfArcLc(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fArcLc);
}

TArcLc::~TArcLc()
{
    // Clears the pointer only when it still names this window.
    if (archiveWindow() == this)
        archiveWindow() = nullptr;
}

TArcLc *TArcLc::instance()
{
    return archiveWindow();
}

void ShowArchive(Value &business)
{
    CurrentSession()->DemandRight(RightArchive);
    if (TArcLc *open = archiveWindow()) {
        BringMdiChildToFront(open);
        return;
    }
    Value chosen = Value::null();
    QString name;
    QMdiArea *mdi = MainMdiArea();
    // If the choice is cancelled, nothing opens and the caller's `business` is left untouched.
    if (!SelectBusiness(chosen, name, Value(RightArchive), false, false, mdi ? mdi->window() : nullptr))
        return;
    business = chosen;

    // Owned by the MDI window (or, standing alone, freed on close).
    auto *window = new TArcLc;
    archiveWindow() = window;
    // Registered before loading; if loading throws, deleting the window clears the pointer again
    // through the destructor.
    try {
        window->fArcLc->LoadForBusiness(business);
    } catch (...) {
        delete window;
        throw;
    }
    ShowMdiChild(mdi, window, window->style()->standardIcon(QStyle::SP_FileDialogContentsView));
}

void RefreshArchive(int id)
{
    // Does nothing while no archive is open.
    if (TArcLc *open = archiveWindow())
        open->fArcLc->RefreshList(id);
}

} // namespace vl

/*
 * Places windows in the main window's MDI area and falls back to plain top-level windows when the
 * program runs without one.
 */
#include "mdichild.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace vl {

QMdiArea *MainMdiArea()
{
    // The first top-level main window whose central widget is an MDI area wins.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *main = qobject_cast<QMainWindow *>(w)) {
            if (auto *mdi = qobject_cast<QMdiArea *>(main->centralWidget()))
                return mdi;
        }
    }
    return nullptr;
}

void BringMdiChildToFront(QWidget *window)
{
    // A window added by ShowMdiChild sits inside a QMdiSubWindow, so that frame is maximised and
    // raised rather than the inner widget.
    auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget());
    QWidget *frame = sub ? static_cast<QWidget *>(sub) : window;
    frame->showMaximized();
    frame->raise();
    if (sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
    else
        window->activateWindow();
}

void ShowMdiChild(QMdiArea *mdi, QWidget *window, const QIcon &icon)
{
    if (mdi) {
        QMdiSubWindow *sub = mdi->addSubWindow(window);
        // Closing the subwindow deletes it together with the window it contains.
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowIcon(icon);
        sub->showMaximized();
    } else {
        window->showMaximized();
    }
}

} // namespace vl

/*
 * Sets the wait override cursor while a WaitCursor lives, only under a GUI application, and
 * restores it in the destructor.
 */
#include "waitcursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace vl {

WaitCursor::WaitCursor()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_active = true;
    }
}

WaitCursor::~WaitCursor()
{
    if (m_active && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}

} // namespace vl

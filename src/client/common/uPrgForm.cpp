/*
 * Keeps at most one progress window for the program. ShowProgress creates it on the first call,
 * along with a WaitCursor held in g_cursor, passes each update to TPrgForm::update and paints at
 * once. HideProgress deletes the window, raises its owner and drops the cursor. The window
 * remembers the last maximum and position of each bar, so callers can pass -1 to change only the
 * text or one bar.
 */
#include "uPrgForm.h"

#include "waitcursor.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <memory>

namespace vl {

namespace {

// QPointer turns null when the window is deleted, including when the user closes it
// (WA_DeleteOnClose), so the next ShowProgress builds a new one.
QPointer<TPrgForm> g_window;
std::unique_ptr<WaitCursor> g_cursor;

void applyBar(QProgressBar *bar, int &max, int &pos, int newMax, int newPos)
{
    // Negative arguments keep the stored value. A maximum of 0 hides the bar, and the position is
    // clamped into range: 150 with a maximum of 100 shows 100.
    if (newMax >= 0)
        max = newMax;
    if (newPos >= 0)
        pos = newPos;
    bar->setVisible(max > 0);
    if (max > 0) {
        bar->setRange(0, max);
        bar->setValue(std::clamp(pos, 0, max));
    }
}

} // namespace

ProgressLine progressLine(int position, int maximum)
{
    if (maximum <= 0)
        return {false, QStringLiteral("Идет выполнение...")};
    // The product is taken in 64 bits so large positions cannot overflow. For example, 37 of 80
    // gives 3700 / 80 = 46, truncated.
    const qint64 percent = qint64(position) * 100 / maximum;
    return {true, QStringLiteral("Выполнено ") + QString::number(percent) + u'%'};
}

// With an owner the window is a tool window over it; without one it is a separate top-level
// window.
TPrgForm::TPrgForm(QWidget *owner) : QDialog(owner, owner ? Qt::Tool : Qt::Window), m_owner(owner)
{
    setObjectName(QStringLiteral("PrgForm"));
    setWindowTitle(QStringLiteral("Выполнение..."));
    setAttribute(Qt::WA_DeleteOnClose);

    QFont bold = font();
    bold.setBold(true);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("lbText"));
    m_text->setFont(bold);
    m_percent = new QLabel(this);
    m_percent->setObjectName(QStringLiteral("lbPercent"));
    m_percent->setFont(bold);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("pbStep"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_overall = new QProgressBar(this);
    m_overall->setObjectName(QStringLiteral("pbOverall"));
    m_overall->setRange(0, 100);
    m_overall->setValue(0);
    m_overall->setTextVisible(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_percent);
    layout->addWidget(m_bar);
    layout->addWidget(m_overall);
    layout->addStretch();
    resize(428, 117);
}

void TPrgForm::update(int position, int maximum, int overallMaximum, int overallPosition, const QString &text)
{
    m_text->setText(text);
    applyBar(m_bar, m_max, m_pos, maximum, position);
    // The percentage follows the step bar only, read after applyBar has updated the stored values.
    const ProgressLine line = progressLine(m_pos, m_max);
    m_percent->setText(line.percentText);
    m_percent->setVisible(line.visible);
    applyBar(m_overall, m_overallMax, m_overallPos, overallMaximum, overallPosition);
}

QString TPrgForm::text() const
{
    return m_text->text();
}

QString TPrgForm::percentText() const
{
    return m_percent->text();
}

bool TPrgForm::percentVisible() const
{
    return !m_percent->isHidden();
}

void ShowProgress(QWidget *owner, int position, int maximum, int overallMaximum, int overallPosition,
                  const QString &text)
{
    if (!g_window) {
        g_window = new TPrgForm(owner); // frees itself when closed (WA_DeleteOnClose)
        // After the user closes the window, g_cursor may still be set; the check avoids pushing a
        // second override cursor.
        if (!g_cursor)
            g_cursor = std::make_unique<WaitCursor>();
        g_window->show();
    }
    g_window->update(position, maximum, overallMaximum, overallPosition, text);
    g_window->raise();
    // Paint the window and the bars now; input waits until the work is done, so that no command
    // can start inside the one that shows the progress.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void HideProgress()
{
    if (g_window) {
        // The owner is read before the window is deleted, and the QPointer lets the code tell
        // whether the owner still exists.
        QPointer<QWidget> owner = g_window->owner();
        delete g_window.data();
        if (owner) {
            owner->raise();
            owner->activateWindow();
        }
    }
    g_cursor.reset();
}

TPrgForm *progressWindow()
{
    return g_window.data();
}

} // namespace vl

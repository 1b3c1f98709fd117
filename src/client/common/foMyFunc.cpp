/*
 * Keeps window placement, splitter pane sizes, variant values and short string lists in the
 * registry store, and maintains history combo boxes. The placement routines work on the MDI
 * sub-window around a child form rather than on the form itself, and each save flushes the store
 * after writing. RestoreFormState falls back to FirstWindowGeometry when nothing is stored.
 * RestoreSplitter sets the one stored pane size and rescales the other panes around it.
 */
#include "foMyFunc.h"

#include "regstore.h"

#include "common/session.h"
#include "codes.h"

#include <QComboBox>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSplitter>

#include <limits>

namespace vl {

namespace {

bool isForm(const QWidget *w)
{
    // A form is a top-level widget or the direct child of an MDI sub-window.
    return w->isWindow() || qobject_cast<const QMdiSubWindow *>(w->parentWidget());
}

// The widget that carries the placement: the MDI window around a child form.
QWidget *placementWidget(QWidget *window)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        return sub;
    return window;
}

} // namespace

QWidget *GetOwnerForm(QWidget *control)
{
    // The walk starts at the control itself, so a form passed in is returned as is; a null control
    // gives nullptr.
    for (QWidget *w = control; w; w = w->parentWidget()) {
        if (isForm(w))
            return w;
    }
    return nullptr;
}

QString FormKey(const QWidget *window)
{
    return regKey(window->objectName());
}

void SaveFormState(QWidget *window, const QString &key)
{
    QWidget *w = placementWidget(window);
    RegistryStore &reg = registry();
    const Qt::WindowStates state = w->windowState();
    // Minimised takes precedence over maximised when both flags are set.
    const int stateCode = state & Qt::WindowMinimized ? 1 : state & Qt::WindowMaximized ? 2 : 0;
    reg.writeInteger(key, QStringLiteral("WindowState"), stateCode);
    // A maximised window leaves any earlier Top/Left/Height/Width untouched, so the last normal
    // geometry stays stored for restoring.
    if (stateCode != 2) {
        const QRect g = w->geometry();
        reg.writeInteger(key, QStringLiteral("Top"), g.top());
        reg.writeInteger(key, QStringLiteral("Left"), g.left());
        reg.writeInteger(key, QStringLiteral("Height"), g.height());
        reg.writeInteger(key, QStringLiteral("Width"), g.width());
    }
    reg.flush();
}

QRect FirstWindowGeometry(const QRect &current, const QSize &hint, const QRect &available, FirstPlacement how)
{
    // With no usable screen area the design geometry is kept.
    if (available.isEmpty())
        return current;
    // For example, an available area of 1920x1040 gives 1728x936 with MostOfScreen; with
    // FitContent, a 400x300 window hinting 600x200 becomes 600x300, capped at the screen size.
    QSize size = how == FirstPlacement::MostOfScreen ? QSize(available.width() * 9 / 10, available.height() * 9 / 10)
                                                     : current.size().expandedTo(hint).boundedTo(available.size());
    // Keeps the result non-empty even when every size was zero.
    size = size.expandedTo(QSize(1, 1));
    QRect g(QPoint(0, 0), size);
    g.moveCenter(available.center());
    return g;
}

void RestoreFormState(QWidget *window, const QString &key, FirstPlacement first)
{
    QWidget *w = placementWidget(window);
    const RegistryStore &reg = registry();
    // Nothing stored: the first placement, so that the window fits what it shows on this screen.
    if (w->isWindow() && !reg.readInteger(key, QStringLiteral("Width"))
        && !reg.readInteger(key, QStringLiteral("WindowState"))) {
        if (const QScreen *screen = w->screen())
            w->setGeometry(FirstWindowGeometry(w->geometry(), w->sizeHint(), screen->availableGeometry(), first));
        return;
    }
    // Only the keys that are present change the geometry; an MDI child with nothing stored is
    // given its current geometry back.
    QRect g = w->geometry();
    if (auto top = reg.readInteger(key, QStringLiteral("Top")))
        g.moveTop(*top);
    if (auto left = reg.readInteger(key, QStringLiteral("Left")))
        g.moveLeft(*left);
    // A size of nothing would leave a window the user cannot find or grab.
    if (auto height = reg.readInteger(key, QStringLiteral("Height")); height && *height > 0)
        g.setHeight(*height);
    if (auto width = reg.readInteger(key, QStringLiteral("Width")); width && *width > 0)
        g.setWidth(*width);
    w->setGeometry(g);
    if (auto state = reg.readInteger(key, QStringLiteral("WindowState"))) {
        // Other state flags are kept and only minimised and maximised are replaced, so a stored 0
        // clears both.
        Qt::WindowStates s = w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
        if (*state == 1)
            s |= Qt::WindowMinimized;
        else if (*state == 2)
            s |= Qt::WindowMaximized;
        w->setWindowState(s);
    }
}

void SaveSplitter(QSplitter *splitter, const QString &key, int pane)
{
    try {
        const QList<int> sizes = splitter->sizes();
        // An out-of-range pane index stores 0.
        const int size = pane >= 0 && pane < sizes.size() ? sizes.at(pane) : 0;
        registry().writeInteger(key, splitter->objectName() + QStringLiteral("_Val2"), size);
        registry().flush();
    } catch (const std::exception &) {
        // A lost splitter size only costs the user a drag.
    }
}

void RestoreSplitter(QSplitter *splitter, const QString &key, int pane)
{
    // Nothing changes when the value is missing or negative, or when the pane index is out of
    // range.
    const auto stored = registry().readInteger(key, splitter->objectName() + QStringLiteral("_Val2"));
    QList<int> sizes = splitter->sizes();
    if (!stored || *stored < 0 || pane < 0 || pane >= sizes.size())
        return;
    qint64 total = 0;
    for (int s : sizes)
        total += s;
    // Not laid out yet: the splitter's own extent is what the panes will share.
    if (total <= 0)
        total = splitter->orientation() == Qt::Horizontal ? splitter->width() : splitter->height();
    // Raising the total to at least the stored size keeps the rest left for the other panes
    // non-negative.
    total = std::max<qint64>(total, *stored);
    // The other panes share what is left in their present proportions (equally when they have
    // no size yet).
    const qint64 othersBefore = total - sizes.at(pane) > 0 ? total - sizes.at(pane) : 0;
    const qint64 rest = total - *stored;
    const int others = int(sizes.size()) - 1;
    // For example, sizes 100/300/600, pane 0 and stored 250 give a total of 1000 and a rest of 750
    // against the 900 the others had, so pane 1 gets 750*300/900 = 250 and pane 2 gets 500.
    for (int i = 0; i < sizes.size(); ++i) {
        if (i == pane)
            continue;
        const qint64 share =
            othersBefore > 0 && sizes.at(i) > 0 ? rest * sizes.at(i) / othersBefore : (others > 0 ? rest / others : 0);
        sizes[i] = int(share);
    }
    sizes[pane] = *stored;
    splitter->setSizes(sizes);
}

void WriteRegVariant(const Value &value, const QString &key, const QString &name)
{
    try {
        RegistryStore &reg = registry();
        switch (value.type()) {
        case ValueType::Empty:
        case ValueType::Null: reg.deleteValue(key, name); break;
        case ValueType::Int: {
            const qint64 i = value.toInt();
            // An integer outside the 32-bit range is stored as its text.
            if (i >= std::numeric_limits<qint32>::min() && i <= std::numeric_limits<qint32>::max())
                reg.writeInteger(key, name, qint32(i));
            else
                reg.writeString(key, name, value.toString());
            break;
        }
        case ValueType::Float: reg.writeFloat(key, name, value.toDouble()); break;
        // A date-time is stored as the floating-point value toOleDays returns.
        case ValueType::DateTime: reg.writeFloat(key, name, value.toDateTime().toOleDays()); break;
        case ValueType::Bool:
            // A boolean is stored as the text True or False, not as an integer.
            reg.writeString(key, name, value.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
            break;
        default: reg.writeString(key, name, value.toString()); break;
        }
        reg.flush();
    } catch (const std::exception &) {
        // Remembered choices are a convenience; failing to keep one is not worth a message.
    }
}

Value ReadRegVariant(const QString &key, const QString &name)
{
    return registry().readValue(key, name);
}

void ReadRegStrings(const QString &key, QStringList &list, const QString &name)
{
    const RegistryStore &reg = registry();
    // At most nine values, name0 to name8, are read.
    for (int i = 0; i <= 8; ++i) {
        const auto text = reg.readString(key, name + QString::number(i));
        if (!text)
            break;
        list.append(*text);
    }
}

void WriteRegStrings(const QString &key, const QStringList &list, const QString &name)
{
    RegistryStore &reg = registry();
    // After writing, deletion of higher indexes stops at the first missing one: a list of 3
    // written over an earlier 5 removes name3 and name4.
    for (int i = 0; i < list.size(); ++i)
        reg.writeString(key, name + QString::number(i), list.at(i));
    // Entries of a longer list written before would otherwise come back on reading.
    for (int i = int(list.size()); reg.valueExists(key, name + QString::number(i)); ++i)
        reg.deleteValue(key, name + QString::number(i));
    reg.flush();
}

void AddToHistory(QComboBox *combo, const QString &text)
{
    if (text.isEmpty())
        return;
    // A duplicate moves to the top rather than being listed twice; the match is exact and
    // case-sensitive.
    const int existing = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (existing >= 0)
        combo->removeItem(existing);
    // With ten entries already present the last one is dropped, so the insert keeps the count at
    // ten.
    if (combo->count() >= 10)
        combo->removeItem(9);
    combo->insertItem(0, text);
    combo->setCurrentIndex(0);
}

QString HostLayoutKey(const QString &key, const QString &hostName)
{
    if (hostName.compare(u"SP", Qt::CaseInsensitive) == 0)
        return key + QStringLiteral("SP");
    return key;
}

QString HostLayoutKey(const QString &key)
{
    // Without a current session the host name is empty, and the key is returned unchanged.
    return HostLayoutKey(key, CurrentSession() ? CurrentSession()->HostName : QString());
}

} // namespace vl

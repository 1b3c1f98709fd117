#pragma once

// Shared routines of the client: window and splitter layouts in the settings store, variants
// and string lists in the store, history combo boxes. The grid-layout and sort routines join
// them here (data grid) and in foMyFuncEh (the titled grid).

#include "value.h"

#include <QString>
#include <QStringList>

class QComboBox;
class QSplitter;
class QWidget;

namespace vl {

// The window a control belongs to: the control itself when it is a window (a top-level widget
// or the form inside an MDI child window), otherwise the first such window among its parents;
// nullptr when there is none.
QWidget *GetOwnerForm(QWidget *control);

// The registry key of a window's layout: regKey(window's object name).
QString FormKey(const QWidget *window);

// Window placement: "WindowState" (0 normal, 1 minimised, 2 maximised) and, unless maximised,
// "Top", "Left", "Height", "Width". An MDI child is placed by its MDI window. Saving throws
// the store's error; restoring applies what is there and ignores the rest.
// With nothing stored, the window takes its first placement (FirstWindowGeometry) on its screen.
enum class FirstPlacement {
    FitContent,   // the window's size grown to what it shows, within the screen, centred
    MostOfScreen, // the main window: most of the screen's free area, centred
};
void SaveFormState(QWidget *window, const QString &key);
void RestoreFormState(QWidget *window, const QString &key, FirstPlacement first = FirstPlacement::FitContent);
// The geometry of a window shown for the first time: `current` is its design geometry, `hint`
// its layout's size hint, `available` the free area of its screen.
QRect FirstWindowGeometry(const QRect &current, const QSize &hint, const QRect &available, FirstPlacement how);

// The size of one pane of a splitter (by default the first: the top or left one) under the
// splitter's object name + "_Val2". Errors are ignored.
void SaveSplitter(QSplitter *splitter, const QString &key, int pane = 0);
void RestoreSplitter(QSplitter *splitter, const QString &key, int pane = 0);

// Null or Empty deletes the value; an integer of 32 bits is written as an integer, a
// floating-point number or a date-time as a floating-point number, anything else as its text.
// Errors are ignored.
void WriteRegVariant(const Value &value, const QString &key, const QString &name);
// Null when the key or the value is missing; a text gives a text, an integer an integer,
// anything else a floating-point number.
Value ReadRegVariant(const QString &key, const QString &name);

// Appends the values name + "0", name + "1", ... to the list, stopping at the first missing one
// and after name + "8" at the latest.
void ReadRegStrings(const QString &key, QStringList &list, const QString &name);
// Writes item i as name + i, and removes the items a longer list left behind. Throws the
// store's error.
void WriteRegStrings(const QString &key, const QStringList &list, const QString &name);

// Puts a text first in a history combo box (at most ten entries) and selects it.
void AddToHistory(QComboBox *combo, const QString &text);

// The key under which titled grids keep their layout: with the application server "SP" (any
// case), the key with "SP" appended, so that layouts for that server are kept apart.
QString HostLayoutKey(const QString &key, const QString &hostName);
// The same with the host name of the data module.
QString HostLayoutKey(const QString &key);

} // namespace vl

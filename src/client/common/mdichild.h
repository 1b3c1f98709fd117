#pragma once

class QIcon;
class QMdiArea;
class QWidget;

namespace vl {

// The MDI area of the program's main window (a top-level main window whose central widget is
// an MDI area); nullptr when there is none (tests, tools).
QMdiArea *MainMdiArea();
// Shows a single-instance child window again: maximised, in front and active.
void BringMdiChildToFront(QWidget *window);
// Puts a new child window into `mdi` maximised, freed when closed; standing alone without one.
void ShowMdiChild(QMdiArea *mdi, QWidget *window, const QIcon &icon);

} // namespace vl

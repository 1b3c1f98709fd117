#pragma once

#include "value.h"

#include <QWidget>

class QMdiArea;

namespace vl {

class TfLCEntFrame;

// "Объекты системы": the catalogue frame in a child window of the main window, with editable
// lists. There is never more than one; closing it frees it.
class TLCEnt : public QWidget {
    Q_OBJECT

public:
    explicit TLCEnt(QWidget *parent = nullptr);

    // The open catalogue window; nullptr when there is none.
    static TLCEnt *instance();

    TfLCEntFrame *fLCEnt;
};

// Opens the catalogue (the main window passes -13 and 0), or maximises and raises the open one.
// The window goes into the MDI area given, else into the main window's; without a main window
// it stands alone.
TLCEnt *ShowCatalogue(const Value &business, const Value &pageValue, QMdiArea *mdi = nullptr);

} // namespace vl

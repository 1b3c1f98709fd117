#pragma once

// The dialog of a financial operation (kind 2): the frame TfOperLCFin, the title, "Завизировать", OK and
// the question before unsaved data are dropped.

#include "uOperDialog.h"

namespace vl {

class TfOperLCFin;

class TOperFinLC : public TOperDialog {
    Q_OBJECT

public:
    explicit TOperFinLC(QWidget *parent = nullptr);

    // Loads the frame and sets the title; a user who may only read (right 7 without the kind's
    // right) gets an existing operation read-only.
    void Load(int number, bool readOnly, bool correction, bool copy, bool mirror = false);

    TfOperLCFin *fOper;
};

} // namespace vl

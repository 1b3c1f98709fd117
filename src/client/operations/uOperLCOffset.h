#pragma once

// The dialog of a offset operation (kind 4): the frame TfOperLCOffset, the title, "Завизировать", OK and
// the question before unsaved data are dropped.

#include "uOperDialog.h"

namespace vl {

class TfOperLCOffset;

class TOffsetOperLC : public TOperDialog {
    Q_OBJECT

public:
    explicit TOffsetOperLC(QWidget *parent = nullptr);

    // Loads the frame and sets the title; a user who may only read (right 7 without the kind's
    // right) gets an existing operation read-only.
    void Load(int number, bool readOnly, bool correction, bool copy, bool mirror = false);

    TfOperLCOffset *fOper;
};

} // namespace vl

#pragma once

// The dialog of an empty operation (kind 0): the frame TfOperLCEmpty, the title, OK and the
// question before unsaved data are dropped; no "Завизировать".

#include "uOperDialog.h"

namespace vl {

class TfOperLCEmpty;

class TEmptyOperLC : public TOperDialog {
    Q_OBJECT

public:
    explicit TEmptyOperLC(QWidget *parent = nullptr);

    void Load(int number, bool readOnly);

    TfOperLCEmpty *fOper;
};

} // namespace vl

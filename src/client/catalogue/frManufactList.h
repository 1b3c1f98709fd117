#pragma once

#include "frLCObjList.h"

namespace vl {

// The manufactures of a business ("dsMNList") beside their group tree. A double click on the
// frame's own surface edits as well.
class TfManufactList : public TfLCObjList {
    Q_OBJECT

public:
    explicit TfManufactList(QWidget *parent = nullptr);
};

} // namespace vl

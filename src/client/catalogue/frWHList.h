#pragma once

#include "frLCObjList.h"

namespace vl {

// The warehouses of a business ("dsWHList") beside their group tree.
class TfWHList : public TfLCObjList {
    Q_OBJECT

public:
    explicit TfWHList(QWidget *parent = nullptr);
};

} // namespace vl

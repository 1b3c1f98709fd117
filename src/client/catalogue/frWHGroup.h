#pragma once

#include "frGroupTree.h"

namespace vl {

// The groups of warehouses ("dsWHGroup"), beside the warehouses list and in the group dialog.
class TfWHGroup : public TfGroupTree {
    Q_OBJECT

public:
    explicit TfWHGroup(QWidget *parent = nullptr);
};

} // namespace vl

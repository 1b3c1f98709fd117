#pragma once

#include "frGroupTree.h"

namespace vl {

// The groups of manufactures ("dsMNGroup"), beside the manufactures list and in the group dialog.
class TfMNGroup : public TfGroupTree {
    Q_OBJECT

public:
    explicit TfMNGroup(QWidget *parent = nullptr);
};

} // namespace vl

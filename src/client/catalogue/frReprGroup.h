#pragma once

#include "frGroupTree.h"

namespace vl {

// The groups of representatives ("dsReprGroup", no show-in-root). Names are asked with the plain
// text query and without a rights demand; a row cannot be dropped on its own group.
class TfReprGroup : public TfGroupTree {
    Q_OBJECT

public:
    explicit TfReprGroup(QWidget *parent = nullptr);

protected:
    bool inputGroup(const Value &groupId, const Value &business, QString &name, bool &showInRoot,
                    Value &parent) override;
    bool dropObjectAllowed(const DraggedLCObject &object, const TNodeObj &target) const override;
};

} // namespace vl

/*
 * Representative group tree that asks a new group's name with a plain string input and refuses
 * drops of a row onto the group it already belongs to.
 */
#include "frReprGroup.h"

#include "common/uInputBoxStr.h"

namespace vl {

TfReprGroup::TfReprGroup(QWidget *parent)
    : TfGroupTree(
        {LCListedRepr, 1, QStringLiteral("dsReprGroup"), QStringLiteral("id_Group"), QStringLiteral("Полный список")},
        parent)
{}

bool TfReprGroup::inputGroup(const Value &groupId, const Value &business, QString &name, bool &showInRoot,
                             Value &parent)
{
    Q_UNUSED(groupId);
    Q_UNUSED(business);
    Q_UNUSED(parent);
    // This tree never shows groups in the root; groupId, business and parent are ignored.
    showInRoot = false;
    Value value(name);
    // The dialog starts from the current name. When InputString returns false, name is left as it
    // was.
    if (!InputString(nullptr, QStringLiteral("Группа"), QStringLiteral("Название"), QChar(), -1, value))
        return false;
    name = value.toString();
    return true;
}

bool TfReprGroup::dropObjectAllowed(const DraggedLCObject &object, const TNodeObj &target) const
{
    if (!TfGroupTree::dropObjectAllowed(object, target))
        return false;
    // Without a group counts as being in "Без группы".
    const Value own = object.group.isNullOrEmpty() ? Value(GroupNone) : object.group;
    // Example: a null group against GroupNone is refused; group 7 onto 7 is refused; group 7 onto
    // 8 is allowed when the base check allows it.
    return !(own == Value(target.id));
}

} // namespace vl

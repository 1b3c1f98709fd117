#include "frMNGroup.h"

namespace vl {

TfMNGroup::TfMNGroup(QWidget *parent)
    : TfGroupTree({4, 2, QStringLiteral("dsMNGroup"), QStringLiteral("id_Group"), QStringLiteral("Полный список")},
                  parent)
{
}

} // namespace vl

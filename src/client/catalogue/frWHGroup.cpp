#include "frWHGroup.h"

namespace vl {

TfWHGroup::TfWHGroup(QWidget *parent)
    : TfGroupTree({3, 3, QStringLiteral("dsWHGroup"), QStringLiteral("id_Group"), QStringLiteral("Полный список")},
                  parent)
{
}

} // namespace vl

/*
 * Warehouse group tree: TfGroupTree set up for LCWarehouse with the dsWHGroup provider.
 */
#include "frWHGroup.h"

namespace vl {

TfWHGroup::TfWHGroup(QWidget *parent)
    : TfGroupTree(
        {LCWarehouse, 3, QStringLiteral("dsWHGroup"), QStringLiteral("id_Group"), QStringLiteral("Полный список")},
        parent)
{}

} // namespace vl

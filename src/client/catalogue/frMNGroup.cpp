/*
 * Manufacture group tree: TfGroupTree set up for LCManufacture with the dsMNGroup provider.
 */
#include "frMNGroup.h"

namespace vl {

TfMNGroup::TfMNGroup(QWidget *parent)
    : TfGroupTree(
        {LCManufacture, 2, QStringLiteral("dsMNGroup"), QStringLiteral("id_Group"), QStringLiteral("Полный список")},
        parent)
{}

} // namespace vl

/*
 * Decides whether a goods finder row may be chosen. Only a disabled item on the goods page is
 * refused, with a message naming it.
 */
#include "finderrules.h"

namespace vl {

FinderChoice finderChoice(bool hasRow, bool goodsPage, bool disabled, const QString &name)
{
    // Without a row, both choose and refusal keep their defaults: nothing happens and nothing is
    // said.
    if (!hasRow)
        return {};
    if (goodsPage && disabled)
        return {false, QStringLiteral("Товар \"") + name + QStringLiteral("\" заблокирован, его нельзя выбрать")};
    return {true, QString()};
}

} // namespace vl

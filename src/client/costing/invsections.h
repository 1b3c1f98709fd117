#pragma once

// The four production sections of an order's cost, in chain order: the caption of each, the tag
// of its header fields (Time_FormPrice, Raw_PrintAmount, ...), the code that names its
// manufacture on the server (Inv_GetMN) and its number for the line's hour price
// (INV_LinesPrice).

#include <QString>

#include <array>

namespace vl {

struct OrderSection {
    const char16_t *name;
    const char16_t *tag;
    int manufactureCode;
    int lineNumber;

    QString caption() const { return QString::fromUtf16(name); }
    QString field(const char16_t *prefix, const char16_t *suffix) const
    {
        return QString::fromUtf16(prefix) + QString::fromUtf16(tag) + QString::fromUtf16(suffix);
    }
};

inline constexpr std::array<OrderSection, 4> kOrderSections{{
    {u"№ 1 Формный уч.", u"Form", 23, 1},
    {u"№ 2 Уч. Печати", u"Print", 19, 2},
    {u"№ 3 Уч. Ламинир.", u"Lam", 18, 3},
    {u"№ 4 Уч. Резки", u"Rez", 21, 4},
}};

} // namespace vl

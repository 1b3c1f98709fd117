#pragma once

#include <QString>

namespace vl {

// What choosing a row of the goods finder does ("Выбрать", a double click, Enter).
struct FinderChoice {
    bool choose = false;
    QString refusal; // said to the user when the row cannot be chosen
};

// `goodsPage`: the goods page (else categories); `disabled`: the goods item is switched off.
FinderChoice finderChoice(bool hasRow, bool goodsPage, bool disabled, const QString &name);

} // namespace vl

#include "catalogue/frLCObjList.h"
#include "common/emptynote.h"
#include "goods/finderrules.h"

#include "codes.h"

#include <gtest/gtest.h>

using namespace vl;

TEST(FinderRules, WhatChoosingARowDoes)
{
    const QString refused = QStringLiteral("Товар \"Дрель\" заблокирован, его нельзя выбрать");
    const struct {
        const char *name;
        bool hasRow, goodsPage, disabled;
        bool choose;
        QString refusal;
    } cases[] = {
        {"no row", false, true, false, false, {}},
        {"goods item", true, true, false, true, {}},
        {"switched-off goods item", true, true, true, false, refused},
        {"category", true, false, false, true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const FinderChoice r = finderChoice(c.hasRow, c.goodsPage, c.disabled, QStringLiteral("Дрель"));
        EXPECT_EQ(r.choose, c.choose);
        EXPECT_EQ(r.refusal, c.refusal);
    }
}

// A list opens on the group chosen last (a special one too), the full list the first time; it
// says it is empty only once it was asked and found nothing.
TEST(ListRules, StartGroupAndEmptyNote)
{
    EXPECT_EQ(listStartGroup(std::nullopt), GroupFullList);
    EXPECT_EQ(listStartGroup(GroupNone), GroupNone);
    EXPECT_EQ(listStartGroup(42), 42);

    EXPECT_FALSE(listShowsEmptyNote(false, 0));
    EXPECT_TRUE(listShowsEmptyNote(true, 0));
    EXPECT_FALSE(listShowsEmptyNote(true, 3));
}

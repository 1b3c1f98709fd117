// The rules of the order list as tables of cases: no widgets, no server.
#include "costing/invlistrules.h"

#include <gtest/gtest.h>

using namespace vl;
using namespace Qt::StringLiterals;

namespace {

// Each row of the table gives the three flags of an InvListRow and the seven command states
// expected for it; with no row at all, every command is off. For example, with {true, false,
// false} edit and copy stay on, delete and set plan go off, and unset plan and set fact come on.
TEST(InvListRules, CommandsFollowTheVisas)
{
    using C = InvListCommands;
    struct Case {
        const char *what;
        std::optional<InvListRow> row;
        C expected; // edit, copy, del, setPlan, unsetPlan, setFact, unsetFact
    } cases[] = {
        {"empty list", std::nullopt, C{}},
        {"no visa", InvListRow{false, false, false}, C{true, true, true, true, false, false, false}},
        {"plan approved", InvListRow{true, false, false}, C{true, true, false, false, true, true, false}},
        {"plan and fact", InvListRow{true, true, false}, C{true, true, false, false, true, false, true}},
        {"fact sent on", InvListRow{true, true, true}, C{true, true, false, false, true, false, false}},
        {"fact without plan", InvListRow{false, true, false}, C{true, true, false, true, false, false, true}},
    };
    // The case name goes into the failure message, so a failing check points to its row in the
    // table.
    for (const Case &c : cases)
        EXPECT_EQ(invListCommands(c.row), c.expected) << c.what;
}

// Every question answers Enter with "Нет"; each command names its method and visa argument.
TEST(InvListRules, QuestionsAndCallsOfTheCommands)
{
    using Visa = InvListServerCommand::Visa;
    struct Case {
        InvListCommand command;
        QString text;
        QString caption;
        QString method;
        Visa visa;
    } cases[] = {
        {InvListCommand::Delete, u"Удалить заказ?"_s, u"Подтвердите удаление"_s, u"Inv_ProjectDel"_s, Visa::None},
        {InvListCommand::SetPlan, u"Завизировать?"_s, u"Подтвердите визирование"_s, u"Inv_ProjectSetCheckDate"_s,
         Visa::Set},
        {InvListCommand::UnsetPlan, u"Снять визирование?"_s, u"Подтвердите визирование"_s, u"Inv_ProjectSetCheckDate"_s,
         Visa::Clear},
        {InvListCommand::SetFact, u"Завизировать фактические данные?"_s, u"Подтвердите визирование"_s,
         u"Inv_ProjectSetCheckDateFact"_s, Visa::Set},
        {InvListCommand::UnsetFact, u"Снять визирование фактических данных?"_s, u"Подтвердите визирование"_s,
         u"Inv_ProjectSetCheckDateFact"_s, Visa::Clear},
    };
    for (const Case &c : cases) {
        // The case has no separate name, so the question text labels every failure in this
        // iteration.
        SCOPED_TRACE(c.text.toStdString());
        const InvListServerCommand s = invListServerCommand(c.command);
        EXPECT_EQ(s.question.text, c.text);
        EXPECT_EQ(s.question.caption, c.caption);
        EXPECT_EQ(s.question.buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(s.question.defaultButton, QMessageBox::No);
        // Each plan command uses one method and each fact command uses another; only the Visa
        // value tells setting from clearing, and deletion passes Visa::None.
        EXPECT_EQ(s.method, c.method);
        EXPECT_EQ(s.visa, c.visa);
    }
    // A present number is shown as its digits, and a null number gives an empty string.
    EXPECT_EQ(orderNumberText(Value(2613)), u"2613"_s);
    EXPECT_EQ(orderNumberText(Value::null()), QString());
}

} // namespace

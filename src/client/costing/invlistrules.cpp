/*
 * Rules of the order list with no dataset access. invListCommands enables commands from the plan
 * visa, fact visa and fact-sent flags. invListServerCommand gives each command its confirmation
 * question, server method and visa action.
 */
#include "invlistrules.h"

namespace vl {

InvListCommands invListCommands(const std::optional<InvListRow> &row)
{
    InvListCommands c;
    // No current order: every command stays disabled.
    if (!row)
        return c;
    c.edit = c.copy = true;
    // Deletion is allowed only while neither visa is set.
    c.del = !row->planVisa && !row->factVisa;
    c.setPlan = !row->planVisa;
    c.unsetPlan = row->planVisa;
    // The fact visa can be set only after the plan visa, and removed only until the fact has been
    // sent.
    c.setFact = !row->factVisa && row->planVisa;
    c.unsetFact = row->factVisa && !row->factSent;
    return c;
}

InvListServerCommand invListServerCommand(InvListCommand command)
{
    using Visa = InvListServerCommand::Visa;
    const QString visa = QStringLiteral("Подтвердите визирование");
    const QString plan = QStringLiteral("Inv_ProjectSetCheckDate");
    const QString fact = QStringLiteral("Inv_ProjectSetCheckDateFact");
    const auto approve = [&visa](const QString &text) {
        // The default answer is No, so a stray Enter does not approve.
        return yesNoQuestion(text, visa, QMessageBox::Question, QMessageBox::No);
    };
    switch (command) {
    case InvListCommand::Delete:
        return {removalQuestion(QStringLiteral("Удалить заказ?"), QStringLiteral("Подтвердите удаление")),
                QStringLiteral("Inv_ProjectDel"), Visa::None};
    case InvListCommand::SetPlan: return {approve(QStringLiteral("Завизировать?")), plan, Visa::Set};
    case InvListCommand::UnsetPlan:
        return {removalQuestion(QStringLiteral("Снять визирование?"), visa), plan, Visa::Clear};
    case InvListCommand::SetFact: return {approve(QStringLiteral("Завизировать фактические данные?")), fact, Visa::Set};
    case InvListCommand::UnsetFact:
        return {removalQuestion(QStringLiteral("Снять визирование фактических данных?"), visa), fact, Visa::Clear};
    }
    // Reached only for a value outside the enum; it gives an empty command.
    return {};
}

QString orderNumberText(const Value &prjNum)
{
    // Shown as an integer; a null or empty number gives empty text.
    return prjNum.isNullOrEmpty() ? QString() : QString::number(prjNum.toInt());
}

} // namespace vl

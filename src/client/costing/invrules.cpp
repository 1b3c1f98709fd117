/*
 * Decides the order list's commands and confirmation texts from the current row's visa flags,
 * formats the order number, and applies the order window's rules from OrderState flags. orderLook
 * is the window's entry point; the column-editability and raw-command functions read only the
 * OrderLook it returns. rawFilter builds the raw page's filter text from the section and view, and
 * rawColumnVisible decides column visibility by title. Every function is a pure mapping; the
 * windows apply the results.
 */
#include "invrules.h"

#include "convert.h"

#include <cmath>

namespace vl {

InvListCommands invListCommands(const std::optional<InvListRow> &row)
{
    InvListCommands c;
    // With no current row, every command stays disabled.
    if (!row)
        return c;
    c.edit = c.copy = true;
    // The server refuses to delete an approved order: the command offers what it allows.
    c.del = !row->planVisa && !row->factVisa;
    c.setPlan = !row->planVisa;
    c.unsetPlan = row->planVisa;
    // The fact can be approved only after the plan. Its visa can be taken off only while SendFact
    // is unset.
    c.setFact = !row->factVisa && row->planVisa;
    c.unsetFact = row->factVisa && !row->factSent;
    return c;
}

Confirmation invListConfirmation(InvListCommand command)
{
    const QString visa = QStringLiteral("Подтвердите визирование");
    switch (command) {
    // Delete is the only confirmation that defaults to Yes.
    case InvListCommand::Delete: return {QStringLiteral("Удалить заказ?"), QStringLiteral("Подтвердите удаление"), true};
    case InvListCommand::SetPlan: return {QStringLiteral("Завизировать?"), visa, false};
    case InvListCommand::UnsetPlan: return {QStringLiteral("Снять визирование?"), visa, false};
    case InvListCommand::SetFact: return {QStringLiteral("Завизировать фактические данные?"), visa, false};
    case InvListCommand::UnsetFact: return {QStringLiteral("Снять визирование фактических данных?"), visa, false};
    }
    // Reached only for a value outside the enumeration; it gives empty texts with No as the
    // default.
    return {};
}

QString orderNumberText(const Value &prjNum)
{
    // Null or empty gives an empty text.
    return prjNum.isNullOrEmpty() ? QString() : QString::number(prjNum.toInt());
}

OrderLook orderLook(const OrderState &s)
{
    OrderLook l;
    l.caption = s.isNew ? QStringLiteral("Новый заказ") : QStringLiteral("Заказ");
    l.visaPlan = !s.planVisa;
    l.visaFact = !s.factVisa;
    l.visaButton = l.visaPlan || l.visaFact;
    // The order is locked by the fact visa or by the lack of the costing right; the plan visa
    // alone does not lock it.
    l.locked = s.factVisa || !s.canCost;
    // Hours are locked only by the fact visa, whatever the rights.
    l.timeReadOnly = s.factVisa;
    l.rawReadOnly = l.locked;
    l.numberReadOnly = l.amountReadOnly = l.locked;
    l.dateEnabled = l.commentEnabled = l.recalcEnabled = !l.locked;
    // Each page follows its own right flag.
    l.preliminaryPage = s.canCostReport;
    l.reportPage = s.canCost;
    l.planFixed = s.planVisa;
    return l;
}

bool timeColumnEditable(const OrderLook &look, QStringView field)
{
    if (look.timeReadOnly)
        return false;
    // The comparison ignores case. Planned hours stay editable until the plan visa.
    if (field.compare(u"ValPlan2", Qt::CaseInsensitive) == 0)
        return !look.planFixed;
    // The actual hours; everything else of a time row is the line's, or computed.
    return field.compare(u"Val2", Qt::CaseInsensitive) == 0;
}

bool rawColumnEditable(const OrderLook &look, QStringView field)
{
    if (look.rawReadOnly)
        return false;
    // With planFixed, only Amount and Summ are editable; without it, only AmountPlan and
    // PricePlan.
    const bool plan = field.compare(u"AmountPlan", Qt::CaseInsensitive) == 0
                      || field.compare(u"PricePlan", Qt::CaseInsensitive) == 0;
    const bool fact = field.compare(u"Amount", Qt::CaseInsensitive) == 0 || field.compare(u"Summ", Qt::CaseInsensitive) == 0;
    // The actual figures are entered once the plan is approved; the plan until then.
    return look.planFixed ? fact : plan;
}

std::optional<HeaderProblem> validateHeader(const HeaderInput &h)
{
    // The first failing entry is returned. A number of spaces only counts as missing.
    if (h.number.trimmed().isEmpty())
        return HeaderProblem{HeaderField::Number, QStringLiteral("Не введен номер заказа")};
    if (h.date.isNullOrEmpty())
        return HeaderProblem{HeaderField::Date, QStringLiteral("Не введена дата")};
    if (h.name.trimmed().isEmpty())
        return HeaderProblem{HeaderField::Name, QStringLiteral("Не введено название заказа")};
    // An absolute value under 0.005 is missing, so Null and 0.004 fail and -2 passes.
    if (std::abs(nullToZero(h.amount)) < 0.005)
        return HeaderProblem{HeaderField::Amount, QStringLiteral("Не введено количество")};
    return std::nullopt;
}

RawFilter rawFilter(const Value &section, RawView view)
{
    RawFilter f;
    // Null or 0 becomes -1, which means all sections. A negative id adds no condition.
    const qint64 id = section.isNullOrEmpty() ? 0 : section.toInt();
    f.section = id != 0 ? id : -1;
    if (f.section > 0)
        f.text = QStringLiteral("id_Manufact=") + QString::number(f.section);
    // For example, section 5 with FactOnly gives "id_Manufact=5 AND Amount>0".
    const auto append = [&f](const QString &condition) {
        if (!f.text.isEmpty())
            f.text += QStringLiteral(" AND ");
        f.text += condition;
    };
    if (view == RawView::PlanOnly)
        append(QStringLiteral("AmountPlan>0"));
    else if (view == RawView::FactOnly)
        append(QStringLiteral("Amount>0"));
    // The filter is off only for all sections together with All.
    f.filtered = f.section > 0 || view != RawView::All;
    return f;
}

std::optional<bool> rawColumnVisible(QStringView title, RawView view)
{
    if (title.startsWith(u"План"))
        return view != RawView::FactOnly;
    if (title.startsWith(u"Факт"))
        return view != RawView::PlanOnly;
    return std::nullopt;
}

RawCommands rawCommands(const OrderLook &look, qint64 section, bool hasRows)
{
    RawCommands c;
    // Commands close at the plan visa or when the raw grid is read-only. Add also needs a positive
    // section.
    const bool open = !look.planFixed && !look.rawReadOnly;
    c.add = open && section > 0;
    c.remove = c.clear = open && hasRows;
    return c;
}

QString removeWareQuestion(int selectedRows, const QString &goodsName)
{
    // Zero or a negative count falls back to the goods name of the current row.
    if (selectedRows <= 0)
        return QStringLiteral("Удалить товар \"%1\"?").arg(goodsName);
    return QStringLiteral("Удалить %1 товаров?").arg(selectedRows);
}

bool keepRawRowOnCopy(const Value &amountPlan)
{
    // Null counts as 0, so only a strictly positive planned quantity is kept.
    return nullToZero(amountPlan) > 0;
}

bool lacksPlanPrice(const Value &amountPlan, const Value &pricePlan)
{
    // For example, AmountPlan 3 with PricePlan 0.004 gives true, and AmountPlan 0 gives false.
    return std::abs(nullToZero(amountPlan)) > 0.005 && std::abs(nullToZero(pricePlan)) <= 0.005;
}

} // namespace vl

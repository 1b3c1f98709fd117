/*
 * Turns an order's visa flags and the user's rights into an OrderLook of enabled, read-only and
 * visible states, then answers per-column, per-command and header questions from it. orderLook is
 * the entry point: timeColumnEditable, rawColumnEditable and rawCommands read only the OrderLook
 * it returns, so the visa and rights rules live in one place. rawFilter and rawColumnVisible turn
 * the section and view choices of the raw page into a filter string and column visibility. The
 * question builders wrap fixed texts into MessageRequest values through removalQuestion and
 * yesNoQuestion. No state is kept between calls.
 */
#include "invmainrules.h"

#include "codes.h"

#include "convert.h"

#include <cmath>

namespace vl {

OrderLook orderLook(const OrderState &s)
{
    OrderLook l;
    l.caption = s.isNew ? QStringLiteral("Новый заказ") : QStringLiteral("Заказ");
    l.visaPlan = !s.planVisa;
    l.visaFact = !s.factVisa;
    // The single button stays available while either visa is still to be set.
    l.visaButton = l.visaPlan || l.visaFact;
    // The costing right both unlocks editing and shows the report page. For example, with the plan
    // approved, the fact not approved and the right held, the order is not locked and planFixed is
    // true, so the raw grid accepts only the actual columns.
    const bool canCost = s.rights.contains(RightOrderCosting);
    l.locked = s.factVisa || !canCost;
    // Hours are locked by the fact visa alone, not by rights, unlike the raw grid below.
    l.timeReadOnly = s.factVisa;
    l.rawReadOnly = l.locked;
    l.numberReadOnly = l.amountReadOnly = l.locked;
    l.dateEnabled = l.commentEnabled = l.recalcEnabled = !l.locked;
    l.preliminaryPage = s.rights.contains(RightOrderCostReport);
    l.reportPage = canCost;
    l.planFixed = s.planVisa;
    return l;
}

bool timeColumnEditable(const OrderLook &look, QStringView field)
{
    if (look.timeReadOnly)
        return false;
    // Field names are compared case-insensitively. Planned hours can be edited only until the plan
    // visa.
    if (field.compare(u"ValPlan2", Qt::CaseInsensitive) == 0)
        return !look.planFixed;
    // The actual hours; everything else of a time row is the line's, or computed.
    return field.compare(u"Val2", Qt::CaseInsensitive) == 0;
}

bool rawColumnEditable(const OrderLook &look, QStringView field)
{
    if (look.rawReadOnly)
        return false;
    // There are two column groups, and planFixed picks which one is open. Any other field, such as
    // a price column of the fact, is never editable.
    const bool plan =
        field.compare(u"AmountPlan", Qt::CaseInsensitive) == 0 || field.compare(u"PricePlan", Qt::CaseInsensitive) == 0;
    const bool fact =
        field.compare(u"Amount", Qt::CaseInsensitive) == 0 || field.compare(u"Summ", Qt::CaseInsensitive) == 0;
    // The actual figures are entered once the plan is approved; the plan until then.
    return look.planFixed ? fact : plan;
}

std::optional<HeaderProblem> validateHeader(const HeaderInput &h)
{
    // Checks run in a fixed order, and the first failure is returned. Trimming makes a number of
    // spaces count as missing.
    if (h.number.trimmed().isEmpty())
        return HeaderProblem{HeaderField::Number, QStringLiteral("Не введен номер заказа")};
    if (h.date.isNullOrEmpty())
        return HeaderProblem{HeaderField::Date, QStringLiteral("Не введена дата")};
    if (h.name.trimmed().isEmpty())
        return HeaderProblem{HeaderField::Name, QStringLiteral("Не введено название заказа")};
    // An absolute value under 0.005 counts as missing, so Null and 0.004 fail, while -1 passes.
    if (std::abs(nullToZero(h.amount)) < 0.005)
        return HeaderProblem{HeaderField::Amount, QStringLiteral("Не введено количество")};
    return std::nullopt;
}

RawFilter rawFilter(const Value &section, RawView view)
{
    RawFilter f;
    // Null or 0 means all sections and becomes -1. A negative id is kept as it is but adds no
    // condition and does not count as a filter.
    const qint64 id = section.isNullOrEmpty() ? 0 : section.toInt();
    f.section = id != 0 ? id : -1;
    if (f.section > 0)
        f.text = QStringLiteral("id_Manufact=") + QString::number(f.section);
    // Joins the conditions with AND. For example, section 7 with PlanOnly gives "id_Manufact=7 AND
    // AmountPlan>0" and filtered true, while Null with All gives an empty text and filtered false.
    const auto append = [&f](const QString &condition) {
        if (!f.text.isEmpty())
            f.text += QStringLiteral(" AND ");
        f.text += condition;
    };
    if (view == RawView::PlanOnly)
        append(QStringLiteral("AmountPlan>0"));
    else if (view == RawView::FactOnly)
        append(QStringLiteral("Amount>0"));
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
    // Raw commands are open only before the plan visa and while the grid is not read-only. Add
    // also needs a positive section, and remove and clear need at least one row.
    const bool open = !look.planFixed && !look.rawReadOnly;
    c.add = open && section > 0;
    c.remove = c.clear = open && hasRows;
    return c;
}

MessageRequest removeWareQuestion(int selectedRows, const QString &goodsName)
{
    // Zero or a negative count names the goods of the current row; otherwise the count is shown.
    const QString text = selectedRows <= 0 ? QStringLiteral("Удалить товар \"%1\"?").arg(goodsName)
                                           : QStringLiteral("Удалить %1 товаров?").arg(selectedRows);
    return removalQuestion(text, QStringLiteral("Подтвердите удаление"));
}

MessageRequest clearWareQuestion()
{
    return removalQuestion(QStringLiteral("Очистить перечень товаров?"), QStringLiteral("Подтвердите очистку"),
                           QMessageBox::Warning);
}

MessageRequest repeatedGoodsQuestion()
{
    // A repeated goods question defaults to No, so pressing Enter does not add a duplicate.
    return yesNoQuestion(QStringLiteral("Этот товар уже выбран. Вы можете не добавлять его повторно, а просто изменить "
                                        "его количество.\r\nДобавить повторно?"),
                         QStringLiteral("Этот товар уже выбран"), QMessageBox::Warning, QMessageBox::No);
}

MessageRequest missingPlanPriceQuestion()
{
    // Here the default is Yes, which leads to correcting the price.
    return yesNoQuestion(QStringLiteral("Не введена плановая цена. \r\nХотите исправить цену???"),
                         QStringLiteral("Не введена цена"), QMessageBox::Critical, QMessageBox::Yes);
}

MessageRequest deleteTimeRowQuestion(const QString &action)
{
    return removalQuestion(QStringLiteral("Удалить строку \"%1\"?").arg(action),
                           QStringLiteral("Подтвердите удаление"));
}

bool keepRawRowOnCopy(const Value &amountPlan)
{
    // Null counts as 0 and is dropped; only a strictly positive planned quantity keeps the row.
    return nullToZero(amountPlan) > 0;
}

bool lacksPlanPrice(const Value &amountPlan, const Value &pricePlan)
{
    // Both sides use the 0.005 tolerance. For example, AmountPlan 10 with PricePlan Null gives
    // true, while AmountPlan 0.003 gives false.
    return std::abs(nullToZero(amountPlan)) > 0.005 && std::abs(nullToZero(pricePlan)) <= 0.005;
}

} // namespace vl

/*
 * A date editor in which the minimum date, the zero date, means "no date": at that date the blank
 * special-value text is shown. setValue and value convert between Null and that state.
 */
#include "dateedit.h"

#include "convert.h"


namespace vl {

DateEdit::DateEdit(QWidget *parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setCalendarPopup(true);
    setMinimumDate(zeroDate());
    setSpecialValueText(QStringLiteral(" "));
    clearDate();
}

void DateEdit::setValue(const Value &value)
{
    if (value.isNullOrEmpty()) {
        clearDate();
        return;
    }
    std::optional<DateTime> dt;
    if (value.type() == ValueType::DateTime)
        dt = value.toDateTime();
    else
        dt = parseDateText(value.toString());
    // A date at or before the zero date, a failed parse or an invalid date all clear the edit.
    if (dt && dt->date().isValid() && dt->date() > zeroDate())
        setDate(dt->date());
    else
        clearDate();
}

Value DateEdit::value() const
{
    if (isEmpty())
        return Value::null();
    return Value(DateTime::fromDate(date()));
}

} // namespace vl

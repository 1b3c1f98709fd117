/*
 * Turns client values into what the operation methods store. Each function returns Null for an
 * absent value and throws MethodFailed, with a Russian message naming the field, when the type or
 * range is wrong. Callers pass the label only for that message.
 */
#include "operations_values.h"

#include <cmath>

namespace vl::server::operations {

namespace {
// The largest magnitude optionalNumber accepts. 1e15 passes; anything beyond it is refused, and so
// are infinities and NaN.
constexpr double kLargest = 1e15;
}

Value optionalNumber(const Value &v, const QString &label)
{
    if (v.isNullOrEmpty())
        return Value::null();
    if (v.type() == ValueType::Int || v.type() == ValueType::Float) {
        const double d = v.toDouble();
        // An Int that passes comes back unchanged and keeps its type; a Float is rebuilt from its
        // double.
        if (std::isfinite(d) && std::abs(d) <= kLargest)
            return v.type() == ValueType::Int ? v : Value(d);
    }
    throw MethodFailed(QStringLiteral("Неверное число в поле \"%1\": %2").arg(label, v.toString()));
}

bool flag(const Value &v, const QString &label)
{
    switch (v.type()) {
    case ValueType::Empty:
    case ValueType::Null: return false;
    case ValueType::Bool:
    case ValueType::Int: return v.toBool();
    default: throw MethodFailed(QStringLiteral("Неверное значение в поле \"%1\": %2").arg(label, v.toString()));
    }
}

Value optionalText(const Value &v, int maxLength, const QString &label)
{
    if (v.isNullOrEmpty())
        return Value::null();
    if (v.type() != ValueType::Text)
        throw MethodFailed(QStringLiteral("Неверное значение в поле \"%1\": %2").arg(label, v.toString()));
    const QString text = v.toString();
    // Only a text of blanks counts as absent. Other text keeps its blanks and is measured
    // untrimmed, so "  ab " with maxLength 4 (size 5) is refused.
    if (text.trimmed().isEmpty())
        return Value::null();
    if (text.size() > maxLength)
        throw MethodFailed(QStringLiteral("Поле \"%1\" длиннее %2 символов").arg(label).arg(maxLength));
    return text;
}

Value optionalDate(const Value &v, const QString &label)
{
    if (v.isNullOrEmpty())
        return Value::null();
    if (v.type() != ValueType::DateTime)
        throw MethodFailed(QStringLiteral("Неверная дата в поле \"%1\": %2").arg(label, v.toString()));
    return v;
}

} // namespace vl::server::operations

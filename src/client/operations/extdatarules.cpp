/*
 * Decides, apart from any widget, when the extra values are read again and with which parameters,
 * and how a row's value is shown, set and cleared. Every rule keys on the row's "Type": valueField
 * maps it to the one field holding the value, and its null marks an unknown type that valueText,
 * editable and applyValue leave alone.
 */
#include "extdatarules.h"

#include "codes.h"
#include "convert.h"

namespace vl {

namespace {

const char16_t *valueField(qint64 type)
{
    switch (type) {
    case 1: return u"DigVal";
    case 2: return u"StrVal";
    case 3: return u"DateVal";
    default: return nullptr;
    }
}

} // namespace

ExtDataLoad ExtDataRules::load(const Value &number, const Value &business, const Value &loaded)
{
    // Only a non-empty business equal to the loaded one keeps the values in memory; an empty
    // business always reloads.
    if (!business.isNullOrEmpty() && Value::compare(business, loaded) == 0)
        return {};
    const bool existing = !number.isNullOrEmpty() && number.toInt() != NewRecordId;
    // Example: number 5 and business 7 with nothing loaded give {true, 5, Null}, a read by number;
    // business 9 with 7 loaded gives {true, 5, 9}; a new record gets {true, number, 7}.
    return {true, number, existing && loaded.isNullOrEmpty() ? Value::null() : business};
}

QString ExtDataRules::valueText(const RowView &row)
{
    const char16_t *field = valueField(row.value(u"Type").toInt());
    if (!field)
        return {};
    const Value v = row.value(field);
    if (v.isNullOrEmpty())
        return {};
    switch (row.value(u"Type").toInt()) {
    case 1: return formatFloat(v.toDouble(), u"0.##");
    case 3: return v.toDateTime().toQDateTime().toString(QStringLiteral("dd.MM.yyyy"));
    default: return v.toString();
    }
}

bool ExtDataRules::editable(const ClientDataSet &values)
{
    return values.isActive() && !values.isEmpty() && valueField(values.value(u"Type").toInt()) != nullptr;
}

QString ExtDataRules::editCaption(const ClientDataSet &values)
{
    const Value name = values.value(u"ParName");
    return QStringLiteral("Значение параметра ") + (name.isNullOrEmpty() ? QString() : name.toString());
}

void ExtDataRules::applyValue(ClientDataSet &values, const Value &value)
{
    const char16_t *own = valueField(values.value(u"Type").toInt());
    if (!own)
        return;
    values.edit();
    // Fields are matched by content through QStringView, not by pointer, and the other two are
    // nulled so a row never keeps two values.
    for (const char16_t *f : {u"DigVal", u"StrVal", u"DateVal"})
        values.setValue(f, QStringView(f) == QStringView(own) ? value : Value::null());
    values.post();
}

void ExtDataRules::clearValue(ClientDataSet &values)
{
    values.edit();
    for (const char16_t *f : {u"DigVal", u"StrVal", u"DateVal"})
        values.setValue(f, Value::null());
    values.post();
}

} // namespace vl

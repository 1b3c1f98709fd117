/*
 * Maps field types to and from their wire names through the one kTypeNames table, sorts types into
 * integer, numeric, text and date groups, and reads and writes field descriptions as CBOR maps.
 * Writing always emits the same five keys. Reading takes them in any order, accepts definite and
 * indefinite-length maps and arrays, skips unknown keys, and fails through the reader when the
 * name or type is missing or the size is out of range.
 */
#include "fielddef.h"

namespace vl {

namespace {
struct TypeName {
    FieldType type;
    const char16_t *name;
};
// Both lookups scan this table linearly; a type missing from it gets an empty name from
// fieldTypeName.
constexpr TypeName kTypeNames[] = {
    {FieldType::Integer, u"integer"},   {FieldType::SmallInt, u"smallint"}, {FieldType::LargeInt, u"largeint"},
    {FieldType::AutoInc, u"autoinc"},   {FieldType::Boolean, u"boolean"},   {FieldType::Float, u"float"},
    {FieldType::Currency, u"currency"}, {FieldType::Bcd, u"bcd"},           {FieldType::Date, u"date"},
    {FieldType::Time, u"time"},         {FieldType::DateTime, u"datetime"}, {FieldType::String, u"string"},
    {FieldType::Memo, u"memo"},         {FieldType::Blob, u"blob"},
};
} // namespace

QString fieldTypeName(FieldType t)
{
    for (const auto &tn : kTypeNames)
        if (tn.type == t)
            return QString::fromUtf16(tn.name);
    return {};
}

std::optional<FieldType> fieldTypeFromName(QStringView name)
{
    for (const auto &tn : kTypeNames)
        if (name == QStringView(tn.name))
            return tn.type;
    return std::nullopt;
}

bool isIntegerField(FieldType t)
{
    return t == FieldType::Integer || t == FieldType::SmallInt || t == FieldType::LargeInt || t == FieldType::AutoInc;
}

bool isNumericField(FieldType t)
{
    return isIntegerField(t) || t == FieldType::Float || t == FieldType::Currency || t == FieldType::Bcd;
}

bool isTextField(FieldType t)
{
    return t == FieldType::String || t == FieldType::Memo;
}

bool isDateField(FieldType t)
{
    return t == FieldType::Date || t == FieldType::Time || t == FieldType::DateTime;
}

void writeFieldDesc(CborWriter &w, const FieldDesc &f)
{
    w.writeMapHeader(5);
    w.writeTextUtf8("name");
    w.writeText(f.name);
    w.writeTextUtf8("type");
    w.writeText(fieldTypeName(f.type));
    w.writeTextUtf8("size");
    w.writeInt(f.size);
    w.writeTextUtf8("readOnly");
    w.writeBool(f.readOnly);
    w.writeTextUtf8("required");
    w.writeBool(f.required);
}

FieldDesc readFieldDesc(CborReader &r)
{
    FieldDesc f;
    bool haveName = false, haveType = false;
    qint64 n = r.readMapHeader();
    // A negative header count marks an indefinite-length map, which is read up to the break
    // marker; the marker itself is consumed after the loop.
    for (qint64 i = 0; n < 0 ? !r.atBreak() : i < n; ++i) {
        // A key that is not text fails the reader and leaves an empty key, which then takes the
        // skip branch.
        const std::string_view key = r.peekType() == CborReader::Type::Text
                                         ? r.readTextUtf8()
                                         : (r.fail("field key must be text"), std::string_view());
        if (key == "name") {
            f.name = r.readText();
            // An empty name counts as missing, so the check after the loop rejects it.
            haveName = !f.name.isEmpty();
        } else if (key == "type") {
            const auto t = fieldTypeFromName(r.readText());
            if (!t)
                r.fail("unknown field type");
            f.type = *t;
            haveType = true;
        } else if (key == "size") {
            const qint64 s = r.readInt();
            // Sizes are held to 0..2^30, so the value always fits the int field.
            if (s < 0 || s > (1 << 30))
                r.fail("invalid field size");
            f.size = int(s);
        } else if (key == "readOnly") {
            f.readOnly = r.readBool();
        } else if (key == "required") {
            f.required = r.readBool();
        } else {
            r.skip(); // unknown keys are for later versions
        }
    }
    if (n < 0)
        r.readBreak();
    if (!haveName || !haveType)
        r.fail("field without name or type");
    return f;
}

void writeFieldDescs(CborWriter &w, const QList<FieldDesc> &fields)
{
    w.writeArrayHeader(quint64(fields.size()));
    for (const auto &f : fields)
        writeFieldDesc(w, f);
}

QList<FieldDesc> readFieldDescs(CborReader &r)
{
    QList<FieldDesc> out;
    const qint64 n = r.readArrayHeader();
    // Reserves only for a definite count; an indefinite array grows as its elements arrive.
    if (n > 0)
        out.reserve(n);
    for (qint64 i = 0; n < 0 ? !r.atBreak() : i < n; ++i)
        out.append(readFieldDesc(r));
    if (n < 0)
        r.readBreak();
    return out;
}

} // namespace vl

// The extra values of one operation, or the empty parameter list of a business for a new one
// ("dsExtData"): one row per slot the business names, with the value the operation holds there.
// The values themselves are saved by the save call of the operation (its 45 slot values).
#include "operations.h"

#include "catalogue_common.h"

namespace vl::server::operations {

QSet<ExtSlot> definedExtSlots(Db &db, qint64 business)
{
    QSet<ExtSlot> named;
    auto rows =
        db.query(QStringLiteral("SELECT type, num_prm FROM oper_ext_data_names WHERE business_id = ?"), {business});
    while (rows->next())
        named.insert({int(rows->int64(0)), int(rows->int64(1))});
    return named;
}

namespace {

using catalogue::field;
using catalogue::optionalId;

const QList<FieldDesc> &extDataFields()
{
    static const QList<FieldDesc> fields{
        field(u"Type", FieldType::Integer),        field(u"NumPrm", FieldType::Integer),
        field(u"ParName", FieldType::String, 100), field(u"Visible", FieldType::Boolean),
        field(u"DigVal", FieldType::Float),        field(u"StrVal", FieldType::String, 100),
        field(u"DateVal", FieldType::DateTime),    field(u"id_Oper_ExtData", FieldType::Integer),
        field(u"id_LC_Oper", FieldType::Integer),
    };
    return fields;
}

// "@id_LC_Oper" an existing operation: its business's named with its values ("@id_business" is
// not needed). -1 (or none) with "@id_business": that business's named, without values.
void openExtData(Session &s, const NamedValues &params, ProviderOutput &out)
{
    out.begin(extDataFields());
    catalogue::setReturnValue(out);
    const auto id = optionalId(param(params, u"@id_LC_Oper"), QStringLiteral("@id_LC_Oper"));
    Db &db = s.db();
    qint64 business = 0;
    QList<Value> values; // dig1..15, str1..15, date1..15 of the operation
    if (id && *id > 0) {
        const auto head = readHead(db, *id);
        if (!head)
            return;
        requireRead(s, head->kind, head->business);
        business = head->business;
        // An editor that moved the operation to another business asks for that business's
        // slots with the values the operation holds in them.
        const auto asked = optionalId(param(params, u"@id_business"), QStringLiteral("@id_business"));
        if (asked && *asked > 0 && *asked != business) {
            catalogue::requireAnyRight(s, catalogue::kOperationRights + QList<int>{RightArchive, RightExtData}, *asked);
            business = *asked;
        }
        QStringList cols;
        for (const char *prefix : {"dig", "str", "date"})
            for (int i = 1; i <= 15; ++i)
                cols << QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i);
        auto rows = db.query(QStringLiteral("SELECT %1 FROM lc_opers WHERE id = ?").arg(cols.join(u", ")), {*id});
        rows->next();
        for (int i = 0; i < 45; ++i)
            values << rows->value(i, i < 15 ? FieldType::Float : i < 30 ? FieldType::String : FieldType::DateTime);
    } else {
        const auto b = optionalId(param(params, u"@id_business"), QStringLiteral("@id_business"));
        if (!b || *b < 0)
            return;
        business = *b;
        catalogue::requireAnyRight(s, catalogue::kOperationRights + QList<int>{RightArchive, RightExtData}, business);
    }
    auto rows = db.query(QStringLiteral("SELECT id, type, num_prm, par_name, visible FROM oper_ext_data_names "
                                        "WHERE business_id = ? ORDER BY type, num_prm"),
                         {business});
    QList<QList<Value>> rowsOut;
    while (rows->next()) {
        const qint64 type = rows->int64(1), slot = rows->int64(2);
        Value dig = Value::null(), text = Value::null(), date = Value::null();
        if (!values.isEmpty()) {
            const Value v = values[int((type - 1) * 15 + slot - 1)];
            (type == ExtNumber ? dig : type == ExtText ? text : date) = v;
        }
        rowsOut.append({type, slot, rows->value(3, FieldType::String), rows->int64(4) != 0, dig, text, date,
                        rows->int64(0), id && *id > 0 ? Value(*id) : Value(qint64(NewRecordId))});
    }
    rows.reset();
    for (const QList<Value> &r : std::as_const(rowsOut))
        out.row(r);
}

} // namespace

void registerExtData(Registry &r)
{
    r.addProvider({.name = QStringLiteral("dsExtData"), .open = openExtData});
}

} // namespace vl::server::operations

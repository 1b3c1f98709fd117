// Currencies as the operation editors choose them: the list (all or the quick-access ones) and a
// look-up by id.
#include "operations.h"

#include "catalogue_common.h"

#include <QtEndian>

namespace vl::server::operations {

namespace {

using catalogue::field;

// "@FastAccess" true: only the quick-access currencies, Null all; "@AvForPay" true: only those
// available for payments. Currencies are common to every business: "@id_Bsn" only has to be a
// business the user works in.
void openCurrencies(Session &s, const NamedValues &params, ProviderOutput &out)
{
    out.begin({
        field(u"Id_Currency", FieldType::AutoInc, 0, true),
        field(u"Name", FieldType::String, 30),
        field(u"ShortName", FieldType::String, 10),
        field(u"ISOCode", FieldType::String, 3),
        field(u"NumberCode", FieldType::String, 3),
        field(u"FastAccess", FieldType::Boolean),
        field(u"Value", FieldType::Integer),
        field(u"Rate", FieldType::Float),
        field(u"AvForPay", FieldType::Boolean),
        field(u"Base", FieldType::Boolean),
        field(u"LastUpdated", FieldType::Blob, 0, true),
    });
    catalogue::setReturnValue(out);
    const auto business = catalogue::optionalId(param(params, u"@id_Bsn"), QStringLiteral("@id_Bsn"));
    if (business && *business >= 0 && !s.hasRight(RightArchive, *business)
        && !catalogue::hasAnyRight(s, catalogue::kOperationRights + QList<int>{RightOrderCosting}, *business))
        s.requireRight(RightArchive, *business);

    QString sql = QStringLiteral("SELECT id, name, short_name, iso_code, number_code, fast_access, unit_value, rate, "
                                 "av_for_pay, is_base, last_updated FROM currencies WHERE 1 = 1");
    if (catalogue::optionalBool(param(params, u"@FastAccess")).value_or(false))
        sql += QStringLiteral(" AND fast_access <> 0");
    if (catalogue::optionalBool(param(params, u"@AvForPay")).value_or(false))
        sql += QStringLiteral(" AND av_for_pay <> 0");
    sql += QStringLiteral(" ORDER BY is_base DESC, name, id");

    auto rows = s.db().query(sql);
    QList<Value> row(11);
    while (rows->next()) {
        for (int c = 0; c < 10; ++c) {
            static const FieldType types[] = {
                FieldType::LargeInt, FieldType::String,   FieldType::String, FieldType::String,  FieldType::String,
                FieldType::Boolean,  FieldType::LargeInt, FieldType::Float,  FieldType::Boolean, FieldType::Boolean};
            row[c] = rows->value(c, types[c]);
        }
        // The stamp of the last rate update as 8 bytes: big-endian milliseconds of the wall clock.
        if (rows->isNull(10)) {
            row[10] = Value::null();
        } else {
            QByteArray b(8, '\0');
            qToBigEndian(rows->int64(10), b.data());
            row[10] = Value::bytes(b);
        }
        out.row(row);
    }
}

} // namespace

void registerCurrencies(Registry &r)
{
    r.addProvider({.name = QStringLiteral("dsCur2"), .open = openCurrencies});

    // (currency, out name, out short name, out rate) -> 1 when it exists, 0 otherwise.
    r.addMethod({.name = QStringLiteral("CurByID"), .fn = [](Session &s, QList<Value> &a) {
                     const Value id = arg(a, 0);
                     if (id.isNullOrEmpty())
                         return Value(0);
                     auto rows =
                         s.db().query(QStringLiteral("SELECT name, short_name, rate FROM currencies WHERE id = ?"),
                                      {catalogue::requiredId(id, QStringLiteral("валюта"))});
                     if (!rows->next())
                         return Value(0);
                     outArg(a, 1) = rows->text(0);
                     outArg(a, 2) = rows->text(1);
                     outArg(a, 3) = rows->dbl(2); // as the list's "Rate": for "Value" units
                     return Value(1);
                 }});
}

} // namespace vl::server::operations

// The archive list ("dsLcList") and the extra value dictionary ("dsExtDataDict").
#include "archive.h"

#include "catalogue_common.h"
#include "operations.h"
#include "operations_values.h"

#include <QStringList>

#include <limits>

namespace vl::server::archive {

using catalogue::field;
using catalogue::optionalId;

namespace {

constexpr int kSlots = 15;

} // namespace

const QList<FieldDesc> &listFields()
{
    static const QList<FieldDesc> fields = [] {
        QList<FieldDesc> f{
            field(u"id_LC_Oper", FieldType::Integer, 0, true),
            field(u"OperVid", FieldType::Integer),
            field(u"id_UserCreator", FieldType::Integer),
            field(u"CreatorFIO", FieldType::String, 152),
            field(u"id_business", FieldType::Integer),
            field(u"BusinessName", FieldType::String, 50),
            field(u"BusinessNum", FieldType::String, 5),
            field(u"DateLocal", FieldType::DateTime),
            field(u"Correct", FieldType::Boolean),
            field(u"OperTypeIn", FieldType::Boolean),
            field(u"Id_CurrencyOper", FieldType::Integer),
            field(u"CurrencyOperName", FieldType::String, 30),
            field(u"CurrencyOperShortName", FieldType::String, 10),
            field(u"Id_CurrencySys", FieldType::Integer),
            field(u"CurrencySysName", FieldType::String, 30),
            field(u"CurrencySysShortName", FieldType::String, 10),
            field(u"PriceOper", FieldType::Float),
            field(u"SummSys", FieldType::Float),
            field(u"id_Acc", FieldType::Integer),
            field(u"id_Warehouse", FieldType::Integer),
            field(u"id_Manufact", FieldType::Integer),
            field(u"SrcName", FieldType::String, 50),
            field(u"id_Repr", FieldType::Integer),
            field(u"id_Acc_Ext", FieldType::Integer),
            field(u"id_Warehouse_Ext", FieldType::Integer),
            field(u"id_Manufact_Ext", FieldType::Integer),
            field(u"ReprName", FieldType::String, 255),
            field(u"id_DocType", FieldType::Integer),
            field(u"Imp_PayBasic", FieldType::String, 1000),
            field(u"AccInv_PayAssignment", FieldType::String, 1000),
            field(u"Contract", FieldType::String, 1000),
            field(u"CheckDate", FieldType::DateTime),
            field(u"OpComment", FieldType::String, 1000),
        };
        for (int i = 1; i <= kSlots; ++i)
            f << FieldDesc{QStringLiteral("Dig%1").arg(i), FieldType::Float, 0, false, false};
        for (int i = 1; i <= kSlots; ++i)
            f << FieldDesc{QStringLiteral("Str%1").arg(i), FieldType::String, 100, false, false};
        f << field(u"Koeff", FieldType::Integer) << field(u"KoeffName", FieldType::String, 50)
          << field(u"is_Mirr", FieldType::Boolean) << field(u"id_FormalDistrib", FieldType::Integer)
          << field(u"FormalDistribName", FieldType::String, 255) << field(u"id_FuncDistrib", FieldType::Integer)
          << field(u"FuncDistribName", FieldType::String, 255) << field(u"SummOper", FieldType::Float)
          << field(u"TypeName", FieldType::String, 30) << field(u"id_ContrAgent", FieldType::Integer)
          << field(u"ContrAgentName", FieldType::String, 50)
          // Only the list has these: the goods line of the row and the accounting system's marks.
          << field(u"AmountOper", FieldType::Float, 0, true) << field(u"AmountOper2", FieldType::Float, 0, true)
          << field(u"id_Measure", FieldType::Integer) << field(u"MeasureName", FieldType::String, 50, true)
          << field(u"ReprWHName", FieldType::String, 10, true) << field(u"id_Goods", FieldType::Integer)
          << field(u"WareName", FieldType::String, 255) << field(u"ID_Main", FieldType::Integer)
          << field(u"DateVized", FieldType::DateTime) << field(u"Vized", FieldType::Boolean, 0, true)
          << field(u"Sended", FieldType::Boolean, 0, true) << field(u"id_CAGroup", FieldType::Integer);
        return f;
    }();
    return fields;
}

namespace {

// The kinds whose rows the user may see in the business: each kind under its own right, empty
// operations (which have none) for everybody who has the archive. Codes are the server's own
// constants, so the list may go into the SQL text.
QString visibleKinds(Session &s, qint64 business)
{
    using operations::kindSql;
    QStringList kinds{kindSql(OperEmpty)};
    if (s.hasRight(RightWareOper, business))
        kinds << kindSql(OperWare) << kindSql(OperWareExt) << kindSql(OperReserve);
    if (s.hasRight(RightFinOper, business))
        kinds << kindSql(OperFin) << kindSql(OperFinExt);
    if (s.hasRight(RightServicesOper, business))
        kinds << kindSql(OperServices);
    if (s.hasRight(RightOffsetOper, business))
        kinds << kindSql(OperOffset);
    return kinds.join(u", ");
}

// A key of the row's side: the stored column on the stored side, the other one on the mirror side.
QString side(const char *stored, const char *mirror)
{
    return QStringLiteral("CASE WHEN sd.is_mirr = 0 THEN o.%1 ELSE %2 END")
        .arg(QLatin1String(stored), mirror ? QStringLiteral("o.") + QLatin1String(mirror) : QStringLiteral("NULL"));
}

} // namespace

// One statement for the whole list: the operations of the business in the period over the
// (business_id, date_local) index, each side of an operation between own objects, and each goods
// line of it; names come from primary-key look-ups. The sides are those of the lc_oper_sides view,
// worked out inline: SQLite materialises the view whole instead of looking up one operation.
// SQLite keeps the order of a CROSS JOIN, so the operations stay the outer loop and come in
// index order.
QString listSql(const QString &kinds)
{
    QString slotCols;
    for (int i = 1; i <= kSlots; ++i)
        slotCols += QStringLiteral("o.dig%1, ").arg(i);
    for (int i = 1; i <= kSlots; ++i)
        slotCols += QStringLiteral("o.str%1, ").arg(i);
    const QString acc = side("acc_id", "acc_ext_id"), warehouse = side("warehouse_id", "warehouse_ext_id"),
                  manufact = side("manufact_id", "manufact_ext_id"), repr = side("repr_id", nullptr),
                  accExt = side("acc_ext_id", "acc_id"), warehouseExt = side("warehouse_ext_id", "warehouse_id"),
                  manufactExt = side("manufact_ext_id", "manufact_id");
    const QString goodsKinds = operations::kindSql(OperWare) + QStringLiteral(", ") + operations::kindSql(OperReserve);
    return (QStringLiteral(
                "SELECT o.id, o.oper_vid, o.user_creator, u.full_name, o.business_id, b.name, b.num, o.date_local, "
                "o.is_correct, CASE WHEN sd.is_mirr = 0 THEN o.type_in ELSE 1 - o.type_in END, "
                "o.currency_oper, co.name, co.short_name, o.currency_sys, cs.name, cs.short_name, "
                "CASE WHEN w.id IS NULL THEN o.price_oper ELSE w.price END, "
                "CASE WHEN w.id IS NULL THEN o.summ_sys ELSE w.summ_sys END, "
                "%3, %4, %5, COALESCE(a.name, h.name, m.name), %6, %7, %8, %9, "
                "COALESCE(CASE WHEN r.id IS NULL THEN NULL WHEN r.is_jur <> 0 THEN r.name ELSE "
                "TRIM(COALESCE(r.last_name, '') || ' ' || "
                "COALESCE(r.first_name, '') || ' ' || COALESCE(r.middle_name, '')) END, ax.name, hx.name, mx.name), "
                "o.doc_type_id, o.imp_pay_basic, o.acc_inv_pay_assignment, o.contract, o.check_date, o.op_comment, "
                "%1"
                "o.koeff, CASE o.koeff WHEN 1 THEN 'Прибыль' WHEN -1 THEN 'Затрата' ELSE 'Расчет с контрагентом' END, "
                "sd.is_mirr, o.formal_distrib_id, fd.name, o.func_distrib_id, fu.name, "
                "CASE WHEN w.id IS NOT NULL THEN "
                "(CASE WHEN w.amount <> 0 THEN w.amount * COALESCE(w.price, 0) ELSE COALESCE(w.price, 0) END) "
                "WHEN o.oper_vid IN (")
            + goodsKinds
            + QStringLiteral(
                ") THEN NULL ELSE o.price_oper END, "
                "CASE WHEN (CASE WHEN sd.is_mirr = 0 THEN o.type_in ELSE 1 - o.type_in END) <> 0 THEN 'Приход' ELSE "
                "'Расход' END, "
                "r.ca_id, k.name, "
                "w.amount, w.amount * w.real_koef, COALESCE(w.measure_id, g.measure_id), ms.short_name, NULL, "
                "w.goods_id, g.name, o.id_main, o.date_vized, o.vized, o.sended, k.group_id "
                "FROM lc_opers o "
                "CROSS JOIN (SELECT 0 AS is_mirr UNION ALL SELECT 1) sd "
                "JOIN businesses b ON b.id = o.business_id "
                "LEFT JOIN users u ON u.id = o.user_creator "
                "LEFT JOIN currencies co ON co.id = o.currency_oper "
                "LEFT JOIN currencies cs ON cs.id = o.currency_sys "
                "LEFT JOIN accounts a ON a.id = %3 "
                "LEFT JOIN warehouses h ON h.id = %4 "
                "LEFT JOIN manufactures m ON m.id = %5 "
                "LEFT JOIN representatives r ON r.id = %6 "
                "LEFT JOIN contr_agents k ON k.id = r.ca_id "
                "LEFT JOIN accounts ax ON ax.id = %7 "
                "LEFT JOIN warehouses hx ON hx.id = %8 "
                "LEFT JOIN manufactures mx ON mx.id = %9 "
                "LEFT JOIN formal_distribs fd ON fd.id = o.formal_distrib_id "
                "LEFT JOIN func_distribs fu ON fu.id = o.func_distrib_id "
                "LEFT JOIN lc_oper_wares w ON w.oper_id = o.id "
                "LEFT JOIN goods g ON g.id = w.goods_id "
                "LEFT JOIN measures ms ON ms.id = COALESCE(w.measure_id, g.measure_id) "
                "WHERE o.business_id = ? AND o.date_local >= ? AND o.date_local <= ? AND o.oper_vid IN (%2) "
                "AND (sd.is_mirr = 0 OR o.acc_ext_id IS NOT NULL OR o.warehouse_ext_id IS NOT NULL "
                "OR o.manufact_ext_id IS NOT NULL) "
                "ORDER BY o.date_local, o.id, sd.is_mirr, w.id"))
        .arg(slotCols, kinds, acc, warehouse, manufact, repr, accExt, warehouseExt, manufactExt);
}

namespace {

// Rows of one business (the archive is always for one): Null or a negative id gives no rows.
// Reading needs the archive right there; rows of kinds without the user's right are left out.
// "@id_user" is ignored: the list is always the session user's.
void openList(Session &s, const NamedValues &params, ProviderOutput &out)
{
    out.begin(listFields());
    catalogue::setReturnValue(out);
    const auto business = optionalId(param(params, u"@id_business"), QStringLiteral("@id_business"));
    const Value from = operations::optionalDate(param(params, u"@DateFrom"), QStringLiteral("Дата с"));
    const Value to = operations::optionalDate(param(params, u"@DateTo"), QStringLiteral("Дата по"));
    if (!business || *business < 0)
        return;
    s.requireRight(RightArchive, *business);
    // An open end of the period is the whole range of stored dates.
    const Value lower = from.isNull() ? Value(std::numeric_limits<qint64>::min()) : from;
    const Value upper = to.isNull() ? Value(std::numeric_limits<qint64>::max()) : to;
    out.streamQuery(s.db(), listSql(visibleKinds(s, *business)), {*business, lower, upper});
}

void openDictionary(Session &s, const NamedValues &params, ProviderOutput &out)
{
    out.begin({field(u"id_Oper_ExtDataNames", FieldType::Integer, 0, true), field(u"id_business", FieldType::Integer),
               field(u"Type", FieldType::Integer), field(u"NumPrm", FieldType::Integer),
               field(u"ParName", FieldType::String, 100), field(u"Visible", FieldType::Boolean)});
    catalogue::setReturnValue(out);
    const auto business = optionalId(param(params, u"@id_business"), QStringLiteral("@id_business"));
    if (!business || *business < 0)
        return;
    // The names are read wherever operations are: the archive, the editors, the extra data.
    catalogue::requireAnyRight(s, catalogue::kOperationRights + QList<int>{RightArchive, RightExtData}, *business);
    out.streamQuery(s.db(),
                    QStringLiteral("SELECT id, business_id, type, num_prm, par_name, visible FROM oper_ext_data_names "
                                   "WHERE business_id = ? ORDER BY type, num_prm"),
                    {*business});
}

} // namespace

void registerList(Registry &r)
{
    r.addProvider({.name = QStringLiteral("dsLcList"), .open = openList});
    r.addProvider({.name = QStringLiteral("dsExtDataDict"), .open = openDictionary});
}

} // namespace vl::server::archive

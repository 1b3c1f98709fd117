// The operation record: reading it ("dsLcProp"), adding and editing it with the 70 values of the
// save call, the visa, and the distribution lists of a business.
#include "operations.h"

#include "catalogue_common.h"
#include "operations_values.h"

namespace vl::server::operations {

namespace {

using catalogue::field;
using catalogue::optionalId;

// Each of the three extra-value types (number, text, date) has 15 numbered slots.
constexpr int kSlots = 15;
constexpr int kDocTextLength = 1000;
constexpr int kSlotTextLength = 100;

// An unknown kind gives an empty name.
QString kindName(qint64 kind)
{
    switch (kind) {
    case OperEmpty: return QStringLiteral("Пустая операция");
    case OperWare: return QStringLiteral("Складская операция");
    case OperFin: return QStringLiteral("Финансовая операция");
    case OperServices: return QStringLiteral("Операция с услугами");
    case OperOffset: return QStringLiteral("Взаимозачет");
    case OperReserve: return QStringLiteral("Резервирование");
    default: return QString();
    }
}

// 1 is profit and -1 is cost. Every other value, in practice 0 since the save call allows only
// -1..1, reads as a settlement with the counteragent.
QString koeffName(qint64 koeff)
{
    return koeff == 1    ? QStringLiteral("Прибыль")
           : koeff == -1 ? QStringLiteral("Затрата")
                         : QStringLiteral("Расчет с контрагентом");
}

// ---- reading -------------------------------------------------------------------------------

const QList<FieldDesc> &recordFields()
{
    // Built once. The order must match the row openRecord assembles: 49 fixed fields, then
    // Dig1..15 and Str1..15, then eight tail fields, 87 in all. The date slots are not part of
    // this record.
    static const QList<FieldDesc> fields = [] {
        QList<FieldDesc> f{
            field(u"id_LC_Oper", FieldType::AutoInc, 0, true),
            field(u"DateLocal", FieldType::DateTime),
            field(u"OperVid", FieldType::Integer),
            field(u"id_UserCreator", FieldType::Integer),
            field(u"CreatorFIO", FieldType::String, 152),
            field(u"id_business", FieldType::Integer),
            field(u"Id_CurrencyBsn", FieldType::Integer),
            field(u"BusinessName", FieldType::String, 50),
            field(u"BusinessNum", FieldType::String, 5),
            field(u"Correct", FieldType::Boolean),
            field(u"OperTypeIn", FieldType::Boolean),
            field(u"Id_CurrencyOper", FieldType::Integer),
            field(u"CurrencyOperName", FieldType::String, 30),
            field(u"CurrencyOperShortName", FieldType::String, 10),
            field(u"PriceOper", FieldType::Float),
            field(u"Id_CurrencySys", FieldType::Integer),
            field(u"CurrencySysName", FieldType::String, 30),
            field(u"CurrencySysShortName", FieldType::String, 10),
            field(u"SummSys", FieldType::Float),
            field(u"id_Acc", FieldType::Integer),
            field(u"id_Warehouse", FieldType::Integer),
            field(u"id_Manufact", FieldType::Integer),
            field(u"SrcName", FieldType::String, 50),
            field(u"SrcID_Main", FieldType::Integer),
            field(u"id_Repr", FieldType::Integer),
            field(u"id_Acc_Ext", FieldType::Integer),
            field(u"id_Warehouse_Ext", FieldType::Integer),
            field(u"id_Manufact_Ext", FieldType::Integer),
            field(u"ReprName", FieldType::String, 255),
            field(u"ReprID_Main", FieldType::Integer),
            field(u"Koeff", FieldType::Integer),
            field(u"KoeffName", FieldType::String, 50),
            field(u"CheckDate", FieldType::DateTime),
            field(u"id_FormalDistrib", FieldType::Integer),
            field(u"FormalDistribName", FieldType::String, 50),
            field(u"id_FuncDistrib", FieldType::Integer),
            field(u"FuncDistribName", FieldType::String, 50),
            field(u"SummOper", FieldType::Float),
            field(u"TypeName", FieldType::String, 30),
            field(u"HasViza", FieldType::Boolean),
            field(u"id_DocType", FieldType::Integer),
            field(u"Imp_PayBasic", FieldType::String, kDocTextLength),
            field(u"AccInv_PayAssignment", FieldType::String, kDocTextLength),
            field(u"Contract", FieldType::String, kDocTextLength),
            field(u"OperCrnName", FieldType::String, 10),
            field(u"CurrencyBsnName", FieldType::String, 10),
            field(u"OpComment", FieldType::String, kDocTextLength),
            field(u"OperTypeSIGN", FieldType::Integer),
            field(u"HasChild", FieldType::Integer),
        };
        for (int i = 1; i <= kSlots; ++i)
            f << FieldDesc{QStringLiteral("Dig%1").arg(i), FieldType::Float, 0, false, false};
        for (int i = 1; i <= kSlots; ++i)
            f << FieldDesc{QStringLiteral("Str%1").arg(i), FieldType::String, kSlotTextLength, false, false};
        f << field(u"OperVidName", FieldType::String, 50) << field(u"is_Mirr", FieldType::Boolean)
          << field(u"id_Acc_Group", FieldType::Integer) << field(u"id_Warehouse_Group", FieldType::Integer)
          << field(u"id_Manufact_Group", FieldType::Integer) << field(u"id_LC_Oper_Ext", FieldType::Integer)
          << field(u"id_ContrAgent", FieldType::Integer) << field(u"ContrAgentName", FieldType::String, 50);
        return f;
    }();
    return fields;
}

// Name, key of the accounting system and group of an own object.
struct ObjectInfo {
    Value name, idMain, group;
};

// The table name is spliced into the SQL, so only the literal table names used below are passed. A
// Null id or an unknown one gives three Nulls.
ObjectInfo ownObject(Db &db, const QString &table, const Value &id)
{
    if (id.isNull())
        return {Value::null(), Value::null(), Value::null()};
    auto rows = db.query(QStringLiteral("SELECT name, id_main, group_id FROM %1 WHERE id = ?").arg(table), {id});
    if (!rows->next())
        return {Value::null(), Value::null(), Value::null()};
    return {rows->value(0, FieldType::String), rows->value(1, FieldType::LargeInt),
            rows->value(2, FieldType::LargeInt)};
}

// A legal-entity representative shows its name. Any other shows last, first and middle names
// joined by spaces, with missing parts as empty strings and the ends trimmed, so a last name alone
// loses its two trailing spaces.
const QString kReprNameSql = QStringLiteral(
    "CASE WHEN r.is_jur <> 0 THEN r.name ELSE "
    "TRIM(COALESCE(r.last_name, '') || ' ' || COALESCE(r.first_name, '') || ' ' || COALESCE(r.middle_name, '')) END");

// The record of one operation as the editors read it; none for -1 (a new one) or an unknown
// number. "@is_Mirr" true gives the other side of an operation between two own objects.
void openRecord(Session &s, const NamedValues &params, ProviderOutput &out)
{
    out.begin(recordFields());
    catalogue::setReturnValue(out);
    const auto id = optionalId(param(params, u"@id_LC_Oper"), QStringLiteral("@id_LC_Oper"));
    if (!id || *id <= 0)
        return;
    // The head is read first so that the kind and business are known and the read right can be
    // checked before the full query.
    const auto head = readHead(s.db(), *id);
    if (!head)
        return;
    requireRead(s, head->kind, head->business);

    QString slotCols;
    for (int i = 1; i <= kSlots; ++i)
        slotCols += QStringLiteral(", o.dig%1").arg(i);
    for (int i = 1; i <= kSlots; ++i)
        slotCols += QStringLiteral(", o.str%1").arg(i);
    // The join gives one row per side of the operation, and only the first row is used. By default
    // the side with is_mirr 0 comes first; "@is_Mirr" true sorts descending so the mirrored side
    // is read instead.
    const QString sql =
        QStringLiteral(
            "SELECT o.date_local, o.oper_vid, o.user_creator, u.full_name, o.business_id, b.name, b.num, o.is_correct, "
            "sd.type_in, o.currency_oper, co.name, co.short_name, o.price_oper, o.currency_sys, cs.name, "
            "cs.short_name, "
            "o.summ_sys, sd.acc_id, sd.warehouse_id, sd.manufact_id, sd.repr_id, sd.acc_ext_id, sd.warehouse_ext_id, "
            "sd.manufact_ext_id, o.koeff, o.check_date, o.formal_distrib_id, fd.name, o.func_distrib_id, fu.name, "
            "o.doc_type_id, o.imp_pay_basic, o.acc_inv_pay_assignment, o.contract, o.op_comment, sd.is_mirr, "
            "o.oper_ext_id%1 "
            "FROM lc_opers o JOIN lc_oper_sides sd ON sd.oper_id = o.id JOIN businesses b ON b.id = o.business_id "
            "LEFT JOIN users u ON u.id = o.user_creator LEFT JOIN currencies co ON co.id = o.currency_oper "
            "LEFT JOIN currencies cs ON cs.id = o.currency_sys LEFT JOIN formal_distribs fd ON fd.id = "
            "o.formal_distrib_id "
            "LEFT JOIN func_distribs fu ON fu.id = o.func_distrib_id WHERE o.id = ? ORDER BY sd.is_mirr %2")
            .arg(slotCols, catalogue::optionalBool(param(params, u"@is_Mirr")).value_or(false) ? QStringLiteral("DESC")
                                                                                               : QStringLiteral("ASC"));
    QList<Value> c;
    {
        // Scoped so the result set is released before the look-ups below run on the same
        // connection.
        auto rows = s.db().query(sql, {*id});
        // An operation with no side row gives an empty dataset.
        if (!rows->next())
            return;
        // One type per fixed column, in SELECT order. Its size (37) is where the slot columns
        // begin.
        static const FieldType types[] = {
            FieldType::DateTime, FieldType::LargeInt, FieldType::LargeInt, FieldType::String,   FieldType::LargeInt,
            FieldType::String,   FieldType::String,   FieldType::Boolean,  FieldType::Boolean,  FieldType::LargeInt,
            FieldType::String,   FieldType::String,   FieldType::Float,    FieldType::LargeInt, FieldType::String,
            FieldType::String,   FieldType::Float,    FieldType::LargeInt, FieldType::LargeInt, FieldType::LargeInt,
            FieldType::LargeInt, FieldType::LargeInt, FieldType::LargeInt, FieldType::LargeInt, FieldType::LargeInt,
            FieldType::DateTime, FieldType::LargeInt, FieldType::String,   FieldType::LargeInt, FieldType::String,
            FieldType::LargeInt, FieldType::String,   FieldType::String,   FieldType::String,   FieldType::String,
            FieldType::Boolean,  FieldType::LargeInt};
        constexpr int fixed = int(std::size(types));
        for (int i = 0; i < fixed; ++i)
            c << rows->value(i, types[i]);
        for (int i = 0; i < kSlots; ++i)
            c << rows->value(fixed + i, FieldType::Float);
        for (int i = 0; i < kSlots; ++i)
            c << rows->value(fixed + kSlots + i, FieldType::String);
    }
    // Positions in c, in the same order as the SELECT columns. Slots equals the fixed count (37),
    // so c[Slots + i] reaches the 15 dig values followed by the 15 str values.
    enum {
        DateLocal,
        Kind,
        Creator,
        CreatorName,
        Business,
        BusinessName,
        BusinessNum,
        Correct,
        TypeIn,
        CurOper,
        CurOperName,
        CurOperShort,
        PriceOper,
        CurSys,
        CurSysName,
        CurSysShort,
        SummSys,
        Acc,
        Warehouse,
        Manufact,
        Repr,
        AccExt,
        WarehouseExt,
        ManufactExt,
        Koeff,
        CheckDate,
        Formal,
        FormalName,
        Func,
        FuncName,
        DocType,
        PayBasic,
        PayAssignment,
        Contract,
        Comment,
        Mirror,
        OperExt,
        Slots
    };
    Db &db = s.db();

    const ObjectInfo acc = ownObject(db, QStringLiteral("accounts"), c[Acc]);
    const ObjectInfo warehouse = ownObject(db, QStringLiteral("warehouses"), c[Warehouse]);
    const ObjectInfo manufact = ownObject(db, QStringLiteral("manufactures"), c[Manufact]);
    // SrcName and SrcID_Main describe the first own object that is set, tried in the order
    // account, warehouse, manufacture.
    const ObjectInfo src = !c[Acc].isNull() ? acc : !c[Warehouse].isNull() ? warehouse : manufact;

    ObjectInfo other;
    Value ca = Value::null(), caName = Value::null();
    // The other object is tried in the order representative, other account, other warehouse, other
    // manufacture. Only a representative yields a counteragent, and its group stays Null.
    if (!c[Repr].isNull()) {
        auto rows = db.query(QStringLiteral("SELECT %1, r.id_main, r.ca_id, k.name FROM representatives r "
                                            "LEFT JOIN contr_agents k ON k.id = r.ca_id WHERE r.id = ?")
                                 .arg(kReprNameSql),
                             {c[Repr]});
        if (rows->next()) {
            other = {rows->value(0, FieldType::String), rows->value(1, FieldType::LargeInt), Value::null()};
            ca = rows->value(2, FieldType::LargeInt);
            caName = rows->value(3, FieldType::String);
        }
    } else if (!c[AccExt].isNull()) {
        other = ownObject(db, QStringLiteral("accounts"), c[AccExt]);
    } else if (!c[WarehouseExt].isNull()) {
        other = ownObject(db, QStringLiteral("warehouses"), c[WarehouseExt]);
    } else if (!c[ManufactExt].isNull()) {
        other = ownObject(db, QStringLiteral("manufactures"), c[ManufactExt]);
    }

    const qint64 kind = c[Kind].toInt();
    // SummOper is the operation's own sum, except for warehouse and reserve operations, where it
    // is the total of the lines: amount × price, or the price alone when the amount is 0, with a
    // Null price as 0. For lines (2, 10) and (0, 5) it is 25; an operation without lines gives
    // Null.
    Value summOper = c[PriceOper];
    if (kind == OperWare || kind == OperReserve)
        summOper = db.scalar(QStringLiteral("SELECT SUM(CASE WHEN amount <> 0 THEN amount * COALESCE(price, 0) "
                                            "ELSE COALESCE(price, 0) END) FROM lc_oper_wares WHERE oper_id = ?"),
                             {*id}, FieldType::Float);
    Value baseCurrency = Value::null(), baseName = Value::null();
    {
        // The base currency is the lowest id marked as base, the same for every business. If no
        // currency is marked, both values stay Null.
        auto rows = db.query(QStringLiteral("SELECT id, short_name FROM currencies WHERE is_base <> 0 ORDER BY id"));
        if (rows->next()) {
            baseCurrency = rows->int64(0);
            baseName = rows->text(1);
        }
    }
    // HasChild is 1 when any operation names this one in oper_ext_id.
    const bool children =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM lc_opers WHERE oper_ext_id = ?"), {*id}).toInt() > 0;
    // TypeName and OperTypeSIGN both follow the direction: "Приход" and 1 for incoming, "Расход"
    // and -1 for outgoing.
    const bool typeIn = c[TypeIn].toBool();

    QList<Value> row{*id,
                     c[DateLocal],
                     c[Kind],
                     c[Creator],
                     c[CreatorName],
                     c[Business],
                     baseCurrency,
                     c[BusinessName],
                     c[BusinessNum],
                     c[Correct],
                     c[TypeIn],
                     c[CurOper],
                     c[CurOperName],
                     c[CurOperShort],
                     c[PriceOper],
                     c[CurSys],
                     c[CurSysName],
                     c[CurSysShort],
                     c[SummSys],
                     c[Acc],
                     c[Warehouse],
                     c[Manufact],
                     src.name,
                     src.idMain,
                     c[Repr],
                     c[AccExt],
                     c[WarehouseExt],
                     c[ManufactExt],
                     other.name,
                     other.idMain,
                     c[Koeff],
                     koeffName(c[Koeff].toInt()),
                     c[CheckDate],
                     c[Formal],
                     c[FormalName],
                     c[Func],
                     c[FuncName],
                     summOper,
                     typeIn ? QStringLiteral("Приход") : QStringLiteral("Расход"),
                     !c[CheckDate].isNull(),
                     c[DocType],
                     c[PayBasic],
                     c[PayAssignment],
                     c[Contract],
                     c[CurOperShort],
                     baseName,
                     c[Comment],
                     typeIn ? 1 : -1,
                     children ? 1 : 0};
    // The 30 slot values go after the 49 fixed fields, the numbers first and then the texts, as
    // recordFields declares them.
    for (int i = 0; i < 2 * kSlots; ++i)
        row << c[Slots + i];
    row << kindName(kind) << c[Mirror] << acc.group << warehouse.group << manufact.group << c[OperExt] << ca << caName;
    out.row(row);
}

// ---- saving --------------------------------------------------------------------------------

// The values of the save call, checked and converted. Extra values that the client left Empty
// (no row of the extra data addressed them) keep what an edited operation holds.
struct OperInput {
    qint64 kind = 0;
    qint64 business = 0;
    bool correct = false;
    bool typeIn = false;
    // Tells a real "outgoing" answer apart from none. flag reads both Null and Empty as false, but
    // only an offset requires the answer.
    bool typeInGiven = false; // Null and Empty read as outgoing; an offset needs a real answer
    Value currencyOper, priceOper, currencySys, summSys;
    Value acc, accExt, warehouse, warehouseExt, manufact, manufactExt, repr;
    Value docType, payBasic, payAssignment, contract, comment;
    qint64 koeff = 0;
    // A slot holds Empty (a default Value) when the client sent Empty, and Null when the client
    // cleared it. Only non-Empty slots are written, by columns().
    Value dig[kSlots], str[kSlots], date[kSlots];
    Value formal, func, operExt;
};

// An absent id becomes Null; anything optionalId accepts becomes its number.
Value idArg(const QList<Value> &a, int i, const QString &label)
{
    const auto id = optionalId(arg(a, i), label);
    return id ? Value(*id) : Value::null();
}

// Keeps Empty apart from Null for the extra values.
template <typename F>
Value slotValue(const Value &v, F convert)
{
    // Passes Empty through unconverted, so an edit can leave that slot's column alone.
    return v.isEmpty() ? Value() : convert(v);
}

// The 70 values from position `at` (0 for the add call, 1 for the edit call).
OperInput readInput(const QList<Value> &a, int at)
{
    // Positions after `at`: 0–14 kind through representative, 15 the ignored user, 16–20 the
    // document fields, 21 the koeff, 22–36 numbers, 37–51 texts, 52–66 dates, and 67–69 the two
    // distributions and the linked reserve: 70 in all.
    OperInput in;
    const auto kind = optionalId(arg(a, at), QStringLiteral("Вид операции"));
    if (!kind)
        throw MethodFailed(QStringLiteral("Не указан вид операции"));
    in.kind = *kind;
    const auto business = optionalId(arg(a, at + 1), QStringLiteral("Бизнес"));
    if (!business)
        throw MethodFailed(QStringLiteral("Не выбран бизнес"));
    in.business = *business;
    in.correct = flag(arg(a, at + 2), QStringLiteral("Коррекционная"));
    in.typeIn = flag(arg(a, at + 3), QStringLiteral("Приход/Расход"));
    // Taken from the raw argument, because in.typeIn cannot tell Null or Empty apart from false.
    in.typeInGiven = !arg(a, at + 3).isNullOrEmpty();
    in.currencyOper = idArg(a, at + 4, QStringLiteral("Валюта"));
    in.priceOper = optionalNumber(arg(a, at + 5), QStringLiteral("Сумма"));
    in.currencySys = idArg(a, at + 6, QStringLiteral("Зачетная валюта"));
    in.summSys = optionalNumber(arg(a, at + 7), QStringLiteral("Зачетная сумма"));
    in.acc = idArg(a, at + 8, QStringLiteral("Счет"));
    in.accExt = idArg(a, at + 9, QStringLiteral("Чужой счет"));
    in.warehouse = idArg(a, at + 10, QStringLiteral("Склад"));
    in.warehouseExt = idArg(a, at + 11, QStringLiteral("Чужой склад"));
    in.manufact = idArg(a, at + 12, QStringLiteral("Производство"));
    in.manufactExt = idArg(a, at + 13, QStringLiteral("Чужое производство"));
    in.repr = idArg(a, at + 14, QStringLiteral("Представитель"));
    // at + 15 is the client's user id: the server takes the session's user instead.
    in.docType = idArg(a, at + 16, QStringLiteral("Тип документа"));
    in.payBasic = optionalText(arg(a, at + 17), kDocTextLength, QStringLiteral("Осн. платежа/накладная"));
    in.payAssignment = optionalText(arg(a, at + 18), kDocTextLength, QStringLiteral("Пл. поручение/Счет фактура"));
    in.contract = optionalText(arg(a, at + 19), kDocTextLength, QStringLiteral("Договор"));
    in.comment = optionalText(arg(a, at + 20), kDocTextLength, QStringLiteral("Комментарий"));
    // An absent koeff means 0. Any value outside -1..1 is refused, for example 2.
    const auto koeff = optionalId(arg(a, at + 21), QStringLiteral("Суть операции"));
    in.koeff = koeff.value_or(0);
    if (in.koeff < -1 || in.koeff > 1)
        throw MethodFailed(QStringLiteral("Неверное значение \"Суть операции\": %1").arg(in.koeff));
    for (int i = 0; i < kSlots; ++i) {
        const QString n = QString::number(i + 1);
        in.dig[i] = slotValue(arg(a, at + 22 + i),
                              [&](const Value &v) { return optionalNumber(v, QStringLiteral("Число ") + n); });
        in.str[i] = slotValue(arg(a, at + 37 + i), [&](const Value &v) {
            return optionalText(v, kSlotTextLength, QStringLiteral("Строка ") + n);
        });
        in.date[i] = slotValue(arg(a, at + 52 + i),
                               [&](const Value &v) { return optionalDate(v, QStringLiteral("Дата ") + n); });
    }
    in.formal = idArg(a, at + 67, QStringLiteral("Формальное распределение"));
    in.func = idArg(a, at + 68, QStringLiteral("Функциональное распределение"));
    in.operExt = idArg(a, at + 69, QStringLiteral("Связанная операция"));
    return in;
}

// Counts the values that are not Null, to limit each side of an operation to at most one object.
int countSet(std::initializer_list<const Value *> values)
{
    int n = 0;
    for (const Value *v : values)
        n += v->isNull() ? 0 : 1;
    return n;
}

// An object of the business in one of the catalogue tables; for a restricted user only the
// accounts and representatives of his groups.
void checkObject(Session &s, const QString &table, const Value &id, qint64 business, const QString &what)
{
    // A Null id means the object is not chosen and passes. The table name is spliced into the SQL
    // like in ownObject.
    if (id.isNull())
        return;
    auto rows = s.db().query(QStringLiteral("SELECT business_id, group_id FROM %1 WHERE id = ?").arg(table), {id});
    if (!rows->next())
        throw MethodFailed(QStringLiteral("Не найден объект \"%1\" (%2)").arg(what, id.toString()));
    const qint64 owner = rows->int64(0);
    const Value group = rows->value(1, FieldType::LargeInt);
    rows.reset();
    if (owner != business)
        throw MethodFailed(QStringLiteral("Объект \"%1\" относится к другому бизнесу").arg(what));
    // Group limits apply only to restricted users, and only accounts and representatives are
    // limited. Warehouses and manufactures of the business always pass.
    if (!s.isRestricted())
        return;
    bool visible = true;
    if (table == u"accounts") {
        // An account with no group is hidden from a restricted user.
        visible = !group.isNull() && catalogue::isGroupAvailable(s, group.toInt());
    } else if (table == u"representatives") {
        // As the lists show them: those without counteragent, and those of his counteragent groups.
        auto ca = s.db().query(QStringLiteral("SELECT r.ca_id, c.group_id FROM representatives r "
                                              "LEFT JOIN contr_agents c ON c.id = r.ca_id WHERE r.id = ?"),
                               {id});
        // The first query of this function already found the representative, so this join has a
        // row.
        ca->next();
        const bool hasCa = !ca->isNull(0);
        const Value caGroup = ca->value(1, FieldType::LargeInt);
        ca.reset();
        visible = !hasCa || (!caGroup.isNull() && catalogue::isGroupAvailable(s, caGroup.toInt()));
    }
    if (!visible)
        throw MethodFailed(QStringLiteral("Объект \"%1\" вам недоступен").arg(what));
}

// A Null id passes. A missing row and a row of another business give the same refusal.
void checkListItem(Db &db, const QString &table, const Value &id, qint64 business, const QString &what)
{
    if (id.isNull())
        return;
    const Value owner = db.scalar(QStringLiteral("SELECT business_id FROM %1 WHERE id = ?").arg(table), {id});
    if (owner.isNull() || owner.toInt() != business)
        throw MethodFailed(QStringLiteral("Значение \"%1\" не найдено в списке бизнеса").arg(what));
}

// Only existence is checked, because currencies are common to every business.
void checkCurrency(Db &db, const Value &id, const QString &what)
{
    if (!id.isNull() && db.scalar(QStringLiteral("SELECT id FROM currencies WHERE id = ?"), {id}).isNull())
        throw MethodFailed(QStringLiteral("Не найдена валюта \"%1\"").arg(what));
}

// Extra values belong to the slots the operation's business names, each of its own type: a value
// in a slot the business does not define is refused. Slots it does not define are cleared, so
// that values of another business do not stay behind when an operation moves.
void checkExtraSlots(Db &db, OperInput &in)
{
    // Slots the business defines keep whatever was sent, Empty included. In an undefined slot a
    // value is refused, and Empty or Null is turned into Null, so columns() writes NULL there. For
    // example, if only number slot 3 is defined, a sent dig1 is refused, while an Empty dig1
    // clears that column.
    const QSet<ExtSlot> defined = definedExtSlots(db, in.business);
    const auto check = [&](Value *values, int type, const QString &label) {
        for (int i = 0; i < kSlots; ++i) {
            if (defined.contains({type, i + 1}))
                continue;
            if (!values[i].isNullOrEmpty())
                throw MethodFailed(QStringLiteral("Дополнительный параметр \"%1 %2\" не определен в бизнесе операции")
                                       .arg(label)
                                       .arg(i + 1));
            values[i] = Value::null();
        }
    };
    check(in.dig, ExtNumber, QStringLiteral("Число"));
    check(in.str, ExtText, QStringLiteral("Строка"));
    check(in.date, ExtDate, QStringLiteral("Дата"));
}

// Every rule an operation keeps whatever the client sent. `self` is the number of an edited one.
void checkInput(Session &s, OperInput &in, std::optional<qint64> self)
{
    Db &db = s.db();
    // Only warehouse, reserve, financial and offset operations are saved through this call. Empty
    // operations have their own calls, and the extended kinds are refused here.
    if (in.kind != OperWare && in.kind != OperReserve && in.kind != OperFin && in.kind != OperOffset)
        throw MethodFailed(QStringLiteral("Неверный вид операции: %1").arg(in.kind));
    if (db.scalar(QStringLiteral("SELECT id FROM businesses WHERE id = ?"), {in.business}).isNull())
        throw MethodFailed(QStringLiteral("Бизнес не найден"));
    // Checked after the business is known to exist, so an unknown business gives "not found"
    // rather than a rights error.
    requireWrite(s, in.kind, in.business);

    // At most one own object and at most one other object; the switch below decides which ones
    // each kind needs.
    if (countSet({&in.acc, &in.warehouse, &in.manufact}) > 1)
        throw MethodFailed(QStringLiteral("У операции может быть только один свой объект"));
    if (countSet({&in.repr, &in.accExt, &in.warehouseExt, &in.manufactExt}) > 1)
        throw MethodFailed(QStringLiteral("У операции может быть только один чужой объект"));

    // What each kind may have as its own and its other object.
    switch (in.kind) {
    // A warehouse operation moves goods from a warehouse or manufacture to a representative,
    // another warehouse or another manufacture. Accounts are refused on both sides.
    case OperWare:
        if (!in.acc.isNull() || !in.accExt.isNull())
            throw MethodFailed(QStringLiteral("В складской операции не может быть счета"));
        if (in.warehouse.isNull() && in.manufact.isNull())
            throw MethodFailed(QStringLiteral("Не введен склад"));
        if (in.repr.isNull() && in.warehouseExt.isNull() && in.manufactExt.isNull())
            throw MethodFailed(QStringLiteral("Не введен получатель"));
        break;
    // A reserve takes goods of a warehouse for a representative or a manufacture, and it is always
    // outgoing.
    case OperReserve:
        if (in.warehouse.isNull())
            throw MethodFailed(QStringLiteral("Резервировать можно только товары склада"));
        if (in.repr.isNull() && in.manufactExt.isNull())
            throw MethodFailed(QStringLiteral("Резерв делается для представителя или производства"));
        if (in.typeIn)
            throw MethodFailed(QStringLiteral("Резервирование может быть только расходной операцией"));
        break;
    // A financial operation needs an own account and, as receiver, a representative or another
    // account. Warehouses are not ruled out here.
    case OperFin:
        if (in.acc.isNull())
            throw MethodFailed(QStringLiteral("Не введен счет"));
        if (in.repr.isNull() && in.accExt.isNull())
            throw MethodFailed(QStringLiteral("Не введен получатель"));
        break;
    // An offset has only a representative, an explicit direction, a sum and its currency. Its
    // koeff must be 0.
    case OperOffset:
        if (!in.acc.isNull() || !in.warehouse.isNull() || !in.manufact.isNull())
            throw MethodFailed(QStringLiteral("У взаимозачета нет своего объекта"));
        if (in.repr.isNull())
            throw MethodFailed(QStringLiteral("Не выбран представитель"));
        if (!in.typeInGiven)
            throw MethodFailed(QStringLiteral("Не выбран тип операции"));
        if (in.priceOper.isNull())
            throw MethodFailed(QStringLiteral("Не введена сумма взаимозачета"));
        if (in.currencyOper.isNull())
            throw MethodFailed(QStringLiteral("Не выбрана валюта расчета"));
        // Settled in its own currency, always with the counteragent.
        if (!in.currencySys.isNull() || !in.summSys.isNull())
            throw MethodFailed(QStringLiteral("Взаимозачет не засчитывается в другой валюте"));
        if (in.koeff != 0)
            throw MethodFailed(QStringLiteral("Суть взаимозачета - только расчет с контрагентом"));
        break;
    }
    // The same account, warehouse or manufacture cannot be both the own and the other object.
    if ((!in.acc.isNull() && in.acc == in.accExt) || (!in.warehouse.isNull() && in.warehouse == in.warehouseExt)
        || (!in.manufact.isNull() && in.manufact == in.manufactExt))
        throw MethodFailed(QStringLiteral("Свой и чужой объект операции совпадают"));

    checkObject(s, QStringLiteral("accounts"), in.acc, in.business, QStringLiteral("Счет"));
    checkObject(s, QStringLiteral("accounts"), in.accExt, in.business, QStringLiteral("Чужой счет"));
    checkObject(s, QStringLiteral("warehouses"), in.warehouse, in.business, QStringLiteral("Склад"));
    checkObject(s, QStringLiteral("warehouses"), in.warehouseExt, in.business, QStringLiteral("Чужой склад"));
    checkObject(s, QStringLiteral("manufactures"), in.manufact, in.business, QStringLiteral("Производство"));
    checkObject(s, QStringLiteral("manufactures"), in.manufactExt, in.business, QStringLiteral("Чужое производство"));
    checkObject(s, QStringLiteral("representatives"), in.repr, in.business, QStringLiteral("Представитель"));

    checkCurrency(db, in.currencyOper, QStringLiteral("Валюта"));
    checkCurrency(db, in.currencySys, QStringLiteral("Зачетная валюта"));
    // A settlement sum without its currency is dropped rather than refused.
    if (in.currencySys.isNull())
        in.summSys = Value::null(); // an offset sum only with its currency

    // With koeff 0 (a settlement) the distributions are cleared before they are checked, so stale
    // values sent for them cannot cause a refusal.
    if (in.koeff == 0) {
        in.formal = Value::null();
        in.func = Value::null();
    }
    checkListItem(db, QStringLiteral("formal_distribs"), in.formal, in.business,
                  QStringLiteral("Формальное распределение"));
    checkListItem(db, QStringLiteral("func_distribs"), in.func, in.business,
                  QStringLiteral("Функциональное распределение"));

    checkExtraSlots(db, in);

    // The linked operation must be an existing reserve of the same business, and an edited
    // operation cannot link to itself. Every failure gives the same "reserve not found" error.
    if (!in.operExt.isNull()) {
        const auto reserve = readHead(db, in.operExt.toInt());
        if ((self && in.operExt.toInt() == *self) || !reserve || reserve->kind != OperReserve
            || reserve->business != in.business)
            throw MethodFailed(QStringLiteral("Резерв для отгрузки не найден"));
    }
}

// Columns and values of an operation's row; the extra values only where the client gave them.
QList<std::pair<QString, Value>> columns(const OperInput &in)
{
    // The fixed columns are always written, so an edit overwrites them all. A slot column is
    // included only when its value is not Empty, so an edit leaves the rest as stored.
    QList<std::pair<QString, Value>> c{
        {QStringLiteral("oper_vid"), in.kind},
        {QStringLiteral("business_id"), in.business},
        {QStringLiteral("is_correct"), in.correct},
        {QStringLiteral("type_in"), in.typeIn},
        {QStringLiteral("currency_oper"), in.currencyOper},
        {QStringLiteral("price_oper"), in.priceOper},
        {QStringLiteral("currency_sys"), in.currencySys},
        {QStringLiteral("summ_sys"), in.summSys},
        {QStringLiteral("acc_id"), in.acc},
        {QStringLiteral("acc_ext_id"), in.accExt},
        {QStringLiteral("warehouse_id"), in.warehouse},
        {QStringLiteral("warehouse_ext_id"), in.warehouseExt},
        {QStringLiteral("manufact_id"), in.manufact},
        {QStringLiteral("manufact_ext_id"), in.manufactExt},
        {QStringLiteral("repr_id"), in.repr},
        {QStringLiteral("doc_type_id"), in.docType},
        {QStringLiteral("imp_pay_basic"), in.payBasic},
        {QStringLiteral("acc_inv_pay_assignment"), in.payAssignment},
        {QStringLiteral("contract"), in.contract},
        {QStringLiteral("op_comment"), in.comment},
        {QStringLiteral("koeff"), in.koeff},
        {QStringLiteral("formal_distrib_id"), in.formal},
        {QStringLiteral("func_distrib_id"), in.func},
        {QStringLiteral("oper_ext_id"), in.operExt},
    };
    for (int i = 0; i < kSlots; ++i) {
        if (!in.dig[i].isEmpty())
            c.append({QStringLiteral("dig%1").arg(i + 1), in.dig[i]});
        if (!in.str[i].isEmpty())
            c.append({QStringLiteral("str%1").arg(i + 1), in.str[i]});
        if (!in.date[i].isEmpty())
            c.append({QStringLiteral("date%1").arg(i + 1), in.date[i]});
    }
    return c;
}

Value addOperation(Session &s, QList<Value> &a)
{
    OperInput in = readInput(a, 0);
    checkInput(s, in, std::nullopt);
    QList<std::pair<QString, Value>> c = columns(in);
    // The date and the creator come from the server clock and the session, never from the client.
    c.append({QStringLiteral("date_local"), now()});
    c.append({QStringLiteral("user_creator"), s.userId()});
    QStringList names, marks;
    QList<Value> values;
    for (const auto &[name, value] : std::as_const(c)) {
        names << name;
        marks << QStringLiteral("?");
        // Turns any remaining Empty into NULL on insert. The slot columns never hold Empty here,
        // because columns() leaves them out.
        values << (value.isEmpty() ? Value::null() : value);
    }
    const qint64 id = s.db().insertId(
        QStringLiteral("INSERT INTO lc_opers (%1) VALUES (%2) RETURNING id").arg(names.join(u", "), marks.join(u", ")),
        values);
    return id; // no lines yet, so no stock moves
}

// Refusals common to every change of an existing operation.
void checkChangeable(Session &s, const OperHead &head)
{
    // Shared by edits: the kind's write right in the stored business, and no visa.
    requireWrite(s, head.kind, head.business);
    if (head.visa)
        throw MethodFailed(
            QStringLiteral("Операция %1 завизирована: изменить ее нельзя. Сначала снимите визу.").arg(head.id));
}

Value editOperation(Session &s, QList<Value> &a)
{
    // existingOperation checks the read right, and checkChangeable the write right and the visa,
    // before any value of the call is read.
    const OperHead head = existingOperation(s, arg(a, 0));
    checkChangeable(s, head);
    OperInput in = readInput(a, 1);
    // The kind cannot change on an edit, so the write right checked for the stored kind also
    // covers the new values.
    if (in.kind != head.kind)
        throw MethodFailed(QStringLiteral("Вид операции изменить нельзя"));
    checkInput(s, in, head.id);

    Db &db = s.db();
    StockUpdate stock(db);
    // The stock moves of the operation as stored are dropped first. They are added again from the
    // updated row after the UPDATE, and finish ends the change.
    stock.dropOperation(head.id);
    // Goods of another business cannot stay on the operation: the editor drops the list when
    // the own object moves to another business, and so does the server.
    if (in.business != head.business)
        db.exec(QStringLiteral("DELETE FROM lc_oper_wares WHERE oper_id = ?"), {head.id});
    QStringList sets;
    QList<Value> values;
    for (const auto &[name, value] : columns(in)) {
        sets << name + QStringLiteral(" = ?");
        // No Empty value reaches this list, because columns() leaves Empty slots out.
        values << value;
    }
    values << head.id;
    db.exec(QStringLiteral("UPDATE lc_opers SET %1 WHERE id = ?").arg(sets.join(u", ")), values);
    stock.addOperation(head.id);
    stock.finish();
    return 1;
}

// The visa needs the kind's right; an empty operation (no kind right) the archive's.
void requireVisaRight(Session &s, const OperHead &head)
{
    // A kind with its own right needs that right. An empty operation, whose kind maps to 0, needs
    // the archive right instead.
    if (kindRight(head.kind))
        requireWrite(s, head.kind, head.business);
    else
        s.requireRight(RightArchive, head.business);
}

// Once an operation is sent, its visa can neither be set nor removed. Setting an existing visa, or
// removing a missing one, changes nothing, and both still return true.
Value setVisa(Session &s, QList<Value> &a, bool on)
{
    const OperHead head = existingOperation(s, arg(a, 0));
    requireVisaRight(s, head);
    if (head.sent)
        throw MethodFailed(QStringLiteral("Операция %1 уже передана: визу изменить нельзя").arg(head.id));
    // A new visa takes the server's current time as its check_date.
    if (on && !head.visa)
        s.db().exec(QStringLiteral("UPDATE lc_opers SET check_date = ? WHERE id = ?"), {now(), head.id});
    else if (!on && head.visa)
        s.db().exec(QStringLiteral("UPDATE lc_opers SET check_date = NULL WHERE id = ?"), {head.id});
    return true;
}

// Items of a distribution list of a business ("@id_Bsn").
void openDistribution(Session &s, const NamedValues &params, ProviderOutput &out, const char16_t *idField,
                      const QString &table)
{
    // An absent or negative business gives an empty list. Otherwise the archive right or any
    // operation right in that business is required, and the failure names the archive right.
    out.begin({field(idField, FieldType::AutoInc, 0, true), field(u"Name", FieldType::String, 50)});
    catalogue::setReturnValue(out);
    const auto business = optionalId(param(params, u"@id_Bsn"), QStringLiteral("@id_Bsn"));
    if (!business || *business < 0)
        return;
    if (!s.hasRight(RightArchive, *business) && !catalogue::hasAnyRight(s, catalogue::kOperationRights, *business))
        s.requireRight(RightArchive, *business);
    out.streamQuery(s.db(),
                    QStringLiteral("SELECT id, name FROM %1 WHERE business_id = ? ORDER BY name, id").arg(table),
                    {*business});
}

} // namespace

void registerRecord(Registry &r)
{
    r.addProvider({.name = QStringLiteral("dsLcProp"), .open = openRecord});
    // Both distribution lists share one function and differ only in table and id field.
    r.addProvider(
        {.name = QStringLiteral("dsFormal"), .open = [](Session &s, const NamedValues &p, ProviderOutput &out) {
             openDistribution(s, p, out, u"id_FormalDistrib", QStringLiteral("formal_distribs"));
         }});
    r.addProvider({.name = QStringLiteral("dsFunc"), .open = [](Session &s, const NamedValues &p, ProviderOutput &out) {
                       openDistribution(s, p, out, u"id_FuncDistrib", QStringLiteral("func_distribs"));
                   }});

    // (70 values, see OperInput) -> the new number.
    r.addMethod({.name = QStringLiteral("LC_OP_OperAdd_v2"), .fn = addOperation, .flags = Writes});
    // (number, the same 70 values) -> 1.
    r.addMethod({.name = QStringLiteral("LC_OP_OperEdit_v2"), .fn = editOperation, .flags = Writes});
    // (number) -> true; a sent operation keeps its visa state.
    r.addMethod({.name = QStringLiteral("LC_OP_OperSetCheckDate"),
                 .fn = [](Session &s, QList<Value> &a) { return setVisa(s, a, true); },
                 .flags = Writes});
    r.addMethod({.name = QStringLiteral("LC_OP_OperDelCheckDate"),
                 .fn = [](Session &s, QList<Value> &a) { return setVisa(s, a, false); },
                 .flags = Writes});
}

} // namespace vl::server::operations

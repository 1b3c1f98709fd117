// The rows of an order: work time per action of the production lines ("dsTime") and raw
// materials per section ("dsInvWare"), read and changed under the visas' locks; the sections'
// manufactures (Inv_GetMN) and the lines' hour prices (INV_LinesPrice).
#include "orders.h"

#include "catalogue_common.h"
#include "duration.h"
#include "operations.h"
#include "operations_values.h"

namespace vl::server::orders {

namespace {

using catalogue::field;
using catalogue::optionalId;

const QString kGone = QStringLiteral("Запись была изменена или удалена другим пользователем");

// The longest duration a row may hold: from 35 days on a value reads as a calendar date.
constexpr double kMaxDurationDays = 35;

// The price of an hour of the line (SQL alias l) at a moment (one parameter): the price in force
// then, else the earliest one.
const QString kHourPriceSql =
    QStringLiteral("COALESCE((SELECT p.price FROM line_hour_prices p WHERE p.line_id = l.id AND p.date_from <= ? "
                   "ORDER BY p.date_from DESC LIMIT 1), (SELECT p.price FROM line_hour_prices p WHERE p.line_id = l.id "
                   "ORDER BY p.date_from LIMIT 1))");

// ---- the order a row change touches ----------------------------------------------------------

// The order of an inserted row: its "id_Project", stamped by the client before the apply, or the
// dataset's parameter.
qint64 insertTarget(const NamedValues &params, const Change &c)
{
    const Value stamped = param(c.newValues, u"id_Project");
    const auto id =
        optionalId(stamped.isNullOrEmpty() ? param(params, u"@id_Project") : stamped, QStringLiteral("id_Project"));
    if (!id || *id <= 0)
        throw MethodFailed(QStringLiteral("Не указан заказ строки"));
    return *id;
}

OrderHead lockedOrder(Db &db, qint64 id)
{
    const auto head = lockOrder(db, id);
    if (!head)
        throw MethodFailed(QStringLiteral("Заказ %1 не найден").arg(id));
    return *head;
}

// A stored row may not move to another order.
void checkSameOrder(const Change &c, qint64 order)
{
    const Value target = param(c.newValues, u"id_Project");
    if (!target.isNullOrEmpty() && optionalId(target, QStringLiteral("id_Project")) != order)
        throw MethodFailed(QStringLiteral("Строку нельзя перенести в другой заказ"));
}

void refuseFact(const OrderHead &head)
{
    if (head.factVisa)
        throw MethodFailed(
            QStringLiteral("Фактические данные заказа завизированы: %1 изменить нельзя").arg(orderTitle(head)));
}

void refusePlan(const OrderHead &head, const QString &what)
{
    if (head.planVisa)
        throw MethodFailed(QStringLiteral("План заказа завизирован: %1 (%2). Сначала снимите визу плана.")
                               .arg(what, orderTitle(head)));
}

Value duration(const Value &v, const QString &label)
{
    Value d;
    if (v.isNumeric() && v.type() != ValueType::Bool)
        d = DateTime::fromOleDays(operations::optionalNumber(v, label).toDouble());
    else
        d = operations::optionalDate(v, label);
    if (d.isNull())
        return d;
    const double days = d.toDateTime().toOleDays();
    if (days < 0 || days >= kMaxDurationDays)
        throw MethodFailed(
            QStringLiteral("Время \"%1\" должно быть от 0 до %2 часов").arg(label).arg(int(kMaxDurationDays * 24)));
    return d;
}

// One writable column of a row table, and the value a change gives it.
struct Column {
    const char16_t *field;
    const char *column;
    bool plan; // locked by the plan visa
    std::function<Value(const Value &)> convert;
};

// The changed writable values of an update or insert, by column. Fields the server derives
// (names, prices, marks) and the client's calculated fields are not taken.
QList<std::pair<const Column *, Value>> takeValues(const QList<Column> &columns, const NamedValues &values)
{
    QList<std::pair<const Column *, Value>> out;
    for (const auto &[key, value] : values)
        for (const Column &col : columns)
            if (key.compare(QString::fromUtf16(col.field), Qt::CaseInsensitive) == 0)
                out.append({&col, col.convert(value)});
    return out;
}

// What the client loaded must still be what is stored, for every column it changes: a row that
// another user changed meanwhile is refused, not overwritten.
void checkLoaded(const Change &c, const QList<std::pair<const Column *, Value>> &changes,
                 const QHash<QString, Value> &stored)
{
    for (const auto &[col, value] : changes) {
        const Value loaded = param(c.oldValues, QString::fromUtf16(col->field));
        if (loaded.isEmpty())
            continue;
        // As loaded, not converted: a stored value that today's checks refuse still compares.
        if (!(loaded == stored.value(QString::fromLatin1(col->column))))
            throw MethodFailed(kGone);
    }
}

// The stored row of a row table by id, with its order; empty when there is none.
QHash<QString, Value> storedRow(Db &db, const QString &table, const QList<Column> &columns, qint64 id,
                                const QList<FieldType> &types)
{
    QStringList cols{QStringLiteral("order_id")};
    for (const Column &c : columns)
        cols << QString::fromLatin1(c.column);
    QHash<QString, Value> row;
    auto rows = db.query(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(cols.join(u", "), table), {id});
    if (!rows->next())
        return row;
    row.insert(QStringLiteral("order_id"), rows->int64(0));
    for (int i = 0; i < columns.size(); ++i)
        row.insert(QString::fromLatin1(columns[i].column), rows->value(i + 1, types[i]));
    return row;
}

// An update or delete of a stored row: the row by its key, its order locked, the loaded values
// checked. Returns the order's head and the stored row.
std::pair<OrderHead, QHash<QString, Value>> changedRow(Session &s, const Change &c, const char16_t *keyField,
                                                       const QString &table, const QList<Column> &columns,
                                                       const QList<FieldType> &types)
{
    Db &db = s.db();
    const auto id = optionalId(param(c.oldValues, keyField), QString::fromUtf16(keyField));
    if (!id || *id <= 0)
        throw MethodFailed(kGone);
    QHash<QString, Value> stored = storedRow(db, table, columns, *id, types);
    if (stored.isEmpty())
        throw MethodFailed(kGone);
    const OrderHead head = lockedOrder(db, stored.value(QStringLiteral("order_id")).toInt());
    stored = storedRow(db, table, columns, *id, types); // as the lock holder left it
    if (stored.isEmpty() || stored.value(QStringLiteral("order_id")).toInt() != head.id)
        throw MethodFailed(kGone);
    checkSameOrder(c, head.id);
    return {head, stored};
}

void updateRow(Db &db, const QString &table, qint64 id, const QList<std::pair<const Column *, Value>> &changes)
{
    if (changes.isEmpty())
        return;
    QStringList sets;
    QList<Value> args;
    for (const auto &[col, value] : changes) {
        sets << QString::fromLatin1(col->column) + QStringLiteral(" = ?");
        args << value;
    }
    args << id;
    db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(table, sets.join(u", ")), args);
}

// Whether a change sets a plan column to something other than what is stored.
bool changesPlan(const QList<std::pair<const Column *, Value>> &changes, const QHash<QString, Value> &stored)
{
    for (const auto &[col, value] : changes)
        if (col->plan && !(value == stored.value(QString::fromLatin1(col->column))))
            return true;
    return false;
}

// ---- time rows ---------------------------------------------------------------------------------

const QList<Column> &timeColumns()
{
    static const QList<Column> cols{
        {u"Val", "val", false, [](const Value &v) { return duration(v, QStringLiteral("Факт")); }},
        {u"ValPlan", "val_plan", true, [](const Value &v) { return duration(v, QStringLiteral("План")); }},
    };
    return cols;
}
const QList<FieldType> kTimeTypes{FieldType::DateTime, FieldType::DateTime};

// The time rows of an order; for a new order (-1) one row per action of the production lines,
// not yet stored (no id), for the user to fill in. Any other id without rows gives none. Val2 and
// ValPlan2 are the two durations in hours, the figures the user types; the server keeps only the
// durations.
void openTime(Session &s, const NamedValues &params, ProviderOutput &out)
{
    requireRead(s);
    out.begin({
        field(u"id_TimeItem", FieldType::AutoInc, 0, true),
        field(u"Val", FieldType::DateTime),
        field(u"id_TimeDict", FieldType::Integer),
        field(u"id_Project", FieldType::Integer),
        field(u"Name", FieldType::String, 255),
        field(u"LName", FieldType::String, 255),
        field(u"ValPlan", FieldType::DateTime),
        field(u"Val2", FieldType::Float),
        field(u"ValPlan2", FieldType::Float),
        field(u"TimePricePlan", FieldType::Float),
        field(u"id_Lines", FieldType::Integer),
        field(u"ExtID", FieldType::Integer),
    });
    catalogue::setReturnValue(out);
    const auto id = optionalId(param(params, u"@id_Project"), QStringLiteral("@id_Project"));
    if (!id)
        return;
    Db &db = s.db();
    std::unique_ptr<Rows> rows;
    if (*id == NewRecordId) {
        rows = db.query(QStringLiteral("SELECT NULL, NULL, a.id, NULL, a.name, l.name, NULL, %1, l.id, a.ext_id "
                                       "FROM line_actions a JOIN production_lines l ON l.id = a.line_id "
                                       "WHERE a.disabled = 0 ORDER BY l.sort_no, l.id, a.sort_no, a.id")
                            .arg(kHourPriceSql),
                        {operations::now()});
    } else {
        const Value date =
            db.scalar(QStringLiteral("SELECT prj_date FROM orders WHERE id = ?"), {*id}, FieldType::DateTime);
        if (date.isNull())
            return;
        rows = db.query(
            QStringLiteral("SELECT t.id, t.val, a.id, t.order_id, a.name, l.name, t.val_plan, %1, l.id, a.ext_id "
                           "FROM order_times t JOIN line_actions a ON a.id = t.action_id "
                           "JOIN production_lines l ON l.id = a.line_id WHERE t.order_id = ? "
                           "ORDER BY l.sort_no, l.id, a.sort_no, a.id, t.id")
                .arg(kHourPriceSql),
            {date, *id});
    }
    const auto hours = [](const Value &d) {
        const auto h = duration::hours(d);
        return h ? Value(*h) : Value::null();
    };
    while (rows->next()) {
        const Value val = rows->value(1, FieldType::DateTime), plan = rows->value(6, FieldType::DateTime);
        out.row({rows->value(0, FieldType::LargeInt), val, rows->value(2, FieldType::LargeInt),
                 rows->value(3, FieldType::LargeInt), rows->value(4, FieldType::String),
                 rows->value(5, FieldType::String), plan, hours(val), hours(plan), rows->value(7, FieldType::Float),
                 rows->value(8, FieldType::LargeInt), rows->value(9, FieldType::LargeInt)});
    }
}

void applyTime(Session &s, const NamedValues &params, const Change &c)
{
    requireWrite(s);
    Db &db = s.db();
    const QList<Column> &columns = timeColumns();
    if (c.kind == Change::Kind::Insert) {
        const OrderHead head = lockedOrder(db, insertTarget(params, c));
        refuseFact(head);
        refusePlan(head, QStringLiteral("строки времени добавить нельзя"));
        const auto action = optionalId(param(c.newValues, u"id_TimeDict"), QStringLiteral("Действие"));
        if (!action || db.scalar(QStringLiteral("SELECT id FROM line_actions WHERE id = ?"), {*action}).isNull())
            throw MethodFailed(QStringLiteral("Не найдено действие строки времени"));
        Value val = Value::null(), plan = Value::null();
        for (const auto &[col, value] : takeValues(columns, c.newValues))
            (QLatin1StringView(col->column) == QLatin1StringView("val") ? val : plan) = value;
        db.exec(QStringLiteral("INSERT INTO order_times (order_id, action_id, val, val_plan) VALUES (?, ?, ?, ?)"),
                {head.id, *action, val, plan});
        return;
    }
    const auto [head, stored] = changedRow(s, c, u"id_TimeItem", QStringLiteral("order_times"), columns, kTimeTypes);
    refuseFact(head);
    const qint64 id = optionalId(param(c.oldValues, u"id_TimeItem"), QString()).value_or(0);
    if (c.kind == Change::Kind::Delete) {
        refusePlan(head, QStringLiteral("строки времени удалить нельзя"));
        db.exec(QStringLiteral("DELETE FROM order_times WHERE id = ?"), {id});
        return;
    }
    const Value action = param(c.newValues, u"id_TimeDict");
    if (!action.isNullOrEmpty()
        && !(action == db.scalar(QStringLiteral("SELECT action_id FROM order_times WHERE id = ?"), {id})))
        throw MethodFailed(QStringLiteral("Действие строки времени изменить нельзя"));
    const auto changes = takeValues(columns, c.newValues);
    checkLoaded(c, changes, stored);
    if (changesPlan(changes, stored))
        refusePlan(head, QStringLiteral("плановое время изменить нельзя"));
    updateRow(db, QStringLiteral("order_times"), id, changes);
}

// ---- raw-material rows ------------------------------------------------------------------------

Value idValue(const Value &v, const QString &label)
{
    const auto id = optionalId(v, label);
    return id && *id > 0 ? Value(*id) : Value::null();
}

Value numberValue(const Value &v, const QString &label)
{
    const Value n = operations::optionalNumber(v, label);
    return n.isNull() ? n : Value(n.toDouble());
}

const QList<Column> &wareColumns()
{
    static const QList<Column> cols{
        {u"id_Goods", "goods_id", true, [](const Value &v) { return idValue(v, QStringLiteral("Товар")); }},
        {u"id_Measure", "measure_id", true, [](const Value &v) { return idValue(v, QStringLiteral("Ед. изм")); }},
        {u"id_Manufact", "manufact_id", true, [](const Value &v) { return idValue(v, QStringLiteral("Участок")); }},
        {u"AmountPlan", "amount_plan", true,
         [](const Value &v) { return numberValue(v, QStringLiteral("План|Кол-во")); }},
        {u"PricePlan", "price_plan", true, [](const Value &v) { return numberValue(v, QStringLiteral("План|Цена")); }},
        {u"Amount", "amount", false, [](const Value &v) { return numberValue(v, QStringLiteral("Факт|Кол-во")); }},
        {u"Summ", "summ", false, [](const Value &v) { return numberValue(v, QStringLiteral("Факт|Сумма")); }},
    };
    return cols;
}
const QList<FieldType> kWareTypes{FieldType::LargeInt, FieldType::LargeInt, FieldType::LargeInt, FieldType::Float,
                                  FieldType::Float,    FieldType::Float,    FieldType::Float};

// The goods of a row must exist and be readable to the user, its measure one of the goods' own,
// its section an existing manufacture.
void checkWare(Session &s, const QHash<QString, Value> &row)
{
    Db &db = s.db();
    const Value goods = row.value(QStringLiteral("goods_id"));
    if (goods.isNullOrEmpty())
        throw MethodFailed(QStringLiteral("Не выбран товар"));
    auto rows = db.query(QStringLiteral("SELECT business_id, measure_id FROM goods WHERE id = ?"), {goods});
    if (!rows->next())
        throw MethodFailed(QStringLiteral("Товар не найден (%1)").arg(goods.toString()));
    const qint64 business = rows->int64(0);
    const Value base = rows->value(1, FieldType::LargeInt);
    rows.reset();
    catalogue::requireAnyRight(s, catalogue::kGoodsRead, business);
    const Value measure = row.value(QStringLiteral("measure_id"));
    if (!measure.isNullOrEmpty() && !(measure == base)
        && db.scalar(QStringLiteral("SELECT measure_id FROM goods_measures WHERE goods_id = ? AND measure_id = ?"),
                     {goods, measure})
               .isNull())
        throw MethodFailed(QStringLiteral("Единица измерения не относится к товару"));
    const Value manufact = row.value(QStringLiteral("manufact_id"));
    if (!manufact.isNullOrEmpty()
        && db.scalar(QStringLiteral("SELECT id FROM manufactures WHERE id = ?"), {manufact}).isNull())
        throw MethodFailed(QStringLiteral("Участок не найден (%1)").arg(manufact.toString()));
}

// The raw-material rows of an order ("@id_Project"), of one section when "@id_Manufact" is given.
// A new order has none. "@PrjNum" and "@Mode" are accepted and do not change the result.
void openWares(Session &s, const NamedValues &params, ProviderOutput &out)
{
    requireRead(s);
    out.begin({
        field(u"id_Inv_Ware", FieldType::Integer),
        field(u"id_Project", FieldType::Integer),
        field(u"id_Goods", FieldType::Integer),
        field(u"id_Measure", FieldType::Integer),
        field(u"id_Manufact", FieldType::Integer),
        field(u"AmountPlan", FieldType::Float),
        field(u"PricePlan", FieldType::Float),
        field(u"Amount", FieldType::Float),
        field(u"Summ", FieldType::Float),
        field(u"GName", FieldType::String, 255),
        field(u"MSName", FieldType::String, 50),
        field(u"MNName", FieldType::String, 50),
        field(u"PLLid_Goods", FieldType::Integer),
    });
    catalogue::setReturnValue(out);
    const auto id = optionalId(param(params, u"@id_Project"), QStringLiteral("@id_Project"));
    if (!id || *id <= 0)
        return;
    QString sql = QStringLiteral(
        "SELECT w.id, w.order_id, w.goods_id, w.measure_id, w.manufact_id, w.amount_plan, w.price_plan, w.amount, "
        "w.summ, "
        "g.name, ms.short_name, mn.name, sg.goods_id FROM order_wares w JOIN goods g ON g.id = w.goods_id "
        "LEFT JOIN measures ms ON ms.id = w.measure_id LEFT JOIN manufactures mn ON mn.id = w.manufact_id "
        "LEFT JOIN semi_goods sg ON sg.goods_id = w.goods_id WHERE w.order_id = ?");
    QList<Value> args{*id};
    const auto section = optionalId(param(params, u"@id_Manufact"), QStringLiteral("@id_Manufact"));
    if (section && *section > 0) {
        sql += QStringLiteral(" AND w.manufact_id = ?");
        args << *section;
    }
    out.streamQuery(s.db(), sql + QStringLiteral(" ORDER BY w.id"), args);
}

void applyWare(Session &s, const NamedValues &params, const Change &c)
{
    requireWrite(s);
    Db &db = s.db();
    const QList<Column> &columns = wareColumns();
    if (c.kind == Change::Kind::Insert) {
        const OrderHead head = lockedOrder(db, insertTarget(params, c));
        refuseFact(head);
        refusePlan(head, QStringLiteral("сырье добавить нельзя"));
        QHash<QString, Value> row;
        for (const auto &[col, value] : takeValues(columns, c.newValues))
            row.insert(QString::fromLatin1(col->column), value);
        checkWare(s, row);
        QStringList cols{QStringLiteral("order_id")}, marks{QStringLiteral("?")};
        QList<Value> args{head.id};
        for (const Column &col : columns) {
            cols << QString::fromLatin1(col.column);
            marks << QStringLiteral("?");
            args << row.value(QString::fromLatin1(col.column), Value::null());
        }
        db.exec(QStringLiteral("INSERT INTO order_wares (%1) VALUES (%2)").arg(cols.join(u", "), marks.join(u", ")),
                args);
        return;
    }
    auto [head, stored] = changedRow(s, c, u"id_Inv_Ware", QStringLiteral("order_wares"), columns, kWareTypes);
    refuseFact(head);
    const qint64 id = optionalId(param(c.oldValues, u"id_Inv_Ware"), QString()).value_or(0);
    if (c.kind == Change::Kind::Delete) {
        refusePlan(head, QStringLiteral("сырье удалить нельзя"));
        db.exec(QStringLiteral("DELETE FROM order_wares WHERE id = ?"), {id});
        return;
    }
    const auto changes = takeValues(columns, c.newValues);
    checkLoaded(c, changes, stored);
    if (changesPlan(changes, stored))
        refusePlan(head, QStringLiteral("плановые данные сырья изменить нельзя"));
    for (const auto &[col, value] : changes)
        stored.insert(QString::fromLatin1(col->column), value);
    checkWare(s, stored);
    updateRow(db, QStringLiteral("order_wares"), id, changes);
}

// ---- sections and lines ---------------------------------------------------------------------

// (section code) -> the manufacture of that section; Null when the code names none.
Value sectionManufacture(Session &s, QList<Value> &a)
{
    requireRead(s);
    const auto code = optionalId(arg(a, 0), QStringLiteral("код участка"));
    if (!code)
        return Value::null();
    return s.db().scalar(QStringLiteral("SELECT manufact_id FROM order_sections WHERE code = ?"), {*code});
}

// (section number 1-4, out line id, out hour price) -> 1 when the section has a line, else 0 (the
// outputs Null). The price is the one in force today.
Value linePrice(Session &s, QList<Value> &a)
{
    requireRead(s);
    const auto number = optionalId(arg(a, 0), QStringLiteral("номер участка"));
    outArg(a, 1) = Value::null();
    outArg(a, 2) = Value::null();
    if (!number)
        return 0;
    auto rows = s.db().query(
        QStringLiteral("SELECT l.id, %1 FROM production_lines l WHERE l.section_no = ?").arg(kHourPriceSql),
        {operations::now(), *number});
    if (!rows->next())
        return 0;
    outArg(a, 1) = rows->int64(0);
    outArg(a, 2) = rows->value(1, FieldType::Float);
    return 1;
}

} // namespace

void registerRows(Registry &r)
{
    r.addProvider({.name = QStringLiteral("dsTime"), .open = openTime, .applyChange = applyTime});
    r.addProvider({.name = QStringLiteral("dsInvWare"), .open = openWares, .applyChange = applyWare});
    r.addMethod({.name = QStringLiteral("Inv_GetMN"), .fn = sectionManufacture});
    r.addMethod({.name = QStringLiteral("INV_LinesPrice"), .fn = linePrice});
}

} // namespace vl::server::orders

namespace vl::server {

void registerOrdersModule(Registry &registry)
{
    orders::registerHeader(registry);
    orders::registerRows(registry);
    orders::registerCosts(registry);
}

} // namespace vl::server

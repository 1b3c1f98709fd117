// The order list ("dsPrjList"), the order header ("dsPP") with its inserts and row-versioned
// updates, Getid_Project, deleting an order and the two visas.
#include "orders.h"

#include "catalogue_common.h"
#include "operations.h"
#include "operations_values.h"

#include <QtEndian>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>

namespace vl::server::orders {

namespace {

using catalogue::field;
using catalogue::optionalId;

// How a header field is kept.
enum class Role {
    Key,     // id_Project
    Client,  // stored as the client sends it
    Server,  // set by the server; the client may not change it
    User,    // the session's user, whatever the client sends
    Version, // LastUpdated
    Derived, // computed from the order's rows when read
};

// wireType and storedType map each kind to the type the client sees and the type read back from
// the database; Duration travels as a date-time, and openHeader reads its derived values as sums
// of days.
enum class Kind { Int, Text, Date, Bool, Float, Duration, Bytes };

// One field of the dsPP dataset: field is the client's name, which headerField matches
// case-insensitively, and column is the orders column it is stored in.
struct HeaderField {
    QString field;
    QString column; // empty for derived fields
    Kind kind;
    // Only Text fields use this: it goes into the field description and is the length limit
    // optionalText checks on write.
    int size = 0;
    Role role = Role::Client;
    int section = 0;   // derived fields: the section number 1-4
    bool plan = false; // derived fields: planned (true) or actual time
};

// Section tags of the field names, in section order, and their column tags.
const std::pair<const char16_t *, const char16_t *> kSections[] = {
    {u"Form", u"form"}, {u"Print", u"print"}, {u"Lam", u"lam"}, {u"Rez", u"rez"}};

// Texts that stay editable after the fact visa.
const QSet<QString> kFreeAfterFact = {QStringLiteral("name"), QStringLiteral("wname"), QStringLiteral("komposit"),
                                      QStringLiteral("own_name"), QStringLiteral("comment")};

// Built once on first call. The order of this list is the dataset's column order and also the
// column order of storedColumns and storedHeader, so a field must be added here and nowhere else.
const QList<HeaderField> &headerFields()
{
    static const QList<HeaderField> fields = [] {
        const auto s = [](const char16_t *t) { return QString::fromUtf16(t); };
        QList<HeaderField> f{
            {s(u"id_Project"), s(u"id"), Kind::Int, 0, Role::Key},
            {s(u"PrjNum"), s(u"prj_num"), Kind::Int},
            {s(u"ID_Main"), s(u"id_main"), Kind::Int, 0, Role::Server},
            {s(u"id_User"), s(u"user_id"), Kind::Int, 0, Role::User},
            {s(u"id_Inv"), s(u"id_inv"), Kind::Int},
            {s(u"id_lc"), s(u"id_lc"), Kind::Int},
            {s(u"id_Goods"), s(u"goods_id"), Kind::Int},
            {s(u"Name"), s(u"name"), Kind::Text, 255},
            {s(u"WNAme"), s(u"wname"), Kind::Text, 255},
            {s(u"Komposit"), s(u"komposit"), Kind::Text, 255},
            {s(u"OwnName"), s(u"own_name"), Kind::Text, 255},
            {s(u"Comment"), s(u"comment"), Kind::Text, 1000},
            {s(u"PrjDate"), s(u"prj_date"), Kind::Date},
            {s(u"DateCreate"), s(u"date_create"), Kind::Date, 0, Role::Server},
            {s(u"CalcDate"), s(u"calc_date"), Kind::Date, 0, Role::Server},
            {s(u"CheckDate"), s(u"check_date"), Kind::Date, 0, Role::Server},
            {s(u"CheckDateFact"), s(u"check_date_fact"), Kind::Date, 0, Role::Server},
            {s(u"SendFact"), s(u"send_fact"), Kind::Date, 0, Role::Server},
            {s(u"Disabled"), s(u"disabled"), Kind::Bool},
        };
        // The client name doubles as the column name in lower case, e.g. "Klishe_Inv1" is stored
        // in klishe_inv1.
        for (const char16_t *name : {u"Amount1", u"Amount2", u"Inv1", u"Inv2", u"Price", u"Klishe_Inv1", u"Klishe_Inv2",
                                     u"Klishe_Price", u"Klishe_Amount", u"Klishe_Price2", u"Klishe_Amount2",
                                     u"Inv_Prev", u"Inv_Real", u"KL_PRev", u"KL_Real", u"KL_Price", u"Price_Real"})
            f.append({s(name), s(name).toLower(), Kind::Float});
        // Counts the sections 1-4 so that each derived field knows which slot of SectionTimes it
        // reads.
        int number = 0;
        for (const auto &[tag, col] : kSections) {
            ++number;
            const QString t = s(tag), c = s(col);
            // For the pair {"Form", "form"} this gives the field "Time_FormPrice" in column
            // time_form_price; each section adds eleven fields, two of them derived.
            f.append({QStringLiteral("Time_%1Price").arg(t), QStringLiteral("time_%1_price").arg(c), Kind::Float});
            f.append({QStringLiteral("Raw_%1Amount").arg(t), QStringLiteral("raw_%1_amount").arg(c), Kind::Float});
            // For example, "Raw_Form1" is stored in raw_form_1.
            f.append({QStringLiteral("Raw_") + t + u'1', QStringLiteral("raw_%1_1").arg(c), Kind::Float});
            f.append({QStringLiteral("Raw_") + t + u'2', QStringLiteral("raw_%1_2").arg(c), Kind::Float});
            f.append(
                {QStringLiteral("Raw_%1PriceStat").arg(t), QStringLiteral("raw_%1_price_stat").arg(c), Kind::Float});
            f.append({QStringLiteral("Raw_%1Delta").arg(t), QStringLiteral("raw_%1_delta").arg(c), Kind::Float});
            // Time_<section>1 is the planned total and Time_<section>2 the actual one; both have
            // no column, so storedColumns and storedHeader skip them.
            f.append({QStringLiteral("Time_") + t + u'1', QString(), Kind::Duration, 0, Role::Derived, number, true});
            f.append({QStringLiteral("Time_") + t + u'2', QString(), Kind::Duration, 0, Role::Derived, number, false});
            f.append({QStringLiteral("Time_%1_Time").arg(t), QStringLiteral("time_%1_time").arg(c), Kind::Duration});
            f.append(
                {QStringLiteral("Time_%1_Tuning").arg(t), QStringLiteral("time_%1_tuning").arg(c), Kind::Duration});
            f.append({QStringLiteral("Time_%1Delta").arg(t), QStringLiteral("time_%1_delta").arg(c), Kind::Duration});
        }
        // The row version comes last. It is stored as a number and sent to the client as bytes.
        f.append({s(u"LastUpdated"), s(u"last_updated"), Kind::Bytes, 0, Role::Version});
        return f;
    }();
    return fields;
}

// Key ints are announced as AutoInc and all other ints as Integer; durations are announced as
// DateTime, like dates.
FieldType wireType(const HeaderField &f)
{
    switch (f.kind) {
    case Kind::Int: return f.role == Role::Key ? FieldType::AutoInc : FieldType::Integer;
    case Kind::Text: return FieldType::String;
    case Kind::Date:
    case Kind::Duration: return FieldType::DateTime;
    case Kind::Bool: return FieldType::Boolean;
    case Kind::Float: return FieldType::Float;
    case Kind::Bytes: return FieldType::Blob;
    }
    // Reached only for a kind value outside the enumeration.
    return FieldType::String;
}

// Ints and the version are read from the database as LargeInt; every other kind is read as its
// wire type.
FieldType storedType(const HeaderField &f)
{
    switch (f.kind) {
    case Kind::Int:
    case Kind::Bytes: return FieldType::LargeInt;
    default: return wireType(f);
    }
}

// The fourth member is true exactly for the Key, Version and Derived roles, and the last member is
// false for every field.
const QList<FieldDesc> &headerDescs()
{
    static const QList<FieldDesc> descs = [] {
        QList<FieldDesc> d;
        for (const HeaderField &f : headerFields())
            d.append(FieldDesc{f.field, wireType(f), f.size,
                               f.role == Role::Key || f.role == Role::Version || f.role == Role::Derived, false});
        return d;
    }();
    return descs;
}

// The stored columns, in the order of headerFields() less the derived ones.
const QStringList &storedColumns()
{
    // Its order must match the loop in storedHeader, which reads the result columns by position.
    static const QStringList cols = [] {
        QStringList c;
        for (const HeaderField &f : headerFields())
            if (f.role != Role::Derived)
                c << f.column;
        return c;
    }();
    return cols;
}

// Linear, case-insensitive search, so "WNAme" and "WName" find the same field. The pointer refers
// to the static list and stays valid; nullptr means the name is unknown.
const HeaderField *headerField(const QString &name)
{
    for (const HeaderField &f : headerFields())
        if (f.field.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// The stored row of an order by column name; empty when there is none.
QHash<QString, Value> storedHeader(Db &db, qint64 id)
{
    QHash<QString, Value> row;
    // The SQL text is built only from the fixed field list, and the id is bound as a parameter.
    auto rows = db.query(QStringLiteral("SELECT %1 FROM orders WHERE id = ?").arg(storedColumns().join(u", ")), {id});
    if (!rows->next())
        return row;
    // col advances only on stored fields, so it keeps in step with the SELECT list.
    int col = 0;
    for (const HeaderField &f : headerFields()) {
        if (f.role == Role::Derived)
            continue;
        row.insert(f.column, rows->value(col++, storedType(f)));
    }
    return row;
}

// Planned and actual time of each section: the sums of the order's time rows on the section's
// line, as durations; Null where no row has a value.
struct SectionTimes {
    // Slot i holds section number i + 1. The has flags tell a total of zero apart from a section
    // with no values.
    double plan[4] = {0, 0, 0, 0}, fact[4] = {0, 0, 0, 0};
    bool hasPlan[4] = {false, false, false, false}, hasFact[4] = {false, false, false, false};
};

SectionTimes sectionTimes(Db &db, qint64 order)
{
    SectionTimes t;
    auto rows =
        db.query(QStringLiteral("SELECT l.section_no, t.val_plan, t.val FROM order_times t "
                                "JOIN line_actions a ON a.id = t.action_id JOIN production_lines l ON l.id = a.line_id "
                                "WHERE t.order_id = ? AND l.section_no IS NOT NULL"),
                 {order});
    while (rows->next()) {
        // Maps section_no 1-4 to slots 0-3; any other number is skipped.
        const int i = int(rows->int64(0)) - 1;
        if (i < 0 || i > 3)
            continue;
        if (!rows->isNull(1)) {
            // Each value is converted to days and added up; for example, rows of 0.25 and 0.5 days
            // give 0.75 days, which is 18 hours.
            t.plan[i] += DateTime{rows->int64(1)}.toOleDays();
            t.hasPlan[i] = true;
        }
        if (!rows->isNull(2)) {
            t.fact[i] += DateTime{rows->int64(2)}.toOleDays();
            t.hasFact[i] = true;
        }
    }
    return t;
}

// One order ("@id_Project"); no row for a new order (-1) or one that does not exist.
void openHeader(Session &s, const NamedValues &params, ProviderOutput &out)
{
    // The field descriptions go out before any check, so a new or missing order still yields an
    // empty dataset with the right columns.
    requireRead(s);
    out.begin(headerDescs());
    catalogue::setReturnValue(out);
    const auto id = optionalId(param(params, u"@id_Project"), QStringLiteral("@id_Project"));
    // A missing id, or zero or below (a new order sends -1), ends here with no row.
    if (!id || *id <= 0)
        return;
    Db &db = s.db();
    const QHash<QString, Value> stored = storedHeader(db, *id);
    if (stored.isEmpty())
        return;
    // Queried only once the order is known to exist.
    const SectionTimes times = sectionTimes(db, *id);
    QList<Value> row;
    for (const HeaderField &f : headerFields()) {
        // For example, Time_Print2 has section 2 and plan false, so it reads fact[1], or Null when
        // no actual time was recorded.
        if (f.role == Role::Derived) {
            const int i = f.section - 1;
            const bool has = f.plan ? times.hasPlan[i] : times.hasFact[i];
            row << (has ? Value(DateTime::fromOleDays(f.plan ? times.plan[i] : times.fact[i])) : Value::null());
        } else if (f.role == Role::Version) {
            // The client must send these bytes back unchanged as LastUpdated; loadedVersion reads
            // them as 8 big-endian bytes.
            row << Value::bytes(versionBytes(stored.value(f.column).toInt()));
        } else {
            row << stored.value(f.column);
        }
    }
    out.row(row);
}

// The orders whose date lies within "@DateFrom" ... "@DateTo" (both ends included; Null leaves an
// end open).
void openList(Session &s, const NamedValues &params, ProviderOutput &out)
{
    // The list requires the order-costing right rather than plain read access.
    s.requireRight(RightOrderCosting);
    out.begin({
        field(u"id_Project", FieldType::AutoInc, 0, true),
        field(u"Name", FieldType::String, 255),
        field(u"id_User", FieldType::Integer),
        field(u"PrjNum", FieldType::Integer),
        field(u"PrjDate", FieldType::DateTime),
        field(u"DateCreate", FieldType::DateTime),
        field(u"id_Inv", FieldType::Integer),
        field(u"Disabled", FieldType::Boolean),
        field(u"CalcDate", FieldType::DateTime),
        field(u"CheckDate", FieldType::DateTime),
        field(u"ID_Main", FieldType::Integer),
        field(u"Komposit", FieldType::String, 255),
        field(u"OwnName", FieldType::String, 255),
        field(u"CheckDateFact", FieldType::DateTime),
        field(u"SendFact", FieldType::DateTime),
    });
    catalogue::setReturnValue(out);
    // "WHERE 1 = 1" lets each optional date filter append " AND ..." without tracking whether a
    // condition came before it.
    QString sql =
        QStringLiteral("SELECT id, name, user_id, prj_num, prj_date, date_create, id_inv, disabled, calc_date, "
                       "check_date, id_main, komposit, own_name, check_date_fact, send_fact FROM orders "
                       "WHERE 1 = 1");
    QList<Value> args;
    // Both dates are checked by optionalDate; with both Null every order is listed.
    const Value from = operations::optionalDate(param(params, u"@DateFrom"), QStringLiteral("@DateFrom"));
    const Value to = operations::optionalDate(param(params, u"@DateTo"), QStringLiteral("@DateTo"));
    if (!from.isNull()) {
        sql += QStringLiteral(" AND prj_date >= ?");
        args << from;
    }
    if (!to.isNull()) {
        sql += QStringLiteral(" AND prj_date <= ?");
        args << to;
    }
    // Sorting by id after prj_date keeps orders of the same date in a fixed order.
    out.streamQuery(s.db(), sql + QStringLiteral(" ORDER BY prj_date, id"), args);
}

// A client value for a header field, checked and converted to what the column stores.
Value columnValue(const HeaderField &f, const Value &v)
{
    // Returns Null for an absent value of any kind, so a client can clear an optional column.
    switch (f.kind) {
    case Kind::Int: {
        const auto id = optionalId(v, f.field);
        return id ? Value(*id) : Value::null();
    }
    case Kind::Text: return operations::optionalText(v, f.size, f.field);
    case Kind::Date: return operations::optionalDate(v, f.field);
    case Kind::Bool: return operations::flag(v, f.field);
    case Kind::Float: {
        const Value n = operations::optionalNumber(v, f.field);
        // Any number is stored as a double.
        return n.isNull() ? n : Value(n.toDouble());
    }
    case Kind::Duration:
        // A duration may also come as a number of days.
        if (v.isNumeric() && v.type() != ValueType::Bool)
            return DateTime::fromOleDays(operations::optionalNumber(v, f.field).toDouble());
        return operations::optionalDate(v, f.field);
    // Only LastUpdated has this kind, and it is never a Client field, so columnValue is not called
    // for it on the client path.
    case Kind::Bytes: break;
    }
    return Value::null();
}

// Gives readable names for the three required fields in the fact-visa error; other fields show
// their client name.
QString fieldCaption(const HeaderField &f)
{
    if (f.column == u"prj_num")
        return QStringLiteral("Заказ");
    if (f.column == u"prj_date")
        return QStringLiteral("Дата");
    if (f.column == u"name")
        return QStringLiteral("Название");
    return f.field;
}

// The rules every stored order keeps.
void checkRequired(const QHash<QString, Value> &values)
{
    // Works on a column-keyed map, so it serves both a new row and the merged row of an update.
    if (values.value(QStringLiteral("prj_num")).isNullOrEmpty())
        throw MethodFailed(QStringLiteral("Не введен номер заказа"));
    if (values.value(QStringLiteral("prj_date")).isNullOrEmpty())
        throw MethodFailed(QStringLiteral("Не введена дата"));
    if (values.value(QStringLiteral("name")).isNullOrEmpty())
        throw MethodFailed(QStringLiteral("Не введено название заказа"));
}

// Only Client fields are taken from the client. An unknown field name aborts the whole insert
// before anything is written.
void insertHeader(Session &s, const Change &c)
{
    QHash<QString, Value> values;
    for (const auto &[name, value] : c.newValues) {
        const HeaderField *f = headerField(name);
        if (!f)
            throw MethodFailed(QStringLiteral("Поле \"%1\" заказа не может быть сохранено").arg(name));
        if (f->role == Role::Client)
            values.insert(f->column, columnValue(*f, value));
        // A new order has no visas, dates or number of the server yet: what the client sent for
        // them (a copy carries the source's) is not taken.
    }
    checkRequired(values);
    // One timestamp is used for both date_create and calc_date, so they are equal on a new order.
    const DateTime now = operations::now();
    // The top bit is masked so that the token is a non-negative 63-bit value; rememberInsert
    // receives it together with the new id.
    const qint64 token = qint64(QRandomGenerator::system()->generate64() & 0x7fffffffffffffffULL);
    values.insert(QStringLiteral("user_id"), s.userId());
    values.insert(QStringLiteral("date_create"), now);
    values.insert(QStringLiteral("calc_date"), now);
    // A new row starts at the version that follows 0.
    values.insert(QStringLiteral("last_updated"), nextVersion(0));
    values.insert(QStringLiteral("insert_token"), token);
    QStringList cols, marks;
    QList<Value> args;
    // QHash order is arbitrary, but cols, marks and args are filled in the same pass, so they stay
    // paired.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        cols << it.key();
        marks << QStringLiteral("?");
        args << it.value();
    }
    Db &db = s.db();
    const qint64 id = db.insertId(
        QStringLiteral("INSERT INTO orders (%1) VALUES (%2) RETURNING id").arg(cols.join(u", "), marks.join(u", ")),
        args);
    // The number in the list's first column: the order's own id until the accounting system
    // gives it one.
    db.exec(QStringLiteral("UPDATE orders SET id_main = id WHERE id = ?"), {id});
    // The existing comment at Getid_Project says it returns the order this session inserted last
    // through dsPP.
    rememberInsert(s, id, token);
}

// The version the client loaded, taken from its old values; a missing value, a value that is not
// bytes, or a value whose length is not 8 refuses the save.
qint64 loadedVersion(const Change &c)
{
    const Value v = param(c.oldValues, u"LastUpdated");
    const QByteArray b = v.type() == ValueType::Bytes ? v.toBytes() : QByteArray();
    if (b.size() != 8)
        throw MethodFailed(QStringLiteral("Не передана версия записи заказа (LastUpdated): заказ не сохранен"));
    return qFromBigEndian<qint64>(b.constData());
}

void updateHeader(Session &s, const Change &c)
{
    // The id comes from the old values, so the client cannot redirect an update by editing the
    // key.
    const auto id = optionalId(param(c.oldValues, u"id_Project"), QStringLiteral("id_Project"));
    if (!id)
        throw MethodFailed(QStringLiteral("Не указан заказ"));
    const qint64 version = loadedVersion(c);
    Db &db = s.db();
    // The version check and the row lock in one statement: of two windows that loaded the same
    // version, the second waits for the first and then finds the version gone.
    if (db.exec(QStringLiteral("UPDATE orders SET last_updated = ? WHERE id = ? AND last_updated = ?"),
                {nextVersion(version), *id, version})
        == 0) {
        // No row matched: either the order is gone or its version moved on, and each case gets its
        // own message.
        const auto head = readHead(db, *id);
        if (!head)
            throw MethodFailed(QStringLiteral("Заказ удален другим пользователем"));
        throw MethodFailed(QStringLiteral("%1 изменен другим пользователем после того, как вы его открыли. "
                                          "Ваши изменения не сохранены: закройте окно и откройте заказ снова.")
                               .arg(orderTitle(*head)));
    }
    // Read after the version bump, so the fact-visa state seen here cannot change under this save.
    const auto head = readHead(db, *id);
    // The current values let fields sent back unchanged pass quietly, and they are merged with the
    // changes for checkRequired.
    QHash<QString, Value> stored = storedHeader(db, *id);

    QStringList sets;
    QList<Value> args;
    for (const auto &[name, value] : c.newValues) {
        const HeaderField *f = headerField(name);
        if (!f)
            throw MethodFailed(QStringLiteral("Поле \"%1\" заказа не может быть сохранено").arg(name));
        // These roles are ignored whatever the client sends: the user is stamped below and derived
        // values are never stored.
        if (f->role == Role::Derived || f->role == Role::User || f->role == Role::Version)
            continue;
        // Key and Server values are compared as sent, so only an actual difference raises the
        // error below.
        const Value v = f->role == Role::Client ? columnValue(*f, value) : value;
        if (v == stored.value(f->column))
            continue;
        if (f->role == Role::Key)
            throw MethodFailed(QStringLiteral("Номер записи заказа изменить нельзя"));
        if (f->role == Role::Server)
            throw MethodFailed(
                QStringLiteral("Поле \"%1\" заказа устанавливает сервер: изменить его нельзя").arg(f->field));
        // After the fact visa only the five columns in kFreeAfterFact may change; changing PrjNum,
        // for example, fails and names the field "Заказ".
        if (head->factVisa && !kFreeAfterFact.contains(f->column))
            throw MethodFailed(QStringLiteral("Фактические данные заказа завизированы: изменить можно только названия, "
                                              "заказчика, композицию и комментарий (поле \"%1\")")
                                   .arg(fieldCaption(*f)));
        // Later comparisons and checkRequired see the merged row.
        stored.insert(f->column, v);
        sets << f->column + QStringLiteral(" = ?");
        args << v;
    }
    checkRequired(stored);
    // Without a fact visa, every save stamps the user and calc_date even when no field changed, so
    // sets can be empty only under a fact visa.
    if (!head->factVisa) {
        sets << QStringLiteral("user_id = ?") << QStringLiteral("calc_date = ?");
        args << s.userId() << operations::now();
    }
    // The version has already been bumped at this point even when nothing else is written.
    if (sets.isEmpty())
        return;
    args << *id;
    db.exec(QStringLiteral("UPDATE orders SET %1 WHERE id = ?").arg(sets.join(u", ")), args);
}

// Inserts and updates go to their own paths; a delete through the dataset is refused and directed
// to the list's delete command.
void applyHeader(Session &s, const NamedValues &, const Change &c)
{
    requireWrite(s);
    switch (c.kind) {
    case Change::Kind::Insert: insertHeader(s, c); break;
    case Change::Kind::Update: updateHeader(s, c); break;
    case Change::Kind::Delete:
        throw MethodFailed(QStringLiteral("Заказ удаляется командой \"Удалить\" списка заказов"));
    }
}

// An id that is missing or not an id skips lockOrder and gives the same "not found" error as an
// unknown order.
OrderHead lockedOrder(Session &s, const Value &id)
{
    const auto order = optionalId(id, QStringLiteral("заказ"));
    const auto head = order ? lockOrder(s.db(), *order) : std::nullopt;
    if (!head)
        throw MethodFailed(QStringLiteral("Заказ %1 не найден").arg(id.toString()));
    return *head;
}

// (order) -> true. The order goes with its time and raw-material rows; an order with a visa stays.
Value deleteOrder(Session &s, QList<Value> &a)
{
    requireWrite(s);
    const OrderHead head = lockedOrder(s, arg(a, 0));
    // Either visa blocks deletion.
    if (head.planVisa || head.factVisa)
        throw MethodFailed(
            QStringLiteral("%1 завизирован: удалить его нельзя. Сначала снимите визу.").arg(orderTitle(head)));
    Db &db = s.db();
    // The time rows and the raw-material rows are removed before the order itself.
    db.exec(QStringLiteral("DELETE FROM order_times WHERE order_id = ?"), {head.id});
    db.exec(QStringLiteral("DELETE FROM order_wares WHERE order_id = ?"), {head.id});
    db.exec(QStringLiteral("DELETE FROM orders WHERE id = ?"), {head.id});
    return true;
}

// (order, date or Null) -> true. A date sets the visa at the server's clock; Null takes it off.
Value setPlanVisa(Session &s, QList<Value> &a)
{
    requireWrite(s);
    const OrderHead head = lockedOrder(s, arg(a, 0));
    // Any non-empty second argument turns the visa on; its value is not used, because the server's
    // clock gives the date.
    const bool on = !arg(a, 1).isNullOrEmpty();
    // Nothing is written when the visa is already in the requested state, so an existing visa
    // keeps its original date.
    if (on && !head.planVisa)
        s.db().exec(QStringLiteral("UPDATE orders SET check_date = ? WHERE id = ?"), {operations::now(), head.id});
    else if (!on && head.planVisa)
        s.db().exec(QStringLiteral("UPDATE orders SET check_date = NULL WHERE id = ?"), {head.id});
    return true;
}

// (order, date or Null) -> true. A fact already sent on keeps its visa.
Value setFactVisa(Session &s, QList<Value> &a)
{
    requireWrite(s);
    const OrderHead head = lockedOrder(s, arg(a, 0));
    const bool on = !arg(a, 1).isNullOrEmpty();
    if (on && !head.factVisa) {
        s.db().exec(QStringLiteral("UPDATE orders SET check_date_fact = ? WHERE id = ?"), {operations::now(), head.id});
    } else if (!on && head.factVisa) {
        // Once the fact has been sent on, the visa can be set but can no longer be removed.
        if (head.factSent)
            throw MethodFailed(
                QStringLiteral("Фактические данные заказа уже переданы: снять визу нельзя (%1)").arg(orderTitle(head)));
        s.db().exec(QStringLiteral("UPDATE orders SET check_date_fact = NULL WHERE id = ?"), {head.id});
    }
    return true;
}

} // namespace

// Registers the two datasets and four methods of this file; the three that change orders carry the
// Writes flag.
void registerHeader(Registry &r)
{
    r.addProvider({.name = QStringLiteral("dsPrjList"), .open = openList});
    r.addProvider({.name = QStringLiteral("dsPP"), .open = openHeader, .applyChange = applyHeader});
    // () -> the order this session inserted last through dsPP; -1 when none (or it was undone).
    r.addMethod({.name = QStringLiteral("Getid_Project"), .fn = [](Session &s, QList<Value> &) {
                     // Needs only read access; lastInsert gives the value described in the comment
                     // above.
                     requireRead(s);
                     return Value(lastInsert(s));
                 }});
    r.addMethod({.name = QStringLiteral("Inv_ProjectDel"), .fn = deleteOrder, .flags = Writes});
    r.addMethod({.name = QStringLiteral("Inv_ProjectSetCheckDate"), .fn = setPlanVisa, .flags = Writes});
    r.addMethod({.name = QStringLiteral("Inv_ProjectSetCheckDateFact"), .fn = setFactVisa, .flags = Writes});
}

} // namespace vl::server::orders

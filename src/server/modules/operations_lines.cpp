// Goods lines of a warehouse operation or reserve ("dsLcWare"): reading them and applying the
// editor's inserts, updates and deletes, each with its stock moves.
#include "operations.h"

#include "catalogue_common.h"
#include "operations_values.h"

namespace vl::server::operations {

namespace {

using catalogue::field;
using catalogue::optionalId;

// Streams the goods lines of "@id_LC_Oper" in id order. An absent, zero or negative number (a new
// operation) or an unknown one gives an empty dataset. AmountOperBaseMS is the quantity in the
// goods' base measure: 2 boxes with a real_koef of 12 give 24.
void openLines(Session &s, const NamedValues &params, ProviderOutput &out)
{
    out.begin({
        field(u"id_LC_OperWare", FieldType::AutoInc, 0, true),
        field(u"id_LC_Oper", FieldType::Integer),
        field(u"AmountOper", FieldType::Float),
        field(u"id_Measure", FieldType::Integer),
        field(u"PriceOper", FieldType::Float),
        field(u"SummSys", FieldType::Float),
        field(u"id_Goods", FieldType::Integer),
        field(u"MeasureName", FieldType::String, 10),
        field(u"RealKoef", FieldType::Float),
        field(u"AmountOperBaseMS", FieldType::Float, 0, true),
        field(u"WareName", FieldType::String, 255),
        field(u"WareID_Main", FieldType::Integer, 0, true),
    });
    catalogue::setReturnValue(out);
    const auto id = optionalId(param(params, u"@id_LC_Oper"), QStringLiteral("@id_LC_Oper"));
    if (!id || *id <= 0)
        return;
    const auto head = readHead(s.db(), *id);
    if (!head)
        return;
    requireRead(s, head->kind, head->business);
    out.streamQuery(s.db(),
                    QStringLiteral("SELECT w.id, w.oper_id, w.amount, w.measure_id, w.price, w.summ_sys, w.goods_id, "
                                   "m.short_name, w.real_koef, w.amount * w.real_koef, g.name, g.id_main "
                                   "FROM lc_oper_wares w JOIN goods g ON g.id = w.goods_id "
                                   "LEFT JOIN measures m ON m.id = w.measure_id WHERE w.oper_id = ? ORDER BY w.id"),
                    {*id});
}

// A line as stored, or as it is about to be.
struct Line {
    qint64 oper = 0;
    Value goods, measure, amount, price, summSys;
    // The factor from the line's measure to the goods' base measure. It is 1 when the measure is
    // Null or is the base one, and checkLine sets it before every write.
    double koef = 1;
};

// Used when the line the client loaded no longer exists or now belongs to another operation.
const QString kGone = QStringLiteral("Запись была изменена или удалена другим пользователем");

// Leaves koef at 1 instead of reading real_koef, because checkLine recomputes it before the line
// is written back.
std::optional<Line> storedLine(Db &db, qint64 id)
{
    auto rows =
        db.query(QStringLiteral("SELECT oper_id, goods_id, measure_id, amount, price, summ_sys FROM lc_oper_wares "
                                "WHERE id = ?"),
                 {id});
    if (!rows->next())
        return std::nullopt;
    return Line{rows->int64(0),
                rows->int64(1),
                rows->value(2, FieldType::LargeInt),
                rows->dbl(3),
                rows->value(4, FieldType::Float),
                rows->value(5, FieldType::Float),
                1};
}

// The operation a line belongs to must take goods lines and be open to changes by this user.
OperHead changeableOperation(Session &s, qint64 oper)
{
    // The checks run in this order: the operation exists, the user has the kind's write right, the
    // kind takes goods lines (warehouse or reserve), and it has no visa.
    const auto head = readHead(s.db(), oper);
    if (!head)
        throw MethodFailed(QStringLiteral("Операция %1 не найдена").arg(oper));
    requireWrite(s, head->kind, head->business);
    if (head->kind != OperWare && head->kind != OperReserve)
        throw MethodFailed(QStringLiteral("У операции этого вида нет списка товаров"));
    if (head->visa)
        throw MethodFailed(
            QStringLiteral("Операция %1 завизирована: изменить ее нельзя. Сначала снимите визу.").arg(oper));
    return *head;
}

// Takes the editable fields of a change into the line. Shown-only fields ("MeasureName",
// "WareName", "RealKoef", ...) are derived by the server and ignored.
void takeValues(Line &line, const NamedValues &values)
{
    // Field names are matched without regard to ASCII case. A field missing from the change leaves
    // the line's current value, so an update keeps what is stored.
    for (const auto &[key, value] : values) {
        const QString name = asciiLower(key);
        if (name == u"id_goods") {
            const auto goods = optionalId(value, QStringLiteral("Товар"));
            line.goods = goods ? Value(*goods) : Value::null();
        } else if (name == u"id_measure") {
            const auto measure = optionalId(value, QStringLiteral("Ед. изм"));
            line.measure = measure ? Value(*measure) : Value::null();
        } else if (name == u"amountoper") {
            line.amount = optionalNumber(value, QStringLiteral("Кол-во"));
        } else if (name == u"priceoper") {
            line.price = optionalNumber(value, QStringLiteral("Цена"));
        } else if (name == u"summsys") {
            line.summSys = optionalNumber(value, QStringLiteral("Зачтено"));
        }
    }
    // This runs after the loop, so an update that clears the quantity also ends with 0, not Null.
    if (line.amount.isNull())
        line.amount = 0.0; // a line without quantity moves nothing
}

// The goods must be of the operation's business and the measure one of the goods' own; the
// measure's factor to the base measure comes from the goods, not from the client.
void checkLine(Db &db, Line &line, qint64 business)
{
    // Both a missing goods id and a negative one count as unchosen.
    if (line.goods.isNullOrEmpty() || line.goods.toInt() < 0)
        throw MethodFailed(QStringLiteral("Не выбран товар"));
    auto rows = db.query(QStringLiteral("SELECT business_id, measure_id FROM goods WHERE id = ?"), {line.goods});
    if (!rows->next())
        throw MethodFailed(QStringLiteral("Товар не найден (%1)").arg(line.goods.toString()));
    const qint64 owner = rows->int64(0);
    const Value base = rows->value(1, FieldType::LargeInt);
    // Releases the result set before the next query on the same connection.
    rows.reset();
    if (owner != business)
        throw MethodFailed(QStringLiteral("Товар относится к другому бизнесу"));
    line.koef = 1;
    // An omitted measure is unassigned, the same as Null: the goods' base measure.
    if (line.measure.isNullOrEmpty()) {
        line.measure = Value::null();
        return;
    }
    // The base measure needs no factor look-up, so koef stays 1.
    if (line.measure == base)
        return;
    // A measure other than the base one must have its own row for these goods in goods_measures.
    // That row's koef becomes the line's factor.
    const Value koef =
        db.scalar(QStringLiteral("SELECT koef FROM goods_measures WHERE goods_id = ? AND measure_id = ?"),
                  {line.goods, line.measure}, FieldType::Float);
    if (koef.isNull())
        throw MethodFailed(QStringLiteral("Единица измерения не относится к товару"));
    line.koef = koef.toDouble();
}

// The operation of an inserted line: the row's "id_LC_Oper", stamped by the editor before the
// apply, or the dataset's parameter.
qint64 insertTarget(const NamedValues &params, const Change &c)
{
    // A value the editor stamped on the row wins over the dataset's parameter. This lets lines be
    // inserted for an operation that did not exist when the dataset was opened.
    const Value stamped = param(c.newValues, u"id_LC_Oper");
    if (!stamped.isNullOrEmpty())
        return catalogue::requiredId(stamped, QStringLiteral("id_LC_Oper"));
    const auto id = optionalId(param(params, u"@id_LC_Oper"), QStringLiteral("@id_LC_Oper"));
    if (!id || *id <= 0)
        throw MethodFailed(QStringLiteral("Не указана операция строки товара"));
    return *id;
}

void applyLine(Session &s, const NamedValues &params, const Change &c)
{
    Db &db = s.db();
    // Each branch records the line's stock moves with this object and ends by calling finish after
    // its writes. A refusal thrown earlier never reaches finish.
    StockUpdate stock(db);
    if (c.kind == Change::Kind::Insert) {
        const qint64 oper = insertTarget(params, c);
        const OperHead head = changeableOperation(s, oper);
        Line line;
        line.oper = oper;
        takeValues(line, c.newValues);
        checkLine(db, line, head.business);
        const qint64 id =
            db.insertId(QStringLiteral("INSERT INTO lc_oper_wares (oper_id, goods_id, measure_id, real_koef, "
                                       "amount, price, summ_sys) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id"),
                        {oper, line.goods, line.measure, line.koef, line.amount, line.price, line.summSys});
        // Called after the insert, so the new row already exists under its id.
        stock.addLine(id);
        stock.finish();
        return;
    }

    // Updates and deletes find the line by the id the client loaded. If that row is gone, the
    // change is refused as outdated.
    const auto id = optionalId(param(c.oldValues, u"id_LC_OperWare"), QStringLiteral("id_LC_OperWare"));
    const auto stored = id ? storedLine(db, *id) : std::nullopt;
    if (!stored)
        throw MethodFailed(kGone);
    const Value loadedOper = param(c.oldValues, u"id_LC_Oper");
    // If the client loaded the line under an operation other than the one now stored, someone else
    // changed it, and the change is refused as outdated.
    if (!loadedOper.isNullOrEmpty() && optionalId(loadedOper, QStringLiteral("id_LC_Oper")) != stored->oper)
        throw MethodFailed(kGone);
    // Rights and the visa are checked on the stored operation, not on anything the client sent.
    const OperHead head = changeableOperation(s, stored->oper);

    if (c.kind == Change::Kind::Delete) {
        // dropLine is called while the row still exists, before the DELETE removes it.
        stock.dropLine(*id);
        db.exec(QStringLiteral("DELETE FROM lc_oper_wares WHERE id = ?"), {*id});
        stock.finish();
        return;
    }

    // A new "id_LC_Oper" may only repeat the stored one. Any other value is refused, not moved.
    const Value target = param(c.newValues, u"id_LC_Oper");
    if (!target.isNullOrEmpty() && optionalId(target, QStringLiteral("id_LC_Oper")) != stored->oper)
        throw MethodFailed(QStringLiteral("Строку товара нельзя перенести в другую операцию"));
    // Starts from the stored values, so fields the change does not name keep what is stored.
    Line line = *stored;
    takeValues(line, c.newValues);
    checkLine(db, line, head.business);
    // The old moves are dropped while the row still holds its old values. The new ones are added
    // only after the UPDATE has written the new values.
    stock.dropLine(*id);
    db.exec(
        QStringLiteral("UPDATE lc_oper_wares SET goods_id = ?, measure_id = ?, real_koef = ?, amount = ?, price = ?, "
                       "summ_sys = ? WHERE id = ?"),
        {line.goods, line.measure, line.koef, line.amount, line.price, line.summSys, *id});
    stock.addLine(*id);
    stock.finish();
}

} // namespace

void registerLines(Registry &r)
{
    // This provider also applies the editor's inserts, updates and deletes through applyLine.
    r.addProvider({.name = QStringLiteral("dsLcWare"), .open = openLines, .applyChange = applyLine});
}

} // namespace vl::server::operations

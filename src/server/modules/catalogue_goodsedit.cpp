// Goods properties: the record of the dialog, the name check, adding a goods item and editing
// its descriptive fields. Name, category and unit of measure are fixed once the item exists.
#include "catalogue_common.h"

#include <QDateTime>

namespace vl::server::catalogue {

namespace {

const QString kNameTaken = QStringLiteral("Такое название уже существует. Измените его");
const QString kGoodsNotFound = QStringLiteral("Товар не найден");

// Builds the message `requireUnique` throws when the bar code is already used by another goods
// item, with that code inserted into the text.
QString codeTakenMessage(const QString &code)
{
    return QStringLiteral("Код %1 уже используется! Введите уникальный код.").arg(code);
}

// Declares the record's columns and sets the return value before any lookup, so an absent,
// non-positive or unknown id yields an empty record rather than an error. Only a found item is
// checked against the read right of its business and sent as a single row.
void openGoodsProp(Session &s, const NamedValues &params, ProviderOutput &out)
{
    // The row is filled by position, so the order here must match both the SELECT column list and
    // the `types` array below.
    out.begin({
        field(u"id_Goods", FieldType::AutoInc, 0, true),
        field(u"id_Ctg_Goods", FieldType::Integer),
        field(u"Name", FieldType::String, 255),
        field(u"ShortName", FieldType::String, 100),
        field(u"BarCode", FieldType::String, 20),
        field(u"Disabled", FieldType::Boolean),
        field(u"LastUpdated", FieldType::Blob, 0, true),
        field(u"id_Measure", FieldType::Integer),
        field(u"MeasureName", FieldType::String, 50),
        field(u"GTD", FieldType::String, 50),
        field(u"Country", FieldType::String, 255),
        field(u"DocNomCode", FieldType::String, 50),
        field(u"DocPriceCode", FieldType::String, 50),
        field(u"DocArt", FieldType::String, 50),
        field(u"DocNumber", FieldType::String, 50),
        field(u"Price", FieldType::Float),
    });
    setReturnValue(out);
    const auto id = optionalId(param(params, u"@id_Goods"), QStringLiteral("@id_Goods"));
    // A missing, zero or negative id leaves the record empty.
    if (!id || *id <= 0)
        return;
    // The business is read first so the rights check runs before any goods data is fetched; an
    // unknown id ends with an empty record.
    const Value business = s.db().scalar(QStringLiteral("SELECT business_id FROM goods WHERE id = ?"), {*id});
    if (business.isNull())
        return;
    requireAnyRight(s, kGoodsRead, business);
    auto rows = s.db().query(
        QStringLiteral("SELECT g.id, g.category_id, g.name, g.short_name, g.bar_code, g.disabled, g.last_updated, "
                       "g.measure_id, m.name, g.gtd, g.country, g.doc_nom_code, g.doc_price_code, g.doc_art, "
                       "g.doc_number, g.price FROM goods g LEFT JOIN measures m ON m.id = g.measure_id WHERE g.id = ?"),
        {*id});
    // The item may have been deleted between the two queries; that too gives an empty record.
    if (!rows->next())
        return;
    QList<Value> row;
    // One type per SELECT column, by index: for example index 5 is `disabled` as Boolean and index
    // 15 is `price` as Float.
    const FieldType types[] = {FieldType::Integer, FieldType::Integer, FieldType::String, FieldType::String,
                               FieldType::String,  FieldType::Boolean, FieldType::Blob,   FieldType::Integer,
                               FieldType::String,  FieldType::String,  FieldType::String, FieldType::String,
                               FieldType::String,  FieldType::String,  FieldType::String, FieldType::Float};
    for (int i = 0; i < int(std::size(types)); ++i) {
        if (i == 6) // the 8 bytes the goods list sends too
            row << Value::bytes(lastUpdatedBytes(rows->int64(6)));
        else
            row << rows->value(i, types[i]);
    }
    rows.reset();
    out.row(row);
}

// An existing category and the business that owns it, as `loadCategory` returns it.
struct Category {
    qint64 id = 0;
    qint64 business = 0;
};

// Gives nullopt for an absent, non-positive or unknown category id, so callers cannot tell "no
// category" from "no such category".
std::optional<Category> loadCategory(Db &db, const Value &v)
{
    const auto id = optionalId(v, QStringLiteral("категория"));
    if (!id || *id <= 0)
        return std::nullopt;
    const Value b = db.scalar(QStringLiteral("SELECT business_id FROM goods_categories WHERE id = ?"), {*id});
    if (b.isNull())
        return std::nullopt;
    return Category{*id, b.toInt()};
}

// Names are unique within a category; without one, among the goods without category of the
// businesses the user reads.
bool nameTaken(Session &s, const std::optional<Category> &ctg, const QString &name, qint64 exclude)
{
    // With a category, the lookup covers every goods item of that category, with no business scope
    // in the query. `exclude` stops an item from matching itself; `addGoods` passes -1.
    if (ctg)
        return !s.db()
                    .scalar(QStringLiteral("SELECT id FROM goods WHERE category_id = ? AND name_key = ? AND id <> ?"),
                            {ctg->id, nameKey(name), exclude})
                    .isNull();
    // Without a category, `businessScope` appends a condition and its parameters that limit the
    // lookup to businesses where the user holds `kGoodsRead`.
    const Scope scope = businessScope(s, Value::null(), kGoodsRead, QStringLiteral("business_id"));
    return !s.db()
                .scalar(
                    QStringLiteral("SELECT id FROM goods WHERE category_id IS NULL AND name_key = ? AND id <> ? AND ")
                        + scope.sql,
                    QList<Value>{nameKey(name), exclude} + scope.params)
                .isNull();
}

// A Null code never conflicts, so any number of items may have no bar code. Any other code must be
// absent from every other goods item, whatever its business or category.
bool codeTaken(Db &db, const Value &code, qint64 exclude)
{
    return !code.isNull()
           && !db.scalar(QStringLiteral("SELECT id FROM goods WHERE bar_code = ? AND id <> ?"), {code, exclude})
                   .isNull();
}

// The descriptive fields from (ShortName, BarCode, Disabled, id_Measure, GTD, Country,
// DocNomCode, DocPriceCode, DocArt, DocNumber) starting at `at`; the measure is skipped.
struct GoodsValues {
    Value shortName, code, gtd, country, nomCode, priceCode, art, number;
    bool disabled = false;
};

// Index `at + 3` (id_Measure) is skipped: `addGoods` checks the measure itself and `editGoods`
// only compares it with the stored one. With `at` = 3 (adding), BarCode is a[4] and GTD is a[7];
// with `at` = 4 (editing), they are a[5] and a[8]. The length limits match the column widths
// declared in `openGoodsProp`.
GoodsValues takeValues(const QList<Value> &a, int at)
{
    GoodsValues v;
    v.shortName = optionalText(arg(a, at), 100, QStringLiteral("Короткое название"));
    v.code = optionalText(arg(a, at + 1), 20, QStringLiteral("Код"));
    v.disabled = arg(a, at + 2).toBool();
    v.gtd = optionalText(arg(a, at + 4), 50, QStringLiteral("ГТД"));
    v.country = optionalText(arg(a, at + 5), 255, QStringLiteral("Страна"));
    v.nomCode = optionalText(arg(a, at + 6), 50, QStringLiteral("Код продукции"));
    v.priceCode = optionalText(arg(a, at + 7), 50, QStringLiteral("Номер прейскуранта"));
    v.art = optionalText(arg(a, at + 8), 50, QStringLiteral("Артикул"));
    v.number = optionalText(arg(a, at + 9), 50, QStringLiteral("№ по складской картотеке"));
    return v;
}

// The current local time as a `DateTime` millisecond value, stored in `last_updated` on each add
// and edit.
qint64 nowMs()
{
    return DateTime::fromQDateTime(QDateTime::currentDateTime()).ms;
}

// The name (when given) and the code must be free. Checked before a write, and again when the
// unique indexes refuse it (guardedUnique).
void requireUnique(Session &s, const std::optional<Category> &ctg, const QString &name, const Value &code, qint64 self)
{
    // An empty name skips the name check; `editGoods` relies on this because the name cannot
    // change.
    if (!name.isEmpty() && nameTaken(s, ctg, name, self))
        throw MethodFailed(kNameTaken);
    if (codeTaken(s.db(), code, self))
        throw MethodFailed(codeTakenMessage(code.toString()));
}

// (0, id_Ctg, Name, ShortName, BarCode, Disabled, id_Measure, GTD, Country, DocNomCode,
// DocPriceCode, DocArt, DocNumber) -> the new id.
Value addGoods(Session &s, QList<Value> &a)
{
    Db &db = s.db();
    // A category is required. Its business receives the edit-right check and becomes the new
    // item's business.
    const auto ctg = loadCategory(db, arg(a, 1));
    if (!ctg)
        throw MethodFailed(QStringLiteral("Не выбрана категория товара"));
    requireEdit(s, kGoodsRead, ctg->business);
    // Goods may only sit in a leaf category: any child category refuses the add.
    if (!db.scalar(QStringLiteral("SELECT id FROM goods_categories WHERE parent_id = ?"), {ctg->id}).isNull())
        throw MethodFailed(QStringLiteral("Товар можно добавить только в категорию без подкатегорий"));
    const QString name = checkedName(arg(a, 2), 255, QStringLiteral("Не выбрано наименование"));
    // The measure must be a positive id. Null or 0 refuses the add.
    const auto measure = optionalId(arg(a, 6), QStringLiteral("единица измерения"));
    if (!measure || *measure <= 0)
        throw MethodFailed(QStringLiteral("Не выбрана единица измерения"));
    {
        // The measure must exist and be either shared (Null business) or owned by the category's
        // business. For example, category business 4 accepts a measure of business 4 or Null, and
        // refuses one of business 9.
        auto rows = db.query(QStringLiteral("SELECT business_id FROM measures WHERE id = ?"), {*measure});
        if (!rows->next() || (!rows->isNull(0) && rows->int64(0) != ctg->business))
            throw MethodFailed(QStringLiteral("Единица измерения не найдена"));
    }
    // The descriptive fields start at ShortName, argument 3.
    const GoodsValues v = takeValues(a, 3);
    requireUnique(s, ctg, name, v.code, -1);
    const qint64 id = guardedUnique(
        db,
        [&] {
            // `business_id` is copied from the category, and `name_key` is stored next to the name
            // for the uniqueness lookups in `nameTaken`.
            return db.insertId(
                QStringLiteral(
                    "INSERT INTO goods (business_id, category_id, name, name_key, short_name, bar_code, "
                    "disabled, last_updated, measure_id, gtd, country, doc_nom_code, doc_price_code, "
                    "doc_art, doc_number) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
                {ctg->business, ctg->id, name, nameKey(name), v.shortName, v.code, v.disabled, nowMs(), *measure, v.gtd,
                 v.country, v.nomCode, v.priceCode, v.art, v.number});
        },
        [&] { requireUnique(s, ctg, name, v.code, -1); });
    // Writes the name as `checkedName` returned it back to argument 2, so the caller receives the
    // stored form.
    outArg(a, 2) = name;
    return id;
}

// (0, id_Goods, id_Ctg, Name, ShortName, BarCode, Disabled, id_Measure, GTD, Country, DocNomCode,
// DocPriceCode, DocArt, DocNumber) -> 1. A name, category or measure other than the stored one
// is refused; leaving them out keeps them.
Value editGoods(Session &s, QList<Value> &a)
{
    Db &db = s.db();
    // A missing or non-positive id gives the same "not found" error as an unknown one.
    const auto id = optionalId(arg(a, 1), QStringLiteral("товар"));
    if (!id || *id <= 0)
        throw MethodFailed(kGoodsNotFound);
    qint64 business = 0;
    Value category, measure;
    QString name;
    {
        // Reads only what the checks need. Category and measure are read as nullable values
        // because a stored item may lack them.
        auto rows = db.query(
            QStringLiteral("SELECT business_id, category_id, measure_id, name FROM goods WHERE id = ?"), {*id});
        if (!rows->next())
            throw MethodFailed(kGoodsNotFound);
        business = rows->int64(0);
        category = rows->value(1, FieldType::LargeInt);
        measure = rows->value(2, FieldType::LargeInt);
        name = rows->text(3);
    }
    // Editing requires the edit right in the item's own business, not in one chosen by the caller.
    requireEdit(s, kGoodsRead, business);
    const QString fixed = QStringLiteral("Название, категорию и единицу измерения товара изменить нельзя");
    const auto sentCategory = optionalId(arg(a, 2), QStringLiteral("категория"));
    // A Null or absent category, or `GroupUndefined`, keeps the stored one. Otherwise a stored
    // category must be sent unchanged, and an item without one accepts only non-positive ids. For
    // example, stored 12 accepts 12 and refuses 13; stored Null accepts 0 and refuses 5.
    if (sentCategory && *sentCategory != GroupUndefined
        && (category.isNull() ? *sentCategory > 0 : *sentCategory != category.toInt()))
        throw MethodFailed(fixed);
    // The name is compared with both sides trimmed, so " Milk " matches a stored "Milk". A Null or
    // empty argument keeps the name.
    if (!arg(a, 3).isNullOrEmpty() && arg(a, 3).toString().trimmed() != name.trimmed())
        throw MethodFailed(fixed);
    const auto sentMeasure = optionalId(arg(a, 7), QStringLiteral("единица измерения"));
    // Same rule as the category, without the `GroupUndefined` exception.
    if (sentMeasure && (measure.isNull() ? *sentMeasure > 0 : *sentMeasure != measure.toInt()))
        throw MethodFailed(fixed);
    const GoodsValues v = takeValues(a, 4);
    // The empty name makes `requireUnique` skip the name check; only the bar code is checked, with
    // this item excluded.
    requireUnique(s, std::nullopt, QString(), v.code, *id);
    guardedUnique(
        db,
        [&] {
            // Business, category, name and measure are never written here; `last_updated` is
            // refreshed on every edit.
            db.exec(QStringLiteral("UPDATE goods SET short_name = ?, bar_code = ?, disabled = ?, last_updated = ?, "
                                   "gtd = ?, country = ?, doc_nom_code = ?, doc_price_code = ?, doc_art = ?, "
                                   "doc_number = ? WHERE id = ?"),
                    {v.shortName, v.code, v.disabled, nowMs(), v.gtd, v.country, v.nomCode, v.priceCode, v.art,
                     v.number, *id});
        },
        [&] { requireUnique(s, std::nullopt, QString(), v.code, *id); });
    return 1;
}

// (1, id_Ctg, Name, id_Goods) -> -1 when another goods item of the category has the name.
Value checkGoodsName(Session &s, QList<Value> &a)
{
    // A blank name is reported as free without any lookup.
    const QString name = arg(a, 2).toString().trimmed();
    if (name.isEmpty())
        return 1;
    // An unknown or missing category falls back to the check among goods without a category. A
    // read right is required only when the category exists.
    const auto ctg = loadCategory(s.db(), arg(a, 1));
    if (ctg)
        requireAnyRight(s, kGoodsRead, ctg->business);
    // Without an item id, -1 is used so no item is excluded.
    const qint64 self = optionalId(arg(a, 3), QStringLiteral("товар")).value_or(-1);
    return nameTaken(s, ctg, name, self) ? -1 : 1;
}

} // namespace

// Only `WareAdd` and `WareEdit` carry the `Writes` flag; the provider and the name check only
// read.
void registerGoodsProps(Registry &r)
{
    r.addProvider({.name = QStringLiteral("dsGoodsProp"), .open = openGoodsProp});
    r.addMethod({.name = QStringLiteral("UN_Check_Ware"), .fn = checkGoodsName});
    r.addMethod({.name = QStringLiteral("WareAdd"), .fn = addGoods, .flags = Writes});
    r.addMethod({.name = QStringLiteral("WareEdit"), .fn = editGoods, .flags = Writes});
}

} // namespace vl::server::catalogue

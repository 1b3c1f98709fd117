/*
 * Keeps the goods dialog's rules apart from its widgets. wareValidate runs its checks in a fixed
 * order and stops at the first failure, so each callback is asked only once the earlier checks
 * have passed. The other functions build the caption, the change lines, and the argument lists of
 * WareAdd and WareEdit, which share one descriptive tail.
 */
#include "wareproprules.h"

#include "common/foMyFuncDs.h"

namespace vl {

std::optional<WareCheck> wareValidate(const WareInput &in, int self, const std::function<bool()> &nameTaken,
                                      const std::function<Value(const QString &)> &codeOwner)
{
    const QString missing = QStringLiteral("Введены не все данные");
    // The category is checked only for a new item; an existing item passes without one.
    if (in.isNew && (in.category.isNullOrEmpty() || in.category.toInt() <= 0))
        return WareCheck{WareControl::Category, QStringLiteral("Не выбрана категория товара"), missing};
    if (in.name.trimmed().isEmpty())
        return WareCheck{WareControl::Name, QStringLiteral("Не выбрано наименование"), missing};
    // nameTaken is called only once the name is known to be non-blank.
    if (nameTaken())
        return WareCheck{WareControl::Name, QStringLiteral("Такое название уже существует. Измените его"),
                         QStringLiteral("Такое название уже существует")};
    const QString code = in.code.trimmed();
    // A blank code is never looked up, so codeOwner is not called for it.
    if (!code.isEmpty()) {
        const Value owner = codeOwner(code);
        // A null or empty owner, or -1, means no item has the code, and the item's own id also
        // passes, so an existing item keeps its code. Example: with self 42, owner 42 passes and
        // owner 17 fails.
        if (!owner.isNullOrEmpty() && owner.toInt() != -1 && owner.toInt() != self)
            return WareCheck{WareControl::Code,
                             QStringLiteral("Код %1 уже используется! Введите уникальный код.").arg(in.code),
                             QStringLiteral("Код должен быть уникальным")};
    }
    if (in.measureName.trimmed().isEmpty())
        return WareCheck{WareControl::Measure, QStringLiteral("Не выбрана единица измерения"), missing};
    return std::nullopt;
}

QString wareCaption(int id, const QString &name)
{
    return id < 0 ? QStringLiteral("Новый товар") : QStringLiteral("Товар: ") + name;
}

QStringList wareDescribeChanges(const ClientDataSet &record)
{
    const std::pair<const char16_t *, const char16_t *> fields[] = {
        {u"Name", u"Название"},
        {u"ShortName", u"Короткое название"},
        {u"BarCode", u"Код"},
        {u"Disabled", u"Заблокировано"},
        {u"Country", u"Страна"},
        {u"GTD", u"ГТД"},
        {u"DocNomCode", u"Код продукции"},
        {u"DocPriceCode", u"Номер прейскуранта"},
        {u"DocArt", u"Артикул"},
        {u"DocNumber", u"№ по складской картотеке"},
    };
    QStringList out;
    for (const auto &[field, label] : fields)
        DescribeFieldChange(record, QString::fromUtf16(field), QString::fromUtf16(label), QStringLiteral("0.##"), true,
                            out);
    return out;
}

namespace {

// The shared tail of both argument lists, in this order: ShortName, BarCode, Disabled as a
// Boolean, id_Measure (null when withMeasure is false or the record lacks the field), GTD, Country
// and the four document fields.
QList<Value> descriptive(const ClientDataSet &r, bool withMeasure)
{
    QList<Value> a{r.value(u"ShortName"), r.value(u"BarCode"), r.value(u"Disabled").toBool()};
    a << (withMeasure && r.findField(u"id_Measure") ? r.value(u"id_Measure") : Value::null());
    for (const char16_t *f : {u"GTD", u"Country", u"DocNomCode", u"DocPriceCode", u"DocArt", u"DocNumber"})
        a << r.value(f);
    return a;
}

} // namespace

QList<Value> wareAddArgs(const ClientDataSet &record, const Value &category)
{
    // A null, empty or -13 category is sent as null.
    QList<Value> a{0, category.isNullOrEmpty() || category.toInt() == -13 ? Value::null() : category,
                   record.value(u"Name")};
    return a + descriptive(record, true);
}

QList<Value> wareEditArgs(int id, const ClientDataSet &record, const Value &category)
{
    QList<Value> a{0, id, category.isNullOrEmpty() || category.toInt() == -13 ? Value::null() : category,
                   record.value(u"Name")};
    return a + descriptive(record, true);
}

} // namespace vl

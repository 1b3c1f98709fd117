/*
 * Pure helpers behind the warehouse state window: they turn server values into caption and figure
 * texts, pick the number format of each field, and decide red rows, node images, popup commands,
 * the node a refresh returns to and the parameters of a goods load. None holds state, so they can
 * be called in any order.
 */
#include "movgoodsrules.h"

#include "convert.h"

namespace vl {

namespace {

// The id that matches nothing: MovGoodsMatches skips any wanted id equal to it.
constexpr int kNone = -13;

const char16_t *const kAmountFields[] = {u"TotalSumOld",   u"TotalSumIn",     u"TotalSumOut",
                                         u"TotalSum",      u"Id_Currency",    u"TotalAmountOld",
                                         u"TotalAmountIn", u"TotalAmountOut", u"TotalAmount"};
const char16_t *const kFixedFields[] = {u"AvgPrice", u"TotalAmountRez", u"TotalSumRez", u"AmountDelta"};

template <size_t N>
bool listed(const char16_t *const (&names)[N], QStringView field)
{
    // The comparison ignores case, so "totalsum" counts as an amount field.
    for (const char16_t *n : names)
        if (field.compare(QStringView(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

int idOr(const Value &v, int none)
{
    // Null and Empty both give `none`; any other value is taken as its integer.
    return v.isNullOrEmpty() ? none : int(v.toInt());
}

} // namespace

QString MovWHCaption(const Value &lastUpdate)
{
    QString caption = QStringLiteral("Состояние склада");
    // Without a last-update value the caption is the bare title.
    if (!lastUpdate.isNullOrEmpty())
        caption += QStringLiteral(" - последнее обновление ")
                   + lastUpdate.toDateTime().toQDateTime().toString(QStringLiteral("yy-MM-dd hh:mm"));
    return caption;
}

QString MovWHWarehouseText(const QString &businessName, const QString &warehouseName)
{
    return businessName + u'/' + warehouseName;
}

QString MovGoodsAmountText(const Value &v)
{
    return v.isNullOrEmpty() ? QString() : formatFloat(v.toDouble(), u"0.##");
}

QString MovGoodsFixedText(const Value &v)
{
    return v.isNullOrEmpty() ? QString() : formatFloat(v.toDouble(), u"0.00");
}

bool MovGoodsIsAmountField(QStringView field)
{
    return listed(kAmountFields, field);
}

bool MovGoodsIsFixedField(QStringView field)
{
    return listed(kFixedFields, field);
}

bool MovGoodsRedRow(const Value &amountDelta)
{
    // Only a numeric value counts, so Null is never red; the bound is strict, so -50 stays plain
    // and -50.5 turns red.
    return amountDelta.isNumeric() && amountDelta.toDouble() < -50;
}

int MovGoodsNodeImage(const RowView &row)
{
    return row.isNull(u"id_Goods") ? 3 : 0;
}

MovGoodsPopup MovGoodsPopupCommands(const MovGoodsNode &node)
{
    // Collapse needs an expanded node with children; export needs only a focused node, leaf or
    // not. With no focus all three are off.
    return {node.focused && node.hasChildren, node.focused && node.hasChildren && node.expanded, node.focused};
}

MovGoodsLocate MovGoodsRefreshKey(const RowView *focused)
{
    if (!focused)
        return {};
    const int category = idOr(focused->value(u"id_Ctg_Goods"), kNone);
    // A focused goods row carries -1 as its category, which becomes none here, so a refresh looks
    // for it by goods id alone; a category row has a Null goods id, so only its category is looked
    // for.
    return {idOr(focused->value(u"id_Goods"), kNone), category == -1 ? kNone : category};
}

bool MovGoodsMatches(const MovGoodsLocate &key, const RowView &row)
{
    const auto same = [](int wanted, const Value &v) {
        // A category row's Null goods id never matches, so it can be found only through its
        // category id.
        return wanted != kNone && !v.isNullOrEmpty() && v.toInt() == wanted;
    };
    // -1 is the key of every goods row, never a category.
    return same(key.goods, row.value(u"id_Goods"))
           || (key.category != -1 && same(key.category, row.value(u"id_Ctg_Goods")));
}

MovGoodsLoad MovGoodsLoadParams(const Value &warehouse, bool showNull, const DateTime &now)
{
    MovGoodsLoad l;
    l.open = !warehouse.isNullOrEmpty();
    l.warehouse = warehouse.isNullOrEmpty() ? Value::null() : warehouse;
    l.showNull = showNull;
    // Day 0 of the OLE date scale.
    l.dateFrom = DateTime::fromOleDays(0);
    // 7300 days in milliseconds is 630,720,000,000, beyond 32 bits, so the product is widened to
    // qint64 first.
    l.dateTo = DateTime{now.ms + qint64(7300) * 24 * 3600 * 1000};
    return l;
}

} // namespace vl

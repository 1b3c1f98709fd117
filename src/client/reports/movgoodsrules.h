#pragma once

// The rules of the warehouse state window: its caption, the texts of its figures, the red cells,
// the popup commands, which node a refresh or the goods finder puts the focus on, and what the
// provider is asked. Plain values in and out: no widgets, no server.

#include "dataset.h"
#include "value.h"

#include <QString>

namespace vl {

// "Состояние склада", and " - последнее обновление yy-mm-dd hh:nn" when the server gives a date.
QString MovWHCaption(const Value &lastUpdate);
// The warehouse edit's text: "business/warehouse".
QString MovWHWarehouseText(const QString &businessName, const QString &warehouseName);

// Texts of the figures: the "0.##" columns show Null as nothing; AvgPrice, the reserve columns and
// AmountDelta show "0.00".
QString MovGoodsAmountText(const Value &v);
QString MovGoodsFixedText(const Value &v);
// The fields shown through each of the two.
bool MovGoodsIsAmountField(QStringView field);
bool MovGoodsIsFixedField(QStringView field);

// A node whose difference is below -50 has its cells red.
bool MovGoodsRedRow(const Value &amountDelta);
// Image 0 for a goods row (id_Goods set), 3 for a category.
int MovGoodsNodeImage(const RowView &row);

// The popup's commands by the focused node.
struct MovGoodsNode {
    bool focused = false;
    bool hasChildren = false;
    bool expanded = false;
};
struct MovGoodsPopup {
    bool expandNode = false;   // "Открыть ветку"
    bool collapseNode = false; // "Закрыть ветку"
    bool exportNode = false;   // "Экспортировать ветку"
    bool operator==(const MovGoodsPopup &) const = default;
};
MovGoodsPopup MovGoodsPopupCommands(const MovGoodsNode &node);

// What LocateNode looks for: a goods id or a category id; -13 finds nothing.
struct MovGoodsLocate {
    int goods = -13;
    int category = -13;
    bool operator==(const MovGoodsLocate &) const = default;
};
// The key of the focused node that a refresh comes back to (none focused: nothing).
MovGoodsLocate MovGoodsRefreshKey(const RowView *focused);
// Whether a node is the one looked for.
bool MovGoodsMatches(const MovGoodsLocate &key, const RowView &row);

// The parameters of "dsMovGoods" for a load at `now`: from the start of the date scale to twenty
// years on. With a Null warehouse nothing is opened.
struct MovGoodsLoad {
    bool open = false;
    Value warehouse, showNull, dateFrom, dateTo;
};
MovGoodsLoad MovGoodsLoadParams(const Value &warehouse, bool showNull, const DateTime &now);

} // namespace vl

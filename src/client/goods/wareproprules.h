#pragma once

// Rules of the goods properties dialog apart from its widgets: the checks before a save (with the
// server's answers asked only when needed), the change description of an existing item, the
// caption and the arguments of WareAdd and WareEdit.

#include "dataset.h"
#include "value.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vl {

enum class WareControl { Category, Name, Code, Measure };

struct WareCheck {
    WareControl focus;
    QString message;
    QString caption;
};

struct WareInput {
    bool isNew = false;
    Value category = Value::null(); // Null when none is chosen
    QString name;
    QString code; // as typed
    QString measureName;
};

// The first failing check: a new item without a category, a blank name, a name the category
// already has (`nameTaken`), a code another item has (`codeOwner` gives that item or -1), a
// missing unit of measure. `self` is the item's id (-1 for a new one).
std::optional<WareCheck> wareValidate(const WareInput &in, int self, const std::function<bool()> &nameTaken,
                                      const std::function<Value(const QString &trimmedCode)> &codeOwner);

// "Новый товар" or "Товар: " + name.
QString wareCaption(int id, const QString &name);
// The change lines of an existing item (detailed, "0.##").
QStringList wareDescribeChanges(const ClientDataSet &record);
// WareAdd (0, id_Ctg, Name, ShortName, BarCode, Disabled, id_Measure, GTD, Country, DocNomCode,
// DocPriceCode, DocArt, DocNumber) and WareEdit (the same with id_Goods after the 0).
QList<Value> wareAddArgs(const ClientDataSet &record, const Value &category);
QList<Value> wareEditArgs(int id, const ClientDataSet &record, const Value &category);

} // namespace vl

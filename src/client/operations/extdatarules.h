#pragma once

// The extra data values of an operation apart from their widget: when the values are read again
// and with which parameters, what a row shows, how an entered value is written, and which input
// a row's type asks for.

#include "dataset.h"
#include "value.h"

#include <QString>

namespace vl {

// "Type" of an extra value.
enum class ExtValueType { Number = 1, Text = 2, Date = 3 };

// The parameters of "dsExtData", or none when the values in memory stay.
struct ExtDataLoad {
    bool reload = false;
    Value idOper;   // "@id_LC_Oper"
    Value business; // "@id_business"
    bool operator==(const ExtDataLoad &) const = default;
};

class ExtDataRules {
public:
    // The values of (number, business) when `loaded` is the business of the values in memory
    // (Null before the first load). The same business keeps them (also after a copy made the
    // number new). An existing operation is read by its number alone the first time; once the
    // editor moved it to another business, with that business, whose slots it then gets; a new
    // one gets the business's parameters without values.
    static ExtDataLoad load(const Value &number, const Value &business, const Value &loaded);
    // The shown value of a row by its type; empty for a value not set or an unknown type.
    static QString valueText(const RowView &row);
    // Whether the current row can be given a value: a row of one of the three types.
    static bool editable(const ClientDataSet &values);
    // The caption of the input dialog: "Значение параметра " + the parameter's name.
    static QString editCaption(const ClientDataSet &values);
    // Writes an entered value into its own field of the current row and Null into the other two
    // (posted). A row of an unknown type is left as it is.
    static void applyValue(ClientDataSet &values, const Value &value);
    // "Очистить": all three value fields Null (posted).
    static void clearValue(ClientDataSet &values);
};

} // namespace vl

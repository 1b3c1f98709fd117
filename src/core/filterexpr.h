#pragma once

#include "value.h"

#include <QString>

#include <functional>
#include <memory>

namespace vl {

// A dataset filter expression: comparisons = <> < > <= >=, LIKE with % (and _), IS NULL,
// IS NOT NULL, AND, OR, NOT, parentheses, UPPER(), text ('..' with '' for a quote), number and
// quoted date literals ('15.03.2026', '15.03.2026 10:20:00', '2026-03-15'). Field names are
// matched without regard to case. Compiled once, evaluated per row.
class FilterExpression {
public:
    // Resolves a field name to an index (or -1 when the dataset has no such field).
    using FieldResolver = std::function<int(QStringView name)>;
    // Reads the value of field `index` in the row being tested.
    using RowReader = std::function<Value(int index)>;

    // Throws vl::Error with a clear Russian message (naming the position) when the text does not
    // parse or names an unknown field.
    static FilterExpression compile(const QString &text, const FieldResolver &resolve, bool caseInsensitive);

    FilterExpression();
    ~FilterExpression();
    FilterExpression(FilterExpression &&) noexcept;
    FilterExpression &operator=(FilterExpression &&) noexcept;

    bool isEmpty() const; // an empty text accepts every row
    bool matches(const RowReader &row) const;
    const QString &text() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vl

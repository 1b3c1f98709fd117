#pragma once

// A local dataset filled with rows, for the grid tools' tests.

#include "dataset.h"

namespace vl::test {

// Creates the dataset with the fields and appends the rows (values in field order); the cursor
// ends on the first row.
inline void fillTable(ClientDataSet &ds, const QList<FieldDesc> &fields, const QList<QList<Value>> &rows)
{
    ds.createDataSet(fields);
    for (const QList<Value> &row : rows) {
        ds.append();
        for (qsizetype i = 0; i < row.size(); ++i)
            ds.setValue(fields[i].name, row[i]);
        ds.post();
    }
    ds.first();
}

} // namespace vl::test

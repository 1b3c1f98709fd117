#pragma once

#include "value.h"

#include <QDateEdit>

namespace vl {

// A date edit that can be empty (the zero date 30.12.1899 shows as blank), with a calendar.
class DateEdit : public QDateEdit {
    Q_OBJECT

public:
    explicit DateEdit(QWidget *parent = nullptr);

    static QDate zeroDate() { return QDate(1899, 12, 30); }
    bool isEmpty() const { return date() == zeroDate(); }
    void clearDate() { setDate(zeroDate()); }
    // Null, Empty or a value that is no date clears the edit.
    void setValue(const Value &value);
    Value value() const; // Null when empty
};

} // namespace vl

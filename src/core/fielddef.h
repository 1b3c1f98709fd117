#pragma once

#include "cbor.h"

#include <QList>
#include <QString>

namespace vl {

enum class FieldType : quint8 {
    Integer,
    SmallInt,
    LargeInt,
    AutoInc,
    Boolean,
    Float,
    Currency,
    Bcd,
    Date,
    Time,
    DateTime,
    String,
    Memo,
    Blob
};

QString fieldTypeName(FieldType t); // "integer", "smallint", ...
std::optional<FieldType> fieldTypeFromName(QStringView name);
bool isNumericField(FieldType t); // integer kinds, float, currency, bcd
bool isIntegerField(FieldType t);
bool isTextField(FieldType t); // string, memo
bool isDateField(FieldType t); // date, time, datetime

// The wire description of a field (protocol.md): name, type, size, readOnly, required.
// Client-side properties (calculated, display format, ...) live in the dataset's field objects.
struct FieldDesc {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;
    bool readOnly = false;
    bool required = false;

    bool operator==(const FieldDesc &) const = default;
};

void writeFieldDesc(CborWriter &w, const FieldDesc &f);
FieldDesc readFieldDesc(CborReader &r);
void writeFieldDescs(CborWriter &w, const QList<FieldDesc> &fields);
QList<FieldDesc> readFieldDescs(CborReader &r);

} // namespace vl

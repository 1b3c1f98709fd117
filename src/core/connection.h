#pragma once

#include "cbor.h"
#include "fielddef.h"
#include "value.h"

#include <QList>
#include <QString>

#include <utility>

namespace vl {

using NamedValues = QList<std::pair<QString, Value>>; // ordered name/value pairs

// An error the server answered with (protocol.md error codes); message is for the user.
class ServerError : public Error {
public:
    ServerError(QString code, const QString &message) : Error(message), m_code(std::move(code)) {}
    const QString &code() const { return m_code; }

private:
    QString m_code;
};

// Receives the result of an `open`: the fields first, then the rows in one or more slices,
// then the output parameters. Rows are read straight from the reply's CBOR, so that a
// large result never exists as a list of values.
class PacketSink {
public:
    virtual ~PacketSink() = default;
    virtual void beginPacket(const QList<FieldDesc> &fields) = 0;
    // The reader stands on the `rows` array (an array of arrays in field order); the sink
    // consumes the whole array.
    virtual void readRows(CborReader &reader) = 0;
    virtual void endPacket(const NamedValues &outParams) = 0;
};

struct Change {
    enum class Kind { Insert, Update, Delete };
    Kind kind = Kind::Insert;
    NamedValues oldValues; // the row as loaded (update, delete)
    NamedValues newValues; // assigned fields (insert) or changed fields (update)
};

struct ApplyResult {
    struct RowError {
        int index = 0;
        QString message;
    };
    int applied = 0;
    QList<RowError> errors;
};

// The one interface every server call goes through. The socket connection implements it;
// tests may put a scripted stand-in behind it. All calls are synchronous and throw
// ServerError (or Error for transport failures).
class Connection {
public:
    virtual ~Connection() = default;

    // `call`: every argument behaves as passed by reference; out-values are written back.
    virtual Value call(const QString &method, QList<Value> &args) = 0;
    Value call(const QString &method)
    {
        QList<Value> none;
        return call(method, none);
    }
    virtual void open(const QString &provider, const NamedValues &params, PacketSink &sink) = 0;
    virtual ApplyResult apply(const QString &provider, const NamedValues &params, const QList<Change> &changes,
                              int maxErrors) = 0;
};

} // namespace vl

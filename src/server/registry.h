#pragma once

#include "connection.h"
#include "db.h"
#include "fielddef.h"
#include "value.h"

#include <QHash>
#include <QString>

#include <functional>

namespace vl::server {

class Session;

// Answered with code "failed": the method or row was refused with a message for the user.
class MethodFailed : public Error {
public:
    using Error::Error;
};
// Answered with code "access-denied".
class AccessDenied : public Error {
public:
    using Error::Error;
};

// Answered with its own code: "busy" (the database or the server is busy: try again),
// "transaction-lost" (the session transaction was rolled back by the server) or "throttled"
// (logins are slowed down after failed attempts).
class Refused : public Error {
public:
    Refused(QString code, const QString &message) : Error(message), m_code(std::move(code)) {}
    const QString &code() const { return m_code; }

private:
    QString m_code;
};

// A server method: every argument is by reference (out-values are written into args, which may
// grow); returns the result.
using MethodFn = std::function<Value(Session &, QList<Value> &args)>;

enum MethodFlag {
    NoFlags = 0,
    BeforeLogin = 1, // served before DoLogin (only LC_SetBaseName and DoLogin)
    Writes = 2,      // changes data: runs in its own transaction (a savepoint inside BeginTruns),
                     // undone as a whole when it throws
};

// Where an `open` result goes. Providers call begin() once with their fields, then add rows; the
// rows are encoded as they come and sent in slices, so a provider never holds its whole result.
class ProviderOutput {
public:
    virtual ~ProviderOutput() = default;
    virtual void begin(const QList<FieldDesc> &fields) = 0;
    // One row from the current row of a query whose columns are the fields in order (fast path:
    // cells go from the database straight into CBOR).
    virtual void rowFromQuery(const Rows &rows) = 0;
    // One row of values in field order (missing trailing cells are sent as Null).
    virtual void row(const QList<Value> &values) = 0;

    // Every row of a query whose columns are the fields in order.
    void streamQuery(Db &db, const QString &sql, const QList<Value> &params = {});
    void setOutParam(const QString &name, const Value &value);
    const NamedValues &outParams() const { return m_outParams; }

private:
    NamedValues m_outParams; // e.g. "@RETURN_VALUE", sent in the last frame
};

// A provider, registered with named fields:
//     r.addProvider({.name = QStringLiteral("dsLcWare"), .open = openLines, .applyChange = applyLine});
struct ProviderDef {
    QString name;
    // Fills the output from the request's parameters ("@id_business" ...). Checks rights itself.
    std::function<void(Session &, const NamedValues &params, ProviderOutput &out)> open = {};
    // Applies one change (the session has opened a savepoint for it). Throws MethodFailed to
    // refuse the row with a message; AccessDenied refuses the whole apply. Null: read-only.
    std::function<void(Session &, const NamedValues &params, const Change &change)> applyChange = {};
    // Optional check before any change is applied, e.g. a right; throw AccessDenied.
    std::function<void(Session &, const NamedValues &params)> checkApply = {};
};

// A method, registered with named fields:
//     r.addMethod({.name = QStringLiteral("LC_OP_DEL"), .fn = deleteOperation, .flags = Writes});
struct MethodDef {
    QString name;
    MethodFn fn = {};
    int flags = NoFlags; // MethodFlag values
};

// Providers and methods by name, matched without regard to ASCII case. Filled once at start-up,
// read concurrently by every session afterwards.
class Registry {
public:
    using Method = MethodDef;

    void addMethod(MethodDef def);
    void addProvider(ProviderDef def);

    const Method *method(const QString &name) const;
    const ProviderDef *provider(const QString &name) const;

private:
    QHash<QString, Method> m_methods;
    QHash<QString, ProviderDef> m_providers;
};

// Each subject module registers its methods and providers here (modules/modules.cpp).
void registerAllModules(Registry &registry);

QString asciiLower(const QString &s);

// Helpers for module code.
// The argument at index i, Empty when the client passed fewer.
Value arg(const QList<Value> &args, int i);
// An out-argument: the list grows with Empty values when the client passed fewer.
Value &outArg(QList<Value> &args, int i);
// A parameter by name (ASCII case ignored), Empty when absent.
Value param(const NamedValues &params, QStringView name);

} // namespace vl::server

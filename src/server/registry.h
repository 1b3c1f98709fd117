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

// Error answered with code "failed": a method refused with a message for the user.
class MethodFailed : public Error {
public:
    using Error::Error;
};
// Error answered with code "access-denied".
class AccessDenied : public Error {
public:
    using Error::Error;
};

// A server method: arguments by reference (out-values are written into args), returns the result.
using MethodFn = std::function<Value(Session &, QList<Value> &args)>;

// Streams an open result. Providers call begin() once with their fields, then row() per row.
class ProviderOutput {
public:
    virtual ~ProviderOutput() = default;
    virtual void begin(const QList<FieldDesc> &fields) = 0;
    // Writes one row whose cells are the SQL result's columns in field order (fast path).
    virtual void rowFromQuery(const class Rows &rows) = 0;
    virtual void row(const QList<Value> &values) = 0;
    NamedValues outParams; // e.g. "@RETURN_VALUE"
};

struct ProviderDef {
    QString name;
    // Fills the output from the request's parameters ("@id_business" ...). Must check rights.
    std::function<void(Session &, const NamedValues &params, ProviderOutput &out)> open;
    // Applies one change; throws MethodFailed (row refused with its message) or AccessDenied.
    // Null when the provider is read-only (apply is then refused).
    std::function<void(Session &, const NamedValues &params, const Change &change)> applyChange;
};

// Names are matched without regard to ASCII case.
class Registry {
public:
    void addMethod(const QString &name, MethodFn fn, bool beforeLogin = false);
    void addProvider(ProviderDef def);

    const MethodFn *method(const QString &name, bool *beforeLogin = nullptr) const;
    const ProviderDef *provider(const QString &name) const;

private:
    struct MethodEntry {
        MethodFn fn;
        bool beforeLogin = false;
    };
    QHash<QString, MethodEntry> m_methods;
    QHash<QString, ProviderDef> m_providers;
};

// Each subject module registers its methods and providers here (login, groups, ...).
void registerAllModules(Registry &registry);

} // namespace vl::server

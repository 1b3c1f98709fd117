// The session transaction that a client opens around a save of several calls.
#include "modules.h"

#include "registry.h"
#include "session.h"

namespace vl::server {

void registerTransactionModule(Registry &r)
{
    r.addMethod({.name = QStringLiteral("BeginTruns"), .fn = [](Session &s, QList<Value> &) {
                     s.beginClientTransaction();
                     return Value::null();
                 }});
    r.addMethod({.name = QStringLiteral("CommitTrans"), .fn = [](Session &s, QList<Value> &) {
                     s.commitClientTransaction();
                     return Value::null();
                 }});
    // Also fine without an open transaction: clients call it on every error path.
    r.addMethod({.name = QStringLiteral("RollbackTrans"), .fn = [](Session &s, QList<Value> &) {
                     s.rollbackClientTransaction();
                     return Value::null();
                 }});
}

} // namespace vl::server

// Shared pieces of the catalogue modules: object kinds, rights, business scopes, the groups a
// restricted user may see, and argument checks.
#pragma once

#include "codes.h"
#include "db.h"
#include "registry.h"
#include "session.h"

#include <QList>
#include <QString>

#include <optional>

namespace vl::server::catalogue {

// Rights that let a user read a kind of catalogue data in a business (any one suffices).
inline const QList<int> kAccountRead = {RightFinOper};
inline const QList<int> kWarehouseRead = {RightWareOper, RightOrderCosting};
inline const QList<int> kManufactureRead = {RightWareOper};
inline const QList<int> kCounteragentRead = {RightWareOper, RightFinOper, RightServicesOper};
inline const QList<int> kGoodsRead = {RightWareOper, RightOrderCosting};
// The rights of the operation kinds: any of them opens what all operations share.
inline const QList<int> kOperationRights = {RightWareOper, RightFinOper, RightServicesOper, RightOffsetOper};

// Group kinds as the group methods number them; counteragent groups share the table under 5.
enum GroupKind { Accounts = 0, Representatives = 1, Manufactures = 2, Warehouses = 3, Counteragents = 5 };

struct KindInfo {
    int kind;
    QString objectTable; // the table of the kind's objects, each with business_id and group_id
    QList<int> readRights;
    bool nested;     // groups have parents
    bool restricted; // a restricted user sees only the groups given to him (and what is in them)
};
// Null for a kind number that no group kind has.
const KindInfo *kindInfo(qint64 kind);
const KindInfo &kindInfo(GroupKind kind);

// An integer id from a client value: nullopt for Empty and Null; MethodFailed for a value that
// is not an integer.
std::optional<qint64> optionalId(const Value &v, const QString &what);
// An id that must be given.
qint64 requiredId(const Value &v, const QString &what);
// A Boolean filter parameter: nullopt for Empty and Null.
std::optional<bool> optionalBool(const Value &v);

// A trimmed name that is not empty and fits the column; MethodFailed otherwise.
QString checkedName(const Value &v, int maxLength, const QString &emptyMessage = QString());
// Trimmed optional text (Null when empty after trimming) that fits the column.
Value optionalText(const Value &v, int maxLength, const QString &label);
// The case-folded form that name_key columns hold.
QString nameKey(const QString &name);
// A LIKE pattern matching the text anywhere, with the text's own % _ and \ escaped (ESCAPE '\').
QString containsPattern(const QString &text);

bool hasAnyRight(Session &s, const QList<int> &rights, const Value &business);
// AccessDenied naming the first right when the user holds none of them in the business.
void requireAnyRight(Session &s, const QList<int> &rights, const Value &business);
// Catalogue edits in a business: the catalogue edit right and one of the kind's read rights.
void requireEdit(Session &s, const QList<int> &readRights, qint64 business);

// A WHERE condition limiting a business column to what a provider's "@id_business" asks for:
// a business (the user must hold one of the rights there, else AccessDenied); Null, Empty or -13
// for every business where he holds one; any other negative value for none.
struct Scope {
    QString sql; // e.g. "w.business_id = ?"
    QList<Value> params;
};
Scope businessScope(Session &s, const Value &business, const QList<int> &rights, const QString &column);

// A subquery "(...)" listing the ids of the groups given to the session's user and their
// descendants; one parameter (the user id) in the returned list.
QString availableGroupsSql();
bool isGroupAvailable(Session &s, qint64 group);
// Whether the restricted-user rules apply to this kind for the session's user.
bool limitsGroups(Session &s, const KindInfo &k);

// Business of an existing group of the kind; nullopt when there is none.
std::optional<qint64> groupBusiness(Db &db, int kind, qint64 group);
// A group for an object of the kind in the business: Null for no group; MethodFailed when the
// group is not of that kind or business.
Value checkedGroup(Session &s, const KindInfo &k, qint64 business, const Value &group);

// The provider's result parameter, always 0 here.
void setReturnValue(ProviderOutput &out);

// A "LastUpdated" stamp as the clients take it: the milliseconds as 8 big-endian bytes.
QByteArray lastUpdatedBytes(qint64 ms);

// Runs a write that unique indexes guard. Another session may have committed the same name
// between our checks and our statement: the index refuses it, and `recheck` runs the checks
// again, so that the user gets their message instead of a database error.
template <typename F, typename Recheck>
auto guardedUnique(Db &db, F &&write, Recheck &&recheck)
{
    try {
        return inTransaction(db, std::forward<F>(write));
    } catch (const DbError &) {
        recheck();
        throw;
    }
}

// The parts of the module, each registering its providers and methods.
void registerGroups(Registry &r);
void registerObjects(Registry &r);
void registerCounteragents(Registry &r);
void registerGoods(Registry &r);
void registerCounteragentProps(Registry &r);
void registerGoodsProps(Registry &r);

inline FieldDesc field(const char16_t *name, FieldType type, int size = 0, bool readOnly = false)
{
    return FieldDesc{QString::fromUtf16(name), type, size, readOnly, false};
}

} // namespace vl::server::catalogue

/*
 * Shared helpers of the catalogue modules: a table of the five group kinds with their table names
 * and read rights, and conversion of client values into ids, names and optional texts under the
 * server's length rules. They also build case-folded name keys and LIKE patterns, check rights per
 * business, and give SQL fragments that limit queries to a user's businesses or to his groups and
 * their descendants. The validation helpers throw MethodFailed with a message for the client, so
 * callers run them before writing. registerCatalogueModule registers the module's six parts in a
 * fixed order.
 */
#include "catalogue_common.h"

#include "modules.h"

#include <QtEndian>

namespace vl::server::catalogue {

namespace {

const KindInfo kKinds[] = {
    {Accounts, QStringLiteral("accounts"), kAccountRead, true, true},
    {Representatives, QStringLiteral("representatives"), kCounteragentRead, false, false},
    {Manufactures, QStringLiteral("manufactures"), kManufactureRead, false, false},
    {Warehouses, QStringLiteral("warehouses"), kWarehouseRead, false, false},
    {Counteragents, QStringLiteral("contr_agents"), kCounteragentRead, false, true},
};

// Function codes are the server's own constants, never client input: safe inside SQL text.
QString codeList(const QList<int> &codes)
{
    QStringList parts;
    for (int c : codes)
        parts << QString::number(c);
    return parts.join(u", ");
}

} // namespace

// Linear search over the five entries; nullptr for an unknown kind. The GroupKind overload
// dereferences the result without a check.
const KindInfo *kindInfo(qint64 kind)
{
    for (const KindInfo &k : kKinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

const KindInfo &kindInfo(GroupKind kind)
{
    return *kindInfo(qint64(kind));
}

// Null or empty gives nullopt. Integers pass as they are. A float must be integral and within
// ±9e15 (12.0 gives 12, 12.5 throws). Text is trimmed and parsed (" 7 " gives 7). Anything else
// throws with the label `what`.
std::optional<qint64> optionalId(const Value &v, const QString &what)
{
    if (v.isNullOrEmpty())
        return std::nullopt;
    switch (v.type()) {
    case ValueType::Int: return v.toInt();
    case ValueType::Float: {
        const double d = v.toDouble();
        if (d >= -9.0e15 && d <= 9.0e15 && d == double(qint64(d)))
            return qint64(d);
        break;
    }
    case ValueType::Text: {
        bool ok = false;
        const qint64 i = v.textPtr()->trimmed().toLongLong(&ok);
        if (ok)
            return i;
        break;
    }
    default: break;
    }
    throw MethodFailed(QStringLiteral("Неверное значение \"%1\": %2").arg(what, v.toString()));
}

qint64 requiredId(const Value &v, const QString &what)
{
    const auto id = optionalId(v, what);
    if (!id)
        throw MethodFailed(QStringLiteral("Не указано значение \"%1\"").arg(what));
    return *id;
}

std::optional<bool> optionalBool(const Value &v)
{
    if (v.isNullOrEmpty())
        return std::nullopt;
    return v.toBool();
}

QString checkedName(const Value &v, int maxLength, const QString &emptyMessage)
{
    const QString name = v.toString().trimmed();
    if (name.isEmpty())
        throw MethodFailed(emptyMessage.isEmpty() ? QStringLiteral("Не введено название") : emptyMessage);
    if (name.size() > maxLength)
        throw MethodFailed(QStringLiteral("Название длиннее %1 символов").arg(maxLength));
    return name;
}

// The result is trimmed; a blank text gives Null rather than an empty string, and the length check
// counts the trimmed text.
Value optionalText(const Value &v, int maxLength, const QString &label)
{
    const QString text = v.toString().trimmed();
    if (text.isEmpty())
        return Value::null();
    if (text.size() > maxLength)
        throw MethodFailed(QStringLiteral("Поле \"%1\" длиннее %2 символов").arg(label).arg(maxLength));
    return text;
}

QString nameKey(const QString &name)
{
    return name.trimmed().toCaseFolded();
}

QString containsPattern(const QString &text)
{
    QString p;
    p.reserve(text.size() + 2);
    p += u'%';
    for (const QChar c : nameKey(text)) {
        if (c == u'%' || c == u'_' || c == u'\\')
            p += u'\\';
        p += c;
    }
    p += u'%';
    return p;
}

bool hasAnyRight(Session &s, const QList<int> &rights, const Value &business)
{
    for (int r : rights)
        if (s.hasRight(r, business))
            return true;
    return false;
}

// When no right matches, requireRight on the first right throws, so `rights` must not be empty.
void requireAnyRight(Session &s, const QList<int> &rights, const Value &business)
{
    if (!hasAnyRight(s, rights, business))
        s.requireRight(rights.first(), business); // throws with the function's name
}

void requireEdit(Session &s, const QList<int> &readRights, qint64 business)
{
    s.requireRight(RightCatalogueEdit, business);
    requireAnyRight(s, readRights, business);
}

// A business id of 0 or more checks the rights and matches that business only. Another negative id
// matches nothing, except GroupUndefined. Null or GroupUndefined matches every business where the
// user has any of the rights, either for all businesses (a Null business_id) or for that one.
Scope businessScope(Session &s, const Value &business, const QList<int> &rights, const QString &column)
{
    const auto id = optionalId(business, QStringLiteral("@id_business"));
    if (id && *id >= 0) {
        requireAnyRight(s, rights, *id);
        return {column + QStringLiteral(" = ?"), {*id}};
    }
    if (id && *id != GroupUndefined)
        return {QStringLiteral("1 = 0"), {}};
    return {column
                + QStringLiteral(" IN (SELECT b.id FROM businesses b WHERE EXISTS (SELECT 1 FROM user_rights r "
                                 "WHERE r.user_id = ? AND r.function_code IN (%1) "
                                 "AND (r.business_id IS NULL OR r.business_id = b.id)))")
                      .arg(codeList(rights)),
            {s.userId()}};
}

QString availableGroupsSql()
{
    // The groups given to the user plus all their descendants through parent_id; UNION drops
    // repeats. The only parameter is the user id.
    return QStringLiteral("(WITH RECURSIVE avail(id) AS (SELECT group_id FROM user_groups WHERE user_id = ? "
                          "UNION SELECT g.id FROM lc_groups g JOIN avail a ON g.parent_id = a.id) "
                          "SELECT id FROM avail)");
}

bool isGroupAvailable(Session &s, qint64 group)
{
    // The parameters follow the order of the placeholders: the group first, then the user id
    // inside availableGroupsSql.
    return !s.db().scalar(QStringLiteral("SELECT 1 WHERE ? IN ") + availableGroupsSql(), {group, s.userId()}).isNull();
}

bool limitsGroups(Session &s, const KindInfo &k)
{
    return k.restricted && s.isRestricted();
}

std::optional<qint64> groupBusiness(Db &db, int kind, qint64 group)
{
    const Value b =
        db.scalar(QStringLiteral("SELECT business_id FROM lc_groups WHERE id = ? AND kind = ?"), {group, kind});
    if (b.isNull())
        return std::nullopt;
    return b.toInt();
}

Value checkedGroup(Session &s, const KindInfo &k, qint64 business, const Value &group)
{
    const auto id = optionalId(group, QStringLiteral("группа"));
    if (!id || *id < 0)
        return Value::null();
    const auto b = groupBusiness(s.db(), k.kind, *id);
    if (!b)
        throw MethodFailed(QStringLiteral("Группа не найдена"));
    if (*b != business)
        throw MethodFailed(QStringLiteral("Группа относится к другому бизнесу"));
    return *id;
}

void setReturnValue(ProviderOutput &out)
{
    out.setOutParam(QStringLiteral("@RETURN_VALUE"), 0);
}

// The millisecond value as 8 big-endian bytes.
QByteArray lastUpdatedBytes(qint64 ms)
{
    QByteArray b(8, '\0');
    qToBigEndian(ms, b.data());
    return b;
}

} // namespace vl::server::catalogue

namespace vl::server {

void registerCatalogueModule(Registry &registry)
{
    catalogue::registerGroups(registry);
    catalogue::registerObjects(registry);
    catalogue::registerCounteragents(registry);
    catalogue::registerGoods(registry);
    catalogue::registerCounteragentProps(registry);
    catalogue::registerGoodsProps(registry);
}

} // namespace vl::server

// Warehouses, manufactures and money accounts: their lists, adding and renaming them, and the
// look-ups of an object's business and group.
#include "catalogue_common.h"

namespace vl::server::catalogue {

namespace {

// Used both as the width of the list's Name field and as the limit checkedName applies when adding
// and editing. It matches the VARCHAR(50) name columns of the three tables.
constexpr int kObjectNameLength = 50;

// Describes one kind of object for the shared list, lookup, add and edit code: its KindInfo (table
// and rights), the field names the client expects for its id and group, whether rows carry a
// disabled flag, and the messages it fails with. Each accessor below builds its instance once as a
// function-local static and returns a reference, so the reference stays valid for as long as
// registerKind's stored lambdas call it.
struct ObjectKind {
    const KindInfo &kind;
    const char16_t *idField;
    const char16_t *groupField;
    // When true, the list gets a Disabled field and selects o.disabled as its last column. Of the
    // three kinds only accounts set it, matching the schema, where only the accounts table has
    // that column.
    bool hasDisabled;
    QString notFoundText;
    // Thrown by addObject when a restricted user names no group, or names one outside his
    // available groups.
    QString restrictedAddText;
};

const ObjectKind &warehouses()
{
    static const ObjectKind k{kindInfo(Warehouses),
                              u"id_Warehouse",
                              u"id_Warehouse_Group",
                              false,
                              QStringLiteral("Склад не найден"),
                              QString()};
    return k;
}

const ObjectKind &manufactures()
{
    static const ObjectKind k{kindInfo(Manufactures),
                              u"id_Manufact",
                              u"id_Manufact_Group",
                              false,
                              QStringLiteral("Производство не найдено"),
                              QString()};
    return k;
}

const ObjectKind &accounts()
{
    // The group field here is spelled Id_Acc_Group, with a capital I, unlike the other two kinds;
    // the list field carries exactly this name.
    static const ObjectKind k{kindInfo(Accounts),
                              u"id_Acc",
                              u"Id_Acc_Group",
                              true,
                              QStringLiteral("Счет не найден"),
                              QStringLiteral("Вы можете создавать счета только в доступных вам группах.")};
    return k;
}

// Streams the objects of one kind as a dataset. The field list and the SELECT columns are in the
// same order (id, business, name, business name, id_main, group, group name, then disabled for
// accounts), so a change to one must be made to the other. The business filter comes from
// businessScope, the group filter from @id_Group, and a restricted user is further limited to his
// available groups.
void openList(Session &s, const NamedValues &params, ProviderOutput &out, const ObjectKind &ok)
{
    QList<FieldDesc> fields{
        field(ok.idField, FieldType::Integer, 0, true),       field(u"id_business", FieldType::Integer),
        field(u"Name", FieldType::String, kObjectNameLength), field(u"BusinessName", FieldType::String, 50, true),
        field(u"ID_Main", FieldType::Integer, 0, true),       field(ok.groupField, FieldType::Integer),
        field(u"GroupName", FieldType::String, 255, true),
    };
    if (ok.hasDisabled)
        fields << field(u"Disabled", FieldType::Boolean);
    out.begin(fields);
    setReturnValue(out);

    const KindInfo &k = ok.kind;
    const Scope scope = businessScope(s, param(params, u"@ID_Business"), k.readRights, QStringLiteral("o.business_id"));
    QString sql = QStringLiteral("SELECT o.id, o.business_id, o.name, b.name, o.id_main, o.group_id, g.name%1 "
                                 "FROM %2 o JOIN businesses b ON b.id = o.business_id "
                                 "LEFT JOIN lc_groups g ON g.id = o.group_id WHERE ")
                      .arg(ok.hasDisabled ? QStringLiteral(", o.disabled") : QString(), k.objectTable)
                  + scope.sql;
    // Bound values must follow the order of the ? placeholders in sql: the scope's values first,
    // then the group id, then the user id.
    QList<Value> args = scope.params;

    // GroupNone is tested first and selects objects without a group. Without @id_Group there is no
    // group filter; a non-negative id selects that group; GroupFullList adds no filter; any other
    // negative value matches nothing.
    const auto group = optionalId(param(params, u"@id_Group"), QStringLiteral("@id_Group"));
    if (group && *group == GroupNone) {
        sql += QStringLiteral(" AND o.group_id IS NULL");
    } else if (group && *group >= 0) {
        sql += QStringLiteral(" AND o.group_id = ?");
        args << *group;
    } else if (group && *group != GroupFullList) {
        // An always-false condition yields an empty list while leaving the rest of the query
        // unchanged.
        sql += QStringLiteral(" AND 1 = 0");
    }
    if (limitsGroups(s, k)) {
        // Objects without a group are outside every group given to him.
        sql += QStringLiteral(" AND o.group_id IN ") + availableGroupsSql();
        args << s.userId();
    }
    // The id breaks ties between objects with the same name, so the order is stable.
    sql += QStringLiteral(" ORDER BY o.name, o.id");
    out.streamQuery(s.db(), sql, args);
}

// What the checks need from a stored object: its business, its group (Null when it has none) and
// whether id_main is set.
struct ObjectRow {
    qint64 business = 0;
    Value group;
    bool fromMain = false;
};

std::optional<ObjectRow> loadObject(Db &db, const KindInfo &k, qint64 id)
{
    auto rows =
        db.query(QStringLiteral("SELECT business_id, group_id, id_main FROM %1 WHERE id = ?").arg(k.objectTable), {id});
    // No row means no such object; each caller decides whether that is a 0 answer or an error.
    if (!rows->next())
        return std::nullopt;
    return ObjectRow{rows->int64(0), rows->value(1, FieldType::LargeInt), !rows->isNull(2)};
}

// An unrestricted user sees every object. A restricted one sees only objects whose group is among
// his available groups, so an object without a group is hidden from him.
bool visibleToUser(Session &s, const KindInfo &k, const ObjectRow &o)
{
    return !limitsGroups(s, k) || (!o.group.isNull() && isGroupAvailable(s, o.group.toInt()));
}

// (object, out business, out group) -> 1 when found.
Value lookup(Session &s, QList<Value> &args, const ObjectKind &ok)
{
    // A missing id, an unknown object and an object hidden by the group limit all answer 0 and
    // leave the out-arguments untouched.
    const auto id = optionalId(arg(args, 0), QStringLiteral("объект"));
    if (!id)
        return 0;
    const auto o = loadObject(s.db(), ok.kind, *id);
    if (!o)
        return 0;
    // The right in the object's business is demanded before visibility is judged.
    requireAnyRight(s, ok.kind.readRights, o->business);
    if (!visibleToUser(s, ok.kind, *o))
        return 0;
    outArg(args, 1) = o->business;
    outArg(args, 2) = o->group;
    return 1;
}

// (name, business, group) -> the new id.
Value addObject(Session &s, QList<Value> &args, const ObjectKind &ok)
{
    const KindInfo &k = ok.kind;
    const auto business = optionalId(arg(args, 1), QStringLiteral("бизнес"));
    // A missing or negative business id is refused before any right or existence check.
    if (!business || *business < 0)
        throw MethodFailed(QStringLiteral("Не указан бизнес"));
    requireEdit(s, k.readRights, *business);
    if (s.db().scalar(QStringLiteral("SELECT id FROM businesses WHERE id = ?"), {*business}).isNull())
        throw MethodFailed(QStringLiteral("Бизнес не найден"));
    const QString name = checkedName(arg(args, 0), kObjectNameLength);
    const Value group = checkedGroup(s, k, *business, arg(args, 2));
    // A restricted user must place the new object in one of his available groups; a Null group is
    // refused for him.
    if (limitsGroups(s, k) && (group.isNull() || !isGroupAvailable(s, group.toInt())))
        throw MethodFailed(ok.restrictedAddText);
    // The checked name and group are written back into the arguments, so the caller gets the
    // values that were stored.
    outArg(args, 0) = name;
    outArg(args, 2) = group;
    // The new id comes from RETURNING. Only business_id, name and group_id are set, so id_main
    // stays Null and editObject will accept the object.
    return s.db().insertId(
        QStringLiteral("INSERT INTO %1 (business_id, name, group_id) VALUES (?, ?, ?) RETURNING id").arg(k.objectTable),
        {*business, name, group});
}

// (object, name, group) -> 1 when saved.
Value editObject(Session &s, QList<Value> &args, const ObjectKind &ok)
{
    const KindInfo &k = ok.kind;
    const qint64 id = requiredId(arg(args, 0), QStringLiteral("объект"));
    const auto o = loadObject(s.db(), k, id);
    if (!o)
        throw MethodFailed(ok.notFoundText);
    requireEdit(s, k.readRights, o->business);
    // Objects with id_main set are refused. Rows added by addObject leave id_main Null and so stay
    // editable.
    if (o->fromMain)
        throw MethodFailed(QStringLiteral("Объект получен из другой базы: изменять его нельзя"));
    const QString name = checkedName(arg(args, 1), kObjectNameLength);
    const Value group = checkedGroup(s, k, o->business, arg(args, 2));
    // For a restricted user, both the current group and the new one must be available. He can
    // neither edit an object he cannot see nor move one out of his groups or out of every group.
    if (limitsGroups(s, k) && (!visibleToUser(s, k, *o) || group.isNull() || !isGroupAvailable(s, group.toInt())))
        throw MethodFailed(QStringLiteral("Вы можете изменять только объекты доступных вам групп."));
    outArg(args, 1) = name;
    outArg(args, 2) = group;
    s.db().exec(QStringLiteral("UPDATE %1 SET name = ?, group_id = ? WHERE id = ?").arg(k.objectTable),
                {name, group, id});
    return 1;
}

// Registers the four entry points of a kind. The accessor is stored as a function pointer and
// called on each request, and it returns the same static ObjectKind each time. With prefix LC_WH
// the methods are LC_WH_Add and LC_WH_Edit; both carry the Writes flag, while the provider and the
// lookup do not.
void registerKind(Registry &r, const QString &provider, const QString &lookupName, const QString &prefix,
                  const ObjectKind &(*kind)())
{
    r.addProvider({.name = provider,
                   .open = [kind](Session &s, const NamedValues &p, ProviderOutput &o) { openList(s, p, o, kind()); }});
    r.addMethod({.name = lookupName, .fn = [kind](Session &s, QList<Value> &a) { return lookup(s, a, kind()); }});
    r.addMethod({.name = prefix + QStringLiteral("_Add"),
                 .fn = [kind](Session &s, QList<Value> &a) { return addObject(s, a, kind()); },
                 .flags = Writes});
    r.addMethod({.name = prefix + QStringLiteral("_Edit"),
                 .fn = [kind](Session &s, QList<Value> &a) { return editObject(s, a, kind()); },
                 .flags = Writes});
}

} // namespace

void registerObjects(Registry &r)
{
    registerKind(r, QStringLiteral("dsWHList"), QStringLiteral("UNSel_WHBsn"), QStringLiteral("LC_WH"), warehouses);
    registerKind(r, QStringLiteral("dsMNList"), QStringLiteral("UNSel_ManufBsn"), QStringLiteral("LC_MN"),
                 manufactures);
    registerKind(r, QStringLiteral("dsAccList"), QStringLiteral("UNSel_AccBsn"), QStringLiteral("LC_Acc"), accounts);
}

} // namespace vl::server::catalogue

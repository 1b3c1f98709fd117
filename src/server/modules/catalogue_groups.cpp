// Groups of warehouses, manufactures, accounts, representatives and counteragents: the tree
// providers, creating, renaming, re-parenting and deleting groups, and moving objects into them.
#include "catalogue_common.h"

namespace vl::server::catalogue {

namespace {

const QString kNameTaken = QStringLiteral("Группа с таким название уже существует");
const QString kGroupNotFound = QStringLiteral("Группа не найдена");
const QString kOnlyInsideAvailable = QStringLiteral("Вы можете изменять только группы внутри доступных вам групп.");
const QString kOnlyIntoAvailable = QStringLiteral("Вы можете помещать объекты только в доступные вам группы.");
// Shared limit for group names: used by `checkedName` and as the width of the Name column in the
// tree providers.
constexpr int kGroupNameLength = 255;

// The kind must be a required id that `kindInfo` knows; any other value fails with its own text in
// the message.
const KindInfo &requireKind(const Value &v)
{
    const KindInfo *k = kindInfo(requiredId(v, QStringLiteral("вид группы")));
    if (!k)
        throw MethodFailed(QStringLiteral("Неизвестный вид группы: %1").arg(v.toString()));
    return *k;
}

// `parent` is empty for a top-level group and for kinds without nesting.
struct GroupRow {
    qint64 id = 0;
    qint64 business = 0;
    std::optional<qint64> parent;
};

std::optional<GroupRow> loadGroup(Db &db, int kind, qint64 id)
{
    // Filtering by `kind` too means an id belonging to a group of another kind counts as not
    // found.
    auto rows = db.query(QStringLiteral("SELECT id, business_id, parent_id FROM lc_groups WHERE id = ? AND kind = ?"),
                         {id, kind});
    if (!rows->next())
        return std::nullopt;
    GroupRow g{rows->int64(0), rows->int64(1), std::nullopt};
    if (!rows->isNull(2))
        g.parent = rows->int64(2);
    while (rows->next()) {}
    return g;
}

// An absent id and an unknown group give the same `kGroupNotFound` error.
GroupRow requireGroup(Db &db, int kind, const Value &id)
{
    const auto gid = optionalId(id, QStringLiteral("группа"));
    if (!gid)
        throw MethodFailed(kGroupNotFound);
    const auto g = loadGroup(db, kind, *gid);
    if (!g)
        throw MethodFailed(kGroupNotFound);
    return *g;
}

// Used when adding, where no existing row supplies the business, so a caller-given business id is
// checked here.
void requireBusinessExists(Db &db, qint64 business)
{
    if (db.scalar(QStringLiteral("SELECT id FROM businesses WHERE id = ?"), {business}).isNull())
        throw MethodFailed(QStringLiteral("Бизнес не найден"));
}

// Names are unique per kind and business, and for nested groups among the siblings.
// exclude: the group being renamed, 0 for none.
bool nameTaken(Db &db, const KindInfo &k, qint64 business, std::optional<qint64> parent, const QString &name,
               qint64 exclude)
{
    // For nested kinds the sibling condition is added. For example, parent 5 and exclude 0 give
    // params {kind, business, key, 5}; a top-level group uses `parent_id IS NULL` instead. For
    // flat kinds `parent` is ignored.
    QString sql = QStringLiteral("SELECT 1 FROM lc_groups WHERE kind = ? AND business_id = ? AND name_key = ?");
    QList<Value> params{k.kind, business, nameKey(name)};
    if (k.nested) {
        if (parent) {
            sql += QStringLiteral(" AND parent_id = ?");
            params << *parent;
        } else {
            sql += QStringLiteral(" AND parent_id IS NULL");
        }
    }
    // Only a positive id is excluded, so 0 (as from `checkName` with no group) matches every
    // group.
    if (exclude > 0) {
        sql += QStringLiteral(" AND id <> ?");
        params << exclude;
    }
    return !db.scalar(sql, params).isNull();
}

// The parent argument of nested groups: Null, Empty or a negative id is the top level.
std::optional<qint64> parentFromArg(Db &db, const KindInfo &k, qint64 business, const Value &v)
{
    // For kinds without nesting, the argument is ignored and the group stays top-level.
    if (!k.nested)
        return std::nullopt;
    const auto id = optionalId(v, QStringLiteral("родительская группа"));
    if (!id || *id < 0)
        return std::nullopt;
    // The parent is looked up within the same kind, so a group of another kind is reported as not
    // found.
    const auto b = groupBusiness(db, k.kind, *id);
    if (!b)
        throw MethodFailed(QStringLiteral("Родительская группа не найдена"));
    if (*b != business)
        throw MethodFailed(QStringLiteral("Родительская группа относится к другому бизнесу"));
    return id;
}

// Whether `candidate` is `group` itself or lies below it.
bool isSelfOrDescendant(Db &db, qint64 group, qint64 candidate)
{
    // The recursive query starts at `candidate` and climbs through `parent_id`, collecting it and
    // all its ancestors; the answer is true if `group` is among them. For example, for group 3 and
    // candidate 7 with 7→5→3, `up` holds {7, 5, 3}, so the move is refused. UNION drops repeated
    // ids, which stops the recursion on a parent loop.
    return !db.scalar(QStringLiteral("WITH RECURSIVE up(id) AS (SELECT CAST(? AS BIGINT) "
                                     "UNION SELECT g.parent_id FROM lc_groups g JOIN up ON g.id = up.id "
                                     "WHERE g.parent_id IS NOT NULL) SELECT 1 FROM up WHERE id = ?"),
                      {candidate, group})
                .isNull();
}

// A restricted user changes groups only below the groups given to him.
void requireInsideAvailable(Session &s, const KindInfo &k, std::optional<qint64> parent)
{
    // Users not limited by groups always pass. A limited user needs a parent that is available to
    // him, so a top-level location (no parent) is refused for him.
    if (limitsGroups(s, k) && !(parent && isGroupAvailable(s, *parent)))
        throw MethodFailed(kOnlyInsideAvailable);
}

// --- providers ---------------------------------------------------------------------------

enum class TreeShape { Plain, WithShowInRoot, Accounts, Counteragents };

// Shapes add columns: Plain has id, Name and Cnt; WithShowInRoot adds ShowInRoot; Accounts adds
// ShowInRoot and PID; Counteragents adds ShowInRoot and names the id column `id_CAGroup`. Cnt is a
// correlated count of the kind's objects in each group.
void openGroups(Session &s, const NamedValues &params, ProviderOutput &out, const KindInfo &k, TreeShape shape)
{
    QList<FieldDesc> fields{
        field(shape == TreeShape::Counteragents ? u"id_CAGroup" : u"id_Group", FieldType::Integer, 0, true),
        field(u"Name", FieldType::String, kGroupNameLength),
        field(u"Cnt", FieldType::Integer, 0, true),
    };
    if (shape != TreeShape::Plain)
        fields << field(u"ShowInRoot", FieldType::Boolean);
    if (shape == TreeShape::Accounts)
        fields << field(u"PID", FieldType::Integer);
    out.begin(fields);
    setReturnValue(out);

    const bool limited = limitsGroups(s, k);
    // Parameters are appended in the order their `?` marks appear in the SQL: the @isOwn filter
    // inside the count, then the user id of the PID CASE, then kind and scope, then the
    // availability filter. Reordering these blocks would bind the wrong values.
    QList<Value> args;
    QString count = QStringLiteral("SELECT COUNT(*) FROM %1 o WHERE o.group_id = g.id").arg(k.objectTable);
    if (shape == TreeShape::Counteragents) {
        // The @isOwn filter applies only when the parameter is given; it is bound as 1 or 0.
        if (const auto own = optionalBool(param(params, u"@isOwn"))) {
            count += QStringLiteral(" AND o.is_own = ?");
            args << (*own ? 1 : 0);
        }
    }
    QString sql = QStringLiteral("SELECT g.id, g.name, (%1)").arg(count);
    if (shape != TreeShape::Plain)
        sql += QStringLiteral(", g.show_in_root");
    if (shape == TreeShape::Accounts) {
        // A restricted user's tree starts at the groups given to him: their parents are hidden.
        if (limited) {
            // The parent is shown only when it is itself available to the user. Otherwise PID is
            // NULL, and the group appears as a root of his tree.
            sql += QStringLiteral(", CASE WHEN g.parent_id IN %1 THEN g.parent_id END").arg(availableGroupsSql());
            args << s.userId();
        } else {
            sql += QStringLiteral(", g.parent_id");
        }
    }
    // @id_business narrows the rows to one business; `businessScope` checks it against the kind's
    // read rights.
    const Scope scope = businessScope(s, param(params, u"@id_business"), k.readRights, QStringLiteral("g.business_id"));
    sql += QStringLiteral(" FROM lc_groups g WHERE g.kind = ? AND ") + scope.sql;
    args << k.kind << scope.params;
    if (limited) {
        // A limited user sees only the groups available to him, for every shape.
        sql += QStringLiteral(" AND g.id IN ") + availableGroupsSql();
        args << s.userId();
    }
    // `id` breaks ties between equal name keys, so the order is stable.
    sql += QStringLiteral(" ORDER BY g.name_key, g.id");
    out.streamQuery(s.db(), sql, args);
}

// --- methods -----------------------------------------------------------------------------

// Returns -1 when the name is taken, 1 when it is free.
Value checkName(Session &s, const KindInfo &k, const Value &business, QList<Value> &args, int nameIndex,
                const Value &group, const Value &parentArg)
{
    const qint64 bsn = requiredId(business, QStringLiteral("бизнес"));
    // Only a read right is needed, because nothing is written to the database.
    requireAnyRight(s, k.readRights, bsn);
    const QString name = checkedName(arg(args, nameIndex), kGroupNameLength);
    // The checked name is written back into the argument list, so the caller sees the form that is
    // compared.
    outArg(args, nameIndex) = name;
    // With no group given, 0 is used, so no group is excluded from the check.
    const qint64 exclude = optionalId(group, QStringLiteral("группа")).value_or(0);
    // An unknown parent, or a parent in another business, throws instead of answering -1.
    const auto parent = parentFromArg(s.db(), k, bsn, parentArg);
    return nameTaken(s.db(), k, bsn, parent, name, exclude) ? -1 : 1;
}

Value addGroup(Session &s, const KindInfo &k, const Value &business, QList<Value> &args, int nameIndex,
               const Value &showInRoot, const Value &parentArg)
{
    const qint64 bsn = requiredId(business, QStringLiteral("бизнес"));
    // Adding needs the edit right; the business is checked for existence after the rights check.
    requireEdit(s, k.readRights, bsn);
    requireBusinessExists(s.db(), bsn);
    const QString name = checkedName(arg(args, nameIndex), kGroupNameLength);
    outArg(args, nameIndex) = name;
    const auto parent = parentFromArg(s.db(), k, bsn, parentArg);
    // A limited user may add only inside a group available to him, never at the top level.
    requireInsideAvailable(s, k, parent);
    if (nameTaken(s.db(), k, bsn, parent, name, 0))
        throw MethodFailed(kNameTaken);
    // `show_in_root` is stored as 1 or 0; `parent_id` is NULL for top-level groups and for kinds
    // without nesting.
    return s.db().insertId(
        QStringLiteral("INSERT INTO lc_groups (kind, business_id, parent_id, name, name_key, show_in_root) "
                       "VALUES (?, ?, ?, ?, ?, ?) RETURNING id"),
        {k.kind, bsn, parent ? Value(*parent) : Value::null(), name, nameKey(name), showInRoot.toBool() ? 1 : 0});
}

// parentArg Empty keeps the parent (the client passed no parent argument).
Value editGroup(Session &s, const KindInfo &k, const Value &groupArg, QList<Value> &args, int nameIndex,
                const Value &showInRoot, const Value &parentArg)
{
    const GroupRow g = requireGroup(s.db(), k.kind, groupArg);
    // The rights are taken from the group's own business, not from an argument.
    requireEdit(s, k.readRights, g.business);
    const QString name = checkedName(arg(args, nameIndex), kGroupNameLength);
    outArg(args, nameIndex) = name;
    // The current location is checked before any move, so a limited user cannot take a group out
    // of a place he does not control.
    requireInsideAvailable(s, k, g.parent);
    std::optional<qint64> parent = g.parent;
    // An Empty argument keeps the parent; a Null or negative one moves the group to the top level.
    // For a group under 5, Empty keeps 5 and Null makes it top-level.
    if (k.nested && !parentArg.isEmpty()) {
        parent = parentFromArg(s.db(), k, g.business, parentArg);
        // Refuses cycles: moving group 3 under 3 itself, or under its descendant 7, is rejected.
        if (parent && isSelfOrDescendant(s.db(), g.id, *parent))
            throw MethodFailed(QStringLiteral("Группу нельзя поместить в нее саму или в ее подгруппу"));
        // The new location must also be available to a limited user.
        requireInsideAvailable(s, k, parent);
    }
    // Uniqueness is checked among the siblings at the target location, with the group itself
    // excluded.
    if (nameTaken(s.db(), k, g.business, parent, name, g.id))
        throw MethodFailed(kNameTaken);
    // Name, `show_in_root` and parent are always rewritten together. For kinds without nesting,
    // `parent` stays as loaded.
    s.db().exec(
        QStringLiteral("UPDATE lc_groups SET name = ?, name_key = ?, show_in_root = ?, parent_id = ? WHERE id = ?"),
        {name, nameKey(name), showInRoot.toBool() ? 1 : 0, parent ? Value(*parent) : Value::null(), g.id});
    return 1;
}

// Account groups may be deleted with members: the members lose their group and the subgroups
// move up one level. Other groups must be empty.
Value deleteGroup(Session &s, const KindInfo &k, const Value &groupArg)
{
    const GroupRow g = requireGroup(s.db(), k.kind, groupArg);
    requireEdit(s, k.readRights, g.business);
    requireInsideAvailable(s, k, g.parent);
    Db &db = s.db();
    // The branch is chosen by `k.nested`, not by the kind's name. Members are detached, and
    // subgroups move to the deleted group's parent: if group 3 under 1 has child 8, then 8 ends up
    // under 1.
    if (k.nested) {
        db.exec(QStringLiteral("UPDATE %1 SET group_id = NULL WHERE group_id = ?").arg(k.objectTable), {g.id});
        db.exec(QStringLiteral("UPDATE lc_groups SET parent_id = ? WHERE parent_id = ?"),
                {g.parent ? Value(*g.parent) : Value::null(), g.id});
    } else {
        // Any object still in a flat group refuses the delete.
        if (!db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE group_id = ?").arg(k.objectTable), {g.id}).isNull())
            throw MethodFailed(QStringLiteral("В группе есть объекты: удалить ее нельзя"));
    }
    // The users' assignments to the group are removed before the group row itself is deleted.
    db.exec(QStringLiteral("DELETE FROM user_groups WHERE group_id = ?"), {g.id});
    db.exec(QStringLiteral("DELETE FROM lc_groups WHERE id = ?"), {g.id});
    return 1;
}

// Moves an object into a group: 1 when moved. Null and -1 mean no group; the other special
// ids ("Полный список" and the like) move nothing and answer 0.
Value setObjectGroup(Session &s, const KindInfo &k, const Value &objectArg, const Value &groupArg)
{
    Db &db = s.db();
    const qint64 object = requiredId(objectArg, QStringLiteral("объект"));
    auto rows =
        db.query(QStringLiteral("SELECT business_id, group_id FROM %1 WHERE id = ?").arg(k.objectTable), {object});
    if (!rows->next())
        throw MethodFailed(QStringLiteral("Объект не найден"));
    const qint64 business = rows->int64(0);
    const Value current = rows->value(1, FieldType::LargeInt);
    // The cursor is released before the rights check and the further queries.
    rows.reset();

    // Rights are checked in the object's business.
    requireEdit(s, k.readRights, business);
    const auto target = optionalId(groupArg, QStringLiteral("группа"));
    if (target && *target < 0 && *target != GroupNone)
        return 0;
    const Value group = checkedGroup(s, k, business, groupArg);
    // A limited user may only move objects that are already in an available group, and only into
    // another available group. An object with no group, or a move to no group, is refused for him.
    if (limitsGroups(s, k)) {
        if (current.isNull() || !isGroupAvailable(s, current.toInt()) || group.isNull()
            || !isGroupAvailable(s, group.toInt()))
            throw MethodFailed(kOnlyIntoAvailable);
    }
    db.exec(QStringLiteral("UPDATE %1 SET group_id = ? WHERE id = ?").arg(k.objectTable), {group, object});
    return 1;
}

// The counteragent kind's info, shared by the counteragent providers and methods.
const KindInfo &caKind()
{
    return kindInfo(Counteragents);
}

} // namespace

// Registers five tree providers, one per kind. The `xxx_` methods take the kind as argument 0, so
// their other arguments start at 1. The counteragent-only methods fix the kind, start at argument
// 0 and pass no parent argument.
void registerGroups(Registry &r)
{
    r.addProvider(
        {.name = QStringLiteral("dsWHGroup"), .open = [](Session &s, const NamedValues &p, ProviderOutput &o) {
             openGroups(s, p, o, kindInfo(Warehouses), TreeShape::WithShowInRoot);
         }});
    r.addProvider(
        {.name = QStringLiteral("dsMNGroup"), .open = [](Session &s, const NamedValues &p, ProviderOutput &o) {
             openGroups(s, p, o, kindInfo(Manufactures), TreeShape::WithShowInRoot);
         }});
    r.addProvider(
        {.name = QStringLiteral("dsReprGroup"), .open = [](Session &s, const NamedValues &p, ProviderOutput &o) {
             openGroups(s, p, o, kindInfo(Representatives), TreeShape::Plain);
         }});
    r.addProvider(
        {.name = QStringLiteral("dsAccGroup"), .open = [](Session &s, const NamedValues &p, ProviderOutput &o) {
             openGroups(s, p, o, kindInfo(Accounts), TreeShape::Accounts);
         }});
    r.addProvider(
        {.name = QStringLiteral("dsCAGroup"), .open = [](Session &s, const NamedValues &p, ProviderOutput &o) {
             openGroups(s, p, o, caKind(), TreeShape::Counteragents);
         }});

    // (kind, business, name, Null or group id[, parent]) -> -1 when the name is taken.
    r.addMethod({.name = QStringLiteral("xxx_Group_Check_v2"), .fn = [](Session &s, QList<Value> &a) {
                     // Name at index 2, the group to exclude at 3, the parent at 4.
                     return checkName(s, requireKind(arg(a, 0)), arg(a, 1), a, 2, arg(a, 3), arg(a, 4));
                 }});
    // (kind, business, name, show-in-root[, parent]) -> new group id.
    r.addMethod({.name = QStringLiteral("xxx_Group_Add_v2"),
                 .fn =
                     [](Session &s, QList<Value> &a) {
                         return addGroup(s, requireKind(arg(a, 0)), arg(a, 1), a, 2, arg(a, 3), arg(a, 4));
                     },
                 .flags = Writes});
    // (kind, group, name, show-in-root[, parent]) -> 1.
    r.addMethod({.name = QStringLiteral("xxx_Group_Edit_v2"),
                 .fn =
                     [](Session &s, QList<Value> &a) {
                         return editGroup(s, requireKind(arg(a, 0)), arg(a, 1), a, 2, arg(a, 3), arg(a, 4));
                     },
                 .flags = Writes});
    // (kind, group) -> 1.
    r.addMethod({.name = QStringLiteral("xxx_Group_Del_v2"),
                 .fn = [](Session &s, QList<Value> &a) { return deleteGroup(s, requireKind(arg(a, 0)), arg(a, 1)); },
                 .flags = Writes});
    // (kind, object, group) -> 1 when moved.
    r.addMethod({.name = QStringLiteral("xxx_SetGrp"),
                 .fn = [](Session &s,
                          QList<Value> &a) { return setObjectGroup(s, requireKind(arg(a, 0)), arg(a, 1), arg(a, 2)); },
                 .flags = Writes});

    // Counteragent groups: (business, name, -1 or group id) -> -1 when taken.
    r.addMethod({.name = QStringLiteral("UN_Check_CAGroup"), .fn = [](Session &s, QList<Value> &a) {
                     // Name at index 1, the group to exclude at 2; no parent is passed.
                     return checkName(s, caKind(), arg(a, 0), a, 1, arg(a, 2), Value());
                 }});
    // (business, name, show-in-root) -> new id.
    r.addMethod(
        {.name = QStringLiteral("CAGroup_Add"),
         .fn = [](Session &s, QList<Value> &a) { return addGroup(s, caKind(), arg(a, 0), a, 1, arg(a, 2), Value()); },
         .flags = Writes});
    // (group, name, show-in-root) -> 1.
    r.addMethod(
        {.name = QStringLiteral("CAGroup_Edit"),
         .fn = [](Session &s, QList<Value> &a) { return editGroup(s, caKind(), arg(a, 0), a, 1, arg(a, 2), Value()); },
         .flags = Writes});
    // (group) -> 1.
    r.addMethod({.name = QStringLiteral("CAGroup_Del"),
                 .fn = [](Session &s, QList<Value> &a) { return deleteGroup(s, caKind(), arg(a, 0)); },
                 .flags = Writes});
    // (counteragent, group) -> 1 when moved.
    r.addMethod({.name = QStringLiteral("ContrAgentSetGrp"),
                 .fn = [](Session &s, QList<Value> &a) { return setObjectGroup(s, caKind(), arg(a, 0), arg(a, 1)); },
                 .flags = Writes});
    // (group) -> its name; empty for no such group.
    r.addMethod({.name = QStringLiteral("CA_CAGroupGetProp"), .fn = [](Session &s, QList<Value> &a) {
                     // Answers an empty name for a missing or non-positive id, for a group that is
                     // unknown or of another kind, and for a group hidden from a limited user. A
                     // missing read right still throws.
                     const auto id = optionalId(arg(a, 0), QStringLiteral("группа"));
                     if (!id || *id <= 0)
                         return Value(QString());
                     auto rows = s.db().query(
                         QStringLiteral("SELECT business_id, name FROM lc_groups WHERE id = ? AND kind = ?"),
                         {*id, int(Counteragents)});
                     if (!rows->next())
                         return Value(QString());
                     const qint64 business = rows->int64(0);
                     const QString name = rows->text(1);
                     // The cursor is released before the rights check, which may query the
                     // database again.
                     rows.reset();
                     requireAnyRight(s, kCounteragentRead, business);
                     if (limitsGroups(s, caKind()) && !isGroupAvailable(s, *id))
                         return Value(QString());
                     return Value(name);
                 }});
}

} // namespace vl::server::catalogue

// Counteragents and representatives as the navigator and the selectors need them: the two lists
// and the look-ups of an object's business and group.
#include "catalogue_common.h"

namespace vl::server::catalogue {

namespace {

// A Boolean "@Disabled" filter: false hides switched-off rows, true or Null shows every row.
void disabledFilter(const NamedValues &params, const QString &column, QString &sql)
{
    // optionalBool gives nullopt for Empty and Null, so an absent filter adds nothing and only an
    // explicit false appends the condition. The column name is pasted into the text, so callers
    // pass a fixed column and never client input.
    const auto disabled = optionalBool(param(params, u"@Disabled"));
    if (disabled && !*disabled)
        sql += QStringLiteral(" AND %1 = 0").arg(column);
}

// Lists the counteragents of the businesses the scope allows, narrowed by group, switched-off and
// own flags, and, for a restricted user, by the groups available to him. Rows stream straight from
// the query in the order of the field list below.
void openCounteragents(Session &s, const NamedValues &params, ProviderOutput &out)
{
    out.begin({
        field(u"id_ContrAgent", FieldType::AutoInc, 0, true),
        field(u"Name", FieldType::String, 50),
        field(u"id_business", FieldType::Integer),
        field(u"id_CAGroup", FieldType::Integer),
        field(u"isOwn", FieldType::Boolean),
        field(u"Disabled", FieldType::Boolean),
        field(u"BusinessName", FieldType::String, 50, true),
        field(u"CAGroupName", FieldType::String, 50, true),
    });
    setReturnValue(out);

    const KindInfo &k = kindInfo(Counteragents);
    // Throws AccessDenied when "@id_business" names a business where the user has none of the
    // counteragent read rights. The scope's condition opens the WHERE, so every filter after it is
    // appended with AND.
    const Scope scope = businessScope(s, param(params, u"@id_business"), k.readRights, QStringLiteral("c.business_id"));
    QString sql = QStringLiteral("SELECT c.id, c.name, c.business_id, c.group_id, c.is_own, c.disabled, b.name, g.name "
                                 "FROM contr_agents c JOIN businesses b ON b.id = c.business_id "
                                 "LEFT JOIN lc_groups g ON g.id = c.group_id WHERE ")
                  + scope.sql;
    QList<Value> args = scope.params;
    // GroupNone picks counteragents without a group, a non-negative id that group's members, and
    // GroupFullList adds no condition. Any other negative id yields nothing: "1 = 0" keeps the
    // statement valid while matching no row. GroupNone is tested first, so it wins over the other
    // branches.
    const auto group = optionalId(param(params, u"@id_CAGroup"), QStringLiteral("@id_CAGroup"));
    if (group && *group == GroupNone) {
        sql += QStringLiteral(" AND c.group_id IS NULL");
    } else if (group && *group >= 0) {
        sql += QStringLiteral(" AND c.group_id = ?");
        args << *group;
    } else if (group && *group != GroupFullList) {
        sql += QStringLiteral(" AND 1 = 0");
    }
    disabledFilter(params, QStringLiteral("c.disabled"), sql);
    // True binds 1 and false binds 0; Empty or Null leaves own and foreign counteragents alike.
    if (const auto own = optionalBool(param(params, u"@isOwn"))) {
        sql += QStringLiteral(" AND c.is_own = ?");
        args << (*own ? 1 : 0);
    }
    // The subquery carries the user id as its only parameter, and its placeholder is the last in
    // the text, so the id is appended last. A counteragent with Null group_id fails the IN test,
    // so a restricted user never sees ungrouped ones.
    if (limitsGroups(s, k)) {
        sql += QStringLiteral(" AND c.group_id IN ") + availableGroupsSql();
        args << s.userId();
    }
    // id breaks ties between equal folded names, so the order is the same on every call.
    sql += QStringLiteral(" ORDER BY c.name_key, c.id");
    out.streamQuery(s.db(), sql, args);
}

// "@id_ContrAgent": a counteragent's representatives; Null every representative of "@id_Bsn"
// (all the user's businesses when that is Null); -13 those without counteragent; other
// negative values none.
void openRepresentatives(Session &s, const NamedValues &params, ProviderOutput &out)
{
    out.begin({
        field(u"id_Repr", FieldType::AutoInc, 0, true),
        field(u"id_ContrAgent", FieldType::Integer),
        field(u"isJur", FieldType::Boolean),
        field(u"Name", FieldType::String, 255, true),
        field(u"CAName", FieldType::String, 50),
        field(u"Disabled", FieldType::Boolean),
        field(u"Id_Currency", FieldType::Integer),
        field(u"CurrencyName", FieldType::String, 30),
        field(u"id_business", FieldType::Integer, 0, true),
        field(u"ID_Main", FieldType::Integer),
        field(u"NeedSend", FieldType::Boolean),
    });
    setReturnValue(out);

    const KindInfo &k = kindInfo(Representatives);
    // Juridical representatives show r.name. Others show last, first and middle names joined by
    // spaces, with Null parts as empty strings and outer spaces trimmed: "Smith", Null, Null gives
    // "Smith". The LEFT JOIN keeps representatives without a counteragent, with CAName Null.
    QString sql = QStringLiteral("SELECT r.id, r.ca_id, r.is_jur, CASE WHEN r.is_jur <> 0 THEN r.name ELSE "
                                 "TRIM(COALESCE(r.last_name, '') || ' ' || COALESCE(r.first_name, '') || ' ' || "
                                 "COALESCE(r.middle_name, '')) END, "
                                 "c.name, r.disabled, r.currency_id, cur.name, r.business_id, r.id_main, r.need_send "
                                 "FROM representatives r LEFT JOIN contr_agents c ON c.id = r.ca_id "
                                 "LEFT JOIN currencies cur ON cur.id = r.currency_id WHERE ");
    QList<Value> args;
    const auto ca = optionalId(param(params, u"@id_ContrAgent"), QStringLiteral("@id_ContrAgent"));
    if (ca && *ca >= 0) {
        // The counteragent's business decides the right; its representatives share it.
        const Value business =
            s.db().scalar(QStringLiteral("SELECT business_id FROM contr_agents WHERE id = ?"), {*ca});
        // An unknown counteragent gives an empty result rather than an error; the fields are
        // already sent.
        if (business.isNull())
            return;
        requireAnyRight(s, k.readRights, business);
        sql += QStringLiteral("r.ca_id = ?");
        args << *ca;
    } else if (!ca || *ca == GroupUndefined) {
        const Scope scope = businessScope(s, param(params, u"@id_Bsn"), k.readRights, QStringLiteral("r.business_id"));
        sql += scope.sql;
        args << scope.params;
        if (ca)
            sql += QStringLiteral(" AND r.ca_id IS NULL");
    } else {
        return;
    }
    // Only positive group ids filter; zero, negative or absent values are ignored.
    if (const auto group = optionalId(param(params, u"@id_Group"), QStringLiteral("@id_Group")); group && *group > 0) {
        sql += QStringLiteral(" AND r.group_id = ?");
        args << *group;
    }
    disabledFilter(params, QStringLiteral("r.disabled"), sql);
    // The counteragent kind's restriction applies. A representative whose counteragent has no
    // group fails the IN test and is hidden too.
    if (limitsGroups(s, kindInfo(Counteragents))) {
        // Representatives of counteragents outside his groups are hidden with them.
        sql += QStringLiteral(" AND (r.ca_id IS NULL OR c.group_id IN %1)").arg(availableGroupsSql());
        args << s.userId();
    }
    // Column 4 is the computed display name, so juridical and personal names sort together.
    sql += QStringLiteral(" ORDER BY 4, r.id");
    out.streamQuery(s.db(), sql, args);
}

bool counteragentVisible(Session &s, const Value &group)
{
    // Always true when counteragent groups are not limited for this user. Otherwise the
    // counteragent needs a group, and that group must be available to him, so an ungrouped
    // counteragent counts as hidden.
    return !limitsGroups(s, kindInfo(Counteragents)) || (!group.isNull() && isGroupAvailable(s, group.toInt()));
}

// (counteragent, out found flag, out group) -> its business, -1 when not found.
Value counteragentBusiness(Session &s, QList<Value> &args)
{
    // A missing id returns -1 and leaves the out arguments untouched, so callers must not read
    // them on -1.
    const auto id = optionalId(arg(args, 0), QStringLiteral("контрагент"));
    if (!id)
        return -1;
    auto rows = s.db().query(QStringLiteral("SELECT business_id, group_id FROM contr_agents WHERE id = ?"), {*id});
    if (!rows->next())
        return -1;
    const qint64 business = rows->int64(0);
    const Value group = rows->value(1, FieldType::LargeInt);
    // The cursor is released before the checks, which may query the same database.
    rows.reset();
    requireAnyRight(s, kCounteragentRead, business);
    // A counteragent hidden from a restricted user reports -1, the same as a missing one. An
    // existing counteragent in an unreadable business throws instead.
    if (!counteragentVisible(s, group))
        return -1;
    outArg(args, 1) = true;
    outArg(args, 2) = group;
    return business;
}

// (representative, out found flag, out group, out counteragent) -> its business, -1 when not
// found. A representative without counteragent gives -13 as group and counteragent.
Value representativeBusiness(Session &s, QList<Value> &args)
{
    const auto id = optionalId(arg(args, 0), QStringLiteral("представитель"));
    if (!id)
        return -1;
    // The LEFT JOIN still finds a representative without a counteragent; its counteragent and
    // group then come back Null.
    auto rows = s.db().query(QStringLiteral("SELECT r.business_id, r.ca_id, c.group_id FROM representatives r "
                                            "LEFT JOIN contr_agents c ON c.id = r.ca_id WHERE r.id = ?"),
                             {*id});
    if (!rows->next())
        return -1;
    const qint64 business = rows->int64(0);
    const Value ca = rows->value(1, FieldType::LargeInt);
    const Value group = rows->value(2, FieldType::LargeInt);
    rows.reset();
    requireAnyRight(s, kCounteragentRead, business);
    // The group check applies only when a counteragent exists; a representative without one stays
    // visible.
    if (!ca.isNull() && !counteragentVisible(s, group))
        return -1;
    outArg(args, 1) = true;
    outArg(args, 2) = ca.isNull() ? Value(GroupUndefined) : group;
    outArg(args, 3) = ca.isNull() ? Value(GroupUndefined) : ca;
    return business;
}

} // namespace

void registerCounteragents(Registry &r)
{
    r.addProvider({.name = QStringLiteral("dsCAgent"), .open = openCounteragents});
    r.addProvider({.name = QStringLiteral("dsPepr"), .open = openRepresentatives});
    r.addMethod({.name = QStringLiteral("UNSel_CABsn"), .fn = counteragentBusiness});
    r.addMethod({.name = QStringLiteral("UNSel_ReprBsn"), .fn = representativeBusiness});
}

} // namespace vl::server::catalogue

// Counteragent and representative properties: the records of the dialogs, adding and editing
// counteragents with their contacts and comments, and representatives with their bank details.
//
// A restricted user reads and changes only counteragents of the groups given to him, and the
// representatives, contacts and comments of those counteragents.
#include "catalogue_common.h"

#include <QDateTime>

namespace vl::server::catalogue {

namespace {

// Name length limit of a counteragent, used both for the width of the "Name" field in dsCAProp and
// for the check in takeCommon; kLongText is the limit of addresses and descriptions of
// counteragents and representatives.
constexpr int kCaNameLength = 50;
constexpr int kLongText = 2000;

const QString kCaNameTaken = QStringLiteral("Контрагент с таким названием уже существует. Измените его");
const QString kCaNotFound = QStringLiteral("Контрагент не найден");
const QString kReprNotFound = QStringLiteral("Представитель не найден");
const QString kOnlyAvailableCa = QStringLiteral("Вы можете изменять только контрагентов доступных вам групп.");
const QString kOnlyCreateInAvailable =
    QStringLiteral("Вы можете создавать контрагентов только в доступных вам группах.");

// The counteragent entry of the kind table in catalogue_common.cpp, looked up on each call; its
// group restriction flag decides, through limitsGroups, whether a restricted user is limited to
// his groups here.
const KindInfo &caKind()
{
    return kindInfo(Counteragents);
}

// What the right and group checks need of a stored counteragent: the business for the rights, and
// the group for the restricted-user check. The group is a Value so that a counteragent in no group
// keeps a Null group rather than 0.
struct CaRow {
    qint64 id = 0;
    qint64 business = 0;
    Value group;
};

// Returns nullopt when no row has the id. Each check that takes a CaRow reads it from the table,
// never from client values.
std::optional<CaRow> loadCa(Db &db, qint64 id)
{
    auto rows = db.query(QStringLiteral("SELECT business_id, group_id FROM contr_agents WHERE id = ?"), {id});
    if (!rows->next())
        return std::nullopt;
    return CaRow{id, rows->int64(0), rows->value(1, FieldType::LargeInt)};
}

// True for every counteragent unless groups are limited for this session. A restricted user then
// sees only counteragents whose group is in his available set (the groups given to him and all
// their descendants, see availableGroupsSql). A counteragent with no group is hidden from him.
bool caVisible(Session &s, const CaRow &ca)
{
    return !limitsGroups(s, caKind()) || (!ca.group.isNull() && isGroupAvailable(s, ca.group.toInt()));
}

// A counteragent the user may read; nullopt when there is none or it lies outside his groups.
std::optional<CaRow> readableCa(Session &s, qint64 id)
{
    auto ca = loadCa(s.db(), id);
    if (!ca)
        return std::nullopt;
    // The right check comes first and throws, so a user without the read right in that business
    // gets an error. A user with the right who lacks the group gets a quiet nullopt.
    requireAnyRight(s, kCounteragentRead, ca->business);
    if (!caVisible(s, *ca))
        return std::nullopt;
    return ca;
}

// A counteragent the user may change (catalogue edit right in its business, and for a
// restricted user a group given to him).
CaRow editableCa(Session &s, const Value &idArg)
{
    // The id comes as the client sent it: missing, zero and negative ids are reported as "not
    // found", the same as an id with no row.
    const auto id = optionalId(idArg, QStringLiteral("контрагент"));
    if (!id || *id <= 0)
        throw MethodFailed(kCaNotFound);
    const auto ca = loadCa(s.db(), *id);
    if (!ca)
        throw MethodFailed(kCaNotFound);
    // requireEdit needs the catalogue edit right and also one of the counteragent read rights in
    // the counteragent's stored business.
    requireEdit(s, kCounteragentRead, ca->business);
    if (!caVisible(s, *ca))
        throw MethodFailed(kOnlyAvailableCa);
    return *ca;
}

// Compares name_key (trimmed and case-folded, see nameKey), so "Acme " and "ACME" clash. `exclude`
// is the counteragent being edited, so its own row never counts; new ones pass -1, which matches
// no row.
bool caNameTaken(Db &db, qint64 business, const QString &name, qint64 exclude)
{
    return !db.scalar(QStringLiteral("SELECT id FROM contr_agents WHERE business_id = ? AND name_key = ? AND id <> ?"),
                      {business, nameKey(name), exclude})
                .isNull();
}

void requireFreeCaName(Db &db, qint64 business, const QString &name, qint64 exclude)
{
    if (caNameTaken(db, business, name, exclude))
        throw MethodFailed(kCaNameTaken);
}

// A currency id that exists; Null stays Null.
Value checkedCurrency(Db &db, const Value &v)
{
    // Zero and negative ids are treated like an absent currency and give Null; a positive id with
    // no row throws.
    const auto id = optionalId(v, QStringLiteral("валюта"));
    if (!id || *id <= 0)
        return Value::null();
    if (db.scalar(QStringLiteral("SELECT id FROM currencies WHERE id = ?"), {*id}).isNull())
        throw MethodFailed(QStringLiteral("Валюта не найдена"));
    return *id;
}

Value baseCurrency(Db &db)
{
    // The lowest id among currencies flagged as base; Null when none is flagged.
    return db.scalar(QStringLiteral("SELECT MIN(id) FROM currencies WHERE is_base = 1"));
}

// --- counteragent record -------------------------------------------------------------------

void openCaProp(Session &s, const NamedValues &params, ProviderOutput &out)
{
    // The field list is sent before any check, so a missing or unknown id still gives the dialog
    // an empty dataset with all its columns.
    out.begin({
        field(u"id_ContrAgent", FieldType::AutoInc, 0, true),
        field(u"Name", FieldType::String, kCaNameLength),
        field(u"id_business", FieldType::Integer),
        field(u"id_CAGroup", FieldType::Integer),
        field(u"isOwn", FieldType::Boolean),
        field(u"Disabled", FieldType::Boolean),
        field(u"BusinessName", FieldType::String, 50),
        field(u"CAGroupName", FieldType::String, 50),
        field(u"Id_Currency", FieldType::Integer),
        field(u"CurrencyName", FieldType::String, 30),
        field(u"Addr", FieldType::String, kLongText),
        field(u"Descr", FieldType::String, kLongText),
        field(u"ShowInRoot", FieldType::Boolean),
    });
    setReturnValue(out);
    const auto id = optionalId(param(params, u"@id_ContrAgent"), QStringLiteral("@id_ContrAgent"));
    if (!id || *id <= 0)
        return;
    const auto ca = loadCa(s.db(), *id);
    if (!ca)
        return;
    requireAnyRight(s, kCounteragentRead, ca->business);
    // Unlike readableCa, a counteragent outside the user's groups throws AccessDenied here instead
    // of giving an empty dataset.
    if (!caVisible(s, *ca))
        throw AccessDenied(kOnlyAvailableCa);
    // The LEFT JOINs keep the row when the counteragent has no group or no currency; the business
    // is an inner join.
    out.streamQuery(s.db(),
                    QStringLiteral("SELECT c.id, c.name, c.business_id, c.group_id, c.is_own, c.disabled, b.name, "
                                   "g.name, c.currency_id, cur.name, c.addr, c.descr, c.show_in_root "
                                   "FROM contr_agents c JOIN businesses b ON b.id = c.business_id "
                                   "LEFT JOIN lc_groups g ON g.id = c.group_id "
                                   "LEFT JOIN currencies cur ON cur.id = c.currency_id WHERE c.id = ?"),
                    {*id});
}

// The detail rows of a counteragent: its own rows only, for a counteragent the user may read.
std::optional<CaRow> detailOwner(Session &s, const NamedValues &params)
{
    // nullopt for a missing id, an unknown counteragent or one outside the user's groups.
    // openContacts and openComments then stream no rows but keep their field lists.
    const auto id = optionalId(param(params, u"@id_ContrAgent"), QStringLiteral("@id_ContrAgent"));
    if (!id || *id <= 0)
        return std::nullopt;
    return readableCa(s, *id);
}

void openContacts(Session &s, const NamedValues &params, ProviderOutput &out)
{
    out.begin({
        field(u"id_Contact", FieldType::AutoInc, 0, true),
        field(u"id_ContrAgent", FieldType::Integer),
        field(u"FIO", FieldType::String, 255),
        field(u"Post", FieldType::String, 50),
        field(u"Phone", FieldType::String, 50),
        field(u"email", FieldType::String, 50),
    });
    setReturnValue(out);
    if (const auto ca = detailOwner(s, params))
        out.streamQuery(s.db(),
                        QStringLiteral("SELECT id, ca_id, fio, post, phone, email FROM ca_contacts WHERE ca_id = ? "
                                       "ORDER BY id"),
                        {ca->id});
}

void openComments(Session &s, const NamedValues &params, ProviderOutput &out)
{
    out.begin({
        field(u"id_comment", FieldType::AutoInc, 0, true),
        field(u"id_ContrAgent", FieldType::Integer),
        field(u"Comment", FieldType::String, 255),
        field(u"CommentType", FieldType::Integer),
        field(u"DateCreate", FieldType::DateTime, 0, true),
        field(u"id_User", FieldType::Integer),
    });
    setReturnValue(out);
    if (const auto ca = detailOwner(s, params))
        out.streamQuery(s.db(),
                        QStringLiteral("SELECT id, ca_id, comment, comment_type, date_create, user_id "
                                       "FROM ca_comments WHERE ca_id = ? ORDER BY id"),
                        {ca->id});
}

// The counteragent an inserted detail row belongs to: the row's "id_ContrAgent" (stamped by the
// dialog before the apply) or the dataset's parameter.
CaRow insertOwner(Session &s, const NamedValues &params, const Change &c)
{
    // The row's own id_ContrAgent wins, and the dataset parameter is used only when the row has
    // none. editableCa then applies the edit rights and group checks to whichever owner was
    // chosen.
    Value stamped = param(c.newValues, u"id_ContrAgent");
    if (stamped.isNullOrEmpty())
        stamped = param(params, u"@id_ContrAgent");
    return editableCa(s, stamped);
}

// The stored owner of an updated or deleted detail row; a row cannot move to another one.
CaRow storedOwner(Session &s, const QString &table, const char16_t *keyField, const Change &c, qint64 &rowId)
{
    // The key comes from the old values, and the owner is read from the table, so the rights are
    // checked against the stored owner, whatever the client claims. `rowId` is filled for the
    // caller. `table` is only ever a constant of the callers.
    rowId = requiredId(param(c.oldValues, keyField), QString::fromUtf16(keyField));
    const Value owner = s.db().scalar(QStringLiteral("SELECT ca_id FROM %1 WHERE id = ?").arg(table), {rowId});
    // No stored owner means the row has gone since the client read it.
    if (owner.isNull())
        throw MethodFailed(QStringLiteral("Запись изменена или удалена другим пользователем"));
    const CaRow ca = editableCa(s, owner);
    const Value target = param(c.newValues, u"id_ContrAgent");
    // A Null or empty id_ContrAgent in the new values means "unchanged"; any other value must
    // equal the stored owner.
    if (!target.isNullOrEmpty() && optionalId(target, QStringLiteral("id_ContrAgent")) != ca.id)
        throw MethodFailed(QStringLiteral("Запись нельзя перенести к другому контрагенту"));
    return ca;
}

struct ContactValues {
    Value fio, post, phone, email;
};

void takeContact(ContactValues &v, const NamedValues &values)
{
    for (const auto &[name, value] : values) {
        const QString n = name.toLower();
        if (n == u"fio")
            v.fio = value;
        else if (n == u"post")
            v.post = value;
        else if (n == u"phone")
            v.phone = value;
        else if (n == u"email")
            v.email = value;
        else if (n != u"id_contact" && n != u"id_contragent")
            throw MethodFailed(QStringLiteral("Поле \"%1\" не может быть сохранено").arg(name));
    }
    v.fio = optionalText(v.fio, 255, QStringLiteral("Контактное лицо"));
    v.post = optionalText(v.post, 50, QStringLiteral("Должность"));
    v.phone = optionalText(v.phone, 50, QStringLiteral("Телефон"));
    v.email = optionalText(v.email, 50, QStringLiteral("e-mail"));
    if (v.fio.isNull())
        throw MethodFailed(QStringLiteral("Не введено контактное лицо"));
    if (v.phone.isNull() && v.email.isNull())
        throw MethodFailed(QStringLiteral("Не введена контактная информация"));
}

void applyContact(Session &s, const NamedValues &params, const Change &c)
{
    Db &db = s.db();
    if (c.kind == Change::Kind::Insert) {
        // The owner is resolved and checked before the values, so a user without the edit right
        // gets the rights error rather than a validation message.
        const CaRow ca = insertOwner(s, params, c);
        ContactValues v;
        takeContact(v, c.newValues);
        db.exec(QStringLiteral("INSERT INTO ca_contacts (ca_id, fio, post, phone, email) VALUES (?, ?, ?, ?, ?)"),
                {ca.id, v.fio, v.post, v.phone, v.email});
        return;
    }
    qint64 id = 0;
    // The rights are checked for deletes as well; `id` receives the contact's key.
    storedOwner(s, QStringLiteral("ca_contacts"), u"id_Contact", c, id);
    if (c.kind == Change::Kind::Delete) {
        db.exec(QStringLiteral("DELETE FROM ca_contacts WHERE id = ?"), {id});
        return;
    }
    ContactValues v;
    {
        // Loads the stored contact so that takeContact merges the sent fields onto it. The
        // required-field rules then apply to the merged row, not only to what was sent.
        auto rows = db.query(QStringLiteral("SELECT fio, post, phone, email FROM ca_contacts WHERE id = ?"), {id});
        rows->next();
        v = {rows->value(0, FieldType::String), rows->value(1, FieldType::String), rows->value(2, FieldType::String),
             rows->value(3, FieldType::String)};
    }
    takeContact(v, c.newValues);
    db.exec(QStringLiteral("UPDATE ca_contacts SET fio = ?, post = ?, phone = ?, email = ? WHERE id = ?"),
            {v.fio, v.post, v.phone, v.email, id});
}

struct CommentValues {
    Value text;
    Value type = 0;
};

// On an insert the type starts at 0. The emptiness check uses the trimmed text, but the 255 limit
// counts the text as sent, spaces included. The type goes through optionalId, so Null becomes 0,
// text that is not an integer throws, and only -1, 0 and 1 are kept.
void takeComment(CommentValues &v, const NamedValues &values)
{
    for (const auto &[name, value] : values) {
        const QString n = name.toLower();
        if (n == u"comment")
            v.text = value;
        else if (n == u"commenttype")
            v.type = value;
        // The author and the date are the server's: whatever the client sends is ignored.
        else if (n != u"id_comment" && n != u"id_contragent" && n != u"id_user" && n != u"datecreate")
            throw MethodFailed(QStringLiteral("Поле \"%1\" не может быть сохранено").arg(name));
    }
    if (v.text.toString().trimmed().isEmpty())
        throw MethodFailed(QStringLiteral("Не введен текст комментария. Пустые комментари добавлять нельзя."));
    if (v.text.toString().size() > 255)
        throw MethodFailed(QStringLiteral("Комментарий длиннее 255 символов"));
    const qint64 type = optionalId(v.type, QStringLiteral("Тип комментария")).value_or(0);
    if (type < -1 || type > 1)
        throw MethodFailed(QStringLiteral("Неверный тип комментария: %1").arg(type));
    v.type = type;
}

DateTime now()
{
    // The server's local time, the one source of a comment's creation date.
    return DateTime::fromQDateTime(QDateTime::currentDateTime());
}

void applyComment(Session &s, const NamedValues &params, const Change &c)
{
    Db &db = s.db();
    if (c.kind == Change::Kind::Insert) {
        const CaRow ca = insertOwner(s, params, c);
        CommentValues v;
        takeComment(v, c.newValues);
        db.exec(QStringLiteral("INSERT INTO ca_comments (ca_id, comment, comment_type, date_create, user_id) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {ca.id, v.text, v.type, now(), s.userId()});
        return;
    }
    qint64 id = 0;
    storedOwner(s, QStringLiteral("ca_comments"), u"id_comment", c, id);
    if (c.kind == Change::Kind::Delete) {
        db.exec(QStringLiteral("DELETE FROM ca_comments WHERE id = ?"), {id});
        return;
    }
    CommentValues v;
    {
        auto rows = db.query(QStringLiteral("SELECT comment, comment_type FROM ca_comments WHERE id = ?"), {id});
        rows->next();
        // The stored type is read as an integer, so takeComment's range check also holds for an
        // update that does not send the type.
        v = {rows->value(0, FieldType::String), rows->int64(1)};
    }
    takeComment(v, c.newValues);
    // An update stamps the editing user as the author but keeps the original creation date.
    db.exec(QStringLiteral("UPDATE ca_comments SET comment = ?, comment_type = ?, user_id = ? WHERE id = ?"),
            {v.text, v.type, s.userId(), id});
}

// --- counteragent methods -------------------------------------------------------------------

// (business, name, counteragent or -1) -> -1 when another counteragent of the business has the
// name, 1 otherwise. Business 0 (an edited counteragent) means the counteragent's own business.
Value checkCaName(Session &s, QList<Value> &a)
{
    // Blank names report "free" without a query. A missing or non-positive counteragent becomes
    // -1, which excludes no row.
    const QString name = arg(a, 1).toString().trimmed();
    const qint64 self = optionalId(arg(a, 2), QStringLiteral("контрагент")).value_or(-1);
    qint64 business = optionalId(arg(a, 0), QStringLiteral("бизнес")).value_or(-1);
    // With no business given, the edited counteragent's stored business is used. An unknown
    // counteragent reports the name as free.
    if (business <= 0 && self > 0) {
        const auto ca = loadCa(s.db(), self);
        if (!ca)
            return 1;
        business = ca->business;
    }
    if (business < 0 || name.isEmpty())
        return 1;
    requireAnyRight(s, kCounteragentRead, business);
    // Example: business 3, name " acme", self 7: -1 if any counteragent of business 3 other than 7
    // has the key "acme".
    return caNameTaken(s.db(), business, name, self) ? -1 : 1;
}

struct CaValues {
    QString name;
    Value group, currency, addr, descr;
    bool own = false, disabled = false, showInRoot = false;
};

void takeCommon(Session &s, CaValues &v, qint64 business, const Value &name, const Value &group, const Value &currency,
                const Value &addr, const Value &descr)
{
    // checkedName trims and needs a non-blank name. checkedGroup gives Null for an absent or
    // negative group, and throws when the group is of another kind or belongs to another business.
    v.name = checkedName(name, kCaNameLength, QStringLiteral("Не введено наименование"));
    v.group = checkedGroup(s, caKind(), business, group);
    v.currency = checkedCurrency(s.db(), currency);
    // optionalText here checks the length and decides blank or not; the following lines then store
    // the text untrimmed.
    v.addr = optionalText(addr, kLongText, QStringLiteral("Адрес"));
    v.descr = optionalText(descr, kLongText, QStringLiteral("Описание"));
    // The texts are kept as typed; only blank ones become Null.
    if (!v.addr.isNull())
        v.addr = addr.toString();
    if (!v.descr.isNull())
        v.descr = descr.toString();
}

// (Name, id_business, id_CAGroup, isOwn, Id_Currency, Addr, Descr, ShowInRoot) -> the new id.
Value addCa(Session &s, QList<Value> &a)
{
    const auto business = optionalId(arg(a, 1), QStringLiteral("бизнес"));
    // Business 0 passes: only a missing or negative business is refused. The right check comes
    // before the existence check.
    if (!business || *business < 0)
        throw MethodFailed(QStringLiteral("Не указан бизнес"));
    requireEdit(s, kCounteragentRead, *business);
    if (s.db().scalar(QStringLiteral("SELECT id FROM businesses WHERE id = ?"), {*business}).isNull())
        throw MethodFailed(QStringLiteral("Бизнес не найден"));
    CaValues v;
    takeCommon(s, v, *business, arg(a, 0), arg(a, 2), arg(a, 4), arg(a, 5), arg(a, 6));
    // A restricted user must place the counteragent in one of his available groups; no group is
    // refused too, because he could not see it afterwards (caVisible).
    if (limitsGroups(s, caKind()) && (v.group.isNull() || !isGroupAvailable(s, v.group.toInt())))
        throw MethodFailed(kOnlyCreateInAvailable);
    v.own = arg(a, 3).toBool();
    v.showInRoot = arg(a, 7).toBool();
    if (v.currency.isNull())
        v.currency = baseCurrency(s.db());
    Db &db = s.db();
    // The check before the insert gives the readable message in the usual case. The same check is
    // passed to guardedUnique as its second callback, so a name saved meanwhile by another client
    // can end in the same message.
    requireFreeCaName(db, *business, v.name, -1);
    const qint64 id = guardedUnique(
        db,
        [&] {
            return db.insertId(
                QStringLiteral("INSERT INTO contr_agents (business_id, name, name_key, group_id, is_own, disabled, "
                               "currency_id, addr, descr, show_in_root) VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, ?) "
                               "RETURNING id"),
                {*business, v.name, nameKey(v.name), v.group, v.own, v.currency, v.addr, v.descr, v.showInRoot});
        },
        [&] { requireFreeCaName(db, *business, v.name, -1); });
    // The client receives the name as stored (trimmed) and the group as stored (Null when none).
    outArg(a, 0) = v.name;
    outArg(a, 2) = v.group;
    return id;
}

// (id, Name, id_business, id_CAGroup, isOwn, Disabled, Id_Currency, Addr, Descr, ShowInRoot) -> 1.
Value editCa(Session &s, QList<Value> &a)
{
    const CaRow ca = editableCa(s, arg(a, 0));
    const auto business = optionalId(arg(a, 2), QStringLiteral("бизнес"));
    // A missing, zero or negative business means "unchanged"; any other value that differs from
    // the stored business is refused.
    if (business && *business > 0 && *business != ca.business)
        throw MethodFailed(QStringLiteral("Контрагента нельзя перенести в другой бизнес"));
    CaValues v;
    // The group is checked against the stored business, since a counteragent never changes
    // business.
    takeCommon(s, v, ca.business, arg(a, 1), arg(a, 3), arg(a, 6), arg(a, 7), arg(a, 8));
    if (limitsGroups(s, caKind()) && (v.group.isNull() || !isGroupAvailable(s, v.group.toInt())))
        throw MethodFailed(QStringLiteral("Вы можете помещать объекты только в доступные вам группы."));
    v.own = arg(a, 4).toBool();
    v.disabled = arg(a, 5).toBool();
    v.showInRoot = arg(a, 9).toBool();
    Db &db = s.db();
    requireFreeCaName(db, ca.business, v.name, ca.id);
    if (v.currency.isNull()) // a counteragent keeps its currency when the client sends none
        v.currency = db.scalar(QStringLiteral("SELECT currency_id FROM contr_agents WHERE id = ?"), {ca.id});
    guardedUnique(
        db,
        [&] {
            db.exec(QStringLiteral("UPDATE contr_agents SET name = ?, name_key = ?, group_id = ?, is_own = ?, "
                                   "disabled = ?, currency_id = ?, addr = ?, descr = ?, show_in_root = ? WHERE id = ?"),
                    {v.name, nameKey(v.name), v.group, v.own, v.disabled, v.currency, v.addr, v.descr, v.showInRoot,
                     ca.id});
        },
        [&] { requireFreeCaName(db, ca.business, v.name, ca.id); });
    outArg(a, 1) = v.name;
    outArg(a, 3) = v.group;
    // The client receives the stored name and group, as in addCa.
    return 1;
}

// (counteragent, out name, out business) -> its name; empty when there is none the user reads.
Value caName(Session &s, QList<Value> &a)
{
    // A missing, unknown or hidden counteragent gives an empty string and leaves the out arguments
    // untouched. A user without the read right gets the exception from readableCa instead.
    const auto id = optionalId(arg(a, 0), QStringLiteral("контрагент"));
    if (!id || *id <= 0)
        return QString();
    const auto ca = readableCa(s, *id);
    if (!ca)
        return QString();
    const QString name =
        s.db()
            .scalar(QStringLiteral("SELECT name FROM contr_agents WHERE id = ?"), {*id}, FieldType::String)
            .toString();
    outArg(a, 1) = name;
    outArg(a, 2) = ca->business;
    return name;
}

// --- representatives --------------------------------------------------------------------------

struct ReprRow {
    // `ca` is nullopt both when the representative has no counteragent and when the row of its
    // ca_id is missing.
    qint64 id = 0;
    qint64 business = 0;
    std::optional<CaRow> ca;
};

std::optional<ReprRow> loadRepr(Db &db, qint64 id)
{
    qint64 business = 0;
    Value ca;
    {
        // The block ends this result before loadCa runs its own query on the same Db.
        auto rows = db.query(QStringLiteral("SELECT business_id, ca_id FROM representatives WHERE id = ?"), {id});
        if (!rows->next())
            return std::nullopt;
        business = rows->int64(0);
        ca = rows->value(1, FieldType::LargeInt);
    }
    ReprRow r{id, business, std::nullopt};
    if (!ca.isNull())
        r.ca = loadCa(db, ca.toInt());
    return r;
}

void openReprProp(Session &s, const NamedValues &params, ProviderOutput &out)
{
    out.begin({
        field(u"Name", FieldType::String, 255),
        field(u"Disabled", FieldType::Boolean),
        field(u"Addr", FieldType::String, kLongText),
        field(u"Descr", FieldType::String, kLongText),
        field(u"id_Repr", FieldType::AutoInc, 0, true),
        field(u"id_ContrAgent", FieldType::Integer),
        field(u"isJur", FieldType::Boolean),
        field(u"FirstName", FieldType::String, 30),
        field(u"MiddleName", FieldType::String, 30),
        field(u"LastName", FieldType::String, 30),
        field(u"CAName", FieldType::String, 50),
        field(u"Id_Currency", FieldType::Integer),
        field(u"CurrencyName", FieldType::String, 30),
        field(u"NeedSend", FieldType::Boolean),
        field(u"GroupName", FieldType::String, 255),
        field(u"id_Repr_Group", FieldType::Integer),
        field(u"id_Bsn", FieldType::Integer, 0, true),
        field(u"BIK", FieldType::String, 255),
        field(u"Bank", FieldType::String, 255),
        field(u"AccName", FieldType::String, 255),
        field(u"CorAccNAme", FieldType::String, 255),
        field(u"OKPO", FieldType::String, 50),
        field(u"INN", FieldType::String, 50),
        field(u"KPP", FieldType::String, 50),
    });
    setReturnValue(out);
    const auto id = optionalId(param(params, u"@id_Repr"), QStringLiteral("@id_Repr"));
    if (!id || *id <= 0)
        return;
    const auto r = loadRepr(s.db(), *id);
    if (!r)
        return;
    // Rights are checked in the representative's own business. The group check applies only when
    // it has a counteragent, so any reader of the business sees a representative without one.
    requireAnyRight(s, kCounteragentRead, r->business);
    if (r->ca && !caVisible(s, *r->ca))
        throw AccessDenied(kOnlyAvailableCa);
    out.streamQuery(s.db(),
                    QStringLiteral("SELECT r.name, r.disabled, r.addr, r.descr, r.id, r.ca_id, r.is_jur, r.first_name, "
                                   "r.middle_name, r.last_name, c.name, r.currency_id, cur.name, r.need_send, g.name, "
                                   "r.group_id, r.business_id, r.bik, r.bank, r.acc_name, r.cor_acc_name, r.okpo, "
                                   "r.inn, r.kpp FROM representatives r "
                                   "LEFT JOIN contr_agents c ON c.id = r.ca_id "
                                   "LEFT JOIN currencies cur ON cur.id = r.currency_id "
                                   "LEFT JOIN lc_groups g ON g.id = r.group_id WHERE r.id = ?"),
                    {*id});
}

// Bank details hold digits only, within their lengths.
Value digitsField(const Value &v, int maxLength, const QString &label)
{
    // Validated after trimming, with blank meaning Null; only ASCII 0–9 pass. For example
    // "044525225" passes, and "0445 25225" fails because the inner space stays.
    const Value text = optionalText(v, maxLength, label);
    if (text.isNull())
        return text;
    for (const QChar ch : text.toString())
        if (ch < u'0' || ch > u'9')
            throw MethodFailed(QStringLiteral("Поле \"%1\" может содержать только цифры").arg(label));
    return text;
}

struct ReprValues {
    // Defaults: a legal entity that receives sends, until the arguments say otherwise.
    bool jur = true, disabled = false, needSend = true;
    Value name, first, middle, last, currency, addr, descr, bik, bank, acc, corAcc, okpo, inn, kpp;
};

// The values from (isJur, Name, FirstName, MiddleName, LastName, Id_Currency, Disabled, Addr,
// Descr) at `at` and (NeedSend, BIK, Bank, AccName, CorAccNAme, OKPO, INN, KPP) at `bank`.
ReprValues takeRepr(Session &s, const QList<Value> &a, int at, int bank)
{
    // For a legal entity only the name is checked and the three person-name parts stay Null. For a
    // person the name stays Null and at least one part is needed. With addRepr (at = 1, bank =
    // 11), Descr is argument 9, NeedSend 11 and KPP 18.
    ReprValues v;
    v.jur = arg(a, at).toBool();
    if (v.jur) {
        v.name = checkedName(arg(a, at + 1), 255, QStringLiteral("Не введено наименование"));
    } else {
        v.first = optionalText(arg(a, at + 2), 30, QStringLiteral("Имя"));
        v.middle = optionalText(arg(a, at + 3), 30, QStringLiteral("Отчество"));
        v.last = optionalText(arg(a, at + 4), 30, QStringLiteral("Фамилия"));
        if (v.first.isNull() && v.middle.isNull() && v.last.isNull())
            throw MethodFailed(
                QStringLiteral("Не введены фамилия, имя и отчество. Заполните хотя бы одно из этих полей."));
    }
    v.currency = checkedCurrency(s.db(), arg(a, at + 5));
    v.disabled = arg(a, at + 6).toBool();
    v.addr = optionalText(arg(a, at + 7), kLongText, QStringLiteral("Адрес"));
    v.descr = optionalText(arg(a, at + 8), kLongText, QStringLiteral("Описание"));
    // A missing NeedSend means true rather than false.
    v.needSend = arg(a, bank).isNullOrEmpty() ? true : arg(a, bank).toBool();
    // The length limits differ per field: BIK 9, INN 12, KPP 10, OKPO 50, the accounts 255.
    v.bik = digitsField(arg(a, bank + 1), 9, QStringLiteral("БИК"));
    v.bank = optionalText(arg(a, bank + 2), 255, QStringLiteral("Банк"));
    v.acc = digitsField(arg(a, bank + 3), 255, QStringLiteral("Рас. счет"));
    v.corAcc = digitsField(arg(a, bank + 4), 255, QStringLiteral("Кор. счет"));
    v.okpo = digitsField(arg(a, bank + 5), 50, QStringLiteral("ОКПО"));
    v.inn = digitsField(arg(a, bank + 6), 12, QStringLiteral("ИНН"));
    v.kpp = digitsField(arg(a, bank + 7), 10, QStringLiteral("КПП"));
    return v;
}

// (id_ContrAgent, isJur, Name, FirstName, MiddleName, LastName, Id_Currency, Disabled, Addr,
// Descr, id_Bsn, NeedSend, BIK, Bank, AccName, CorAccNAme, OKPO, INN, KPP) -> the new id. With a
// counteragent the representative belongs to its business; without one, to id_Bsn.
Value addRepr(Session &s, QList<Value> &a)
{
    Value ca = Value::null();
    qint64 business = -1;
    // With a positive counteragent, editableCa decides the rights and takes the business from it,
    // and id_Bsn (argument 10) is ignored. Without one, business 0 is accepted and only a negative
    // or missing business is refused.
    const auto caId = optionalId(arg(a, 0), QStringLiteral("контрагент"));
    if (caId && *caId > 0) {
        const CaRow owner = editableCa(s, *caId);
        ca = owner.id;
        business = owner.business;
    } else {
        business = optionalId(arg(a, 10), QStringLiteral("бизнес")).value_or(-1);
        if (business < 0)
            throw MethodFailed(QStringLiteral("Не указан контрагент или бизнес представителя"));
        requireEdit(s, kCounteragentRead, business);
        if (s.db().scalar(QStringLiteral("SELECT id FROM businesses WHERE id = ?"), {business}).isNull())
            throw MethodFailed(QStringLiteral("Бизнес не найден"));
    }
    ReprValues v = takeRepr(s, a, 1, 11);
    // With no currency sent, the representative takes its counteragent's currency, or the base
    // currency when the counteragent has none. Without a counteragent it takes the base currency.
    if (v.currency.isNull())
        v.currency = ca.isNull() ? baseCurrency(s.db())
                                 : s.db().scalar(QStringLiteral("SELECT COALESCE(currency_id, (SELECT MIN(id) FROM "
                                                                "currencies WHERE is_base = 1)) FROM contr_agents "
                                                                "WHERE id = ?"),
                                                 {ca});
    return s.db().insertId(
        QStringLiteral("INSERT INTO representatives (ca_id, business_id, is_jur, name, first_name, middle_name, "
                       "last_name, currency_id, disabled, addr, descr, need_send, bik, bank, acc_name, cor_acc_name, "
                       "okpo, inn, kpp) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
        {ca, business, v.jur, v.name, v.first, v.middle, v.last, v.currency, v.disabled, v.addr, v.descr, v.needSend,
         v.bik, v.bank, v.acc, v.corAcc, v.okpo, v.inn, v.kpp});
}

// (id_Repr, id_ContrAgent, isJur, Name, FirstName, MiddleName, LastName, Id_Currency, Disabled,
// Addr, Descr, NeedSend, BIK, Bank, AccName, CorAccNAme, OKPO, INN, KPP) -> 1. The counteragent
// stays: a Null or negative one (a list without counteragent) keeps it, another one is refused.
Value editRepr(Session &s, QList<Value> &a)
{
    const qint64 id = requiredId(arg(a, 0), QStringLiteral("представитель"));
    const auto r = loadRepr(s.db(), id);
    if (!r)
        throw MethodFailed(kReprNotFound);
    // The edit right is checked in the stored business. The UPDATE below sets neither business_id
    // nor ca_id, so both stay as stored.
    requireEdit(s, kCounteragentRead, r->business);
    if (r->ca && !caVisible(s, *r->ca))
        throw MethodFailed(kOnlyAvailableCa);
    const auto caId = optionalId(arg(a, 1), QStringLiteral("контрагент"));
    // A missing, zero or negative counteragent keeps the stored one. A positive one must equal it,
    // so a representative without a counteragent cannot be attached to one here.
    if (caId && *caId > 0 && (!r->ca || r->ca->id != *caId))
        throw MethodFailed(QStringLiteral("Представителя нельзя перенести к другому контрагенту"));
    // The argument layout is shifted by one against addRepr: isJur is at 2 and Descr at 10, where
    // addRepr has id_Bsn. The bank block starts at 11 in both.
    ReprValues v = takeRepr(s, a, 2, 11);
    // With no currency sent, the stored currency stays.
    if (v.currency.isNull())
        v.currency = s.db().scalar(QStringLiteral("SELECT currency_id FROM representatives WHERE id = ?"), {id});
    s.db().exec(QStringLiteral("UPDATE representatives SET is_jur = ?, name = ?, first_name = ?, middle_name = ?, "
                               "last_name = ?, currency_id = ?, disabled = ?, addr = ?, descr = ?, need_send = ?, "
                               "bik = ?, bank = ?, acc_name = ?, cor_acc_name = ?, okpo = ?, inn = ?, kpp = ? "
                               "WHERE id = ?"),
                {v.jur, v.name, v.first, v.middle, v.last, v.currency, v.disabled, v.addr, v.descr, v.needSend, v.bik,
                 v.bank, v.acc, v.corAcc, v.okpo, v.inn, v.kpp, id});
    return 1;
}

} // namespace

void registerCounteragentProps(Registry &r)
{
    // dsCAProp and dsReprProp have no applyChange, so their records are changed only through the
    // ContrAgent* and Repr* methods. The methods that write are flagged Writes; the name check and
    // caName are not.
    r.addProvider({.name = QStringLiteral("dsCAProp"), .open = openCaProp});
    r.addProvider({.name = QStringLiteral("dsCAContact"), .open = openContacts, .applyChange = applyContact});
    r.addProvider({.name = QStringLiteral("dsCAComment"), .open = openComments, .applyChange = applyComment});
    r.addProvider({.name = QStringLiteral("dsReprProp"), .open = openReprProp});
    r.addMethod({.name = QStringLiteral("UN_Check_CA_ContrAgent"), .fn = checkCaName});
    r.addMethod({.name = QStringLiteral("ContrAgentAdd"), .fn = addCa, .flags = Writes});
    r.addMethod({.name = QStringLiteral("ContrAgentEdit"), .fn = editCa, .flags = Writes});
    r.addMethod({.name = QStringLiteral("CA_CAGetProp"), .fn = caName});
    r.addMethod({.name = QStringLiteral("ReprAdd"), .fn = addRepr, .flags = Writes});
    r.addMethod({.name = QStringLiteral("ReprEdit"), .fn = editRepr, .flags = Writes});
}

} // namespace vl::server::catalogue

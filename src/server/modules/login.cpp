// Login, rights and businesses: what the client asks right after connecting.
#include "modules.h"

#include "context.h"
#include "password.h"
#include "registry.h"
#include "session.h"

#include <QScopeGuard>

namespace vl::server {

namespace {

// Verified when the login name is unknown, so that an unknown name costs the same time as a
// wrong password and names cannot be probed.
const QString &dummyHash()
{
    // Hashed once, on first use, with the same hashPassword that writes the stored hashes.
    static const QString h = hashPassword(QStringLiteral("no such user"));
    return h;
}

// (login, password) -> 1 logged in, 0 refused. The throttle is asked before any database work.
// Then the user row is read by the case-folded name, the password is verified, and a session not
// yet logged in takes a session slot. Only then is the user set and the throttle cleared. An
// unknown name and a wrong password are counted against name and peer alike.
Value doLogin(Session &s, QList<Value> &args)
{
    const QString login = arg(args, 0).toString();
    const QString password = arg(args, 1).toString();
    // An empty name answers 0 before the throttle is asked, so it is neither delayed nor counted
    // as a failure.
    if (login.isEmpty())
        return 0;
    // Switching user inside the client's open transaction is refused.
    if (s.clientTransactionOpen())
        throw MethodFailed(QStringLiteral("Нельзя сменить пользователя при открытой транзакции"));

    // The folded name keys both the throttle and the login_key look-up, so "Ivan" and "IVAN" find
    // the same user and share one failure count.
    const QString key = login.toCaseFolded();
    ServerContext &ctx = s.context();

    // The password travels no further than this function: never back in the reply's args.
    outArg(args, 1) = Value();

    const LoginThrottle::Turn turn = ctx.throttle().reserve(key, s.peer());
    if (turn.refused) {
        // Milliseconds are rounded up to whole seconds: 1001 ms gives (1001 + 999) / 1000 = 2 s,
        // and 1000 ms gives 1 s, so the client is never told to retry too early.
        const qint64 seconds = (turn.retryAfterMs + 999) / 1000;
        qWarning("[%s] login of \"%s\" refused for %lld s: too many failed attempts", qPrintable(s.peer()),
                 qPrintable(login), seconds);
        throw Refused(QStringLiteral("throttled"),
                      QStringLiteral("Вход под этим именем временно замедлен после неудачных попыток входа. "
                                     "Повторите через %1 с.")
                          .arg(seconds));
    }
    // When the throttle's wait is cut short, the login answers 0 without reading the user, and no
    // failure is recorded.
    if (turn.waitMs > 0 && !ctx.sleepFor(turn.waitMs))
        return 0;

    // A failed login keeps no database connection: those before a login come from a few slots.
    ServerContext::LoginSlot dbSlot(ctx);
    // Runs on every exit, including the Refused thrown for a full server, and drops the connection
    // unless the session is logged in. A session that was already logged in keeps its connection
    // even when a new login fails.
    auto dropUnlessLoggedIn = qScopeGuard([&] {
        if (!s.loggedIn())
            s.dropDb();
    });

    // id stays -1 when no user has the folded name; that value is what marks an unknown user
    // below.
    qint64 id = -1;
    QString storedLogin, fullName, hash;
    bool restricted = false;
    {
        auto rows = s.db().query(QStringLiteral("SELECT id, login, full_name, is_ppp, password_hash FROM users "
                                                "WHERE login_key = ?"),
                                 {key});
        if (rows->next()) {
            id = rows->int64(0);
            storedLogin = rows->text(1);
            fullName = rows->text(2);
            restricted = rows->int64(3) != 0;
            hash = rows->text(4);
        }
    }
    bool ok;
    {
        ServerContext::HashSlot slot(ctx);
        // The hash is verified before id is tested, so an unknown name still pays one
        // verification, against the dummy hash; swapping the two operands would skip it. A match
        // against the dummy hash is still refused by id >= 0.
        ok = verifyPassword(id >= 0 ? hash : dummyHash(), password) && id >= 0;
    }
    if (!ok) {
        ctx.throttle().failed(key, s.peer());
        qWarning("[%s] failed login of \"%s\"", qPrintable(s.peer()), qPrintable(login));
        return 0;
    }
    // A session already logged in keeps its slot when it logs in again. A new session takes a slot
    // and is refused when none is free; this happens after its password was accepted, so the
    // refusal is not counted as a failed attempt.
    if (!s.loggedIn() && !ctx.takeSessionSlot()) {
        qWarning("[%s] login of \"%s\" refused: %d sessions are logged in already", qPrintable(s.peer()),
                 qPrintable(storedLogin), ctx.sessionLimit());
        throw Refused(QStringLiteral("busy"), QStringLiteral("На сервере работает наибольшее допустимое число "
                                                             "пользователей. Повторите вход немного позже."));
    }
    // The name's failure count is cleared only once the login is certain to succeed.
    ctx.throttle().succeeded(key);
    s.setUser(id, storedLogin, fullName, restricted);
    qInfo("[%s] \"%s\" logged in to %s", qPrintable(s.peer()), qPrintable(storedLogin), qPrintable(s.databaseName()));
    // The plain password is still at hand here, so a stored hash that passwordNeedsRehash flags is
    // replaced with a fresh one for this user.
    if (passwordNeedsRehash(hash)) {
        ServerContext::HashSlot slot(ctx);
        s.db().exec(QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"), {hashPassword(password), id});
    }
    return 1;
}

// A passed user id may only name the session's own user.
bool isOwnUser(Session &s, const Value &idUser)
{
    // Null or empty means the session's own user; a non-numeric value or another user's id fails.
    if (idUser.isNullOrEmpty())
        return true;
    bool ok = false;
    const qint64 id = idUser.toInt(&ok);
    return ok && id == s.userId();
}

// Shared by both business providers; openGetBusiness copies it and adds Num, the third column the
// business query selects.
const QList<FieldDesc> &businessFields()
{
    static const QList<FieldDesc> f = {
        {QStringLiteral("id_business"), FieldType::Integer, 0, true, false},
        {QStringLiteral("Name"), FieldType::String, 50, true, false},
    };
    return f;
}

// Businesses of the user: those where he holds a right, every one when he holds a right with
// no business. With a function code, only rights of that function count.
const QString kUserBusinessesSql = QStringLiteral(
    "SELECT b.id, b.name, b.num FROM businesses b WHERE EXISTS (SELECT 1 FROM user_rights r "
    "WHERE r.user_id = ? AND (r.business_id IS NULL OR r.business_id = b.id)%1)%2 ORDER BY b.name, b.id");

// Lists the user's businesses, or with @UID only those where he holds a right of that function.
// @RETURN_VALUE is set to 0 before any check, so every early exit leaves an empty dataset carrying
// that value.
void openBsnByFunc(Session &s, const NamedValues &params, ProviderOutput &out)
{
    out.begin(businessFields());
    out.setOutParam(QStringLiteral("@RETURN_VALUE"), 0);
    if (!isOwnUser(s, param(params, u"@id_User")))
        return;
    const Value func = param(params, u"@UID");
    if (func.isNullOrEmpty()) {
        // With no function code, no extra condition is added, so a right of any function counts.
        out.streamQuery(s.db(), kUserBusinessesSql.arg(QString(), QString()), {s.userId()});
        return;
    }
    bool ok = false;
    const qint64 code = func.toInt(&ok);
    // A function code that is not a number gives an empty list, not an error.
    if (!ok)
        return;
    // Bound values follow the placeholders: first the user id in the EXISTS, then the value that
    // %1 or %2 adds.
    out.streamQuery(s.db(), kUserBusinessesSql.arg(QStringLiteral(" AND r.function_code = ?"), QString()),
                    {s.userId(), code});
}

// Lists the user's businesses with their number, or only the one named in Id when he holds a right
// in it. A non-numeric Id leaves the dataset empty.
void openGetBusiness(Session &s, const NamedValues &params, ProviderOutput &out)
{
    QList<FieldDesc> fields = businessFields();
    fields.append({QStringLiteral("Num"), FieldType::String, 20, true, false});
    out.begin(fields);
    const Value id = param(params, u"Id");
    if (id.isNullOrEmpty()) {
        out.streamQuery(s.db(), kUserBusinessesSql.arg(QString(), QString()), {s.userId()});
        return;
    }
    bool ok = false;
    const qint64 bsn = id.toInt(&ok);
    if (ok)
        out.streamQuery(s.db(), kUserBusinessesSql.arg(QString(), QStringLiteral(" AND b.id = ?")), {s.userId(), bsn});
}

// BsnNumByID / BsnByID: 1 and the column's text in the out-argument, 0 when there is no such
// business.
Value businessColumn(Session &s, QList<Value> &args, const QString &column)
{
    bool ok = false;
    const qint64 id = arg(args, 0).toInt(&ok);
    // The empty test is made alongside the conversion result, so a null or empty argument answers
    // 0 whatever toInt makes of it.
    if (!ok || arg(args, 0).isNullOrEmpty())
        return 0;
    // A business the user holds no right in is answered as an unknown one.
    const Value v = s.db().scalar(QStringLiteral("SELECT b.%1 FROM businesses b WHERE b.id = ? AND EXISTS (SELECT 1 "
                                                 "FROM user_rights r WHERE r.user_id = ? AND (r.business_id IS NULL "
                                                 "OR r.business_id = b.id))")
                                      .arg(column),
                                  {id, s.userId()}, FieldType::String);
    // Null covers both an unknown business and one the user holds no right in; the out-argument is
    // then left unchanged.
    if (v.isNull())
        return 0;
    outArg(args, 1) = v;
    return 1;
}

} // namespace

void registerLoginModule(Registry &r)
{
    // Only LC_SetBaseName and DoLogin carry BeforeLogin: the database must be chosen before the
    // login reads its users table.
    r.addMethod({.name = QStringLiteral("LC_SetBaseName"),
                 .fn =
                     [](Session &s, QList<Value> &args) {
                         s.chooseDatabase(arg(args, 0).toString());
                         return Value(1);
                     },
                 .flags = BeforeLogin});
    r.addMethod({.name = QStringLiteral("DoLogin"), .fn = doLogin, .flags = BeforeLogin});
    r.addMethod({.name = QStringLiteral("FIO"), .fn = [](Session &s, QList<Value> &) { return Value(s.fullName()); }});
    r.addMethod(
        {.name = QStringLiteral("id_User"), .fn = [](Session &s, QList<Value> &) { return Value(s.userId()); }});
    r.addMethod(
        {.name = QStringLiteral("isPPP"), .fn = [](Session &s, QList<Value> &) { return Value(s.isRestricted()); }});

    // (function code, object = business id or Null, id_User) -> 1 granted, 0 denied. Always
    // answered for the session's own user.
    r.addMethod({.name = QStringLiteral("Rights_GetUserRights"), .fn = [](Session &s, QList<Value> &args) {
                     bool ok = false;
                     const qint64 code = arg(args, 0).toInt(&ok);
                     // A non-numeric function code, or a user id other than the session's own,
                     // answers 0 rather than an error.
                     if (!ok || !isOwnUser(s, arg(args, 2)))
                         return Value(0);
                     return Value(s.hasRight(int(code), arg(args, 1)) ? 1 : 0);
                 }});
    r.addMethod({.name = QStringLiteral("Rights_GetFuncName"), .fn = [](Session &s, QList<Value> &args) {
                     bool ok = false;
                     const qint64 code = arg(args, 0).toInt(&ok);
                     // A non-numeric code gives an empty name.
                     return Value(ok ? s.functionName(int(code)) : QString());
                 }});
    r.addMethod({.name = QStringLiteral("BsnNumByID"),
                 .fn = [](Session &s, QList<Value> &args) { return businessColumn(s, args, QStringLiteral("num")); }});
    r.addMethod({.name = QStringLiteral("BsnByID"),
                 .fn = [](Session &s, QList<Value> &args) { return businessColumn(s, args, QStringLiteral("name")); }});

    r.addProvider({.name = QStringLiteral("dsBsnByFunc"), .open = openBsnByFunc});
    r.addProvider({.name = QStringLiteral("dsGetBusiness"), .open = openGetBusiness});
}

} // namespace vl::server

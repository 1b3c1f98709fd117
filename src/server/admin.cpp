/*
 * Provides the database operations behind user, business and rights administration, and the
 * command-line front end that drives them. runAdmin() strips the --db option, opens the database,
 * brings its schema up to date with migrate(), then dispatches on the command word; each command
 * parses its remaining words with parseOptions(), checks the word count with requireWords() and
 * calls the helpers, some of them inside inTransaction(). Validation failures throw MethodFailed,
 * which runAdmin() turns into a message on standard error and exit code 1. Logins are matched
 * through a case-folded key column, so lookups and the duplicate check ignore case.
 */
#include "admin.h"

#include "benchgen.h"
#include "context.h"
#include "migrations.h"
#include "password.h"
#include "registry.h"

#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace vl::server {

namespace {

void checkLogin(const QString &login)
{
    // The length is counted in UTF-16 code units, as QString::size() does, so a character outside
    // the basic plane counts as two.
    if (login.isEmpty() || login.size() > 64)
        throw MethodFailed(QStringLiteral("Имя пользователя должно содержать от 1 до 64 символов"));
    for (const QChar c : login)
        if (c.category() == QChar::Other_Control || c.isSpace())
            throw MethodFailed(QStringLiteral("Имя пользователя не может содержать пробелы и управляющие символы"));
}

void checkFunction(Db &db, int function)
{
    // Only checks that a row with this code exists; any non-null result passes.
    if (db.scalar(QStringLiteral("SELECT code FROM functions WHERE code = ?"), {function}).isNull())
        throw MethodFailed(QStringLiteral("Нет функции с кодом %1").arg(function));
}

void checkBusiness(Db &db, const Value &business)
{
    // An empty or Null business means "every business" and needs no row in businesses.
    if (!business.isNullOrEmpty()
        && db.scalar(QStringLiteral("SELECT id FROM businesses WHERE id = ?"), {business}).isNull())
        throw MethodFailed(QStringLiteral("Нет бизнеса с id %1").arg(business.toString()));
}

QString rightsCondition(const Value &business)
{
    // A Null business must be matched with IS NULL, since "= ?" never matches a Null; the callers
    // append the business parameter only when this returns the placeholder form, keeping the
    // parameter count equal to the placeholders.
    return business.isNullOrEmpty() ? QStringLiteral("business_id IS NULL") : QStringLiteral("business_id = ?");
}

} // namespace

qint64 userIdByLogin(Db &db, const QString &login)
{
    // Looked up by the case-folded key, so "Admin" and "admin" find the same user.
    const Value id = db.scalar(QStringLiteral("SELECT id FROM users WHERE login_key = ?"), {login.toCaseFolded()});
    if (id.isNull())
        throw MethodFailed(QStringLiteral("Нет пользователя \"%1\"").arg(login));
    return id.toInt();
}

qint64 addUser(Db &db, const QString &login, const QString &fullName, bool restricted, const QString &password)
{
    checkLogin(login);
    if (fullName.size() > 100)
        throw MethodFailed(QStringLiteral("Полное имя длиннее 100 символов"));
    if (password.isEmpty())
        throw MethodFailed(QStringLiteral("Пустой пароль не допускается"));
    // Checked before the insert so a duplicate gets a readable message; it compares folded keys,
    // so logins differing only in case are refused too.
    if (!db.scalar(QStringLiteral("SELECT id FROM users WHERE login_key = ?"), {login.toCaseFolded()}).isNull())
        throw MethodFailed(QStringLiteral("Пользователь \"%1\" уже есть").arg(login));
    return db.insertId(QStringLiteral("INSERT INTO users (login, login_key, full_name, is_ppp, password_hash) "
                                      "VALUES (?, ?, ?, ?, ?) RETURNING id"),
                       {login, login.toCaseFolded(), fullName, restricted ? 1 : 0, hashPassword(password)});
}

void setPassword(Db &db, const QString &login, const QString &password)
{
    if (password.isEmpty())
        throw MethodFailed(QStringLiteral("Пустой пароль не допускается"));
    // Throws for an unknown login before any hash is computed.
    const qint64 id = userIdByLogin(db, login);
    db.exec(QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"), {hashPassword(password), id});
}

qint64 addBusiness(Db &db, const QString &name, const QString &num)
{
    // An all-blank name is refused, but the name is stored untrimmed and its length limit counts
    // the spaces.
    if (name.trimmed().isEmpty() || name.size() > 50)
        throw MethodFailed(QStringLiteral("Название бизнеса должно содержать от 1 до 50 символов"));
    if (num.size() > 20)
        throw MethodFailed(QStringLiteral("Номер бизнеса длиннее 20 символов"));
    return db.insertId(QStringLiteral("INSERT INTO businesses (name, num) VALUES (?, ?) RETURNING id"), {name, num});
}

void grantRight(Db &db, qint64 userId, int function, const Value &business)
{
    checkFunction(db, function);
    checkBusiness(db, business);
    QList<Value> params{userId, function};
    if (!business.isNullOrEmpty())
        params << business;
    const QString where = QStringLiteral("user_id = ? AND function_code = ? AND ") + rightsCondition(business);
    // Makes a repeated grant a no-op instead of a second identical row.
    if (!db.scalar(QStringLiteral("SELECT id FROM user_rights WHERE ") + where, params).isNull())
        return;
    db.exec(QStringLiteral("INSERT INTO user_rights (user_id, function_code, business_id) VALUES (?, ?, ?)"),
            {userId, function, business.isNullOrEmpty() ? Value::null() : business});
}

bool revokeRight(Db &db, qint64 userId, int function, const Value &business)
{
    QList<Value> params{userId, function};
    if (!business.isNullOrEmpty())
        params << business;
    // The number of deleted rows tells the caller whether any right existed.
    return db.exec(QStringLiteral("DELETE FROM user_rights WHERE user_id = ? AND function_code = ? AND ")
                       + rightsCondition(business),
                   params)
           > 0;
}

namespace {

QTextStream &out()
{
    // One stream for the whole process, created on first use, so output from all commands shares
    // its buffering.
    static QTextStream s(stdout);
    return s;
}

// The password comes from standard input, never from the command line (where other users of
// the machine could read it). On a terminal it is asked twice without echo.
QString readPassword()
{
    const bool tty = ::isatty(STDIN_FILENO);
    auto readLine = [&](const char *prompt) {
        termios old{};
        if (tty) {
            std::fputs(prompt, stderr);
            std::fflush(stderr);
            // The current terminal settings are saved so they can be restored exactly after the
            // line is read.
            tcgetattr(STDIN_FILENO, &old);
            termios quiet = old;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        }
        std::string line;
        std::getline(std::cin, line);
        if (tty) {
            // Echo comes back before the newline is printed, since the user's Enter key was not
            // echoed.
            tcsetattr(STDIN_FILENO, TCSANOW, &old);
            std::fputs("\n", stderr);
        }
        QString s = QString::fromStdString(line);
        // Strips a trailing carriage return left by input with CRLF line endings.
        while (s.endsWith(u'\r') || s.endsWith(u'\n'))
            s.chop(1);
        return s;
    };
    const QString pw = readLine("Пароль: ");
    // The second prompt appears only on a terminal; piped input supplies one line.
    if (tty && readLine("Повторите пароль: ") != pw)
        throw MethodFailed(QStringLiteral("Пароли не совпадают"));
    // An empty password is refused after the comparison, so two empty entries still fail here.
    if (pw.isEmpty())
        throw MethodFailed(QStringLiteral("Пустой пароль не допускается (пароль читается из стандартного ввода)"));
    return pw;
}

// Options of a subcommand: positional words and "--name value" pairs / "--flag".
struct Options {
    QStringList words;
    QHash<QString, QString> values;
    QSet<QString> flags;
};

Options parseOptions(const QStringList &args, const QSet<QString> &withValue, const QSet<QString> &flags)
{
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // An option that takes a value consumes the next argument whatever it looks like, even
        // when it starts with "--"; a repeated option keeps its last value.
        if (withValue.contains(a)) {
            if (i + 1 >= args.size())
                throw MethodFailed(QStringLiteral("После %1 нужно значение").arg(a));
            o.values.insert(a, args[++i]);
        } else if (flags.contains(a)) {
            o.flags.insert(a);
        } else if (a.startsWith(u"--")) {
            throw MethodFailed(QStringLiteral("Неизвестный параметр %1").arg(a));
        } else {
            o.words << a;
        }
    }
    return o;
}

int toInt(const QString &text, const QString &what)
{
    bool ok = false;
    // Fails for text that is not wholly a number or is out of int range, such as "12a" or
    // "99999999999".
    const int v = text.toInt(&ok);
    if (!ok)
        throw MethodFailed(QStringLiteral("%1 должен быть целым числом: %2").arg(what, text));
    return v;
}

void requireWords(const Options &o, int n, const char *usage)
{
    // Demands exactly n positional words, neither fewer nor more.
    if (o.words.size() != n)
        throw MethodFailed(
            QStringLiteral("Использование: vorlenta-server admin [--db URL] %1").arg(QString::fromUtf8(usage)));
}

void listUsers(Db &db)
{
    auto users = db.query(QStringLiteral("SELECT id, login, full_name, is_ppp FROM users ORDER BY login"));
    struct U {
        qint64 id;
        QString login, name;
        bool ppp;
    };
    QList<U> list;
    // Reads every user into memory and releases the cursor before running the per-user rights
    // queries, so only one result is open on db at a time.
    while (users->next())
        list.append({users->int64(0), users->text(1), users->text(2), users->int64(3) != 0});
    users.reset();
    for (const U &u : list) {
        QStringList rights;
        auto r = db.query(QStringLiteral("SELECT function_code, business_id FROM user_rights WHERE user_id = ? "
                                         "ORDER BY function_code, business_id"),
                          {u.id});
        while (r->next())
            rights << (r->isNull(1) ? QString::number(r->int64(0))
                                    : QStringLiteral("%1@%2").arg(r->int64(0)).arg(r->int64(1)));
        out() << u.login << '\t' << u.name << '\t' << (u.ppp ? "restricted" : "-") << '\t' << rights.join(u',')
              << Qt::endl;
    }
}

void listBusinesses(Db &db)
{
    auto r = db.query(QStringLiteral("SELECT id, name, num FROM businesses ORDER BY id"));
    while (r->next())
        out() << r->int64(0) << '\t' << r->text(1) << '\t' << r->text(2) << Qt::endl;
}

} // namespace

QString adminHelp()
{
    return QStringLiteral(
        "Usage: vorlenta-server admin [--db URL] COMMAND ...\n"
        "URL is sqlite:PATH or a PostgreSQL connection string (password from PGPASSWORD or ~/.pgpass);\n"
        "without --db, the default database. Every command first brings the schema up to date.\n"
        "Passwords are read from standard input (asked twice without echo on a terminal).\n"
        "\n"
        "  migrate                                  create or update the schema\n"
        "  add-user LOGIN --name \"FULL NAME\" [--restricted]\n"
        "  set-password LOGIN\n"
        "  grant LOGIN FUNCTION [--business ID]     without --business: for every business\n"
        "  revoke LOGIN FUNCTION [--business ID]\n"
        "  add-business NAME --num NUM              prints the new business id\n"
        "  list-users                               login, full name, restricted, rights (code or code@business)\n"
        "  list-businesses\n"
        "  generate-bench --rows N                  benchmark data (see docs/server.md)\n");
}

int runAdmin(const QStringList &argsIn)
{
    QStringList args = argsIn;
    QString url;
    // Only the first --db with a value after it is taken and removed; a --db given last stays
    // among the arguments.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--db" && i + 1 < args.size()) {
            url = args[i + 1];
            args.remove(i, 2);
            break;
        }
    }
    if (args.isEmpty() || args.first() == u"--help" || args.first() == u"-h") {
        out() << adminHelp();
        // No arguments is a usage error with exit code 2, whereas an explicit --help succeeds with
        // 0.
        return args.isEmpty() ? 2 : 0;
    }
    const QString cmd = args.takeFirst();
    try {
        if (url.isEmpty())
            url = defaultDatabaseConfig().url;
        auto db = Db::open(url);
        // Runs for every command, so even list commands may change the schema of an outdated
        // database.
        const int applied = migrate(*db);
        if (cmd == u"migrate") {
            out() << "schema version " << schemaVersion(*db) << " (" << applied << " migration(s) applied)" << Qt::endl;
        } else if (cmd == u"add-user") {
            const Options o = parseOptions(args, {QStringLiteral("--name")}, {QStringLiteral("--restricted")});
            requireWords(o, 1, "add-user LOGIN --name \"FULL NAME\" [--restricted]");
            const QString pw = readPassword();
            // The user is added inside a transaction, so the duplicate check and insert commit
            // together.
            const qint64 id = inTransaction(*db, [&] {
                return addUser(*db, o.words[0], o.values.value(QStringLiteral("--name")),
                               o.flags.contains(QStringLiteral("--restricted")), pw);
            });
            out() << "user " << o.words[0] << " added (id " << id << ")" << Qt::endl;
        } else if (cmd == u"set-password") {
            const Options o = parseOptions(args, {}, {});
            requireWords(o, 1, "set-password LOGIN");
            // Fails on an unknown login before the user is asked to type a password.
            userIdByLogin(*db, o.words[0]); // before asking for the password
            const QString pw = readPassword();
            setPassword(*db, o.words[0], pw);
            out() << "password of " << o.words[0] << " changed" << Qt::endl;
        } else if (cmd == u"grant" || cmd == u"revoke") {
            const Options o = parseOptions(args, {QStringLiteral("--business")}, {});
            requireWords(o, 2, "grant|revoke LOGIN FUNCTION [--business ID]");
            const int function = toInt(o.words[1], QStringLiteral("Код функции"));
            // Without --business the right applies to every business, passed as Null.
            const Value business =
                o.values.contains(QStringLiteral("--business"))
                    ? Value(qint64(toInt(o.values.value(QStringLiteral("--business")), QStringLiteral("Id бизнеса"))))
                    : Value::null();
            // The user lookup and the change share one transaction.
            inTransaction(*db, [&] {
                const qint64 user = userIdByLogin(*db, o.words[0]);
                if (cmd == u"grant") {
                    grantRight(*db, user, function, business);
                    out() << "granted" << Qt::endl;
                } else {
                    out() << (revokeRight(*db, user, function, business) ? "revoked" : "no such right") << Qt::endl;
                }
            });
        } else if (cmd == u"add-business") {
            const Options o = parseOptions(args, {QStringLiteral("--num")}, {});
            requireWords(o, 1, "add-business NAME --num NUM");
            out() << addBusiness(*db, o.words[0], o.values.value(QStringLiteral("--num"))) << Qt::endl;
        } else if (cmd == u"list-users") {
            listUsers(*db);
        } else if (cmd == u"list-businesses") {
            listBusinesses(*db);
        } else if (cmd == u"generate-bench") {
            const Options o = parseOptions(args, {QStringLiteral("--rows")}, {});
            // Without --rows, 200000 rows are generated.
            const int rows = toInt(o.values.value(QStringLiteral("--rows"), QStringLiteral("200000")),
                                   QStringLiteral("Число строк"));
            generateBench(*db, rows);
            out() << rows << " benchmark rows generated" << Qt::endl;
        } else {
            // An unknown command also exits with 2, like a missing one, after the help text.
            std::fprintf(stderr, "unknown command %s\n\n%s", qPrintable(cmd), qPrintable(adminHelp()));
            return 2;
        }
    } catch (const MethodFailed &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace vl::server

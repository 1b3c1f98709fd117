/*
 * Keeps the signed-in user's state over one ServerLink and is the current session from
 * construction to destruction; the constructor asserts that no other one is current. signIn and
 * reconnect log in by remote calls on that link, then read the user's name, id, flags and
 * businesses. Rights checks and business lookups are remote calls too, and LoadBusinesses reads
 * through the cdsBsnByFunc dataset set up in the constructor.
 */
#include "session.h"

#include "connectionrules.h"
#include "messageservice.h"

namespace vl {

namespace {
Session *s_current = nullptr;
} // namespace

Session *CurrentSession()
{
    return s_current;
}

QString Session::serviceUserName()
{
    return QStringLiteral("000");
}

Session::Session(std::unique_ptr<ServerLink> connection, QObject *parent)
    : QObject(parent), m_rsCA(std::move(connection))
{
    Q_ASSERT(!s_current);
    s_current = this;

    cdsBsnByFunc.setConnection(m_rsCA.get());
    cdsBsnByFunc.setProviderName(QStringLiteral("dsBsnByFunc"));
    cdsBsnByFunc.addParam(QStringLiteral("@RETURN_VALUE"), ParamDirection::Result);
    cdsBsnByFunc.addParam(QStringLiteral("@id_User"));
    cdsBsnByFunc.addParam(QStringLiteral("@UID"));

    cdsBusinessData.setConnection(m_rsCA.get());
    cdsBusinessData.setProviderName(QStringLiteral("dsGetBusiness"));
    cdsBusinessData.addParam(QStringLiteral("Id"));
}

bool Session::signIn(const QString &user, const QString &password)
{
    // No LC_SetBaseName call is made when DBName is empty.
    if (!DBName.isEmpty()) {
        QList<Value> args{Value(DBName)};
        rsCA().call(QStringLiteral("LC_SetBaseName"), args);
    }
    bool accepted = false;
    try {
        QList<Value> args{Value(user), Value(password)};
        // Only a reply equal to the integer 1 counts as accepted.
        accepted = rsCA().call(QStringLiteral("DoLogin"), args) == Value(1);
    } catch (const ServerError &e) {
        // Logins slowed down or a busy server: not a wrong password; the caller says so.
        if (e.code() == u"throttled" || e.code() == u"busy" || !rsCA().isConnected())
            throw;
        accepted = false; // a login the server raised on counts as a refusal
    } catch (const Error &) {
        // A general error while the link is still up counts as a refusal; if the link is gone, the
        // error reaches the caller.
        if (!rsCA().isConnected())
            throw;
        accepted = false;
    }
    // Kept even on refusal, because reconnect signs in again as this UserID.
    UserID = user;
    Password = password;
    if (!accepted)
        return false;
    FIO = rsCA().call(QStringLiteral("FIO")).toString();
    id_User = rsCA().call(QStringLiteral("id_User"));
    isPPP = rsCA().call(QStringLiteral("isPPP")).toBool();
    LoadBusinesses(Businesses, int(id_User.toInt()), Value::null());
    // Set only on success, so connectionLost stays false until a sign-in has succeeded.
    m_signedIn = true;
    return true;
}

bool Session::connectionLost() const
{
    return m_signedIn && !m_rsCA->isConnected();
}

bool Session::reconnect()
{
    for (;;) {
        const std::optional<QString> password = askPassword();
        if (!password)
            return false;
        // Closed first because connectToServer does nothing on an open link; failing to reach the
        // server throws out of the loop.
        rsCA().disconnectFromServer();
        rsCA().connectToServer();
        if (signIn(UserID, *password)) {
            emit reconnected();
            return true;
        }
        // A refusal asks again; the loop ends on success, on cancel or when an error is thrown.
        showMessage(QStringLiteral("Неверное имя или пароль"));
    }
}

Session::~Session()
{
    if (s_current == this)
        s_current = nullptr;
}

bool Session::HasRight(int functionCode, const Value &object)
{
    try {
        QList<Value> args{Value(functionCode), object, id_User};
        const Value r = rsCA().call(QStringLiteral("Rights_GetUserRights"), args);
        bool ok = false;
        // Granted only when the reply is a number of at least 1 and is not Boolean, null or empty:
        // 1 or 2 grants, while 0 or true does not.
        const double n = r.toDouble(&ok);
        // A Boolean true is -1 as a variant number, so it grants nothing.
        return ok && r.type() != ValueType::Bool && !r.isNullOrEmpty() && n >= 1;
    } catch (const Error &e) {
        // A failed query is refused, reported with the server's message or rethrown.
        // rightsQueryFailure decides which, from whether the link is lost and whether the service
        // user is signed in.
        switch (rightsQueryFailure(connectionLost(), UserID == serviceUserName())) {
        case RightsQueryFailure::Refuse: return false;
        case RightsQueryFailure::Report: throw Error(QStringLiteral("Ошибка при чтении прав - ") + e.message());
        case RightsQueryFailure::ConnectionLost: throw;
        }
        return false;
    }
}

void Session::DemandRight(int functionCode, const Value &object)
{
    if (HasRight(functionCode, object))
        return;
    QList<Value> args{Value(functionCode)};
    const QString name = rsCA().call(QStringLiteral("Rights_GetFuncName"), args).toString();
    throw Error(QStringLiteral("У вас нет прав на операцию \"") + name + u'"');
}

void Session::LoadBusinesses(QList<TBsnObj> &list, int userId, const Value &functionCode)
{
    list.clear();
    cdsBsnByFunc.close();
    cdsBsnByFunc.setParamValue(QStringLiteral("@id_User"), Value(userId));
    cdsBsnByFunc.setParamValue(QStringLiteral("@UID"), functionCode);
    // Closes the dataset when the function leaves, also when open or a field lookup throws.
    struct CloseAtEnd {
        ClientDataSet &ds;
        ~CloseAtEnd() { ds.close(); }
    } closeAtEnd{cdsBsnByFunc};
    cdsBsnByFunc.open();
    const Field &id = cdsBsnByFunc.fieldByName(u"id_business");
    const Field &name = cdsBsnByFunc.fieldByName(u"Name");
    for (cdsBsnByFunc.first(); !cdsBsnByFunc.eof(); cdsBsnByFunc.next()) {
        TBsnObj b;
        b.id = id.value();
        b.Name = name.asString();
        list.append(b);
    }
}

QString Session::GetBsnNum(const Value &businessId)
{
    QList<Value> args{businessId, Value::null()};
    // The server fills the second argument; it is read only when the call returns 1, and otherwise
    // the result is empty.
    if (rsCA().call(QStringLiteral("BsnNumByID"), args) == Value(1))
        return args.value(1).toString();
    return QString();
}

QString Session::GetBsnName(const Value &businessId)
{
    QList<Value> args{businessId, Value::null()};
    if (rsCA().call(QStringLiteral("BsnByID"), args) == Value(1))
        return args.value(1).toString();
    return QString();
}

} // namespace vl

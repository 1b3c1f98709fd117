#pragma once

#include "serverlink.h"

#include "dataset.h"
#include "value.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace vl {

// The plain record that lists and tree nodes hold: an id (Null until set) and a name.
struct TDBObj {
    Value id = Value::null();
    QString Name;
};

// A business: id is "id_business", Name its name.
struct TBsnObj : TDBObj {};

// What the windows know of the signed-in user: the connection to the application server, who
// he is, his businesses and his rights. The application's data module is one; the windows see
// only this, so that they do not reach up into the application.
class Session : public QObject {
    Q_OBJECT

public:
    // The login name whose failing rights queries are reported instead of silently denied.
    static QString serviceUserName();

    explicit Session(std::unique_ptr<ServerLink> connection, QObject *parent = nullptr);
    ~Session() override;

    ServerLink &rsCA() { return *m_rsCA; }

    // Signs in on the open connection ("DoLogin") and reads the user's name, id, flags and
    // businesses. False when the server refuses the name or password.
    bool signIn(const QString &user, const QString &password);
    // True when a user signed in and the connection has gone since: every request will fail
    // until reconnect().
    bool connectionLost() const;
    // A new session on the server as the same user on the same database: the password is asked
    // again (askPassword), the user's businesses are read again, and the windows' datasets,
    // which share this connection, work at their next refresh. False when the user gave up;
    // throws Error when the server cannot be reached.
    bool reconnect();

    bool HasRight(int functionCode, const Value &object = Value::null());
    // Throws Error "У вас нет прав на операцию "..."" when the right is missing.
    void DemandRight(int functionCode, const Value &object = Value::null());
    // Fills `list` with the businesses of the user in which he holds the function (Null: all).
    void LoadBusinesses(QList<TBsnObj> &list, int userId, const Value &functionCode);
    QString GetBsnNum(const Value &businessId);
    QString GetBsnName(const Value &businessId);

    QString UserID;
    QString Password;
    QString HostName;
    QString Port;
    QString DBName;
    QString FIO;
    Value id_User = Value::null();
    bool isPPP = false;
    QList<TBsnObj> Businesses;

    // Businesses by user and function ("dsBsnByFunc"), opened by LoadBusinesses.
    ClientDataSet cdsBsnByFunc;
    // Business data ("dsGetBusiness", parameter "Id"); declared for the windows that need it.
    ClientDataSet cdsBusinessData;

signals:
    void reconnected();

protected:
    // The password for reconnect(); none when the user cancels. Nobody to ask by default.
    virtual std::optional<QString> askPassword() { return std::nullopt; }

private:
    std::unique_ptr<ServerLink> m_rsCA;
    bool m_signedIn = false;
};

// The session of the running program; nullptr before it is created and after it is gone.
Session *CurrentSession();

} // namespace vl

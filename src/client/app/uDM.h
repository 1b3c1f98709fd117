#pragma once

#include "serverlink.h"

#include "codes.h"
#include "dataset.h"
#include "value.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace vl {

// The plain record that lists and tree nodes hold: an id (Null until set) and a name.
struct TDBObj {
    Value id = Value::null();
    QString Name;
};

// A business: id is "id_business", Name its name.
struct TBsnObj : TDBObj {};

// The twelve process-wide options of the settings dialog. Start-up reads the first eight from
// the settings store; the last four are false in every run.
struct TOptions {
    bool ShowSplash = true;
    bool AReadOneObj = true;
    bool HideFin = false;
    bool HideWH = false;
    bool HideMnf = false;
    bool HideCA = false;
    bool HideWare = false;
    bool HideAllWares = false;
    bool FVatIn = false;
    bool FOpenDay = false;
    bool FAP = false;
    bool FArcOptim = false;
};

// The data module: the one connection to the application server, the signed-in user, the
// user's businesses, the connection settings and the rights questions of the whole program.
// Exactly one exists while the program runs; `DM` points at it.
class TDM : public QObject {
    Q_OBJECT

public:
    // The login name whose failing rights queries are reported instead of silently denied.
    static QString serviceUserName();

    // `iniPath`: the INI file of the connection settings (beside the executable in the program).
    TDM(std::unique_ptr<ServerLink> connection, QString iniPath, QObject *parent = nullptr);
    ~TDM() override;

    ServerLink &rsCA() { return *m_rsCA; }
    const QString &iniPath() const { return m_iniPath; }

    // Start-up: connection settings (the first-run settings dialog when there is no INI file),
    // options and last login name, then the login. Errors of the login reach the caller with
    // the combined message; LoginFailed stays true then.
    void DataModuleCreate();
    // The login dialog until the server accepts a user, the user cancels or three attempts
    // failed. Throws Error (connection and server failures) with the combined message.
    bool RunLogin();

    bool HasRight(int functionCode, const Value &object = Value::null());
    // Throws Error "У вас нет прав на операцию "..."" when the right is missing.
    void DemandRight(int functionCode, const Value &object = Value::null());
    // Fills `list` with the businesses of the user in which he holds the function (Null: all).
    void LoadBusinesses(QList<TBsnObj> &list, int userId, const Value &functionCode);
    QString GetBsnNum(const Value &businessId);
    QString GetBsnName(const Value &businessId);

    // Reads "UserID" and the eight start-up options when the program's key exists.
    void ReadRegistry();

    QString UserID;
    QString Password;
    QString HostName;
    QString Port;
    QString DBName;
    Value Capt = Value::null();
    QString FIO;
    Value id_User = Value::null();
    bool isPPP = false;
    QList<TBsnObj> Businesses;
    bool LoginFailed = false;
    TOptions Options;
    // Set when start-up gave up before the login (no server entered); the program then ends.
    bool Terminated = false;

    // Businesses by user and function ("dsBsnByFunc"), opened by LoadBusinesses.
    ClientDataSet cdsBsnByFunc;
    // Business data ("dsGetBusiness", parameter "Id"); declared for the windows that need it.
    ClientDataSet cdsBusinessData;

private:
    bool loginLoop();

    std::unique_ptr<ServerLink> m_rsCA;
    QString m_iniPath;
};

// The data module of the running program; nullptr before it is created and after it is gone.
extern TDM *DM;

} // namespace vl

#pragma once

#include "common/session.h"

#include "codes.h"

#include <QString>

#include <memory>

namespace vl {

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

// The data module: the session of the program (connection, user, businesses, rights) with its
// start-up: the connection settings, the options and the login. Exactly one exists while the
// program runs; `DM` points at it. Windows use the `Session` part only.
class TDM : public Session {
    Q_OBJECT

public:
    // `iniPath`: the INI file of the connection settings (beside the executable in the program).
    TDM(std::unique_ptr<ServerLink> connection, QString iniPath, QObject *parent = nullptr);
    ~TDM() override;

    const QString &iniPath() const { return m_iniPath; }

    // Start-up: connection settings (the first-run settings dialog when there is no INI file),
    // options and last login name, then the login. Errors of the login reach the caller with
    // the combined message; LoginFailed stays true then.
    void DataModuleCreate();
    // The login dialog until the server accepts a user, the user cancels or three attempts
    // failed. Throws Error (connection and server failures) with the combined message.
    bool RunLogin();

    // Reads "UserID" and the eight start-up options when the program's key exists.
    void ReadRegistry();

    Value Capt = Value::null();
    bool LoginFailed = false;
    TOptions Options;
    // Set when start-up gave up before the login (no server entered); the program then ends.
    bool Terminated = false;

protected:
    std::optional<QString> askPassword() override;

private:
    bool loginLoop();

    QString m_iniPath;
};

// The data module of the running program; nullptr before it is created and after it is gone.
extern TDM *DM;

} // namespace vl

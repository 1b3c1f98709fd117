/*
 * Holds the program's one session object and runs its start-up. Connection settings come from the
 * INI file or, when there is none, from the server-only settings dialog. The last user name and
 * eight options come from the settings store. The login dialog then repeats until the server
 * accepts a user, the user cancels or three attempts fail. The constructor publishes the object
 * through DM, which EditSettings and the main form read. Connection failures during login are
 * rethrown as one Error naming host and database.
 */
#include "uDM.h"

#include "LogInUnit.h"
#include "uSettings.h"

#include "common/errorhandler.h"
#include "common/inifile.h"
#include "common/messageservice.h"
#include "common/regstore.h"
#include "common/waitcursor.h"

namespace vl {

TDM *DM = nullptr;

namespace {

const QString kSection = QStringLiteral("AppServer");

// Turns the INI port text into a number and throws Error outside 1 to 65535: " 211 " gives 211
// after trimming, while "0", "70000" or "abc" throw.
quint16 portNumber(const QString &port)
{
    bool ok = false;
    const int n = port.trimmed().toInt(&ok);
    if (!ok || n <= 0 || n > 65535)
        throw Error(QStringLiteral("Неверный номер порта: \"") + port + u'"');
    return quint16(n);
}

} // namespace

TDM::TDM(std::unique_ptr<ServerLink> connection, QString iniPath, QObject *parent)
    : Session(std::move(connection), parent), m_iniPath(std::move(iniPath))
{
    // Only one data module may exist; a second would overwrite DM.
    Q_ASSERT(!DM);
    DM = this;
}

// Asks for the current user's password again with UserID fixed in the form; nullopt means the
// dialog was cancelled.
std::optional<QString> TDM::askPassword()
{
    TLogInForm form;
    form.setUserId(UserID);
    form.setUserFixed(true);
    if (execDialog(form) != QDialog::Accepted)
        return std::nullopt;
    return form.password();
}

TDM::~TDM()
{
    // Clears DM only while it still points at this object.
    if (DM == this)
        DM = nullptr;
}

void TDM::DataModuleCreate()
{
    // Reset first, so an INI file without a Capt key leaves the main window's default title.
    Capt = Value::null();
    Businesses.clear();

    IniFile ini(m_iniPath);
    if (ini.exists()) {
        ini.load();
        HostName = ini.value(kSection, QStringLiteral("HostName"), QStringLiteral("localhost"));
        Port = ini.value(kSection, QStringLiteral("Port"), QStringLiteral("211"));
        DBName = ini.value(kSection, QStringLiteral("DBName"), QStringLiteral("VorlentaBase"));
        if (auto capt = ini.value(kSection, QStringLiteral("Capt")))
            Capt = Value(*capt);
    } else {
        // No INI file: the server-only dialog asks for host and port and writes them out. An empty
        // host or port afterwards ends start-up before any login.
        EditSettings(true);
        if (HostName.isEmpty() || Port.isEmpty()) {
            messageBox(QStringLiteral("Не введены параметры сервера. Программа будет закрыта"),
                       QStringLiteral("Необходимо ввести параметры сервера"), QMessageBox::Critical);
            Terminated = true;
            return;
        }
    }

    ReadRegistry();

    // True until RunLogin returns, so an exception thrown out of RunLogin leaves the login marked
    // as failed.
    LoginFailed = true;
    LoginFailed = !RunLogin();
}

void TDM::ReadRegistry()
{
    const RegistryStore &reg = registry();
    const QString key = regRoot();
    // Without the key every option keeps its TOptions default; with it, only the values present
    // overwrite.
    if (!reg.keyExists(key))
        return;
    if (auto user = reg.readString(key, QStringLiteral("UserID")))
        UserID = *user;
    const auto read = [&](const char16_t *name, bool &option) {
        if (auto v = reg.readBool(key, QString::fromUtf16(name)))
            option = *v;
    };
    read(u"ShowSplash", Options.ShowSplash);
    read(u"AReadOneObj", Options.AReadOneObj);
    read(u"HideFin", Options.HideFin);
    read(u"HideWH", Options.HideWH);
    read(u"HideMnf", Options.HideMnf);
    read(u"HideCA", Options.HideCA);
    read(u"HideWare", Options.HideWare);
    read(u"HideAllWares", Options.HideAllWares);
}

bool TDM::RunLogin()
{
    isPPP = false;
    try {
        return loginLoop();
    } catch (const std::exception &e) {
        // An Error keeps its own message; any other exception contributes what() decoded from the
        // local 8-bit encoding.
        const auto *error = dynamic_cast<const Error *>(&e);
        const QString message = error ? error->message() : QString::fromLocal8Bit(e.what());
        throw Error(QStringLiteral("Произошла ошибка при соединении с сервером. \r\n") + message
                    + QStringLiteral("\r\n") + QStringLiteral("host=") + HostName + QStringLiteral(" dbName=") + DBName
                    + QStringLiteral("\r\n") + QStringLiteral("Программа будет закрыта."));
    }
}

bool TDM::loginLoop()
{
    TLogInForm form;
    form.setUserId(UserID);

    // The port is checked before the dialog shows: a broken INI file is reported at once.
    rsCA().setAddress(HostName, portNumber(Port));

    bool result = false;
    int failures = 0;
    do {
        if (execDialog(form) != QDialog::Accepted) {
            rsCA().disconnectFromServer();
            return false;
        }
        // The wait cursor is for the server's answer, not for the user typing a password.
        bool accepted = false;
        {
            WaitCursor wait;
            rsCA().connectToServer();
            try {
                accepted = signIn(form.userId(), form.password());
            } catch (const ServerError &e) {
                // Logins slowed down or a busy server: not a wrong password, and no attempt lost.
                if (e.code() != u"throttled" && e.code() != u"busy")
                    throw;
                showMessage(errorText(e));
                // continue jumps to the loop test, which is still true, so the dialog shows again
                // without counting a failure.
                continue;
            }
            if (accepted) {
                registry().writeString(regRoot(), QStringLiteral("UserID"), UserID);
                registry().flush();
            }
        }

        if (accepted) {
            result = true;
        } else {
            showMessage(QStringLiteral("Неверное имя или пароль"));
            ++failures;
        }

        // The third wrong password ends the loop with false; a success leaves through the while
        // test instead.
        if (failures == 3) {
            messageBox(QStringLiteral("Вы трижды неверно ввели пароль. Число попыток исчерпано. "
                                      "Обратитесь к админисратору системы"),
                       QStringLiteral("В доступе отказано!!!"), QMessageBox::Critical);
            break;
        }
    } while (!result);
    return result;
}

} // namespace vl

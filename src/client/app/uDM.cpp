#include "uDM.h"

#include "LogInUnit.h"
#include "uSettings.h"

#include "common/inifile.h"
#include "common/messageservice.h"
#include "common/regstore.h"
#include "common/waitcursor.h"

namespace vl {

TDM *DM = nullptr;

namespace {

const QString kSection = QStringLiteral("AppServer");

quint16 portNumber(const QString &port)
{
    bool ok = false;
    const int n = port.trimmed().toInt(&ok);
    if (!ok || n <= 0 || n > 65535)
        throw Error(QStringLiteral("Неверный номер порта: \"") + port + u'"');
    return quint16(n);
}

} // namespace

QString TDM::serviceUserName()
{
    return QStringLiteral("000");
}

TDM::TDM(std::unique_ptr<ServerLink> connection, QString iniPath, QObject *parent)
    : QObject(parent), m_rsCA(std::move(connection)), m_iniPath(std::move(iniPath))
{
    Q_ASSERT(!DM);
    DM = this;

    cdsBsnByFunc.setConnection(m_rsCA.get());
    cdsBsnByFunc.setProviderName(QStringLiteral("dsBsnByFunc"));
    cdsBsnByFunc.addParam(QStringLiteral("@RETURN_VALUE"), ParamDirection::Result);
    cdsBsnByFunc.addParam(QStringLiteral("@id_User"));
    cdsBsnByFunc.addParam(QStringLiteral("@UID"));

    cdsBusinessData.setConnection(m_rsCA.get());
    cdsBusinessData.setProviderName(QStringLiteral("dsGetBusiness"));
    cdsBusinessData.addParam(QStringLiteral("Id"));
}

TDM::~TDM()
{
    if (DM == this)
        DM = nullptr;
}

void TDM::DataModuleCreate()
{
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
        EditSettings(true);
        if (HostName.isEmpty() || Port.isEmpty()) {
            messageBox(QStringLiteral("Не введены параметры сервера. Программа будет закрыта"),
                       QStringLiteral("Необходимо ввести параметры сервера"), QMessageBox::Critical);
            Terminated = true;
            return;
        }
    }

    ReadRegistry();

    LoginFailed = true;
    LoginFailed = !RunLogin();
}

void TDM::ReadRegistry()
{
    const RegistryStore &reg = registry();
    const QString key = regRoot();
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
            UserID = form.userId();
            Password = form.password();
            if (!DBName.isEmpty()) {
                QList<Value> args{Value(DBName)};
                rsCA().call(QStringLiteral("LC_SetBaseName"), args);
            }
            try {
                QList<Value> args{Value(UserID), Value(Password)};
                accepted = rsCA().call(QStringLiteral("DoLogin"), args) == Value(1);
            } catch (const Error &) {
                accepted = false; // a login the server raised on counts as a refusal
            }
            if (accepted) {
                FIO = rsCA().call(QStringLiteral("FIO")).toString();
                id_User = rsCA().call(QStringLiteral("id_User"));
                isPPP = rsCA().call(QStringLiteral("isPPP")).toBool();
                registry().writeString(regRoot(), QStringLiteral("UserID"), UserID);
                registry().flush();
                LoadBusinesses(Businesses, int(id_User.toInt()), Value::null());
            }
        }

        if (accepted) {
            result = true;
        } else {
            showMessage(QStringLiteral("Неверное имя или пароль"));
            ++failures;
        }

        if (failures == 3) {
            messageBox(QStringLiteral("Вы трижды неверно ввели пароль. Число попыток исчерпано. "
                                      "Обратитесь к админисратору системы"),
                       QStringLiteral("В доступе отказано!!!"), QMessageBox::Critical);
            break;
        }
    } while (!result);
    return result;
}

bool TDM::HasRight(int functionCode, const Value &object)
{
    try {
        QList<Value> args{Value(functionCode), object, id_User};
        const Value r = rsCA().call(QStringLiteral("Rights_GetUserRights"), args);
        bool ok = false;
        const double n = r.toDouble(&ok);
        // A Boolean true is -1 as a variant number, so it grants nothing.
        return ok && r.type() != ValueType::Bool && !r.isNullOrEmpty() && n >= 1;
    } catch (const Error &e) {
        if (UserID == serviceUserName())
            throw Error(QStringLiteral("Ошибка при чтении прав - ") + e.message());
        return false;
    }
}

void TDM::DemandRight(int functionCode, const Value &object)
{
    if (HasRight(functionCode, object))
        return;
    QList<Value> args{Value(functionCode)};
    const QString name = rsCA().call(QStringLiteral("Rights_GetFuncName"), args).toString();
    throw Error(QStringLiteral("У вас нет прав на операцию \"") + name + u'"');
}

void TDM::LoadBusinesses(QList<TBsnObj> &list, int userId, const Value &functionCode)
{
    list.clear();
    cdsBsnByFunc.close();
    cdsBsnByFunc.setParamValue(QStringLiteral("@id_User"), Value(userId));
    cdsBsnByFunc.setParamValue(QStringLiteral("@UID"), functionCode);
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

QString TDM::GetBsnNum(const Value &businessId)
{
    QList<Value> args{businessId, Value::null()};
    if (rsCA().call(QStringLiteral("BsnNumByID"), args) == Value(1))
        return args.value(1).toString();
    return QString();
}

QString TDM::GetBsnName(const Value &businessId)
{
    QList<Value> args{businessId, Value::null()};
    if (rsCA().call(QStringLiteral("BsnByID"), args) == Value(1))
        return args.value(1).toString();
    return QString();
}

} // namespace vl

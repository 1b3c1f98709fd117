/*
 * Provides the settings dialog and the two functions around it. EditSettings fills a TSettings
 * from DM and shows it. On OK it copies host, port and options back into DM and passes them to
 * SaveSettings. SaveSettings writes the twelve options to the settings store and host and port to
 * the INI file. The port is checked twice: the field's validator admits at most five digits, and
 * accept refuses a non-empty number outside 1 to 65535.
 */
#include "uSettings.h"

#include "common/inifile.h"
#include "common/messageservice.h"
#include "common/regstore.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace vl {

namespace {

// Creates a check box owned by the panel, names it for lookup and stacks it in the options layout.
QCheckBox *addCheck(QWidget *panel, QVBoxLayout *layout, const char *name, const QString &caption)
{
    auto *cb = new QCheckBox(caption, panel);
    cb->setObjectName(QString::fromLatin1(name));
    layout->addWidget(cb);
    return cb;
}

} // namespace

TSettings::TSettings(bool serverOnly, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Settings"));
    setWindowTitle(QStringLiteral("Настройки"));

    pnTop = new QWidget(this);
    pnTop->setObjectName(QStringLiteral("pnTop"));
    edServer = new QLineEdit(pnTop);
    edServer->setObjectName(QStringLiteral("edServer"));
    edPort = new QLineEdit(pnTop);
    edPort->setObjectName(QStringLiteral("edPort"));
    // Digits only: the port is written to the INI file as typed, so no grouping and no
    // separators ("." and "," are dropped as they are typed).
    edPort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), edPort));
    edPort->setAlignment(Qt::AlignRight);
    auto *hint = new QLabel(QStringLiteral("Если все ПО установлено на этом компьютере, Вы можете "
                                           "ввести в качестве имени сервера localhost"),
                            pnTop);
    hint->setWordWrap(true);
    auto *form = new QFormLayout(pnTop);
    form->addRow(QStringLiteral("Сервер"), edServer);
    form->addRow(QStringLiteral("Порт"), edPort);
    form->addRow(hint);

    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto *options = new QVBoxLayout(Panel3);
    cbShowSplash = addCheck(Panel3, options, "cbShowSplash", QStringLiteral("Показывать заставку при загрузке"));
    cbAReadOneObj = addCheck(Panel3, options, "cbAReadOneObj",
                             QStringLiteral("По возможности автоматически заполнять поля склад, счет, контрагент"));
    cbFin = addCheck(Panel3, options, "cbFin", QStringLiteral("Скрыть счета"));
    cbWH = addCheck(Panel3, options, "cbWH", QStringLiteral("Скрыть склады"));
    cbMnf = addCheck(Panel3, options, "cbMnf", QStringLiteral("Скрыть производства"));
    cbCA = addCheck(Panel3, options, "cbCA", QStringLiteral("Скрыть контрагентов"));
    cbWare = addCheck(Panel3, options, "cbWare", QStringLiteral("Скрыть товары"));
    cbAllWares = addCheck(Panel3, options, "cbAllWares", QStringLiteral("Скрыть категорию \"Все товары\""));
    cbVatIn = addCheck(Panel3, options, "cbVatIn", QStringLiteral("НДС включен в цену"));
    cbOpenDay = addCheck(Panel3, options, "cbOpenDay", QStringLiteral("Напоминать о неоткрытом дне"));
    cbAP = addCheck(Panel3, options, "cbAP", QStringLiteral("Генерировать операции по условиям"));
    cbArcOptim = addCheck(Panel3, options, "cbArcOptim", QStringLiteral("Оптимизированное обновление архива"));

    pnBottom = new QWidget(this);
    pnBottom->setObjectName(QStringLiteral("pnBottom"));
    auto *ok = new QPushButton(QStringLiteral("OK"), pnBottom);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), pnBottom);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout(pnBottom);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    connect(ok, &QPushButton::clicked, this, &TSettings::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnTop);
    layout->addWidget(Panel3);
    layout->addWidget(pnBottom);

    // Server-only: the options panel is hidden and the height is fixed to the top and bottom
    // panels, leaving no empty space where the options were.
    if (serverOnly) {
        Panel3->hide();
        setFixedSize(430, pnTop->sizeHint().height() + pnBottom->sizeHint().height());
    } else {
        resize(430, 317);
    }
}

// Loads the fields from the caller's values; the dialog keeps no copy, so reading back goes
// through host, port and options.
void TSettings::setValues(const QString &host, const QString &port, const TOptions &o)
{
    edServer->setText(host);
    edPort->setText(port);
    cbShowSplash->setChecked(o.ShowSplash);
    cbAReadOneObj->setChecked(o.AReadOneObj);
    cbFin->setChecked(o.HideFin);
    cbWH->setChecked(o.HideWH);
    cbMnf->setChecked(o.HideMnf);
    cbCA->setChecked(o.HideCA);
    cbWare->setChecked(o.HideWare);
    cbAllWares->setChecked(o.HideAllWares);
    cbVatIn->setChecked(o.FVatIn);
    cbOpenDay->setChecked(o.FOpenDay);
    cbAP->setChecked(o.FAP);
    cbArcOptim->setChecked(o.FArcOptim);
}

// Trimmed so that spaces around the host are not saved.
QString TSettings::host() const
{
    return edServer->text().trimmed();
}

QString TSettings::port() const
{
    return edPort->text().trimmed();
}

// Builds a fresh TOptions from all twelve boxes, so options hidden in the server-only form come
// back with the values setValues gave them.
TOptions TSettings::options() const
{
    TOptions o;
    o.ShowSplash = cbShowSplash->isChecked();
    o.AReadOneObj = cbAReadOneObj->isChecked();
    o.HideFin = cbFin->isChecked();
    o.HideWH = cbWH->isChecked();
    o.HideMnf = cbMnf->isChecked();
    o.HideCA = cbCA->isChecked();
    o.HideWare = cbWare->isChecked();
    o.HideAllWares = cbAllWares->isChecked();
    o.FVatIn = cbVatIn->isChecked();
    o.FOpenDay = cbOpenDay->isChecked();
    o.FAP = cbAP->isChecked();
    o.FArcOptim = cbArcOptim->isChecked();
    return o;
}

void TSettings::accept()
{
    // Example: "211" passes, while "0" and "70000" (the validator admits five digits) are refused
    // and the field is selected for retyping. An empty port closes the dialog and leaves the
    // caller to handle it.
    const QString p = port();
    if (!p.isEmpty()) {
        bool ok = false;
        const int n = p.toInt(&ok);
        if (!ok || n < 1 || n > 65535) {
            messageBox(QStringLiteral("Номер порта должен быть от 1 до 65535"), windowTitle(), QMessageBox::Critical);
            edPort->setFocus();
            edPort->selectAll();
            return;
        }
    }
    QDialog::accept();
}

void SaveSettings(const TOptions &o, const QString &host, const QString &port, const QString &iniPath)
{
    // All twelve options are written; ReadRegistry reads back only the first eight at start-up.
    RegistryStore &reg = registry();
    const QString key = regRoot();
    const auto write = [&](const char16_t *name, bool value) { reg.writeBool(key, QString::fromUtf16(name), value); };
    write(u"ShowSplash", o.ShowSplash);
    write(u"AReadOneObj", o.AReadOneObj);
    write(u"HideFin", o.HideFin);
    write(u"HideWH", o.HideWH);
    write(u"HideMnf", o.HideMnf);
    write(u"HideCA", o.HideCA);
    write(u"HideWare", o.HideWare);
    write(u"HideAllWares", o.HideAllWares);
    write(u"FVatIn", o.FVatIn);
    write(u"FOpenDay", o.FOpenDay);
    write(u"FAP", o.FAP);
    write(u"FArcOptim", o.FArcOptim);
    // Flushed before the INI step, so the options are stored even when writing the INI file fails.
    reg.flush();

    try {
        IniFile ini(iniPath);
        // The file is loaded before the two keys are set, so the save starts from its current
        // content.
        ini.load();
        ini.setValue(QStringLiteral("AppServer"), QStringLiteral("HostName"), host);
        ini.setValue(QStringLiteral("AppServer"), QStringLiteral("Port"), port);
        ini.save();
    } catch (const Error &) {
        // The settings still hold for this run; the next start asks again.
    }
}

bool EditSettings(bool serverOnly)
{
    Q_ASSERT(DM);
    TSettings dialog(serverOnly);
    // An empty host or port in DM is shown as localhost and 211, the same defaults start-up uses
    // for missing INI keys.
    dialog.setValues(DM->HostName.isEmpty() ? QStringLiteral("localhost") : DM->HostName,
                     DM->Port.isEmpty() ? QStringLiteral("211") : DM->Port, DM->Options);
    // On Cancel nothing in DM, the store or the file changes.
    if (execDialog(dialog) != QDialog::Accepted)
        return false;
    DM->Options = dialog.options();
    DM->HostName = dialog.host();
    DM->Port = dialog.port();
    SaveSettings(DM->Options, DM->HostName, DM->Port, DM->iniPath());
    // Only the server-only form drops the connection, so the next login connects to the new
    // address that loginLoop sets.
    if (serverOnly)
        DM->rsCA().disconnectFromServer();
    return true;
}

} // namespace vl

/*
 * Builds the login dialog in code and hands the typed name and password to its caller. The
 * constructor lays out the fields and buttons, wires OK and Cancel to accept and reject, and links
 * the settings button and a hidden shortcut to other dialogs. Each time the dialog is shown,
 * FormShow fills a missing name from the process user, clears the password and focuses it.
 * setUserFixed makes the name read-only when reconnecting.
 */
#include "LogInUnit.h"

#include "uEgg.h"
#include "uSettings.h"

#include "common/errorhandler.h"
#include "common/messageservice.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace vl {

QString processUserName()
{
#ifdef Q_OS_UNIX
    // On Unix the account of the effective user id comes first; USER is the fallback when no
    // passwd entry or name is found.
    if (const passwd *pw = getpwuid(geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

TLogInForm::TLogInForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("LogInForm"));
    setWindowTitle(appTitle());

    auto *lbUser = new QLabel(QStringLiteral("Имя"), this);
    edUserID = new QLineEdit(this);
    edUserID->setObjectName(QStringLiteral("edUserID"));
    lbUser->setBuddy(edUserID);
    auto *lbPassword = new QLabel(QStringLiteral("Пароль"), this);
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    lbPassword->setBuddy(edPassword);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Отмена"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral(">>"));
    SpeedButton1->setToolTip(QStringLiteral("Настройки"));
    SpeedButton1->setFocusPolicy(Qt::TabFocus);

    auto *grid = new QGridLayout(this);
    grid->addWidget(lbUser, 0, 0);
    grid->addWidget(edUserID, 0, 1);
    grid->addWidget(lbPassword, 1, 0);
    grid->addWidget(edPassword, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton1);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    grid->addLayout(buttons, 2, 0, 1, 2);

    // Tab order runs name, password, OK, Cancel, then the settings button, which takes focus only
    // by Tab.
    setTabOrder(edUserID, edPassword);
    setTabOrder(edPassword, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, SpeedButton1);

    aEgg = new QAction(this);
    aEgg->setObjectName(QStringLiteral("aEgg"));
    // The shortcut fires only while this dialog's window is active.
    aEgg->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_F1));
    aEgg->setShortcutContext(Qt::WindowShortcut);
    addAction(aEgg);

    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // Host and port take effect at the next start: the connection keeps those this run began with.
    connectCommand(SpeedButton1, [] { EditSettings(true); });
    // A fresh dialog is built on the stack at each trigger and run through execDialog, so nothing
    // of it outlives the call.
    connectCommand(aEgg, [this] {
        TEgg egg(this);
        execDialog(egg);
    });

    // The layout must fit 270 by 120; the dialog cannot be resized.
    setFixedSize(270, 120);
}

void TLogInForm::setUserId(const QString &userId)
{
    edUserID->setText(userId);
}

void TLogInForm::setUserFixed(bool fixed)
{
    edUserID->setReadOnly(fixed);
    // Focus moves to the password only when the name is fixed; FormShow also focuses it on every
    // show.
    if (fixed)
        edPassword->setFocus();
}

QString TLogInForm::userId() const
{
    return edUserID->text();
}

QString TLogInForm::password() const
{
    return edPassword->text();
}

void TLogInForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Called after the base handler so the widgets are visible when focus is set.
    FormShow();
}

void TLogInForm::FormShow()
{
    // A name already set, e.g. by setUserId, is kept; the password is cleared on every show so a
    // reopened dialog never carries the last one.
    if (edUserID->text().isEmpty())
        edUserID->setText(processUserName());
    edPassword->clear();
    edPassword->setFocus();
}

} // namespace vl

#pragma once

#include <QDialog>

class QAction;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vl {

// The login name of the process's user, offered when no name is stored.
QString processUserName();

// The login dialog: name and password. ">>" opens the server settings; Ctrl+Shift+Alt+F1 the
// developer information.
class TLogInForm : public QDialog {
    Q_OBJECT

public:
    explicit TLogInForm(QWidget *parent = nullptr);

    void setUserId(const QString &userId);
    // Reconnecting: the name is the session's and only the password is typed.
    void setUserFixed(bool fixed);
    QString userId() const;
    QString password() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();

    QLineEdit *edUserID;
    QLineEdit *edPassword;
    QPushButton *Button1;
    QPushButton *Button2;
    QToolButton *SpeedButton1;
    QAction *aEgg;
};

} // namespace vl

#pragma once

#include <QDialog>
#include <QString>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vl {

class CalcEdit;

// Shared pieces of the small input dialogs.
namespace input {
// The window a dialog belongs to: the owner's window, or the active window without an owner.
QWidget *dialogParent(QWidget *owner);
// "OK" (default) and "Отмена" at the right of a row; OK calls accept(), Отмена reject().
QPushButton *addOkCancel(QDialog *dialog, QBoxLayout *layout);
// Shows a refusal (error icon) and puts the focus back into the offending control.
void refuse(QWidget *focus, const QString &text, const QString &caption = QString());
} // namespace input

// One value as text or number, limited to a set of characters.
class TFrmInputBox : public QDialog {
    Q_OBJECT

public:
    // allowedChars: the characters that may be typed; empty allows every character.
    TFrmInputBox(QWidget *parent, const QString &caption, const QString &label, bool numeric,
                 const QString &allowedChars);

    void setValue(const QString &value);
    QString text() const;
    QLineEdit *edit() const { return m_edit; }

    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_edit;
    bool m_numeric;
    QString m_allowed;
};

// Asks for one value. Numeric: the value is read as a number (0 when it is not one) and edited
// in a calculator edit. Returns true on OK; the value is then the edit's text.
bool InputValue(const QString &caption, const QString &label, QString &value, QWidget *owner, bool numeric = false,
                const QString &allowedChars = QString());

} // namespace vl

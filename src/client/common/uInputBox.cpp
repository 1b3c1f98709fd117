/*
 * A modal dialog asking for one text or numeric value. InputValue builds TFrmInputBox over the
 * owner's window or the active one, loads the starting value and runs it; on OK it writes the
 * edited text back. While the user types, an event filter beeps at characters outside the allowed
 * set and drops them. On OK, accept refuses empty or whitespace-only input and numbers that do not
 * calculate.
 */
#include "uInputBox.h"

#include "calcedit.h"
#include "messageservice.h"

#include "convert.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl {

namespace input {

QWidget *dialogParent(QWidget *owner)
{
    // The owner's top-level window becomes the parent; with no owner the active window is used,
    // which may be null.
    if (owner)
        return owner->window();
    return QApplication::activeWindow();
}

QPushButton *addOkCancel(QDialog *dialog, QBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), dialog);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return ok;
}

void refuse(QWidget *focus, const QString &text, const QString &caption)
{
    showErrorBox(text, caption);
    if (focus)
        focus->setFocus();
}

} // namespace input

TFrmInputBox::TFrmInputBox(QWidget *parent, const QString &caption, const QString &label, bool numeric,
                           const QString &allowedChars)
    : QDialog(parent), m_numeric(numeric), m_allowed(allowedChars)
{
    setObjectName(QStringLiteral("FrmInputBox"));
    setWindowTitle(caption);

    auto *lb = new QLabel(label, this);
    if (numeric)
        m_edit = new CalcEdit(this);
    else
        m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edValue"));
    m_edit->setMinimumWidth(160);
    // The dialog filters the edit's key presses itself in eventFilter.
    m_edit->installEventFilter(this);
    lb->setBuddy(m_edit);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(lb);
    row->addWidget(m_edit, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addLayout(row);
    input::addOkCancel(this, layout);
    // The height is fixed to the laid-out size, while the width can still grow.
    setFixedHeight(sizeHint().height());
}

void TFrmInputBox::setValue(const QString &value)
{
    // In numeric mode the text is converted with the system decimal separator and set as a number.
    if (m_numeric)
        static_cast<CalcEdit *>(m_edit)->setValue(textToFloatKeepBlanks(value, systemDecimalSeparator()));
    else
        m_edit->setText(value);
}

QString TFrmInputBox::text() const
{
    return m_edit->text();
}

bool TFrmInputBox::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on the edit are checked, and only when an allowed set was given; an empty
    // set allows everything.
    if (watched == m_edit && event->type() == QEvent::KeyPress && !m_allowed.isEmpty()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString t = key->text();
        // Editing and navigation keys carry no printable text; backspace is always allowed.
        if (!t.isEmpty() && t.at(0).isPrint() && key->key() != Qt::Key_Backspace) {
            for (QChar c : t) {
                // In a numeric edit either decimal sign stands for the system's one.
                const bool decimal =
                    m_numeric && (c == u'.' || c == u',') && m_allowed.contains(systemDecimalSeparator());
                if (!m_allowed.contains(c) && !decimal) {
                    messages().beep();
                    // Returning true swallows the key, so none of its characters reach the edit.
                    return true;
                }
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmInputBox::accept()
{
    const QString t = m_edit->text();
    // Spaces only, such as "   ", gets its own message; an empty field is caught by the next
    // check.
    if (!t.isEmpty() && t.trimmed().isEmpty()) {
        input::refuse(m_edit, QStringLiteral("Не надо вводить пробелы, введите нормальное значение"),
                      QStringLiteral("Не пытайтесь обмануть программу!!!"));
        return;
    }
    if (t.isEmpty()) {
        input::refuse(m_edit, QStringLiteral("Не введено значение"));
        return;
    }
    // A calculation typed into the numeric edit is handed back as its result.
    if (m_numeric && !static_cast<CalcEdit *>(m_edit)->calculate()) {
        // When calculate fails, the dialog stays open and focus returns to the edit.
        input::refuse(m_edit, QStringLiteral("Введено неверное число"));
        return;
    }
    // Reached only when the text is non-blank and, in numeric mode, has calculated.
    QDialog::accept();
}

bool InputValue(const QString &caption, const QString &label, QString &value, QWidget *owner, bool numeric,
                const QString &allowedChars)
{
    TFrmInputBox dialog(input::dialogParent(owner), caption, label, numeric, allowedChars);
    dialog.setValue(value);
    if (execDialog(dialog) != QDialog::Accepted)
        return false;
    // The value changes only on OK; on Cancel the caller's string keeps its starting value.
    value = dialog.text();
    return true;
}

} // namespace vl

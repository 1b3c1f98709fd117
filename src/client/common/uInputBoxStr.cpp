/*
 * Asks for one line of text. InputString fills the edit from a non-Null value, runs the dialog
 * and, on OK, returns the text as a Value. accept refuses an empty edit, so OK never yields an
 * empty string. The constructor turns on password echo and a length limit only when asked.
 */
#include "uInputBoxStr.h"

#include "messageservice.h"
#include "uInputBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vl {

TFrmInputBoxStr::TFrmInputBoxStr(QWidget *parent, const QString &caption, const QString &label, QChar passwordChar,
                                 int maxLength)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmInputBoxStr"));
    // An empty caption falls back to the application title.
    setWindowTitle(caption.isEmpty() ? appTitle() : caption);

    auto *lb = new QLabel(label.isEmpty() ? QStringLiteral("Значение") : label, this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edValue"));
    m_edit->setMinimumWidth(200);
    // Any non-null passwordChar switches to Qt's password echo; the character itself is not used
    // as the mask.
    if (!passwordChar.isNull())
        m_edit->setEchoMode(QLineEdit::Password);
    // Zero or a negative value such as -1 leaves QLineEdit's default limit in place.
    if (maxLength > 0)
        m_edit->setMaxLength(maxLength);
    lb->setBuddy(m_edit);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(lb);
    row->addWidget(m_edit, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addLayout(row);
    input::addOkCancel(this, layout);
    // Only the height is fixed; the edit has stretch 1, so it widens with the dialog.
    setFixedHeight(sizeHint().height());
}

void TFrmInputBoxStr::accept()
{
    if (m_edit->text().isEmpty()) {
        input::refuse(m_edit, QStringLiteral("Не введено значение"), QStringLiteral("Не введены данные"));
        return;
    }
    QDialog::accept();
}

bool InputString(QWidget *parent, const QString &caption, const QString &label, QChar passwordChar, int maxLength,
                 Value &value)
{
    TFrmInputBoxStr dialog(parent ? parent : input::dialogParent(nullptr), caption, label, passwordChar, maxLength);
    if (!value.isNull())
        dialog.edit()->setText(value.toString());
    if (execDialog(dialog) != QDialog::Accepted)
        return false;
    value = Value(dialog.edit()->text());
    return true;
}

} // namespace vl

/*
 * Asks for one date in a modal dialog. InputDate builds TfrmInputBoxDate, fills its DateEdit from
 * the value, runs the dialog and, on OK, writes the edit's value back. accept refuses an empty
 * date and keeps the dialog open, so a true result always comes with a filled date.
 */
#include "uInputBoxDate.h"

#include "dateedit.h"
#include "messageservice.h"
#include "uInputBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vl {

TfrmInputBoxDate::TfrmInputBoxDate(QWidget *parent, const QString &caption, const QString &label) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmInputBoxDate"));
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Введите дату") : caption);

    auto *lb = new QLabel(label.isEmpty() ? QStringLiteral("Дата") : label, this);
    m_date = new DateEdit(this);
    m_date->setObjectName(QStringLiteral("edDate"));
    lb->setBuddy(m_date);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(lb);
    row->addWidget(m_date, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addLayout(row);
    // OK and Cancel go in a row of their own under the label row. OK reaches accept() below, so
    // the empty-date check runs before the dialog closes.
    input::addOkCancel(this, layout);
    // SetFixedSize pins the dialog to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmInputBoxDate::accept()
{
    if (m_date->isEmpty()) {
        input::refuse(m_date, QStringLiteral("Не введена дата"), QStringLiteral("Не введены данные"));
        return;
    }
    QDialog::accept();
}

bool InputDate(QWidget *parent, const QString &caption, const QString &label, Value &value)
{
    // An explicit parent wins; otherwise dialogParent(nullptr) gives the active window.
    TfrmInputBoxDate dialog(parent ? parent : input::dialogParent(nullptr), caption, label);
    dialog.dateEdit()->setValue(value);
    if (execDialog(dialog) != QDialog::Accepted)
        return false;
    value = dialog.dateEdit()->value();
    return true;
}

} // namespace vl

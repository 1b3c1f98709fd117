/*
 * Four line edits hold one contact person, and setContact fills them while contact() reads them
 * back. accept lets contactCheck pass or refuse the values before the dialog may close.
 * EditContact runs the dialog modally and changes the caller's contact only when the dialog ends
 * with OK.
 */
#include "uCAContact.h"

#include "carules.h"
#include "uFormApi_CA.h"

#include "common/formbuilder.h"
#include "common/messageservice.h"
#include "common/uInputBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vl {

TCAContact::TCAContact(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CAContact"));
    setWindowTitle(QStringLiteral("Контактная информация"));
    // Every field is built the same way: object name, a length cap that the widget enforces while
    // typing, and a 300-pixel minimum width so that the grid stays readable.
    const auto edit = [](const char *name, int maxLength) {
        auto *e = form::named(new QLineEdit, name);
        e->setMaxLength(maxLength);
        e->setMinimumWidth(300);
        return e;
    };
    edFIO = edit("edFIO", 255);
    edPost = edit("edPost", 50);
    edPhone = edit("edPhone", 50);
    edMail = edit("edMail", 50);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    input::addOkCancel(this, buttons);
    form::on(this, form::column({form::grid({{form::label(QStringLiteral("Контактное лицо"), edFIO), edFIO},
                                             {form::label(QStringLiteral("Должность"), edPost), edPost},
                                             {form::label(QStringLiteral("Телефон"), edPhone), edPhone},
                                             {form::label(QStringLiteral("e-mail"), edMail), edMail}},
                                            {{}, 6}),
                                 form::Stretch{}, buttons},
                                {{10, 10, 10, 10}, 10}));
}

void TCAContact::setContact(const TContact &c)
{
    edFIO->setText(c.FIO);
    edPost->setText(c.Post);
    edPhone->setText(c.Phone);
    edMail->setText(c.email);
}

TContact TCAContact::contact() const
{
    // The braces follow TContact's member order: FIO, post, phone, e-mail. A reordering on either
    // side would silently swap values.
    return {edFIO->text(), edPost->text(), edPhone->text(), edMail->text()};
}

void TCAContact::accept()
{
    // When the check fails the dialog stays open. A Person focus puts the user back in the name
    // field, and every other focus puts them in the phone field.
    if (const auto failed = contactCheck(contact())) {
        input::refuse(failed->focus == ContactControl::Person ? edFIO : edPhone, failed->message, failed->caption);
        return;
    }
    QDialog::accept();
}

bool EditContact(TContact &contact)
{
    TCAContact dialog(input::dialogParent(nullptr));
    dialog.setContact(contact);
    // On Cancel the caller's contact is left exactly as it was passed in.
    if (execDialog(dialog) != QDialog::Accepted)
        return false;
    contact = dialog.contact();
    return true;
}

} // namespace vl

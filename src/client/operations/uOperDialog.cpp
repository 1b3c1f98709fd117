/*
 * Base dialog of the operation editors: it builds the three buttons, lays a derived dialog's frame
 * above them, and routes OK, visa and cancel through the frame's OperEditorFrame interface. OK and
 * "Завизировать" close with their own result only after the frame validates, and cancel first asks
 * about unsaved changes. The window's placement is restored on the first show and saved when the
 * dialog is destroyed.
 */
#include "uOperDialog.h"

#include "common/errorhandler.h"
#include "common/foMyFunc.h"
#include "common/formbuilder.h"
#include "common/messageservice.h"

#include <QPushButton>

namespace vl {

TOperDialog::TOperDialog(QWidget *parent, const char *name, const QString &caption, bool visa)
    : QDialog(parent), m_visa(visa)
{
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(caption);
    btnVisa = form::named(new QPushButton(QStringLiteral("Завизировать"), this), "btnVisa");
    btnOk = form::named(new QPushButton(QStringLiteral("OK"), this), "btnOk");
    btnCancel = form::named(new QPushButton(QStringLiteral("Отмена"), this), "btnCancel");
    // Hidden for dialogs built with visa false, such as the empty operation.
    btnVisa->setVisible(m_visa);
    // Enter in a memo is a new line, not OK.
    for (QPushButton *b : {btnVisa, btnOk, btnCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    connect(btnOk, &QPushButton::clicked, this, [this] { confirmAndClose(QDialog::Accepted); });
    connect(btnVisa, &QPushButton::clicked, this, [this] { confirmAndClose(ResultVisa); });
    connect(btnCancel, &QPushButton::clicked, this, &TOperDialog::reject);
}

void TOperDialog::setFrame(QWidget *frame, OperEditorFrame *editor)
{
    // Must be set before any button is used, since confirmAndClose and reject call the editor
    // without a null test.
    m_editor = editor;
    frame->setParent(this);
    QWidget *bottom = form::on(form::named(new QWidget(this), "pnlBottom"),
                               form::row({btnVisa, form::Stretch{1}, btnOk, btnCancel}, {QMargins(4, 4, 4, 4)}));
    form::on(this, form::column({{frame, 1}, bottom}, {QMargins(4, 4, 4, 4)}));
}

TOperDialog::~TOperDialog()
{
    try {
        SaveFormState(this, FormKey(this));
    } catch (const std::exception &) {
        // A placement that cannot be kept costs the user nothing but a resize next time.
    }
}

void TOperDialog::setReadOnly(bool readOnly, bool byRights)
{
    m_readOnly = readOnly;
    // Disabled only, never re-enabled here; since readOnly is then also true, the button is hidden
    // as well.
    if (byRights)
        btnOk->setEnabled(false);
    btnOk->setVisible(!readOnly);
}

void TOperDialog::confirmAndClose(int result)
{
    bool confirmed = false;
    // The dialog closes only when the frame confirmed; any other outcome leaves it open with what
    // was typed.
    runGuarded([&] { confirmed = m_editor->ValidateAndConfirm(); });
    if (confirmed)
        done(result);
}

void TOperDialog::reject()
{
    // Nothing of a read-only operation can be saved, so there is nothing to ask.
    bool changes = !m_readOnly;
    if (changes) {
        try {
            changes = m_editor->HasChanges();
        } catch (const std::exception &) {
            changes = true; // what cannot be written back is not lost without asking
        }
    }
    if (!changes) {
        QDialog::reject();
        return;
    }
    switch (messageBox(QStringLiteral("Сохранить операцию?"), QStringLiteral("Данные не были сохранены"),
                       QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                       QMessageBox::Cancel)) {
    // Yes validates like OK and may still keep the dialog open if validation fails.
    case QMessageBox::Yes: confirmAndClose(QDialog::Accepted); break;
    case QMessageBox::No: QDialog::reject(); break;
    // Cancel, or closing the question box, keeps the dialog open.
    default: break;
    }
}

void TOperDialog::showEvent(QShowEvent *event)
{
    // Restored only on the first show, so a dialog shown again after a failed save stays where the
    // user moved it.
    if (!m_placed) {
        m_placed = true;
        RestoreFormState(this, FormKey(this));
    }
    QDialog::showEvent(event);
}

} // namespace vl

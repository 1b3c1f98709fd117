/*
 * A dialog wraps the warehouse operation editor frame with the buttons "Завизировать", OK and
 * Cancel. Load asks WareOperRules whether the user's rights force read-only and which title to
 * show, then hands the final mode to the frame. Both OK and "Завизировать" close only after the
 * frame validates and confirms, each with its own result code, so the caller can tell a plain save
 * from a save followed by a visa. Cancel, Escape and the close box go through reject, which asks
 * before unsaved changes are dropped. The window placement is restored on the first show and saved
 * when the dialog is destroyed.
 */
#include "uWareOperLC.h"

#include "frOperLCWare.h"
#include "wareoperrules.h"

#include "common/session.h"
#include "codes.h"
#include "common/errorhandler.h"
#include "common/foMyFunc.h"
#include "common/formbuilder.h"
#include "common/messageservice.h"

#include <QPushButton>
#include <QTabWidget>

namespace vl {

TWareOperLC::TWareOperLC(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TWareOperLC"));
    setWindowTitle(QStringLiteral("Складская операция"));
    fOper = new TfOperLCWare(this, QStringLiteral("TWareOperLC"));
    // The editor always opens on its first page.
    fOper->PageControl1->setCurrentIndex(0);

    btnVisa = form::named(new QPushButton(QStringLiteral("Завизировать"), this), "btnVisa");
    btnOk = form::named(new QPushButton(QStringLiteral("OK"), this), "btnOk");
    btnCancel = form::named(new QPushButton(QStringLiteral("Отмена"), this), "btnCancel");
    // Enter belongs to the goods grid; no button is pressed by it.
    for (QPushButton *b : {btnVisa, btnOk, btnCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    QWidget *bottom = form::on(form::named(new QWidget(this), "pnlBottom"),
                               form::row({btnVisa, form::Stretch{1}, btnOk, btnCancel}, {QMargins(4, 4, 4, 4)}));
    form::on(this, form::column({{fOper, 1}, bottom}, {QMargins(4, 4, 4, 4)}));
    resize(900, 720);

    // Both buttons share the same validation path; only the result passed to done() differs, and
    // ResultVisa is distinct from QDialog::Accepted.
    connect(btnOk, &QPushButton::clicked, this, [this] { confirmAndClose(QDialog::Accepted); });
    connect(btnVisa, &QPushButton::clicked, this, [this] { confirmAndClose(ResultVisa); });
    connect(btnCancel, &QPushButton::clicked, this, &TWareOperLC::reject);
}

TWareOperLC::~TWareOperLC()
{
    try {
        // The exception is swallowed because an exception escaping a destructor would end the
        // program.
        SaveFormState(this, FormKey(this));
    } catch (const std::exception &) {
        // A placement that cannot be kept costs the user nothing but a resize next time.
    }
}

void TWareOperLC::Load(int number, bool readOnly, bool correction, bool copy, bool mirror, bool reserve)
{
    const WareOperMode mode{correction, copy, reserve};
    // Rights are checked only when the caller did not already ask for read-only, and WareOperRules
    // applies them only to an existing operation that is not being copied or corrected.
    if (!readOnly
        && WareOperRules::readOnlyByRights(number, mode, [](int code) { return CurrentSession()->HasRight(code); })) {
        readOnly = true;
        btnOk->setEnabled(false);
    }
    // Stored before the frame loads, so reject() sees the final mode.
    m_readOnly = readOnly;
    fOper->Load(number, readOnly, correction, copy, mirror, reserve);
    if (readOnly)
        btnOk->setVisible(false);
    // For example, existing number 57 forced read-only gives "Складская операция №57, только
    // чтение".
    setWindowTitle(WareOperRules::dialogTitle(number, mode, readOnly));
}

void TWareOperLC::confirmAndClose(int result)
{
    bool confirmed = false;
    // confirmed stays false unless ValidateAndConfirm returns true, so the dialog stays open on a
    // failed check or a declined confirmation.
    runGuarded([&] { confirmed = fOper->ValidateAndConfirm(); });
    if (confirmed)
        done(result);
}

void TWareOperLC::reject()
{
    // Nothing of a read-only operation can be saved, so there is nothing to ask.
    bool changes = !m_readOnly;
    if (changes) {
        try {
            changes = fOper->HasChanges();
        } catch (const std::exception &) {
            changes = true; // what cannot be written back is not lost without asking
        }
    }
    if (!changes) {
        QDialog::reject();
        return;
    }
    // Yes tries the normal save, which can still leave the dialog open if validation fails. No
    // drops the data. Cancel or closing the box keeps the dialog open.
    switch (messageBox(QStringLiteral("Сохранить операцию?"), QStringLiteral("Данные не были сохранены"),
                       QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                       QMessageBox::Cancel)) {
    case QMessageBox::Yes: confirmAndClose(QDialog::Accepted); break;
    case QMessageBox::No: QDialog::reject(); break;
    default: break;
    }
}

void TWareOperLC::showEvent(QShowEvent *event)
{
    // The flag limits the restore to the first show, so hiding and showing again keeps the user's
    // current placement.
    if (!m_placed) {
        m_placed = true;
        RestoreFormState(this, FormKey(this));
    }
    QDialog::showEvent(event);
}

} // namespace vl

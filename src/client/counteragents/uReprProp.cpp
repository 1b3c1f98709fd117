/*
 * The representative dialog wraps a TfReprProp frame with OK and "Отмена" and remembers its
 * placement. It restores that placement on the first show and saves it when the dialog is
 * destroyed. OK closes the dialog only after the frame validates. EditRepr checks the edit right,
 * picks a new or existing id, runs the dialog, saves, and reports the frame's id back.
 */
#include "uReprProp.h"

#include "frReprProp.h"
#include "uFormApi_CA.h"

#include "common/session.h"
#include "codes.h"
#include "common/errorhandler.h"
#include "common/foMyFunc.h"
#include "common/formbuilder.h"
#include "common/messageservice.h"
#include "common/uInputBox.h"

#include <QLineEdit>
#include <QPushButton>

namespace vl {

TReprProp::TReprProp(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReprProp"));
    setWindowTitle(QStringLiteral("Представитель"));
    resize(520, 600);
    fReprProp1 = form::named(new TfReprProp, "fReprProp1");
    btnOK = form::named(new QPushButton(QStringLiteral("OK")), "btnOK");
    btnOK->setDefault(true);
    btnCancel = form::named(new QPushButton(QStringLiteral("Отмена")), "btnCancel");
    btnCancel->setAutoDefault(false);
    form::on(this, form::column({{fReprProp1, 1}, form::row({form::Stretch{}, btnOK, btnCancel})}, {{6, 6, 6, 6}, 6}));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TReprProp::~TReprProp()
{
    // The state is saved under the same FormKey that showEvent restores from.
    runGuarded([this] { SaveFormState(this, FormKey(this)); });
}

void TReprProp::showEvent(QShowEvent *event)
{
    // The placement is restored only on the first show, so a dialog shown again keeps where the
    // user moved it.
    if (!m_placed) {
        m_placed = true;
        RestoreFormState(this, FormKey(this));
    }
    QDialog::showEvent(event);
}

void TReprProp::accept()
{
    bool valid = false;
    runGuarded([&] { valid = fReprProp1->Validate(); });
    if (valid)
        QDialog::accept();
}

bool EditRepr(Value &id_Repr, Value &id_ContrAgent, const Value &id_business)
{
    CurrentSession()->DemandRight(RightCatalogueEdit);
    TReprProp dialog(input::dialogParent(nullptr));
    TfReprProp &frame = *dialog.fReprProp1;
    // A Null or empty id means a new representative. Otherwise the stored id is narrowed to int.
    const int id = id_Repr.isNullOrEmpty() ? NewRecordId : int(id_Repr.toInt());
    frame.LoadFrame(id, id_ContrAgent, id_business);
    dialog.setWindowTitle(frame.caption());
    if (execDialog(dialog) != QDialog::Accepted)
        return false;
    frame.Save(); // a failed save is silent; the list is read again all the same
    // After a new record is saved, the frame's id is the server's. If the save failed, the frame
    // holds the old value again (see SaveRepr).
    id_Repr = frame.id();
    return true;
}

} // namespace vl

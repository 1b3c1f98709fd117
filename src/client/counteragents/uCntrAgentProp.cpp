/*
 * The counteragent dialog wraps a TfCntrAgentProp frame with OK and "Отмена". OK closes the dialog
 * only after the frame validates. EditContrAgent checks the edit right, loads the frame, runs the
 * dialog and then saves. The caller's id and business change only after a successful save.
 */
#include "uCntrAgentProp.h"

#include "frCntrAgentProp.h"
#include "uFormApi_CA.h"

#include "common/session.h"
#include "codes.h"
#include "common/errorhandler.h"
#include "common/formbuilder.h"
#include "common/messageservice.h"
#include "common/uInputBox.h"

#include <QLineEdit>
#include <QPushButton>

namespace vl {

TCntrAgentProp::TCntrAgentProp(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CntrAgentProp"));
    resize(640, 520);
    fCntrAgentProp1 = form::named(new TfCntrAgentProp, "fCntrAgentProp1");
    btnOK = form::named(new QPushButton(QStringLiteral("OK")), "btnOK");
    btnOK->setDefault(true);
    btnCancel = form::named(new QPushButton(QStringLiteral("Отмена")), "btnCancel");
    btnCancel->setAutoDefault(false);
    form::on(this,
             form::column({{fCntrAgentProp1, 1}, form::row({form::Stretch{}, btnOK, btnCancel})}, {{6, 6, 6, 6}, 6}));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TCntrAgentProp::accept()
{
    // valid starts false, so the dialog stays open unless Validate runs to the end and returns
    // true.
    bool valid = false;
    runGuarded([&] { valid = fCntrAgentProp1->Validate(); });
    if (valid)
        QDialog::accept();
}

bool EditContrAgent(int &id, int &id_business, bool isOwn, const Value &id_CAGroup)
{
    // The right is demanded before any window is built, so a refusal leaves no dialog behind.
    CurrentSession()->DemandRight(RightCatalogueEdit);
    TCntrAgentProp dialog(input::dialogParent(nullptr));
    TfCntrAgentProp &frame = *dialog.fCntrAgentProp1;
    frame.LoadFrame(id, id_business, isOwn, id_CAGroup);
    dialog.setWindowTitle(frame.caption());
    frame.DBEdit1->setFocus();
    if (execDialog(dialog) != QDialog::Accepted)
        return false;
    // A failed save returns false and leaves id and id_business untouched, even though the user
    // pressed OK.
    if (!frame.Save())
        return false;
    id = frame.id();
    id_business = frame.business();
    return true;
}

} // namespace vl

/*
 * Builds the goods properties dialog around the TfWareProp frame and runs it as an editor.
 * EditWareProp demands the right, loads the frame, and shows the dialog. Only after OK passes the
 * frame's Validate does it call Save and hand back the item's id.
 */
#include "uWareProp.h"

#include "frWareProp.h"

#include "common/session.h"
#include "codes.h"
#include "common/errorhandler.h"
#include "common/formbuilder.h"
#include "common/messageservice.h"
#include "common/uInputBox.h"

#include <QPushButton>

namespace vl {

TWareProp::TWareProp(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WareProp"));
    resize(520, 440);
    fWareProp1 = form::named(new TfWareProp, "fWareProp1");
    btnOK = form::named(new QPushButton(QStringLiteral("OK")), "btnOK");
    btnOK->setDefault(true);
    btnCancel = form::named(new QPushButton(QStringLiteral("Отмена")), "btnCancel");
    btnCancel->setAutoDefault(false);
    form::on(this, form::column({{fWareProp1, 1}, form::row({form::Stretch{}, btnOK, btnCancel})}, {{6, 6, 6, 6}, 6}));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Validate runs inside runGuarded. valid starts false, so unless Validate returns true the dialog
// stays open.
void TWareProp::accept()
{
    bool valid = false;
    runGuarded([&] { valid = fWareProp1->Validate(); });
    if (valid)
        QDialog::accept();
}

bool EditWareProp(int idCtg, int &idGoods, int idBusiness)
{
    CurrentSession()->DemandRight(RightCatalogueEdit);
    TWareProp dialog(input::dialogParent(nullptr));
    TfWareProp &frame = *dialog.fWareProp1;
    frame.LoadFrame(idGoods, idCtg, idBusiness);
    dialog.setWindowTitle(frame.caption());
    if (execDialog(dialog) != QDialog::Accepted)
        return false;
    // A failed save after OK counts as a cancel, and idGoods is left as it was.
    if (!frame.Save())
        return false;
    idGoods = frame.id();
    return true;
}

} // namespace vl

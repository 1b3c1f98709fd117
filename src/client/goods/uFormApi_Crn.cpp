/*
 * Runs the currency dialog modally and, on an accepted choice, copies the current row's id and
 * short name out.
 */
#include "uFormApi_Crn.h"

#include "uCurSelectorForm.h"

#include "common/messageservice.h"
#include "common/uInputBox.h"

namespace vl {

bool SelectCurrency(Value &idCurrency, QString &shortName, int idBusiness)
{
    TCurSelectorForm form(input::dialogParent(nullptr));
    form.load(idCurrency, idBusiness);
    // An accepted dialog with an empty list still counts as no choice, and both arguments stay
    // unchanged.
    if (execDialog(form) != QDialog::Accepted || form.cdsCur.isEmpty())
        return false;
    idCurrency = form.cdsCur.value(u"Id_Currency");
    shortName = form.cdsCur.value(u"ShortName").toString();
    return true;
}

} // namespace vl

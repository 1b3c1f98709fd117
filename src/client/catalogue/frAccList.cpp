/*
 * Builds the account list by giving TfLCObjList a filled Setup and a factory that makes a
 * TfAccGroup as its group tree. Two hooks change the shared list behaviour: the provider is opened
 * with the signed-in user's id, and a restricted user cannot add an account unless a positive
 * group is selected.
 */
#include "frAccList.h"

#include "frAccGroup.h"

#include "common/session.h"
#include "codes.h"

namespace vl {

namespace {

// Holds every account-specific provider, key field, server method, group kind and caption, so the
// base list needs no other knowledge of accounts.
TfLCObjList::Setup accSetup()
{
    TfLCObjList::Setup s;
    s.lcKind = LCAccount;
    s.className = QStringLiteral("TfAccList");
    s.provider = QStringLiteral("dsAccList");
    s.idField = QStringLiteral("Id_Acc");
    s.groupField = QStringLiteral("Id_Acc_Group");
    s.addMethod = QStringLiteral("LC_Acc_Add");
    s.editMethod = QStringLiteral("LC_Acc_Edit");
    s.bsnMethod = QStringLiteral("UNSel_AccBsn");
    s.groupKind = LCAccountGroup;
    s.newCaption = QStringLiteral("Новый счет - бизнес ");
    s.editCaption = QStringLiteral("Счет");
    s.filterLabel = QStringLiteral("Счет:");
    s.nameTitle = QStringLiteral("Счет");
    return s;
}

} // namespace

TfAccList::TfAccList(QWidget *parent)
    : TfLCObjList(
        accSetup(), [](QWidget *p) -> TfGroupTree * { return new TfAccGroup(p); }, parent)
{}

void TfAccList::beforeOpen(ClientDataSet &ds)
{
    ds.setParamValue(QStringLiteral("@id_User"), CurrentSession()->id_User);
}

void TfAccList::checkAdd(int selectedGroup)
{
    if (CurrentSession()->isPPP && selectedGroup <= 0)
        throw Error(QStringLiteral("Вы можете создавать счета только в доступных вам группах."));
}

} // namespace vl

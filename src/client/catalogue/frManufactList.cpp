/*
 * Configures the shared object list for manufactures. Setup names the provider, the id and group
 * fields, and the add, edit and business lookup server methods; the factory gives a manufacture
 * group tree.
 */
#include "frManufactList.h"

#include "frMNGroup.h"

namespace vl {

namespace {

TfLCObjList::Setup mnSetup()
{
    TfLCObjList::Setup s;
    s.lcKind = LCManufacture;
    s.className = QStringLiteral("TfManufactList");
    s.provider = QStringLiteral("dsMNList");
    s.idField = QStringLiteral("id_Manufact");
    s.groupField = QStringLiteral("id_Manufact_Group");
    s.addMethod = QStringLiteral("LC_MN_Add");
    s.editMethod = QStringLiteral("LC_MN_Edit");
    s.bsnMethod = QStringLiteral("UNSel_ManufBsn");
    s.groupKind = LCManufactureGroup;
    s.newCaption = QStringLiteral("Новое производство - бизнес ");
    s.editCaption = QStringLiteral("Производство");
    // Unlike the warehouse list's setup, a double click on the frame's own surface also edits.
    s.frameDoubleClickEdits = true;
    return s;
}

} // namespace

// The base constructor calls the factory once, with Panel2 as the tree's parent.
TfManufactList::TfManufactList(QWidget *parent)
    : TfLCObjList(
        mnSetup(), [](QWidget *p) -> TfGroupTree * { return new TfMNGroup(p); }, parent)
{}

} // namespace vl

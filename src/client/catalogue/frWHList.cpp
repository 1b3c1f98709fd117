/*
 * Configures the shared object list for warehouses. Setup names the provider, fields, and add,
 * edit and business lookup server methods, and the factory supplies a warehouse group tree.
 */
#include "frWHList.h"

#include "frWHGroup.h"

namespace vl {

namespace {

TfLCObjList::Setup whSetup()
{
    TfLCObjList::Setup s;
    s.lcKind = LCWarehouse;
    s.className = QStringLiteral("TfWHList");
    s.provider = QStringLiteral("dsWHList");
    s.idField = QStringLiteral("id_WareHouse");
    s.groupField = QStringLiteral("id_Warehouse_Group");
    s.addMethod = QStringLiteral("LC_WH_Add");
    s.editMethod = QStringLiteral("LC_WH_Edit");
    s.bsnMethod = QStringLiteral("UNSel_WHBsn");
    s.groupKind = LCWarehouseGroup;
    s.newCaption = QStringLiteral("Новый склад - бизнес ");
    s.editCaption = QStringLiteral("Склад");
    return s;
}

} // namespace

// The base constructor calls the factory once, with Panel2 as the tree's parent.
TfWHList::TfWHList(QWidget *parent)
    : TfLCObjList(
        whSetup(), [](QWidget *p) -> TfGroupTree * { return new TfWHGroup(p); }, parent)
{}

} // namespace vl

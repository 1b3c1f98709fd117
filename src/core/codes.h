#pragma once

// Codes that the client and the server share: operation kinds, rights function codes, LC object
// kinds and the special group ids. Named once here; no other file spells them as literals.

#include <QtGlobal>

namespace vl {

// Kind codes of an operation ("OperVid").
enum OperKind : int {
    OperEmpty = 0,
    OperWare = 1,
    OperFin = 2,
    OperServices = 3,
    OperOffset = 4,
    // Kinds whose meaning the server fixes; the client only treats them as stated where used.
    OperWareExt = 101,
    OperFinExt = 102,
    OperExt103 = 103,
    OperReserve = 201,
};

// Number of an operation, order or record not yet saved.
constexpr int NewRecordId = -1;

// Function codes of rights (Rights_GetUserRights).
enum RightCode : int {
    RightWareOper = 1,     // warehouse operations and reserves
    RightFinOper = 2,      // financial operations
    RightServicesOper = 3, // operations on services
    RightOffsetOper = 4,   // offset operations
    RightArchive = 7,      // the archive; read-only opening of operations
    RightCatalogueEdit = 10,
    RightExtData = 24, // the extra data values panel of an operation
    RightOrderCostReport = 1000,
    RightOrderCosting = 1001,
    RightOrderComparison = 1002,
    RightWarehouseState = 2010,
};

// The right that creating and editing an operation of the kind needs; 0 for kinds without one
// (an empty operation needs only the archive right).
constexpr int operKindRight(qint64 kind)
{
    switch (kind) {
    case OperWare:
    case OperReserve: return RightWareOper;
    case OperFin: return RightFinOper;
    case OperServices: return RightServicesOper;
    case OperOffset: return RightOffsetOper;
    default: return 0;
    }
}

// LC object kinds (one byte in the selection record; bit k of a kind set allows kind k).
enum LCKind : int {
    LCBusiness = 1,
    LCAccount = 2,
    LCWarehouse = 3,
    LCManufacture = 4,
    LCCounteragent = 5,
    LCRepresentative = 7,
    LCGoods = 8,
    LCListedRepr = 9,
    LCAccountGroup = 10,
    LCWarehouseGroup = 11,
    LCManufactureGroup = 12,
    LCReprGroup = 13,
};

constexpr quint16 lcKindBit(int kind)
{
    return quint16(1u << kind);
}

// Special ids of the group trees, also used by the counteragent navigator and the selectors.
enum SpecialGroup : int {
    GroupNone = -1,       // "Без группы"
    GroupFullList = -2,   // "Полный список" (sent to the server as Null)
    GroupAllRepr = -3,    // "Все представители"
    GroupUndefined = -13, // "Контрагент не определен"; also "all businesses", "no goods"
};

} // namespace vl

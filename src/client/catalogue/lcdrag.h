#pragma once

// Rows of an object list dragged onto a group tree. The list frame starts the drag:
//
//     DraggedLCObjects rows{3, {{id, business, group}}};           // kind 3: warehouses
//     auto *drag = new QDrag(grid);                                 // the grid is the source
//     drag->setMimeData(makeLCObjectsMime(rows).release());
//     drag->exec(Qt::MoveAction);
//
// and the tree whose linked grid it is accepts the drop and moves the objects.

#include "codes.h"
#include "value.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QMimeData;

namespace vl {

// "application/x-vorlenta-lc-objects"
QString lcObjectsMimeType();

struct DraggedLCObject {
    Value id;                    // the object
    Value business;              // its "id_business"
    Value group = Value::null(); // its group now; Null when it has none
};

struct DraggedLCObjects {
    // The LC object kind: 2 accounts, 3 warehouses, 4 manufactures, 5 counteragents,
    // 7 or 9 representatives.
    int kind = 0;
    QList<DraggedLCObject> objects;
};

std::unique_ptr<QMimeData> makeLCObjectsMime(const DraggedLCObjects &rows);
// Nothing when the data carries no such rows or they are malformed.
std::optional<DraggedLCObjects> readLCObjectsMime(const QMimeData *mime);

// Puts one object of an LC kind (as above) into a group on the server: `xxx_SetGrp` with the
// kind's group kind, `ContrAgentSetGrp` for counteragents. The group goes as given (Null or
// -1: no group). Returns the server's result: 1 when moved.
Value SetObjectGroup(int lcKind, const Value &objectId, const Value &group);

} // namespace vl

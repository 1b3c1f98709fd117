#include "uFormApi_OperLC.h"

#include "app/uDM.h"

#include <QHash>

namespace vl {

namespace {

QHash<int, OperEditor> &editors()
{
    static QHash<int, OperEditor> e;
    return e;
}

bool runRegistered(int kind, int &id, const OperEditFlags &flags)
{
    const auto it = editors().constFind(kind);
    if (it == editors().constEnd() || !*it)
        throw Error(QStringLiteral("Редактор операций этого вида недоступен"));
    return (*it)(id, flags);
}

} // namespace

void SetOperEditor(int kind, OperEditor editor)
{
    editors().insert(kind, std::move(editor));
}

bool HasOperEditor(int kind)
{
    if (kind == 1 || kind == 201)
        return true;
    const auto it = editors().constFind(kind);
    return it != editors().constEnd() && bool(*it);
}

bool EditOperWare(int &id, bool readOnly, bool correction, bool copy, bool mirror, bool reserve)
{
    // Replaced by the warehouse operation dialog.
    Q_UNUSED(id) Q_UNUSED(readOnly) Q_UNUSED(correction) Q_UNUSED(copy) Q_UNUSED(mirror) Q_UNUSED(reserve)
    DM->DemandRight(1);
    throw Error(QStringLiteral("Редактор складских операций недоступен"));
}

bool EditOperFin(int &id, bool readOnly, bool correction, bool copy, bool mirror)
{
    DM->DemandRight(2);
    return runRegistered(2, id, {readOnly, correction, copy, mirror});
}

bool EditOperOffset(int &id, bool readOnly, bool correction, bool copy)
{
    DM->DemandRight(4);
    return runRegistered(4, id, {readOnly, correction, copy, false});
}

bool EditOperEmpty(int &id, bool readOnly)
{
    return runRegistered(0, id, {readOnly, false, false, false});
}

} // namespace vl

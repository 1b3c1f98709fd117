/*
 * Holds one process-wide WareEditor, which SetWareEditor replaces and EditWare calls.
 */
#include "uFormApi_Ware.h"

#include "value.h"

namespace vl {

namespace {

// A function-local static is built on first use, so it exists before any setter runs.
WareEditor &editor()
{
    static WareEditor e;
    return e;
}

} // namespace

void SetWareEditor(WareEditor e)
{
    editor() = std::move(e);
}

bool HasWareEditor()
{
    return bool(editor());
}

bool EditWare(int idCtg, int &idGoods, int idBusiness)
{
    if (!editor())
        throw Error(QStringLiteral("Свойства товара недоступны"));
    return editor()(idCtg, idGoods, idBusiness);
}

} // namespace vl

#pragma once

#include <functional>

namespace vl {

// Entry points of the goods catalogue that other windows call.

// The goods properties dialog: idGoods -1 creates an item in the category; true when the dialog
// was closed with OK and the save succeeded, idGoods then holds the item's id.
using WareEditor = std::function<bool(int idCtg, int &idGoods, int idBusiness)>;

// The properties dialog makes itself the editor when the program starts; until one is set, the
// goods frame does not offer "Новый товар" and "Свойства товара". Tests put their own.
void SetWareEditor(WareEditor editor);
bool HasWareEditor();
// Throws Error when no editor is set.
bool EditWare(int idCtg, int &idGoods, int idBusiness);

} // namespace vl

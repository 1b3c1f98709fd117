/*
 * Holds the one registered page maker; MakeCaPage calls it, or returns nullptr while none is set.
 */
#include "capage.h"

namespace vl {

namespace {

CaPageMaker &maker()
{
    static CaPageMaker m;
    return m;
}

} // namespace

void SetCaPageMaker(CaPageMaker m)
{
    maker() = std::move(m);
}

CaPage *MakeCaPage(QWidget *parent)
{
    return maker() ? maker()(parent) : nullptr;
}

} // namespace vl

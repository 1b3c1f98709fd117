#pragma once

#include "value.h"

#include <QString>

namespace vl {

// The currency dialog "Выбор валюты" of the business, positioned on idCurrency. On a choice
// idCurrency and shortName receive it; false when closed without one.
bool SelectCurrency(Value &idCurrency, QString &shortName, int idBusiness);

} // namespace vl

#pragma once

// The editor frame of a financial operation (kind 2), in the dialog TOperFinLC.

#include "frOperLCMoney.h"

#include "codes.h"

namespace vl {

class TfOperLCFin : public TfOperLCMoney {
    Q_OBJECT

public:
    explicit TfOperLCFin(QWidget *parent = nullptr)
        : TfOperLCMoney(parent, OperFin, "TfOperLCFin", QStringLiteral("TOperFinLC"))
    {}
};

} // namespace vl

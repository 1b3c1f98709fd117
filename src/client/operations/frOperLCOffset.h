#pragma once

// The editor frame of an offset operation (kind 4), in the dialog TOffsetOperLC.

#include "frOperLCMoney.h"

#include "codes.h"

namespace vl {

class TfOperLCOffset : public TfOperLCMoney {
    Q_OBJECT

public:
    explicit TfOperLCOffset(QWidget *parent = nullptr)
        : TfOperLCMoney(parent, OperOffset, "TfOperLCOffset", QStringLiteral("TOffsetOperLC"))
    {}
};

} // namespace vl

#pragma once

#include "frLCObjList.h"

namespace vl {

// The money accounts of a business ("dsAccList") beside the nested account groups. The list is
// read for the signed-in user; a restricted user creates accounts only inside a real group.
class TfAccList : public TfLCObjList {
    Q_OBJECT

public:
    explicit TfAccList(QWidget *parent = nullptr);

protected:
    void beforeOpen(ClientDataSet &ds) override;
    void checkAdd(int selectedGroup) override;
};

} // namespace vl

#pragma once

#include <QDialog>

class QPushButton;

namespace vl {

class TfWareProp;

// The goods properties dialog: the frame, OK (check, confirm) and "Отмена".
class TWareProp : public QDialog {
    Q_OBJECT

public:
    explicit TWareProp(QWidget *parent = nullptr);
    void accept() override;

    TfWareProp *fWareProp1;
    QPushButton *btnOK;
    QPushButton *btnCancel;
};

// The editor the goods frame calls (registered with SetWareEditor when the program starts):
// demands right 10; true when OK was pressed and the save succeeded, idGoods then the item.
bool EditWareProp(int idCtg, int &idGoods, int idBusiness);

} // namespace vl

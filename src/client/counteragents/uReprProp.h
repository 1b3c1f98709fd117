#pragma once

#include <QDialog>

class QPushButton;

namespace vl {

class TfReprProp;

// "Представитель": the frame, OK (check, confirm) and "Отмена"; keeps its placement.
class TReprProp : public QDialog {
    Q_OBJECT

public:
    explicit TReprProp(QWidget *parent = nullptr);
    ~TReprProp() override;
    void accept() override;

    TfReprProp *fReprProp1;
    QPushButton *btnOK;
    QPushButton *btnCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_placed = false;
};

} // namespace vl

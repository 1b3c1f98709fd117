#pragma once

#include <QDialog>

class QPushButton;

namespace vl {

class TfCntrAgentProp;

// The counteragent dialog: the frame's pages, OK (check, confirm) and "Отмена".
class TCntrAgentProp : public QDialog {
    Q_OBJECT

public:
    explicit TCntrAgentProp(QWidget *parent = nullptr);
    void accept() override;

    TfCntrAgentProp *fCntrAgentProp1;
    QPushButton *btnOK;
    QPushButton *btnCancel;
};

} // namespace vl

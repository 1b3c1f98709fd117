#pragma once

#include <QDialog>

class QLineEdit;

namespace vl {

struct TContact;

// "Контактная информация": one contact person with post, phone and e-mail.
class TCAContact : public QDialog {
    Q_OBJECT

public:
    explicit TCAContact(QWidget *parent = nullptr);
    void setContact(const TContact &c);
    TContact contact() const;
    void accept() override;

    QLineEdit *edFIO;
    QLineEdit *edPost;
    QLineEdit *edPhone;
    QLineEdit *edMail;
};

} // namespace vl

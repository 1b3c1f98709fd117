#pragma once

#include <QDialog>

class QGroupBox;
class QPlainTextEdit;
class QRadioButton;

namespace vl {

// "Комментарий": the text and, unless hidden, whether it is positive, negative or neither.
class TComment : public QDialog {
    Q_OBJECT

public:
    explicit TComment(QWidget *parent = nullptr);
    // Type -13 hides the choice; -1 negative, 0 not defined, 1 positive.
    void setComment(int type, const QString &text, int maxLength);
    int commentType() const;
    QString text() const;
    void accept() override;

    QPlainTextEdit *Memo1;
    QGroupBox *rgType;
    QRadioButton *rbUndefined;
    QRadioButton *rbPositive;
    QRadioButton *rbNegative;

private:
    int m_maxLength = 255;
};

} // namespace vl

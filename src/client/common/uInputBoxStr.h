#pragma once

#include "value.h"

#include <QDialog>

class QLineEdit;

namespace vl {

// One line of text, optionally hidden behind a password character and limited in length.
class TFrmInputBoxStr : public QDialog {
    Q_OBJECT

public:
    TFrmInputBoxStr(QWidget *parent, const QString &caption, const QString &label, QChar passwordChar, int maxLength);

    QLineEdit *edit() const { return m_edit; }
    void accept() override;

private:
    QLineEdit *m_edit;
};

// Asks for a text. passwordChar: QChar() for plain text; maxLength: -1 for no limit. The edit
// starts with the value unless it is Null. Returns true on OK; the value is then the text.
bool InputString(QWidget *parent, const QString &caption, const QString &label, QChar passwordChar, int maxLength,
                 Value &value);

} // namespace vl

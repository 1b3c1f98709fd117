#pragma once

#include "value.h"

#include <QDialog>

namespace vl {

class DateEdit;

// One date.
class TfrmInputBoxDate : public QDialog {
    Q_OBJECT

public:
    TfrmInputBoxDate(QWidget *parent, const QString &caption, const QString &label);

    DateEdit *dateEdit() const { return m_date; }
    void accept() override;

private:
    DateEdit *m_date;
};

// Asks for a date. A value that is not a date is first read as a date text. Empty caption and
// label give "Введите дату" and "Дата". Returns true on OK; the value is then the date.
bool InputDate(QWidget *parent, const QString &caption, const QString &label, Value &value);

} // namespace vl

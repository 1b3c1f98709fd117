#pragma once

#include "value.h"

#include <QDialog>

namespace vl {

class Calculator;

// A number, entered with a calculator.
class TFrmInputBoxDigit : public QDialog {
    Q_OBJECT

public:
    TFrmInputBoxDigit(QWidget *parent, const QString &caption, const QString &label);
    ~TFrmInputBoxDigit() override;

    Calculator *calculator() const { return m_calc; }
    void setValue(const Value &value);
    // The number on OK: the calculator's value with at most two decimals.
    Value value() const { return m_value; }

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Calculator *m_calc;
    Value m_value = Value::null();
    bool m_restored = false;
};

// Asks for a number. The result is rounded to two decimals, half away from zero, when it has
// more. Empty caption and label give "Число" and "Значение". Returns true on OK.
bool InputNumber(QWidget *parent, const QString &caption, const QString &label, Value &value);

} // namespace vl

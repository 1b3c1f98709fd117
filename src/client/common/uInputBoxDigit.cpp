/*
 * Asks for a number through a calculator widget. InputNumber fills the calculator's display from
 * the value, runs the dialog and, on OK, hands back m_value. accept fills m_value only after the
 * text parses as a number, rounding it to hundredths when needed. The saved form state is restored
 * on the first show and saved again when the dialog is destroyed.
 */
#include "uInputBoxDigit.h"

#include "calcedit.h"
#include "errorhandler.h"
#include "foMyFunc.h"
#include "messageservice.h"
#include "uInputBox.h"

#include "convert.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace vl {

TFrmInputBoxDigit::TFrmInputBoxDigit(QWidget *parent, const QString &caption, const QString &label) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmInputBoxDigit"));
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Число") : caption);

    auto *lb = new QLabel(label.isEmpty() ? QStringLiteral("Значение") : label, this);
    m_calc = new Calculator(this);
    m_calc->setObjectName(QStringLiteral("calc"));
    lb->setBuddy(m_calc->display());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(lb);
    layout->addWidget(m_calc);
    input::addOkCancel(this, layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TFrmInputBoxDigit::~TFrmInputBoxDigit()
{
    // The save is wrapped in runGuarded because a destructor must not let an exception escape.
    runGuarded([this] { SaveFormState(this, FormKey(this)); });
}

void TFrmInputBoxDigit::setValue(const Value &value)
{
    // A Null value leaves the display as the calculator starts. A value that does not convert to a
    // number clears it.
    if (value.isNull())
        return;
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (ok)
        m_calc->display()->setValue(d);
    else
        m_calc->display()->clear();
}

void TFrmInputBoxDigit::accept()
{
    CalcEdit *display = m_calc->display();
    if (display->text().trimmed().isEmpty()) {
        input::refuse(display, QStringLiteral("Не введено число"), QStringLiteral("Не введены данные"));
        return;
    }
    const auto r = display->value();
    if (!r) {
        input::refuse(display, QStringLiteral("Введено неверное число"), QStringLiteral("Не введены данные"));
        return;
    }
    double v = *r;
    // Rounding runs only when digits remain past the hundredths. For example, 2.125 gives 212.5,
    // which is not whole, so it becomes 2.13 (half away from zero). 2.5 gives a whole 250 and is
    // kept as typed.
    const double scaled = v * 100;
    if (scaled != std::trunc(scaled))
        v = roundHalfAway(v, 2);
    m_value = Value(v);
    QDialog::accept();
}

void TFrmInputBoxDigit::showEvent(QShowEvent *event)
{
    // The flag makes the restore run once, so later shows do not reapply the stored state.
    if (!m_restored) {
        m_restored = true;
        RestoreFormState(this, FormKey(this));
    }
    QDialog::showEvent(event);
}

bool InputNumber(QWidget *parent, const QString &caption, const QString &label, Value &value)
{
    TFrmInputBoxDigit dialog(parent ? parent : input::dialogParent(nullptr), caption, label);
    dialog.setValue(value);
    if (execDialog(dialog) != QDialog::Accepted)
        return false;
    value = dialog.value();
    return true;
}

} // namespace vl

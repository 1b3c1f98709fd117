/*
 * Dialog of the offset operation with the visa button. Load combines the caller's read-only flag
 * with the rights test and gives the result to the frame, the OK button and the window title.
 */
#include "uOperLCOffset.h"

#include "frOperLCOffset.h"
#include "moneyoperrules.h"

#include "common/session.h"

#include <QTabWidget>

namespace vl {

TOffsetOperLC::TOffsetOperLC(QWidget *parent)
    : TOperDialog(parent, "TOffsetOperLC", QStringLiteral("Взаимозачет"), true), fOper(new TfOperLCOffset)
{
    setFrame(fOper, fOper);
    fOper->PageControl1->setCurrentIndex(0);
    resize(820, 640);
}

void TOffsetOperLC::Load(int number, bool readOnly, bool correction, bool copy, bool mirror)
{
    const OperMode mode{correction, copy};
    // Skipped when read-only is already requested; a true answer both forces read-only and
    // disables OK through setReadOnly.
    const bool byRights = !readOnly && OperDialogRules::readOnlyByRights(OperOffset, number, mode, [](int code) {
        return CurrentSession()->HasRight(code);
    });
    readOnly = readOnly || byRights;
    fOper->Load(number, readOnly, correction, copy, mirror);
    setReadOnly(readOnly, byRights);
    setWindowTitle(OperDialogRules::dialogTitle(OperOffset, number, mode, readOnly));
}

} // namespace vl

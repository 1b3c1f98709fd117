/*
 * Dialog of the financial operation with the visa button. Load asks the shared rules whether the
 * user's rights force read-only, then passes the combined state to the frame, the buttons and the
 * title.
 */
#include "uOperLCFin.h"

#include "frOperLCFin.h"
#include "moneyoperrules.h"

#include "common/session.h"

#include <QTabWidget>

namespace vl {

TOperFinLC::TOperFinLC(QWidget *parent)
    : TOperDialog(parent, "TOperFinLC", QStringLiteral("Финансовая операция"), true), fOper(new TfOperLCFin)
{
    setFrame(fOper, fOper);
    fOper->PageControl1->setCurrentIndex(0);
    resize(820, 640);
}

void TOperFinLC::Load(int number, bool readOnly, bool correction, bool copy, bool mirror)
{
    const OperMode mode{correction, copy};
    // Rights are consulted only when the caller did not already ask for read-only, so byRights
    // marks the case where rights alone decided.
    const bool byRights = !readOnly && OperDialogRules::readOnlyByRights(OperFin, number, mode, [](int code) {
        return CurrentSession()->HasRight(code);
    });
    readOnly = readOnly || byRights;
    fOper->Load(number, readOnly, correction, copy, mirror);
    setReadOnly(readOnly, byRights);
    setWindowTitle(OperDialogRules::dialogTitle(OperFin, number, mode, readOnly));
}

} // namespace vl

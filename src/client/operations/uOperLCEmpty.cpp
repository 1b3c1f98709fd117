/*
 * Dialog of the empty operation: it puts its frame on the first tab and loads it with no rights
 * check, so rights never disable its OK button.
 */
#include "uOperLCEmpty.h"

#include "frOperLCEmpty.h"
#include "moneyoperrules.h"

#include <QTabWidget>

namespace vl {

TEmptyOperLC::TEmptyOperLC(QWidget *parent)
    : TOperDialog(parent, "TEmptyOperLC", QStringLiteral("Пустая операция"), false), fOper(new TfOperLCEmpty)
{
    setFrame(fOper, fOper);
    fOper->PageControl1->setCurrentIndex(0);
    resize(640, 420);
}

void TEmptyOperLC::Load(int number, bool readOnly)
{
    fOper->Load(number, readOnly);
    setReadOnly(readOnly, false);
    setWindowTitle(OperDialogRules::dialogTitle(OperEmpty, number, {}, readOnly));
}

} // namespace vl

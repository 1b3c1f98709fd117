#pragma once

// The editor frame of the operations that move money: the financial operation (TfOperLCFin: an
// own account, a representative or another account, the essence, an offset currency) and the
// offset operation (TfOperLCOffset: a representative only, settlement with the counteragent).
// Loading, write-back, validation, change confirmation and saving; what a mode, a choice or a
// check means is MoneyOperRules'.

#include "uOperDialog.h"

#include "catalogue/uLCSelectorUn.h"
#include "dataset.h"
#include "value.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QToolButton;

namespace vl {

class CalcEdit;
class TfCurSelector;
class TfExtDataValLC;
struct OperCheck;

class TfOperLCMoney : public QWidget, public OperEditorFrame {
    Q_OBJECT

public:
    // The universal selector: objects over every business of the user (business Null), or within
    // one business. True with `sel` filled; false when cancelled.
    using ObjectChooser = std::function<bool(const Value &business, quint16 kinds, TSelectedObj &sel)>;

    void Load(int number, bool readOnly, bool correction, bool copy, bool mirror);
    bool ValidateAndConfirm() override;
    bool HasChanges() override;
    bool Save() override;
    int OperNumber() const override { return m_number; }
    int kind() const { return m_kind; }

    // "..." of "Счет" (financial), of "Чужой объект" (financial) or "Представитель" (offset).
    void ChooseOwnObject();
    void ChooseOtherObject();
    // The buttons beside the sums: the number input.
    void AskSum(bool offsetSum);

    // The record as the editor would save it (controls written back and posted).
    void WriteBack();
    void UpdateHighlight();
    bool highlightOn() const { return m_highlight; }
    bool distributionShown() const;

    // SelectLCObject / SelectLCObjectInBsn unless replaced (tests).
    ObjectChooser chooseOwn;
    ObjectChooser chooseOther;

    ClientDataSet cdsOper;   // "dsLcProp"
    ClientDataSet cdsFormal; // "dsFormal"
    ClientDataSet cdsFunc;   // "dsFunc"

    QTabWidget *PageControl1;
    QWidget *pnlTop;
    QLineEdit *edSrcName; // financial only
    QToolButton *btnSrc;
    QLineEdit *edReprName;
    QToolButton *btnRepr;
    QLineEdit *edBusinessName;
    QComboBox *cbOperTypeIn;
    QLineEdit *edCorrect;
    QLineEdit *edContrAgentName;
    QWidget *pnlSum;
    CalcEdit *edPrice;
    QToolButton *btnPrice;
    TfCurSelector *fCurOper;
    QGroupBox *gbDocument;
    QLineEdit *edImp_PayBasic;
    QLineEdit *edAccInv_PayAssignment;
    QLineEdit *edContract;
    QGroupBox *gbSys; // financial only: " Зачетная сумма: "
    QCheckBox *cbOtherCurrency;
    QWidget *pnlSys;
    CalcEdit *edSummSys;
    QToolButton *btnSummSys;
    TfCurSelector *fCurSys;
    QSplitter *splLower;
    QGroupBox *GroupBox4; // "Комментарий"
    QPlainTextEdit *mmComment;
    QWidget *pnlDistribExt;
    QComboBox *cbKoef; // financial only
    QComboBox *cbFormal;
    QComboBox *cbFunc;
    TfExtDataValLC *fExtDataVal;
    QLineEdit *edCreatorFIO;
    QLineEdit *edDateLocal;

protected:
    // `kind`: OperFin or OperOffset; `name` the frame's class name, `ownerClass` its dialog's.
    TfOperLCMoney(QWidget *parent, int kind, const char *name, const QString &ownerClass);
    ~TfOperLCMoney() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isFin() const;
    void buildUi();
    void connectControls();
    void showRecord();
    void fillDistribution(const Value &business);
    void applyOtherCurrency();
    void businessChanged(const Value &business);
    void updateBusinessPanels(const Value &business);
    QWidget *controlOf(const OperCheck &check);
    void writeText(const QString &field, const QString &text);
    QString heightKey() const;

    int m_kind;
    QString m_ownerClass;
    int m_number = -1;
    bool m_readOnly = false;
    bool m_mirror = false;
    bool m_highlight = false;
};

} // namespace vl

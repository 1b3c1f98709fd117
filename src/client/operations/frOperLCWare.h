#pragma once

// The editor frame of a warehouse operation or reserve: the operation record, its goods lines,
// currencies, documents, distribution and comment, with loading, validation, change
// confirmation and saving. What a mode, a choice or a check means is WareOperRules'; the frame
// writes its controls into the record, asks the rules and shows the answer. The dialog around
// it adds the title and the buttons.

#include "catalogue/uLCSelectorUn.h"

#include "dataset.h"
#include "value.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QToolButton;

namespace vl {

class TfCurSelector;
class TfExtDataValLC;
struct WareOperCheck;
class TfOperWareLines;

class TfOperLCWare : public QWidget {
    Q_OBJECT

public:
    // The universal selector: own objects over every business of the user (business Null), other
    // objects within one business. True with `sel` filled; false when cancelled.
    using ObjectChooser = std::function<bool(const Value &business, quint16 kinds, TSelectedObj &sel)>;

    // `ownerClass`: the class name of the dialog, part of the key of the panel heights.
    explicit TfOperLCWare(QWidget *parent = nullptr, const QString &ownerClass = QStringLiteral("TWareOperLC"));
    ~TfOperLCWare() override;

    void Load(int number, bool readOnly, bool correction, bool copy, bool mirror, bool reserve);
    // Validation in its fixed order, then for an existing operation the list of changed fields
    // and "Подтвердите изменения". False keeps the dialog open.
    bool ValidateAndConfirm();
    // A new operation always; otherwise pending changes of the record, the goods lines or the
    // extra values.
    bool HasChanges();
    // Saves when there is anything to save; errors of the save propagate.
    bool Save();
    int OperNumber() const { return m_number; }

    // "..." of "Свой объект" and "Чужой объект".
    void ChooseOwnObject();
    void ChooseOtherObject();

    // The record as the editor would save it (controls written back and posted).
    void WriteBack();
    // Colours the required controls (only once the highlight is on).
    void UpdateHighlight();
    bool highlightOn() const { return m_highlight; }
    bool isReserve() const { return m_reserve; }
    bool isReadOnly() const { return m_readOnly; }
    // The kind written into new, copied and corrected operations.
    int kindToWrite() const { return m_kindToWrite; }
    // Whether the distribution panel is shown for the business (right 24).
    bool distributionShown() const;

    // Object choice: SelectLCObject / SelectLCObjectInBsn unless replaced (tests).
    ObjectChooser chooseOwn;
    ObjectChooser chooseOther;

    ClientDataSet cdsOper;   // "dsLcProp"
    ClientDataSet cdsFormal; // "dsFormal"
    ClientDataSet cdsFunc;   // "dsFunc"

    QTabWidget *PageControl1;
    QWidget *tsData;
    QWidget *tsInfo;
    QWidget *pnlTop;
    QComboBox *cbOperTypeIn;
    QLineEdit *edCorrect;
    QLineEdit *edSrcName;
    QToolButton *btnSrc;
    QLineEdit *edBusinessName;
    QLineEdit *edReprName;
    QToolButton *btnRepr;
    QLineEdit *edContrAgentName;
    QGroupBox *gbWare;
    TfOperWareLines *fWareLines;
    QWidget *pnlCurrency;
    QCheckBox *cbOtherCurrency;
    TfCurSelector *fCurOper;
    TfCurSelector *fCurSys;
    QGroupBox *gbDocument;
    QLineEdit *edImp_PayBasic;
    QLineEdit *edAccInv_PayAssignment;
    QLineEdit *edContract;
    QSplitter *splMain; // the upper part and the lower panel
    QWidget *pnlLower;
    QSplitter *splLower;  // the comment above the distribution and the extra values
    QGroupBox *GroupBox4; // "Комментарий"
    QPlainTextEdit *mmComment;
    QWidget *pnlDistribExt;
    QWidget *pnlDistrib;
    QComboBox *cbKoef;
    QComboBox *cbFormal;
    QComboBox *cbFunc;
    TfExtDataValLC *fExtDataVal;
    QLineEdit *edCreatorFIO;
    QLineEdit *edDateLocal;

    // The required-field colour and whether a control carries it.
    static QColor requiredColor();
    static bool isMarkedRequired(const QWidget *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString heightsKey() const;
    QString gridKey() const;
    void buildUi();
    void connectControls();
    void restoreLayout();
    void saveLayout();
    void showRecord();
    void fillDistribution(const Value &business);
    void fillLookup(QComboBox *combo, ClientDataSet &ds, const QString &idField, const Value &current);
    void applyOtherCurrency();
    void updateBusinessPanels(const Value &business);
    void showDistribution(bool on);
    void setKoefIndex(const Value &koeff);
    // The control a failed check sends the focus to.
    QWidget *controlOf(const WareOperCheck &check);
    void writeText(const QString &field, const QString &text);

    int m_number = -1;
    bool m_readOnly = false;
    bool m_mirror = false;
    bool m_reserve = false;
    int m_kindToWrite = 1;
    bool m_highlight = false;
    bool m_loading = false;
    QString m_ownerClass;
    int m_lowerHeight = -1;
    int m_commentHeight = -1;
    bool m_sized = false;
};

} // namespace vl

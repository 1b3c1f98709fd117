#pragma once

// The editor frame of an empty operation (kind 0): a described event of a business with its
// document references; the record of "dsEmptyOper", saved by LC_OP_EmptyAdd / LC_OP_EmptyEdit.
// Its checks and change description are EmptyOperRules'.

#include "uOperDialog.h"

#include "dataset.h"
#include "value.h"

#include <QWidget>

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

namespace vl {

class Connection;
class TfBsnSelector;

class TfOperLCEmpty : public QWidget, public OperEditorFrame {
    Q_OBJECT

public:
    explicit TfOperLCEmpty(QWidget *parent = nullptr);

    void Load(int number, bool readOnly);
    bool ValidateAndConfirm() override;
    bool HasChanges() override;
    bool Save() override;
    int OperNumber() const override { return m_number; }

    void WriteBack();
    void UpdateHighlight();

    ClientDataSet cdsOperFin; // "dsEmptyOper"

    QTabWidget *PageControl1;
    TfBsnSelector *fBsnSelector;
    QGroupBox *gbDocument;
    QLineEdit *edImp_PayBasic;
    QLineEdit *edAccInv_PayAssignment;
    QLineEdit *edContract;
    QGroupBox *gbDescription;
    QPlainTextEdit *mmComment;
    QLineEdit *edCreatorFIO;
    QLineEdit *edDateLocal;

private:
    void writeText(const QString &field, const QString &text);

    int m_number = -1;
    bool m_highlight = false;
};

} // namespace vl

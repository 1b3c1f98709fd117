#pragma once

// What the dialogs of the financial, offset and empty operations share: the frame filling the
// window, "Завизировать", OK and "Отмена" below it, the read-only look, and the question before
// unsaved data are dropped. The frame answers through OperEditorFrame.

#include <QDialog>

class QPushButton;

namespace vl {

// The part of an editor frame its dialog and entry point talk to.
class OperEditorFrame {
public:
    virtual ~OperEditorFrame() = default;
    // Validation in its fixed order, then for an existing operation the changed fields and
    // "Подтвердите изменения". False keeps the dialog open.
    virtual bool ValidateAndConfirm() = 0;
    // A new operation always; otherwise pending changes of the record or the extra values.
    virtual bool HasChanges() = 0;
    // Saves when there is anything to save; errors of the save propagate.
    virtual bool Save() = 0;
    virtual int OperNumber() const = 0;
};

class TOperDialog : public QDialog {
    Q_OBJECT

public:
    // The dialog's result after "Завизировать": save, then put the visa.
    static constexpr int ResultVisa = 6;

    TOperDialog(QWidget *parent, const char *name, const QString &caption, bool visa);
    ~TOperDialog() override;

    OperEditorFrame *editor() const { return m_editor; }
    bool isReadOnly() const { return m_readOnly; }

    QPushButton *btnVisa;
    QPushButton *btnOk;
    QPushButton *btnCancel;

    // Cancel, Escape and the close box: unsaved data ask "Сохранить операцию?".
    void reject() override;

protected:
    // Puts the frame (both the widget and its editor interface) above the buttons; called once
    // by the derived dialog's constructor. The dialog owns it.
    void setFrame(QWidget *frame, OperEditorFrame *editor);
    // Read-only: OK hidden; `byRights` also disables it (a reader of the archive).
    void setReadOnly(bool readOnly, bool byRights);
    void showEvent(QShowEvent *event) override;

private:
    void confirmAndClose(int result);

    OperEditorFrame *m_editor = nullptr;
    bool m_visa;
    bool m_readOnly = false;
    bool m_placed = false;
};

} // namespace vl

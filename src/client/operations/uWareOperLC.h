#pragma once

// The dialog of a warehouse operation or reserve: the editor frame, the title, OK,
// "Завизировать" and the question before unsaved data are dropped.

#include <QDialog>

class QPushButton;

namespace vl {

class TfOperLCWare;

class TWareOperLC : public QDialog {
    Q_OBJECT

public:
    // The dialog's result after "Завизировать": save, then put the visa.
    static constexpr int ResultVisa = 6;

    explicit TWareOperLC(QWidget *parent = nullptr);
    ~TWareOperLC() override;

    // Loads the frame and sets the title; a user who may only read (right 7 without right 1)
    // gets an existing operation read-only.
    void Load(int number, bool readOnly, bool correction, bool copy, bool mirror, bool reserve);
    bool isReadOnly() const { return m_readOnly; }

    TfOperLCWare *fOper;
    QPushButton *btnVisa;
    QPushButton *btnOk;
    QPushButton *btnCancel;

    // Cancel, Escape and the close box: unsaved data ask "Сохранить операцию?".
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void confirmAndClose(int result);

    bool m_readOnly = false;
    bool m_placed = false;
};

} // namespace vl

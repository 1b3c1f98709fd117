#pragma once

// The extra data values of an operation: the parameters its business names, each with a number,
// a text or a date, in a read-only grid with "Редактировать" and "Очистить". The operation
// editors embed it; SaveLCOper sends its rows with the operation. What is loaded and what an
// entry writes is ExtDataRules'.

#include "dataset.h"
#include "value.h"

#include <QWidget>

class QAction;
class QMenu;
class QToolBar;

namespace vl {

class DataGrid;

class TfExtDataValLC : public QWidget {
    Q_OBJECT

public:
    explicit TfExtDataValLC(QWidget *parent = nullptr);
    ~TfExtDataValLC() override;

    // The values of an operation (or the parameters of a business for a new one); nothing
    // happens while the business stays the one loaded.
    void LoadExtData(const Value &number, const Value &business);
    // Pending edits of the values.
    bool HasChanges() const;
    // Makes the rows new (a copy or correction saves them again).
    void CopyAsNew();

    // "Редактировать" on the current row, "Очистить".
    void EditValue();
    void ClearValue();

    ClientDataSet cdsExtData; // "dsExtData"
    QToolBar *tbExt;
    QAction *aEdit;
    QAction *aClear;
    DataGrid *grdExt;
    QMenu *pmExt;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString layoutKey() const;
    void updateActions();

    Value m_number = Value::null();
    Value m_business = Value::null();
    bool m_restored = false;
};

} // namespace vl

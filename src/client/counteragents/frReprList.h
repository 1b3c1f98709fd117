#pragma once

#include "dataset.h"
#include "value.h"

#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;

namespace vl {

class DataGrid;

// The representatives of a counteragent, or of a business ("dsPepr"): the lower pane of the
// counteragent navigator and the "Представители" page of the counteragent dialog. Rows without
// a main-base id are bold, switched-off rows grey and struck out.
class TfReprList : public QWidget {
    Q_OBJECT

public:
    explicit TfReprList(QWidget *parent = nullptr);
    ~TfReprList() override;

    // Counteragent Null: every representative of the business; -13: those without counteragent.
    void LoadReprs(const Value &locate, const Value &counteragent, const Value &disabled, const Value &business,
                   bool readOnly, bool showToolbar);
    Value GetReprID() const; // Null for an empty or closed list
    QString GetReprName() const;
    // The current row's counteragent and its name.
    Value CurrentCAId() const;
    QString CurrentCAName() const;
    bool LocateRepr(const Value &id);

    void NewRepr();
    void EditCurrent();
    void Refresh();

    QToolBar *ToolBar1;
    QLabel *lbFilter;
    QLineEdit *edFilter;
    DataGrid *RxDBGrid1;
    QLabel *lbStatus;
    QMenu *PopupMenu1;
    QAction *aNew;
    QAction *aProperty;
    QAction *aRefreshe;
    QAction *aExcelExp;
    QAction *aSelAll;
    ClientDataSet cdsPepr;

signals:
    void reprChanged();
    void reprActivated(); // a double click in a read-only list
    void reprClicked();   // the user clicked the list (the selector takes a representative then)

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reopen(const Value &locate);
    void updateActions();

    Value m_counteragent = Value::null();
    Value m_disabled = Value::null();
    Value m_business = Value::null();
    bool m_readOnly = false;
    bool m_layoutRestored = false;
    QString m_key;
};

} // namespace vl

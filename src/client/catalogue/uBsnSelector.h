#pragma once

#include "dataset.h"
#include "value.h"

#include <QDialog>

class QPushButton;
class QTableView;

namespace vl {

class DataSetModel;

// "Выберите бизнес": the businesses in which the signed-in user holds a function
// ("dsBsnByFunc"), with "Отцепить" to choose none.
class TBsnSelector : public QDialog {
    Q_OBJECT

public:
    // The result of "Отцепить".
    static constexpr int Detached = 2;

    TBsnSelector(QWidget *parent, bool offerDetach);

    // Opens the list for the function (Null: any) and moves to the business.
    void load(const Value &functionCode, const Value &business);
    Value currentBusiness() const;
    QString currentName() const;

    ClientDataSet cdsBsn;
    QTableView *grdBsn;
    QPushButton *btnOK;
    QPushButton *btnDetach;
    QPushButton *btnCancel;

private:
    void updateOk();

    DataSetModel *m_model;
};

// The business dialog. business: in, the business to move to; out, the chosen one (Null when
// detached). takeSingle: with exactly one business it is returned without showing the dialog.
// Returns false when cancelled.
bool SelectBusiness(Value &business, QString &name, const Value &functionCode, bool takeSingle, bool offerDetach,
                    QWidget *owner);

} // namespace vl

#pragma once

#include "dataset.h"
#include "value.h"

#include <QWidget>

class Connection;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace vl {

// Saves a representative (ReprAdd for id -1, ReprEdit otherwise) in a server transaction; a
// failure rolls back, gives the id its old value and returns false.
bool SaveRepr(Connection &connection, int &id, ClientDataSet &record, const Value &counteragent, const Value &business);

// A representative: legal or natural person, address, description and bank details.
class TfReprProp : public QWidget {
    Q_OBJECT

public:
    explicit TfReprProp(QWidget *parent = nullptr);
    void LoadFrame(int id, const Value &counteragent, const Value &business);
    QString caption() const;
    int id() const { return m_id; }
    bool Validate();
    bool Save();

    QComboBox *cbType;
    QLineEdit *edName;
    QLineEdit *edLastName;
    QLineEdit *edFirstName;
    QLineEdit *edMiddleName;
    QCheckBox *cbDisabled;
    QCheckBox *cbNeedSend;
    QPlainTextEdit *mmAddr;
    QPlainTextEdit *mmDescr;
    QLineEdit *edBIK;
    QLineEdit *edBank;
    QLineEdit *edAccName;
    QLineEdit *edCorAccName;
    QLineEdit *edOKPO;
    QLineEdit *edINN;
    QLineEdit *edKPP;
    QLineEdit *edCAName;
    ClientDataSet cdsRepr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showRecord();
    void writeRecord();
    void showKind(bool jur);

    int m_id = -1;
    Value m_counteragent = Value::null();
    Value m_business = Value::null();
};

} // namespace vl

#pragma once

#include "dataset.h"
#include "value.h"

#include <QWidget>

class Connection;
class QCheckBox;
class QLineEdit;
class QToolButton;

namespace vl {

// Saves a goods item: nothing to send succeeds at once; otherwise WareAdd (id -1) or WareEdit in a
// server transaction. A failure rolls back and returns false.
bool SaveWare(Connection &connection, int &id, ClientDataSet &record, const Value &category);

// A goods item: category, name and unit of measure (fixed once it exists), short name, code,
// customs declaration, country and the document codes.
class TfWareProp : public QWidget {
    Q_OBJECT

public:
    explicit TfWareProp(QWidget *parent = nullptr);
    // id -1: a new item of the category (-13: none) in the business.
    void LoadFrame(int id, int category, int business);
    QString caption() const;
    int id() const { return m_id; }
    bool Validate();
    bool Save();
    void ChooseCategory();
    void ChooseMeasure();

    QLineEdit *edCategory;
    QToolButton *btnCategory;
    QLineEdit *edName;
    QLineEdit *edShortName;
    QLineEdit *edBarCode;
    QLineEdit *edMeasure;
    QToolButton *btnMeasure;
    QLineEdit *edGTD;
    QLineEdit *edCountry;
    QLineEdit *edDocNomCode;
    QLineEdit *edDocPriceCode;
    QLineEdit *edDocArt;
    QLineEdit *edDocNumber;
    QCheckBox *cbDisabled;
    ClientDataSet cdsGoods;

private:
    void showRecord();
    void writeRecord();

    int m_id = -1;
    Value m_category = Value::null();
    int m_business = 0;
};

} // namespace vl

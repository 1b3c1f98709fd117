#pragma once

#include "common/session.h"
#include "codes.h"

#include <QWidget>

class QComboBox;
class QLabel;

namespace vl {

// One currency item of the list: id "Id_Currency", name its "ShortName".
struct TCurObj : TDBObj {};

// The currency field of the operation windows: "Валюта" and a list of the quick-access
// currencies of the business, headed by "Выбрать..." which opens the full list.
class TfCurSelector : public QWidget {
    Q_OBJECT

public:
    explicit TfCurSelector(QWidget *parent = nullptr);

    // Fills the list with the business's quick-access currencies; nothing when the business is
    // the one already loaded.
    void LoadCurrencies(int idBusiness);
    // Selects the currency, asking the server for it when it is not in the list; Null (or an
    // unknown id) leaves nothing selected.
    void SetCurrency(const Value &idCurrency);
    // Null when nothing or "Выбрать..." is selected.
    Value GetCurrencyID() const;
    // The short name when a currency is selected, else Null.
    Value GetCurrencyName() const;

    // The currency of list item `index`; Null id for "Выбрать...".
    TCurObj currencyAt(int index) const;
    int business() const { return m_business; }

    QLabel *lbCur;
    QComboBox *cbCur;

signals:
    void currencyChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void chooseFromDialog();
    void insertCurrency(const Value &id, const QString &shortName);
    void updateLineCount();

    int m_business = -1;
    bool m_filling = false;
};

} // namespace vl

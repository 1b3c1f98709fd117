#pragma once

#include "codes.h"
#include "value.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace vl {

class TfLCEntFrame;

// Business, accounts, warehouses, manufactures, goods and representatives: the catalogue window.
constexpr quint16 LCCatalogueKinds = lcKindBit(LCBusiness) | lcKindBit(LCAccount) | lcKindBit(LCWarehouse)
                                     | lcKindBit(LCManufacture) | lcKindBit(LCGoods) | lcKindBit(LCListedRepr);

// The selection record of the universal selector. Before the selector opens the caller may set
// id and Kind to preselect an object.
struct TSelectedObj {
    Value id_business = Value::null(); // Null when none
    QString BsnName;
    Value id = Value::null();
    QString Name;
    quint8 Kind = 0;
    Value CAName = Value::null();
    Value id_CA = Value::null();
};

// "Объекты системы" as a modal selector: the catalogue frame in selection mode with a line that
// tells what is chosen. OK takes the current object of the selected node's page when its kind
// is allowed.
class TLCSelectorUn : public QDialog {
    Q_OBJECT

public:
    explicit TLCSelectorUn(QWidget *parent = nullptr);
    ~TLCSelectorUn() override;

    // Loads the frame (business -13: every business in which the user holds the function).
    void load(const Value &business, quint16 kinds, bool selectionMode, const Value &functionCode,
              const TSelectedObj &preselected, const Value &pageValue, const Value &warehouseFilter);
    // The kind the OK button would take, and whether it may.
    quint8 chosenKind() const;
    bool canAccept() const;
    // Fills the record with the chosen object (as OK does).
    void takeSelection(TSelectedObj &sel) const;

    QLabel *lbChosen;
    QLabel *lbPrompt;
    TfLCEntFrame *fLCEnt;
    QPushButton *btnOK;
    QPushButton *btnCancel;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void updateState();

    quint16 m_kinds = 0;
    bool m_placed = false;
};

// "Выберите " and the allowed kinds ("счет", "склад", ...), joined with ", " and " или ".
QString SelectorPrompt(quint16 kinds);

// The selector over every business in which the signed-in user holds the function. True on OK,
// with the record filled. Throws "Нет прав на работу ни с одним бизнесом" when there is none.
bool SelectLCObject(const Value &functionCode, TSelectedObj &sel, const Value &pageValue, bool selectionMode,
                    const Value &unused, quint16 kinds);
// The selector within one business; warehouseFilter -1 for none (goods of a warehouse otherwise).
bool SelectLCObjectInBsn(int business, TSelectedObj &sel, const Value &pageValue, bool selectionMode,
                         int warehouseFilter, quint16 kinds);

} // namespace vl

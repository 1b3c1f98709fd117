#pragma once

#include "value.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace vl {

class TfLCEntFrame;

// Kinds of LC objects. A kind set has bit k for kind k.
namespace LCKind {
constexpr quint8 Business = 1;
constexpr quint8 Account = 2;
constexpr quint8 Warehouse = 3;
constexpr quint8 Manufacture = 4;
constexpr quint8 Counteragent = 5;
constexpr quint8 Representative = 7;   // of a counteragent, chosen on the counteragent page
constexpr quint8 Goods = 8;
constexpr quint8 ListedRepresentative = 9; // offered as 7
constexpr quint8 AccountGroup = 10;
constexpr quint8 WarehouseGroup = 11;
constexpr quint8 ManufactureGroup = 12;
constexpr quint8 RepresentativeGroup = 13;

constexpr quint16 bit(quint8 kind) { return quint16(1u << kind); }
// Business, accounts, warehouses, manufactures, goods and representatives: the catalogue window.
constexpr quint16 CatalogueSet = 798;
} // namespace LCKind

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

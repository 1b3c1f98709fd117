#pragma once

// The goods lines of a warehouse operation or reserve: the group "Товары" of the warehouse
// operation editor with its lines dataset ("dsLcWare"), grid and commands.

#include "dataset.h"
#include "value.h"

#include <QWidget>

#include <functional>

class QAction;
class QToolBar;

namespace vl {

class DataGrid;

class TfOperWareLines : public QWidget {
    Q_OBJECT

public:
    // Chooses goods of `business` for `warehouse` (-1: none), starting at `preselect`. True with
    // the choice in id and name; false when cancelled.
    using GoodsChooser = std::function<bool(const Value &business, const Value &warehouse, const Value &preselect,
                                            Value &id, QString &name)>;

    explicit TfOperWareLines(QWidget *parent = nullptr);

    // The operation record the lines belong to (direction, objects, business, offset currency).
    void setOperation(ClientDataSet *cdsOper) { m_oper = cdsOper; }
    // Controls that get the focus when the add command finds them empty.
    void setFocusControls(QWidget *direction, QWidget *ownObject, QWidget *otherObject);
    // The goods choice: the universal selector's goods page by default, a stand-in in tests.
    GoodsChooser chooseGoods;
    // Whether the operation is settled in another currency, when the editor knows it before the
    // record does (its check box); unset: the record's offset currency.
    std::function<bool()> otherCurrency;

    // Opens the lines of an operation (-1: none yet).
    void OpenLines(const Value &idOper);
    // Adds a line ("Добавить товар"), or replaces the goods of the current one.
    void AddWare(bool replace);
    // The measure of the current line, recounting its price on request.
    void ChooseMeasure();
    // The price from a sum for the whole line ("Ввести сумму товара").
    void EnterLineSum();
    void RemoveLine();
    void ClearLines();
    // Copies and corrections: every line again as a new one.
    void CopyLinesAsNew();

    // Sum of the line sums ("TotalSumm").
    double TotalSumm() const;
    // Every line in the measure of the first one (true for no lines).
    bool OneMeasure() const { return m_oneMeasure; }
    bool settledInOtherCurrency() const;
    // The cells that are drawn with a red frame: a zero price or quantity, or a zero offset sum
    // when the operation is settled in another currency.
    bool CellMissing(int row, const QString &fieldName) const;

    void setReadOnly(bool on);
    bool isReadOnly() const { return m_readOnly; }

    ClientDataSet cdsOperWare;
    DataGrid *grdOperWare;
    QToolBar *tbWare;
    QAction *aAddWare;
    QAction *aDelWare;
    QAction *aSetSumm;
    QAction *aClear;

private:
    bool checkHeader();
    void focusQuantity();
    void updateState();

    ClientDataSet *m_oper = nullptr;
    QWidget *m_focusDirection = nullptr;
    QWidget *m_focusOwn = nullptr;
    QWidget *m_focusOther = nullptr;
    bool m_oneMeasure = true;
    bool m_readOnly = false;
};

} // namespace vl

#pragma once

#include "invmainrules.h"

#include "dataset.h"
#include "value.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QFormLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace vl {

class CalcEdit;
class DataGrid;
class DateEdit;
class TInvObj;
class TfInvRaw;
class TfInvTime;

// A window that opens order windows and wants to hear when one of them saved its order.
class OrderSaveListener {
public:
    virtual ~OrderSaveListener() = default;
    virtual void orderSaved(int id) = 0;
};

// "Заказ" ("Новый заказ"): one production order in a window of its own (several may be open):
// the header, the pages of work time and raw materials, the preliminary cost sheet, the comment
// and the report page; OK saves, the two visas save and approve. The order is saved with its
// rows in one server transaction; a save refused because another user changed the order keeps
// the window open with what was typed.
class TInvMain : public QWidget {
    Q_OBJECT

public:
    TInvMain();
    ~TInvMain() override;

    // Loads an order (-1: a new one), or a new copy of one; `opener` hears of the save.
    void LoadOrder(QWidget *opener, int id, bool copy);
    // The header check: on the first missing entry the message, the focus on its control, false.
    bool ValidateHeader();
    // Saves the order and its rows; false when the server refused the header (the message was
    // shown). Throws when the rows could not be saved.
    bool SaveOrder();

    // The bottom bar's commands.
    void Ok();
    void VisaPlan();
    void VisaFact();

    int orderId() const { return m_id; }
    const OrderState &state() const { return m_state; }
    const OrderLook &look() const { return m_look; }

    // The cost model writes its figures into the header being edited, before it is posted (the
    // fact model's write-back unless a test puts another).
    std::function<void(ClientDataSet &header)> writeBack;

    // The fact model (filled from the header at load, written back on save) and the preliminary
    // model (built from the planned rows on the preliminary page).
    TInvObj *factModel() const { return m_fact.get(); }
    TInvObj *preliminaryModel() const { return m_prelim.get(); }
    // Rebuilds the preliminary model and its sheet; nothing while a rebuild is running.
    void BuildPreliminary();
    // "Пересчитать" of the report page: the cost of the cliché and the film, and the report rows.
    void RecalcReport();
    // "В Excel" of the report page.
    void ExportReport();

    ClientDataSet cdsInv_Rep;
    ClientDataSet cdsBuh;    // material consumption
    ClientDataSet cdsBuh_GP; // produced goods

    QLineEdit *edNum;
    DateEdit *DateEdit1;
    QLineEdit *edName;
    QLineEdit *edOwnName;
    QLineEdit *edKomposit;
    CalcEdit *edAmount1;

    QTabWidget *pcMain;
    TfInvTime *fTime;
    TfInvRaw *fRaw;
    QWidget *tsPrev; // "Предварительная себестоимость"
    QTableWidget *asgPrev;
    QPushButton *Button4;      // "Пересчитать"
    QPushButton *btnPrevExcel; // "В Excel"
    QWidget *tsComment;
    QPlainTextEdit *mmComment;
    QWidget *tsReport; // "Отчет"
    QLineEdit *ceKlishe_Inv;
    QLineEdit *cePlenka_Inv;
    QLineEdit *ceKlishe_price;
    QLineEdit *cePlenka_price;
    QPushButton *Button5; // "Пересчитать"
    QPushButton *BitBtn5; // "В Excel"
    DataGrid *dbgBGP;
    DataGrid *dbgB;
    QSplitter *splReport;

    QToolButton *sbViza;
    QAction *aVisa;
    QAction *aVisaFact;
    QPushButton *btnOk;
    QPushButton *btnCancel;

signals:
    // After a successful save, with the order's id (the window closes right after).
    void saved(int id);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    void wire();
    void buildHeaderFormats();
    void applyLook();
    void showHeader();
    // Fills the preliminary sheet from the preliminary model, keeping the current cell.
    void showSheet();
    void writeFact(ClientDataSet &header);
    // Writes a control's value into the header row (editing it).
    void setHeader(const QString &field, const Value &value);
    void postHeader();
    void copyAsNew();
    void saveLayouts();
    void restoreLayouts();
    // Saves, closes, optionally sets a visa and tells the opener.
    void finishSave(const char *visaMethod);
    HeaderInput headerInput() const;

    int m_id;
    std::unique_ptr<TInvObj> m_fact;
    std::unique_ptr<TInvObj> m_prelim;
    int m_busy = 0; // a rebuild of the sheet is running
    OrderState m_state;
    OrderLook m_look;
    QPointer<QWidget> m_opener;
    bool m_loading = false;
    bool m_placed = false;
    QString m_key;
};

// Opens an order window for an order (-1: new; `copy`: a new copy of it), shows it and loads it.
// `opener` hears of the save when it is an OrderSaveListener. A failing load frees the window and
// passes the error on.
TInvMain *OpenOrder(QWidget *opener, int id, bool copy);

} // namespace vl

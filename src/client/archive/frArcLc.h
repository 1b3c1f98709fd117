#pragma once

#include "arcrules.h"

#include "dataset.h"
#include "value.h"

#include <QIcon>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace vl {

class DataGrid;
class DateEdit;
class TfBsnSelector;
class TEhGridFilter;

// Which operations the visa menu lets through. Reserves pass either visa choice.
enum class ArcVisaFilter { Visaed, NotVisaed, All };

// The list's filter text for the kind check items (true: shown) and the visa choice.
QString ArcFilterText(bool wh, bool fin, bool offset, bool empty, bool reserve, ArcVisaFilter visa);

// The icons of the list: the operation kinds (null for unknown kinds) and the visa.
QIcon ArcKindIcon(int kind);
QIcon ArcVisaIcon();

// The operations of one business over a period: filters by kind and visa, the commands that open,
// create, copy, correct, approve and delete operations, and the report of the accounting system.
// What the commands may do and which editor they open is decided by ArcRules; the frame loads the
// list, shows the decisions and forwards the commands. The list's own layout and the filter menus
// are kept under the owner window's key.
class TfArcLc : public QWidget {
    Q_OBJECT

public:
    // The owner window (this frame's parent) must carry its final object name already: the
    // layouts are read under it.
    explicit TfArcLc(QWidget *parent);
    ~TfArcLc() override;

    // Shows the business, then loads its operations of the period with the current filters.
    void LoadForBusiness(const Value &business);
    // Shows the business and names the extra-value columns after it (nothing when it is the
    // current one), then re-applies the saved layout and the frozen column count.
    void ApplyBusiness(const Value &business);
    // Re-reads the list with the period and filters and puts the cursor on `locateId`, or on the
    // current operation when it is 0.
    void RefreshList(int locateId = 0);
    // Rebuilds the list's filter from the menus.
    void ApplyFilter();

    const Value &Business() const { return m_business; }
    // The current row's operation number; 0 when the list is closed or empty.
    int CurrentOperId() const;
    int FrozenColCnt() const { return m_frozenColCnt; }
    void SetFrozenColCnt(int count);

    // The current row as the commands read it; none when the list is closed or empty.
    std::optional<ArcRow> CurrentRow() const;
    const ArcRules &rules() const { return m_rules; }
    // Carries a command out on the current row (errors are thrown; the actions run it under the
    // default handler): the editor ArcRules names, or the server method after its question, then
    // the list's update.
    void Run(ArcCommand command);
    void LoadReport();
    void CopyValues();

    ClientDataSet cdsLcList;
    ClientDataSet cdsExtDataDict;

    QToolBar *ToolBar1;
    QToolButton *btnCorr;
    QToolButton *btnExpImp;
    DateEdit *dtFrom;
    DateEdit *dtTo;
    QToolButton *btnOperType;
    QToolButton *btnViza;
    TEhGridFilter *GridFilter; // the column filter, combined with the kind and visa filters
    TfBsnSelector *fBsnSelector;
    DataGrid *grdArc;
    QStatusBar *StatusBar1;
    QLabel *StatusPanels[3];

    QMenu *pmGrid;
    QMenu *pmCorr;
    QMenu *pmExpImp;
    QMenu *pmOperType;
    QMenu *pmViza;
    QMenu *pmUser; // kept with the filters; no control shows it

    QAction *aNewWH;
    QAction *aNewFin;
    QAction *aNewOffset;
    QAction *aNewEmpty;
    QAction *aNewRez;
    QAction *aRezByOper;
    QAction *aShip;
    QAction *aCorrOper;
    QAction *aViza;
    QAction *aUnViza;
    QAction *aCopy;
    QAction *aDel;
    QAction *aEdit;
    QAction *aRefresh;
    QAction *aExcel;
    QAction *aSettings;
    QAction *aCopyValues;
    QAction *miCorrWH;
    QAction *miCorrFin;
    QAction *miCorrOffset;
    QAction *aExportAll;
    QAction *aExportSel;
    QAction *aLoadReport;
    QAction *aImport;

    QAction *miWH;
    QAction *miFin;
    QAction *miOffer;
    QAction *miEmpty;
    QAction *miRez;
    QAction *miViza;
    QAction *miNonViza;
    QAction *miAll;
    QAction *miSelf;
    QAction *miNonUser;
    QAction *miSeted;
    QAction *miAllUser;

private:
    void buildActions();
    void buildFilterMenus();
    void buildLayout();
    void connectViews();
    void buildColumns();
    void resetBudgetColumns();
    void restoreFilterMenus();
    void saveFilterMenus();
    void restoreLayout();
    void updateActions();
    void updateFilterButtons();
    void updateStatus();
    void updateSum();
    void prepareFields();
    void businessPicked();
    QList<QAction *> filterItems() const;
    void runServerCommand(ArcCommand command);

    ArcRules m_rules;
    std::vector<std::pair<ArcCommand, QAction *>> m_commands; // the actions of the rules' commands
    Value m_business = Value::null();
    int m_lastColumn = -1;
    int m_frozenColCnt = 0;
    bool m_applyingBusiness = false;
    QString m_gridKey; // empty when the frame has no owner window
    QString m_filterKey;
    // Field positions for the computed fields and the cell look, set on every open.
    int m_fId = -1;
    int m_fIdMain = -1;
    int m_fCheckDate = -1;
    int m_fIdMainS = -1;
    int m_fHasViza = -1;
    int m_fSended = -1;
};

} // namespace vl

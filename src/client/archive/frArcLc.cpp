/*
 * Archive frame of operations: a toolbar, a filter bar with dates, kind and visa menus, a column
 * filter panel and a business selector, then a read-only grid over cdsLcList and a three-panel
 * status bar. Each action that carries an ArcCommand is shown per ArcRules::visible and re-enabled
 * from enabledCommands whenever the row changes. Run either opens an editor through EditOperOfKind
 * and refreshes onto the resulting number, or asks a server command and updates the list as that
 * command says. LoadForBusiness applies the business and its budget column titles, sets the
 * parameters and the filter, and only then reads the list. Filter menu states, the frozen column
 * count and the grid layout live in the registry under keys derived from the owner form.
 */
#include "frArcLc.h"

#include "common/session.h"
#include "codes.h"
#include "catalogue/frBsnSelector.h"
#include "common/datagrid.h"
#include "common/dateedit.h"
#include "common/errorhandler.h"
#include "common/foMyFunc.h"
#include "common/foMyFuncDs.h"
#include "common/foMyFuncEh.h"
#include "common/formbuilder.h"
#include "common/messageservice.h"
#include "common/regstore.h"
#include "common/waitcursor.h"
#include "gridtools/foMyFuncEhExcel.h"
#include "gridtools/uEhGridFilter.h"
#include "operations/uFormApi_OperLC.h"

#include "convert.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vl {

namespace {

// Field names read from the current list row into ArcRow and by the hooks.
const QString kId = QStringLiteral("id_LC_Oper");
const QString kKind = QStringLiteral("OperVid");
const QString kCheckDate = QStringLiteral("CheckDate");
const QString kSended = QStringLiteral("Sended");
const QString kMirror = QStringLiteral("is_Mirr");

// Every drawn icon starts from this 16 by 16 transparent pixmap, the icon size the toolbar uses.
QPixmap blankPixmap()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    return pm;
}

// A rounded tile with a letter: clear at 16 pixels and told apart by colour and letter.
QIcon letterIcon(const QColor &fill, QChar letter)
{
    QPixmap pm = blankPixmap();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(fill.darker(140), 1));
    p.setBrush(fill);
    // The half-pixel offsets put the one-pixel outline on pixel centres, so the border stays sharp
    // under antialiasing.
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, QString(letter));
    return QIcon(pm);
}

QIcon makeKindIcon(int kind)
{
    switch (kind) {
    case OperEmpty: return letterIcon(QColor(150, 150, 150), u'П');
    case OperWare: return letterIcon(QColor(176, 112, 48), u'С');
    case OperFin: return letterIcon(QColor(40, 140, 60), u'Ф');
    case OperServices: return letterIcon(QColor(0, 140, 150), u'У');
    case OperOffset: return letterIcon(QColor(50, 90, 190), u'В');
    case OperReserve: return letterIcon(QColor(130, 70, 170), u'Р');
    // Any other kind gets a null icon, so its cell shows nothing.
    default: return QIcon();
    }
}

QIcon makeVisaIcon()
{
    QPixmap pm = blankPixmap();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tick;
    // Three points of the tick mark within the 16-pixel square; the round caps and joins keep the
    // thick line's ends soft.
    tick.moveTo(2.5, 8.5);
    tick.lineTo(6.5, 12.5);
    tick.lineTo(13.5, 3.5);
    p.setPen(QPen(QColor(0, 140, 40), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
    return QIcon(pm);
}

struct ColumnDef {
    const char *field;
    const char *title;
    int width;
    bool vertical;
    // Vertical columns get a vertical title and centred content in buildColumns.
    const char *format; // number format, or nullptr
};

// The list's columns in their design order; the budget columns follow.
const ColumnDef kColumns[] = {
    {"HasViza", "Виза", 22, true, nullptr},
    {"Vized", "Обраб.", 22, true, nullptr},
    {"id_MainS", "№№", 80, false, nullptr},
    {"OperVid", "Тип", 24, true, nullptr},
    {"TypeName", "Приход/ Расход", 64, false, nullptr},
    {"DateLocal", "Дата", 136, false, nullptr},
    {"Correct", "Корр.", 22, true, nullptr},
    {"WareName", "Наименование товара/услуги", 200, false, nullptr},
    {"AmountOper", "Количество|Кол-во", 56, false, "0.###"},
    {"MeasureName", "Количество|Ед. изм.", 48, false, nullptr},
    {"PriceOper", "Сумма|Цена", 84, false, "#,##0.00"},
    {"SummOper", "Сумма|Сумма", 92, false, "#,##0.00"},
    {"CurrencyOperShortName", "Сумма|Валюта", 56, false, nullptr},
    {"SummSys", "Зачтено|Cумма", 92, false, "#,##0.00"},
    {"CurrencySysShortName", "Зачтено|Валюта", 56, false, nullptr},
    {"SrcName", "Участники|Свой объект", 150, false, nullptr},
    {"ReprName", "Участники|Чужой объект", 150, false, nullptr},
    {"ContrAgentName", "Участники|Контрагент", 140, false, nullptr},
    {"Imp_PayBasic", "Документ|Осн. платежа/накладная", 150, false, nullptr},
    {"AccInv_PayAssignment", "Документ|Пл. поручение/Счет фактура", 150, false, nullptr},
    {"Contract", "Документ|Договор", 150, false, nullptr},
    {"OpComment", "Комментарий", 160, false, nullptr},
    {"KoeffName", "Суть", 80, false, nullptr},
    {"FormalDistribName", "Формальное распределение", 130, false, nullptr},
    {"FuncDistribName", "Функциональное распределение", 130, false, nullptr},
};

// Fifteen Str and fifteen Dig columns follow the designed ones; a business's dictionary may title
// and show any of them.
constexpr int kBudgetSlots = 15;

QString budgetTitle(bool text, int n)
{
    // Example: budgetTitle(false, 3) gives "Бюджет|Число 3", and budgetTitle(true, 3) gives
    // "Бюджет|Строка 3".
    return (text ? QStringLiteral("Бюджет|Строка %1") : QStringLiteral("Бюджет|Число %1")).arg(n);
}

void setBold(QWidget *w, bool bold)
{
    QFont f = w->font();
    f.setBold(bold);
    w->setFont(f);
}

// Marks a filter button red while its filter holds something back.
void markFilterButton(QToolButton *button, bool active)
{
    QPalette pal = button->palette();
    // An inactive button goes back to the style's standard text colour, not to the palette it had
    // been given.
    const QColor text = active ? QColor(Qt::red) : button->style()->standardPalette().color(QPalette::WindowText);
    pal.setColor(QPalette::ButtonText, text);
    pal.setColor(QPalette::WindowText, text);
    button->setPalette(pal);
    setBold(button, active);
}

} // namespace

QString ArcFilterText(bool wh, bool fin, bool offset, bool empty, bool reserve, ArcVisaFilter visa)
{
    // Starting with (1=1) lets every clause begin with AND. With all kinds shown and visa All, it
    // is the whole filter and keeps every row. Example: offsets hidden and only visaed rows gives
    // (1=1) AND (OperVid<>offset kind) AND (CheckDate IS NOT NULL OR OperVid=reserve kind).
    QString text = QStringLiteral("(1=1)");
    const std::pair<bool, int> kinds[] = {
        {wh, OperWare}, {fin, OperFin}, {offset, OperOffset}, {empty, OperEmpty}, {reserve, OperReserve}};
    for (const auto &[shown, kind] : kinds) {
        if (!shown)
            text += QStringLiteral(" AND (OperVid<>%1)").arg(kind);
    }
    // Reserves pass either visa test, so the visa menu never hides a reserve row.
    if (visa == ArcVisaFilter::Visaed)
        text += QStringLiteral(" AND (CheckDate IS NOT NULL OR OperVid=%1)").arg(OperReserve);
    else if (visa == ArcVisaFilter::NotVisaed)
        text += QStringLiteral(" AND (CheckDate IS NULL OR OperVid=%1)").arg(OperReserve);
    return text;
}

namespace {

// The rights the archive's commands follow; the entry points demand them again.
QSet<int> userRights()
{
    QSet<int> rights;
    // Only the three rights ArcRules::visible reads are asked of the session.
    for (int code : {RightWareOper, RightFinOper, RightOffsetOper}) {
        if (CurrentSession()->HasRight(code))
            rights.insert(code);
    }
    return rights;
}

QSet<int> installedEditors()
{
    QSet<int> kinds;
    // The services kind is not asked, because ArcRules gives it no editor kind.
    for (int kind : {OperEmpty, OperWare, OperFin, OperOffset, OperReserve}) {
        if (HasOperEditor(kind))
            kinds.insert(kind);
    }
    return kinds;
}

} // namespace

QIcon ArcKindIcon(int kind)
{
    // An icon is drawn once per kind and kept for the program's life, while the grid asks for one
    // on each painted cell.
    static QHash<int, QIcon> cache;
    auto it = cache.find(kind);
    if (it == cache.end())
        it = cache.insert(kind, makeKindIcon(kind));
    return *it;
}

QIcon ArcVisaIcon()
{
    static const QIcon icon = makeVisaIcon();
    return icon;
}

// Rights and editors are read once here, so what ArcRules shows and enables stays fixed for the
// frame's life.
TfArcLc::TfArcLc(QWidget *parent) : QWidget(parent), m_rules(userRights(), installedEditors())
{
    setObjectName(QStringLiteral("fArcLc"));

    cdsLcList.setObjectName(QStringLiteral("cdsLcList"));
    cdsLcList.setConnection(&CurrentSession()->rsCA());
    cdsLcList.setProviderName(QStringLiteral("dsLcList"));
    cdsLcList.addParam(QStringLiteral("@RETURN_VALUE"), ParamDirection::Result);
    cdsLcList.addParam(QStringLiteral("@id_business"));
    cdsLcList.addParam(QStringLiteral("@DateFrom"));
    cdsLcList.addParam(QStringLiteral("@DateTo"));
    cdsLcList.addParam(QStringLiteral("@id_user"));
    // Their columns sort by the stored fields they are made of.
    cdsLcList.addCalculatedField(QStringLiteral("id_MainS"), FieldType::String, 255)
        .setSortFieldName(QStringLiteral("id_LC_Oper"));
    cdsLcList.addCalculatedField(QStringLiteral("HasViza"), FieldType::Boolean)
        .setSortFieldName(QStringLiteral("CheckDate"));
    // Computed when a row is read (only rows on screen are), so a long list costs nothing here.
    cdsLcList.onCalcFields = [this](CalcRow &row) {
        // m_fId is -1 until prepareFields has found the fields, or when the list lacks one of
        // them; the computed fields then stay empty.
        if (m_fId < 0)
            return;
        const Value id = row.value(m_fId);
        const Value main = row.value(m_fIdMain);
        // Example: id 1234 with ID_Main 17 gives "1234-17"; with an empty ID_Main it stays "1234".
        QString text = id.toString();
        if (!main.isNullOrEmpty())
            text += u'-' + main.toString();
        row.setValue(m_fIdMainS, Value(text));
        row.setValue(m_fHasViza, Value(!row.value(m_fCheckDate).isNullOrEmpty()));
    };
    // Field indexes are looked up after each open, because the calc and style hooks read values by
    // index.
    cdsLcList.afterOpen = [this](ClientDataSet &) { prepareFields(); };

    cdsExtDataDict.setObjectName(QStringLiteral("cdsExtDataDict"));
    cdsExtDataDict.setConnection(&CurrentSession()->rsCA());
    cdsExtDataDict.setProviderName(QStringLiteral("dsExtDataDict"));
    cdsExtDataDict.addParam(QStringLiteral("@id_business"));

    // Actions come first, since the menus, toolbar and grid menu take them. buildColumns needs
    // grdArc, which buildLayout creates.
    buildActions();
    buildFilterMenus();
    buildLayout();
    buildColumns();
    connectViews();

    // Without an owner form both keys stay empty, and neither the layout nor the filter items are
    // read or saved.
    if (QWidget *owner = GetOwnerForm(this)) {
        m_gridKey = FormKey(owner) + QStringLiteral("\\TfArcLc");
        m_filterKey = FormKey(owner) + QStringLiteral("\\pmOperFilter");
    }
    // The filter items are restored only after buildFilterMenus has created them, overriding their
    // built-in defaults.
    restoreLayout();
    restoreFilterMenus();

    // The period defaults to the last seven days, today included.
    const QDate today = QDate::currentDate();
    dtFrom->setDate(today.addDays(-7));
    dtTo->setDate(today);

    // The list is still closed here, so the row commands start disabled and the panels show zero
    // records.
    updateFilterButtons();
    updateActions();
    updateStatus();
}

TfArcLc::~TfArcLc()
{
    // Each store is written only when its key was set in the constructor; the frozen column count
    // is stored beside the filter items.
    runGuarded([this] {
        if (!m_filterKey.isEmpty()) {
            saveFilterMenus();
            registry().writeInteger(m_filterKey, QStringLiteral("FrozenColCnt"), m_frozenColCnt);
        }
        if (!m_gridKey.isEmpty())
            SaveGridEhLayout(grdArc, m_gridKey);
        registry().flush();
    });
    grdArc->setDataSet(nullptr);
}

void TfArcLc::buildActions()
{
    // Each entry names the member to fill, so one loop creates, names and stores every action.
    // Those with a command go into m_commands for updateActions and run through Run.
    QStyle *st = style();
    // Each action, and the command of the rules it carries out (none: the frame's own).
    const struct {
        QAction *TfArcLc::*action;
        const char *name;
        const char16_t *text;
        QIcon icon;
        std::optional<ArcCommand> command;
    } actions[] = {
        {&TfArcLc::aNewWH, "aNewWH", u"Создать складскую операцию", ArcKindIcon(OperWare), ArcCommand::NewWare},
        {&TfArcLc::aNewFin, "aNewFin", u"Создать финансовую операцию", ArcKindIcon(OperFin), ArcCommand::NewFin},
        {&TfArcLc::aNewOffset, "aNewOffset", u"Создать взаимозачетную операцию", ArcKindIcon(OperOffset),
         ArcCommand::NewOffset},
        {&TfArcLc::aNewEmpty, "aNewEmpty", u"Создать пустую операцию", ArcKindIcon(OperEmpty), ArcCommand::NewEmpty},
        {&TfArcLc::aNewRez, "aNewRez", u"Создать резерв", ArcKindIcon(OperReserve), ArcCommand::NewReserve},
        {&TfArcLc::aRezByOper, "aRezByOper", u"Резервировать по операции", {}, ArcCommand::ReserveByOper},
        {&TfArcLc::aShip, "aShip", u"Отгрузить", {}, ArcCommand::Ship},
        {&TfArcLc::aCorrOper, "aCorrOper", u"Создать корректирующую операцию", {}, ArcCommand::Correct},
        {&TfArcLc::aViza, "aViza", u"Визировать", ArcVisaIcon(), ArcCommand::Visa},
        {&TfArcLc::aUnViza, "aUnViza", u"Снять визу", {}, ArcCommand::Unvisa},
        {&TfArcLc::aCopy, "aCopy", u"Копировать операцию", st->standardIcon(QStyle::SP_FileDialogNewFolder),
         ArcCommand::Copy},
        {&TfArcLc::aDel, "aDel", u"Удалить", st->standardIcon(QStyle::SP_TrashIcon), ArcCommand::Delete},
        {&TfArcLc::aEdit, "aEdit", u"Редактировать", st->standardIcon(QStyle::SP_FileDialogDetailedView),
         ArcCommand::Edit},
        {&TfArcLc::aRefresh, "aRefresh", u"Обновить", st->standardIcon(QStyle::SP_BrowserReload), {}},
        {&TfArcLc::aExcel, "aExcel", u"В Excel", st->standardIcon(QStyle::SP_DialogSaveButton), {}},
        {&TfArcLc::aSettings, "aSettings", u"Настройки", st->standardIcon(QStyle::SP_FileDialogListView), {}},
        {&TfArcLc::aCopyValues, "aCopyValues", u"Копировать значения", {}, {}},
        {&TfArcLc::miCorrWH, "miCorrWH", u"Создать складскую операцию", ArcKindIcon(OperWare), ArcCommand::NewCorrWare},
        {&TfArcLc::miCorrFin, "miCorrFin", u"Создать финансовую операцию", ArcKindIcon(OperFin),
         ArcCommand::NewCorrFin},
        {&TfArcLc::miCorrOffset, "miCorrOffset", u"Создать взаимозачетную операцию", ArcKindIcon(OperOffset),
         ArcCommand::NewCorrOffset},
        {&TfArcLc::aExportAll, "aExportAll", u"Экспортировать все", {}, {}},
        {&TfArcLc::aExportSel, "aExportSel", u"Экспортировать выделенное", {}, {}},
        {&TfArcLc::aLoadReport, "aLoadReport", u"Загрузить отчет", {}, {}},
        {&TfArcLc::aImport, "aImport", u"Импорт", {}, {}},
    };
    for (const auto &d : actions) {
        auto *a = new QAction(d.icon, QString::fromUtf16(d.text), this);
        a->setObjectName(QString::fromLatin1(d.name));
        this->*d.action = a;
        if (d.command) {
            const ArcCommand command = *d.command;
            m_commands.emplace_back(command, a);
            // Visibility is set once: rights and editors never change after construction.
            a->setVisible(m_rules.visible(command));
            connectCommand(a, [this, command] { Run(command); });
        }
    }
    connectCommand(aRefresh, [this] { RefreshList(); });
    connectCommand(aCopyValues, [this] { CopyValues(); });
    connectCommand(aLoadReport, [this] { LoadReport(); });

    aRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    aEdit->setShortcut(QKeySequence(Qt::Key_F2));
    aCopyValues->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    // WidgetWithChildrenShortcut limits F5, F2 and Ctrl+C to this frame and its children. Adding
    // the actions to the frame makes the keys work there, aCopyValues being on no toolbar or menu.
    for (QAction *a : {aRefresh, aEdit, aCopyValues}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
    // Join with their windows later.
    for (QAction *a : {aSettings, aExportAll, aExportSel, aImport})
        a->setEnabled(false);

    // The scope guard enables the frame and the action again even when the export throws.
    connectCommand(aExcel, [this] {
        // Nothing else may start while the export reads the list.
        setEnabled(false);
        aExcel->setEnabled(false);
        repaint();
        const auto enable = qScopeGuard([this] {
            setEnabled(true);
            aExcel->setEnabled(true);
        });
        ExportGridToExcel(grdArc, QStringLiteral("Архив операций"));
    });
}

void TfArcLc::buildFilterMenus()
{
    // The kinds are check items; the visa and the user menus are radio groups.
    pmOperType = form::named(new QMenu(this), "pmOperType");
    pmViza = form::named(new QMenu(this), "pmViza");
    pmUser = form::named(new QMenu(this), "pmUser");
    auto *visaGroup = new QActionGroup(this);
    auto *userGroup = new QActionGroup(this);
    const struct {
        QAction *TfArcLc::*item;
        QMenu *menu;
        QActionGroup *group;
        const char *name;
        const char16_t *text;
        bool checked;
    } items[] = {
        {&TfArcLc::miWH, pmOperType, nullptr, "miWH", u"Складские операции", true},
        {&TfArcLc::miFin, pmOperType, nullptr, "miFin", u"Финансовые операции", true},
        {&TfArcLc::miOffer, pmOperType, nullptr, "miOffer", u"Взаимозачетные операции", true},
        {&TfArcLc::miEmpty, pmOperType, nullptr, "miEmpty", u"Пустые операции", true},
        {&TfArcLc::miRez, pmOperType, nullptr, "miRez", u"Резервирования", true},
        {&TfArcLc::miViza, pmViza, visaGroup, "miViza", u"Завизированные", false},
        {&TfArcLc::miNonViza, pmViza, visaGroup, "miNonViza", u"Незавизированные", false},
        {&TfArcLc::miAll, pmViza, visaGroup, "miAll", u"Все", true},
        {&TfArcLc::miSelf, pmUser, userGroup, "miSelf", u"Только свои", false},
        {&TfArcLc::miNonUser, pmUser, userGroup, "miNonUser", u"Неназначеные", false},
        {&TfArcLc::miSeted, pmUser, userGroup, "miSeted", u"Назначенные", false},
        {&TfArcLc::miAllUser, pmUser, userGroup, "miAllUser", u"Все операции", true},
    };
    for (const auto &d : items) {
        QAction *a = form::named(d.menu->addAction(QString::fromUtf16(d.text)), d.name);
        a->setCheckable(true);
        a->setChecked(d.checked);
        // The visa and user items sit in exclusive groups, so checking one unchecks the rest of
        // its menu.
        if (d.group)
            d.group->addAction(a);
        this->*d.item = a;
        // The user menu has no control: it is only kept with the others.
        if (d.menu != pmUser)
            connect(a, &QAction::triggered, this, [this] { runGuarded([this] { ApplyFilter(); }); });
    }
}

void TfArcLc::buildLayout()
{
    pmCorr = form::menu(this, "pmCorr", {miCorrWH, miCorrFin, miCorrOffset});
    pmExpImp = form::menu(this, "pmExpImp", {aExportAll, aExportSel, aLoadReport, nullptr, aImport});
    btnCorr = form::dropDown(this, "btnCorr", QStringLiteral("Коррекции"), pmCorr);
    btnExpImp = form::dropDown(this, "btnExpImp", QStringLiteral("Экспорт/Импорт"), pmExpImp);
    ToolBar1 = form::toolBar(this, "ToolBar1",
                             {aCopy, aEdit, aDel, aViza, aRefresh, btnCorr, nullptr, aExcel, aSettings, btnExpImp});
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->setIconSize(QSize(16, 16));

    dtFrom = form::named(new DateEdit(this), "dtFrom");
    dtTo = form::named(new DateEdit(this), "dtTo");
    btnOperType = form::dropDown(this, "btnOperType", QStringLiteral("Тип операций"), pmOperType);
    btnViza = form::dropDown(this, "btnViza", QStringLiteral("Визирование"), pmViza);
    fBsnSelector = form::named(new TfBsnSelector(this), "fBsnSelector");
    // The selector is given the archive's function code; it offers businesses for that function.
    fBsnSelector->setFunctionCode(Value(RightArchive));
    fBsnSelector->setMinimumWidth(260);
    // Room for the bold caption of an active filter, so the bar does not shift when it changes.
    for (QToolButton *b : {btnOperType, btnViza}) {
        setBold(b, true);
        b->setMinimumWidth(b->sizeHint().width());
        setBold(b, false);
    }
    GridFilter = form::named(new TEhGridFilter(this), "GridFilter");
    GridFilter->SetDisableFieldType(DisableFieldType::dsbNumeric);
    QWidget *filterBar = form::on(
        form::named(new QWidget(this), "pnlFilter"),
        form::row({form::label(QStringLiteral("Дата с"), dtFrom), dtFrom, form::label(QStringLiteral("по"), dtTo), dtTo,
                   form::Space{8}, btnOperType, btnViza, GridFilter, form::Space{8}, fBsnSelector, form::Stretch{1}},
                  {QMargins(4, 2, 4, 2)}));

    grdArc = form::named(new DataGrid(this), "grdArc");
    grdArc->setReadOnly(true);
    grdArc->setAllowedSelections(DataGrid::AllowRows | DataGrid::AllowRectangle | DataGrid::AllowColumns
                                 | DataGrid::AllowAll);
    grdArc->setRowHighlight(true);
    // A custom policy lets connectViews pop up pmGrid at the clicked point.
    grdArc->setContextMenuPolicy(Qt::CustomContextMenu);
    GridFilter->SetDBGrid(grdArc);
    pmGrid = form::menu(this, "pmGrid",
                        {aNewWH, aNewFin, aNewOffset, aNewEmpty, aNewRez, nullptr, aRezByOper, aShip, nullptr,
                         aCorrOper, nullptr, aViza, aUnViza, nullptr, aCopy, nullptr, aDel, aEdit});

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // Panel 0 holds the record count, panel 1 the current cell's value and panel 2 the selection's
    // sum.
    const int widths[3] = {120, 400, 120};
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(StatusBar1);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // The count and the sum may outgrow their design widths; the value panel is cut.
        if (i == 1)
            StatusPanels[i]->setFixedWidth(widths[i]);
        else
            StatusPanels[i]->setMinimumWidth(widths[i]);
        StatusBar1->addWidget(StatusPanels[i]);
    }

    // Only the grid takes stretch 1, so it gets all the extra height.
    form::on(this, form::column({ToolBar1, filterBar, {grdArc, 1}, StatusBar1}, {QMargins(), 0}));
}

void TfArcLc::connectViews()
{
    connect(grdArc, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmGrid->popup(grdArc->mapToGlobal(pos)); });
    connect(fBsnSelector, &TfBsnSelector::businessChanged, this, [this] { businessPicked(); });
    connect(grdArc, &DataGrid::titleClicked, this, [this](int column) { SortGridEhByColumn(grdArc, column, kId); });
    // A double click edits only when the Edit action is enabled, so it follows the same rules as
    // the toolbar.
    connect(grdArc, &DataGrid::dataDoubleClicked, this, [this] {
        if (aEdit->isEnabled())
            runGuarded([this] { Run(ArcCommand::Edit); });
    });
    connect(grdArc, &DataGrid::cellClicked, this, [this](int, int column) {
        // Remembered for the value panel, which keeps showing this column as the row changes.
        m_lastColumn = column;
        updateStatus();
    });
    // Without a selection the sum is the current cell's: it follows the cursor both ways.
    connect(grdArc, &DataGrid::selectionChanged, this, [this] { updateSum(); });
    connect(grdArc, &DataGrid::currentColumnChanged, this, [this] { updateSum(); });
    connect(&cdsLcList, &ClientDataSet::currentRowChanged, this, [this] {
        updateActions();
        updateStatus();
        updateSum();
    });
    connect(&cdsLcList, &ClientDataSet::reset, this, [this] {
        updateActions();
        updateStatus();
        updateSum();
    });
    // A row changed in place, such as a visa cleared by ArcSetListVisa, can change which commands
    // apply.
    connect(&cdsLcList, &ClientDataSet::rowChanged, this, [this] {
        updateActions();
        updateSum();
    });
}

void TfArcLc::buildColumns()
{
    for (const ColumnDef &c : kColumns) {
        DataGridColumn &col = grdArc->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width);
        col.setVerticalTitle(c.vertical);
        if (c.format)
            col.setDisplayFormat(QString::fromLatin1(c.format));
        if (c.vertical)
            col.setAlignment(Qt::AlignHCenter);
    }
    for (int n = 1; n <= kBudgetSlots; ++n)
        grdArc->addColumn(QStringLiteral("Str%1").arg(n), budgetTitle(true, n), 100);
    for (int n = 1; n <= kBudgetSlots; ++n)
        grdArc->addColumn(QStringLiteral("Dig%1").arg(n), budgetTitle(false, n), 80)
            .setDisplayFormat(QStringLiteral("0.##"));
    // Budget columns start hidden and titled by slot until a business names them.
    resetBudgetColumns();

    grdArc->setCellStyleHook([this](const GridCellInfo &cell, GridCellStyle &style) {
        // Without the fields prepareFields found, rows draw plain.
        if (m_fId < 0)
            return;
        // Operations not passed on yet stand out.
        style.bold = !cell.rowView.value(m_fSended).toBool();
        const QString &field = cell.column.fieldName();
        // The visa column shows only a tick icon, with no check box or text.
        if (field == u"HasViza") {
            style.checkBox = false;
            style.text.clear();
            if (!cell.rowView.value(m_fCheckDate).isNullOrEmpty())
                style.icon = ArcVisaIcon();
        } else if (field == u"OperVid") {
            style.text.clear();
            // The kind column shows the kind's icon in place of its number.
            style.icon = ArcKindIcon(int(cell.value.toInt()));
        }
    });
    // The data set is attached last, after the columns and the style hook exist.
    grdArc->setDataSet(&cdsLcList);
}

// Budget columns as designed: hidden and titled by their slot. A business's dictionary names and
// shows its own; the previous business's names must not linger on columns it does not name.
void TfArcLc::resetBudgetColumns()
{
    for (int n = 1; n <= kBudgetSlots; ++n) {
        for (bool text : {true, false}) {
            // Every Str and Dig column was added by buildColumns before the first call, so the
            // lookup always finds it.
            DataGridColumn *c =
                grdArc->findColumnByField((text ? QStringLiteral("Str%1") : QStringLiteral("Dig%1")).arg(n));
            c->setTitle(budgetTitle(text, n));
            c->setVisible(false);
        }
    }
}

void TfArcLc::prepareFields()
{
    // Field indexes go stale on each open; afterOpen calls this to read them again.
    m_fId = cdsLcList.fieldIndex(kId);
    m_fIdMain = cdsLcList.fieldIndex(u"ID_Main");
    m_fCheckDate = cdsLcList.fieldIndex(kCheckDate);
    m_fIdMainS = cdsLcList.fieldIndex(u"id_MainS");
    m_fHasViza = cdsLcList.fieldIndex(u"HasViza");
    m_fSended = cdsLcList.fieldIndex(kSended);
    if (m_fId < 0 || m_fIdMain < 0 || m_fCheckDate < 0 || m_fSended < 0)
        m_fId = -1; // a list without these fields shows the computed ones empty and plain rows
    // The kind field's own text is blanked, leaving only the icon the style hook draws.
    if (Field *kind = cdsLcList.findField(kKind))
        kind->setTextHandler([](const RowView &, const Value &) { return QString(); });
    // Minutes are enough to tell the operations of a day apart.
    if (Field *date = cdsLcList.findField(u"DateLocal"))
        date->setDisplayFormat(QStringLiteral("dd.mm.yyyy hh:nn"));
}

QList<QAction *> TfArcLc::filterItems() const
{
    // Save and restore walk one list, so both use the same keys: each action's object name.
    return {miWH, miFin, miOffer, miEmpty, miRez, miSelf, miNonUser, miSeted, miAllUser, miViza, miNonViza, miAll};
}

void TfArcLc::restoreFilterMenus()
{
    if (m_filterKey.isEmpty())
        return;
    const RegistryStore &reg = registry();
    for (QAction *a : filterItems()) {
        // Only items found in the store change; the others keep their built-in defaults.
        if (const auto on = reg.readBool(m_filterKey, a->objectName()))
            a->setChecked(*on);
    }
    // A store that names no visa or user item (or only unchecked ones) falls back to "all".
    if (!miViza->isChecked() && !miNonViza->isChecked())
        miAll->setChecked(true);
    if (!miSelf->isChecked() && !miNonUser->isChecked() && !miSeted->isChecked())
        miAllUser->setChecked(true);
}

void TfArcLc::saveFilterMenus()
{
    RegistryStore &reg = registry();
    for (QAction *a : filterItems())
        reg.writeBool(m_filterKey, a->objectName(), a->isChecked());
}

void TfArcLc::restoreLayout()
{
    if (!m_gridKey.isEmpty())
        RestoreGridEhLayout(grdArc, m_gridKey);
    if (!m_filterKey.isEmpty()) {
        // A negative stored count becomes 0.
        if (const auto n = registry().readInteger(m_filterKey, QStringLiteral("FrozenColCnt")))
            m_frozenColCnt = std::max(0, *n);
    }
    grdArc->setFrozenColumns(m_frozenColCnt);
}

void TfArcLc::SetFrozenColCnt(int count)
{
    // A negative count is treated as 0.
    m_frozenColCnt = std::max(0, count);
    grdArc->setFrozenColumns(m_frozenColCnt);
    // Stored at once: applying a business reads the count back from the store.
    if (!m_filterKey.isEmpty())
        registry().writeInteger(m_filterKey, QStringLiteral("FrozenColCnt"), m_frozenColCnt);
}

void TfArcLc::LoadForBusiness(const Value &business)
{
    ApplyBusiness(business);
    // An empty business goes to the server as -1.
    cdsLcList.setParamValue(QStringLiteral("@id_business"), m_business.isNullOrEmpty() ? Value(-1) : m_business);
    cdsLcList.setParamValue(QStringLiteral("@id_user"), CurrentSession()->id_User);
    // The filter goes in before the rows arrive, so that a long list is filtered once.
    ApplyFilter();
    RefreshList();
}

void TfArcLc::ApplyBusiness(const Value &business)
{
    // This runs for a new business and for any empty one, so changing to no business always resets
    // the budget columns again. An unchanged business skips the dictionary read.
    if (!(business == m_business) || m_business.isNullOrEmpty()) {
        // Set while this call changes the selector, so businessPicked does not react to it.
        m_applyingBusiness = true;
        fBsnSelector->setBusinessId(business);
        m_applyingBusiness = false;
        m_business = business;

        resetBudgetColumns();
        if (!business.isNullOrEmpty()) {
            cdsExtDataDict.close();
            cdsExtDataDict.setParamValue(QStringLiteral("@id_business"), business);
            cdsExtDataDict.open();
            // Types 1, 2 and 3 pick the Dig, Str and Date prefixes, and other types are skipped.
            // Example: Type 2 with NumPrm 4 names column Str4. Date names match no column here and
            // fall to the null check below.
            static const char *const prefixes[] = {"Dig", "Str", "Date"};
            for (int row = 0; row < cdsExtDataDict.recordCount(); ++row) {
                const RowView r = cdsExtDataDict.rowAt(row);
                const qint64 type = r[u"Type"].toInt();
                if (type < 1 || type > 3)
                    continue;
                const QString field = QString::fromLatin1(prefixes[type - 1]) + QString::number(r[u"NumPrm"].toInt());
                DataGridColumn *c = grdArc->findColumnByField(field);
                if (!c)
                    continue;
                // A hidden parameter keeps the slot title resetBudgetColumns gave it.
                const bool visible = r[u"Visible"].toBool();
                c->setVisible(visible);
                if (visible)
                    c->setTitle(QStringLiteral("Бюджет|") + r[u"ParName"].toString());
            }
            cdsExtDataDict.close();
        }
    }
    // The grid layout and the frozen count are read back from the store on every call, whether the
    // business changed or not.
    restoreLayout();
}

// The business selector frame's own choice: the list waits for "Обновить".
void TfArcLc::businessPicked()
{
    if (m_applyingBusiness)
        return;
    const Value picked = fBsnSelector->businessId();
    // The selector's -1 stands for no business and is stored as null.
    const Value business = picked == Value(-1) ? Value::null() : picked;
    // Closing drops the rows of the previous business; RefreshList later sends the new one as a
    // parameter.
    cdsLcList.close();
    runGuarded([&] { ApplyBusiness(business); });
}

int TfArcLc::CurrentOperId() const
{
    // 0 stands for no row throughout the frame.
    if (!cdsLcList.isActive() || cdsLcList.isEmpty() || cdsLcList.currentRow() < 0)
        return 0;
    return int(cdsLcList.value(kId).toInt());
}

void TfArcLc::RefreshList(int locateId)
{
    updateFilterButtons();
    // A locateId of 0 keeps the cursor on the current operation across the reload.
    const int id = locateId != 0 ? locateId : CurrentOperId();
    WaitCursor wait;
    grdArc->beginUpdate();
    // The grid resumes drawing even if the reload throws.
    const auto resume = qScopeGuard([this] { grdArc->endUpdate(); });
    const ControlsDisabler quiet(cdsLcList);
    cdsLcList.setParamValue(QStringLiteral("@DateFrom"), Value(DayBound(DateTime::fromDate(dtFrom->date()), false)));
    cdsLcList.setParamValue(QStringLiteral("@DateTo"), Value(DayBound(DateTime::fromDate(dtTo->date()), true)));
    // This is where a business picked in the selector reaches the list, since businessPicked sets
    // no parameter itself.
    cdsLcList.setParamValue(QStringLiteral("@id_business"), m_business.isNullOrEmpty() ? Value(-1) : m_business);
    ReloadKeepingRows(cdsLcList);
    // When the operation is gone, or there was none, the cursor goes to the first row.
    if (id == 0 || !cdsLcList.locate(kId, Value(id)))
        cdsLcList.first();
}

void TfArcLc::ApplyFilter()
{
    // miAll, or no checked visa item, means no visa test.
    const ArcVisaFilter visa = miViza->isChecked()      ? ArcVisaFilter::Visaed
                               : miNonViza->isChecked() ? ArcVisaFilter::NotVisaed
                                                        : ArcVisaFilter::All;
    // The column filter panel sets the list's one filter: its own condition and this one.
    GridFilter->SetDefFilter(ArcFilterText(miWH->isChecked(), miFin->isChecked(), miOffer->isChecked(),
                                           miEmpty->isChecked(), miRez->isChecked(), visa));
    updateFilterButtons();
}

void TfArcLc::updateFilterButtons()
{
    // The kind button is marked as soon as any kind is unchecked.
    const bool kindsHeld = !(miWH->isChecked() && miFin->isChecked() && miOffer->isChecked() && miEmpty->isChecked()
                             && miRez->isChecked());
    markFilterButton(btnOperType, kindsHeld);
    markFilterButton(btnViza, !miAll->isChecked());
}

std::optional<ArcRow> TfArcLc::CurrentRow() const
{
    ArcRow r;
    r.id = CurrentOperId();
    // No row means none, which ArcRules reads as a closed or empty list.
    if (r.id == 0)
        return std::nullopt;
    r.kind = int(cdsLcList.value(kKind).toInt());
    r.visa = !cdsLcList.value(kCheckDate).isNullOrEmpty();
    r.sent = cdsLcList.value(kSended).toBool();
    r.mirror = cdsLcList.value(kMirror).toBool();
    return r;
}

void TfArcLc::updateActions()
{
    // Each recorded action takes the state of its own command bit.
    const ArcCommands on = m_rules.enabledCommands(CurrentRow());
    for (const auto &[command, action] : m_commands)
        action->setEnabled(on.testFlag(command));
}

void TfArcLc::updateStatus()
{
    const bool active = cdsLcList.isActive();
    StatusPanels[0]->setText(QStringLiteral("Всего записей: ") + QString::number(active ? cdsLcList.recordCount() : 0));
    QString value;
    const int row = active ? cdsLcList.currentRow() : -1;
    // m_lastColumn is -1 before any click and may exceed the column count, so the value stays
    // empty then.
    if (row >= 0 && m_lastColumn >= 0 && m_lastColumn < grdArc->columnCount())
        value = grdArc->cellText(row, m_lastColumn);
    StatusPanels[1]->setText(QStringLiteral("Значение: ") + value);
}

void TfArcLc::updateSum()
{
    // With the list closed the sum panel is cleared.
    const QString sum = cdsLcList.isActive() ? GridSelectionSumText(grdArc) : QString();
    StatusPanels[2]->setText(sum.isEmpty() ? QString() : QStringLiteral("Сумма: ") + sum);
}

void TfArcLc::Run(ArcCommand command)
{
    // Visa, Unvisa and Delete never open an editor; they go through the question and the server.
    if (ArcRules::isServerCommand(command)) {
        runServerCommand(command);
        return;
    }
    const std::optional<ArcEditorCall> call = m_rules.editorCall(command, CurrentRow());
    if (!call)
        return;
    int id = call->id;
    // The editor gets a local copy of the number, and the refresh then locates whatever number id
    // holds afterwards. A false result leaves the list as it is.
    if (EditOperOfKind(call->kind, id, call->flags, call->reserve))
        RefreshList(id);
}

// Asked whatever the row's state: the server refuses what it may not do, with its own message.
void TfArcLc::runServerCommand(ArcCommand command)
{
    const int id = CurrentOperId();
    if (id == 0)
        return;
    const ArcServerCommand c = ArcRules::serverCommand(command);
    // Declining the question does nothing.
    if (!ask(c.question))
        return;
    QList<Value> args{Value(id)};
    // A false answer shows the failure box and leaves the list untouched.
    if (!CurrentSession()->rsCA().call(c.method, args).toBool()) {
        messages().message(c.failure);
        return;
    }
    switch (c.update) {
    case ArcListUpdate::Refresh: RefreshList(); break;
    case ArcListUpdate::ClearVisa:
        // The dates are cleared in place, and the actions are updated because Visa, Unvisa and
        // Delete depend on the visa.
        ArcSetListVisa(cdsLcList, id, Value::null());
        updateActions();
        break;
    case ArcListUpdate::RemoveAndRefresh: {
        {
            // Every row of the operation (one per goods line) leaves the list; the cursor ends on
            // a neighbour, which the refresh then keeps.
            grdArc->beginUpdate();
            const auto resume = qScopeGuard([this] { grdArc->endUpdate(); });
            const ControlsDisabler quiet(cdsLcList);
            // Each locate finds the next remaining row of the operation, so the loop ends when
            // none is left.
            while (cdsLcList.locate(kId, Value(id)))
                cdsLcList.deleteRecord();
            // The deletions are merged so that none stays pending against the server.
            cdsLcList.mergeChangeLog();
        }
        // The cursor now sits on a neighbour, whose number RefreshList keeps.
        RefreshList();
        break;
    }
    }
}

void TfArcLc::LoadReport()
{
    // An empty path means the dialog was cancelled; the list is refreshed anyway.
    const QString path = messages().openFileName(this, QStringLiteral("Загрузить отчет"), QDir::homePath(),
                                                 QStringLiteral("Файлы отчета системы учета (*.adr);;Все файлы (*)"));
    if (!path.isEmpty()) {
        WaitCursor wait;
        ClientDataSet report;
        report.loadFromFile(path);
        // Both fields are checked before any server call, so a file lacking one changes nothing.
        for (const QString &name : {QStringLiteral("id_LC_Oper"), QStringLiteral("id_Oper")}) {
            if (!report.findField(name))
                throw Error(
                    QStringLiteral("В файле отчета %1 нет поля \"%2\"").arg(QDir::toNativeSeparators(path), name));
        }
        for (int row = 0; row < report.recordCount(); ++row) {
            const RowView r = report.rowAt(row);
            // One ExpSetID call for each report row, with id_Oper first and id_LC_Oper second; the
            // answers are not read.
            QList<Value> args{r[u"id_Oper"], r[u"id_LC_Oper"]};
            CurrentSession()->rsCA().call(QStringLiteral("ExpSetID"), args);
        }
    }
    RefreshList();
}

void TfArcLc::CopyValues()
{
    // Copies the grid's selected cells as text to the clipboard.
    CopyTextToClipboard(GridSelectionText(grdArc));
}

} // namespace vl

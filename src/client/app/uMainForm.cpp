/*
 * Builds the program's main window: named actions, the menus and tool bar that share them, a
 * four-panel status bar and an MDI area for child windows. The constructor creates each data
 * command disabled except Exit. FormCreate then shows the user and hides commands the user lacks
 * rights to; it reads DM, so the data module must exist first. Other code finds actions by name
 * through command and gives them work with bindCommand. The Windows menu arranges child windows
 * and lists them afresh each time it opens.
 */
#include "uMainForm.h"

#include "uDM.h"

#include "common/errorhandler.h"
#include "common/foMyFunc.h"
#include "common/messageservice.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace vl {

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("1.1 АРМ Менеджера"));
    resize(816, 639);

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);

    QStyle *st = style();
    // One QAction may sit in several places: aNewWH is in the Create submenu and in the tool bar
    // pop-up, so enabling or hiding it changes both.
    aNewWH = makeAction("aNewWH", QStringLiteral("Создать складскую операцию"));
    aNewWH->setToolTip(QStringLiteral("Создать"));
    aNewFin = makeAction("aNewFin", QStringLiteral("Создать финансовую операцию"));
    aNewZac = makeAction("aNewZac", QStringLiteral("Создать взаимозачетную операцию"));
    aNewEmpty = makeAction("aNewEmpty", QStringLiteral("Создать пустую операцию"));
    Action2 = makeAction("Action2", QStringLiteral("Создать резерв"));
    aArc = makeAction("aArc", QStringLiteral("Архив"));
    aArc->setIcon(st->standardIcon(QStyle::SP_FileDialogDetailedView));
    aCat = makeAction("aCat", QStringLiteral("Каталоги"));
    aCat->setIconText(QStringLiteral("    Каталоги    "));
    aCat->setIcon(st->standardIcon(QStyle::SP_DirIcon));
    aShowRelinkView = makeAction("aShowRelinkView", QStringLiteral("Переназначения"));
    miImport = makeAction("miImport", QStringLiteral("Импорт операций"));
    miWHState = makeAction("miWHState", QStringLiteral("Состояние склада"));
    miInvList = makeAction("miInvList", QStringLiteral("Список заказов"));
    miInvNew = makeAction("miInvNew", QStringLiteral("Новый заказ"));
    miInvRep = makeAction("miInvRep", QStringLiteral("Отчет"));
    miExit = makeAction("miExit", QStringLiteral("Выход"), true);
    connect(miExit, &QAction::triggered, this, &QWidget::close);

    buildMenus();
    buildToolBar();

    auto *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    // Panel widths in pixels, left to right; the first, 270 wide, shows the user.
    const int widths[] = {270, 90, 80, 200};
    for (int i = 0; i < 4; ++i) {
        auto *panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFixedWidth(widths[i]);
        panel->setFrameShape(QFrame::StyledPanel);
        bar->addWidget(panel);
        if (i == 0)
            m_userPanel = panel;
    }

    // Last, because it writes to m_userPanel and to the actions made above.
    FormCreate();
}

TMainForm::~TMainForm() = default;

// The object name is what command and bindCommand find with findChild; actions start disabled
// unless enabled is passed as true.
QAction *TMainForm::makeAction(const char *name, const QString &text, bool enabled)
{
    auto *a = new QAction(text, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setEnabled(enabled);
    return a;
}

void TMainForm::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu *dataMenu = bar->addMenu(QStringLiteral("Данные"));
    dataMenu->setObjectName(QStringLiteral("miData"));
    QMenu *create = dataMenu->addMenu(QStringLiteral("Создать"));
    create->setObjectName(QStringLiteral("miCreate"));
    create->addActions({aNewWH, aNewFin, aNewZac, aNewEmpty});
    dataMenu->addSeparator();
    dataMenu->addActions({aCat, aArc});
    dataMenu->addSeparator();
    dataMenu->addAction(aShowRelinkView);
    dataMenu->addSeparator();
    dataMenu->addAction(miExit);

    QMenu *inv = bar->addMenu(QStringLiteral("Себестоимость"));
    inv->setObjectName(QStringLiteral("miInv"));
    inv->addActions({miInvList, miInvNew, miInvRep});

    QMenu *reports = bar->addMenu(QStringLiteral("Отчеты"));
    reports->setObjectName(QStringLiteral("miReports"));
    reports->addAction(miWHState);

    miWindow = bar->addMenu(QStringLiteral("&Окна"));
    miWindow->setObjectName(QStringLiteral("miWindow"));
    // Window commands are enabled at once and connected straight to their member slot, unlike the
    // data commands.
    auto addWindowCommand = [this](const char *name, const QString &text, void (TMainForm::*slot)()) {
        QAction *a = makeAction(name, text, true);
        connect(a, &QAction::triggered, this, slot);
        miWindow->addAction(a);
    };
    addWindowCommand("miTile", QStringLiteral("&Рядом"), &TMainForm::tileHorizontally);
    addWindowCommand("miCascade", QStringLiteral("&Каскадом"), &TMainForm::cascade);
    addWindowCommand("miArrange", QStringLiteral("&Упорядочить"), &TMainForm::arrangeIcons);
    addWindowCommand("miMinimizeAll", QStringLiteral("&Свернуть все"), &TMainForm::minimizeAll);
    connect(miWindow, &QMenu::aboutToShow, this, &TMainForm::fillWindowMenu);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addActions({aNewWH, aNewFin, aNewZac, Action2});
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(aNewEmpty);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(miImport);
}

void TMainForm::buildToolBar()
{
    QToolBar *tb = addToolBar(QStringLiteral("ToolBar1"));
    tb->setObjectName(QStringLiteral("ToolBar1"));
    tb->setMovable(false);
    tb->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tb->setIconSize(QSize(16, 16));
    tb->addSeparator();

    RxSpeedButton1 = new QToolButton(tb);
    RxSpeedButton1->setObjectName(QStringLiteral("RxSpeedButton1"));
    RxSpeedButton1->setText(QStringLiteral("Создать"));
    RxSpeedButton1->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    RxSpeedButton1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // InstantPopup opens PopupMenu1 on any click; the button has no action of its own.
    RxSpeedButton1->setMenu(PopupMenu1);
    RxSpeedButton1->setPopupMode(QToolButton::InstantPopup);
    RxSpeedButton1->setMinimumSize(81, 36);
    tb->addWidget(RxSpeedButton1);
    tb->addSeparator();
    tb->addAction(aArc);
    tb->addAction(aCat);
    // widgetForAction gives the button the tool bar made for each action, so Archive and
    // Catalogues get nearly the Create button's size.
    for (QAction *a : {aArc, aCat}) {
        if (QWidget *w = tb->widgetForAction(a))
            w->setMinimumSize(78, 36);
    }
}

void TMainForm::FormCreate()
{
    Q_ASSERT(DM);
    m_userPanel->setText(QStringLiteral("Пользователь: ") + DM->FIO);
    // Capt replaces the window title only when the INI file set it.
    if (!DM->Capt.isNull())
        setWindowTitle(DM->Capt.toString());

    // Rights are read once: they do not change during a run.
    aNewWH->setVisible(DM->HasRight(RightWareOper));
    aNewFin->setVisible(DM->HasRight(RightFinOper));
    aNewZac->setVisible(DM->HasRight(RightOffsetOper));
    miInvRep->setVisible(DM->HasRight(RightOrderCostReport));
}

QAction *TMainForm::command(const QString &name) const
{
    return findChild<QAction *>(name);
}

void TMainForm::bindCommand(const QString &name, std::function<void()> work)
{
    QAction *a = command(name);
    Q_ASSERT(a);
    // In release builds, where Q_ASSERT does nothing, an unknown name is ignored and nothing is
    // enabled.
    if (!a)
        return;
    connectCommand(a, std::move(work));
    a->setEnabled(true);
}

void TMainForm::showEvent(QShowEvent *event)
{
    // Geometry is restored only on the first show, so hiding and showing the window again keeps
    // where the user put it.
    if (!m_restored) {
        m_restored = true;
        RestoreFormState(this, FormKey(this), FirstPlacement::MostOfScreen);
    }
    QMainWindow::showEvent(event);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // No is the default button, so Enter keeps the program running; any answer but Yes ignores the
    // event and the window stays open.
    const auto answer = messageBox(QStringLiteral("Завершать работу с программой?"), appTitle(), QMessageBox::Warning,
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    runGuarded([this] { SaveFormState(this, FormKey(this)); });
    m_mdi->closeAllSubWindows();
    event->accept();
}

void TMainForm::tileHorizontally()
{
    QList<QMdiSubWindow *> windows;
    // Only visible, non-minimised windows share the height; minimised ones keep their icon place.
    for (QMdiSubWindow *w : m_mdi->subWindowList()) {
        if (w->isVisible() && !w->isMinimized())
            windows.append(w);
    }
    if (windows.isEmpty())
        return;
    const QRect area = m_mdi->viewport()->rect();
    // Example: a 600-pixel-high viewport and 4 windows give 150 each, at y 0, 150, 300 and 450.
    // The floor of 1 keeps a height when windows outnumber pixels.
    const int h = std::max(area.height() / int(windows.size()), 1);
    int y = 0;
    for (QMdiSubWindow *w : windows) {
        // A maximised window is returned to normal first, so that the geometry set next applies.
        if (w->isMaximized())
            w->showNormal();
        w->setGeometry(0, y, area.width(), h);
        y += h;
    }
}

void TMainForm::cascade()
{
    m_mdi->cascadeSubWindows();
}

void TMainForm::arrangeIcons()
{
    // Minimised windows in rows along the bottom, left to right, wrapping upwards.
    const QRect area = m_mdi->viewport()->rect();
    int x = 0;
    int bottom = area.height();
    int rowHeight = 0;
    for (QMdiSubWindow *w : m_mdi->subWindowList()) {
        if (!w->isMinimized())
            continue;
        const QSize s = w->size();
        // Example in a 500-wide area with 200-wide icons: x goes 0, 200, 400. The third wraps
        // because 400 + 200 > 500, and the row moves up by the tallest icon so far. The x > 0 test
        // keeps a too-wide first icon from opening an empty row.
        if (x > 0 && x + s.width() > area.width()) {
            x = 0;
            bottom -= rowHeight;
            rowHeight = 0;
        }
        w->move(x, bottom - s.height());
        x += s.width();
        rowHeight = std::max(rowHeight, s.height());
    }
}

void TMainForm::minimizeAll()
{
    for (QMdiSubWindow *w : m_mdi->subWindowList())
        w->showMinimized();
}

void TMainForm::fillWindowMenu()
{
    // Deleting the earlier separator and window entries also removes them from the menu, leaving
    // the four fixed commands.
    qDeleteAll(m_windowListActions);
    m_windowListActions.clear();
    const QList<QMdiSubWindow *> windows = m_mdi->subWindowList();
    if (windows.isEmpty())
        return;
    m_windowListActions.append(miWindow->addSeparator());
    int n = 0;
    for (QMdiSubWindow *w : windows) {
        ++n;
        QString title = w->windowTitle();
        // Doubling & shows the title literally instead of turning a character into a shortcut.
        title.replace(u'&', QStringLiteral("&&"));
        // Windows 1 to 9 get &n as their keyboard mnemonic; from 10 on the number is plain text.
        QAction *a = miWindow->addAction(n < 10 ? QStringLiteral("&%1 %2").arg(n).arg(title)
                                                : QStringLiteral("%1 %2").arg(n).arg(title));
        a->setCheckable(true);
        a->setChecked(w == m_mdi->activeSubWindow());
        // With w as the connection's context, the connection goes away when the window is
        // destroyed. A minimised window is restored before it is activated.
        connect(a, &QAction::triggered, w, [this, w] {
            if (w->isMinimized())
                w->showNormal();
            m_mdi->setActiveSubWindow(w);
        });
        m_windowListActions.append(a);
    }
}

} // namespace vl

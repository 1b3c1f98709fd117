#pragma once

#include "common/mdichild.h"

#include <QMainWindow>

#include <functional>

class QAction;
class QIcon;
class QLabel;
class QMdiArea;
class QMenu;
class QToolButton;

namespace vl {

// The frame of the program: menus, the tool bar with the drop-down "Создать", the user in the
// status bar, and the MDI area of the child windows. Created once after a successful login.
class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    QMdiArea *mdiArea() const { return m_mdi; }
    // The named command (an action's object name: "aNewWH", "aArc", "miInvRep", ...).
    QAction *command(const QString &name) const;
    // Gives a command its work and enables it; commands whose windows are not there yet stay
    // disabled. The work runs under the default error handler.
    void bindCommand(const QString &name, std::function<void()> work);

    // Window arrangement of "Окна".
    void tileHorizontally();
    void cascade();
    void arrangeIcons();
    void minimizeAll();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    QAction *makeAction(const char *name, const QString &text, bool enabled = false);
    void buildMenus();
    void buildToolBar();
    void fillWindowMenu();

    QMdiArea *m_mdi;
    QMenu *miWindow = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QToolButton *RxSpeedButton1 = nullptr;
    QLabel *m_userPanel = nullptr;
    QList<QAction *> m_windowListActions;
    bool m_restored = false;

    QAction *aNewWH;
    QAction *aNewFin;
    QAction *aNewZac;
    QAction *aNewEmpty;
    QAction *Action2;
    QAction *aArc;
    QAction *aCat;
    QAction *aShowRelinkView;
    QAction *miImport;
    QAction *miWHState;
    QAction *miInvList;
    QAction *miInvNew;
    QAction *miInvRep;
    QAction *miExit;
};

} // namespace vl

#include "support.h"

#include "app/uMainForm.h"
#include "common/foMyFunc.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

using namespace vl;
using namespace vl::test;

namespace {

class MainWindow : public ::testing::Test {
protected:
    void signIn(const QString &user)
    {
        // The previous TDM and the link it owns go first, and link is taken from l before the move
        // hands ownership to the new TDM.
        dm.reset();
        auto l = std::make_unique<StandInLink>();
        link = l.get();
        addDemoServer(*link);
        writeFile(ini, "[AppServer]\nHostName=srv\nPort=2110\n");
        dm = std::make_unique<TDM>(std::move(l), ini);
        msgs.onDialog(QStringLiteral("LogInForm"), [user](QDialog &d) {
            setText(d, "edUserID", user);
            setText(d, "edPassword", user);
            click(d, "Button1");
        });
        // Called directly rather than through a guard, so an exception from the login reaches the
        // test itself.
        dm->DataModuleCreate();
        ASSERT_FALSE(dm->LoginFailed);
    }

    TempRegistry reg;
    ScriptedMessages msgs;
    QTemporaryDir dir;
    QString ini = dir.filePath(QStringLiteral("vorlenta.ini"));
    StandInLink *link = nullptr;
    std::unique_ptr<TDM> dm;
};

// Returns null when no child menu has that object name; callers assert before using the result.
QMenu *menuNamed(const TMainForm &w, const char *name)
{
    return w.findChild<QMenu *>(QString::fromLatin1(name));
}

} // namespace

TEST_F(MainWindow, CommandsFollowTheRightsOfTheDemoUsers)
{
    // byRight and codes pair by index: aNewWH goes with right 1, and so on up to miInvRep with
    // right 1000. demoUserHasRight supplies the expected answer for each demo user.
    const QStringList byRight{QStringLiteral("aNewWH"), QStringLiteral("aNewFin"), QStringLiteral("aNewZac"),
                              QStringLiteral("miInvRep")};
    const int codes[] = {1, 2, 4, 1000};
    const QStringList always{QStringLiteral("aNewEmpty"), QStringLiteral("Action2"),         QStringLiteral("aArc"),
                             QStringLiteral("aCat"),      QStringLiteral("aShowRelinkView"), QStringLiteral("miImport"),
                             QStringLiteral("miWHState"), QStringLiteral("miInvList"),       QStringLiteral("miExit")};
    for (const QString &user : {QStringLiteral("admin"), QStringLiteral("manager"), QStringLiteral("restricted")}) {
        SCOPED_TRACE(user.toStdString());
        signIn(user);
        TMainForm w;
        for (int i = 0; i < byRight.size(); ++i)
            EXPECT_EQ(w.command(byRight[i])->isVisible(), demoUserHasRight(user, codes[i])) << byRight[i].toStdString();
        for (const QString &name : always)
            EXPECT_TRUE(w.command(name)->isVisible()) << name.toStdString();

        // The same action stands in the submenu and in the tool bar's drop-down, so one hidden
        // action is gone from both.
        QMenu *create = menuNamed(w, "miCreate");
        QMenu *popup = menuNamed(w, "PopupMenu1");
        ASSERT_TRUE(create && popup);
        EXPECT_TRUE(create->actions().contains(w.command(QStringLiteral("aNewWH"))));
        EXPECT_TRUE(popup->actions().contains(w.command(QStringLiteral("aNewWH"))));
        EXPECT_TRUE(popup->actions().contains(w.command(QStringLiteral("Action2"))));
        // The tool button's drop-down is the same PopupMenu1 object that holds the shared actions.
        EXPECT_EQ(w.findChild<QToolButton *>(QStringLiteral("RxSpeedButton1"))->menu(), popup);
        EXPECT_TRUE(menuNamed(w, "miInv")->actions().contains(w.command(QStringLiteral("miInvList"))));

        EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("StatusPanel0"))->text(),
                  QStringLiteral("Пользователь: ") + dm->FIO);
        // No Capt key was written by signIn, so the default title is expected.
        EXPECT_EQ(w.windowTitle(), QStringLiteral("1.1 АРМ Менеджера"));
    }
}

TEST_F(MainWindow, CommandsWithoutTheirWindowStayDisabledUntilBound)
{
    signIn(QStringLiteral("admin"));
    TMainForm w;
    QAction *arc = w.command(QStringLiteral("aArc"));
    // aArc has no handler yet and starts disabled, while miExit works at once.
    EXPECT_FALSE(arc->isEnabled());
    EXPECT_TRUE(w.command(QStringLiteral("miExit"))->isEnabled());

    // A refusal raised by a command goes to the default handler; the window stays as it was.
    w.bindCommand(QStringLiteral("aArc"), [this] {
        // Making the rights query answer 0 turns the DemandRight call into a refusal, which must
        // reach the default handler as a message, not close the window.
        link->setResult(QStringLiteral("Rights_GetUserRights"), Value(0));
        dm->DemandRight(7);
    });
    EXPECT_TRUE(arc->isEnabled());
    w.show();
    arc->trigger();
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].text, QStringLiteral("У вас нет прав на операцию \"Функция 7\""));
    EXPECT_EQ(msgs.shown[0].caption, QStringLiteral("Vorlenta"));
    EXPECT_TRUE(w.isVisible());
}

TEST_F(MainWindow, ClosingAsksFirst)
{
    signIn(QStringLiteral("manager"));
    TMainForm w;
    w.show();
    for (int i = 0; i < 2; ++i)
        w.mdiArea()->addSubWindow(new QWidget)->show(); // the MDI area owns them

    // Answering No cancels the close: the window and both children stay, and no placement is
    // saved, since the MainForm key is written only on a confirmed close.
    msgs.answer(QMessageBox::No);
    EXPECT_FALSE(w.close());
    ASSERT_EQ(msgs.shown.size(), 1);
    const MessageRequest &q = msgs.shown[0];
    EXPECT_EQ(q.text, QStringLiteral("Завершать работу с программой?"));
    EXPECT_EQ(q.caption, QStringLiteral("Vorlenta"));
    EXPECT_EQ(q.icon, QMessageBox::Warning);
    EXPECT_EQ(q.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(q.defaultButton, QMessageBox::No);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.mdiArea()->subWindowList().size(), 2);
    EXPECT_FALSE(reg.store().keyExists(regKey(QStringLiteral("MainForm"))));

    msgs.answer(QMessageBox::Yes);
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(reg.store().keyExists(regKey(QStringLiteral("MainForm"))));
}

TEST_F(MainWindow, PlacementIsRestoredAlsoWhenClosedMaximised)
{
    signIn(QStringLiteral("admin"));
    const QRect normal(40, 50, 700, 500);
    {
        TMainForm w;
        w.show();
        w.setGeometry(normal);
        msgs.answer(QMessageBox::Yes);
        w.close();
    }
    const QString key = regKey(QStringLiteral("MainForm"));
    // The expected values suggest WindowState is stored as 0 for the normal state and 2 for the
    // maximised one, beside Left, Width and the other bounds.
    EXPECT_EQ(reg.store().readInteger(key, QStringLiteral("WindowState")), 0);
    EXPECT_EQ(reg.store().readInteger(key, QStringLiteral("Width")), 700);
    {
        TMainForm w;
        w.show();
        EXPECT_EQ(w.geometry(), normal);
        w.showMaximized();
        msgs.answer(QMessageBox::Yes);
        w.close();
    }
    EXPECT_EQ(reg.store().readInteger(key, QStringLiteral("WindowState")), 2);
    // Closing maximised stores the state but keeps the normal-state bounds, so the third form
    // opens maximised and showNormal returns it to the 40,50,700,500 rectangle.
    EXPECT_EQ(reg.store().readInteger(key, QStringLiteral("Left")), 40); // kept from the normal state
    {
        TMainForm w;
        w.show();
        EXPECT_TRUE(w.isMaximized());
        w.showNormal();
        EXPECT_EQ(w.geometry(), normal);
        msgs.answer(QMessageBox::Yes);
        w.close();
    }
}

TEST_F(MainWindow, WindowArrangement)
{
    signIn(QStringLiteral("admin"));
    TMainForm w;
    w.resize(800, 600);
    w.show();
    QList<QMdiSubWindow *> subs;
    for (int i = 0; i < 3; ++i) {
        QMdiSubWindow *s = w.mdiArea()->addSubWindow(new QWidget);
        s->setWindowTitle(QStringLiteral("Окно %1").arg(i));
        s->resize(200, 150);
        s->show();
        subs.append(s);
    }
    // The viewport's rectangle, not the window's, is what the children are arranged within.
    const QRect area = w.mdiArea()->viewport()->rect();

    w.tileHorizontally();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(subs[i]->geometry().width(), area.width());
        // Each tiled child takes the full width and a third of the height, rounded down, e.g. a
        // 500-pixel viewport puts the tops at 0, 166 and 332.
        EXPECT_EQ(subs[i]->geometry().top(), i * (area.height() / 3));
    }

    w.cascade();
    EXPECT_LT(subs[0]->geometry().topLeft().x(), subs[2]->geometry().topLeft().x());

    w.minimizeAll();
    for (QMdiSubWindow *s : subs)
        EXPECT_TRUE(s->isMinimized());
    w.arrangeIcons();
    for (int i = 0; i < 3; ++i) {
        // Minimised children are laid along the bottom edge, each starting at or right of the
        // previous one's right edge.
        EXPECT_EQ(subs[i]->geometry().bottom(), area.bottom());
        if (i > 0) {
            EXPECT_GE(subs[i]->x(), subs[i - 1]->geometry().right());
        }
    }

    // "Окна" lists the child windows under its commands.
    QMenu *windows = menuNamed(w, "miWindow");
    // The window list is built when the menu is about to show, so the signal is emitted by hand.
    // Entries are numbered from &1, so the second child, Окно 1, appears as &2 Окно 1.
    emit windows->aboutToShow();
    QStringList titles;
    for (QAction *a : windows->actions())
        titles.append(a->text());
    EXPECT_TRUE(titles.contains(QStringLiteral("&2 Окно 1"))) << titles.join(u'|').toStdString();
    // Without a Yes answer the close would be refused and the window would stay open.
    msgs.answer(QMessageBox::Yes);
    w.close();
}

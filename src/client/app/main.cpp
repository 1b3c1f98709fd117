/*
 * Starts the client. It creates the application and the data module, which logs in, and installs
 * the editors and windows. It then builds the main form, binds its named commands to catalogue,
 * archive, operation and order actions, and enters the event loop.
 */
#include "application.h"
#include "common/serverlink.h"
#include "uDM.h"
#include "uMainForm.h"

#include "catalogue/uLCEnt.h"
#include "catalogue/uUnGroupSelect.h"
#include "common/errorhandler.h"
#include "common/inifile.h"
#include "costing/uInvList.h"
#include "costing/uInvRepList.h"
#include "counteragents/uFormApi_CA.h"
#include "goods/uFormApi_Ware.h"
#include "goods/uWareProp.h"
#include "operations/uFormApi_OperLC.h"
#include "operations/uLCOperEng.h"
#include "reports/uMovWHLC.h"

#include <QDate>

int main(int argc, char *argv[])
{
    vl::Application app(argc, argv);

    vl::TDM dm(vl::makeSocketLink(), vl::defaultIniPath());
    vl::runGuarded([&] { dm.DataModuleCreate(); });
    // Exits quietly with 0 when the data module reports Terminated or LoginFailed, e.g. after a
    // cancelled login.
    if (dm.Terminated || dm.LoginFailed)
        return 0;

    vl::installGroupSelector();
    vl::SetWareEditor(vl::EditWareProp);
    vl::InstallCounteragentWindows();
    std::unique_ptr<vl::TMainForm> mainForm;
    // A failure while building the main form ends the program with status 1, since runGuarded then
    // returns false.
    if (!vl::runGuarded([&] { mainForm = std::make_unique<vl::TMainForm>(); }))
        return 1;
    mainForm->bindCommand(QStringLiteral("aCat"), [] { vl::ShowCatalogue(vl::Value(-13), vl::Value(0)); });
    mainForm->bindCommand(QStringLiteral("aArc"), [] {
        vl::Value business = vl::Value::null();
        vl::ShowArchive(business);
    });
    mainForm->bindCommand(QStringLiteral("aNewWH"), [] {
        // NewRecordId asks for a new record; on success id holds the created one and the open
        // archive is refreshed onto it.
        int id = vl::NewRecordId;
        if (vl::EditOperWare(id))
            vl::RefreshArchive(id);
    });
    // The other kinds' create commands, each refreshing an open archive onto the new operation.
    for (const auto &[name, kind] : {std::pair{"aNewFin", vl::OperFin}, std::pair{"aNewZac", vl::OperOffset},
                                     std::pair{"aNewEmpty", vl::OperEmpty}}) {
        // kind is captured by value, so each command keeps its own kind after the loop ends.
        mainForm->bindCommand(QString::fromLatin1(name), [kind] {
            int id = vl::NewRecordId;
            if (vl::EditOperOfKind(kind, id, {}))
                vl::RefreshArchive(id);
        });
    }
    mainForm->bindCommand(QStringLiteral("Action2"), [] {
        int id = vl::NewRecordId;
        // The same editor with a different set of flags; its result is not used, so no archive
        // refresh follows.
        vl::EditOperWare(id, false, false, false, false, true);
    });
    mainForm->bindCommand(QStringLiteral("miInvList"), [] { vl::ShowOrderList(); });
    mainForm->bindCommand(QStringLiteral("miInvNew"), [] { vl::NewOrderFromMain(); });
    mainForm->bindCommand(QStringLiteral("miWHState"), [] { vl::ShowWarehouseState(vl::Value::null(), true); });
    mainForm->bindCommand(QStringLiteral("miInvRep"), [] {
        const QDate today = QDate::currentDate();
        // The report covers the last 30 days up to today.
        vl::ShowOrderReport(-1, today.addDays(-30), today);
    });
    mainForm->show();
    return app.exec();
}

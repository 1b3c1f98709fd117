/*
 * Forces the offscreen platform and points the XDG config, runtime and data folders into a
 * temporary folder before the application object exists, then installs the Qt message handler that
 * fails tests on unexpected warnings and runs every test.
 */
#include "support.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing a test does may reach the user's own configuration.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Vorlenta"));
    app.setOrganizationName(QStringLiteral("Dunmere"));
    vl::test::installQtMessageHandler();

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

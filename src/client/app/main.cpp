#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Vorlenta"));
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("1.1 АРМ Менеджера"));
    w.show();
    return app.exec();
}

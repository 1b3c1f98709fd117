/*
 * Opens exported workbooks on the desktop. They are written to a cache folder that is created
 * owner-only and cleared of workbooks older than a week. ShowWorkbook hands the file to the
 * default application or, when there is none, lets the user save a copy. excelShell gives the
 * shell a ScopedExcelShell installed, otherwise the desktop one.
 */
#include "excelshell.h"

#include "common/messageservice.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace vl {

namespace {

const QString kXlsxMime = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
const QString kCaption = QStringLiteral("Экспорт в Excel");
constexpr int kKeepDays = 7;

ExcelShell *g_shell = nullptr;

ExcelShell &desktopShell()
{
    static ExcelShell shell;
    return shell;
}

QString fileTitle(const QString &title)
{
    QString name;
    // Control characters and characters barred from file names become "_". The name is then cut to
    // 100 characters and loses its leading dots, and "Книга" is used when nothing remains.
    // Example: "A/B" gives "A_B".
    for (const QChar c : title.trimmed()) {
        if (c.unicode() < 32 || QStringView(u"/\\:*?\"<>|").contains(c))
            name += u'_';
        else
            name += c;
    }
    name = name.left(100).trimmed();
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("Книга") : name;
}

} // namespace

QString ExcelShell::workbookFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("excel"));
}

bool ExcelShell::hasSpreadsheetApp()
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), kXlsxMime});
    // A wait longer than five seconds, a failure or empty output from xdg-mime all count as no
    // application.
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0
           && !query.readAllStandardOutput().trimmed().isEmpty();
}

bool ExcelShell::openWorkbook(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

ExcelShell &excelShell()
{
    return g_shell ? *g_shell : desktopShell();
}

// Scopes nest, and each restores the shell that was current before it, so they must end in reverse
// order.
ScopedExcelShell::ScopedExcelShell(ExcelShell &shell) : m_previous(g_shell)
{
    g_shell = &shell;
}

ScopedExcelShell::~ScopedExcelShell()
{
    g_shell = m_previous;
}

QString PrepareWorkbookFolder()
{
    const QString folder = excelShell().workbookFolder();
    if (folder.isEmpty())
        return QString();
    QDir dir(folder);
    if (!dir.exists()) {
        if (!QDir().mkpath(folder))
            return QString();
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Only .xlsx files last modified more than kKeepDays days ago are removed; a failed removal is
    // ignored.
    const QDateTime cutoff = QDateTime::currentDateTime().addDays(-kKeepDays);
    const QFileInfoList old = dir.entryInfoList({QStringLiteral("*.xlsx")}, QDir::Files);
    for (const QFileInfo &f : old)
        if (f.lastModified() < cutoff)
            QFile::remove(f.absoluteFilePath());
    return dir.absolutePath();
}

QString NewWorkbookPath(const QString &folder, const QString &title)
{
    const QDir dir(folder);
    const QString base = fileTitle(title);
    // Example: with "Отчёт.xlsx" present, the next path is "Отчёт (2).xlsx", then "Отчёт
    // (3).xlsx".
    QString path = dir.filePath(base + QStringLiteral(".xlsx"));
    // An earlier workbook may still be open in the spreadsheet application: never write over it.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1 (%2).xlsx").arg(base).arg(n));
    return path;
}

void ShowWorkbook(const QString &path, QWidget *parent)
{
    ExcelShell &shell = excelShell();
    if (shell.hasSpreadsheetApp() && shell.openWorkbook(path))
        return;
    messageBox(QStringLiteral("Не найдено приложение, которое открывает книги Excel. Укажите, куда сохранить книгу."),
               kCaption, QMessageBox::Information);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    // The save dialog suggests the workbook's file name in Documents, or in the home folder when
    // there is none.
    const QString suggested = QDir(folder).filePath(QFileInfo(path).fileName());
    for (;;) {
        QString target = messages().saveFileName(parent, QStringLiteral("Сохранить книгу Excel"), suggested,
                                                 QStringLiteral("Книги Excel (*.xlsx)"));
        // Cancelling leaves the workbook in the cache folder and tells the user its path.
        if (target.isEmpty()) {
            messageBox(QStringLiteral("Книга сохранена в файле\n%1").arg(QDir::toNativeSeparators(path)), kCaption,
                       QMessageBox::Information);
            return;
        }
        if (QFileInfo(target).suffix().isEmpty())
            target += QStringLiteral(".xlsx");
        // Choosing the cached file itself leaves it where it is.
        if (QFileInfo(target).absoluteFilePath() == QFileInfo(path).absoluteFilePath())
            return;
        // The file dialog asked before a file was replaced.
        if (QFileInfo::exists(target))
            QFile::remove(target);
        QFile source(path);
        // The cache copy is removed only after a successful copy. On failure the error is shown
        // and the dialog is offered again.
        if (source.copy(target)) {
            QFile::remove(path);
            return;
        }
        showErrorBox(QStringLiteral("Не удалось сохранить книгу в файл %1:\n%2")
                         .arg(QDir::toNativeSeparators(target), source.errorString()),
                     kCaption);
    }
}

} // namespace vl

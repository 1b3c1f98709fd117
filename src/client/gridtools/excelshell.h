#pragma once

// Where exported workbooks are written and how the desktop shows them: the spreadsheet
// application that the desktop names for .xlsx files opens them; without one the user is asked
// where to save the workbook. Tests install a shell of their own, so that nothing opens.

#include <QString>

class QWidget;

namespace vl {

class ExcelShell {
public:
    virtual ~ExcelShell() = default;

    // The folder workbooks are written to. It outlives the program: the spreadsheet application
    // may read a workbook after the program has ended. Default: "excel" in the user's cache.
    virtual QString workbookFolder();
    // Whether the desktop names an application for .xlsx workbooks (its MIME association).
    virtual bool hasSpreadsheetApp();
    // Hands the workbook to that application; false when the desktop could not.
    virtual bool openWorkbook(const QString &path);
};

// The shell in use; the desktop's unless one was installed.
ExcelShell &excelShell();

// Installs a shell for its lifetime and puts the previous one back afterwards.
class ScopedExcelShell {
public:
    explicit ScopedExcelShell(ExcelShell &shell);
    ~ScopedExcelShell();
    ScopedExcelShell(const ScopedExcelShell &) = delete;
    ScopedExcelShell &operator=(const ScopedExcelShell &) = delete;

private:
    ExcelShell *m_previous;
};

// The workbook folder, created when missing (only the user may enter it); workbooks left there
// more than a week ago are removed. Empty when the folder cannot be had.
QString PrepareWorkbookFolder();

// A file name in the folder for a workbook with this title that no workbook has yet: the title
// without the characters a file name cannot hold ("Книга" for an empty one), ".xlsx".
QString NewWorkbookPath(const QString &folder, const QString &title);

// Shows a written workbook: opens it in the spreadsheet application or, where the desktop has
// none, asks where to save it (cancelling leaves it in the workbook folder, and says so).
void ShowWorkbook(const QString &path, QWidget *parent);

} // namespace vl

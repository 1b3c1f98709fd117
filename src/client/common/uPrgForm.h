#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;

namespace vl {

// What one progress bar and its percentage line show.
struct ProgressLine {
    bool visible = false;
    QString percentText;
};
// The line for a bar of that maximum and position: "Идет выполнение..." without a maximum,
// otherwise "Выполнено " + the whole percentage + "%".
ProgressLine progressLine(int position, int maximum);

// The progress window: a text, a percentage, the bar of the current step and the overall bar.
class TPrgForm : public QDialog {
    Q_OBJECT

public:
    explicit TPrgForm(QWidget *owner);

    // Values below 0 leave the bar as it was.
    void update(int position, int maximum, int overallMaximum, int overallPosition, const QString &text);

    QString text() const;
    QString percentText() const;
    bool percentVisible() const;
    QProgressBar *bar() const { return m_bar; }
    QProgressBar *overallBar() const { return m_overall; }
    QWidget *owner() const { return m_owner; }

private:
    QPointer<QWidget> m_owner;
    QLabel *m_text;
    QLabel *m_percent;
    QProgressBar *m_bar;
    QProgressBar *m_overall;
    int m_max = 100;
    int m_pos = 0;
    int m_overallMax = 100;
    int m_overallPos = 0;
};

// Shows or updates the one progress window; the wait cursor shows while it exists. owner: the
// window it stands over, or nullptr.
void ShowProgress(QWidget *owner, int position, int maximum, int overallMaximum, int overallPosition,
                  const QString &text);
// Closes the progress window, brings its owner to the top and restores the cursor.
void HideProgress();
// The progress window while it exists.
TPrgForm *progressWindow();

} // namespace vl

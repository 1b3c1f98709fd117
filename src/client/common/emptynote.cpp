/*
 * A grey label over a grid's viewport that shows only while its list is open and has no rows. The
 * list's reset, row and state signals each re-check visibility. An event filter on the viewport
 * re-places the label on every resize, so it keeps spanning the viewport's width.
 */
#include "emptynote.h"

#include "datagrid.h"

#include "dataset.h"

#include <QEvent>
#include <QTableView>

namespace vl {

bool listShowsEmptyNote(bool open, int rows)
{
    return open && rows == 0;
}

EmptyNote::EmptyNote(DataGrid *grid, ClientDataSet *list, const QString &text)
    : QLabel(text, grid->view()->viewport()), m_list(list)
{
    setObjectName(QStringLiteral("emptyNote"));
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Mouse events pass through to the grid underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(128, 128, 128));
    setPalette(p);
    parentWidget()->installEventFilter(this);
    connect(list, &ClientDataSet::reset, this, &EmptyNote::updateVisibility);
    connect(list, &ClientDataSet::rowsInserted, this, &EmptyNote::updateVisibility);
    connect(list, &ClientDataSet::rowsRemoved, this, &EmptyNote::updateVisibility);
    connect(list, &ClientDataSet::stateChanged, this, &EmptyNote::updateVisibility);
    place();
    updateVisibility();
}

bool EmptyNote::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QLabel::eventFilter(watched, event);
}

void EmptyNote::place()
{
    setGeometry(0, 6, parentWidget()->width(), fontMetrics().height() + 4);
}

void EmptyNote::updateVisibility()
{
    // The QPointer turns null if the list is destroyed, and that hides the note.
    setVisible(m_list && listShowsEmptyNote(m_list->isActive(), m_list->recordCount()));
}

} // namespace vl

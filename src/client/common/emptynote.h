#pragma once

#include <QLabel>
#include <QPointer>

namespace vl {

class ClientDataSet;
class DataGrid;

// Whether a list says that it has nothing: only an open list without rows does (a closed one
// has not been asked yet).
bool listShowsEmptyNote(bool open, int rows);

// One grey line at the top of an empty grid ("Нет остатков"), shown while the grid's list is
// open and has no rows, so that an empty pane is not taken for one that failed to load.
class EmptyNote : public QLabel {
    Q_OBJECT

public:
    EmptyNote(DataGrid *grid, ClientDataSet *list, const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateVisibility();
    void place();

    QPointer<ClientDataSet> m_list; // not owned
};

} // namespace vl

#pragma once

#include <QPointer>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

namespace vl {

class TreeWidget;

// A flat list of the children of a node of another tree (the subcategories of a category),
// drawn as that tree draws them. A double click selects the child in the other tree, whose
// own change handling then runs. The list is cleared whenever the other tree loses nodes, so
// that it never refers to a node that is gone.
class TfTreeChItem : public QWidget {
    Q_OBJECT

public:
    explicit TfTreeChItem(QWidget *parent = nullptr);

    // nullptr clears the list.
    void ShowChildren(QTreeWidgetItem *node);
    QTreeWidgetItem *SourceNode() const { return m_source; }
    // The child of the source node that the item at this row stands for; nullptr when none.
    QTreeWidgetItem *SourceChild(int row) const;
    // Selects the child of that row in the source tree.
    void ActivateRow(int row);

    TreeWidget *tvChild;

signals:
    void childActivated(QTreeWidgetItem *sourceChild);

private:
    void clearList();

    QPointer<QTreeWidget> m_sourceTree;
    QTreeWidgetItem *m_source = nullptr; // a node of m_sourceTree; not owned
};

} // namespace vl

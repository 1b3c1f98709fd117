/*
 * Mirrors the direct children of a node from another tree as a flat list in tvChild, copying each
 * child item and tagging the copy with its row under the source node. ShowChildren drops the
 * previous source, records the new node and its tree, and hooks the source model's row-removal and
 * reset signals so the list is emptied before those nodes can disappear. The bold-selection
 * setting and draw hook are taken from the source TreeWidget, and the hook is applied to the real
 * source child found through the stored row. A double click reaches ActivateRow, which selects
 * that source child in its own tree and emits childActivated.
 */
#include "frTreeChItem.h"

#include "common/treewidget.h"

#include <QVBoxLayout>

namespace vl {

namespace {
// Each copy's row under the source node, so that SourceChild can map the copy back; for example,
// the third child's copy holds 2.
constexpr int kRowRole = Qt::UserRole + 100;
}

TfTreeChItem::TfTreeChItem(QWidget *parent) : QWidget(parent)
{
    tvChild = new TreeWidget(this);
    tvChild->setObjectName(QStringLiteral("tvChild"));
    tvChild->setRootIsDecorated(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tvChild);
    connect(tvChild, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { ActivateRow(tvChild->indexOfTopLevelItem(item)); });
}

void TfTreeChItem::clearList()
{
    // Only this widget's connections to the old model are removed; without this each ShowChildren
    // call would add another pair of clearList connections.
    if (m_sourceTree)
        disconnect(m_sourceTree->model(), nullptr, this, nullptr);
    m_sourceTree = nullptr;
    m_source = nullptr;
    tvChild->clear();
}

void TfTreeChItem::ShowChildren(QTreeWidgetItem *node)
{
    // Painting stays off while the list is emptied and refilled, so the list is not redrawn once
    // per added row.
    tvChild->setUpdatesEnabled(false);
    clearList();
    if (node && node->treeWidget()) {
        m_source = node;
        m_sourceTree = node->treeWidget();
        QAbstractItemModel *model = m_sourceTree->model();
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { clearList(); });
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { clearList(); });

        // Drawn as the source tree draws the children themselves.
        auto *source = qobject_cast<TreeWidget *>(m_sourceTree.data());
        tvChild->setBoldSelectionWhenFocused(source && source->boldSelectionWhenFocused());
        TreeWidget::DrawHook hook = source ? source->drawHook() : TreeWidget::DrawHook();
        if (hook)
            tvChild->setDrawHook([this, hook](QStyleOptionViewItem &option, const QTreeWidgetItem &item) {
                if (QTreeWidgetItem *child = SourceChild(item.data(0, kRowRole).toInt()))
                    hook(option, *child);
            });
        else
            tvChild->setDrawHook({});
        tvChild->setIconSize(m_sourceTree->iconSize());

        for (int i = 0; i < node->childCount(); ++i) {
            // The copy is shown flat, so the indicator is hidden below even when the source child
            // has children of its own.
            auto *item = new QTreeWidgetItem(*node->child(i)); // text, image and roles
            item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
            item->setData(0, kRowRole, i);
            tvChild->addTopLevelItem(item);
        }
    }
    tvChild->setUpdatesEnabled(true);
}

QTreeWidgetItem *TfTreeChItem::SourceChild(int row) const
{
    // m_sourceTree is a QPointer and becomes null when the source tree is destroyed, so a stale
    // m_source is never dereferenced.
    if (!m_sourceTree || !m_source || row < 0 || row >= m_source->childCount())
        return nullptr;
    return m_source->child(row);
}

void TfTreeChItem::ActivateRow(int row)
{
    QTreeWidgetItem *child = SourceChild(row);
    if (!child)
        return;
    // The source tree's handler may show other children here (or none): keep what is needed.
    QPointer<QTreeWidget> tree = m_sourceTree;
    tree->scrollToItem(child);
    tree->setCurrentItem(child);
    // The tree's current item is emitted rather than child, because the tree's own handlers may
    // have moved the selection again.
    emit childActivated(tree ? tree->currentItem() : nullptr);
}

} // namespace vl

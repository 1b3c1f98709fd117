/*
 * Wraps the category tree in a dialog for choosing a goods category. The tree's draw hook is
 * extended to grey every node that acceptable rejects. OK is enabled only while the current node
 * is acceptable, and this is rechecked on every selection change of the tree. "Отцепить" ends the
 * dialog with Detached, which SelectGoodsCategory turns into a Null id and an empty name.
 */
#include "uWareCtgSelector.h"

#include "frWareCtgTree.h"

#include "common/messageservice.h"
#include "common/uInputBox.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

namespace vl {

TWareCtgSelector::TWareCtgSelector(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WareCtgSelector"));
    setWindowTitle(QStringLiteral("Выбор категории"));
    resize(360, 480);

    fTree = new TfWareCtgTree(this);
    fTree->setObjectName(QStringLiteral("fTree"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOK->setEnabled(false);
    btnDetach = new QPushButton(QStringLiteral("Отцепить"), this);
    btnDetach->setObjectName(QStringLiteral("btnDetach"));
    btnDetach->setAutoDefault(false);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnDetach);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fTree, 1);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] {
        // The check is made again on the click, not only when the button is enabled.
        if (acceptable(fTree->TreeView1->currentItem()))
            accept();
    });
    connect(btnDetach, &QPushButton::clicked, this, [this] { done(Detached); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(fTree, &TfWareCtgTree::selectionChanged, this, [this] { updateOk(); });

    TreeWidget *tree = fTree->TreeView1;
    // The tree's own hook is kept by value and runs first; the grey for rejected nodes is drawn
    // over what it did.
    tree->setDrawHook([this, treeHook = tree->drawHook()](QStyleOptionViewItem &option, const QTreeWidgetItem &item) {
        if (treeHook)
            treeHook(option, item);
        if (!acceptable(&item))
            greyItem(option);
    });
}

void TWareCtgSelector::load(const Value &business, const Value &current)
{
    m_current = current;
    // Value(false) hides switched-off categories, and the current category is selected.
    fTree->LoadCategories(current, business, Value(false));
    updateOk();
}

bool TWareCtgSelector::acceptable(const QTreeWidgetItem *item) const
{
    // Business nodes and other non-category items are never acceptable.
    if (!item || item->type() != CategoryTreeItem::Type)
        return false;
    const TDBObjectParented &c = static_cast<const CategoryTreeItem *>(item)->obj;
    bool ok = false;
    const qint64 id = c.id.toInt(&ok);
    // A node is acceptable when its id reads as a whole number that is non-null, not negative, not
    // the current category, and the node has no subcategories. For example, id 12 with ChildCount
    // 3 is refused, and so is the current category.
    return ok && !c.id.isNullOrEmpty() && !(c.id == m_current) && id >= 0 && c.ChildCount <= 0;
}

void TWareCtgSelector::updateOk()
{
    btnOK->setEnabled(acceptable(fTree->TreeView1->currentItem()));
}

bool SelectGoodsCategory(int business, Value &id_Ctg, QString &Name)
{
    TWareCtgSelector dialog(input::dialogParent(nullptr));
    dialog.load(Value(business), id_Ctg);
    const int result = execDialog(dialog);
    // Detached (2) is neither accepted nor rejected, so it is checked first.
    if (result == TWareCtgSelector::Detached) {
        id_Ctg = Value::null();
        Name.clear();
        return true;
    }
    if (result != QDialog::Accepted)
        return false;
    // The id and name are read from the tree's selection, which the OK check has limited to an
    // acceptable category.
    id_Ctg = dialog.fTree->GetCategoryID();
    Name = dialog.fTree->GetCategoryName().toString();
    return true;
}

} // namespace vl

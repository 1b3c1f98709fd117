/*
 * Works on client datasets: it describes field changes, stamps detail rows with a master key and
 * applies them, and re-creates a dataset's rows as new ones after the dataset is emptied or
 * reopened. It also checks whether an operation row is complete and enables or disables widget
 * trees. The copy routines share copyRowsThrough, which captures row values by field, runs a
 * caller-supplied step that empties or reopens the dataset, and appends the values back. Detached
 * suspends an event handler for the length of a copy.
 */
#include "foMyFuncDs.h"

#include "codes.h"
#include "convert.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <utility>

namespace vl {

void DescribeFieldChange(const ClientDataSet &dataSet, const QString &fieldName, const QString &caption,
                         const QString &numberFormat, bool detailed, QStringList &list)
{
    // Nothing is described for an inactive dataset, for one with no logged or pending change, or
    // for a missing field.
    if (!dataSet.isActive() || (dataSet.changeCount() == 0 && !dataSet.isModified()) || !dataSet.findField(fieldName))
        return;
    describeChange(dataSet.oldValue(fieldName), dataSet.value(fieldName), caption, list, detailed, numberFormat);
}

bool SaveDetailRows(ClientDataSet &dataSet, const QString &keyFieldName, const Value &keyValue, bool force,
                    bool mergeApplied)
{
    // The handler is saved up front so that both the success path and the catch can restore it.
    auto afterPost = dataSet.afterPost;
    try {
        dataSet.checkBrowseMode();
        // This is checked after browse mode is enforced; with nothing changed and no force, the
        // filter and handlers are left untouched.
        if (dataSet.changeCount() == 0 && !force)
            return true;
        // The filter is turned off so that rows it hides also get the key.
        dataSet.setFiltered(false);
        // Cleared so that afterPost does not run for each stamped row.
        dataSet.afterPost = nullptr;
        if (!keyFieldName.isEmpty() && !dataSet.isEmpty()) {
            const Bookmark here = dataSet.bookmark();
            const ControlsDisabler quiet(dataSet);
            // By bookmark: a post may move its row when the dataset is sorted on the key.
            std::vector<Bookmark> rows;
            rows.reserve(size_t(dataSet.recordCount()));
            for (int r = 0; r < dataSet.recordCount(); ++r)
                rows.push_back(dataSet.bookmarkAt(r));
            for (const Bookmark &bm : rows) {
                if (!dataSet.gotoBookmark(bm))
                    continue;
                dataSet.edit();
                dataSet.setValue(keyFieldName, keyValue);
                dataSet.post();
            }
            dataSet.gotoBookmark(here);
        }
        dataSet.afterPost = afterPost;
        // Success means applyUpdates returned 0; any exception gives false.
        return dataSet.applyUpdates(0, mergeApplied) == 0;
    } catch (const std::exception &) {
        dataSet.afterPost = afterPost;
        return false;
    }
}

namespace {

// The rows as values of the named fields, then the rows appended again after `empty` has run.
// Only fields the dataset has and lets the user change are copied.
void copyRowsThrough(ClientDataSet &ds, const QStringList &names, const std::function<void()> &empty)
{
    QStringList fields;
    for (const QString &n : names) {
        const Field *f = ds.findField(n);
        if (f && !f->isCalculated() && !f->isReadOnly())
            fields.append(f->name());
    }
    std::vector<QList<Value>> rows;
    rows.reserve(size_t(ds.recordCount()));
    for (int r = 0; r < ds.recordCount(); ++r) {
        QList<Value> values;
        // Values are read by row index before empty() runs, because that step removes or replaces
        // the rows.
        for (const QString &f : fields)
            values.append(ds.valueAt(r, ds.fieldIndex(f)));
        rows.push_back(std::move(values));
    }
    empty();
    for (const QList<Value> &values : rows) {
        ds.append();
        // Each field is looked up again, because the reopened dataset may lack a field it had
        // before.
        for (qsizetype k = 0; k < fields.size(); ++k)
            if (ds.findField(fields.at(k)))
                ds.setValue(fields.at(k), values.at(k));
        ds.post();
    }
}

// Puts an event handler back when the copy ends, also on an error.
template <class Handler>
class Detached {
public:
    // Empties the handler for the object's lifetime; the destructor puts the saved one back, also
    // when an exception unwinds.
    explicit Detached(Handler &slot) : m_slot(slot), m_saved(std::exchange(slot, Handler())) {}
    ~Detached() { m_slot = std::move(m_saved); }
    // Not copyable, because each copy would restore the handler.
    Detached(const Detached &) = delete;
    Detached &operator=(const Detached &) = delete;

private:
    Handler &m_slot;
    Handler m_saved;
};

} // namespace

void CopyRowsAsNew(ClientDataSet &dataSet, const QString &paramName, const QString &excludedField)
{
    if (!dataSet.isActive())
        return;
    dataSet.checkBrowseMode();
    if (dataSet.isEmpty())
        return;
    QStringList names;
    for (int i = 0; i < dataSet.fieldCount(); ++i) {
        const QString &n = dataSet.field(i)->name();
        if (n.compare(excludedField, Qt::CaseInsensitive) != 0)
            names.append(n);
    }
    // The calculation and after-post handlers stay off while rows are rebuilt. Destruction runs in
    // reverse order, so controls come back before the handlers do.
    Detached calc(dataSet.onCalcFields);
    Detached after(dataSet.afterPost);
    const ControlsDisabler quiet(dataSet);
    copyRowsThrough(dataSet, names, [&] {
        dataSet.close();
        // Reopens with the parameter set to -888, then deletes every row that comes back, one at a
        // time from the first, so that only the copies remain.
        dataSet.setParamValue(QStringLiteral("@") + paramName, Value(-888));
        dataSet.open();
        while (!dataSet.isEmpty()) {
            dataSet.first();
            dataSet.deleteRecord();
        }
    });
    dataSet.first();
}

void CopyExtRowsAsNew(ClientDataSet &dataSet)
{
    if (!dataSet.isActive())
        return;
    dataSet.checkBrowseMode();
    if (dataSet.isEmpty())
        return;
    // Only these fields are copied, and of them only those the dataset has and lets the user
    // change.
    static const QStringList names{QStringLiteral("Type"),        QStringLiteral("NumPrm"),  QStringLiteral("DigVal"),
                                   QStringLiteral("StrVal"),      QStringLiteral("DateVal"), QStringLiteral("ParName"),
                                   QStringLiteral("CommentType"), QStringLiteral("id_User"), QStringLiteral("Comment")};
    copyRowsThrough(dataSet, names, [&] { dataSet.emptyDataSet(); });
}

void CopyWareLinesAsNew(ClientDataSet &dataSet)
{
    if (!dataSet.isActive())
        return;
    dataSet.checkBrowseMode();
    if (dataSet.isEmpty())
        return;
    static const QStringList names{QStringLiteral("AmountOper"), QStringLiteral("id_Measure"),
                                   QStringLiteral("PriceOper"),  QStringLiteral("SummSys"),
                                   QStringLiteral("id_Goods"),   QStringLiteral("MeasureName"),
                                   QStringLiteral("RealKoef"),   QStringLiteral("WareName")};
    // beforeInsert is off while the copies are appended. The reopen leaves in place any rows it
    // returns, and the copies follow them.
    Detached before(dataSet.beforeInsert);
    copyRowsThrough(dataSet, names, [&] {
        dataSet.close();
        dataSet.setParamValue(QStringLiteral("@id_LC_oper"), Value(-1));
        dataSet.open();
    });
}

bool IsOperRowComplete(const RowView &row)
{
    const ClientDataSet &ds = row.dataSet();
    // A field the row does not have reads as Null.
    const auto value = [&](const char16_t *name) {
        const QString n = QString::fromUtf16(name);
        return ds.findField(n) ? row.value(n) : Value::null();
    };
    const Value kind = value(u"OperVid");
    // A Null or Empty kind falls through to the field checks.
    if (!kind.isNullOrEmpty()) {
        const qint64 k = kind.toInt();
        if (k == OperEmpty)
            return false;
        if (k == OperWareExt || k == OperFinExt || k == OperExt103)
            return true;
    }
    const bool hasReprEx = ds.findField(u"id_Repr_Ex") != nullptr;
    const bool reprExSet = hasReprEx && !value(u"id_Repr_Ex").isNullOrEmpty();
    // A representative set without a counterparty name makes the row incomplete.
    if (value(u"ContrAgentName").isNullOrEmpty() && (!value(u"id_Repr").isNullOrEmpty() || reprExSet))
        return false;
    if (value(u"BusinessName").isNullOrEmpty())
        return false;
    if (!value(u"id_Repr").isNullOrEmpty())
        return true;
    // At this point the business is set and id_Repr is empty. Without id_Repr_Ex the row is
    // complete; with it, the row is complete only when ReprName is empty. For example, id_Repr_Ex
    // 5 with ReprName set gives false.
    if (!reprExSet)
        return true;
    return value(u"ReprName").isNullOrEmpty();
}

bool IsOperRowComplete(const ClientDataSet &dataSet)
{
    // No current row, as on an empty dataset, counts as incomplete.
    if (!dataSet.isActive() || dataSet.currentRow() < 0)
        return false;
    return IsOperRowComplete(dataSet.rowAt(dataSet.currentRow()));
}

namespace {

bool isEditControl(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w)
           || qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QTextEdit *>(w)
           || qobject_cast<const QPlainTextEdit *>(w);
}

void setTree(QWidget *control, bool enabled)
{
    if (!control)
        return;
    control->setEnabled(enabled);
    if (isEditControl(control)) {
        QPalette p = control->palette();
        const QPalette app = QApplication::palette(control);
        // Disabled edit controls take the window colour as their base, so they look greyed;
        // enabling puts back the application's base colour.
        p.setColor(QPalette::Base, enabled ? app.color(QPalette::Base) : app.color(QPalette::Window));
        control->setPalette(p);
    }
    // Recurses through every child widget, so the whole subtree follows the parent.
    for (QObject *child : control->children())
        if (child->isWidgetType())
            setTree(static_cast<QWidget *>(child), enabled);
}

} // namespace

void DisableTree(QWidget *control)
{
    setTree(control, false);
}

void EnableTree(QWidget *control)
{
    setTree(control, true);
}

void ReloadKeepingRows(ClientDataSet &dataSet)
{
    if (!dataSet.isActive()) {
        dataSet.open();
        return;
    }
    // When the dataset is active, the change log is merged before refresh; an inactive dataset is
    // only opened.
    dataSet.mergeChangeLog();
    dataSet.refresh();
}

} // namespace vl

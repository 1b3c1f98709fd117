#pragma once

#include "dataset.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

#include <vector>

namespace vl {

// An item model over a client dataset: one row per visible row in the dataset's current order,
// one column per field (the visible fields unless a list of field names is given).
// DisplayRole gives the field's display text, EditRole the value, CheckStateRole the state of a
// Boolean field. The model's current row follows the dataset cursor and setCurrentRow moves it.
// While the dataset's controls are disabled the model does not change; it resets once when they
// are enabled again.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(ClientDataSet *dataSet, QObject *parent = nullptr); // dataSet not owned

    ClientDataSet *dataSet() const { return m_ds; }
    // Columns by field name; an empty list shows every visible field. Names the dataset does not
    // have are skipped (and come back when a re-open brings the field).
    void setFieldNames(const QStringList &names);
    const QStringList &fieldNames() const { return m_names; }
    // Re-reads the columns (after fields were made visible or hidden).
    void refreshColumns();
    Field *fieldAt(int column) const;
    int columnOf(QStringView fieldName) const; // -1 when not shown
    Value value(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    int currentRow() const { return m_current; }

    static QVariant toVariant(const Value &v);
    static Value fromVariant(const QVariant &v, const Field &field);

public slots:
    void setCurrentRow(int row);

signals:
    void currentRowChanged(int row);
    // An edit through setData, or a move of the cursor, was refused by the dataset.
    void editError(const QString &message);

private:
    void onReset();
    void onRowsInserted(int first, int count);
    void onRowsRemoved(int first, int count);
    void onRowChanged(int row);
    void onCurrentRowChanged(int row);
    void resolveColumns();
    bool validRow(int row) const;

    QPointer<ClientDataSet> m_ds;
    QStringList m_names;
    std::vector<int> m_columns; // field indexes
    int m_rows = 0;             // as last announced to views
    int m_current = -1;
};

} // namespace vl

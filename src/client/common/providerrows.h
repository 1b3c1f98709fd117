#pragma once

#include "connection.h"

namespace vl {

// The rows of one provider, read whole: for the small lists the shell loads once and keeps
// nowhere (businesses, groups of a drop-down).
class ProviderRows : public PacketSink {
public:
    static ProviderRows load(Connection &connection, const QString &provider,
                             const NamedValues &params);

    const QList<FieldDesc> &fields() const { return m_fields; }
    const QList<QList<Value>> &rows() const { return m_rows; }
    qsizetype size() const { return m_rows.size(); }
    int fieldIndex(const QString &name) const; // -1 when missing; case-insensitive
    // The field's value in a row; throws Error when the provider has no such field.
    Value value(qsizetype row, const QString &field) const;

    void beginPacket(const QList<FieldDesc> &fields) override;
    void readRows(CborReader &reader) override;
    void endPacket(const NamedValues &outParams) override;

private:
    QList<FieldDesc> m_fields;
    QList<QList<Value>> m_rows;
};

} // namespace vl

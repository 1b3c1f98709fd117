#pragma once

#include "codes.h"
#include "migrations.h"
#include "registry.h"
#include "session.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <limits>
#include <optional>
#include <utility>

namespace vl::server::operations {

// The right that creating and editing an operation of the kind needs (operKindRight); the
// extended warehouse and financial kinds count as their base kind. 0 for kinds without one.
int kindRight(qint64 kind);

// The kind code as SQL text: codes are our own constants, never client input.
inline QString kindSql(int kind)
{
    return QString::number(kind);
}

// Reading an operation: the archive right or the kind's right in its business; AccessDenied
// otherwise.
void requireRead(Session &s, qint64 kind, qint64 business);
// Creating or changing one: the kind's right in its business.
void requireWrite(Session &s, qint64 kind, qint64 business);

// The wall clock of the server as a stored date-time.
DateTime now();

// What the server keeps of an operation, for the checks of its methods. nullopt when there is
// no such operation.
struct OperHead {
    qint64 id = 0;
    qint64 kind = 0;
    qint64 business = 0;
    bool visa = false;
    bool sent = false;
};
std::optional<OperHead> readHead(Db &db, qint64 id);
// The operation by a client's id, with the read right checked; MethodFailed when there is none.
OperHead existingOperation(Session &s, const Value &id);

// A stock move's place in the order of its warehouse and goods item: date, then id.
struct MoveOrder {
    qint64 date = std::numeric_limits<qint64>::max();
    qint64 id = std::numeric_limits<qint64>::max();
    bool operator<(const MoveOrder &o) const { return date != o.date ? date < o.date : id < o.id; }
};

// The value of a goods line (w) in the base currency, by its operation's currency (c). A line
// without quantity carries its price as its sum, as the editor shows it.
extern const QString kLineValueSql;

// Stock moves. Every goods line of a warehouse operation moves its quantity (in the goods' base
// measure) in or out of the own warehouse, and the other way for an other warehouse; a reserve
// line holds its quantity in the warehouse until operations that ship the reserve take it out.
// ware_moves keeps one row per line and warehouse; ware_stock (the stock pane's table) is their
// total per warehouse and goods item. Incoming moves carry the line's sum, outgoing ones are
// valued at the running average cost of the warehouse's stock of the item. Each move keeps the
// running stock after it, so that a change counts only the moves from its own date on.
//
// Callers collect what a change touched and call finish(): the moves are written at once, the
// totals (ware_stock, the valuations, the reserves' shipped parts) when the transaction commits,
// under locks taken in one global order. Inside a transaction ware_stock therefore still shows
// the totals from before it.
class StockUpdate {
public:
    explicit StockUpdate(Db &db) : m_db(db) {}
    // Takes away the moves of one line, or of every line of an operation.
    void dropLine(qint64 line);
    void dropOperation(qint64 oper);
    // Writes the moves of one line, or of every line of an operation, from their current rows.
    void addLine(qint64 line);
    void addOperation(qint64 oper);
    // The reserve an operation ships (and the reserve itself) must count its shipments again.
    void touchReserve(qint64 reserve);
    // Hands what was touched to the transaction's commit (runs a transaction of its own when
    // none is open).
    void finish();

private:
    void addMoves(const QString &where, const QString &lineWhere, qint64 id);
    void dropMoves(const QString &where, qint64 id);
    void noteMoves(const QString &where, qint64 id);

    Db &m_db;
    QHash<std::pair<qint64, qint64>, MoveOrder> m_pairs; // (warehouse, goods) -> earliest move changed
    QSet<qint64> m_reserves;
};

// Rebuilds every move and the whole of ware_stock for a business from the stored lines (demo
// and benchmark data, which are written straight into the tables).
void rebuildStock(Db &db, qint64 business);
// Counts the running stock of every move and ware_stock again for the pairs of ware_moves that
// the condition selects.
void recountStock(Db &db, const QString &pairWhere, const QList<Value> &params = {});

// Extra values: the types of a slot ("Type" of the extra data) and the slots a business names,
// as (type, slot 1-15).
enum ExtType { ExtNumber = 1, ExtText = 2, ExtDate = 3 };
using ExtSlot = std::pair<int, int>;
QSet<ExtSlot> definedExtSlots(Db &db, qint64 business);

// The tables: distribution lists, operations, goods lines, stock moves.
Migration schemaMigration(int version);
Migration runningStockMigration(int version);

// Parts of the module.
void registerCurrencies(Registry &r);
void registerRecord(Registry &r);
void registerLines(Registry &r);
void registerExtData(Registry &r);
void registerEmpty(Registry &r);

} // namespace vl::server::operations

// Helpers of the catalogue tests: results by field name, calls with their echoed arguments, and
// a direct connection to the test database for fixtures the protocol cannot make.
#pragma once

#include "serverfixture.h"

#include "admin.h"
#include "db.h"

#include <QCborArray>
#include <QCborMap>
#include <QStringList>

namespace vl::test {

inline const QCborValue kNull = QCborValue(nullptr);

// An open result addressed by field name.
struct Table {
    bool ok = false;
    QString errorCode;
    QString errorMessage;
    QStringList fields;
    QList<QCborArray> rows;

    int col(const QString &name) const
    {
        const int i = int(fields.indexOf(name));
        EXPECT_GE(i, 0) << "no field " << name.toStdString() << " in " << fields.join(u',').toStdString();
        return i;
    }
    QCborValue at(int row, const char *name) const { return rows.value(row).at(col(str(name))); }
    int size() const { return int(rows.size()); }
    // The values of one column, as text.
    QStringList texts(const char *name) const
    {
        QStringList out;
        const int c = col(str(name));
        for (const auto &r : rows)
            out << r.at(c).toString();
        return out;
    }
    int findInt(const char *name, qint64 value) const
    {
        const int c = col(str(name));
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].at(c).toInteger(-1) == value)
                return i;
        return -1;
    }
    // The row whose field equals the text; -1 when none does.
    int find(const char *name, const QString &value) const
    {
        const int c = col(str(name));
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].at(c).toString() == value)
                return i;
        return -1;
    }
};

inline Table openTable(RawClient &c, const QString &provider, const QCborMap &params = {})
{
    const RawClient::OpenResult r = c.open(provider, params);
    Table t;
    t.ok = r.ok;
    t.errorCode = r.error.value(str("code")).toString();
    t.errorMessage = r.error.value(str("message")).toString();
    for (const QCborValue &f : r.fields)
        t.fields << f.toMap().value(str("name")).toString();
    t.rows = r.rows;
    return t;
}

// A call's reply taken apart.
struct Reply {
    bool ok = false;
    QString errorCode;
    QString message;
    QCborValue result;
    QCborArray args;
};

inline Reply callMethod(RawClient &c, const char *method, const QCborArray &args = {})
{
    const QCborMap m = c.call(str(method), args);
    Reply r;
    r.ok = m.value(str("ok")).toBool();
    r.errorCode = RawClient::errorCode(m);
    r.message = m.value(str("error")).toMap().value(str("message")).toString();
    r.result = m.value(str("result"));
    r.args = m.value(str("args")).toArray();
    return r;
}

class CatalogueTest : public ServerTest {
protected:
    // A second connection to the test database, next to the running server.
    vl::server::Db &direct()
    {
        if (!m_direct)
            m_direct = vl::server::Db::open(db->url());
        return *m_direct;
    }
    qint64 idOf(const QString &sql, const QList<vl::Value> &params = {})
    {
        const vl::Value v = direct().scalar(sql, params);
        EXPECT_FALSE(v.isNull()) << sql.toStdString();
        return v.toInt();
    }
    qint64 count(const QString &table)
    {
        return direct().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }
    // A user whose password is his login, holding the rights for every business.
    qint64 addUser(const QString &login, const QList<int> &rights)
    {
        qputenv("VL_PWHASH_OPSLIMIT", "1"); // the cheapest hash, as the test server uses
        qputenv("VL_PWHASH_MEMLIMIT", "8192");
        const qint64 id = vl::server::addUser(direct(), login, login, false, login);
        for (int f : rights)
            vl::server::grantRight(direct(), id, f, vl::Value::null());
        return id;
    }
    void TearDown() override
    {
        m_direct.reset();
        ServerTest::TearDown();
    }

private:
    std::unique_ptr<vl::server::Db> m_direct;
};

// Demo businesses.
constexpr qint64 kVector = 1;   // "ООО «Вектор»", the restricted user's business
constexpr qint64 kMeridian = 2; // "ООО «Меридиан»"

} // namespace vl::test

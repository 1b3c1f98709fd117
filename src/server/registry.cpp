/*
 * Keeps methods and providers in hashes keyed by their lower-cased names, and supplies argument
 * helpers that yield Empty instead of failing when a value is absent.
 */
#include "registry.h"

namespace vl::server {

// Only A to Z are lowered, so other letters must match in exact case.
QString asciiLower(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return out;
}

void Registry::addMethod(MethodDef def)
{
    const QString key = asciiLower(def.name);
    // The assert only works in debug builds; in release builds a second registration replaces the
    // first.
    Q_ASSERT_X(!m_methods.contains(key), "Registry::addMethod", "method registered twice");
    m_methods.insert(key, std::move(def));
}

void Registry::addProvider(ProviderDef def)
{
    const QString key = asciiLower(def.name);
    Q_ASSERT_X(!m_providers.contains(key), "Registry::addProvider", "provider registered twice");
    m_providers.insert(key, std::move(def));
}

const Registry::Method *Registry::method(const QString &name) const
{
    const auto it = m_methods.constFind(asciiLower(name));
    // The pointer points into the hash and stays valid while nothing more is registered.
    return it == m_methods.constEnd() ? nullptr : &*it;
}

const ProviderDef *Registry::provider(const QString &name) const
{
    const auto it = m_providers.constFind(asciiLower(name));
    return it == m_providers.constEnd() ? nullptr : &*it;
}

void ProviderOutput::streamQuery(Db &db, const QString &sql, const QList<Value> &params)
{
    auto rows = db.query(sql, params);
    while (rows->next())
        rowFromQuery(*rows);
}

void ProviderOutput::setOutParam(const QString &name, const Value &value)
{
    // Unlike registry names, these are compared with Qt's full case folding; a repeated name
    // overwrites its value.
    for (auto &p : m_outParams) {
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    }
    m_outParams.append({name, value});
}

Value arg(const QList<Value> &args, int i)
{
    return i >= 0 && i < args.size() ? args[i] : Value();
}

Value &outArg(QList<Value> &args, int i)
{
    // For example, i = 3 with one argument appends three Empty values. The returned reference
    // breaks if the list grows again.
    while (args.size() <= i)
        args.append(Value());
    return args[i];
}

Value param(const NamedValues &params, QStringView name)
{
    for (const auto &p : params)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return p.second;
    return Value();
}

} // namespace vl::server

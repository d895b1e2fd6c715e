#pragma once

#include "db/query.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

// A statement as a list builds it: SQL text line by line, with its named
// parameters. It is a plain value; bindTo() turns it into a runnable query.
class ListQuery
{
public:
    ListQuery() = default;
    explicit ListQuery(const QString& firstLine) { m_lines.append(firstLine); }

    ListQuery& line(const QString& text)
    {
        m_lines.append(text);
        return *this;
    }
    ListQuery& bind(const QString& name, const QVariant& value)
    {
        m_params.insert(name, value);
        return *this;
    }
    template <db::FloatingPoint T> ListQuery& bind(const QString& name, T value) = delete;
    QString sql() const { return m_lines.join(u'\n'); }
    const QHash<QString, QVariant>& params() const { return m_params; }
    bool isEmpty() const { return m_lines.isEmpty(); }

    // Gives `query` this text (closing it) and binds every parameter.
    void bindTo(db::Query& query) const
    {
        query.setSql(sql());
        for (auto it = m_params.cbegin(); it != m_params.cend(); ++it)
            query.bind(it.key(), it.value());
    }

    // "%" + text + "%", what a search field binds for a Like comparison; a
    // "%" or "_" typed by the user stays a wildcard, as users of the lists
    // know it.
    static QString like(const QString& text) { return u'%' + text + u'%'; }

private:
    QStringList m_lines;
    QHash<QString, QVariant> m_params;
};

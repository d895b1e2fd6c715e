/*
 * A test database fixture for template code: it inserts templates with their lines, reads rows
 * back as hashes keyed by upper-case column name, and records the pauses TemplateFile would make
 * between inserts. The constructor installs the pause hook through a static setter and the
 * destructor clears it, so the recording lasts only while this object lives. lines() and
 * snapshot() both go through rows(), which binds each parameter by name before opening the query.
 */
#pragma once

#include "db/query.h"
#include "documents/templatefile.h"
#include "tests/services/servicedb.h"

#include <QList>
#include <QVariantHash>

namespace testsupport {

// One template line as a test writes it.
struct TemplateLine
{
    int sequ;
    int kind;
    QString content;
    // These fields default to values the insert binds as they stand; font stays an invalid
    // QVariant unless a test sets one.
    QVariant align = 0;
    QVariant fontSize = 10;
    QVariant bold = 0;
    QVariant italic = 0;
    QVariant underline = 0;
    QVariant strikeOut = 0;
    QVariant barcode = 0;
    QVariant font = {};
};

// A test database with templates, whose waits between inserts are recorded
// instead of waited.
struct TemplateDb : ServiceDb
{
    TemplateDb()
    {
        // The lambda captures this, so the hook must not outlive the object, which is why the
        // destructor resets it.
        TemplateFile::setPause([this](int ms) { pauses.append(ms); });
    }
    ~TemplateDb() { TemplateFile::setPause({}); }

    // Inserts the PATTERN row first, then one FPATTERN row per line in list order, with the
    // company fixed at 1; the id passed in is returned unchanged.
    int addTemplate(int id, int type, const QString& docType, const QString& description,
                    const QList<TemplateLine>& lines)
    {
        exec(u"Insert Into PATTERN (ID_PATTERN,ID_COMPANY,PATTERN_TYPE,DOC_TYPE,DESCRIPTION,DATE_C) "
             "Values (:id,1,:t,:d,:s,'2026-01-05')"_qs,
             {{u"id"_qs, id}, {u"t"_qs, type}, {u"d"_qs, docType}, {u"s"_qs, description}});
        for (const TemplateLine& l : lines)
            exec(u"Insert Into FPATTERN (ID_PATTERN,FSEQU,FKIND,CONTENT,ALIGN,Font,FontR,FontB,FontI,FontU,FontS,"
                 "AsBarCode) Values (:id,:q,:k,:c,:a,:f,:r,:b,:i,:u,:s,:bc)"_qs,
                 {{u"id"_qs, id},
                  {u"q"_qs, l.sequ},
                  {u"k"_qs, l.kind},
                  {u"c"_qs, l.content},
                  {u"a"_qs, l.align},
                  {u"f"_qs, l.font},
                  {u"r"_qs, l.fontSize},
                  {u"b"_qs, l.bold},
                  {u"i"_qs, l.italic},
                  {u"u"_qs, l.underline},
                  {u"s"_qs, l.strikeOut},
                  {u"bc"_qs, l.barcode}});
        return id;
    }

    QList<QVariantHash> rows(const QString& sql, const QVariantHash& params = {})
    {
        db::Query q(&base());
        q.setSql(sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            q.bind(it.key(), it.value());
        q.open();
        QList<QVariantHash> out;
        while (q.next()) {
            QVariantHash row;
            // Column names are upper-cased so tests can look values up however the server reports
            // their case.
            for (int i = 0; i < q.fieldCount(); ++i)
                row.insert(q.fieldName(i).toUpper(), q.value(i));
            out.append(row);
        }
        return out;
    }

    // The template's lines in print order, without ids, keys and dates.
    QList<QVariantHash> lines(int patternId)
    {
        QList<QVariantHash> out =
            rows(u"Select * From FPATTERN Where ID_PATTERN=:id Order by FSEQU, ID_FP"_qs, {{u"id"_qs, patternId}});
        for (QVariantHash& row : out)
            for (const char* column : {"ID_FP", "ID_PATTERN", "TEMP", "TDATE"})
                row.remove(QString::fromLatin1(column));
        return out;
    }

    // Every row of both tables, for "nothing changed".
    QList<QVariantHash> snapshot()
    {
        return rows(u"Select * From PATTERN Order by ID_PATTERN"_qs) +
               rows(u"Select * From FPATTERN Order by ID_FP"_qs);
    }

    QList<int> pauses;
};

} // namespace testsupport

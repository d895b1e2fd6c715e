#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QtDebug>

// Reading a written table file back as spreadsheet programs see it, through
// tests/services/readtable.py (openpyxl for XLSX, Python's csv for CSV): its
// JSON has "rows", XLSX cells typed ("s:text", "n:number", "d:date",
// "f:formula"), CSV fields as text. The including target defines
// ORVENTO_TABLE_READER as the script's path.
namespace testsupport {

inline QJsonObject readTable(const QString& path)
{
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ORVENTO_TABLE_READER), path});
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0)
        qWarning().noquote() << reader.readAllStandardError();
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

inline QStringList tableTexts(const QJsonValue& array)
{
    QStringList out;
    for (const QJsonValue& v : array.toArray())
        out.append(v.toString());
    return out;
}

// The rows of the file, each as its cells' texts.
inline QList<QStringList> tableRows(const QString& path)
{
    QList<QStringList> rows;
    for (const QJsonValue& row : readTable(path)[QStringLiteral("rows")].toArray())
        rows << tableTexts(row);
    return rows;
}

} // namespace testsupport

#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

// Writes a table (a header row of captions, then rows of values) to a CSV or
// XLSX file, for the export of the lists and for headless reports. It needs
// no window and no database: the caller hands over the columns and the
// values.
//
// Every file goes through SafeFile: the target is replaced only by a complete
// file. A failure (full disk, no rights, a cut-off XLSX assembly) or a cancel
// leaves an existing file of that name exactly as it was and no partial file
// beside it.
//
// Values, by the kind of their column (a null or invalid QVariant is an
// empty cell in every kind):
//   Text      anything QVariant turns into a text; a db::Decimal as "1234.5000"
//   Integer   int / qint64 / a text of digits; anything else is written as text
//   Money     db::Decimal (also a whole number or a text Decimal::parse()
//             accepts), rounded half away from zero to two decimals; a
//             double is never taken as an amount and is written as text
//   Date      QDate (a QDateTime gives its date)
//   DateTime  QDateTime (a QDate is its midnight)
//
// CSV: UTF-8 with a byte order mark, ";" between fields, CR LF after every
// row (RFC 4180), a field in double quotes when it holds ";", a quote, a line
// break or starts or ends with a blank (quotes inside doubled). Amounts with a
// decimal comma and no grouping ("-1234,50"), dates as "2026-12-13", date and
// time as "2026-12-13 08:30:00": what Polish spreadsheet programs read as
// numbers and dates. A text cell (not a number, amount or date) that starts
// with "=", "+", "-", "@", a tab or a carriage return gets an apostrophe in
// front, so that no spreadsheet program opens it as a formula. Width is not
// used.
//
// XLSX (libxlsxwriter): one sheet; the header row bold and frozen; amounts as
// numbers with the format "#,##0.00", dates and date-times as dates
// ("dd.mm.yyyy", "dd.mm.yyyy hh:mm"), column widths in characters; texts are
// string cells, never formulas, whatever they start with. An amount
// goes into the file as the double nearest to its value in grosze divided by
// 100, which every reader turns back into exactly that amount; an amount too
// large for that (beyond 2^53 grosze) is written as text rather than lose a
// grosz. Texts longer than a cell takes (32,767 characters) are cut; a table
// of more rows than a sheet takes (1,048,575 below the header) is refused.
struct TableColumn
{
    enum class Kind { Text, Integer, Money, Date, DateTime };

    QString caption;
    Kind kind = Kind::Text;
    // Width in characters (XLSX); 0 leaves the spreadsheet's default.
    int width = 0;
};

enum class TableFormat { Csv, Xlsx };

// A text cell as the CSV file holds it: with an apostrophe in front when it
// starts with "=", "+", "-", "@", a tab or a carriage return, which a
// spreadsheet program would otherwise open as a formula (a phone number
// "+48 600 100 200" too). Numbers, amounts and dates are never passed here.
QString csvGuardedText(const QString& text);

// "csv" / "xlsx" (any case), also a file name ending in ".csv" / ".xlsx".
std::optional<TableFormat> tableFormatFromName(const QString& nameOrFile);

// Streaming form. open(), writeRow() for every row, then commit(); destroying
// the writer (or cancel()) without a successful commit() leaves the target
// alone. Every call after a failure returns false; errorString() then holds
// the text for the user ("Nie można zapisać pliku <target>: <reason>").
class TableWriter
{
public:
    TableWriter(const QString& target, TableFormat format, const QList<TableColumn>& columns);
    ~TableWriter();
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    // Sheet name of an XLSX file (cut to 31 characters, characters a sheet
    // name may not hold replaced); default "Arkusz1".
    void setSheetName(const QString& name);

    // Starts the file and writes the header row.
    bool open();
    // One row: a value per column, missing values are empty cells.
    bool writeRow(const QVariantList& values);
    // Puts the complete file in place of the target.
    bool commit();
    // Throws away what was written.
    void cancel();

    qint64 rowsWritten() const;
    QString errorString() const;

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

// Called after every few hundred rows and after the last one with the rows
// written so far; returning false cancels the write.
using TableProgress = std::function<bool(qint64 rowsWritten)>;
// Fills `row` with the next row and returns true, or returns false when there
// are no more rows.
using TableRowSource = std::function<bool(QVariantList& row)>;

struct TableWriteResult
{
    bool ok = false;        // the target now holds the complete file
    bool cancelled = false; // the progress callback stopped it (target untouched)
    qint64 rows = 0;        // rows written (on success: rows in the file)
    QString error;          // the text for the user when it failed
};

// One-call forms of the above.
TableWriteResult writeTable(const QString& target, TableFormat format, const QList<TableColumn>& columns,
                            const TableRowSource& rows, const TableProgress& progress = {},
                            const QString& sheetName = {});
TableWriteResult writeTable(const QString& target, TableFormat format, const QList<TableColumn>& columns,
                            const QList<QVariantList>& rows, const TableProgress& progress = {},
                            const QString& sheetName = {});

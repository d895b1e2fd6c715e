/*
 * Writes a table of typed columns to a CSV or XLSX file through SafeFile, whose writing is
 * finished by commit or abandoned by cancelWriting. A TableWriter is used in the order open,
 * writeRow for each row, then commit or cancel; the first failure records its text, frees any
 * workbook and cancels the file, and from then on open, writeRow and commit return false. CSV rows
 * collect in a byte buffer that is flushed to the file in 1 MiB chunks. XLSX rows go to
 * libxlsxwriter in constant-memory mode inside a temporary directory, and commit copies the
 * finished workbook into the SafeFile. writeTable drives one writer from a row source or a list,
 * with progress calls that can cancel the write.
 */
#include "services/tablewriter.h"

#include "core/safefile.h"
#include "db/dberror.h"
#include "db/decimal.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>

#include <xlsxwriter.h>

namespace {

// A double holds every whole number of grosze up to 2^53 exactly.
constexpr qint64 ExactLimit = qint64(1) << 53;
// writeText cuts every cell text to this many UTF-16 units.
constexpr int MaxCellText = 32767;
// 1,048,576 bytes: the CSV buffer is flushed once it reaches this size, and the finished workbook
// is copied in reads of this size.
constexpr qint64 CsvChunk = 1 << 20;
// writeTable reports progress after every 256th row (256, 512, ...) and once more at the end.
constexpr qint64 ProgressEvery = 256;

// Only integer metatypes count; Double, db::Decimal and text do not, so they never take the
// integer paths that depend on this.
bool isIntegerType(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Both invalid and SQL NULL values leave the cell empty in either format.
bool isEmpty(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

// Integer types convert directly; text is trimmed and parsed, so " 42 " gives 42, while "4.2" or a
// Double gives nullopt and the caller writes the value as text.
std::optional<qint64> integerOf(const QVariant& value)
{
    if (isIntegerType(value)) {
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        if (ok)
            return n;
    }
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

// The amount in whole grosze, rounded half away from zero.
std::optional<qint64> groszeOf(const QVariant& value)
{
    std::optional<db::Decimal> amount;
    // A db::DbError from parsing or rounding becomes nullopt, so the caller writes the value as
    // plain text.
    try {
        if (value.metaType() == QMetaType::fromType<db::Decimal>())
            amount = value.value<db::Decimal>();
        else if (isIntegerType(value))
            amount = db::Decimal::fromInt(value.toLongLong());
        else if (value.typeId() == QMetaType::QString)
            amount = db::Decimal::parse(value.toString());
        // Other types, such as Double or QDate, leave the amount unset and are not treated as
        // money.
        if (!amount)
            return std::nullopt;
        // raw() is the amount scaled by Factor; after rounding to two decimals, dividing by
        // Factor/100 leaves the amount in grosze.
        return amount->rounded(2).raw() / (db::Decimal::Factor / 100);
    } catch (const db::DbError&) {
        return std::nullopt;
    }
}

// "-1234.56" from grosze, with the given decimal point.
QString groszeText(qint64 grosze, QChar point)
{
    // The magnitude is taken in unsigned arithmetic so that even the lowest qint64 can be negated;
    // -123456 gives "-1234" + point + "56", and 5 gives "0" + point + "05".
    const quint64 magnitude = grosze < 0 ? quint64(0) - quint64(grosze) : quint64(grosze);
    return (grosze < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) + point +
           QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// Only QDate and QDateTime values qualify; a date given as text is not parsed and falls back to
// text in the caller.
std::optional<QDate> dateOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDate && value.toDate().isValid())
        return value.toDate();
    if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime().date();
    return std::nullopt;
}

// A plain date becomes a moment at the start of that day.
std::optional<QDateTime> dateTimeOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate && value.toDate().isValid())
        return value.toDate().startOfDay();
    return std::nullopt;
}

// Decimals use their own text, dates ISO form and date-times seconds precision; anything else uses
// QVariant's conversion.
QString plainText(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<db::Decimal>())
        return value.value<db::Decimal>().toString();
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(Qt::ISODate);
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return value.toString();
}

// Values that are numbers skip the formula guard in csvValue, so -5 stays "-5" rather than gaining
// an apostrophe.
bool isNumber(const QVariant& value)
{
    return isIntegerType(value) || value.metaType() == QMetaType::fromType<db::Decimal>() ||
           value.typeId() == QMetaType::Double;
}

// A field is quoted when it holds the ';' separator, a quote, a line break or a space at either
// end; inner quotes are doubled, so a"b becomes "a""b".
QByteArray csvField(const QString& text)
{
    const bool quote = text.contains(u';') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r') ||
                       text.startsWith(u' ') || text.endsWith(u' ');
    if (!quote)
        return text.toUtf8();
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return '"' + quoted.toUtf8() + '"';
}

// Excel counts dates from 1900 and ends with 9999.
bool inSheetRange(const QDate& date)
{
    // Dates outside this range are written as text in their ISO form instead.
    return date.year() >= 1900 && date.year() <= 9999;
}

} // namespace

// Text starting with = + - @, a tab or a carriage return gets a leading apostrophe, so "=SUM(A1)"
// becomes "'=SUM(A1)" and a spreadsheet shows it as text rather than a formula; empty text stays
// empty.
QString csvGuardedText(const QString& text)
{
    static const QString starts = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && starts.contains(text.front()) ? u'\'' + text : text;
}

// Matches either a format name or a file ending, ignoring case: "Lista.XLSX" gives Xlsx, "txt"
// gives nullopt.
std::optional<TableFormat> tableFormatFromName(const QString& nameOrFile)
{
    const QString lower = nameOrFile.toLower();
    if (lower == u"csv" || lower.endsWith(u".csv"))
        return TableFormat::Csv;
    if (lower == u"xlsx" || lower.endsWith(u".xlsx"))
        return TableFormat::Xlsx;
    return std::nullopt;
}

class TableWriter::Impl
{
public:
    Impl(const QString& target, TableFormat format, const QList<TableColumn>& columns)
        : file(target), format(format), columns(columns)
    {}
    ~Impl() { dropWorkbook(); }

    // Only the first reason is kept, prefixed with the target path; the now non-empty error makes
    // later calls refuse.
    bool fail(const QString& reason)
    {
        if (error.isEmpty())
            error = QStringLiteral("Nie można zapisać pliku ") + file.target() + QStringLiteral(": ") + reason;
        dropWorkbook();
        file.cancelWriting();
        return false;
    }
    // Uses the SafeFile's own error text, without the target prefix.
    bool failFile()
    {
        if (error.isEmpty())
            error = file.errorString();
        dropWorkbook();
        file.cancelWriting();
        return false;
    }
    bool failXlsx(lxw_error code) { return fail(QString::fromUtf8(lxw_strerror(code))); }

    // Frees the workbook without writing it; the null pointers make a second call, and the
    // destructor, do nothing.
    void dropWorkbook()
    {
        if (book)
            lxw_workbook_free(book);
        book = nullptr;
        sheet = nullptr;
    }

    // ---- CSV
    bool flushCsv(bool force)
    {
        // Below the chunk size and unforced, the bytes stay buffered; a short write fails the
        // whole file.
        if (buffer.size() < CsvChunk && !force)
            return true;
        if (!buffer.isEmpty() && file.write(buffer) != buffer.size())
            return failFile();
        buffer.clear();
        return true;
    }
    // Fields are joined by ';' and each row ends with CRLF.
    void csvRow(const QList<QByteArray>& fields)
    {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0)
                buffer += ';';
            buffer += fields.at(i);
        }
        buffer += "\r\n";
    }
    QByteArray csvValue(const TableColumn& column, const QVariant& value) const
    {
        if (isEmpty(value))
            return {};
        switch (column.kind) {
        case TableColumn::Kind::Integer:
            if (const auto n = integerOf(value))
                return QByteArray::number(*n);
            break;
        case TableColumn::Kind::Money:
            // Money uses a decimal comma, so 1234.5 becomes "1234,50".
            if (const auto grosze = groszeOf(value))
                return groszeText(*grosze, u',').toLatin1();
            break;
        case TableColumn::Kind::Date:
            if (const auto date = dateOf(value))
                return date->toString(Qt::ISODate).toLatin1();
            break;
        case TableColumn::Kind::DateTime:
            if (const auto moment = dateTimeOf(value))
                return moment->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
            break;
        case TableColumn::Kind::Text:
            break;
        }
        // A value that does not fit its column's kind, or a Text column, ends here: numbers as
        // they stand, other values through the formula guard.
        return csvField(isNumber(value) ? plainText(value) : csvGuardedText(plainText(value)));
    }

    // ---- XLSX
    bool openXlsx()
    {
        // The workbook is built as arkusz.xlsx inside the temporary directory and copied out on
        // commit.
        if (!temporary.isValid())
            return fail(temporary.errorString());
        bookPath = QFile::encodeName(temporary.filePath(QStringLiteral("arkusz.xlsx")));
        // Kept as a member so that the pointer given in options stays valid while the workbook
        // exists.
        tmpdir = QFile::encodeName(temporary.path());
        lxw_workbook_options options = {};
        // Rows go to a temporary file as they are written, so a list of
        // 100,000 rows needs no more memory than one row.
        options.constant_memory = LXW_TRUE;
        options.tmpdir = tmpdir.data();
        book = workbook_new_opt(bookPath.constData(), &options);
        if (!book)
            return fail(QString::fromUtf8(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED)));
        // The sheet name is read here, so setSheetName only takes effect when it is called before
        // open.
        sheet = workbook_add_worksheet(book, sheetName.toUtf8().constData());
        if (!sheet)
            return fail(QStringLiteral("niedozwolona nazwa arkusza \"%1\"").arg(sheetName));
        headerFormat = workbook_add_format(book);
        format_set_bold(headerFormat);
        moneyFormat = workbook_add_format(book);
        format_set_num_format(moneyFormat, "#,##0.00");
        dateFormat = workbook_add_format(book);
        format_set_num_format(dateFormat, "dd.mm.yyyy");
        dateTimeFormat = workbook_add_format(book);
        format_set_num_format(dateTimeFormat, "dd.mm.yyyy hh:mm");
        for (qsizetype c = 0; c < columns.size(); ++c) {
            // A width of 0 or less keeps the default column width.
            if (columns.at(c).width > 0)
                worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), columns.at(c).width, nullptr);
        }
        // Freezes the header row so it stays visible while scrolling.
        worksheet_freeze_panes(sheet, 1, 0);
        for (qsizetype c = 0; c < columns.size(); ++c) {
            // Captions take row 0; data rows start at row 1.
            const lxw_error e = writeText(0, lxw_col_t(c), columns.at(c).caption, headerFormat);
            if (e != LXW_NO_ERROR)
                return failXlsx(e);
        }
        return true;
    }
    lxw_error writeText(lxw_row_t row, lxw_col_t col, const QString& text, lxw_format* cellFormat)
    {
        return worksheet_write_string(sheet, row, col, text.left(MaxCellText).toUtf8().constData(), cellFormat);
    }
    lxw_error xlsxValue(lxw_row_t row, lxw_col_t col, const TableColumn& column, const QVariant& value)
    {
        if (isEmpty(value))
            return LXW_NO_ERROR;
        switch (column.kind) {
        case TableColumn::Kind::Integer:
            // Integers of magnitude 2^53 or more fall through to text, so no digit is lost to
            // rounding.
            if (const auto n = integerOf(value); n && *n > -ExactLimit && *n < ExactLimit)
                return worksheet_write_number(sheet, row, col, double(*n), nullptr);
            break;
        case TableColumn::Kind::Money:
            if (const auto grosze = groszeOf(value)) {
                // Both operands are exact, so the quotient is the double
                // nearest to the amount.
                if (*grosze > -ExactLimit && *grosze < ExactLimit)
                    return worksheet_write_number(sheet, row, col, double(*grosze) / 100.0, moneyFormat);
                // Amounts beyond the exact range are written as text with a decimal point.
                return writeText(row, col, groszeText(*grosze, u'.'), nullptr);
            }
            break;
        case TableColumn::Kind::Date:
            if (const auto date = dateOf(value); date && inSheetRange(*date)) {
                lxw_datetime when = {date->year(), date->month(), date->day(), 0, 0, 0.0};
                return worksheet_write_datetime(sheet, row, col, &when, dateFormat);
            }
            break;
        case TableColumn::Kind::DateTime:
            if (const auto moment = dateTimeOf(value); moment && inSheetRange(moment->date())) {
                const QDate d = moment->date();
                const QTime t = moment->time();
                lxw_datetime when = {d.year(), d.month(),  d.day(),
                                     t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
                return worksheet_write_datetime(sheet, row, col, &when, dateTimeFormat);
            }
            break;
        case TableColumn::Kind::Text:
            break;
        }
        return writeText(row, col, plainText(value), nullptr);
    }
    bool commitXlsx()
    {
        const lxw_error e = workbook_close(book); // frees the workbook, also on failure
        book = nullptr;
        sheet = nullptr;
        if (e != LXW_NO_ERROR)
            return failXlsx(e);
        // The closed workbook is copied into the SafeFile in chunks of CsvChunk bytes.
        QFile assembled(QFile::decodeName(bookPath));
        if (!assembled.open(QIODevice::ReadOnly))
            return fail(assembled.errorString());
        while (!assembled.atEnd()) {
            const QByteArray chunk = assembled.read(CsvChunk);
            // An empty read with an error set is a failure, not the end of the file.
            if (chunk.isEmpty() && assembled.error() != QFileDevice::NoError)
                return fail(assembled.errorString());
            if (file.write(chunk) != chunk.size())
                return failFile();
        }
        return true;
    }

    SafeFile file;
    TableFormat format;
    QList<TableColumn> columns;
    // Used unless setSheetName supplies a name that is not blank.
    QString sheetName = QStringLiteral("Arkusz1");
    QString error;
    // opened stops a second open; finished is set by commit or cancel and stops further writes.
    bool opened = false;
    bool finished = false;
    // Counts data rows only, not the header.
    qint64 rows = 0;

    // Used by CSV only; XLSX rows go straight to the workbook.
    QByteArray buffer;

    QTemporaryDir temporary;
    QByteArray bookPath;
    QByteArray tmpdir;
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* headerFormat = nullptr;
    lxw_format* moneyFormat = nullptr;
    lxw_format* dateFormat = nullptr;
    lxw_format* dateTimeFormat = nullptr;
};

TableWriter::TableWriter(const QString& target, TableFormat format, const QList<TableColumn>& columns)
    : d(std::make_unique<Impl>(target, format, columns))
{}

TableWriter::~TableWriter() = default;

// Forbidden characters and control codes become '_', the name is cut to 31 characters and
// apostrophes are stripped from both ends: "'Q1/Q2'" becomes "Q1_Q2". A result that is blank
// leaves the previous name.
void TableWriter::setSheetName(const QString& name)
{
    QString clean = name;
    for (QChar& ch : clean) {
        if (QStringLiteral("[]:*?/\\").contains(ch) || ch.unicode() < 0x20)
            ch = u'_';
    }
    clean = clean.left(31);
    while (clean.startsWith(u'\'') || clean.endsWith(u'\''))
        clean = clean.startsWith(u'\'') ? clean.mid(1) : clean.chopped(1);
    if (!clean.trimmed().isEmpty())
        d->sheetName = clean;
}

bool TableWriter::open()
{
    // A writer opens only once, and one that has failed stays failed.
    if (d->opened || !d->error.isEmpty())
        return false;
    d->opened = true;
    // The file beside the target is made first, so that a folder without
    // rights is reported before any work is done.
    if (!d->file.open())
        return d->failFile();
    if (d->format == TableFormat::Xlsx)
        return d->openXlsx();
    // The CSV starts with the UTF-8 byte order mark; captions get the same guard and quoting as
    // text cells.
    d->buffer = QByteArrayLiteral("\xEF\xBB\xBF");
    QList<QByteArray> header;
    for (const TableColumn& column : std::as_const(d->columns))
        header.append(csvField(csvGuardedText(column.caption)));
    d->csvRow(header);
    return d->flushCsv(false);
}

bool TableWriter::writeRow(const QVariantList& values)
{
    if (!d->opened || d->finished || !d->error.isEmpty())
        return false;
    if (d->format == TableFormat::Xlsx) {
        // The limit includes the header row, so at most LXW_ROW_MAX - 1 data rows fit.
        if (d->rows + 1 >= LXW_ROW_MAX)
            return d->fail(QStringLiteral("arkusz mieści najwyżej %1 wierszy").arg(LXW_ROW_MAX - 1));
        const auto row = lxw_row_t(d->rows + 1);
        for (qsizetype c = 0; c < d->columns.size(); ++c) {
            // A missing value gives an invalid QVariant and so an empty cell; values beyond the
            // declared columns are ignored.
            const lxw_error e = d->xlsxValue(row, lxw_col_t(c), d->columns.at(c), values.value(c));
            if (e != LXW_NO_ERROR)
                return d->failXlsx(e);
        }
        ++d->rows;
        return true;
    }
    QList<QByteArray> fields;
    fields.reserve(d->columns.size());
    for (qsizetype c = 0; c < d->columns.size(); ++c)
        fields.append(d->csvValue(d->columns.at(c), values.value(c)));
    d->csvRow(fields);
    ++d->rows;
    return d->flushCsv(false);
}

bool TableWriter::commit()
{
    if (!d->opened || d->finished || !d->error.isEmpty())
        return false;
    // XLSX closes and copies the workbook; CSV forces out the rest of the buffer.
    const bool written = d->format == TableFormat::Xlsx ? d->commitXlsx() : d->flushCsv(true);
    if (!written)
        return false;
    if (!d->file.commit())
        return d->failFile();
    d->finished = true;
    return true;
}

// Allowed in any state, failed included; setting finished blocks further writes and commits.
void TableWriter::cancel()
{
    d->dropWorkbook();
    d->file.cancelWriting();
    d->finished = true;
}

qint64 TableWriter::rowsWritten() const
{
    return d->rows;
}

QString TableWriter::errorString() const
{
    return d->error;
}

// The source fills `row` and returns false when no rows remain; a progress call returning false
// cancels the write and removes the partial file.
TableWriteResult writeTable(const QString& target, TableFormat format, const QList<TableColumn>& columns,
                            const TableRowSource& rows, const TableProgress& progress, const QString& sheetName)
{
    TableWriteResult result;
    TableWriter writer(target, format, columns);
    if (!sheetName.isEmpty())
        writer.setSheetName(sheetName);
    // On failure the result carries the writer's first error and the rows written before it.
    const auto failed = [&] {
        result.rows = writer.rowsWritten();
        result.error = writer.errorString();
        return result;
    };
    const auto cancelled = [&] {
        writer.cancel();
        result.rows = writer.rowsWritten();
        result.cancelled = true;
        return result;
    };
    if (!writer.open())
        return failed();
    QVariantList row;
    while (true) {
        row.clear();
        if (!rows(row))
            break;
        if (!writer.writeRow(row))
            return failed();
        // With 600 rows progress is called at 256 and 512, then at 600 after the loop.
        if (progress && writer.rowsWritten() % ProgressEvery == 0 && !progress(writer.rowsWritten()))
            return cancelled();
    }
    if (progress && !progress(writer.rowsWritten()))
        return cancelled();
    if (!writer.commit())
        return failed();
    result.ok = true;
    result.rows = writer.rowsWritten();
    return result;
}

// Adapts the list to a row source that hands out its rows in order.
TableWriteResult writeTable(const QString& target, TableFormat format, const QList<TableColumn>& columns,
                            const QList<QVariantList>& rows, const TableProgress& progress, const QString& sheetName)
{
    qsizetype next = 0;
    return writeTable(
        target, format, columns,
        [&](QVariantList& row) {
            if (next >= rows.size())
                return false;
            row = rows.at(next++);
            return true;
        },
        progress, sheetName);
}

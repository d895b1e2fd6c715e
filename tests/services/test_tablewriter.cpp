// The table writer read back by independent readers (openpyxl, Python's csv):
// amounts exact to the grosz and numeric, dates as dates, Polish text and
// awkward texts intact, texts that look like formulas kept texts. A write that is cut off (a full disk, a cancel, a
// killed process) never replaces the file that was there.
#include "db/decimal.h"
#include "services/tablewriter.h"
#include "tests/services/readtable.h"
#include "tests/support/fulldisk.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>

using namespace testsupport;

namespace {

// Wraps a decimal literal as a QVariant for a Money cell; the parse result is dereferenced
// directly, so every call here passes text that parses.
QVariant money(const char* text)
{
    return QVariant::fromValue(*db::Decimal::parse(QString::fromLatin1(text)));
}

// One column of each kind, in the order every Case lists its values; xlsxReadBack checks the
// widths openpyxl reads against these widths, to within 1.
const QList<TableColumn> Columns = {
    {u"Uczestnik"_qs, TableColumn::Kind::Text, 30},  {u"Lp."_qs, TableColumn::Kind::Integer, 6},
    {u"Kwota"_qs, TableColumn::Kind::Money, 14},     {u"Termin"_qs, TableColumn::Kind::Date, 12},
    {u"Wpłata"_qs, TableColumn::Kind::DateTime, 18},
};

// Each row: the values, then what openpyxl reads from the XLSX file and what
// Python's csv reads from the CSV file.
struct Case
{
    // One value per column of Columns, in the same order; an empty QVariant stands for an empty
    // cell.
    QVariantList values;
    // Prefix "s:" is a string cell, "n:" a number and "d:" a date with its time; an empty QString
    // is an empty cell.
    QStringList xlsx;
    // Amounts carry a decimal comma and two digits, and datetimes a space before the time.
    QStringList csv;
};

// Worked roundings: -12.345 becomes -12.35 and 999999.995 becomes 1000000 ("1000000,00" in CSV),
// both half away from zero. A QDate in the DateTime column reads back at midnight. 1899-12-31
// reads back from XLSX as a string cell, not a date. "@A1" in the Integer column stays a string in
// both formats.
const QList<Case> Cases = {
    {{u"Zażółć gęślą jaźń"_qs, 1, money("0.07"), QDate(2026, 12, 13), QDateTime(QDate(2026, 12, 13), QTime(8, 30, 15))},
     {u"s:Zażółć gęślą jaźń"_qs, u"n:1"_qs, u"n:0.07"_qs, u"d:2026-12-13T00:00:00"_qs, u"d:2026-12-13T08:30:15"_qs},
     {u"Zażółć gęślą jaźń"_qs, u"1"_qs, u"0,07"_qs, u"2026-12-13"_qs, u"2026-12-13 08:30:15"_qs}},
    // Amounts whose nearest double prints with a tail; rounding half away from zero.
    {{u"ŁUKASZ Ćma; \"Źdźbło\""_qs, 2, money("0.29"), QDate(2000, 2, 29), QDate(2026, 1, 1)},
     {u"s:ŁUKASZ Ćma; \"Źdźbło\""_qs, u"n:2"_qs, u"n:0.29"_qs, u"d:2000-02-29T00:00:00"_qs,
      u"d:2026-01-01T00:00:00"_qs},
     {u"ŁUKASZ Ćma; \"Źdźbło\""_qs, u"2"_qs, u"0,29"_qs, u"2000-02-29"_qs, u"2026-01-01 00:00:00"_qs}},
    {{u"dwie\nlinie"_qs, 3, money("1234567.89"), {}, {}},
     {u"s:dwie\nlinie"_qs, u"n:3"_qs, u"n:1234567.89"_qs, QString(), QString()},
     {u"dwie\nlinie"_qs, u"3"_qs, u"1234567,89"_qs, QString(), QString()}},
    {{u" spacja "_qs, {}, money("-12.345"), QDate(1899, 12, 31), {}},
     {u"s: spacja "_qs, QString(), u"n:-12.35"_qs, u"s:1899-12-31"_qs, QString()},
     {u" spacja "_qs, QString(), u"-12,35"_qs, u"1899-12-31"_qs, QString()}},
    {{{}, 5, money("-0.01"), {}, {}},
     {QString(), u"n:5"_qs, u"n:-0.01"_qs, QString(), QString()},
     {QString(), u"5"_qs, u"-0,01"_qs, QString(), QString()}},
    {{u"grosz w górę"_qs, 6, money("999999.995"), {}, {}},
     {u"s:grosz w górę"_qs, u"n:6"_qs, u"n:1000000"_qs, QString(), QString()},
     {u"grosz w górę"_qs, u"6"_qs, u"1000000,00"_qs, QString(), QString()}},
    // Beyond what a double holds to the grosz: text rather than a lost grosz.
    {{u"ogromna"_qs, 7, money("123456789012345.67"), {}, {}},
     {u"s:ogromna"_qs, u"n:7"_qs, u"s:123456789012345.67"_qs, QString(), QString()},
     {u"ogromna"_qs, u"7"_qs, u"123456789012345,67"_qs, QString(), QString()}},
    // Texts a spreadsheet program would open as formulas: string cells in
    // XLSX, an apostrophe in front in CSV; numbers, amounts and dates as ever.
    {{u"=SUMA(A1:A9)"_qs, u"@A1"_qs, money("-12.50"), QDate(2026, 12, 13), {}},
     {u"s:=SUMA(A1:A9)"_qs, u"s:@A1"_qs, u"n:-12.5"_qs, u"d:2026-12-13T00:00:00"_qs, QString()},
     {u"'=SUMA(A1:A9)"_qs, u"'@A1"_qs, u"-12,50"_qs, u"2026-12-13"_qs, QString()}},
    {{u"+48 600 100 200"_qs, -8, {}, {}, {}},
     {u"s:+48 600 100 200"_qs, u"n:-8"_qs, QString(), QString(), QString()},
     {u"'+48 600 100 200"_qs, u"-8"_qs, QString(), QString(), QString()}},
    {{u"-2+3"_qs, 9, {}, {}, {}},
     {u"s:-2+3"_qs, u"n:9"_qs, QString(), QString(), QString()},
     {u"'-2+3"_qs, u"9"_qs, QString(), QString(), QString()}},
    {{u"\t=1+2"_qs, 10, {}, {}, {}},
     {u"s:\t=1+2"_qs, u"n:10"_qs, QString(), QString(), QString()},
     {u"'\t=1+2"_qs, u"10"_qs, QString(), QString(), QString()}},
    {{u"\r=1+2"_qs, 11, {}, {}, {}},
     {u"s:\r=1+2"_qs, u"n:11"_qs, QString(), QString(), QString()},
     {u"'\r=1+2"_qs, u"11"_qs, QString(), QString(), QString()}},
};

// Keeps the order of Cases, so read-back row i+1 (after the header) matches Cases[i].
QList<QVariantList> rowsOf(const QList<Case>& cases)
{
    QList<QVariantList> rows;
    for (const Case& c : cases)
        rows.append(c.values);
    return rows;
}

// Rows without end, for the killed writer.
int writeWithoutEnd(const QString& target, TableFormat format)
{
    qint64 n = 0;
    // A generator that never ends: each call fills the next row and returns true. The date cycles
    // through 365 days from 2026-01-01.
    const auto rows = [&](QVariantList& row) {
        row = {u"Wiersz bez końca numer %1"_qs.arg(n), n, money("10.50"), QDate(2026, 1, 1).addDays(n % 365), {}};
        ++n;
        return true;
    };
    // Prints the marker that killedWriter waits for, only when the reported count is exactly 5120,
    // and flushes so the parent sees it at once; returning true never cancels.
    const auto progress = [](qint64 written) {
        if (written == 20 * 256) {
            fputs("piszę\n", stdout);
            fflush(stdout);
        }
        return true;
    };
    // The rows never end, so the process is expected to be killed in here; reaching the return
    // would exit with 1 rather than crash.
    writeTable(target, format, Columns, rows, progress);
    return 1;
}

// The expected error for a full disk: the same wording as unwritableFolder checks, with the ENOSPC
// text.
QString noSpace(const QString& file)
{
    return QStringLiteral("Nie można zapisać pliku ") + file + QStringLiteral(": ") + qt_error_string(ENOSPC);
}

} // namespace

class TestTableWriter : public QObject
{
    Q_OBJECT

private slots:
    void xlsxReadBack();
    void csvReadBack();
    void cutOff_data();
    void cutOff();
    void killedWriter_data();
    void killedWriter();
    void unwritableFolder();
};

void TestTableWriter::xlsxReadBack()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"lista.xlsx"_qs);
    // The sheet title holds brackets, which the read-back below expects as underscores.
    const TableWriteResult result =
        writeTable(target, TableFormat::Xlsx, Columns, rowsOf(Cases), {}, u"Uczestnicy [wszyscy]"_qs);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.rows, Cases.size());

    const QJsonObject book = readTable(target);
    QCOMPARE(book.value(u"sheet"_qs).toString(), u"Uczestnicy _wszyscy_"_qs);
    const QJsonArray rows = book.value(u"rows"_qs).toArray();
    // One header row plus one row per case.
    QCOMPARE(rows.size(), Cases.size() + 1);
    QCOMPARE(tableTexts(rows.at(0)),
             (QStringList{u"s:Uczestnik"_qs, u"s:Lp."_qs, u"s:Kwota"_qs, u"s:Termin"_qs, u"s:Wpłata"_qs}));
    for (qsizetype i = 0; i < Cases.size(); ++i)
        QCOMPARE(tableTexts(rows.at(i + 1)), Cases.at(i).xlsx);

    // The number formats of the first data row; mid(2) skips the Text and Integer columns, leaving
    // Money, Date and DateTime.
    const QStringList formats = tableTexts(book.value(u"formats"_qs).toArray().at(0));
    QCOMPARE(formats.mid(2), (QStringList{u"#,##0.00"_qs, u"dd.mm.yyyy"_qs, u"dd.mm.yyyy hh:mm"_qs}));
    // A freeze at A2 keeps the first row, the header, in view.
    QCOMPARE(book.value(u"freeze"_qs).toString(), u"A2"_qs);
    // Every flag readTable reports under "bold" must be true.
    for (const QJsonValue bold : book.value(u"bold"_qs).toArray())
        QVERIFY(bold.toBool());
    const QJsonArray widths = book.value(u"widths"_qs).toArray();
    QCOMPARE(widths.size(), Columns.size());
    for (qsizetype c = 0; c < Columns.size(); ++c)
        QVERIFY2(qAbs(widths.at(c).toDouble() - Columns.at(c).width) < 1, qPrintable(QString::number(c)));
}

void TestTableWriter::csvReadBack()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"lista.csv"_qs);
    const TableWriteResult result = writeTable(target, TableFormat::Csv, Columns, rowsOf(Cases));
    QVERIFY2(result.ok, qPrintable(result.error));

    const QJsonObject table = readTable(target);
    // The CSV must start with a byte order mark.
    QVERIFY(table.value(u"bom"_qs).toBool());
    const QJsonArray rows = table.value(u"rows"_qs).toArray();
    QCOMPARE(rows.size(), Cases.size() + 1);
    QCOMPARE(tableTexts(rows.at(0)),
             (QStringList{u"Uczestnik"_qs, u"Lp."_qs, u"Kwota"_qs, u"Termin"_qs, u"Wpłata"_qs}));
    for (qsizetype i = 0; i < Cases.size(); ++i)
        QCOMPARE(tableTexts(rows.at(i + 1)), Cases.at(i).csv);
}

// A full disk and a cancel from the progress callback: the old file stays
// byte for byte and nothing is left beside it; with room again the same
// write goes through.
void TestTableWriter::cutOff_data()
{
    // Each format is cut off two ways: by a full disk, or by the progress callback returning
    // false.
    QTest::addColumn<TableFormat>("format");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("xlsx, full disk") << TableFormat::Xlsx << false;
    QTest::newRow("csv, full disk") << TableFormat::Csv << false;
    QTest::newRow("xlsx, cancelled") << TableFormat::Xlsx << true;
    QTest::newRow("csv, cancelled") << TableFormat::Csv << true;
}

void TestTableWriter::cutOff()
{
    QFETCH(TableFormat, format);
    QFETCH(bool, cancel);
    FullDisk disk;
    REQUIRE_FULL_DISK(disk);
    // The target lives on the FullDisk's folder, so filling that disk makes the write fail there.
    const QString target = disk.filePath(format == TableFormat::Xlsx ? u"lista.xlsx"_qs : u"lista.csv"_qs);
    // Known old contents, compared byte for byte after the failed write.
    const QByteArray old("poprzedni eksport\r\n");
    QVERIFY(putFileBytes(target, old));

    QList<QVariantList> rows;
    // 2000 rows, cycling through Cases, so the output passes the 1000 mark at which the cancelling
    // callback stops.
    for (int i = 0; i < 2000; ++i)
        rows.append(Cases.at(i % Cases.size()).values);
    TableProgress progress;
    // A cancel stops once 1000 has been reported; otherwise the disk is filled before writing, so
    // the write meets ENOSPC.
    if (cancel)
        progress = [](qint64 written) { return written < 1000; };
    else
        disk.fill();

    TableWriteResult result = writeTable(target, format, Columns, rows, progress);
    QVERIFY(!result.ok);
    QCOMPARE(result.cancelled, cancel);
    // A cancel reports no error text; a full disk reports the ENOSPC message naming the target.
    QCOMPARE(result.error, cancel ? QString() : noSpace(target));
    QCOMPARE(fileBytes(target), old);
    // Only the target's own name is left in the folder, so no partial or temporary file remains
    // beside it.
    QCOMPARE(disk.files(), QStringList{target.section(u'/', -1)});

    // With room again the same rows go through: 2000 rows written and 2001 read back with the
    // header.
    disk.release();
    result = writeTable(target, format, Columns, rows);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.rows, 2000);
    QCOMPARE(readTable(target).value(u"rows"_qs).toArray().size(), 2001);
    QCOMPARE(disk.files(), QStringList{target.section(u'/', -1)});
}

void TestTableWriter::killedWriter_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("xlsx") << u"xlsx"_qs;
    QTest::newRow("csv") << u"csv"_qs;
}

// A writer process killed in the middle of its rows leaves the old file.
void TestTableWriter::killedWriter()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    const QString target = dir.filePath(u"lista."_qs + format);
    const QByteArray old("poprzedni eksport\r\n");
    QVERIFY(putFileBytes(target, old));

    QProcess child;
    // Runs this same test binary again in the writer mode that main handles, so the writer can be
    // killed as a separate process.
    child.start(QCoreApplication::applicationFilePath(), {u"--write-without-end"_qs, target});
    QVERIFY(child.waitForStarted());
    QByteArray said;
    // Collects output until the marker arrives, giving up when no output comes for 30 seconds.
    while (!said.contains("piszę") && child.waitForReadyRead(30000))
        said += child.readAllStandardOutput();
    QVERIFY(said.contains("piszę"));
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(fileBytes(target), old);
}

void TestTableWriter::unwritableFolder()
{
    // The folder does not exist, so opening fails with ENOENT, whose text ends the expected error.
    const QString target = u"/nonexistent-folder/lista.csv"_qs;
    const TableWriteResult result = writeTable(target, TableFormat::Csv, Columns, rowsOf(Cases));
    QVERIFY(!result.ok);
    QCOMPARE(result.error, u"Nie można zapisać pliku "_qs + target + u": "_qs + qt_error_string(ENOENT));
}

int main(int argc, char* argv[])
{
    // Writer mode takes exactly one argument after the flag, the target path.
    if (argc == 3 && qstrcmp(argv[1], "--write-without-end") == 0) {
        QCoreApplication app(argc, argv);
        const QString target = QString::fromLocal8Bit(argv[2]);
        // The format comes from the target's name, which killedWriter builds with the format's
        // extension; the result is dereferenced, so the name must be one tableFormatFromName
        // accepts.
        return writeWithoutEnd(target, *tableFormatFromName(target));
    }
    QCoreApplication app(argc, argv);
    TestTableWriter test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_tablewriter.moc"

/*
 * Writes one template from the database to an exchange file and reads such a file back as a new
 * template, with the editor's timed pause beside them. exportBytes builds the whole file in memory
 * and ExportTemplate saves it; ImportTemplate reads the file, opens a second database attachment
 * and runs importInto on a worker thread while a progress dialog polls shared atomic counters.
 * importInto splits the bytes into lines, checks the marker and shape, and writes the template row
 * and its lines in one transaction that is committed only after the last line. The number encoding
 * (encode/decode) carries the type, document type, description and line content as plain ASCII.
 */
#include "documents/templatefile.h"

#include "core/clock.h"
#include "core/runtime.h"
#include "core/safefile.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"
#include "ui/filedialogs.h"
#include "ui/messages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProgressDialog>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace TemplateFile {

namespace {

// Test hook for pause(); while it is empty the built-in event-processing wait is used.
std::function<void(int)> s_pause;

const QByteArray Crlf("\r\n");

// The second marker line in Windows-1250: "ł" is 0xB3, "ó" is 0xF3.
const QByteArray HeaderBytes("//---   Nag\xB3\xF3wek   ---");

// Falls back to Latin-1 when the platform's converter has no Windows-1250, so a read never fails
// on the codec.
QString cp1250(const QByteArray& bytes)
{
    QStringDecoder decoder("windows-1250");
    if (decoder.isValid())
        return decoder(bytes);
    return QString::fromLatin1(bytes);
}

// The Latin-1 fallback turns characters outside Latin-1 into '?', so a font name can then lose
// letters on export.
QByteArray toCp1250(const QString& text)
{
    QStringEncoder encoder("windows-1250");
    if (encoder.isValid())
        return encoder(text);
    return text.toLatin1();
}

// A number or NULL as a field of a line record.
QByteArray numberField(const QVariant& v)
{
    // The value is written through toLongLong, so a fractional number loses its fraction.
    return v.isNull() ? QByteArray() : QByteArray::number(v.toLongLong());
}

// Lines end in CR LF; a lone LF or CR (a file edited elsewhere) ends one too.
QList<QByteArray> splitLines(const QByteArray& bytes)
{
    // Example: "a\r\nb\n\nc" gives "a", "b", "" and "c". A final line end adds no empty entry, so
    // a six-line file ending in CR LF gives exactly six lines.
    QList<QByteArray> lines;
    QByteArray line;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '\r' || c == '\n') {
            lines.append(line);
            line.clear();
            if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
                ++i;
        } else {
            line.append(c);
        }
    }
    // A last line without a line end is still kept; importInto detects that case separately by
    // looking at the raw bytes.
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

// An imported field: the text as it stands, an empty field NULL (as NULL
// was written), so that a line without a size or alignment comes back.
QVariant importField(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QString shortDate(const QDate& date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

} // namespace

QString encode(const QString& text)
{
    QString out;
    // Most characters take two to five digits plus the dot, so this is only a starting size.
    out.reserve(text.size() * 4);
    for (const QChar c : text) {
        out += QString::number(c.unicode());
        out += u'.';
    }
    return out;
}

QString decode(const QString& encoded)
{
    QString out;
    QString digits;
    for (const QChar c : encoded) {
        // Only ASCII digits count, because QChar::isDigit also accepts other scripts' digits,
        // which toUInt would not read.
        if (c.isDigit() && c.unicode() < 128) {
            digits += c;
        } else if (c == u'.') {
            bool ok = false;
            const uint code = digits.toUInt(&ok);
            // A failed conversion (empty digits, as in "..") or a value above one code unit drops
            // that number; the digits are cleared either way.
            if (ok && code <= 0xFFFF)
                out += QChar(char16_t(code));
            digits.clear();
        }
    }
    return out;
}

QByteArray exportBytes(int patternId)
{
    // The template row gives the header part: marker, second header line, the three encoded fields
    // and the line-list marker, each ended by CR LF.
    db::Query q(&DM().DB_Corvex);
    q.setSql(QStringLiteral("Select * From PATTERN Where ID_PATTERN=:id"));
    q.bind(QStringLiteral("id"), patternId);
    q.open();
    // A missing template is thrown like any database error, so ExportTemplate shows it in its
    // error box.
    if (!q.next())
        throw db::DbError(QStringLiteral("Wzorzec nr %1 nie istnieje.").arg(patternId));
    QByteArray out;
    out += FirstLine.toLatin1() + Crlf;
    out += HeaderBytes + Crlf;
    out += encode(q.asString(QStringLiteral("PATTERN_TYPE"))).toLatin1() + Crlf;
    out += encode(q.asString(QStringLiteral("DOC_TYPE"))).toLatin1() + Crlf;
    out += encode(q.asString(QStringLiteral("DESCRIPTION"))).toLatin1() + Crlf;
    out += LinesLine.toLatin1() + Crlf;
    q.close();

    q.setSql(QStringLiteral("Select * From FPATTERN"));
    // The template lines come in FSEQU order, so a re-import inserts them in the same sequence.
    q.addLine(QStringLiteral("Where ID_PATTERN=") + QString::number(patternId));
    q.addLine(QStringLiteral("Order by FSEQU Asc"));
    q.open();
    while (q.next()) {
        // A font name is one field of one line: no TAB or line break in it.
        QString font = q.asString(QStringLiteral("Font"));
        for (QChar& c : font)
            if (c == u'\t' || c == u'\r' || c == u'\n')
                c = u' ';
        // Ten TAB-separated fields in the order importInto reads them back by index; only CONTENT
        // is number-encoded, the font goes out as Windows-1250 bytes.
        const QList<QByteArray> fields{numberField(q.value(QStringLiteral("FSEQU"))),
                                       numberField(q.value(QStringLiteral("FKIND"))),
                                       encode(q.asString(QStringLiteral("CONTENT"))).toLatin1(),
                                       numberField(q.value(QStringLiteral("ALIGN"))),
                                       toCp1250(font),
                                       numberField(q.value(QStringLiteral("FontR"))),
                                       numberField(q.value(QStringLiteral("FontB"))),
                                       numberField(q.value(QStringLiteral("FontI"))),
                                       numberField(q.value(QStringLiteral("FontU"))),
                                       numberField(q.value(QStringLiteral("FontS")))};
        out += fields.join('\t') + Crlf;
    }
    q.close();
    return out;
}

ImportResult importInto(db::Database& base, const QByteArray& bytes, const ImportProgress& progress)
{
    ImportResult result;
    const QList<QByteArray> lines = splitLines(bytes);
    // The first line is compared byte for byte with the marker; a file that is empty or starts
    // with anything else is refused before its line end is checked.
    if (lines.isEmpty() || lines.first() != FirstLine.toLatin1()) {
        result.refusal = QStringLiteral("Błąd nagłówka wzorca!");
        return result;
    }
    result.headerOk = true;
    // Every line of a whole file ends with a line end: a file without one
    // was cut off while it was written or copied.
    if (!bytes.endsWith('\n') && !bytes.endsWith('\r')) {
        result.refusal = QStringLiteral("Plik wzorca jest uszkodzony: jego ostatni wiersz jest niepełny. "
                                        "Nic nie zaimportowano.");
        return result;
    }
    if (lines.size() < 6) {
        result.refusal = QStringLiteral("W pliku nie ma wzorca (brak rodzaju, opisu i pozycji wzorca). "
                                        "Nic nie zaimportowano.");
        return result;
    }
    const auto line = [&lines](int number) { return cp1250(lines.value(number - 1)); };
    // Lines after the sixth are template lines; example: a ten-line file gives total 4.
    const int total = int(lines.size()) - 6;

    // Everything below runs inside this transaction; every early return skips commit(), so nothing
    // of a refused or stopped import is committed.
    db::Transaction transaction(base);
    db::Query q(&base);
    q.setSql(QStringLiteral("Insert Into PATTERN (ID_COMPANY,DATE_C,Temp,PATTERN_TYPE,DOC_TYPE,DESCRIPTION)"));
    q.addLine(QStringLiteral("Values (:p0,:p1,:p2,:p3,:p4,:p5) Returning ID_PATTERN"));
    const QDate today = rt::today();
    // The new row goes to company 1, with today's date, and a Temp text made of the locale's short
    // date followed by "import".
    q.bind(QStringLiteral("p0"), 1);
    q.bind(QStringLiteral("p1"), today);
    q.bind(QStringLiteral("p2"), shortDate(today) + QStringLiteral("import"));
    // The type takes no NULL: an empty type line gives "Tylko tekst", the
    // type a new template starts with.
    const QString type = decode(line(3));
    q.bind(QStringLiteral("p3"), type.isEmpty() ? QVariant(0) : QVariant(type));
    q.bind(QStringLiteral("p4"), decode(line(4)));
    q.bind(QStringLiteral("p5"), decode(line(5)));
    q.exec();
    // The id comes from the Returning clause; no row or a non-positive id is treated as a failure
    // and thrown.
    const int patternId = q.hasRow() ? q.value(0).toInt() : 0;
    q.close();
    if (patternId <= 0)
        throw db::DbError(QStringLiteral("Baza danych nie zwróciła identyfikatora nowego wzorca."));
    // The first progress call reports 0 of total right after the template row, so a cancel at this
    // point also leaves the row uncommitted.
    if (progress && !progress(0, total)) {
        result.cancelled = true;
        return result;
    }

    for (qsizetype i = 6; i < lines.size(); ++i) {
        // An empty line (a blank line left in a file made by hand) holds no
        // template line.
        if (!lines.at(i).isEmpty()) {
            QStringList fields = cp1250(lines.at(i)).split(u'\t');
            // A short line (fewer TABs) is padded with empty fields, which importField turns into
            // NULL.
            while (fields.size() < 10)
                fields.append(QString());
            const QString content = decode(fields.at(2));
            try {
                q.setSql(QStringLiteral("Insert Into FPATTERN"));
                q.addLine(QStringLiteral("(ID_PATTERN,FSEQU,FKIND,CONTENT,ALIGN,Font,FontR,FontB,FontI,FontU,FontS)"));
                q.addLine(QStringLiteral("Values (:p0,:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10)"));
                q.bind(QStringLiteral("p0"), patternId);
                for (int f = 0; f < 10; ++f)
                    q.bind(QStringLiteral("p%1").arg(f + 1), f == 2 ? QVariant(content) : importField(fields.at(f)));
                q.exec();
                ++result.linesWritten;
            } catch (const db::DbCancelled&) {
                // A cancelled statement ends the whole import instead of counting as one refused
                // line; ImportTemplate turns it into a cancelled result.
                throw;
            } catch (const db::DbError& e) {
                // A refused statement leaves the transaction as it was.
                q.close();
                ++result.linesFailed;
                result.failures.append(content + QStringLiteral("\n\n") + e.text());
            }
        }
        // Example: with total 4, i runs 6 to 9 and reports done 1 to 4.
        if (progress && !progress(int(i) - 5, total)) {
            result.cancelled = true;
            // Nothing is committed after a cancel, so the written count is reset to match.
            result.linesWritten = 0;
            return result;
        }
    }
    transaction.commit();
    result.patternId = patternId;
    return result;
}

bool ExportTemplate(QWidget* parent, int patternId)
{
    // Ids of zero or below are refused before any dialog opens.
    if (patternId <= 0)
        return false;
    const QString name =
        FileDialog::getSaveDocumentName(parent, QStringLiteral("Wzorzec"), FileDialog::DocumentType::Csv);
    if (name.isEmpty())
        return false;
    // The user is asked only when the chosen file already exists; answering no ends the export
    // with nothing written.
    if (QFileInfo::exists(name) &&
        !Msg::warningYesNo(QStringLiteral("Taki plik już istnieje, czy chcesz go zastąpić?")))
        return false;
    QByteArray bytes;
    try {
        // The file is built completely before anything is saved, so a database error leaves any
        // existing file untouched.
        bytes = exportBytes(patternId);
    } catch (const db::DbError& e) {
        Msg::error(e.text());
        return false;
    }
    QString error;
    if (!saveFile(name, bytes, &error)) {
        Msg::error(error);
        return false;
    }
    Msg::information(QStringLiteral("Zakończono eksport wzorca"));
    return true;
}

bool ImportTemplate(QWidget* parent)
{
    const QString name =
        FileDialog::getOpenFileName(parent, QStringLiteral("Otwórz"), {}, QStringLiteral("Wszystkie pliki (*)"));
    if (name.isEmpty())
        return false;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        Msg::error(file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    // A read error after a successful open is caught here, so a partly read file is never
    // imported.
    if (file.error() != QFileDevice::NoError) {
        Msg::error(file.errorString());
        return false;
    }
    file.close();

    // The import runs on a worker with an attachment of its own, so that the
    // window keeps painting and the user can stop it.
    db::Database base;
    try {
        // The worker's attachment uses the same parameters as the main one, so the import goes to
        // the same database without using the main connection from another thread.
        base.open(DM().DB_Corvex.params());
    } catch (const db::DbError& e) {
        Msg::error(e.text());
        return false;
    }
    // Shared between the worker (which writes done, total and reads stop) and the dialog's timer
    // and cancel handler; result and error are written only by the worker and read only after
    // wait().
    std::atomic<int> done{0};
    std::atomic<int> total{0};
    std::atomic<bool> stop{false};
    ImportResult result;
    QString error;
    const std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            result = importInto(base, bytes, [&](int d, int t) {
                done = d;
                total = t;
                return !stop;
            });
        } catch (const db::DbCancelled&) {
            result.cancelled = true;
        } catch (const db::DbError& e) {
            error = e.text();
        }
    }));

    // A range of 0 to 0 shows a busy bar until the first progress call gives a total.
    QProgressDialog progress(QStringLiteral("Import wzorca z pliku…"), QStringLiteral("Anuluj"), 0, 0, parent);
    progress.setObjectName(QStringLiteral("ImportProgress"));
    progress.setWindowTitle(rt::AppTitle);
    progress.setWindowModality(Qt::ApplicationModal);
    // Without auto close and auto reset the dialog would close or reset itself when the value
    // reaches the maximum, before the worker has committed.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(0);
    // Cancel only sets the flag and interrupts the running statement; the dialog stays until the
    // worker ends.
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&] {
        stop = true;
        // A statement that waits (for a lock, a busy server) stops too.
        base.cancelOperation();
        progress.setLabelText(QStringLiteral("Przerywanie importu…"));
    });
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, &progress, [&] {
        // A file without template lines keeps total at 0, so the bar stays busy until the end.
        if (total > 0) {
            progress.setMaximum(total);
            progress.setValue(done);
        }
    });
    QEventLoop loop;
    // finished comes from the worker thread, so the quit is queued and still ends the loop when
    // the worker finishes before exec() starts.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    progress.show();
    tick.start();
    loop.exec();
    // Waiting for the thread makes its writes to result and error visible before they are read
    // below.
    worker->wait();
    tick.stop();
    progress.hide();
    base.close();

    // A database error is shown first, then a refusal, then a cancel; the per-line failures are
    // shown only for a completed import.
    if (!error.isEmpty()) {
        Msg::error(error);
        return false;
    }
    if (!result.refusal.isEmpty()) {
        Msg::error(result.refusal);
        return false;
    }
    if (result.cancelled) {
        Msg::information(QStringLiteral("Import przerwano; nic nie zapisano."));
        return false;
    }
    for (const QString& failure : std::as_const(result.failures))
        Msg::plain(failure);
    Msg::information(QStringLiteral("Koniec importu"));
    return true;
}

void pause(int ms)
{
    // A set hook replaces the whole wait, so a test runs without real time passing.
    if (s_pause) {
        s_pause(ms);
        return;
    }
    // The window keeps painting while it waits; the user's input waits too.
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        // Example: pause(500) processes painting and timer events for about half a second, never
        // sleeping more than 5 ms between passes.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, int(deadline.remainingTime()));
        QThread::msleep(qMin<qint64>(5, qMax<qint64>(0, deadline.remainingTime())));
    }
}

void setPause(std::function<void(int)> wait)
{
    // An empty function makes the check in pause() fail, which restores the built-in wait.
    s_pause = std::move(wait);
}

} // namespace TemplateFile

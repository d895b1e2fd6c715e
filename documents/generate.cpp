/*
 * Turns a stored template into a printable report. Template lines are read from FPATTERN, and
 * their placeholders are expanded by per-row look-ups that run inside one read-only transaction,
 * which is rolled back at the end. Each placeholder expression must first pass refusedElement,
 * which tokenises it and admits only the target table's columns, constants, operators and listed
 * built-in words. The expanded lines are then buffered in PTemp under a run key, and
 * documentReport builds bands from those buffered rows. A scope guard deletes the buffered rows
 * again after the caller's callback has seen the report, or after any failure that follows the
 * first insert.
 */
#include "documents/generate.h"

#include "core/clock.h"
#include "core/runtime.h"
#include "core/text.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"
#include "documents/report/preview.h"
#include "documents/report/report.h"
#include "services/launchers.h"
#include "services/locks.h"
#include "services/tempkeys.h"
#include "ui/messages.h"

#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>

namespace documents {

// Walks the text once with a four-state machine. A data placeholder is marker, prefix, marker,
// expression, marker; its closing marker appends lookup(prefix, expression). For example, "Pan " M
// "PS" M "NAME" M yields "Pan " followed by lookup("PS", "NAME"). A date placeholder is marker,
// name, marker. A placeholder still open at the end of the text adds nothing to the output.
QString expandPlaceholders(const QString& text, const PlaceholderLookup& lookup, const QDateTime& now)
{
    enum class State { Plain, Prefix, Expression, DateName };
    State state = State::Plain;
    QString out;
    QString prefix;
    QString part;
    for (const QChar c : text) {
        switch (state) {
        case State::Plain:
            if (c == DataMarker) {
                state = State::Prefix;
                prefix.clear();
            } else if (c == DateMarker) {
                state = State::DateName;
                part.clear();
            } else {
                out += c;
            }
            break;
        case State::Prefix:
            if (c == DataMarker) {
                state = State::Expression;
                part.clear();
            } else {
                prefix += c;
            }
            break;
        case State::Expression:
            if (c == DataMarker) {
                out += lookup(prefix, part);
                state = State::Plain;
            } else {
                part += c;
            }
            break;
        case State::DateName:
            if (c == DateMarker) {
                const QLocale locale;
                // Only these three names produce output; any other date name expands to nothing.
                // zCzas writes the hour and minute without padding, so 9:05 becomes "9:5".
                if (part == QLatin1String("zDataShort"))
                    out += locale.toString(now.date(), QLocale::ShortFormat);
                else if (part == QLatin1String("zDataLong"))
                    out += QString::number(now.date().day()) + u' ' +
                           locale.standaloneMonthName(now.date().month(), QLocale::LongFormat) + u' ' +
                           QString::number(now.date().year());
                else if (part == QLatin1String("zCzas"))
                    out += QString::number(now.time().hour()) + u':' + QString::number(now.time().minute());
                state = State::Plain;
            } else {
                part += c;
            }
            break;
        }
    }
    return out;
}

namespace {

// One token of an expression as the server's lexer cuts it.
struct Token
{
    // A Bad token holds at most 20 characters of the input at the point where the lexer gave up,
    // so a refusal message can show it.
    enum class Kind { Word, QuotedName, Text, Number, Symbol, Bad };
    Kind kind;
    QString text; // words upper case; quoted names without their quotes
};

bool isAsciiLetter(QChar c)
{
    // Only ASCII letters qualify. Any other letter reaches the operator branch of tokenise and
    // becomes Bad.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isWordChar(QChar c)
{
    // "$" counts as a word character, so a name such as RDB$SET_CONTEXT stays a single word and
    // can match writingWords.
    return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_' || c == u'$';
}

// The end of a text whose opening quote is at `i`, just after its closing
// quote; -1 when it does not close. '' inside stands for one quote.
qsizetype textEnd(const QString& s, qsizetype i)
{
    // Traced on 'a''b' (six characters) with i=0: the quote at index 2 is followed by a quote, so
    // both are skipped; the quote at index 5 closes the text, and the function returns 6.
    const qsizetype n = s.size();
    for (++i; i < n; ++i) {
        if (s.at(i) != u'\'')
            continue;
        if (i + 1 < n && s.at(i + 1) == u'\'') {
            ++i;
            continue;
        }
        return i + 1;
    }
    return -1;
}

// The end of an alternative text q'<d>…<d>' whose q is at `i`: it closes
// with the opening delimiter, or with its partner for ( [ { <, followed by
// a quote.
qsizetype alternativeTextEnd(const QString& s, qsizetype i)
{
    const qsizetype n = s.size();
    // Needs at least q, a quote and a delimiter. For q'[ab]' starting at 0, the closing delimiter
    // becomes ']'; the ']' at index 5 is followed by a quote, so the function returns 7.
    if (i + 2 >= n)
        return -1;
    QChar close = s.at(i + 2);
    switch (close.unicode()) {
    case u'(':
        close = u')';
        break;
    case u'[':
        close = u']';
        break;
    case u'{':
        close = u'}';
        break;
    case u'<':
        close = u'>';
        break;
    default:
        break;
    }
    for (qsizetype j = i + 3; j + 1 < n; ++j)
        if (s.at(j) == close && s.at(j + 1) == u'\'')
            return j + 2;
    return -1;
}

// Whitespace and comments are dropped. An unclosed text, name or comment, a hex text, or an
// unknown character ends the scan with a Bad token. Because refusedElement stops at the first Bad
// token, nothing after it is checked.
QList<Token> tokenise(const QString& s)
{
    QList<Token> tokens;
    const qsizetype n = s.size();
    qsizetype i = 0;
    // A token that does not close swallows the rest of the statement.
    const auto add = [&](Token::Kind kind, qsizetype end) {
        if (end < 0) {
            tokens.append({Token::Kind::Bad, s.mid(i, 20)});
            i = n;
        } else {
            tokens.append({kind, s.mid(i, end - i)});
            i = end;
        }
    };
    while (i < n) {
        const QChar c = s.at(i);
        const QChar next = i + 1 < n ? s.at(i + 1) : QChar();
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') {
            ++i;
        } else if (c == u'-' && next == u'-') {
            // Up to the line end (CR or LF, as the server reads it); one that
            // runs on would hide the rest of the statement.
            qsizetype end = i + 2;
            while (end < n && s.at(end) != u'\n' && s.at(end) != u'\r')
                ++end;
            // A line comment that reaches the end of the statement with no CR or LF counts as Bad.
            if (end >= n)
                add(Token::Kind::Bad, -1);
            else
                i = end + 1;
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = s.indexOf(QStringLiteral("*/"), i + 2);
            if (end < 0)
                add(Token::Kind::Bad, -1);
            else
                i = end + 2;
        } else if ((c == u'q' || c == u'Q') && next == u'\'') {
            add(Token::Kind::Text, alternativeTextEnd(s, i));
        } else if ((c == u'x' || c == u'X') && next == u'\'') {
            // Binary texts have rules of their own (segments, a fallback to a
            // plain text); a placeholder has no use for them.
            tokens.append({Token::Kind::Bad, QStringLiteral("X'")});
            i = n;
        } else if (c == u'\'') {
            add(Token::Kind::Text, textEnd(s, i));
        } else if (c == u'"') {
            // A doubled quote inside the name stands for one quote. The name keeps its case,
            // unlike a word, so it must match a stored column name exactly.
            QString name;
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                if (s.at(j) != u'"') {
                    name += s.at(j);
                } else if (j + 1 < n && s.at(j + 1) == u'"') {
                    name += u'"';
                    ++j;
                } else {
                    break;
                }
            }
            if (j >= n) {
                add(Token::Kind::Bad, -1);
            } else {
                tokens.append({Token::Kind::QuotedName, name});
                i = j + 1;
            }
        } else if (isAsciiLetter(c) || c == u'_') {
            // A leading "_" makes a character set introducer; it stays a word
            // with its underscore and is refused as one.
            qsizetype j = i + 1;
            while (j < n && isWordChar(s.at(j)))
                ++j;
            // Words are upper-cased, so comparisons with the upper-case column sets and word lists
            // ignore case.
            tokens.append({Token::Kind::Word, s.mid(i, j - i).toUpper()});
            i = j;
        } else if (isAsciiDigit(c) || (c == u'.' && isAsciiDigit(next))) {
            // The scan takes digits, letters, dots, and a sign that follows e or E; the regex then
            // decides the kind. "1.5e+3" and "0x1F" become Number, while "12abc" matches no
            // alternative and becomes Bad.
            qsizetype j = i;
            while (j < n && (isWordChar(s.at(j)) || s.at(j) == u'.' ||
                             ((s.at(j) == u'+' || s.at(j) == u'-') && (s.at(j - 1) == u'e' || s.at(j - 1) == u'E'))))
                ++j;
            static const QRegularExpression valid(
                QStringLiteral("^(?:(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?|0[xX][0-9a-fA-F]+)$"));
            add(valid.match(s.mid(i, j - i)).hasMatch() ? Token::Kind::Number : Token::Kind::Bad, j);
        } else {
            // Operators of one or two characters; anything else (";", ":",
            // "?", ".", "[", a lone "|") has no place in a placeholder.
            static const QStringList pairs{QStringLiteral("||"), QStringLiteral("<="), QStringLiteral(">="),
                                           QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("~="),
                                           QStringLiteral("^="), QStringLiteral("!<"), QStringLiteral("!>"),
                                           QStringLiteral("~<"), QStringLiteral("~>"), QStringLiteral("^<"),
                                           QStringLiteral("^>")};
            if (pairs.contains(s.mid(i, 2)))
                add(Token::Kind::Symbol, i + 2);
            else
                add(QStringLiteral("+-*/=<>(),").contains(c) ? Token::Kind::Symbol : Token::Kind::Bad, i + 1);
        }
    }
    return tokens;
}

// Words a placeholder may use besides its columns: CASE and the logical
// operators, the inner words of CAST, SUBSTRING, TRIM, EXTRACT, DATEADD and
// DATEDIFF, type names, and the built-in functions on texts, numbers and
// dates that read nothing but their arguments.
const QSet<QString>& admittedWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* w :
             {"CASE", "WHEN", "THEN", "ELSE", "END", "AND", "OR", "NOT", "IS", "NULL", "TRUE", "FALSE", "UNKNOWN",
              "LIKE", "ESCAPE", "CONTAINING", "STARTING", "WITH", "BETWEEN", "IN", "SIMILAR", "DISTINCT",
              // inside function calls
              "FROM", "FOR", "TO", "AS", "PLACING", "LEADING", "TRAILING", "BOTH",
              // types and character sets of CAST
              "CHAR", "CHARACTER", "VARCHAR", "VARYING", "SET", "INTEGER", "INT", "SMALLINT", "BIGINT", "NUMERIC",
              "DECIMAL", "DOUBLE", "PRECISION", "FLOAT", "DATE", "TIME", "TIMESTAMP", "BOOLEAN", "UTF8", "WIN1250",
              "NONE", "ASCII", "OCTETS",
              // date parts and the current moment
              "YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND", "MILLISECOND", "WEEK", "WEEKDAY", "YEARDAY",
              "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "LOCALTIME", "LOCALTIMESTAMP",
              // texts
              "UPPER", "LOWER", "TRIM", "SUBSTRING", "LPAD", "RPAD", "LEFT", "RIGHT", "REPLACE", "POSITION",
              "CHAR_LENGTH", "CHARACTER_LENGTH", "OCTET_LENGTH", "BIT_LENGTH", "REVERSE", "OVERLAY", "ASCII_CHAR",
              "ASCII_VAL",
              // numbers
              "ABS", "ROUND", "TRUNC", "CEIL", "CEILING", "FLOOR", "MOD", "SIGN", "POWER", "SQRT",
              // choices and casts
              "COALESCE", "NULLIF", "IIF", "DECODE", "MAXVALUE", "MINVALUE", "CAST",
              // dates
              "EXTRACT", "DATEADD", "DATEDIFF"})
            set.insert(QLatin1String(w));
        return set;
    }();
    return words;
}

// Words through which a statement reaches other rows or changes data.
const QSet<QString>& writingWords()
{
    static const QSet<QString> words{QStringLiteral("GEN_ID"),  QStringLiteral("SELECT"),
                                     QStringLiteral("EXECUTE"), QStringLiteral("INSERT"),
                                     QStringLiteral("UPDATE"),  QStringLiteral("DELETE"),
                                     QStringLiteral("MERGE"),   QStringLiteral("RDB$SET_CONTEXT")};
    return words;
}

} // namespace

// Returns the first element a placeholder may not contain, or an empty refusal when every token
// passes. writes is true for user routines, writing words and NEXT VALUE FOR. For example,
// UPPER(NAME) with NAME a column passes, and "SELECT" gives {"SELECT", true}. Texts and numbers
// always pass, and parentheses must balance.
PlaceholderRefusal refusedElement(const QString& expression, const QSet<QString>& columns,
                                  const QSet<QString>& routines)
{
    const QList<Token> tokens = tokenise(expression);
    int depth = 0;
    for (qsizetype t = 0; t < tokens.size(); ++t) {
        const Token& token = tokens.at(t);
        switch (token.kind) {
        case Token::Kind::Bad:
            return {token.text, false};
        case Token::Kind::Text:
        case Token::Kind::Number:
            break;
        case Token::Kind::Symbol:
            // depth counts open parentheses. A ")" with no matching "(" is refused at once; a "("
            // still open at the end is refused after the loop.
            if (token.text == u'(')
                ++depth;
            else if (token.text == u')' && --depth < 0)
                return {token.text, false};
            break;
        case Token::Kind::QuotedName:
            // Routine names are checked before columns, so a quoted column that shares a routine's
            // name is still refused as writing.
            if (routines.contains(token.text))
                return {token.text, true};
            if (!columns.contains(token.text))
                return {u'"' + token.text + u'"', false};
            break;
        case Token::Kind::Word:
            // NEXT and VALUE are not admitted words, so this sequence would be refused anyway.
            // This check makes the refusal report writes as true.
            if (token.text == QLatin1String("NEXT") && t + 2 < tokens.size() &&
                tokens.at(t + 1).text == QLatin1String("VALUE") && tokens.at(t + 2).text == QLatin1String("FOR"))
                return {QStringLiteral("NEXT VALUE FOR"), true};
            // Routines and writing words are checked ahead of columns and admitted words, so a
            // column with such a name cannot let them through.
            if (routines.contains(token.text) || writingWords().contains(token.text))
                return {token.text, true};
            if (!columns.contains(token.text) && !admittedWords().contains(token.text))
                return {token.text, false};
            break;
        }
    }
    if (depth != 0)
        return {QStringLiteral("("), false};
    return {};
}

namespace {

// A column value as the document prints it.
QString valueText(const QVariant& value)
{
    // Null or invalid values print as empty text.
    if (value.isNull() || !value.isValid())
        return {};
    const QLocale locale;
    // Trailing fraction zeros and a bare point are removed before the locale's decimal point is
    // put in. So "12.500" becomes "12,5" under a comma locale and "3.000" becomes "3", while "100"
    // has no point and keeps its zeros.
    if (value.metaType() == QMetaType::fromType<db::Decimal>()) {
        QString text = value.value<db::Decimal>().toString();
        if (text.contains(u'.')) {
            while (text.endsWith(u'0'))
                text.chop(1);
            if (text.endsWith(u'.'))
                text.chop(1);
        }
        return text.replace(u'.', locale.decimalPoint());
    }
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return locale.toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::QTime:
        return longTimeText(value.toTime());
    case QMetaType::QDateTime:
        return locale.toString(value.toDateTime().date(), QLocale::ShortFormat) + u' ' +
               longTimeText(value.toDateTime().time());
    case QMetaType::Double:
    case QMetaType::Float:
        // Doubles print with up to 15 significant digits, with the locale's group separators
        // removed.
        return locale.toString(value.toDouble(), 'g', 15).remove(locale.groupSeparator());
    default:
        return value.toString();
    }
}

// Stored procedures, functions and packages that the schema's owners added:
// a look-up must not call them, since their sequence steps survive even a
// read-only transaction.
QSet<QString> userRoutines(db::Database& db)
{
    // Collects non-system procedure, function and package names, trimmed in SQL. Union merges
    // duplicates. Quoted names in refusedElement are compared with these exactly, case included.
    QSet<QString> names;
    db::Query q(&db);
    q.setSql(
        QStringLiteral("Select Trim(RDB$PROCEDURE_NAME) From RDB$PROCEDURES Where Coalesce(RDB$SYSTEM_FLAG,0)=0 "
                       "Union Select Trim(RDB$FUNCTION_NAME) From RDB$FUNCTIONS Where "
                       "Coalesce(RDB$SYSTEM_FLAG,0)=0 "
                       "Union Select Trim(RDB$PACKAGE_NAME) From RDB$PACKAGES Where Coalesce(RDB$SYSTEM_FLAG,0)=0"));
    q.open();
    while (q.next())
        names.insert(q.value(0).toString());
    q.close();
    return names;
}

// The columns of `table` (upper case, as stored).
QSet<QString> tableColumns(db::Database& db, const QString& table)
{
    // The table name must match RDB$RELATION_NAME exactly, so callers pass it in upper case.
    QSet<QString> names;
    db::Query q(&db);
    q.setSql(QStringLiteral("Select Trim(RDB$FIELD_NAME) From RDB$RELATION_FIELDS Where RDB$RELATION_NAME=:t"));
    q.bind(QStringLiteral("t"), table);
    q.open();
    while (q.next())
        names.insert(q.value(0).toString());
    q.close();
    return names;
}

QString refusalText(const PlaceholderRefusal& refusal, const QString& expression)
{
    // Picks one of two messages: writing elements get the "cannot change data" text, and
    // everything else gets the list of what is allowed. Both end with the whole expression.
    if (refusal.writes)
        return QStringLiteral("Pole wzorca nie może zmieniać danych (") + refusal.element + QStringLiteral("): ") +
               expression;
    return QStringLiteral("Pole wzorca może zawierać tylko kolumny swojej tabeli, stałe, działania, CASE i proste "
                          "funkcje tekstowe, liczbowe i dat; nie może zawierać „") +
           refusal.element + QStringLiteral("”: ") + expression;
}

struct Line
{
    int kind = 0;
    QString content;
    QVariant align, font, size, bold, italic, underline, strikeOut, barcode;
};

int intOf(const QVariant& v, int fallback = 0)
{
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : fallback;
}

Qt::Alignment alignmentOf(int align)
{
    // 1 means centre and 2 means right; any other value, including 0, gives left.
    switch (align) {
    case 1:
        return Qt::AlignHCenter;
    case 2:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

// The one layout of template documents: the company header (when switched
// on) and one band per print-buffer row.
report::Report documentReport(db::Database& db, const QString& key, bool header, const QString& title)
{
    report::Report rep;
    rep.title = title;
    if (header) {
        db::Query company(&db);
        company.setSql(QStringLiteral("Select * From Company Where ID_Company=") + QString::number(1));
        company.open();
        QString name, address, tax, logo;
        if (company.next()) {
            name = company.asString(QStringLiteral("FullName"));
            address = company.asString(QStringLiteral("Address")) + QStringLiteral(", ") +
                      company.asString(QStringLiteral("ZIP")) + u' ' + company.asString(QStringLiteral("City"));
            tax = company.asString(QStringLiteral("TAXNR"));
            logo = company.asString(QStringLiteral("LOGO"));
        }
        company.close();
        report::Band title(report::Band::Kind::Title, 24);
        report::Font bold;
        bold.bold = true;
        bold.size = 12;
        title.text({0, 0, 120, 7}, name, bold, Qt::AlignLeft, true);
        title.text({0, 8, 120, 6}, address);
        title.text({0, 14, 8, 6}, QStringLiteral("NIP:"));
        report::Font taxFont;
        taxFont.bold = true;
        title.text({8, 14, 112, 6}, tax, taxFont);
        // A missing or unreadable logo file leaves the logo area empty.
        if (!logo.isEmpty() && QFileInfo(logo).isFile()) {
            QImageReader reader(logo);
            const QImage image = reader.read();
            if (!image.isNull())
                title.image({report::ContentWidth - 64, 0, 64, 20}, image, Qt::AlignCenter);
        }
        rep.add(title);
    }

    db::Query rows(&db);
    rows.setSql(QStringLiteral("Select * From PTemp"));
    rows.addLine(QStringLiteral("Where Temp=:p0"));
    rows.addLine(QStringLiteral("Order by ID_PT"));
    rows.bind(QStringLiteral("p0"), key);
    rows.open();
    while (rows.next()) {
        const int kind = intOf(rows.value(QStringLiteral("FKIND")));
        const QString content = rows.asString(QStringLiteral("CONTENT"));
        const Qt::Alignment align = alignmentOf(intOf(rows.value(QStringLiteral("ALIGN"))));
        const int size = intOf(rows.value(QStringLiteral("FontR")), 10);
        // Kind 4 ignores CONTENT. FontR sets the thickness, and values below 1 become 1. Points
        // are converted to millimetres: FontR 3 gives a band of 3·25.4/72+1 ≈ 2.06, while FontR 1
        // gives 1.35, which is raised to the minimum of 2.
        if (kind == 4) {
            // A rule across the page, FontR points thick (1 when not set).
            const qreal thickness = qMax(1, intOf(rows.value(QStringLiteral("FontR")), 1));
            const qreal height = qMax<qreal>(2.0, thickness * 25.4 / 72.0 + 1.0);
            report::Band band(report::Band::Kind::Data, height);
            band.hline(height / 2, thickness);
            rep.add(band);
            continue;
        }
        report::Font font;
        // A size of 0 or less falls back to 10.
        font.size = size > 0 ? size : 10;
        font.bold = intOf(rows.value(QStringLiteral("FontB"))) == 1;
        font.italic = intOf(rows.value(QStringLiteral("FontI"))) == 1;
        font.underline = intOf(rows.value(QStringLiteral("FontU"))) == 1;
        font.strikeOut = intOf(rows.value(QStringLiteral("FontS"))) == 1;
        // AsBarCode takes effect only on kinds 0 and 1; other kinds print the flagged row as text.
        const bool asBarcode = intOf(rows.value(QStringLiteral("AsBarCode"))) == 1 && (kind == 0 || kind == 1);
        if (asBarcode) {
            // The text band stays empty; its child band carries the symbol.
            rep.add(report::Band(report::Band::Kind::Data, 0));
            report::Band child(report::Band::Kind::Child, 17);
            child.barcode({0, 1, report::ContentWidth, 15}, content, align);
            rep.add(child);
            continue;
        }
        report::Band band(report::Band::Kind::Data, 0);
        // The field's line spacing of 6 pixels (at 96 per inch).
        band.text({0, 0, report::ContentWidth, 0}, content, font, align, true);
        // The band height is the wrapped text height plus 6·25.4/96 ≈ 1.59 of spacing.
        band.height = report::textHeight(content, font, report::ContentWidth, align) + 6 * 25.4 / 96.0;
        rep.add(band);
    }
    rows.close();
    return rep;
}

} // namespace

} // namespace documents

namespace documents {

// Runs in phases: expand all lines inside the read-only transaction, roll back, insert the
// collected rows into PTemp, build the report, then call whileBuffered. The callback runs while
// the buffer rows still exist; the cleanUp guard deletes them only when the function returns or
// throws. Rows are kept in memory because the look-up transaction has ended before the inserts
// start.
report::Report TemplateDocument(db::Database& db, int patternId, int personId, int deviceId, int trainingId,
                                int placeId, const QDateTime& now, QString* cleanupError,
                                const std::function<void(const report::Report&)>& whileBuffered)
{
    // The key marks this run's rows in PTemp; both the report query and the delete select by it.
    const QString key = PrintRunKey(now);
    bool wrote = false;
    // Whatever happens after the first buffer row, the run's rows go again.
    const auto cleanUp = qScopeGuard([&] {
        if (!wrote)
            return;
        // The guard runs during destruction, possibly while an exception is unwinding. A failed
        // delete is therefore stored in cleanupError (or dropped when that is null) rather than
        // thrown.
        try {
            db::Query del(&db);
            del.setSql(QStringLiteral("Delete From PTemp Where Temp=:p0"));
            del.bind(QStringLiteral("p0"), key);
            del.exec();
        } catch (const db::DbError& e) {
            if (cleanupError)
                *cleanupError = e.text();
        }
    });
    bool header = false;
    QString title;
    struct Row
    {
        QString content;
        // The order must match the names array used in the insert loop below: aln, then p4 to p9.
        QVariantList attributes; // ALIGN, Font, FontR, FontB, FontI, FontU, FontS
        QVariant kind, barcode;
    };
    QList<Row> rows;
    {
        // Every look-up runs in one read-only transaction that is rolled
        // back: a template (templates are imported from files anyone can
        // write) must never change data through its expressions.
        db.startTransaction(db::Database::TransactionKind::ReadOnly);
        // Rolls back whether the block ends normally or through a refusal or database error.
        const auto rollback = qScopeGuard([&db] { db.rollback(); });
        const QSet<QString> routines = userRoutines(db);

        db::Query pattern(&db);
        pattern.setSql(QStringLiteral("Select DOC_TYPE From PATTERN Where ID_PATTERN=:id"));
        pattern.bind(QStringLiteral("id"), patternId);
        pattern.open();
        if (pattern.next())
            title = pattern.asString(QStringLiteral("DOC_TYPE"));
        pattern.close();

        // The columns of each look-up table, read once per run.
        QHash<QString, QSet<QString>> columnsOf;
        // Reads each table's columns at most once per run and keeps them in columnsOf. Returning a
        // reference is valid because QHash values stay in place until the hash changes.
        const auto columns = [&](const QString& table) -> const QSet<QString>& {
            auto it = columnsOf.find(table);
            if (it == columnsOf.end())
                it = columnsOf.insert(table, tableColumns(db, table));
            return *it;
        };

        const auto lookup = [&](const QString& prefix, const QString& expression) -> QString {
            // Prefixes match case-insensitively. Any prefix other than the six listed leaves table
            // empty, so the expression gets no columns; then only constants and admitted words
            // pass.
            const QString p = prefix.toUpper();
            QString table;
            QString source;
            if (p == QLatin1String("PS")) {
                table = QStringLiteral("PERSONS");
                source = QStringLiteral("Persons Where ID_Persons=") + QString::number(personId);
            } else if (p == QLatin1String("DV")) {
                table = QStringLiteral("DEVICE");
                source = QStringLiteral("Device Where ID_Device=") + QString::number(deviceId);
            } else if (p == QLatin1String("TR")) {
                table = QStringLiteral("TRAINING");
                source = QStringLiteral("Training Where ID_Tr=") + QString::number(trainingId);
            } else if (p == QLatin1String("TP")) {
                table = QStringLiteral("TRSTUD");
                source = QStringLiteral("TrStud Where ID_Tr=") + QString::number(trainingId) +
                         QStringLiteral(" and ID_Persons=") + QString::number(personId);
            } else if (p == QLatin1String("CY")) {
                table = QStringLiteral("COMPANY");
                source = QStringLiteral("Company Where ID_Company=1");
            } else if (p == QLatin1String("TPC")) {
                table = QStringLiteral("TRPLACE");
                source = QStringLiteral("TrPlace Where ID_TrPlace=") + QString::number(placeId);
            }
            const PlaceholderRefusal refusal =
                refusedElement(expression, table.isEmpty() ? QSet<QString>() : columns(table), routines);
            // A refusal throws DbError, which aborts the whole run before any buffer row is
            // written.
            if (!refusal.isEmpty())
                throw db::DbError(refusalText(refusal, expression));
            db::Query q(&db);
            // The expression enters the SQL text only after passing refusedElement. Only the first
            // result row is used, and no row gives empty text.
            q.setSql(QStringLiteral("Select ") + expression + QStringLiteral(" as OutStr From ") + source);
            q.open();
            const QString value = q.next() ? valueText(q.value(0)) : QString();
            q.close();
            return value;
        };

        db::Query lines(&db);
        lines.setSql(QStringLiteral("Select * From FPATTERN"));
        lines.addLine(QStringLiteral("Where ID_PATTERN=") + QString::number(patternId));
        lines.addLine(QStringLiteral("Order by FSEQU Asc"));
        lines.open();
        int paragraph = 1;
        while (lines.next()) {
            // A missing or non-numeric FKIND becomes -1, which the default case skips.
            const int kind = intOf(lines.value(QStringLiteral("FKIND")), -1);
            const QString content = lines.asString(QStringLiteral("CONTENT"));
            Row row;
            switch (kind) {
            case 5:
                // Kind 5 only switches the company header on; it adds no row.
                header = true;
                continue;
            case 0:
            case 1:
                row.content = expandPlaceholders(content, lookup, now);
                break;
            case 2:
                // Paragraph rows get a running number starting at 1, so two rows "Art." print as
                // "Art. 1" and "Art. 2".
                row.content = content + u' ' + QString::number(paragraph++);
                break;
            case 3:
                // Empty lines are stored as a single space.
                row.content = QStringLiteral(" ");
                break;
            case 4:
                row.content = QStringLiteral("-");
                break;
            default:
                continue;
            }
            for (const char* column : {"ALIGN", "Font", "FontR", "FontB", "FontI", "FontU", "FontS"})
                row.attributes.append(lines.value(QLatin1String(column)));
            row.kind = lines.value(QStringLiteral("FKIND"));
            row.barcode = lines.value(QStringLiteral("AsBarCode"));
            rows.append(row);
        }
        lines.close();
    }

    // These inserts run after the rollback, outside the read-only transaction.
    db::Query insert(&db);
    insert.setSql(QStringLiteral("Insert Into PTEMP "
                                 "(CONTENT,TDate,TEMP,ALIGN,Font,FontR,FontB,FontI,FontU,FontS,FKIND,AsBarCode)"));
    insert.addLine(QStringLiteral("Values (:cnt,:date,:tmp,:aln,:p4,:p5,:p6,:p7,:p8,:p9,:fkd,:barc)"));
    for (const Row& row : std::as_const(rows)) {
        insert.bind(QStringLiteral("cnt"), row.content);
        insert.bind(QStringLiteral("date"), now.date());
        insert.bind(QStringLiteral("tmp"), key);
        const char* names[] = {"aln", "p4", "p5", "p6", "p7", "p8", "p9"};
        for (int i = 0; i < 7; ++i)
            insert.bind(QLatin1String(names[i]), row.attributes.at(i));
        insert.bind(QStringLiteral("fkd"), row.kind);
        insert.bind(QStringLiteral("barc"), row.barcode);
        // Set before exec, so a failing first insert still triggers the delete.
        wrote = true;
        insert.exec();
    }

    // The title is "Dokument" when the pattern row is missing or DOC_TYPE is empty.
    report::Report rep = documentReport(db, key, header, title.isEmpty() ? QStringLiteral("Dokument") : title);
    if (whileBuffered)
        whileBuffered(rep);
    return rep;
}

} // namespace documents

// Mode 2 opens the print dialog; any other mode shows a preview with a PDF name built from the
// title. Database errors are shown as messages. A cleanup error is shown separately afterwards,
// even when the run itself succeeded.
void GenerateFromTemplate(int patternId, int mode, int personId, int deviceId, int trainingId, int placeId)
{
    QString cleanupError;
    try {
        DM().ensureOpen();
        documents::TemplateDocument(DM().DB_Corvex, patternId, personId, deviceId, trainingId, placeId, rt::now(),
                                    &cleanupError, [mode](const report::Report& rep) {
                                        if (mode == 2)
                                            report::printWithDialog(rep, launcherOwner());
                                        else
                                            report::showPreview(rep, SafeFileName(rep.title) + QStringLiteral(".pdf"),
                                                                launcherOwner());
                                    });
    } catch (const db::DbError& e) {
        Msg::error(e.text());
    }
    if (!cleanupError.isEmpty())
        Msg::error(cleanupError);
}

void PrintFromTemplate(int mode, int personId, int deviceId, int trainingId, int placeId)
{
    // A cancelled choice yields 0, and then nothing is generated.
    const int patternId = SelectTemplate().value_or(0);
    if (patternId > 0)
        GenerateFromTemplate(patternId, mode, personId, deviceId, trainingId, placeId);
}

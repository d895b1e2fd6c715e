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
#include "ui/messages.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QScopeGuard>

namespace documents {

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

QString writingReference(const QString& expression, const QSet<QString>& routines)
{
    QStringList words; // upper case; quoted names as they stand
    const qsizetype n = expression.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = expression.at(i);
        if (c == u'\'') {
            // A quoted text ('' stands for one quote inside).
            ++i;
            while (i < n) {
                if (expression.at(i) == u'\'') {
                    if (i + 1 < n && expression.at(i + 1) == u'\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        } else if (c == u'"') {
            qsizetype end = expression.indexOf(u'"', i + 1);
            if (end < 0)
                end = n;
            words.append(expression.mid(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == u'-' && i + 1 < n && expression.at(i + 1) == u'-') {
            const qsizetype end = expression.indexOf(u'\n', i);
            i = end < 0 ? n : end + 1;
        } else if (c == u'/' && i + 1 < n && expression.at(i + 1) == u'*') {
            const qsizetype end = expression.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c.isLetterOrNumber() || c == u'_' || c == u'$') {
            qsizetype end = i;
            while (end < n &&
                   (expression.at(end).isLetterOrNumber() || expression.at(end) == u'_' || expression.at(end) == u'$'))
                ++end;
            words.append(expression.mid(i, end - i).toUpper());
            i = end;
        } else {
            ++i;
        }
    }
    for (int w = 0; w < words.size(); ++w) {
        const QString& word = words.at(w);
        if (word == QLatin1String("GEN_ID"))
            return word;
        if (word == QLatin1String("NEXT") && w + 2 < words.size() && words.at(w + 1) == QLatin1String("VALUE") &&
            words.at(w + 2) == QLatin1String("FOR"))
            return QStringLiteral("NEXT VALUE FOR");
        if (routines.contains(word))
            return word;
    }
    return {};
}

QString runKey(const QDateTime& now)
{
    const rt::Values& v = rt::values();
    return v.ComputerName + u'|' + v.CurrentUserName + u'|' + longTimeText(now.time());
}

namespace {

// A column value as the document prints it.
QString valueText(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return {};
    const QLocale locale;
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
        font.size = size > 0 ? size : 10;
        font.bold = intOf(rows.value(QStringLiteral("FontB"))) == 1;
        font.italic = intOf(rows.value(QStringLiteral("FontI"))) == 1;
        font.underline = intOf(rows.value(QStringLiteral("FontU"))) == 1;
        font.strikeOut = intOf(rows.value(QStringLiteral("FontS"))) == 1;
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
        band.height = report::textHeight(content, font, report::ContentWidth, align) + 6 * 25.4 / 96.0;
        rep.add(band);
    }
    rows.close();
    return rep;
}

} // namespace

} // namespace documents

void GenerateFromTemplate(int patternId, int mode, int personId, int deviceId, int trainingId, int placeId)
{
    using namespace documents;
    db::Database& db = DM().DB_Corvex;
    const QDateTime now = rt::now();
    const QString key = runKey(now);
    bool wrote = false;
    // Whatever happens after the first buffer row, the run's rows go again.
    const auto cleanUp = qScopeGuard([&] {
        if (!wrote)
            return;
        try {
            db::Query del(&db);
            del.setSql(QStringLiteral("Delete From PTemp Where Temp=:p0"));
            del.bind(QStringLiteral("p0"), key);
            del.exec();
        } catch (const db::DbError& e) {
            Msg::error(e.text());
        }
    });
    try {
        DM().ensureOpen();
        bool header = false;
        QString title;
        struct Row
        {
            QString content;
            QVariantList attributes; // ALIGN, Font, FontR, FontB, FontI, FontU, FontS
            QVariant kind, barcode;
        };
        QList<Row> rows;
        {
            // Every look-up runs in one read-only transaction that is rolled
            // back: a template (templates are imported from files anyone can
            // write) must never change data through its expressions.
            db.startTransaction(db::Database::TransactionKind::ReadOnly);
            const auto rollback = qScopeGuard([&db] { db.rollback(); });
            const QSet<QString> routines = userRoutines(db);

            db::Query pattern(&db);
            pattern.setSql(QStringLiteral("Select DOC_TYPE From PATTERN Where ID_PATTERN=:id"));
            pattern.bind(QStringLiteral("id"), patternId);
            pattern.open();
            if (pattern.next())
                title = pattern.asString(QStringLiteral("DOC_TYPE"));
            pattern.close();

            const auto lookup = [&](const QString& prefix, const QString& expression) -> QString {
                const QString word = writingReference(expression, routines);
                if (!word.isEmpty())
                    throw db::DbError(QStringLiteral("Pole wzorca nie może zmieniać danych (") + word +
                                      QStringLiteral("): ") + expression);
                const QString p = prefix.toUpper();
                QString source;
                if (p == QLatin1String("PS"))
                    source = QStringLiteral("Persons Where ID_Persons=") + QString::number(personId);
                else if (p == QLatin1String("DV"))
                    source = QStringLiteral("Device Where ID_Device=") + QString::number(deviceId);
                else if (p == QLatin1String("TR"))
                    source = QStringLiteral("Training Where ID_Tr=") + QString::number(trainingId);
                else if (p == QLatin1String("TP"))
                    source = QStringLiteral("TrStud Where ID_Tr=") + QString::number(trainingId) +
                             QStringLiteral(" and ID_Persons=") + QString::number(personId);
                else if (p == QLatin1String("CY"))
                    source = QStringLiteral("Company Where ID_Company=1");
                else if (p == QLatin1String("TPC"))
                    source = QStringLiteral("TrPlace Where ID_TrPlace=") + QString::number(placeId);
                db::Query q(&db);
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
                const int kind = intOf(lines.value(QStringLiteral("FKIND")), -1);
                const QString content = lines.asString(QStringLiteral("CONTENT"));
                Row row;
                switch (kind) {
                case 5:
                    header = true;
                    continue;
                case 0:
                case 1:
                    row.content = expandPlaceholders(content, lookup, now);
                    break;
                case 2:
                    row.content = content + u' ' + QString::number(paragraph++);
                    break;
                case 3:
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
            wrote = true;
            insert.exec();
        }

        const report::Report rep =
            documentReport(db, key, header, title.isEmpty() ? QStringLiteral("Dokument") : title);
        if (mode == 2)
            report::printWithDialog(rep, launcherOwner());
        else
            report::showPreview(rep, SafeFileName(rep.title) + QStringLiteral(".pdf"), launcherOwner());
    } catch (const db::DbError& e) {
        Msg::error(e.text());
    }
}

void PrintFromTemplate(int mode, int personId, int deviceId, int trainingId, int placeId)
{
    const int patternId = SelectTemplate();
    if (patternId > 0)
        GenerateFromTemplate(patternId, mode, personId, deviceId, trainingId, placeId);
}

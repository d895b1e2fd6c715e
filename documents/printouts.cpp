/*
 * Builds the class-schedule and payment-plan printouts of a training cycle as report bands, then
 * hands them to DeliverReport, which previews, prints or saves them as PDF depending on the mode.
 * Each printout first reads one cycle row (name, place and counts) and then its detail rows
 * through db::Query. readAll turns every row into a column map keyed in upper case, so the layout
 * code looks values up by name. Bands are placed in millimetres across ContentWidth, and the
 * column-title band and each data band draw the same list of vertical rules so the lines meet. A
 * db::DbError shows an error message and ends the printout before anything is delivered.
 */
#include "documents/printouts.h"
#include "core/clock.h"
#include "core/text.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/decimal.h"
#include "db/query.h"
#include "documents/report/preview.h"
#include "documents/report/report.h"
#include "services/launchers.h"
#include "ui/filedialogs.h"
#include "ui/messages.h"

#include <QLocale>

// The two fixed printouts of a training cycle: the class schedule and the
// payment plan. Both read the cycle through the shared print queries.

namespace {

using report::Band;
using report::ContentWidth;
using report::Font;

// Converts layout pixel widths to millimetres: 25.4 mm per inch over 96 pixels is about 0.2646 mm,
// so 275 pixels come to about 72.8 mm.
constexpr qreal Pixel = 25.4 / 96.0; // a layout pixel at 96 per inch, in mm

using report::font;

// A null value gives an empty string, so a missing date prints blank instead of as an invalid
// date; otherwise the date uses the current locale's short format.
QString dateText(const QVariant& value)
{
    return value.isNull() ? QString() : QLocale().toString(value.toDate(), QLocale::ShortFormat);
}

// The amount is shown with two decimals in the current locale, followed by a space and the
// locale's currency symbol.
QString moneyText(const db::Decimal& amount)
{
    const QLocale locale;
    return amount.toDisplay(locale, 2) + u' ' + locale.currencySymbol();
}

// Accepts a value that already holds a db::Decimal, or parses its text; text that does not parse
// yields a default db::Decimal instead of an error.
db::Decimal decimalOf(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<db::Decimal>())
        return value.value<db::Decimal>();
    return db::Decimal::parse(value.toString()).value_or(db::Decimal());
}

// The rows of a shared print query as column-name → value maps (upper case).
QList<QVariantHash> readAll(db::Query& q)
{
    QList<QVariantHash> rows;
    // The query is opened, drained and closed here, so the returned maps are the only copy of the
    // rows the callers use.
    q.open();
    while (q.next()) {
        QVariantHash row;
        // Field names are upper-cased, so a lookup such as text(row, "TrName") matches whatever
        // case the driver reports.
        for (int i = 0; i < q.fieldCount(); ++i)
            row.insert(q.fieldName(i).toUpper(), q.value(i));
        rows.append(row);
    }
    q.close();
    return rows;
}

QString text(const QVariantHash& row, const char* column)
{
    // The column is upper-cased before the lookup, so callers may write it in the schema's mixed
    // case; a column that is not in the row gives an empty string.
    return row.value(QLatin1String(column).toString().toUpper()).toString();
}

// The cycle's name and place on one line between rules, as both printouts
// start.
void cycleHeading(Band& band, const QVariantHash& cycle, qreal y)
{
    // The name takes the left 110 mm and the place is right-aligned in the rest of the content
    // width; both are 6.5 mm high and start at `y`.
    band.text({0, y, 110, 6.5}, text(cycle, "TrName"), font(12, true));
    band.text({110, y, ContentWidth - 110, 6.5}, text(cycle, "TrPlace"), font(12, true), Qt::AlignRight);
}

QString modeLine(const QVariantHash& cycle)
{
    // CountSub comes from the cycle query's sub-select that counts the cycle's TrSub rows.
    return QStringLiteral("Tryb: ") + text(cycle, "TrMode") + QStringLiteral("     Ilość zajęć: ") +
           text(cycle, "CountSub");
}

QString periodText(const QVariantHash& cycle)
{
    // DATE_START and DATE_END are read under their upper-case keys; a missing date leaves only the
    // other date and the dash.
    return dateText(cycle.value(QStringLiteral("DATE_START"))) + QStringLiteral(" - ") +
           dateText(cycle.value(QStringLiteral("DATE_END")));
}

} // namespace

void DeliverReport(const report::Report& rep, int mode, const QString& title)
{
    // The proposed name is the title passed through SafeFileName with ".pdf" appended; it is used
    // as the save dialog's suggestion and as the preview's name.
    const QString proposed = SafeFileName(title) + QStringLiteral(".pdf");
    // Any mode other than 2 or 3 falls through to the preview.
    if (mode == 2) {
        report::printWithDialog(rep, launcherOwner());
    } else if (mode == 3) {
        const QString file = FileDialog::getSaveDocumentName(launcherOwner(), proposed, FileDialog::DocumentType::Pdf);
        // A cancelled save dialog returns an empty name, and then nothing is written.
        if (file.isEmpty())
            return;
        QString error;
        if (!rep.writePdf(file, &error))
            Msg::error(error);
    } else {
        report::showPreview(rep, proposed, launcherOwner());
    }
}

void PrintClassSchedule(int cycleId, int mode)
{
    // A cancelled options dialog gives no options, and then no printout is made.
    const std::optional<ScheduleOptions> options = AskScheduleOptions(cycleId);
    if (!options)
        return;
    const QString title = QStringLiteral("Harmonogram zajęć");
    report::Report rep;
    rep.title = title;
    try {
        DM().ensureOpen();
        db::Query print(&DM().DB_Corvex);
        print.setSql(QStringLiteral("Select T.*, (TP.PlName||' - '||TP.PlCity) as TrPlace,"));
        print.addLine(QStringLiteral("(Select Count(ID_TrSub) From TrSub S Where S.ID_Tr=T.ID_Tr) as CountSub,"));
        print.addLine(QStringLiteral("(Select Count(ID_TrStud) From TrStud U Where U.ID_Tr=T.ID_Tr) as CountStud"));
        print.addLine(QStringLiteral("From Training T"));
        print.addLine(QStringLiteral("left Join TrPlace TP on TP.ID_TrPlace=T.ID_TrPlace"));
        print.addLine(QStringLiteral("Where ID_Tr=") + QString::number(cycleId));
        const QList<QVariantHash> cycles = readAll(print);
        // value(0) gives an empty map when the cycle id matches no row, so the heading prints
        // blank fields and does not fail.
        const QVariantHash cycle = cycles.value(0);

        db::Query master(&DM().DB_Corvex);
        master.setSql(QStringLiteral("Select I.* ,S.SubName,(P.PName||' '||P.PSurname) as Trr From TrSub I"));
        master.addLine(QStringLiteral("left Join Subjects S on S.ID_Sub=I.ID_Sub"));
        master.addLine(QStringLiteral("left Join Persons P on P.ID_Persons=I.ID_Worker"));
        master.addLine(QStringLiteral("Where I.ID_Tr=") + QString::number(cycleId));
        // Scope 1 keeps only classes from today on, and a group index above zero keeps only one
        // class group; the placeholders are added as lines here and bound further down.
        if (options->scope == 1)
            master.addLine(QStringLiteral("and Date_start>=:ds"));
        if (options->groupIndex > 0)
            master.addLine(QStringLiteral("and ClassGroup=:cg"));
        master.addLine(QStringLiteral("Order by Date_start Asc, Time_Start Asc"));
        // Values are bound once the text is complete (a new line forgets them).
        if (options->scope == 1)
            master.bind(QStringLiteral("ds"), rt::today());
        if (options->groupIndex > 0)
            master.bind(QStringLiteral("cg"), options->group);
        const QList<QVariantHash> classes = readAll(master);

        // Columns: number, subject, instructor (only with "TAK"), group, date and time.
        const bool instructors = options->instructorData == 1;
        // Column right edges are in mm. With instructors: subject ends at 8 + 72.8 = 80.8,
        // instructor at 80.8 + 38.4 = 119.1, group at 141.1. Without instructors the subject's 420
        // px (111.1 mm) also ends at 119.1, so the group and date columns keep the same place in
        // both layouts.
        const qreal numberRight = 8;
        const qreal subjectRight = numberRight + (instructors ? 275 : 420) * Pixel;
        const qreal instructorRight = instructors ? subjectRight + 145 * Pixel : subjectRight;
        const qreal groupRight = instructorRight + 22;
        // Every vertical rule's x goes into this list; the instructor rule is added only when that
        // column exists, so no zero-width column is drawn.
        QList<qreal> rules{0, numberRight, subjectRight};
        if (instructors)
            rules.append(instructorRight);
        rules << groupRight << ContentWidth;

        // The 16 mm title band has rules at 0, 8 and 15.5 mm, framing the cycle heading (1 to 7.5
        // mm) and the mode and period line (9 to 14 mm).
        Band head(Band::Kind::Title, 16);
        head.hline(0, 1);
        cycleHeading(head, cycle, 1);
        head.hline(8, 1);
        head.text({0, 9, 130, 5}, modeLine(cycle), font(10));
        head.text({130, 9, ContentWidth - 130, 5}, periodText(cycle), font(10), Qt::AlignRight);
        head.hline(15.5, 1);
        Band columns(Band::Kind::Title, 6);
        const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
        columns.text({numberRight, 0, subjectRight - numberRight, 6}, QStringLiteral("Temat zajęć"), font(8), centred);
        if (instructors)
            columns.text({subjectRight, 0, instructorRight - subjectRight, 6}, QStringLiteral("Prowadzący"), font(8),
                         centred);
        columns.text({instructorRight, 0, groupRight - instructorRight, 6}, QStringLiteral("Grupa"), font(8), centred);
        columns.text({groupRight, 0, ContentWidth - groupRight, 6}, QStringLiteral("Data i godzina"), font(8), centred);
        for (const qreal x : rules)
            columns.vline(x);
        // The bottom rule closes the column titles, so each data band needs only its own bottom
        // rule.
        columns.hline(0, 0.5).atBottom = true;
        rep.add(head);
        rep.add(columns);

        // Rows are numbered from 1 in query order, which is by date and then start time.
        int number = 0;
        for (const QVariantHash& row : classes) {
            Band band(Band::Kind::Data, 6);
            const qreal pad = 1;
            // `pad` keeps 1 mm between the text and each column rule; the row number is
            // right-aligned against the first rule.
            band.text({0, 1, numberRight - pad, 5}, QString::number(++number), font(9), Qt::AlignRight);
            band.text({numberRight + pad, 1, subjectRight - numberRight - 2 * pad, 5}, text(row, "SubName"), font(9),
                      Qt::AlignLeft, true);
            if (instructors)
                band.text({subjectRight + pad, 1, instructorRight - subjectRight - 2 * pad, 5}, text(row, "Trr"),
                          font(9), Qt::AlignLeft, true);
            band.text({instructorRight, 1, groupRight - instructorRight, 5}, text(row, "ClassGroup"), font(9),
                      Qt::AlignHCenter);
            // The date and time column is split in two: the date takes the first 22 mm after the
            // pad, and "start - end" is right-aligned in the rest.
            band.text({groupRight + pad, 1, 22, 5}, dateText(row.value(QStringLiteral("DATE_START"))), font(9));
            // Null times convert to invalid QTime values, which format as empty strings, leaving
            // only the dash.
            const QTime start = row.value(QStringLiteral("TIME_START")).toTime();
            const QTime end = row.value(QStringLiteral("TIME_END")).toTime();
            band.text({groupRight + 22, 1, ContentWidth - groupRight - 22 - pad, 5},
                      start.toString(QStringLiteral("hh:mm")) + QStringLiteral(" - ") +
                          end.toString(QStringLiteral("hh:mm")),
                      font(9), Qt::AlignRight);
            for (const qreal x : rules)
                band.vline(x);
            band.hline(0, 0.5).atBottom = true;
            rep.add(band);
        }
    } catch (const db::DbError& e) {
        // Nothing is delivered after a database error; the partly built report is dropped.
        Msg::error(e.text());
        return;
    }
    DeliverReport(rep, mode, title);
}

void PrintPaymentPlan(int cycleId, int mode, const QString& personName, int personId)
{
    // A personId above zero makes a plan for one person: the title carries the name, the student
    // count is left out and the sum of payments is printed. The id is also used in both joins,
    // giving that person's DISCOUNT in the cycle row and that person's payment for each
    // installment.
    const bool forPerson = personId > 0;
    const QString title =
        forPerson ? QStringLiteral("Harmonogram płaności ") + personName : QStringLiteral("Harmonogram płaności");
    report::Report rep;
    rep.title = title;
    try {
        DM().ensureOpen();
        db::Query print(&DM().DB_Corvex);
        print.setSql(QStringLiteral("Select T.*,St.DISCOUNT, (TP.PlName||' - '||TP.PlCity) as TrPlace,"));
        print.addLine(QStringLiteral("(Select Count(ID_TrSub) From TrSub S Where S.ID_Tr=T.ID_Tr) as CountSub,"));
        print.addLine(QStringLiteral("(Select Count(ID_TrStud) From TrStud U Where U.ID_Tr=T.ID_Tr) as CountStud"));
        print.addLine(QStringLiteral("From Training T"));
        print.addLine(QStringLiteral("left Join TrPlace TP on TP.ID_TrPlace=T.ID_TrPlace"));
        print.addLine(QStringLiteral("left Join TrStud St on St.ID_Tr=T.ID_Tr and St.Id_Persons=") +
                      QString::number(personId));
        print.addLine(QStringLiteral("Where T.ID_Tr=") + QString::number(cycleId));
        const QList<QVariantHash> cycles = readAll(print);
        // value(0) gives an empty map when no cycle row comes back, so the heading prints blank
        // fields.
        const QVariantHash cycle = cycles.value(0);

        db::Query master(&DM().DB_Corvex);
        // The left join keeps installments that have no recorded payment; their DATE_PAYM and
        // TOTAL_IN come back null.
        master.setSql(QStringLiteral("Select T.*,R.DATE_PAYM,R.TOTAL_IN From TrPay T"));
        master.addLine(QStringLiteral("left Join RePayment R On R.IdPay=T.IdPay and R.Id_Persons=") +
                       QString::number(personId));
        master.addLine(QStringLiteral("Where T.ID_Tr=") + QString::number(cycleId));
        master.addLine(QStringLiteral("Order by T.DATE_PAY Asc"));
        const QList<QVariantHash> installments = readAll(master);

        // There are three columns: the number up to 10 mm, the amount from 10 to 100 mm and the
        // date from 100 mm to ContentWidth.
        const qreal numberRight = 10;
        const qreal amountRight = 100;
        const QList<qreal> rules{0, numberRight, amountRight, ContentWidth};
        const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;

        // The 29 mm head band holds the cycle heading (0 to 6.5), a rule at 7, the person's name
        // (8 to 14.5), a rule at 15, the mode and student count (16 to 21), the period (21.5 to
        // 26.5) and a rule at 28.
        Band head(Band::Kind::Title, 29);
        cycleHeading(head, cycle, 0);
        head.hline(7, 1);
        head.text({0, 8, ContentWidth, 6.5}, personName, font(12, true));
        head.hline(15, 1);
        head.text({0, 16, 120, 5}, modeLine(cycle), font(10));
        // The student count appears only on the whole-cycle plan.
        if (!forPerson)
            head.text({120, 16, ContentWidth - 120, 5}, QStringLiteral("Ilość studentów: ") + text(cycle, "CountStud"),
                      font(10), Qt::AlignRight);
        head.text({0, 21.5, 120, 5}, periodText(cycle), font(10));
        head.hline(28, 1);
        Band columns(Band::Kind::Title, 6);
        columns.text({numberRight, 0, amountRight - numberRight, 6}, QStringLiteral("Kwota płaności"), font(8),
                     centred);
        columns.text({amountRight, 0, ContentWidth - amountRight, 6}, QStringLiteral("Data płatności"), font(8),
                     centred);
        for (const qreal x : rules)
            columns.vline(x);
        columns.hline(0, 0.5).atBottom = true;
        rep.add(head);
        rep.add(columns);

        // `total` adds up every installment's PAYMENT1 and `paid` adds up the recorded payments;
        // both start from the default db::Decimal.
        db::Decimal total;
        db::Decimal paid;
        int number = 0;
        for (const QVariantHash& row : installments) {
            const db::Decimal amount = decimalOf(row.value(QStringLiteral("PAYMENT1")));
            total += amount;
            Band band(Band::Kind::Data, 6);
            band.text({0, 0, numberRight - 1, 6}, QString::number(++number), font(10),
                      Qt::AlignRight | Qt::AlignVCenter);
            band.text({numberRight, 0, amountRight - numberRight, 6}, moneyText(amount), font(10), centred);
            band.text({amountRight, 0, ContentWidth - amountRight, 6}, dateText(row.value(QStringLiteral("DATE_PAY"))),
                      font(10), centred);
            for (const qreal x : rules)
                band.vline(x);
            const QVariant in = row.value(QStringLiteral("TOTAL_IN"));
            // A null or zero TOTAL_IN counts as unpaid: the installment band gets its own bottom
            // rule and no payment line.
            const bool hasPayment = !in.isNull() && !decimalOf(in).isZero();
            if (!hasPayment) {
                band.hline(0, 0.5).atBottom = true;
                rep.add(band);
                continue;
            }
            // For a paid installment the bottom rule goes on the child band that follows instead,
            // so the installment and its payment line read as one framed row.
            rep.add(band);
            paid += decimalOf(in);
            Band payment(Band::Kind::Child, 5);
            payment.text({numberRight + 2, 0.5, 40, 4.5}, QStringLiteral("Dokonana wpłata:"), font(8));
            payment.text({numberRight + 42, 0.5, 45, 4.5}, moneyText(decimalOf(in)), font(8));
            payment.text({amountRight + 2, 0.5, 40, 4.5}, dateText(row.value(QStringLiteral("DATE_PAYM"))), font(8));
            payment.hline(0, 0.5).atBottom = true;
            rep.add(payment);
        }

        // The summary starts 8 mm high with the total. Each further line (paid sum only for a
        // person, discount only when it is non-zero) adds 6 mm, and the height is set to y at the
        // end. For example, a person's plan with a discount ends at 8 + 6 + 6 = 20 mm.
        Band summary(Band::Kind::Summary, 8);
        summary.text({0, 2, 60, 6}, QStringLiteral("Razem:"), font(12, true));
        summary.text({60, 2, 60, 6}, moneyText(total), font(12, true));
        qreal y = 8;
        if (forPerson) {
            summary.text({0, y, 60, 6}, QStringLiteral("Razem wpłaty:"), font(12, true));
            summary.text({60, y, 60, 6}, moneyText(paid), font(12, true));
            y += 6;
        }
        // DISCOUNT comes from the cycle query's TrStud join on `personId`.
        const QVariant discount = cycle.value(QStringLiteral("DISCOUNT"));
        if (!discount.isNull() && !decimalOf(discount).isZero()) {
            summary.text({0, y, 60, 6}, QStringLiteral("Udzielony upust:"), font(12, true));
            summary.text({60, y, 60, 6}, moneyText(decimalOf(discount)), font(12, true));
            y += 6;
        }
        summary.height = y;
        rep.add(summary);
    } catch (const db::DbError& e) {
        Msg::error(e.text());
        return;
    }
    DeliverReport(rep, mode, title);
}

/*
 * Builds the printable attendance sheets of a course cycle from an AttendanceBook: a one-class
 * sheet with a signature column, or a whole-cycle grid split into blocks of SheetClassesPerPage
 * classes, each block on its own page. Both kinds share participantRow, which lays the number and
 * name columns, then one cell per class from x = NumberWidth + NameWidth, and draws the row's
 * rules. PrintAttendanceSheet opens the database, loads the book, chooses the sheet by the class
 * id, shows database errors as a message and hands the finished report to DeliverReport with the
 * given mode.
 */
#include "documents/attendancesheets.h"

#include "core/text.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "documents/printouts.h"
#include "services/attendance.h"
#include "services/launchers.h"
#include "ui/messages.h"

#include <QLocale>

namespace {

using report::Band;
using report::ContentWidth;
using report::Font;

// Column widths and row height in the report's units; class cells start at 8 + 55 = 63.
constexpr qreal NumberWidth = 8;
constexpr qreal NameWidth = 55;
constexpr qreal RowHeight = 9;
constexpr Qt::Alignment Centred = Qt::AlignHCenter | Qt::AlignVCenter;

using report::font;

QString dateText(const QDate& date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

QString timeText(const AttendanceClass& c)
{
    // Only the start's validity is checked; a class without a start time gets an empty time text.
    if (!c.start.isValid())
        return {};
    return c.start.toString(QStringLiteral("hh:mm")) + QStringLiteral(" - ") + c.end.toString(QStringLiteral("hh:mm"));
}

QString participantName(const AttendanceParticipant& p)
{
    return p.resigned ? p.name + QStringLiteral(" (rezygnacja)") : p.name;
}

// The text of one participant's cell: "nb" for a recorded absence.
QString cellText(const AttendanceBook& book, int participant, int cls)
{
    // Only an Absent mark prints text; every other state leaves the cell blank for the participant
    // to fill in.
    return book.mark(participant, cls).state == AttendanceMark::State::Absent ? QStringLiteral("nb") : QString();
}

// The rules of a table row: a vertical rule at each x, a rule at the bottom.
void rules(Band& band, const QList<qreal>& xs)
{
    for (const qreal x : xs)
        band.vline(x);
    // The horizontal rule is moved to the band's bottom edge, so stacked rows share one line
    // between them.
    band.hline(0, 0.5).atBottom = true;
}

// A participant's row: number, name and the cells from `cellX` on, each
// `cellWidth` wide.
Band participantRow(const AttendanceBook& book, int p, const QList<int>& classes, qreal cellWidth)
{
    const AttendanceParticipant& person = book.participants().at(p);
    Band row(Band::Kind::Data, RowHeight);
    row.text({0, 0, NumberWidth - 1, RowHeight}, QString::number(p + 1) + u'.', font(9),
             Qt::AlignRight | Qt::AlignVCenter);
    row.text({NumberWidth + 1, 0, NameWidth - 2, RowHeight}, participantName(person), font(9),
             Qt::AlignLeft | Qt::AlignVCenter, true);
    // Holds every column's left edge plus each cell's right edge, so the last cell gets a closing
    // rule; e.g. two cells 20 wide give 0, 8, 63, 83, 103.
    QList<qreal> xs{0, NumberWidth, NumberWidth + NameWidth};
    for (int i = 0; i < classes.size(); ++i) {
        const qreal x = NumberWidth + NameWidth + i * cellWidth;
        // A resigned participant's cells are struck through at mid-height, inset 2 on each side,
        // instead of showing a mark.
        if (person.resigned)
            row.hline(RowHeight / 2, 0.5, x + 2, x + cellWidth - 2);
        else
            row.text({x, 0, cellWidth, RowHeight}, cellText(book, p, classes.at(i)), font(8), Centred);
        xs << x + cellWidth;
    }
    rules(row, xs);
    return row;
}

} // namespace

report::Report ClassAttendanceSheet(const AttendanceBook& book, int cls)
{
    const AttendanceClass& c = book.classes().at(cls);
    report::Report rep;
    rep.title = QStringLiteral("Lista obecności - ") + book.cycleName() + QStringLiteral(" - ") + dateText(c.date);

    Band title(Band::Kind::Title, 44);
    title.text({0, 0, ContentWidth, 8}, QStringLiteral("Lista obecności na zajęciach"), font(14, true),
               Qt::AlignHCenter);
    title.text({0, 9, ContentWidth, 6}, book.cycleName(), font(12, true), Qt::AlignHCenter, true);
    title.hline(16, 1);
    const QList<std::pair<QString, QString>> lines{
        {QStringLiteral("Temat:"), c.subject},
        {QStringLiteral("Data i godzina:"), dateText(c.date) + QStringLiteral("   ") + timeText(c)},
        {QStringLiteral("Miejsce:"), c.place},
        {QStringLiteral("Prowadzący:"), c.instructor},
    };
    // Four label rows of 5.5 from y = 18 end at 40, just above the rule at 42 in the 44-high band.
    qreal y = 18;
    for (const auto& [label, value] : lines) {
        title.text({0, y, 32, 5.5}, label, font(10));
        title.text({32, y, ContentWidth - 32, 5.5}, value, font(10, true));
        y += 5.5;
    }
    title.hline(42, 1);
    rep.add(title);

    // A one-class sheet has a single cell, so it takes all the width left after the number and
    // name columns.
    const qreal signature = ContentWidth - NumberWidth - NameWidth;
    Band header(Band::Kind::Header, 7);
    header.text({0, 0, NumberWidth, 7}, QStringLiteral("Lp."), font(8), Centred);
    header.text({NumberWidth, 0, NameWidth, 7}, QStringLiteral("Uczestnik"), font(8), Centred);
    header.text({NumberWidth + NameWidth, 0, signature, 7}, QStringLiteral("Podpis"), font(8), Centred);
    header.hline(0);
    rules(header, {0, NumberWidth, NumberWidth + NameWidth, ContentWidth});
    rep.add(header);
    for (int p = 0; p < book.participants().size(); ++p)
        rep.add(participantRow(book, p, {cls}, signature));

    Band summary(Band::Kind::Summary, 24);
    summary.text({0, 8, 60, 6}, QStringLiteral("Obecnych: ") + QString::number(book.presentAt(cls)), font(10));
    summary.text({ContentWidth - 80, 8, 80, 6}, QStringLiteral("Podpis prowadzącego"), font(10), Qt::AlignHCenter);
    summary.hline(20, 0.5, ContentWidth - 80, ContentWidth);
    rep.add(summary);
    return rep;
}

report::Report CycleAttendanceSheet(const AttendanceBook& book)
{
    report::Report rep;
    rep.title = QStringLiteral("Lista obecności - ") + book.cycleName();
    const QVector<AttendanceClass>& classes = book.classes();

    Band title(Band::Kind::Title, 26);
    title.text({0, 0, ContentWidth, 8}, QStringLiteral("Lista obecności"), font(14, true), Qt::AlignHCenter);
    title.text({0, 9, ContentWidth, 6}, book.cycleName(), font(12, true), Qt::AlignHCenter, true);
    title.hline(16, 1);
    QString period;
    // An empty cycle prints no period; otherwise the first and last classes' dates, in the book's
    // order.
    if (!classes.isEmpty())
        period = dateText(classes.first().date) + QStringLiteral(" - ") + dateText(classes.last().date);
    title.text({0, 18, 120, 5.5}, book.cyclePlace(), font(10));
    title.text({120, 18, ContentWidth - 120, 5.5},
               QStringLiteral("Zajęć: ") + QString::number(classes.size()) + QStringLiteral("   ") + period, font(10),
               Qt::AlignRight);
    rep.add(title);

    // The width is fixed by the full per-page count, so a shorter last block leaves the right of
    // the page empty rather than widening its cells.
    const qreal cellWidth = (ContentWidth - NumberWidth - NameWidth) / SheetClassesPerPage;
    // Rounds up, with at least one block so an empty cycle still prints the header and the names;
    // e.g. 25 classes at 10 per page give (25 + 9) / 10 = 3 blocks.
    const int blocks = qMax(1, int((classes.size() + SheetClassesPerPage - 1) / SheetClassesPerPage));
    for (int b = 0; b < blocks; ++b) {
        QList<int> block;
        for (int c = b * SheetClassesPerPage; c < qMin(int(classes.size()), (b + 1) * SheetClassesPerPage); ++c)
            block << c;
        Band header(Band::Kind::Header, 18);
        header.newPage = b > 0;
        // The range line appears only with several blocks, so block.first() is never called on the
        // empty block of an empty cycle.
        if (blocks > 1)
            header.text(
                {0, 0, ContentWidth, 5},
                QStringLiteral("Zajęcia %1 - %2 z %3").arg(block.first() + 1).arg(block.last() + 1).arg(classes.size()),
                font(8), Qt::AlignRight);
        header.text({0, 6, NumberWidth, 12}, QStringLiteral("Lp."), font(8), Centred);
        header.text({NumberWidth, 6, NameWidth, 12}, QStringLiteral("Uczestnik"), font(8), Centred);
        QList<qreal> xs{0, NumberWidth, NumberWidth + NameWidth};
        for (int i = 0; i < block.size(); ++i) {
            const AttendanceClass& c = classes.at(block.at(i));
            const qreal x = NumberWidth + NameWidth + i * cellWidth;
            header.text({x, 6.5, cellWidth, 5}, dateText(c.date), font(7, true), Qt::AlignHCenter);
            header.text({x, 11.5, cellWidth, 5},
                        c.start.isValid() ? c.start.toString(QStringLiteral("hh:mm")) : QString(), font(7),
                        Qt::AlignHCenter);
            xs << x + cellWidth;
        }
        header.hline(6, 0.5, 0, xs.last());
        for (const qreal x : xs)
            header.vline(x).rect.setTop(6);
        header.hline(0, 0.5, 0, xs.last()).atBottom = true;
        rep.add(header);
        for (int p = 0; p < book.participants().size(); ++p)
            rep.add(participantRow(book, p, block, cellWidth));
    }
    return rep;
}

void PrintAttendanceSheet(int cycleId, int classId, int mode)
{
    if (cycleId <= 0)
        return;
    report::Report rep;
    try {
        DM().ensureOpen();
        const AttendanceBook book = AttendanceBook::load(DM().DB_Corvex, cycleId);
        // When no class has `classId`, cls stays -1.
        int cls = -1;
        for (int c = 0; c < book.classes().size(); ++c) {
            if (book.classes().at(c).id == classId)
                cls = c;
        }
        // A positive id that is not in the cycle prints nothing; an id of zero or less prints the
        // whole cycle.
        if (classId > 0 && cls < 0)
            return;
        rep = cls >= 0 ? ClassAttendanceSheet(book, cls) : CycleAttendanceSheet(book);
    } catch (const db::DbError& e) {
        Msg::error(e.text());
        return;
    }
    // Delivery runs outside the try block, so a DbError it throws is not caught here.
    DeliverReport(rep, mode, rep.title);
}

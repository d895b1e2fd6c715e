/*
 * Draws a week or month grid of scheduled classes and hosts it in a window with navigation,
 * filters and calendar-file export. The window queries the shown date range through a
 * worker-loaded model and fetches more until every row is in. It builds the class list, computes
 * clashes over all of it and passes the filtered subset to the view. The view turns classes into
 * pixel blocks in `layoutBlocks`, which must run again after each content change or resize, before
 * painting, hit-testing or tooltips use them. Double-clicks go back to the window, which opens the
 * editor and reloads after a save.
 */
#include "training/calendar.h"

#include "core/clock.h"
#include "db/datamodule.h"
#include "db/listquery.h"
#include "services/calendarfile.h"
#include "services/launchers.h"
#include "services/listwindow.h"
#include "services/modulewindows.h"
#include "ui/messages.h"
#include "ui/querymodel.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>

namespace {

const QColor ClashRed(220, 0, 0);
const QColor GridLine(220, 220, 220);
const QColor HourLine(190, 190, 190);
constexpr int HeaderHeight = 36;
constexpr int UntimedBand = 20;
constexpr int Gutter = 58;

QColor cycleColour(int cycleId)
{
    // Hue is (cycleId·47) mod 360, so neighbouring ids get clearly different colours, e.g. 3 → 141
    // and 8 → 376 mod 360 = 16. The unsigned cast keeps the hue non-negative. Low saturation and
    // high value give a pale fill under black text.
    return QColor::fromHsv(int((quint32(cycleId) * 47u) % 360u), 55, 245);
}

QString hm(const QTime& t)
{
    return t.toString(QStringLiteral("HH:mm"));
}

QString dayCaption(const QDate& d)
{
    return QLocale().toString(d, QStringLiteral("ddd dd.MM"));
}

} // namespace

// --- CalendarView ------------------------------------------------------------

CalendarView::CalendarView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CalendarView"));
    setMinimumSize(600, 400);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Opaque painting means `paintEvent` must cover the whole widget itself, which it does with
    // the base fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CalendarView::setContent(Mode mode, const QDate& first, const QList<ScheduledClass>& classes,
                              const QHash<int, QList<Clash>>& clashes)
{
    m_mode = mode;
    m_first = first;
    m_classes = classes;
    m_clashes = clashes;
    layoutBlocks();
    update();
}

QRect CalendarView::weekArea() const
{
    // The timed grid sits right of the hour gutter and below both the day captions and the untimed
    // band. The −1 keeps the bottom and right lines inside the widget.
    return QRect(Gutter, HeaderHeight + UntimedBand, width() - Gutter - 1, height() - HeaderHeight - UntimedBand - 1);
}

QRect CalendarView::dayColumn(int day) const
{
    const QRect area = weekArea();
    // Each edge is computed from the full width, so columns tile without gaps even when the width
    // is not divisible by 7. For a width of 703, column 0 spans 0–100 and column 6 spans 602–703.
    const int x0 = area.left() + area.width() * day / 7;
    const int x1 = area.left() + area.width() * (day + 1) / 7;
    return QRect(x0, area.top(), x1 - x0, area.height());
}

int CalendarView::yOf(const QTime& time) const
{
    const QRect area = weekArea();
    // Minutes after FirstHour are clamped to the 0–900 window, so times outside 7:00–22:00 stick
    // to the top or bottom edge. For an area 600 px high, 12:30 gives 330 min and y = top +
    // 600·330/900 = top + 220.
    const int minutes = qBound(0, time.hour() * 60 + time.minute() - FirstHour * 60, (LastHour - FirstHour) * 60);
    return area.top() + area.height() * minutes / ((LastHour - FirstHour) * 60);
}

// Rebuilds `m_blocks` (index into `m_classes` plus pixel rect) and the month overflow counts.
// Classes dated outside the `dayCount()` days from `m_first` are dropped.
void CalendarView::layoutBlocks()
{
    m_blocks.clear();
    m_hidden.clear();
    if (!m_first.isValid())
        return;
    QHash<int, QList<int>> byDay;
    for (int i = 0; i < m_classes.size(); ++i) {
        const qint64 day = m_first.daysTo(m_classes[i].date);
        if (day >= 0 && day < dayCount())
            byDay[int(day)].append(i);
    }
    // Week layout: untimed classes split the band under each day caption evenly, and timed classes
    // are packed into lanes per overlap cluster.
    if (m_mode == Mode::Week) {
        for (auto it = byDay.cbegin(); it != byDay.cend(); ++it) {
            const QRect column = dayColumn(it.key());
            QList<int> timed, untimed;
            for (int i : it.value())
                (m_classes[i].isTimed() ? timed : untimed).append(i);
            // Classes without times share the band under the day's caption.
            for (int k = 0; k < untimed.size(); ++k) {
                const int x0 = column.left() + column.width() * k / untimed.size();
                const int x1 = column.left() + column.width() * (k + 1) / untimed.size();
                m_blocks.append({untimed[k], QRect(x0 + 1, HeaderHeight + 2, x1 - x0 - 2, UntimedBand - 4)});
            }
            // Overlapping classes side by side: each cluster of overlapping
            // classes gets as many lanes as it needs at once.
            std::sort(timed.begin(), timed.end(), [this](int a, int b) {
                // Ties on start are broken by id so the lane assignment, and thus the picture, is
                // the same on every layout.
                return m_classes[a].start != m_classes[b].start ? m_classes[a].start < m_classes[b].start
                                                                : m_classes[a].id < m_classes[b].id;
            });
            int k = 0;
            while (k < timed.size()) {
                QList<int> cluster{timed[k]};
                QTime clusterEnd = m_classes[timed[k]].end;
                int n = k + 1;
                // A cluster grows while the next start lies before the running maximum end. A
                // class starting exactly when another ends does not join, because the comparison
                // is strict.
                while (n < timed.size() && m_classes[timed[n]].start < clusterEnd) {
                    cluster.append(timed[n]);
                    clusterEnd = qMax(clusterEnd, m_classes[timed[n]].end);
                    ++n;
                }
                QList<QTime> laneEnds;
                QList<int> lanes;
                for (int i : cluster) {
                    int lane = 0;
                    // First-fit lanes: each class takes the lowest lane already free at its start.
                    // For A 8–10, B 9–11 and C 10–12, A gets lane 0, B gets lane 1 and C reuses
                    // lane 0, giving two half-width lanes.
                    while (lane < laneEnds.size() && m_classes[i].start < laneEnds[lane])
                        ++lane;
                    if (lane == laneEnds.size())
                        laneEnds.append(m_classes[i].end);
                    else
                        laneEnds[lane] = m_classes[i].end;
                    lanes.append(lane);
                }
                for (int c = 0; c < cluster.size(); ++c) {
                    const ScheduledClass& cls = m_classes[cluster[c]];
                    // The whole cluster divides the column by its own lane count, so a class
                    // overlapping nothing keeps the full width.
                    const int x0 = column.left() + column.width() * lanes[c] / laneEnds.size();
                    const int x1 = column.left() + column.width() * (lanes[c] + 1) / laneEnds.size();
                    // The 6 px minimum keeps zero-length or clamped classes visible and clickable.
                    const int y0 = yOf(cls.start), y1 = qMax(yOf(cls.end), y0 + 6);
                    m_blocks.append({cluster[c], QRect(x0 + 1, y0 + 1, x1 - x0 - 3, y1 - y0 - 2)});
                }
                k = n;
            }
        }
        return;
    }
    // Month layout: the cell geometry must match `paintMonth` exactly, since the blocks are drawn
    // over the cells it paints.
    const int lineHeight = fontMetrics().height() + 2;
    // The half-height header holds the weekday names. With a height of 400, each of the six rows
    // is (400−18)/6 = 63 px.
    const int cellWidth = width() / 7, cellHeight = (height() - HeaderHeight / 2) / 6;
    for (auto it = byDay.cbegin(); it != byDay.cend(); ++it) {
        QList<int> day = it.value();
        std::sort(day.begin(), day.end(), [this](int a, int b) {
            return m_classes[a].start != m_classes[b].start ? m_classes[a].start < m_classes[b].start
                                                            : m_classes[a].id < m_classes[b].id;
        });
        // Day indexes map to a 7-column grid, e.g. day 9 goes to row 1, column 2.
        const int col = it.key() % 7, row = it.key() / 7;
        const QRect cell(col * cellWidth, HeaderHeight / 2 + row * cellHeight, cellWidth, cellHeight);
        // Lines that fit under the day-number line. With lineHeight 16 and a 63 px cell, room =
        // (63−16−2)/16 = 2.
        const int room = qMax(0, (cell.height() - lineHeight - 2) / lineHeight);
        // If not all classes fit, one line is left free for the "+N" note. With room 3 and 5
        // classes, 2 are drawn and 3 are hidden. With room 1 and 2 classes, none is drawn.
        const int drawn = day.size() <= room ? int(day.size()) : qMax(0, room - 1);
        for (int k = 0; k < drawn; ++k)
            m_blocks.append({day[k], QRect(cell.left() + 2, cell.top() + lineHeight + 1 + k * lineHeight,
                                           cell.width() - 4, lineHeight - 1)});
        if (drawn < day.size())
            m_hidden.insert(it.key(), int(day.size()) - drawn);
    }
}

void CalendarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Block rects are in pixels, so every size change needs a new layout.
    layoutBlocks();
}

void CalendarView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    if (m_mode == Mode::Week)
        paintWeek(p);
    else
        paintMonth(p);
}

void CalendarView::paintWeek(QPainter& p)
{
    const QRect area = weekArea();
    const QDate today = rt::today();
    // Half-hour grid, hour captions in the gutter.
    for (int half = 0; half <= (LastHour - FirstHour) * 2; ++half) {
        // Draws 31 lines for the 7:00–22:00 span, darker on whole hours.
        const int y = area.top() + area.height() * half / ((LastHour - FirstHour) * 2);
        p.setPen(half % 2 ? GridLine : HourLine);
        p.drawLine(Gutter, y, width(), y);
        // Only whole hours get a caption, and the last line (22:00) has none because no row
        // follows it.
        if (half % 2 == 0 && half < (LastHour - FirstHour) * 2) {
            p.setPen(palette().text().color());
            p.drawText(QRect(0, y, Gutter - 4, 16), Qt::AlignRight | Qt::AlignTop,
                       QStringLiteral("%1:00").arg(FirstHour + half / 2));
        }
    }
    p.setPen(palette().text().color());
    QFont small = font();
    small.setPointSize(qMax(6, font().pointSize() - 2));
    p.setFont(small);
    // Labels the untimed band in the gutter, in a font two points smaller but never below 6.
    p.drawText(QRect(0, HeaderHeight, Gutter - 3, UntimedBand), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("bez godz."));
    p.setFont(font());
    for (int day = 0; day < 7; ++day) {
        const QRect column = dayColumn(day);
        const QDate date = m_first.addDays(day);
        QRect head(column.left(), 0, column.width(), HeaderHeight);
        // Today's column header gets a pale yellow fill and a bold caption.
        p.fillRect(head, date == today ? QColor(255, 244, 200) : palette().window().color());
        p.setPen(HourLine);
        p.drawLine(column.left(), 0, column.left(), height());
        p.setPen(palette().text().color());
        QFont f = font();
        f.setBold(date == today);
        p.setFont(f);
        p.drawText(head, Qt::AlignCenter, dayCaption(date));
        p.setFont(font());
    }
    for (const Block& b : std::as_const(m_blocks))
        paintBlock(p, b, b.rect.height() < 2 * fontMetrics().height());
}

void CalendarView::paintMonth(QPainter& p)
{
    const int cellWidth = width() / 7, cellHeight = (height() - HeaderHeight / 2) / 6;
    const QDate today = rt::today();
    // `m_first` is the Monday on or before the 1st, at most six days earlier, so `m_first + 15`
    // always falls between the 10th and 16th of the shown month. That date decides which cells
    // belong to it.
    const QDate middle = m_first.addDays(15);
    p.setPen(palette().text().color());
    for (int col = 0; col < 7; ++col)
        p.drawText(QRect(col * cellWidth, 0, cellWidth, HeaderHeight / 2), Qt::AlignCenter,
                   QLocale().standaloneDayName(col + 1, QLocale::ShortFormat));
    // All 42 cells are painted whether or not they hold classes. Days of neighbouring months get
    // the window colour and grey numbers.
    for (int day = 0; day < 42; ++day) {
        const QDate date = m_first.addDays(day);
        const QRect cell((day % 7) * cellWidth, HeaderHeight / 2 + (day / 7) * cellHeight, cellWidth, cellHeight);
        p.fillRect(cell, date == today                    ? QColor(255, 244, 200)
                         : date.month() == middle.month() ? palette().base().color()
                                                          : palette().window().color());
        p.setPen(HourLine);
        p.drawRect(cell);
        QFont f = font();
        f.setBold(date == today);
        p.setFont(f);
        p.setPen(date.month() == middle.month() ? palette().text().color() : QColor(Qt::gray));
        p.drawText(cell.adjusted(3, 1, -3, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(date.day()));
        p.setFont(font());
        // `m_hidden` uses the same day index as this loop, so the "+N" note lands in the right
        // cell.
        if (const int hidden = m_hidden.value(day)) {
            p.setPen(palette().text().color());
            p.drawText(cell.adjusted(3, 0, -3, -2), Qt::AlignRight | Qt::AlignBottom,
                       QStringLiteral("+%1 więcej").arg(hidden));
        }
    }
    for (const Block& b : std::as_const(m_blocks))
        paintBlock(p, b, true);
}

void CalendarView::paintBlock(QPainter& p, const Block& block, bool compact)
{
    const ScheduledClass& c = m_classes[block.index];
    const bool clashing = m_clashes.contains(c.id);
    // Pen, brush, font and antialiasing changes below are all undone by the matching `restore` on
    // both exits.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(block.rect, cycleColour(c.cycleId));
    p.setPen(clashing ? QPen(ClashRed, 3) : QPen(QColor(120, 120, 120), 1));
    // The 3 px clash pen is inset by one pixel so its full width stays inside the block and does
    // not spill into a neighbour lane.
    p.drawRect(clashing ? block.rect.adjusted(1, 1, -1, -1) : block.rect.adjusted(0, 0, -1, -1));
    QRect text = block.rect.adjusted(clashing ? 4 : 3, clashing ? 2 : 1, clashing ? -4 : -3, -1);
    if (clashing) {
        // The marker: a red disc with "!" in the block's top right corner.
        const int d = qMin(14, qMin(block.rect.width(), block.rect.height()) - 4);
        if (d > 6) {
            const QRect disc(block.rect.right() - d - 3, block.rect.top() + 3, d, d);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setBrush(ClashRed);
            p.setPen(Qt::NoPen);
            p.drawEllipse(disc);
            QFont bold = font();
            bold.setBold(true);
            bold.setPointSize(qMax(6, font().pointSize() - 1));
            p.setFont(bold);
            p.setPen(Qt::white);
            p.drawText(disc, Qt::AlignCenter, QStringLiteral("!"));
            // Text stops two pixels left of the marker so it never runs under the disc.
            text.setRight(disc.left() - 2);
        }
    }
    // A block too narrow for a word shows its colour and frame only; the
    // tooltip tells the rest.
    if (text.width() < 18) {
        p.restore();
        return;
    }
    QFont small = font();
    small.setPointSize(qMax(6, font().pointSize() - 1));
    p.setFont(small);
    p.setPen(Qt::black);
    // An en dash joins start and end, followed by a space, for timed classes. The string is empty
    // otherwise.
    const QString times = c.isTimed() ? hm(c.start) + u'–' + hm(c.end) + u' ' : QString();
    if (compact) {
        const QString line =
            (m_mode == Mode::Month ? hm(c.start) + u' ' : times) + c.subject + QStringLiteral(" · ") + c.cycleName;
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(small).elidedText(line, Qt::ElideRight, text.width()));
    } else {
        // `trimmed` drops the trailing space of the time span. Optional lines are added only when
        // they have content.
        QStringList lines{times.trimmed(), c.subject, c.cycleName};
        if (!c.group.trimmed().isEmpty())
            lines << QStringLiteral("gr. ") + c.group.trimmed();
        if (!c.placeName.trimmed().isEmpty())
            lines << c.placeName.trimmed();
        if (!c.workerName.isEmpty())
            lines << c.workerName;
        const QFontMetrics fm(small);
        int y = text.top();
        for (const QString& line : std::as_const(lines)) {
            // Stops at the first line that would cross the block's bottom, so lines are never
            // clipped halfway.
            if (y + fm.height() > text.bottom() + 1)
                break;
            p.drawText(QRect(text.left(), y, text.width(), fm.height()), Qt::AlignLeft | Qt::AlignTop,
                       fm.elidedText(line, Qt::ElideRight, text.width()));
            y += fm.height();
        }
    }
    p.restore();
}

int CalendarView::classAt(const QPoint& pos) const
{
    // Walks backwards so that, where rects overlap, the block painted last (on top) wins.
    for (auto it = m_blocks.crbegin(); it != m_blocks.crend(); ++it)
        if (it->rect.contains(pos))
            return m_classes[it->index].id;
    return 0;
}

QRect CalendarView::rectOf(int id) const
{
    // Returns the first block of the class; an empty rect makes the tooltip ignore the area limit.
    for (const Block& b : m_blocks)
        if (m_classes[b.index].id == id)
            return b.rect;
    return {};
}

QString CalendarView::describe(int id) const
{
    for (const ScheduledClass& c : m_classes) {
        if (c.id != id)
            continue;
        QStringList lines{
            c.subject.isEmpty() ? QStringLiteral("(bez tematu)") : c.subject, QStringLiteral("Cykl: ") + c.cycleName,
            QStringLiteral("Data: ") + QLocale().toString(c.date, QLocale::ShortFormat) +
                (c.isTimed() ? QStringLiteral(", ") + hm(c.start) + u'–' + hm(c.end) : QStringLiteral(", bez godzin"))};
        if (!c.group.trimmed().isEmpty())
            lines << QStringLiteral("Grupa: ") + c.group.trimmed();
        if (!c.placeName.trimmed().isEmpty())
            lines << QStringLiteral("Miejsce: ") + c.placeName.trimmed();
        if (!c.workerName.isEmpty())
            lines << QStringLiteral("Prowadzący: ") + c.workerName;
        if (!c.devices.isEmpty()) {
            QStringList names;
            for (auto it = c.devices.cbegin(); it != c.devices.cend(); ++it)
                names << it.value().trimmed() + QStringLiteral(" (ID %1)").arg(it.key());
            lines << QStringLiteral("Urządzenia: ") + names.join(QStringLiteral(", "));
        }
        // The clash list comes from the full set given to `setContent`, so a clash with a class
        // outside the current filters is still listed.
        const QList<Clash> clashes = m_clashes.value(id);
        if (!clashes.isEmpty()) {
            lines << QStringLiteral("Kolizje:");
            for (const Clash& clash : clashes)
                lines << QStringLiteral("- ") + ClashText(clash);
        }
        return lines.join(u'\n');
    }
    return {};
}

void CalendarView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Ids are positive, and 0 means empty space, so the guard also skips double-clicks between
    // blocks.
    const int id = classAt(event->position().toPoint());
    if (id <= 0)
        return;
    for (const ScheduledClass& c : std::as_const(m_classes))
        if (c.id == id) {
            // The cycle id travels with the class id so the receiver can open the editor without
            // another lookup.
            emit classActivated(id, c.cycleId);
            return;
        }
}

bool CalendarView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // The tooltip is bound to the block's rect so it hides once the pointer leaves that block.
        // Returning true stops the default tooltip handling.
        auto* help = static_cast<QHelpEvent*>(event);
        const int id = classAt(help->pos());
        if (id > 0)
            QToolTip::showText(help->globalPos(), describe(id), this, rectOf(id));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// --- ClassCalendar -------------------------------------------------------------

ClassCalendar::ClassCalendar(QWidget* parent)
    : QWidget(parent), m_view(new CalendarView(this)), m_model(new QueryModel(&DM().DB_Corvex, this)),
      m_date(rt::today())
{
    setObjectName(QStringLiteral("ClassCalendar"));
    setWindowTitle(QStringLiteral("Kalendarz zajęć"));
    // Rows are read by the model off the window's thread. Results arrive through the `loaded` and
    // `fetched` signals connected below.
    m_model->setLoading(QueryModel::Loading::Worker);
    // A month of the whole office comes in one batch.
    m_model->setBatchSize(5000);

    // `autoDefault` is off so Enter in the date editor does not press a navigation button.
    auto button = [this](const char* name, const QString& text, const QString& hint = {}) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* previous =
        button("PrevBtn", QStringLiteral("◀ Poprzedni"), QStringLiteral("Poprzedni tydzień / miesiąc"));
    QPushButton* today = button("TodayBtn", QStringLiteral("Dziś"));
    QPushButton* next = button("NextBtn", QStringLiteral("Następny ▶"), QStringLiteral("Następny tydzień / miesiąc"));
    m_chooser = new QDateEdit(m_date, this);
    m_chooser->setObjectName(QStringLiteral("DateChooser"));
    m_chooser->setCalendarPopup(true);
    m_chooser->setToolTip(QStringLiteral("Przejdź do dnia"));
    m_week = button("WeekBtn", QStringLiteral("Tydzień"));
    m_month = button("MonthBtn", QStringLiteral("Miesiąc"));
    m_week->setCheckable(true);
    m_month->setCheckable(true);
    // Week is the initial mode, matching the `m_mode` default.
    m_week->setChecked(true);
    QPushButton* refresh = button("RefreshBtn", QStringLiteral("Odśwież"));
    m_range = new QLabel(this);
    m_range->setObjectName(QStringLiteral("RangeLabel"));
    QFont big = m_range->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 2);
    m_range->setFont(big);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusLabel"));

    auto filter = [this](const char* name, const QString& hint, int width) {
        auto* list = new QComboBox(this);
        list->setObjectName(QString::fromLatin1(name));
        list->setToolTip(hint);
        list->setMinimumWidth(width);
        list->setMaximumWidth(width * 3);
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // Each filter's first item is its "all" caption with data 0. `shownClasses` treats 0, or
        // index 0 for groups, as no filter.
        list->addItem(hint, 0);
        return list;
    };
    m_worker = filter("WorkerFilter", QStringLiteral("Wszyscy prowadzący"), 120);
    m_place = filter("PlaceFilter", QStringLiteral("Wszystkie miejsca"), 110);
    m_group = filter("GroupFilter", QStringLiteral("Wszystkie grupy"), 80);
    m_cycle = filter("CycleFilter", QStringLiteral("Wszystkie cykle"), 130);
    m_device = filter("DeviceFilter", QStringLiteral("Wszystkie urządzenia"), 110);
    m_export = button("ExportIcsBtn", QStringLiteral("Eksportuj do kalendarza (.ics)"),
                      QStringLiteral("Zajęcia wybranego prowadzącego jako plik kalendarza"));
    // Export stays disabled until an instructor with a positive id is chosen.
    m_export->setEnabled(false);

    auto* navigation = new QHBoxLayout;
    navigation->addWidget(previous);
    navigation->addWidget(today);
    navigation->addWidget(next);
    navigation->addWidget(m_chooser);
    navigation->addSpacing(12);
    navigation->addWidget(m_range, 1);
    navigation->addWidget(m_status);
    navigation->addSpacing(12);
    navigation->addWidget(m_week);
    navigation->addWidget(m_month);
    navigation->addWidget(refresh);
    auto* filters = new QHBoxLayout;
    for (auto [caption, list] :
         {std::pair{QStringLiteral("Prowadzący"), m_worker}, std::pair{QStringLiteral("Miejsce"), m_place},
          std::pair{QStringLiteral("Grupa"), m_group}, std::pair{QStringLiteral("Cykl"), m_cycle},
          std::pair{QStringLiteral("Urządzenie"), m_device}}) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(list);
        filters->addWidget(label);
        filters->addWidget(list, 1);
        filters->addSpacing(4);
    }
    filters->addWidget(m_export);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(navigation);
    layout->addLayout(filters);
    layout->addWidget(m_view, 1);
    const QList<QWidget*> order{previous, today,   next,    m_chooser, m_week,   m_month,  refresh,
                                m_worker, m_place, m_group, m_cycle,   m_device, m_export, m_view};
    // Chains the widgets into one keyboard order: navigation first, then filters, then the grid.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    resize(1200, 760);

    connect(previous, &QPushButton::clicked, this, [this] { step(-1); });
    connect(next, &QPushButton::clicked, this, [this] { step(1); });
    connect(today, &QPushButton::clicked, this, [this] { setDate(rt::today()); });
    // `setDate` blocks this signal while it writes the chooser, so programmatic changes do not
    // loop back here.
    connect(m_chooser, &QDateEdit::dateChanged, this, [this](const QDate& d) { setDate(d); });
    connect(m_week, &QPushButton::clicked, this, [this] { setMode(CalendarView::Mode::Week); });
    connect(m_month, &QPushButton::clicked, this, [this] { setMode(CalendarView::Mode::Month); });
    connect(refresh, &QPushButton::clicked, this, &ClassCalendar::reload);
    for (QComboBox* list : {m_worker, m_place, m_group, m_cycle, m_device})
        connect(list, &QComboBox::currentIndexChanged, this, &ClassCalendar::applyFilters);
    connect(m_worker, &QComboBox::currentIndexChanged, this,
            [this] { m_export->setEnabled(m_worker->currentData().toInt() > 0); });
    connect(m_export, &QPushButton::clicked, this, &ClassCalendar::exportInstructor);
    connect(m_model, &QueryModel::loaded, this, &ClassCalendar::rowsArrived);
    // Each further batch re-enters `rowsArrived`, which keeps fetching until the model reports all
    // rows.
    connect(m_model, &QueryModel::fetched, this, [this] { rowsArrived(true); });
    connect(m_view, &CalendarView::classActivated, this, &ClassCalendar::openClass);
    // Sets the range caption before the first load so the header is never blank.
    updateCaption();
}

ClassCalendar::~ClassCalendar() = default;

void ClassCalendar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Filling the filters and the first query happen only on the first show; later shows keep the
    // loaded data.
    if (m_filled)
        return;
    m_filled = true;
    fillFilters();
    reload();
}

void ClassCalendar::fillFilters()
{
    // All five lists are filled inside one `guarded` call. Each list is given its current "all"
    // caption so item 0 keeps it.
    ListWindow::guarded([this] {
        const auto id = [](const char* field) {
            return [name = QString::fromLatin1(field)](const db::Query& row) { return row.value(name); };
        };
        ListWindow::fillList(
            m_worker, m_worker->itemText(0),
            ListQuery(QStringLiteral("Select ID_PERSONS,PNAME,PSURNAME From PERSONS Where INSTRUCTOR=1"))
                .line(QStringLiteral("Order By PSurname, PName")),
            [](const db::Query& row) {
                return row.asString(QStringLiteral("PNAME")) + u' ' + row.asString(QStringLiteral("PSURNAME"));
            },
            id("ID_PERSONS"), 0);
        ListWindow::fillList(
            m_place, m_place->itemText(0),
            ListQuery(QStringLiteral("Select ID_TrPlace,PlName,PlCity From TrPlace Order By PlName, PlCity")),
            [](const db::Query& row) {
                const QString city = row.asString(QStringLiteral("PLCITY"));
                return row.asString(QStringLiteral("PLNAME")) +
                       (city.isEmpty() ? QString() : QStringLiteral(" - ") + city);
            },
            id("ID_TRPLACE"), 0);
        // Groups are plain texts with no ids, so the group filter compares by text.
        ListWindow::fillTexts(m_group, m_group->itemText(0),
                              ListQuery(QStringLiteral("Select Distinct ClassGroup From TrSub Where ClassGroup<>''")));
        ListWindow::fillList(
            m_cycle, m_cycle->itemText(0),
            ListQuery(QStringLiteral("Select ID_Tr,TrName,DATE_START From Training Order By DATE_START Desc, TrName")),
            [](const db::Query& row) {
                const QDate start = row.asDate(QStringLiteral("DATE_START"));
                return row.asString(QStringLiteral("TRNAME")) +
                       (start.isValid() ? QStringLiteral(" (") + QLocale().toString(start, QLocale::ShortFormat) + u')'
                                        : QString());
            },
            id("ID_TR"), 0);
        ListWindow::fillList(
            m_device, m_device->itemText(0),
            ListQuery(
                QStringLiteral("Select ID_Device,Brand,Model,Serial From Device Order By Brand, Model, ID_Device")),
            [this](const db::Query& row) {
                QString text = row.asString(QStringLiteral("BRAND")) + u' ' + row.asString(QStringLiteral("MODEL"));
                // Also records the brand-and-model name per device id. `finishLoad` uses these
                // names for each class's devices, so this list must be filled before loads that
                // need names.
                m_deviceNames.insert(row.asInt(QStringLiteral("ID_DEVICE")), text.trimmed());
                const QString serial = row.asString(QStringLiteral("SERIAL"));
                if (!serial.isEmpty())
                    text += QStringLiteral(" (") + serial + u')';
                return text.trimmed() + QStringLiteral(" [ID %1]").arg(row.asInt(QStringLiteral("ID_DEVICE")));
            },
            id("ID_DEVICE"), 0);
    });
}

void ClassCalendar::setMode(CalendarView::Mode mode)
{
    // Both check states are set even when the mode is unchanged, because a click on a checkable
    // button flips it and would otherwise uncheck the active mode.
    m_week->setChecked(mode == CalendarView::Mode::Week);
    m_month->setChecked(mode == CalendarView::Mode::Month);
    if (mode == m_mode)
        return;
    m_mode = mode;
    updateCaption();
    reload();
}

void ClassCalendar::setDate(const QDate& date)
{
    if (!date.isValid())
        return;
    // The old start is taken before `m_date` changes so it can be compared with the new range.
    const QDate oldStart = rangeStart();
    m_date = date;
    {
        const QSignalBlocker block(m_chooser);
        m_chooser->setDate(date);
    }
    updateCaption();
    // A reload happens only when the range moves. Moving from Tuesday to Friday in the same week,
    // or within the same month in month mode, just redraws the caption.
    if (rangeStart() != oldStart || !m_filled)
        reload();
}

void ClassCalendar::step(int direction)
{
    // `addMonths` clamps the day, so stepping one month from the 31st of January lands on the last
    // day of February.
    setDate(m_mode == CalendarView::Mode::Week ? m_date.addDays(7 * direction) : m_date.addMonths(direction));
}

QDate ClassCalendar::rangeStart() const
{
    if (m_mode == CalendarView::Mode::Week)
        return m_date.addDays(1 - m_date.dayOfWeek());
    const QDate first(m_date.year(), m_date.month(), 1);
    // The month grid starts on the Monday on or before the 1st. If the 1st is a Wednesday, the
    // grid starts two days earlier.
    return first.addDays(1 - first.dayOfWeek());
}

QDate ClassCalendar::rangeEnd() const
{
    // 41 more days gives six full weeks. A month needs at most 6 leading days plus 31, which is
    // 37.
    return rangeStart().addDays(m_mode == CalendarView::Mode::Week ? 6 : 41);
}

void ClassCalendar::updateCaption()
{
    const QLocale locale;
    if (m_mode == CalendarView::Mode::Week)
        m_range->setText(locale.toString(rangeStart(), QLocale::ShortFormat) + QStringLiteral(" – ") +
                         locale.toString(rangeEnd(), QLocale::ShortFormat));
    else
        m_range->setText(locale.standaloneMonthName(m_date.month()) + u' ' + QString::number(m_date.year()));
}

void ClassCalendar::reload()
{
    // Before the first show has filled the filters there is nothing to load into, so the query is
    // deferred to `showEvent`.
    if (!isVisible() && !m_filled)
        return;
    const ListQuery statement = ScheduledClassesQuery(rangeStart(), rangeEnd());
    m_status->setText(QStringLiteral("Wczytywanie…"));
    m_model->setQuery(statement.sql(), statement.params());
}

bool ClassCalendar::isLoading() const
{
    return m_model->isLoading();
}

void ClassCalendar::rowsArrived(bool ok)
{
    // A failed read leaves the previous classes on screen; only the status text changes.
    if (!ok) {
        m_status->setText(QStringLiteral("Błąd odczytu"));
        return;
    }
    // Asks for the next batch and waits. The view is rebuilt only once the whole range is in.
    if (!m_model->allFetched()) {
        m_model->fetchMore();
        return;
    }
    finishLoad();
}

void ClassCalendar::finishLoad()
{
    m_classes.clear();
    m_classes.reserve(m_model->rowCount());
    for (int row = 0; row < m_model->rowCount(); ++row) {
        ScheduledClass c = ReadScheduledClass([this, row](const QString& field) { return m_model->value(row, field); });
        // Replaces each device value with the name from the device filter; unknown ids get an
        // empty name.
        for (auto it = c.devices.begin(); it != c.devices.end(); ++it)
            it.value() = m_deviceNames.value(it.key());
        m_classes.append(c);
    }
    // Clashes are computed over the whole range before filtering, so a class stays marked even
    // when its counterpart is filtered out.
    m_clashes = ClashesAmong(m_classes);
    applyFilters();
    emit loaded();
}

QList<ScheduledClass> ClassCalendar::shownClasses() const
{
    const int worker = m_worker->currentData().toInt();
    const int place = m_place->currentData().toInt();
    // Index 0 is the "all" entry. Any other entry is matched by its text against the class's
    // trimmed group.
    const QString group = m_group->currentIndex() > 0 ? m_group->currentText() : QString();
    const int cycle = m_cycle->currentData().toInt();
    const int device = m_device->currentData().toInt();
    QList<ScheduledClass> shown;
    for (const ScheduledClass& c : m_classes) {
        // A class is kept only if it passes every active filter. The device filter needs the
        // device id among the class's devices.
        if ((worker > 0 && c.workerId != worker) || (place > 0 && c.placeId != place) ||
            (!group.isEmpty() && c.group.trimmed() != group) || (cycle > 0 && c.cycleId != cycle) ||
            (device > 0 && !c.devices.contains(device)))
            continue;
        shown.append(c);
    }
    return shown;
}

void ClassCalendar::applyFilters()
{
    const QList<ScheduledClass> shown = shownClasses();
    int clashing = 0;
    for (const ScheduledClass& c : shown)
        clashing += m_clashes.contains(c.id) ? 1 : 0;
    // The view gets the range start computed from the current mode and date, so its columns line
    // up with the loaded range.
    m_view->setContent(m_mode, rangeStart(), shown, m_clashes);
    m_status->setText(clashing ? QStringLiteral("Zajęć: %1, w tym kolidujących: %2").arg(shown.size()).arg(clashing)
                               : QStringLiteral("Zajęć: %1").arg(shown.size()));
}

void ClassCalendar::openClass(int id, int cycleId)
{
    // A positive result from the editor means a change was saved, so the range is read again to
    // show it and update the clashes.
    if (EditClassEntry(false, id, cycleId) > 0)
        reload();
}

void ClassCalendar::exportInstructor()
{
    const int worker = m_worker->currentData().toInt();
    if (worker <= 0)
        return;
    // The combo text becomes part of the exported calendar's title and name.
    const QString name = m_worker->currentText();
    ListWindow::guarded([&] {
        ExportCalendar(InstructorClasses(worker), QStringLiteral("Zajęcia – ") + name,
                       QStringLiteral("Zajęcia ") + name);
    });
}

void ShowClassCalendar()
{
    // `ShowModuleWindow` gets the window key and a factory that builds a new calendar when needed.
    ShowModuleWindow(
        QStringLiteral("ClassCalendar"), [] { return new ClassCalendar; }, false);
}

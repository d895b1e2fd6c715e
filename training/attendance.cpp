/*
 * Implements the attendance grid of one training cycle. AttendanceModel shows an AttendanceBook as
 * a table: column 0 holds the participant's name, the next three hold the totals, then there is
 * one column per class, and a final row counts those present per class. Edit_Attendance wraps the
 * model in a modal dialog whose keys are taken from the grid by an event filter. Each edit goes
 * through apply, which changes the in-memory book, records one undo step, then refreshes the
 * model, the summary and the note field. save writes the book and drops the undo history.
 * ShowAttendance checks permissions and takes the cycle lock, opening the window read-only when
 * the lock is not obtained.
 */
#include "training/attendance.h"

#include "db/datamodule.h"
#include "db/dberror.h"
#include "services/confirmations.h"
#include "services/launchers.h"
#include "services/locks.h"
#include "services/permissions.h"
#include "ui/messages.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Width of a class column of the grid, in pixels.
constexpr int ClassColumnWidth = 110;

const QColor Silver(192, 192, 192);
const QColor PresentColour(200, 235, 200);
const QColor AbsentColour(245, 205, 205);
// The totals sit in columns 1..TotalColumns, right after the name column, and the class columns
// start after them. Every column mapping below depends on this count.
constexpr int TotalColumns = 3; // classes attended, hours, percent

// Shows hours with two decimals only when the minutes are not whole hours: 90 gives 1.50 (with the
// locale's decimal sign), and 120 gives 2.
QString hoursText(int minutes)
{
    return QLocale().toString(minutes / 60.0, 'f', minutes % 60 ? 2 : 0);
}

// Gives empty for a class without a start time, otherwise a range such as 08:00–09:30.
QString timeRange(const AttendanceClass& c)
{
    if (!c.start.isValid())
        return {};
    return c.start.toString(QStringLiteral("hh:mm")) + QStringLiteral("–") + c.end.toString(QStringLiteral("hh:mm"));
}

} // namespace

// --- Model --------------------------------------------------------------------

AttendanceModel::AttendanceModel(AttendanceBook* book, QObject* parent) : QAbstractTableModel(parent), m_book(book) {}

int AttendanceModel::rowCount(const QModelIndex& parent) const
{
    // One row per participant plus the final row of counts.
    return parent.isValid() ? 0 : int(m_book->participants().size()) + 1;
}

int AttendanceModel::columnCount(const QModelIndex& parent) const
{
    // For example, 5 classes give 1 + 5 + 3 = 9 columns.
    return parent.isValid() ? 0 : 1 + int(m_book->classes().size()) + TotalColumns;
}

int AttendanceModel::participantOf(const QModelIndex& index) const
{
    // The final counts row has index participants().size(), so it maps to -1 like an invalid
    // index.
    return index.isValid() && index.row() < m_book->participants().size() ? index.row() : -1;
}

int AttendanceModel::classOf(const QModelIndex& index) const
{
    // With three totals, column 4 maps to class 0. Columns 0..3 go negative and, like columns past
    // the last class, map to -1.
    const int c = index.isValid() ? index.column() - 1 - TotalColumns : -1;
    return c >= 0 && c < m_book->classes().size() ? c : -1;
}

QModelIndex AttendanceModel::cellIndex(int participant, int cls) const
{
    // The inverse of participantOf and classOf: participant 0 with class 0 gives grid cell (0, 4).
    return index(participant, cls + 1 + TotalColumns);
}

void AttendanceModel::refresh()
{
    // Signals every cell as changed, because one mark affects its row's totals and its column's
    // count as well as its own cell. The row and column counts stay the same.
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

QVariant AttendanceModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int p = participantOf(index);
    const int c = classOf(index);
    // Used only in the totals columns 1..3, where it is 0..2. Class columns return before it is
    // read.
    const int total = index.column() - 1; // 0..2 in the totals
    if (p < 0) {
        // The last row: the number present per class.
        if (role == Qt::DisplayRole) {
            if (index.column() == 0)
                return QStringLiteral("Obecnych");
            if (c >= 0)
                return m_book->presentAt(c);
        }
        if (role == Qt::FontRole) {
            QFont f;
            f.setBold(true);
            return f;
        }
        if (role == Qt::TextAlignmentRole && index.column() > 0)
            return int(Qt::AlignCenter);
        return {};
    }
    const AttendanceParticipant& person = m_book->participants().at(p);
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 0)
            return person.name;
        if (c >= 0) {
            const AttendanceMark m = m_book->mark(p, c);
            const QString note = m.note.isEmpty() ? QString() : QStringLiteral(" *");
            if (m.state == AttendanceMark::State::Present)
                return QStringLiteral("✓ ") + QString::number(m.minutes) + note;
            if (m.state == AttendanceMark::State::Absent)
                return QStringLiteral("nb") + note;
            // A cell without a mark shows just "*" if it has a note, otherwise nothing.
            return note.trimmed();
        }
        if (total == 0)
            return m_book->attendedClasses(p);
        if (total == 1)
            return hoursText(m_book->attendedMinutes(p));
        // Total index 2 is the percent column.
        return PercentText(m_book->percent(p));
    case Qt::ToolTipRole:
        if (c >= 0)
            return m_book->mark(p, c).note;
        // Outside class cells, the tooltip flags a participant who has resigned.
        if (person.resigned)
            return QStringLiteral("Rezygnacja");
        return {};
    case Qt::BackgroundRole:
        // A resigned participant's whole row is silver, overriding the present and absent colours.
        if (person.resigned)
            return Silver;
        if (c >= 0) {
            const AttendanceMark::State s = m_book->mark(p, c).state;
            if (s == AttendanceMark::State::Present)
                return PresentColour;
            if (s == AttendanceMark::State::Absent)
                return AbsentColour;
        }
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == 0 ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
    default:
        return {};
    }
}

QVariant AttendanceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // The participants are numbered; the row of the numbers present is not.
        if (role == Qt::DisplayRole)
            return section < m_book->participants().size() ? QVariant(section + 1) : QVariant(QString());
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    const int cls = section - 1 - TotalColumns;
    if (cls >= 0 && cls < m_book->classes().size() && (role == Qt::DisplayRole || role == Qt::ToolTipRole)) {
        const AttendanceClass& c = m_book->classes().at(cls);
        QString subject = c.subject;
        if (role == Qt::DisplayRole) {
            // A long subject is cut at its end to the class column (the
            // tooltip keeps it whole); the current column's header is bold.
            QFont bold = QGuiApplication::font();
            bold.setBold(true);
            // Elides with a bold font's metrics, so the text still fits when the header is drawn
            // bold. The 10 px subtracted from the column width leaves room for the header's
            // margins.
            subject = QFontMetrics(bold).elidedText(subject, Qt::ElideRight, ClassColumnWidth - 10);
        }
        // Three lines: the short date, the time range, then the subject.
        return QLocale().toString(c.date, QLocale::ShortFormat) + u'\n' + timeRange(c) + u'\n' + subject;
    }
    // For class sections, roles other than text and tooltip fall to the base class, as do sections
    // past the last class.
    if (role != Qt::DisplayRole || cls >= 0)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == 0)
        return QStringLiteral("Uczestnik");
    switch (section - 1) {
    case 0:
        return QStringLiteral("Zajęcia");
    case 1:
        return QStringLiteral("Godziny");
    default:
        return QStringLiteral("% godzin");
    }
}

// --- Window -------------------------------------------------------------------

Edit_Attendance::Edit_Attendance(int cycleId, bool readOnly, QWidget* parent)
    : QDialog(parent), m_cycleId(cycleId), m_readOnly(readOnly), m_book(AttendanceBook::load(DM().DB_Corvex, cycleId))
{
    setObjectName(QStringLiteral("Edit_Attendance"));
    setWindowTitle(QStringLiteral("Obecność na zajęciach - ") + m_book.cycleName() +
                   (readOnly ? QStringLiteral(" (tylko do odczytu)") : QString()));
    resize(1000, 600);

    m_model = new AttendanceModel(&m_book, this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("AttendanceGrid"));
    m_grid->setModel(m_model);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->horizontalHeader()->setDefaultSectionSize(ClassColumnWidth);
    m_grid->horizontalHeader()->resizeSection(0, 220);
    for (int i = 1; i <= TotalColumns; ++i)
        m_grid->horizontalHeader()->resizeSection(i, 72);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    // The grid's key presses go through eventFilter first, so Space, digits and Delete edit marks
    // instead of reaching the view's own handling.
    m_grid->installEventFilter(this);
    // Connected after setModel, because the view's selection model exists only once a model is
    // set.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { currentChanged(); });

    auto* noteLabel = new QLabel(QStringLiteral("Uwaga:"), this);
    m_note = new QLineEdit(this);
    m_note->setObjectName(QStringLiteral("NoteEdit"));
    m_note->setMaxLength(250);
    m_note->setReadOnly(readOnly);
    noteLabel->setBuddy(m_note);
    connect(m_note, &QLineEdit::editingFinished, this, [this] { noteEdited(); });
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("SummaryLabel"));

    m_allPresent = new QPushButton(QStringLiteral("Wszyscy obecni"), this);
    m_allPresent->setObjectName(QStringLiteral("AllPresentBtn"));
    m_allPresent->setEnabled(!readOnly);
    connect(m_allPresent, &QPushButton::clicked, this, [this] { allPresent(); });
    auto* hint = new QLabel(
        QStringLiteral("Spacja: obecny / nieobecny, cyfry: minuty, Delete: bez wpisu, Ctrl+Z: cofnij"), this);
    hint->setObjectName(QStringLiteral("KeysHint"));
    m_save = new QPushButton(QStringLiteral("Zapisz"), this);
    m_save->setObjectName(QStringLiteral("SaveBtn"));
    m_save->setVisible(!readOnly);
    // Disables auto-default on Zapisz, so Enter in the dialog does not save.
    m_save->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    auto* cancel = new QPushButton(QStringLiteral("Anuluj"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &Edit_Attendance::reject);

    auto* noteRow = new QHBoxLayout;
    noteRow->addWidget(noteLabel);
    noteRow->addWidget(m_note, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_allPresent);
    buttons->addWidget(hint, 1);
    buttons->addWidget(m_save);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(noteRow);
    layout->addWidget(m_summary);
    layout->addLayout(buttons);

    setTabOrder(m_grid, m_note);
    setTabOrder(m_note, m_allPresent);
    setTabOrder(m_allPresent, m_save);
    setTabOrder(m_save, cancel);
    // Starts on the first class cell of the first participant, but only when both exist. Otherwise
    // cellIndex would point at a missing cell.
    if (!m_book.participants().isEmpty() && !m_book.classes().isEmpty())
        m_grid->setCurrentIndex(m_model->cellIndex(0, 0));
    m_grid->setFocus();
    updateSummary();
}

Edit_Attendance::~Edit_Attendance() = default;

void Edit_Attendance::apply(const QList<std::pair<std::pair<int, int>, AttendanceMark>>& marks)
{
    if (m_readOnly)
        return;
    // Records the prior mark only for cells that setMark reports as changed. Re-applying an
    // identical mark therefore adds nothing, and a fully unchanged batch pushes no empty undo
    // step.
    QList<Change> step;
    for (const auto& [cell, mark] : marks) {
        const AttendanceMark before = m_book.mark(cell.first, cell.second);
        if (m_book.setMark(cell.first, cell.second, mark))
            step.append({cell.first, cell.second, before});
    }
    if (step.isEmpty())
        return;
    m_undo.append(step);
    m_model->refresh();
    updateSummary();
    // Reloads the note field from the current cell, since the change may have replaced its note.
    currentChanged();
}

void Edit_Attendance::toggleCurrent()
{
    const QModelIndex i = m_grid->currentIndex();
    const int p = m_model->participantOf(i);
    const int c = m_model->classOf(i);
    if (p < 0 || c < 0)
        return;
    AttendanceMark m = m_book.mark(p, c);
    const QString note = m.note;
    // A present mark becomes absent. An absent or empty cell becomes present with the mark that
    // AttendanceBook::present builds for that class. The note is carried over in both cases.
    m = m.state == AttendanceMark::State::Present ? AttendanceBook::absent()
                                                  : AttendanceBook::present(m_book.classes().at(c));
    m.note = note;
    m_typed.clear();
    apply({{{p, c}, m}});
}

void Edit_Attendance::typeDigit(int digit)
{
    const QModelIndex i = m_grid->currentIndex();
    const int p = m_model->participantOf(i);
    const int c = m_model->classOf(i);
    if (p < 0 || c < 0)
        return;
    // A number holds at most four digits. A fifth digit starts a new number, so typing 1, 2, 3, 4,
    // 5 gives 1, 12, 123, 1234 and then 5 minutes.
    if (m_typed.size() >= 4)
        m_typed.clear();
    m_typed += QString::number(digit);
    AttendanceMark m = m_book.mark(p, c);
    // Typing minutes also marks the participant present, whatever the cell held before.
    m.state = AttendanceMark::State::Present;
    m.minutes = m_typed.toInt();
    const QString typed = m_typed;
    apply({{{p, c}, m}});
    m_typed = typed; // the next digit extends the number
}

void Edit_Attendance::clearCurrent()
{
    const QModelIndex i = m_grid->currentIndex();
    const int p = m_model->participantOf(i);
    const int c = m_model->classOf(i);
    if (p < 0 || c < 0)
        return;
    // A default-constructed mark is the empty state. Only the note survives the clear.
    AttendanceMark m;
    m.note = m_book.mark(p, c).note;
    apply({{{p, c}, m}});
}

void Edit_Attendance::allPresent()
{
    const int c = m_model->classOf(m_grid->currentIndex());
    if (c < 0)
        return;
    QList<std::pair<std::pair<int, int>, AttendanceMark>> marks;
    // Builds the whole class in one batch, so a single Ctrl+Z undoes it. Resigned participants are
    // left as they are.
    for (int p = 0; p < m_book.participants().size(); ++p) {
        if (m_book.participants().at(p).resigned)
            continue;
        AttendanceMark m = AttendanceBook::present(m_book.classes().at(c));
        m.note = m_book.mark(p, c).note;
        marks.append({{p, c}, m});
    }
    // Focus returns to the grid after the button is clicked, so keyboard editing can go on.
    apply(marks);
    m_grid->setFocus();
}

void Edit_Attendance::undo()
{
    if (m_undo.isEmpty())
        return;
    const QList<Change> step = m_undo.takeLast();
    for (const Change& ch : step)
        m_book.setMark(ch.participant, ch.cls, ch.before);
    m_typed.clear();
    m_model->refresh();
    // Moves the cursor to the first cell of the undone step so the user sees what changed.
    m_grid->setCurrentIndex(m_model->cellIndex(step.first().participant, step.first().cls));
    updateSummary();
}

bool Edit_Attendance::save()
{
    if (m_readOnly)
        return false;
    // Commits note text still being typed, since editingFinished may not have fired yet.
    noteEdited();
    try {
        m_book.save();
    } catch (const db::DbError& e) {
        Msg::error(e.text());
        return false;
    }
    // After saving, undo could no longer restore what is stored, so the history is dropped.
    m_undo.clear();
    return true;
}

void Edit_Attendance::reject()
{
    // Esc, the close box and Anuluj all end up here. A pending note is committed first, so
    // modified() reflects it, and the user is asked only when there are unsaved changes in an
    // editable window.
    noteEdited();
    if (!m_readOnly && m_book.modified() &&
        !Msg::question(QStringLiteral("Zmiany obecności nie zostały zapisane. Czy zamknąć okno bez zapisywania?"),
                       Msg::Preselect::No))
        return;
    QDialog::reject();
}

void Edit_Attendance::currentChanged()
{
    const QModelIndex i = m_grid->currentIndex();
    const int p = m_model->participantOf(i);
    const int c = m_model->classOf(i);
    const bool cell = p >= 0 && c >= 0;
    {
        // Blocks the line edit's signals while the text is replaced, so loading another cell's
        // note does not go through noteEdited.
        const QSignalBlocker block(m_note);
        m_note->setText(cell ? m_book.mark(p, c).note : QString());
    }
    m_note->setEnabled(cell);
    // Wszyscy obecni needs a class column; the participant does not matter.
    m_allPresent->setEnabled(!m_readOnly && c >= 0);
}

void Edit_Attendance::noteEdited()
{
    const QModelIndex i = m_grid->currentIndex();
    const int p = m_model->participantOf(i);
    const int c = m_model->classOf(i);
    // Leaving the note field unchanged creates no undo step.
    if (p < 0 || c < 0 || m_readOnly || m_note->text() == m_book.mark(p, c).note)
        return;
    AttendanceMark m = m_book.mark(p, c);
    m.note = m_note->text();
    apply({{{p, c}, m}});
}

void Edit_Attendance::updateSummary()
{
    const int minutes = m_book.cycleMinutes();
    m_summary->setText(QStringLiteral("Zajęć: ") + QString::number(m_book.classes().size()) +
                       QStringLiteral(", godzin: ") + hoursText(minutes) + QStringLiteral(", uczestników: ") +
                       QString::number(m_book.participants().size()) +
                       (m_book.modified() ? QStringLiteral("   (zmiany nie są zapisane)") : QString()));
}

bool Edit_Attendance::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Undo is accepted even read-only. There it finds an empty history, because apply records
        // nothing.
        if (key->matches(QKeySequence::Undo)) {
            undo();
            return true;
        }
        if (m_readOnly)
            return false;
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            toggleCurrent();
            return true;
        }
        if (key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9 &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            typeDigit(key->key() - Qt::Key_0);
            return true;
        }
        if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) {
            clearCurrent();
            return true;
        }
        // Any move ends the number being typed.
        m_typed.clear();
    }
    return QDialog::eventFilter(watched, event);
}

bool ShowAttendance(int cycleId)
{
    if (cycleId <= 0)
        return false;
    if (!HasPermission(QStringLiteral("P40"))) {
        ShowNoPermission();
        return false;
    }
    bool locked = false;
    // P40 opens the window and P42 allows changes. Without P42 the lock is not even requested.
    bool readOnly = !HasPermission(QStringLiteral("P42"));
    try {
        if (!readOnly) {
            locked = AcquireLock(cycleId, QStringLiteral("ORV_ATTENDANCE"));
            // When another workstation holds the lock, the window still opens, only read-only.
            readOnly = !locked;
        }
        // Declared before the window, so the guard runs after the window is destroyed. It also
        // releases the lock when the constructor or exec throws.
        const auto release = qScopeGuard([&] {
            if (locked)
                ReleaseLock(cycleId, QStringLiteral("ORV_ATTENDANCE"));
        });
        Edit_Attendance window(cycleId, readOnly, launcherOwner());
        // Accepted is reached only through a successful save, so true means changes were written.
        return window.exec() == QDialog::Accepted;
    } catch (const db::DbError& e) {
        Msg::error(e.text());
        return false;
    }
}

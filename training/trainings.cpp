/*
 * Holds the statements, columns, filters and helpers for training cycles, and the window that
 * lists the cycles with their classes, participants and installments as detail tabs. The window's
 * statement joins each cycle with its place and with counts and sums from TrSub, TrStud and TrPay.
 * The filter row and, when shown, a selection panel set by ShowTrainingCycles narrow that
 * statement. Commands on each grid either open editors, after which the grid reloads and finds the
 * row, or delete the current row through removeWithLog so that the deletion and its log entry
 * share one transaction. TrainingChoice also uses CycleColumns and TrainingFilters.
 */
#include "training/trainings.h"

#include "core/clock.h"
#include "core/runtime.h"
#include "core/safefile.h"
#include "core/text.h"
#include "db/database.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"
#include "services/calendarfile.h"
#include "services/confirmations.h"
#include "services/launchers.h"
#include "services/locks.h"
#include "services/modulewindows.h"
#include "services/oplog.h"
#include "services/permissions.h"
#include "training/attendance.h"
#include "ui/filedialogs.h"
#include "ui/mainstatus.h"
#include "ui/messages.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QStringEncoder>
#include <QTabWidget>

namespace {

// These are the row backgrounds. Silver marks past classes and resigned participants, Aqua marks
// classes today and MoneyGreen marks classes tomorrow.
const QColor Silver(192, 192, 192);
const QColor MoneyGreen(192, 220, 192);
const QColor Aqua(0, 255, 255);

// A date column as the log shows it: the short date, empty for no date.
QString dateText(const QVariant& value)
{
    if (value.isNull())
        return {};
    // A date may arrive as a QDateTime or a QDate; only the date part is shown, in the locale's
    // short form.
    const QDate d = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
    return QLocale().toString(d, QLocale::ShortFormat);
}

QString timeText(const QVariant& value)
{
    // A null time gives an empty text, like dateText, so the log line keeps its shape for rows
    // without a time.
    return value.isNull() ? QString() : longTimeText(value.toTime());
}

db::Decimal amountOf(const QVariant& value)
{
    // The amount is taken as a Decimal when the value already holds one, otherwise parsed from its
    // text. Text that does not parse, including a null value, gives a default-constructed Decimal.
    if (value.metaType() == QMetaType::fromType<db::Decimal>())
        return value.value<db::Decimal>();
    return db::Decimal::parse(value.toString()).value_or(db::Decimal());
}

// Runs the deletions and writes their log entry in one transaction: either
// the record is gone and the log says so, or neither. A record whose editor
// is open elsewhere stays (false).
bool removeWithLog(int id, const QString& table, const QString& content, const QString& description,
                   const QString& option, db::Decimal value1, const QStringList& statements)
{
    // The statements run in the order given, so callers list child rows first and the record
    // itself last. The log entry is built only after all of them have run.
    return LoggedRemoval(id, table, [&](db::Query& q) {
        for (const QString& sql : statements) {
            q.setSql(sql);
            q.exec();
        }
        return LogEntry{id, table, content, description, option, value1};
    });
}

// The attendance of an enrolment's person in its cycle, unless the person is
// enrolled in the cycle once more.
QString AttendanceOfEnrolmentDelete(int enrolmentId)
{
    // %1 is replaced at each of its places. Example: if person 7 is enrolled in cycle 3 as
    // enrolments 10 and 11, deleting 10 keeps that person's attendance in cycle 3 because 11 still
    // exists; with 10 alone, every ORV_Attendance row of cycle 3 and person 7 goes.
    return QStringLiteral("Delete From ORV_Attendance A Where exists (Select 1 From TrStud S Where S.ID_TrStud=%1 and "
                          "S.ID_Tr=A.ID_Tr and S.ID_Persons=A.ID_Persons) and not exists (Select 1 From TrStud O, "
                          "TrStud S Where S.ID_TrStud=%1 and O.ID_Tr=S.ID_Tr and O.ID_Persons=S.ID_Persons and "
                          "O.ID_TrStud<>S.ID_TrStud)")
        .arg(enrolmentId);
}

} // namespace

// --- Statements -----------------------------------------------------------

ListQuery ClassesQuery(int cycleId)
{
    // Devices are matched to a class through TrSubNr, not ID_TrSub. Left joins keep a class in the
    // list when its subject or instructor is missing, with SubName or Trr then null. Classes are
    // sorted by date, then by start time.
    return ListQuery(QStringLiteral("Select I.* "))
        // An open (or crashed) class editor's copies are not the class's devices.
        .line(QStringLiteral(",(Select Count(ID_TrDev) From TrDev D Where I.TrSubNr=D.TrSubNr and ") +
              CommittedDeviceRow(QStringLiteral("D")) + QStringLiteral(") as CountDev,"))
        .line(QStringLiteral("S.SubName,(P.PName||' '||P.PSurname) as Trr From TrSub I"))
        .line(QStringLiteral("left Join Subjects S on S.ID_Sub=I.ID_Sub"))
        .line(QStringLiteral("left Join Persons P on P.ID_Persons=I.ID_Worker"))
        .line(QStringLiteral("Where I.ID_Tr=:idtr"))
        .line(QStringLiteral("Order by Date_start Asc, Time_start Asc"))
        .bind(QStringLiteral("idtr"), cycleId);
}

// DueToPay here is the sum of the person's RePayment rows in the cycle, shown as "Suma wpłat", and
// is null when there are none. :idtr appears twice and is bound once by name.
ListQuery ParticipantsQuery(int cycleId)
{
    // The phone number column of the grid needs the person's TEL1 too.
    return ListQuery(QStringLiteral("Select I.* "))
        .line(QStringLiteral(",P.Mail1,P.Tel1,(P.PName||' '||P.PSurName) as Person,"))
        .line(QStringLiteral("(Select Sum(Total_in) From RePayment TP Where TP.ID_Tr=:idtr and "
                             "TP.ID_Persons=I.ID_Persons) As DueToPay"))
        .line(QStringLiteral("From TrStud I"))
        .line(QStringLiteral("left Join Persons P on P.ID_Persons=I.ID_Persons"))
        .line(QStringLiteral("Where I.ID_Tr=:idtr"))
        .line(QStringLiteral("Order by Person Asc"))
        .bind(QStringLiteral("idtr"), cycleId);
}

ListQuery InstallmentsQuery(int cycleId)
{
    // Installments come in the order of their due dates.
    return ListQuery(QStringLiteral("Select I.* "))
        .line(QStringLiteral("From TrPay I"))
        .line(QStringLiteral("Where I.ID_Tr=:idtr"))
        .line(QStringLiteral("Order by Date_pay Asc"))
        .bind(QStringLiteral("idtr"), cycleId);
}

// Only Trainings::listQuery selects SumToPay and DueToPay, so only the main window asks for the
// amount columns.
QVector<ColumnSpec> CycleColumns(bool withAmounts)
{
    using F = ColumnSpec::Format;
    QVector<ColumnSpec> columns{
        {QStringLiteral("TrName"), QStringLiteral("Nazwa szkolenia"), 260},
        {QStringLiteral("TrPlace"), QStringLiteral("Placówka"), 220},
        {QStringLiteral("TrMode"), QStringLiteral("Tryb szkolenia"), 120},
        {QStringLiteral("STATUS"), QStringLiteral("Status"), 50, F::Integer},
        {QStringLiteral("DATE_START"), QStringLiteral("Data rozp."), 95, F::Date},
        {QStringLiteral("DATE_END"), QStringLiteral("Data zak."), 95, F::Date},
        {QStringLiteral("CountSub"), QStringLiteral("Il. zajęć"), 65, F::Integer},
        {QStringLiteral("CountStud"), QStringLiteral("Il. uczest."), 70, F::Integer},
    };
    if (withAmounts)
        columns << ColumnSpec{QStringLiteral("SumToPay"), QStringLiteral("Wartość kursu"), 110, F::Money}
                << ColumnSpec{QStringLiteral("DueToPay"), QStringLiteral("Wymagalność do dziś"), 130, F::Money};
    return columns;
}

void FillClassGroups(QComboBox* list, int cycleId)
{
    // The empty caption gives the list no "all" entry of its own before the groups read from
    // TrSub.
    ListWindow::fillTexts(list, QString(),
                          ListQuery(QStringLiteral("Select Distinct(ClassGroup) From TrSub"))
                              .line(QStringLiteral("Where ID_Tr=:idtr"))
                              .bind(QStringLiteral("idtr"), cycleId));
}

namespace TrainingFilters {

void fillPlaces(QComboBox* list)
{
    // The chosen place's id is read before the list is refilled, so the choice survives a refill
    // even if the list's order changes.
    const QVariant chosen = list->currentData();
    ListWindow::guarded([&] {
        ListWindow::fillList(
            list, QStringLiteral("Wszystkie lokalizacje"),
            ListQuery(QStringLiteral("Select ID_TrPlace,PLNAME,PLCITY From TrPlace"))
                .line(QStringLiteral("Order by PlCity Asc")),
            [](const db::Query& q) {
                return q.asString(QStringLiteral("PLNAME")) + QStringLiteral(" - ") +
                       q.asString(QStringLiteral("PLCITY"));
            },
            [](const db::Query& q) { return QVariant(q.asInt(QStringLiteral("ID_TRPLACE"))); });
    });
    // Two places may read the same; the id decides which one stays chosen.
    const QSignalBlocker block(list);
    // With no earlier choice, or with a place that is no longer found (findData gives -1), the
    // list falls back to index 0. The blocker keeps this restore from setting off a requery.
    list->setCurrentIndex(chosen.isNull() ? 0 : qMax(0, list->findData(chosen)));
}

void fillModes(QComboBox* list)
{
    // Index 0 is "Wszystkie", which addFilters treats as no mode filter.
    ListWindow::fillTexts(list, QStringLiteral("Wszystkie"),
                          ListQuery(QStringLiteral("Select Distinct(TrMode) From Training")));
}

void addFilters(ListQuery& query, const QString& find, const QComboBox* place, const QComboBox* mode)
{
    // Index 0 is the "all" entry and -1 is no choice, so only an index above 0 adds a condition.
    // The place is filtered by its id, the mode by its text.
    if (place->currentIndex() > 0)
        query.line(QStringLiteral("and T.ID_TrPlace=:idtp")).bind(QStringLiteral("idtp"), place->currentData());
    // The search is matched in name or description, case-insensitively, through the pattern that
    // ListQuery::like builds from the typed text.
    if (!find.isEmpty())
        query.line(QStringLiteral("and (Upper(T.TRNAME) Like Upper(:find) or Upper(T.DESCRIPTION) Like Upper(:find))"))
            .bind(QStringLiteral("find"), ListQuery::like(find));
    if (mode->currentIndex() > 0)
        query.line(QStringLiteral("and TrMode=:mod")).bind(QStringLiteral("mod"), mode->currentText());
}

} // namespace TrainingFilters

std::optional<RowStyle> ClassDateStyle(const QVariant& date, const QDate& today)
{
    // A missing date gets no style. Otherwise, with today at 10 March, a class on 9 March is
    // Silver, on 10 March Aqua, on 11 March MoneyGreen, and on 12 March or later unstyled.
    // keepOnSelection is set on every style returned.
    if (QueryModel::isNoDate(date))
        return std::nullopt;
    const QDate d = date.typeId() == QMetaType::QDateTime ? date.toDateTime().date() : date.toDate();
    RowStyle style;
    style.keepOnSelection = true;
    if (d < today)
        style.background = Silver;
    else if (d == today)
        style.background = Aqua;
    else if (d == today.addDays(1))
        style.background = MoneyGreen;
    else
        return std::nullopt;
    return style;
}

QByteArray AddressFile(const QList<AddressRow>& rows, int* count)
{
    QString text;
    int lines = 0;
    for (const AddressRow& row : rows) {
        const QString mail = row.mail.trimmed();
        if (!row.resigned.isNull() || mail.isEmpty())
            continue;
        text += mail;
        if (!mail.endsWith(u';'))
            text += u';';
        text += QStringLiteral("\r\n");
        ++lines;
    }
    if (count)
        *count = lines;
    // The file is written in Windows-1250. If that codec is not available, the text falls back to
    // Latin-1.
    QStringEncoder encoder("windows-1250", QStringConverter::Flag::Default);
    if (!encoder.isValid())
        return text.toLatin1();
    return encoder.encode(text);
}

// --- The window -------------------------------------------------------------

Trainings::Trainings(QWidget* parent) : ListWindow(parent)
{
    setObjectName(QStringLiteral("Trainings"));
    setWindowTitle(QStringLiteral("Zajęcia i plany zajęć"));
    setKeyField(QStringLiteral("ID_TR"));
    // With amounts, since this window's statement selects SumToPay and DueToPay.
    setColumns(CycleColumns(true));
    using F = ColumnSpec::Format;

    // Tool bar and the cycle grid's menu. The printouts are of the current
    // cycle and each needs a row.
    const auto cyclePrintout = [this](const QString& caption, const QString& name,
                                      const std::function<void(int cycle, int mode)>& print) {
        // The cycle is read when the printout runs, not when the command is built, so it is always
        // the row current at that moment.
        return ListCommand::printout(caption, name, [this, print](int mode) { print(currentId(), mode); });
    };
    // The schedule printout is shared with the classes grid menu, so both print through the same
    // call.
    const auto schedule = [](int cycle, int mode) { PrintClassSchedule(cycle, mode); };
    setCommands({
        ListCommand::refresh(QStringLiteral("Odśwież dane")),
        {.name = QStringLiteral("AddBtn"),
         .menuText = QStringLiteral("Dodaj"),
         .hint = QStringLiteral("Dodaj szkolenie"),
         .icon = QStyle::SP_FileIcon,
         .run = [this] { runEditor([] { return EditTrainingCycle(true, 0); }); }},
        {.name = QStringLiteral("EditBtn"),
         .menuText = QStringLiteral("Edytuj"),
         .hint = QStringLiteral("Edytuj szkolenie"),
         .icon = QStyle::SP_FileDialogContentsView,
         .run = [this] { editCurrent([](int id) { return EditTrainingCycle(false, id); }); },
         .activates = true},
        {.name = QStringLiteral("DelBtn"),
         .menuText = QStringLiteral("Usuń"),
         .hint = QStringLiteral("Usuń szkolenie"),
         .icon = QStyle::SP_TrashIcon,
         .run = [this] { removeCycle(); }},
        ListCommand::separator(),
        cyclePrintout(QStringLiteral("Harmonogram zajęć"), QStringLiteral("ScheduleMenu"), schedule),
        cyclePrintout(QStringLiteral("Harmonogram płatności"), QStringLiteral("PaymentPlanMenu"),
                      [](int cycle, int mode) { PrintPaymentPlan(cycle, mode, QString(), 0); }),
        ListCommand::separator(),
        {.name = QStringLiteral("AttendanceItem"),
         .menuText = QStringLiteral("Obecność na zajęciach"),
         .needsRow = true,
         .run = [this] { ShowAttendance(currentId()); }},
        cyclePrintout(QStringLiteral("Lista obecności"), QStringLiteral("AttendanceSheetMenu"),
                      [](int cycle, int mode) { PrintAttendanceSheet(cycle, 0, mode); }),
        {.name = QStringLiteral("CertificatesItem"),
         .menuText = QStringLiteral("Zaświadczenia dla uczestników"),
         .needsRow = true,
         .run = [this] { IssueCertificates(currentId()); }},
        ListCommand::separator(),
        // The cycle's classes as a calendar file, for the office and for
        // each participant.
        {.name = QStringLiteral("ExportIcsItem"),
         .menuText = QStringLiteral("Eksportuj do kalendarza (.ics)"),
         .needsRow = true,
         .run =
             [this] {
                 // The cycle name serves as both names passed to the export, and the classes are
                 // read for the current cycle when the command runs.
                 const QString name = currentValue(QStringLiteral("TrName")).toString();
                 ExportCalendar(CycleClasses(currentId()), name, name);
             }},
        {.name = QStringLiteral("SendScheduleItem"),
         .menuText = QStringLiteral("Wyślij harmonogram uczestnikom"),
         .needsRow = true,
         .run =
             [this] {
                 SendBulkMail(QStringLiteral("Wysyłanie harmonogramu uczestnikom"), ScheduleMails(currentId()));
             }},
        {.name = QStringLiteral("ExportItem"),
         .menuText = QStringLiteral("Eksportuj adresy e-mail"),
         .run = [this] { exportAddresses(); }},
        ListCommand::separator(),
        ListCommand::history(QStringLiteral("Training")),
    });
    // The tool bar shows its buttons in this order, independent of the order of the menu commands
    // above.
    setToolBarOrder(
        {QStringLiteral("RefreshBtn"), QStringLiteral("EditBtn"), QStringLiteral("AddBtn"), QStringLiteral("DelBtn")});

    // Filters, below the grids.
    setFiltersAtBottom(true);
    addFilterCaption(QStringLiteral("Szukaj szkolenia"));
    // The name holds 250 characters; a Like parameter may take two less.
    m_search = addSearchField(QStringLiteral("SearchEdit"), QStringLiteral("Szukaj"), 240, 248);
    addFilterCaption(QStringLiteral("Wybierz lokalizację"));
    m_place = addFilterList(QStringLiteral("PlaceList"), QStringLiteral("Wybierz lokalizację"), 240);
    addFilterCaption(QStringLiteral("Aktywność"));
    // listQuery reads the index of this list: 1 keeps cycles ending today or later, and 2 keeps
    // those that ended before today.
    m_activity = addFilterList(QStringLiteral("ActivityList"), QStringLiteral("Aktywność"), 120);
    {
        const QSignalBlocker block(m_activity);
        // The blocker keeps the filling from setting off a requery before the window has opened.
        m_activity->addItems({QStringLiteral("Wszystkie"), QStringLiteral("Trwające"), QStringLiteral("Zakończone")});
        m_activity->setCurrentIndex(0);
    }
    addFilterCaption(QStringLiteral("Tryb szkolenia"));
    m_mode = addFilterList(QStringLiteral("ModeList"), QStringLiteral("Tryb szkolenia"), 160);
    // The panel shows the caption of a selection set by filterOnSelection. Whether it is visible
    // is the only state that tells listQuery to apply m_selection.
    m_selectionPanel = new QWidget(this);
    m_selectionPanel->setObjectName(QStringLiteral("SelectionPanel"));
    auto* selectionRow = new QHBoxLayout(m_selectionPanel);
    selectionRow->setContentsMargins(0, 0, 0, 0);
    m_selectionText = new QLineEdit(m_selectionPanel);
    m_selectionText->setObjectName(QStringLiteral("SelectionText"));
    m_selectionText->setReadOnly(true);
    m_selectionText->setMinimumWidth(260);
    auto* removeSelectionBtn = new QPushButton(QStringLiteral("Usuń filtr"), m_selectionPanel);
    removeSelectionBtn->setObjectName(QStringLiteral("DelSelectionBtn"));
    selectionRow->addWidget(m_selectionText);
    selectionRow->addWidget(removeSelectionBtn);
    // The panel goes just before the last item of the filter row.
    filterLayout()->insertWidget(filterLayout()->count() - 1, m_selectionPanel);
    m_selectionPanel->hide();
    connect(removeSelectionBtn, &QPushButton::clicked, this, &Trainings::removeSelection);

    // Details: the classes, the participants and the installments of the
    // current cycle. A failing detail statement leaves its grid empty.
    m_classes = addDetail({QStringLiteral("SubGrid"),
                           QStringLiteral("  Harmonogram zajęć  "),
                           QStringLiteral("ID_TRSUB"),
                           {
                               {QStringLiteral("SubName"), QStringLiteral("Tematyka"), 260},
                               {QStringLiteral("HOURS"), QStringLiteral("Il. godz."), 60, F::Integer},
                               {QStringLiteral("ClassGroup"), QStringLiteral("Grupa"), 90},
                               {QStringLiteral("DATE_START"), QStringLiteral("Data"), 95, F::Date},
                               {QStringLiteral("TIME_START"), QStringLiteral("Godz. rozp."), 80, F::TimeSpaced},
                               {QStringLiteral("TIME_END"), QStringLiteral("Godz. zak."), 80, F::TimeSpaced},
                               {QStringLiteral("TRR"), QStringLiteral("Prowadzący"), 200},
                               {QStringLiteral("CountDev"), QStringLiteral("Il. urz."), 60, F::Integer},
                           },
                           ClassesQuery,
                           DetailPlacement::Tab,
                           true});
    m_participants = addDetail({QStringLiteral("StudGrid"),
                                QStringLiteral("  Lista uczestników  "),
                                QStringLiteral("ID_TRSTUD"),
                                {
                                    {QStringLiteral("Person"), QStringLiteral("Imię i nazwisko"), 220},
                                    {QStringLiteral("DATE_START"), QStringLiteral("Data zapisu"), 95, F::Date},
                                    {QStringLiteral("DATE_CONTR"), QStringLiteral("Data podp. umowy"), 120, F::Date},
                                    {QStringLiteral("CONTRACT"), QStringLiteral("Nr umowy"), 120},
                                    {QStringLiteral("DATE_INTER"), QStringLiteral("Data rezygnacji"), 110, F::Date},
                                    {QStringLiteral("ClassGroup"), QStringLiteral("Grupa"), 90},
                                    {QStringLiteral("TEL1"), QStringLiteral("Nr telefonu"), 110},
                                    {QStringLiteral("DueToPay"), QStringLiteral("Suma wpłat"), 110, F::Money},
                                },
                                ParticipantsQuery,
                                DetailPlacement::Tab,
                                true});
    m_installments = addDetail({QStringLiteral("PayGrid"),
                                QStringLiteral("  Harmonogram płatności  "),
                                QStringLiteral("ID_TRPAY"),
                                {
                                    {QStringLiteral("PAYMENT1"), QStringLiteral("Kwota płatności"), 120, F::Money},
                                    {QStringLiteral("DATE_PAY"), QStringLiteral("Termin płatności"), 110, F::Date},
                                    {QStringLiteral("Description"), QStringLiteral("Opis"), 400},
                                },
                                InstallmentsQuery,
                                DetailPlacement::Tab,
                                true});

    // The colour reads today at the time each row is styled, so the marks move on by themselves
    // from one day to the next.
    m_classes->setRowColour([](const QueryModel& model, int row) {
        return ClassDateStyle(model.value(row, QStringLiteral("DATE_START")), rt::today());
    });
    // Only resigned participants are marked, and the Silver background is not kept on selection.
    m_participants->setRowColour([](const QueryModel& model, int row) -> std::optional<RowStyle> {
        if (model.value(row, QStringLiteral("DATE_INTER")).isNull())
            return std::nullopt;
        return RowStyle{Silver, {}, false, false};
    });

    // The side buttons of a detail grid: edit, add, delete; its menu: add,
    // edit, delete.
    const QStringList sideButtons{QStringLiteral("Edit"), QStringLiteral("Add"), QStringLiteral("Del")};
    // Example: "Sub" gives EditSubBtn, AddSubBtn and DelSubBtn, the names given to the classes
    // commands.
    const auto buttonsOf = [&sideButtons](const QString& suffix) {
        QStringList names;
        for (const QString& b : sideButtons)
            names << b + suffix + QStringLiteral("Btn");
        return names;
    };

    // Classes.
    m_classes->setCommands({
        {.name = QStringLiteral("AddSubBtn"),
         .menuText = QStringLiteral("Dodaj zajęcia"),
         .hint = QStringLiteral("Dodaj zajęcia"),
         .icon = QStyle::SP_FileIcon,
         .run =
             [this] {
                 // A class can be added only to a saved cycle, with an id above 0.
                 const int cycleId = currentId();
                 if (cycleId > 0)
                     m_classes->runEditor([cycleId] { return EditClassEntry(true, 0, cycleId); });
             }},
        {.name = QStringLiteral("EditSubBtn"),
         .menuText = QStringLiteral("Edytuj zajęcia"),
         .hint = QStringLiteral("Edytuj zajęcia"),
         .icon = QStyle::SP_FileDialogContentsView,
         .needsRow = true,
         .run =
             [this] {
                 // The cycle is captured before the editor runs, so the editor gets the cycle
                 // current when the command began.
                 const int cycleId = currentId();
                 m_classes->editCurrent([cycleId](int id) { return EditClassEntry(false, id, cycleId); });
             },
         .activates = true},
        {.name = QStringLiteral("DelSubBtn"),
         .menuText = QStringLiteral("Usuń zajęcia"),
         .hint = QStringLiteral("Usuń zajęcia"),
         .icon = QStyle::SP_TrashIcon,
         .needsRow = true,
         .run = [this] { removeClass(); }},
        ListCommand::separator(),
        ListCommand::printout(
            QStringLiteral("Harmonogram zajęć"), QStringLiteral("SubScheduleMenu"),
            [this, schedule](int mode) {
                // With no cycle row there is nothing to print, so the command does nothing.
                if (!isEmpty())
                    schedule(currentId(), mode);
            },
            false),
        {.name = QStringLiteral("SubAttendanceItem"),
         .menuText = QStringLiteral("Obecność na zajęciach"),
         .run =
             [this] {
                 if (!isEmpty())
                     ShowAttendance(currentId());
             }},
        ListCommand::printout(QStringLiteral("Lista obecności na zajęciach"), QStringLiteral("SubAttendanceSheetMenu"),
                              [this](int mode) { PrintAttendanceSheet(currentId(), m_classes->currentId(), mode); }),
        ListCommand::separator(),
        ListCommand::history(QStringLiteral("TrSub"), QStringLiteral("SubHistoryItem")),
    });
    m_classes->setToolBarOrder(buttonsOf(QStringLiteral("Sub")));

    // Participants.
    const auto enrolled = [this] { return m_participants->currentValue(QStringLiteral("ID_PERSONS")).toInt(); };
    m_participants->setCommands({
        {.name = QStringLiteral("AddStudBtn"),
         .menuText = QStringLiteral("Dodaj uczestnika zajęć"),
         .hint = QStringLiteral("Dodaj uczestnika zajęć"),
         .icon = QStyle::SP_FileIcon,
         .run =
             [this] {
                 if (currentId() <= 0)
                     return;
                 // A picker left without a choice gives 0, and nothing is enrolled.
                 if (const int personId = PickParticipant().value_or(0); personId > 0)
                     enrolPerson(personId);
             }},
        {.name = QStringLiteral("EditStudBtn"),
         .menuText = QStringLiteral("Edytuj uczestnika zajęć"),
         .hint = QStringLiteral("Edytuj uczestnika zajęć"),
         .icon = QStyle::SP_FileDialogContentsView,
         .needsRow = true,
         .run =
             [this, enrolled] {
                 // The cycle and the person are read from the rows current when the command runs,
                 // before the editor opens.
                 const int cycleId = currentId();
                 const int personId = enrolled();
                 m_participants->editCurrent(
                     [=](int id) { return EditEnrolment(false, id, QString(), cycleId, personId); });
             },
         .activates = true},
        {.name = QStringLiteral("EditPersonItem"),
         .menuText = QStringLiteral("Edytuj dane osoby"),
         .needsRow = true,
         .run =
             [this, enrolled] {
                 const int enrolment = m_participants->currentId();
                 // The grid reloads only when the person editor returns a non-zero result, and the
                 // enrolment row is found again by its id.
                 if (const int personId = enrolled(); personId > 0 && EditPerson(false, true, personId) != 0)
                     m_participants->reloadAndLocate(enrolment);
             }},
        // The payment editor with the participant as payer; the grid then
        // shows his new sum of payments.
        {.name = QStringLiteral("AddPaymentItem"),
         .menuText = QStringLiteral("Dodaj płatność"),
         .needsRow = true,
         .run =
             [this, enrolled] {
                 const int enrolment = m_participants->currentId();
                 // The same reload after the payment editor refreshes the participant's DueToPay
                 // sum of payments.
                 if (const int personId = enrolled(); personId > 0 && EditPayment(personId) != 0)
                     m_participants->reloadAndLocate(enrolment);
             }},
        ListCommand::separator(),
        {.name = QStringLiteral("StudMailItem"),
         .menuText = QStringLiteral("Wyślij wiadomość e-mail"),
         .needsRow = true,
         .run =
             [this] {
                 // The status line reports success only when the mail composer returns true.
                 if (OpenMailComposer(m_participants->currentValue(QStringLiteral("MAIL1")).toString()))
                     MainStatus::show(3, QStringLiteral("Wiadmość wysłano"));
             }},
        // Due comes from the cycle, paid from the participant's own payments.
        {.name = QStringLiteral("StudReminderItem"),
         .menuText = QStringLiteral("Wyślij przypomnienie o płatności"),
         .needsRow = true,
         .run =
             [this] {
                 // The cycle's DueToPay is the installments due by today, and the participant's
                 // DueToPay is the sum of the participant's payments.
                 SendPaymentReminder(m_participants->currentValue(QStringLiteral("MAIL1")).toString(),
                                     currentValue(QStringLiteral("TrName")).toString(),
                                     currentValue(QStringLiteral("DueToPay")),
                                     m_participants->currentValue(QStringLiteral("DueToPay")));
             }},
        ListCommand::separator(),
        {.name = QStringLiteral("StudDocumentItem"),
         .menuText = QStringLiteral("Dokument wg wzorca"),
         .run =
             [this, enrolled] {
                 // The cycle's place id is passed from the cycle row along with the enrolled
                 // person and the cycle.
                 PrintFromTemplate(1, enrolled(), 0, currentId(), currentValue(QStringLiteral("ID_TRPLACE")).toInt());
             }},
        ListCommand::separator(),
        {.name = QStringLiteral("StudExportItem"),
         .menuText = QStringLiteral("Eksportuj adresy e-mail"),
         .run = [this] { exportAddresses(); }},
        ListCommand::separator(),
        {.name = QStringLiteral("DelStudBtn"),
         .menuText = QStringLiteral("Usuń z listy uczestników"),
         .hint = QStringLiteral("Usuń z listy uczestników"),
         .icon = QStyle::SP_TrashIcon,
         .needsRow = true,
         .run = [this] { removeParticipant(); }},
        ListCommand::separator(),
        ListCommand::history(QStringLiteral("TrStud"), QStringLiteral("StudHistoryItem")),
    });
    m_participants->setToolBarOrder(buttonsOf(QStringLiteral("Stud")));

    // Installments.
    m_installments->setCommands({
        {.name = QStringLiteral("AddPayBtn"),
         .menuText = QStringLiteral("Dodaj płatność"),
         .hint = QStringLiteral("Dodaj płatność"),
         .icon = QStyle::SP_FileIcon,
         .run =
             [this] {
                 // A new installment needs a saved cycle, with an id above 0.
                 if (const int cycleId = currentId(); cycleId > 0)
                     reloadWithInstallment(EditInstallment(true, 0, cycleId));
             }},
        {.name = QStringLiteral("EditPayBtn"),
         .menuText = QStringLiteral("Edytuj płatność"),
         .hint = QStringLiteral("Edytuj płatność"),
         .icon = QStyle::SP_FileDialogContentsView,
         .needsRow = true,
         .run = [this] { reloadWithInstallment(EditInstallment(false, m_installments->currentId(), currentId())); },
         .activates = true},
        {.name = QStringLiteral("DelPayBtn"),
         .menuText = QStringLiteral("Usuń płatność"),
         .hint = QStringLiteral("Usuń płatność"),
         .icon = QStyle::SP_TrashIcon,
         .needsRow = true,
         .run = [this] { removeInstallment(); }},
        ListCommand::separator(),
        ListCommand::history(QStringLiteral("TrPay"), QStringLiteral("PayHistoryItem")),
    });
    m_installments->setToolBarOrder(buttonsOf(QStringLiteral("Pay")));
}

Trainings::~Trainings() = default;

void Trainings::opening()
{
    // The places are filled with the current data and then shown with no choice at -1, which
    // addFilters reads as all places.
    TrainingFilters::fillPlaces(m_place);
    {
        // No place is chosen at first: all places.
        const QSignalBlocker block(m_place);
        m_place->setCurrentIndex(-1);
    }
    {
        const QSignalBlocker block(m_mode);
        // The mode list is cleared under a blocker before it is filled, so no requery starts
        // midway.
        m_mode->clear();
    }
    TrainingFilters::fillModes(m_mode);
    reload();
}

ListQuery Trainings::listQuery() const
{
    // Today is read once, so SumToPay, DueToPay and the activity condition all use the same day.
    const QDate today = rt::today();
    ListQuery q(QStringLiteral("Select T.*, (TP.PlName||' - '||TP.PlCity) as TrPlace,"));
    q.line(QStringLiteral("(Select Count(ID_TrSub) From TrSub S Where S.ID_Tr=T.ID_Tr) as CountSub,"))
        .line(QStringLiteral(
            "(Select Count(ID_TrStud) From TrStud U Where U.ID_Tr=T.ID_Tr and Date_Inter is null) as CountStud,"))
        .line(QStringLiteral("(Select Sum(Payment1) From TrPay P1 Where P1.ID_Tr=T.ID_Tr) As SumToPay,"))
        .line(QStringLiteral(
            "(Select Sum(Payment1) From TrPay P2 Where P2.ID_Tr=T.ID_Tr and P2.Date_pay<=:dtp) As DueToPay"))
        .line(QStringLiteral("From Training T"))
        .line(QStringLiteral("left Join TrPlace TP on TP.ID_TrPlace=T.ID_TrPlace"))
        .line(QStringLiteral("Where ID_Tr>0"))
        .bind(QStringLiteral("dtp"), today);
    // A shown selection replaces the activity filter, while text, place and mode still apply. Each
    // selection part adds a condition only when it is set.
    if (selectionShown()) {
        const CycleSelection& sel = m_selection;
        if (sel.cycleId > 0)
            q.line(QStringLiteral("and T.ID_Tr=:selTr")).bind(QStringLiteral("selTr"), sel.cycleId);
        if (sel.subjectId > 0)
            q.line(QStringLiteral("and Exists (Select 1 From TrSub C Where C.ID_Tr=T.ID_Tr and C.ID_Sub=:selSub)"))
                .bind(QStringLiteral("selSub"), sel.subjectId);
        // An enrolment range is used only when both ends are valid; with one end alone, it is
        // ignored.
        if (sel.enrolledFrom.isValid() && sel.enrolledTo.isValid())
            q.line(QStringLiteral("and Exists (Select 1 From TrStud E Where E.ID_Tr=T.ID_Tr and "
                                  "E.Date_Start>=:selFrom and E.Date_Start<=:selTo)"))
                .bind(QStringLiteral("selFrom"), sel.enrolledFrom)
                .bind(QStringLiteral("selTo"), sel.enrolledTo);
        if (sel.classDay.isValid())
            q.line(QStringLiteral("and Exists (Select 1 From TrSub D Where D.ID_Tr=T.ID_Tr and D.Date_Start=:selDay)"))
                .bind(QStringLiteral("selDay"), sel.classDay);
    } else if (m_activity->currentIndex() == 1)
        q.line(QStringLiteral("and T.Date_end>=:dt")).bind(QStringLiteral("dt"), today);
    else if (m_activity->currentIndex() == 2)
        q.line(QStringLiteral("and T.Date_end<:dt")).bind(QStringLiteral("dt"), today);
    // The conditions in the order of the statement: place, text, mode.
    TrainingFilters::addFilters(q, m_search->text(), m_place, m_mode);
    q.line(QStringLiteral("Order By Date_start Desc"));
    return q;
}

// --- Cycles -----------------------------------------------------------------

void Trainings::removeCycle()
{
    // The row's values are read before the deletion, for the log entry, since the row is gone
    // afterwards.
    const QString name = currentValue(QStringLiteral("TrName")).toString();
    const QString place = currentValue(QStringLiteral("TrPlace")).toString();
    const QString start = dateText(currentValue(QStringLiteral("DATE_START")));
    const QString end = dateText(currentValue(QStringLiteral("DATE_END")));
    const QString participants = currentValue(QStringLiteral("CountStud")).toString();
    const QString classes = currentValue(QStringLiteral("CountSub")).toString();
    const db::Decimal value = amountOf(currentValue(QStringLiteral("SumToPay")));
    // The permission comes first, also before an empty list.
    if (!HasPermission(QStringLiteral("P43"))) {
        ShowNoPermission();
        return;
    }
    // After the confirmation, attendance, enrolments, devices and classes of the cycle are deleted
    // before the cycle itself, all under one log entry whose value is the cycle's SumToPay.
    deleteCurrent({}, [&](int id) {
        if (!Msg::stopYesNo(QStringLiteral("Zostanie usunięte szkolenie oraz wszystkie powiązane dane, potwierdzasz?")))
            return;
        const QString number = QString::number(id);
        // Installments and payments of the cycle stay.
        if (removeWithLog(id, QStringLiteral("Training"),
                          QStringLiteral("Usunął cykl zajęć ID: ") + number + QStringLiteral(" - ") + name,
                          place + QStringLiteral(" data: ") + start + QStringLiteral(" - ") + end,
                          QStringLiteral("Uczestników: ") + participants + QStringLiteral("; Zajęć: ") + classes, value,
                          {QStringLiteral("Delete from ORV_Attendance Where Id_Tr=") + number,
                           QStringLiteral("Delete from TrStud Where Id_Tr=") + number,
                           QStringLiteral("Delete from TrDev Where Id_Tr=") + number,
                           QStringLiteral("Delete from TrSub Where Id_Tr=") + number,
                           QStringLiteral("Delete from Training Where Id_Tr=") + number}))
            Msg::information(QStringLiteral("Dane usunięto..."));
    });
}

void Trainings::exportAddresses()
{
    // The addresses are those of the current cycle's participants, whichever
    // tab is shown: they are read afresh with the participants' statement.
    if (isEmpty() || currentId() <= 0)
        return;
    const int cycleId = currentId();
    const QString proposed = QStringLiteral("Adresy_email_") +
                             SafeFileName(currentValue(QStringLiteral("TrName")).toString()) + QStringLiteral(".csv");
    // An empty name means the dialog was cancelled.
    const QString fileName = FileDialog::getSaveDocumentName(this, proposed, FileDialog::DocumentType::Csv);
    if (fileName.isEmpty())
        return;
    // An existing file is replaced only after the user agrees.
    if (QFile::exists(fileName) &&
        !Msg::warningYesNo(QStringLiteral("Taki plik już istnieje, czy chcesz go zastąpić?")))
        return;

    QList<AddressRow> rows;
    db::Query q(&DM().DB_Corvex);
    // ParticipantsQuery supplies DATE_INTER and MAIL1, so AddressFile can skip resigned
    // participants.
    ParticipantsQuery(cycleId).bindTo(q);
    q.open();
    while (q.next())
        rows.append({q.value(QStringLiteral("DATE_INTER")), q.asString(QStringLiteral("MAIL1"))});
    q.close();

    int count = 0;
    const QByteArray content = AddressFile(rows, &count);
    QString error;
    // On failure the error text from saveFile is shown and the count is not reported.
    if (!saveFile(fileName, content, &error)) {
        Msg::error(error);
        return;
    }
    Msg::information(QStringLiteral("Zakończono eksport, ilość rekordów: ") + QString::number(count));
}

// --- Classes ----------------------------------------------------------------

void Trainings::removeClass()
{
    // The texts for the log are read before the row is deleted.
    const QString cycle = currentValue(QStringLiteral("TrName")).toString();
    const QString subject = m_classes->currentValue(QStringLiteral("SubName")).toString();
    const QString date = dateText(m_classes->currentValue(QStringLiteral("DATE_START")));
    const QString time = timeText(m_classes->currentValue(QStringLiteral("TIME_START")));
    const QString instructor = m_classes->currentValue(QStringLiteral("TRR")).toString();
    // The class's device rows go with it, or the devices would stay booked
    // for its date. Rows of another class that got the same number (two
    // classes created at the same moment) are not the deleted class's.
    m_classes->deleteCurrent({}, [&](int id) {
        const QString classId = QString::number(id);
        // The device rows are deleted first, while the class row whose TrSubNr they match still
        // exists; then its attendance, then the class.
        removeWithLog(id, QStringLiteral("TrSub"), QStringLiteral("Usunął zajęcia z harmonogramu - ") + cycle,
                      subject + QStringLiteral(" data: ") + date + QStringLiteral(" - ") + time, instructor,
                      db::Decimal(),
                      {QStringLiteral("Delete From TrDev D Where D.TrSubNr=(Select S.TrSubNr From TrSub S Where "
                                      "S.ID_TrSub=%1) and not exists (Select 1 From TrSub O Where "
                                      "O.TrSubNr=D.TrSubNr and O.ID_TrSub<>%1)")
                           .arg(classId),
                       QStringLiteral("Delete From ORV_Attendance Where ID_TrSub=") + classId,
                       QStringLiteral("Delete From TrSub Where ID_TrSub=") + classId});
    });
}

// --- Participants -----------------------------------------------------------

void Trainings::enrolPerson(int personId)
{
    const int cycleId = currentId();
    // Both ids must be above 0, or no editor opens.
    if (cycleId <= 0 || personId <= 0)
        return;
    m_participants->runEditor([=] { return EditEnrolment(true, 0, QString(), cycleId, personId); });
}

void Trainings::removeParticipant()
{
    const QString cycle = currentValue(QStringLiteral("TrName")).toString();
    const QString person = m_participants->currentValue(QStringLiteral("Person")).toString();
    const QString start = dateText(m_participants->currentValue(QStringLiteral("DATE_START")));
    const QString resigned = dateText(m_participants->currentValue(QStringLiteral("DATE_INTER")));
    const QString contract = m_participants->currentValue(QStringLiteral("CONTRACT")).toString();
    // The participant's sum of payments goes into the log entry as its value.
    const db::Decimal paid = amountOf(m_participants->currentValue(QStringLiteral("DueToPay")));
    // The person and the payments stay.
    m_participants->deleteCurrent({}, [&](int id) {
        // The attendance statement runs while the enrolment row still exists, since it finds the
        // cycle and person through that row.
        removeWithLog(id, QStringLiteral("TrStud"), QStringLiteral("Usunął uczestnika zajęć - ") + cycle,
                      person + QStringLiteral(" data: ") + start + QStringLiteral(" - ") + resigned, contract, paid,
                      {AttendanceOfEnrolmentDelete(id),
                       QStringLiteral("Delete From TrStud Where ID_TrStud=") + QString::number(id)});
    });
}

// --- Installments -----------------------------------------------------------

void Trainings::reloadWithInstallment(int id)
{
    // A result of 0 from the installment editor leaves the grids as they are. Otherwise, the cycle
    // is reloaded and the installment with that id is found in its tab.
    if (id != 0)
        reloadAndLocate(currentId(), m_installments, id);
}

void Trainings::removeInstallment()
{
    const QString cycle = currentValue(QStringLiteral("TrName")).toString();
    // The amount serves both as text in the log line and as the entry's value.
    const db::Decimal amount = amountOf(m_installments->currentValue(QStringLiteral("PAYMENT1")));
    const QString date = dateText(m_installments->currentValue(QStringLiteral("DATE_PAY")));
    const QString description = m_installments->currentValue(QStringLiteral("Description")).toString();
    m_installments->deleteCurrent({}, [&](int id) {
        removeWithLog(id, QStringLiteral("TrPay"), QStringLiteral("Usunął ratę płatności zajęć - ") + cycle,
                      QStringLiteral("Kwota: ") + amount.toDisplay(2) + QStringLiteral(" data: ") + date, description,
                      amount, {QStringLiteral("Delete From TrPay Where ID_TrPay=") + QString::number(id)});
    });
}

bool Trainings::selectionShown() const
{
    // Reads the panel's own hidden flag, so the answer does not depend on whether the window
    // itself is shown.
    return !m_selectionPanel->isHidden();
}

void Trainings::filterOnSelection(const CycleSelection& selection)
{
    // The selection is stored before the panel is shown and the list requeried, so listQuery sees
    // it.
    m_selection = selection;
    m_selectionText->setText(selection.caption);
    m_selectionText->setToolTip(selection.caption);
    m_selectionPanel->show();
    requery();
}

void Trainings::removeSelection()
{
    // m_selection is kept, but once the panel is hidden listQuery ignores it and applies the
    // activity filter again.
    m_selectionPanel->hide();
    requery();
}

void ShowTrainingCycles(const CycleSelection& selection)
{
    // Without permission P40 no window opens.
    if (!HasPermission(QStringLiteral("P40"))) {
        ShowNoPermission();
        return;
    }
    auto* list = qobject_cast<Trainings*>(ShowModuleWindow(
        QStringLiteral("Trainings"), [] { return new Trainings; }, false));
    // The selection is applied only when the window obtained is a Trainings.
    if (list)
        list->filterOnSelection(selection);
}

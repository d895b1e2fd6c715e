/*
 * Builds the participant list window and its course tab. listQuery rebuilds the statement on each
 * load from the fixed exclusion of workers and instructors, the search, the chosen activity item's
 * line and the sort order. The course grid runs PersonCoursesQuery for the current person. The
 * menu commands hand the current person's id, and where needed the selected cycle's id, to the
 * enrolment, payment, reminder and printing launchers.
 */
#include "people/students.h"

#include "core/clock.h"
#include "services/launchers.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>

namespace {

// The activity filter: its items and the line each adds to the query.
struct Activity
{
    // Text of the combo item; its position in activities() is the combo index that listQuery looks
    // up.
    QString item;
    // Condition starting with "and" that is appended to the WHERE clause; an empty line means no
    // filter.
    QString line;
};

// Built once; the constructor fills the combo box in this order and listQuery indexes it by
// current index, so both rely on the same order.
const QList<Activity>& activities()
{
    // The second and third items keep persons with at least one, or with no, TrStud row whose
    // DATE_INTER is null; the last two test DATE_LAW_START and DATE_LAW_END.
    static const QList<Activity> list{
        {QStringLiteral("Wszystkich"), {}},
        {QStringLiteral("Aktywnych"),
         QStringLiteral("and (Select Count(ID_TrStud) From TrStud T Where T.ID_Persons=P.ID_Persons and "
                        "T.DATE_INTER is null)>0")},
        {QStringLiteral("Niektywnych"),
         QStringLiteral("and (Select Count(ID_TrStud) From TrStud T Where T.ID_Persons=P.ID_Persons and "
                        "T.DATE_INTER is null)=0")},
        {QStringLiteral("Podlegających windykacji"),
         QStringLiteral("and (DATE_LAW_START is not null and DATE_LAW_END is NULL)")},
        {QStringLiteral("Z zakończoną windykacją"),
         QStringLiteral("and (DATE_LAW_START is not null and DATE_LAW_END is not NULL)")},
    };
    return list;
}

} // namespace

// Distinct over id_tr gives one row per cycle of the person. The three unnamed subqueries are the
// cycle's Payment1 total in TrPay, the same total for Date_pay up to today (:dtp), and the
// person's Total_in in RePayment. The course grid reads them in that order as SUM, SUM_1 and
// SUM_2.
ListQuery PersonCoursesQuery(int id)
{
    return ListQuery(QStringLiteral("Select Distinct(s.id_tr),S.ClassGroup,T.TrName,(TP.PlName||' - '||"
                                    "TP.PlCity) as TrPlace,T.ID_TrPlace"))
        .line(QStringLiteral(",(Select Sum(Payment1) From TrPay P Where P.ID_Tr=T.ID_tr)"))
        .line(QStringLiteral(",(Select Sum(Payment1) From TrPay P2 Where P2.ID_Tr=T.ID_Tr and "
                             "P2.Date_pay<=:dtp)"))
        .line(QStringLiteral(",(Select Sum(Total_in) From RePayment RP Where RP.ID_Tr=T.ID_tr and "
                             "RP.ID_PERSONS=:idp)"))
        .line(QStringLiteral("From TrStud S"))
        .line(QStringLiteral("left join Training T on t.id_tr = s.id_tr"))
        .line(QStringLiteral("left Join TrPlace TP on TP.ID_TrPlace=T.ID_TrPlace"))
        .line(QStringLiteral("Where S.ID_Persons=:idp"))
        .bind(QStringLiteral("idp"), id)
        .bind(QStringLiteral("dtp"), rt::today());
}

Students::Students(QWidget* parent) : PersonList(true, QStringLiteral("P57"), parent)
{
    setObjectName(QStringLiteral("Students"));
    setWindowTitle(QStringLiteral("Studenci"));
    setColumns({
        {QStringLiteral("ID_PERSONS"), QStringLiteral("Nr"), 60},
        {QStringLiteral("PNAME"), QStringLiteral("Imię"), 160},
        {QStringLiteral("PSURNAME"), QStringLiteral("Nazwisko"), 200},
        {QStringLiteral("TEL1"), QStringLiteral("Telefon"), 130},
        {QStringLiteral("MAIL1"), QStringLiteral("E-mail"), 220},
    });
    setSortable(QStringLiteral("PNAME"), Qt::DescendingOrder);

    m_activity = addFilterList(QStringLiteral("ActivityList"), QStringLiteral("Pokaż"), 200);
    {
        // With signals blocked, neither addItem nor setCurrentIndex emits currentIndexChanged; the
        // list ends on index 0, whose empty line filters nothing.
        const QSignalBlocker block(m_activity);
        for (const Activity& a : activities())
            m_activity->addItem(a.item);
        m_activity->setCurrentIndex(0);
    }

    const auto money = [](const char* field, const char* caption) {
        return ColumnSpec{QString::fromLatin1(field), QString::fromUtf8(caption), 110, ColumnSpec::Format::Money};
    };
    // Keyed by ID_TR, so the grid's currentId is the cycle id that the course commands below pass
    // on.
    m_courses = addDetail({
        QStringLiteral("CourseGrid"),
        QStringLiteral("Szkolenia"),
        QStringLiteral("ID_TR"),
        {
            {QStringLiteral("TrName"), QStringLiteral("Zajęcia"), 220},
            {QStringLiteral("TrPlace"), QStringLiteral("Miejscowość"), 200},
            {QStringLiteral("ClassGroup"), QStringLiteral("Grupa"), 80},
            money("SUM", "Wartość kursu"),
            money("SUM_1", "Wymagane wpłaty"),
            money("SUM_2", "Wpłaty"),
        },
        PersonCoursesQuery,
        DetailPlacement::Tab,
        true,
    });

    // Enrolling the person in a cycle, from the person menu and the course menu.
    const auto enrol = [this] {
        const int personId = currentId();
        // value_or maps a cancelled pick to 0, so a cancel and a non-positive id both return
        // before the enrolment editor opens.
        const int cycleId = PickTraining(personId).value_or(0);
        if (cycleId <= 0)
            return;
        // Only a non-zero editor result reloads, and the same person is reselected afterwards.
        if (EditEnrolment(true, 0, QString(), cycleId, personId) != 0)
            reloadAndLocate(personId);
    };
    insertCommands(QStringLiteral("MailBtn"), {{.name = QStringLiteral("AddTrainingItem"),
                                                .menuText = QStringLiteral("Wybierz i dodaj szkolenie"),
                                                .needsRow = true,
                                                .run = enrol}});
    // Payments of the person: a new one through the payment editor, the
    // list of his payments in the payment window.
    appendCommands({
        {.name = QStringLiteral("AddPaymentItem"),
         .menuText = QStringLiteral("Dodaj płatność"),
         .needsRow = true,
         .run =
             [this] {
                 if (EditPayment(currentId()) != 0)
                     reloadAndLocate(currentId());
             }},
        {.name = QStringLiteral("ShowPaymentsItem"),
         .menuText = QStringLiteral("Pokaż płatności"),
         .needsRow = true,
         .run =
             [this] {
                 // The caption is the first name, a space and the surname of the current person.
                 ShowPaymentsOfPerson(currentId(), currentValue(QStringLiteral("PNAME")).toString() + u' ' +
                                                       currentValue(QStringLiteral("PSURNAME")).toString());
             }},
        {.name = QStringLiteral("DocumentItem"),
         .menuText = QStringLiteral("Dokument wg wzorca"),
         .run = [this] { PrintFromTemplate(1, currentId(), 0, 0, 0); }},
    });

    // The course grid: the reminder, a document and the printouts of the
    // selected course (nothing when the grid is empty).
    const auto course = [this](const std::function<void(int cycle, int mode)>& print) {
        // Wraps a print function into a callback that takes the print mode; it does nothing while
        // the course grid is empty, and otherwise passes the selected cycle id.
        return [this, print](int mode) {
            if (!m_courses->isEmpty())
                print(m_courses->currentId(), mode);
        };
    };
    m_courses->setCommands({
        {.name = QStringLiteral("ReminderItem"),
         .menuText = QStringLiteral("Wyślij przypomnienie o płatności"),
         .needsRow = true,
         .run = [this] { sendReminder(); }},
        {.name = QStringLiteral("CourseDocumentItem"),
         .menuText = QStringLiteral("Dokument wg wzorca"),
         .run =
             [this] {
                 // Without rows or a current course row, the cycle and place arguments both go as
                 // 0.
                 const bool chosen = !m_courses->isEmpty() && m_courses->currentRow() >= 0;
                 PrintFromTemplate(1, currentId(), 0, chosen ? m_courses->currentId() : 0,
                                   chosen ? m_courses->currentValue(QStringLiteral("ID_TRPLACE")).toInt() : 0);
             }},
        {.name = QStringLiteral("CourseAddTrainingItem"),
         .menuText = QStringLiteral("Wybierz i dodaj szkolenie"),
         .run =
             [this, enrol] {
                 // Needs a current person row, then runs the same enrol closure as the person
                 // menu, held here by copy.
                 if (!isEmpty() && currentRow() >= 0)
                     enrol();
             }},
        ListCommand::printout(QStringLiteral("Harmonogram zajęć"), QStringLiteral("CourseScheduleMenu"),
                              course([](int cycle, int mode) { PrintClassSchedule(cycle, mode); }), false),
        ListCommand::printout(QStringLiteral("Harmonogram płatności"), QStringLiteral("CoursePaymentPlanMenu"),
                              course([this](int cycle, int mode) {
                                  // The person's full name and id come from the person list, not
                                  // from the course grid.
                                  PrintPaymentPlan(cycle, mode,
                                                   currentValue(QStringLiteral("PName")).toString() + u' ' +
                                                       currentValue(QStringLiteral("PSurName")).toString(),
                                                   currentId());
                              }),
                              false),
    });
}

Students::~Students() = default;

void Students::sendReminder()
{
    // Needs both a current person and a selected course row; otherwise nothing is sent.
    if (isEmpty() || m_courses->isEmpty() || m_courses->currentRow() < 0)
        return;
    // The address is the person's MAIL1; the course name, SUM_1 and SUM_2 come from the selected
    // course row, and the two sums are passed as read.
    SendPaymentReminder(
        currentValue(QStringLiteral("MAIL1")).toString(), m_courses->currentValue(QStringLiteral("TrName")).toString(),
        m_courses->currentValue(QStringLiteral("SUM_1")), m_courses->currentValue(QStringLiteral("SUM_2")));
}

ListQuery Students::listQuery() const
{
    ListQuery q(QStringLiteral("Select P.* From PERSONS P"));
    q.line(QStringLiteral("Where P.WORKER=0 and P.INSTRUCTOR=0"));
    addSearch(q, QStringLiteral("P."));
    // QList::value yields a default Activity for an out-of-range index, such as -1 on an empty
    // combo box, so nothing is appended then.
    const QString activity = activities().value(m_activity->currentIndex()).line;
    if (!activity.isEmpty())
        q.line(activity);
    q.line(orderBy());
    return q;
}

std::optional<int> PickParticipant()
{
    return RunPersonPicker([](QWidget* parent) { return new Students(parent); });
}

/*
 * Builds the task list window. Its columns, commands and filter bar are set up once in the
 * constructor, and listQuery rebuilds the SQL from the current filters on every reload. Adding and
 * editing go through runTaskEditor, which refills the filter lists and moves to the saved task.
 * Deleting and closing first check the current row's owner and PRIVATE value, then write straight
 * to Task and reload on the same position. Rows take their status's colour from the STATUSES join,
 * read with statusColour from the status dialog.
 */
#include "tasks/tasks.h"

#include "core/runtime.h"
#include "db/datamodule.h"
#include "db/query.h"
#include "services/confirmations.h"
#include "services/launchers.h"
#include "services/permissions.h"
#include "tasks/statuses.h"
#include "ui/messages.h"
#include "ui/querymodel.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// This is the first entry of each text filter, so index 0 means no filtering in listQuery.
const QString AllEntries = QStringLiteral("Wszystkie");

// The longest text of an INTEGER: ten digits and a sign.
constexpr int NumberPatternLength = 11;

// Lays the filter bar out in two rows, the second starting with `wrapAt`.
void wrapFilterBar(QHBoxLayout* bar, QWidget* wrapAt)
{
    // Every item but the last moves, front first, into stacked rows. For example, [A, B, caption,
    // C, stretch] becomes a row A B and a row caption C, each closed by a stretch, with the
    // original stretch left in bar.
    auto* rows = new QVBoxLayout;
    rows->setSpacing(2);
    auto* row = new QHBoxLayout;
    rows->addLayout(row);
    // The bar's closing stretch stays last.
    while (bar->count() > 1) {
        QLayoutItem* item = bar->takeAt(0);
        // A new row begins just before wrapAt, so wrapAt opens the second row.
        if (item->widget() == wrapAt) {
            row->addStretch();
            row = new QHBoxLayout;
            rows->addLayout(row);
        }
        row->addItem(item);
    }
    row->addStretch();
    // Stretch 1 lets the rows take the width ahead of the bar's own closing stretch.
    bar->insertLayout(0, rows, 1);
}

} // namespace

Tasks::Tasks(QWidget* parent) : ListWindow(parent)
{
    setObjectName(QStringLiteral("Tasks"));
    setWindowTitle(QStringLiteral("Zadania"));
    setKeyField(QStringLiteral("ID_TASK"));
    // Zadanie is not a Task column; listQuery builds it as "Number / CODE".
    setColumns({
        {QStringLiteral("Zadanie"), QStringLiteral("Numer zadania"), 110},
        {QStringLiteral("Date_s"), QStringLiteral("Początek"), 95, ColumnSpec::Format::Date, true, Qt::AlignHCenter},
        {QStringLiteral("DATE_E"), QStringLiteral("Zakończenie"), 95, ColumnSpec::Format::Date, true, Qt::AlignHCenter},
        {QStringLiteral("Status"), QStringLiteral(" Stan "), 50, ColumnSpec::Format::Text, true, Qt::AlignHCenter},
        {QStringLiteral("PRIORITI"), QStringLiteral("Prior."), 45},
        {QStringLiteral("SUBJECT"), QStringLiteral("Temat zadania"), 320},
        {QStringLiteral("TASKFROM"), QStringLiteral("Zlecający"), 160},
        {QStringLiteral("TASKTO"), QStringLiteral("Wykonujący"), 160},
        {QStringLiteral("ID_TASK"), QStringLiteral("ID"), 50},
    });
    // The newest end dates first; a click on another title sorts by it
    // descending, a second click on the same title turns the order round.
    setSortable(QStringLiteral("T.DATE_E"), Qt::DescendingOrder);
    setNewSortColumnOrder(Qt::DescendingOrder);
    // Rows other than the current one show the colour of their status.
    master()->setRowColour([](const QueryModel& model, int row) -> std::optional<RowStyle> {
        // Unlike the status dialog, which falls back to white, a task without a status colour gets
        // no style at all.
        const std::optional<QColor> colour = statusColour(model.value(row, QStringLiteral("COLOR")));
        if (!colour)
            return std::nullopt;
        return RowStyle{*colour, {}};
    });

    setCommands({
        {.name = QStringLiteral("AddBtn"),
         .hint = QStringLiteral("Dodaj nowe zadanie"),
         .icon = QStyle::SP_FileIcon,
         .run = [this] { runTaskEditor([] { return EditTask(true, 0); }); }},
        {.name = QStringLiteral("EditBtn"),
         .menuText = QStringLiteral("Edytuj"),
         .hint = QStringLiteral("Edytuj zadanie"),
         .icon = QStyle::SP_FileDialogContentsView,
         .needsRow = true,
         .run =
             [this] {
                 // The id is read when the command runs, so the editor opens on the row that was
                 // current at the click.
                 const int id = currentId();
                 runTaskEditor([id] { return EditTask(false, id); });
             },
         .activates = true},
        {.name = QStringLiteral("DelBtn"),
         .menuText = QStringLiteral("Usuń"),
         .hint = QStringLiteral("Usuń zadanie"),
         .icon = QStyle::SP_TrashIcon,
         .run = [this] { removeTask(); }},
        // The filter lists may offer new entries after a change elsewhere.
        ListCommand::refresh(QStringLiteral("Odśwież dane w tabeli"),
                             [this] {
                                 refillFilters();
                                 reload();
                             }),
        ListCommand::separator(),
        {.name = QStringLiteral("CloseItem"),
         .menuText = QStringLiteral("Zamknij zadanie"),
         .run = [this] { closeTask(); }},
        ListCommand::separator(),
        ListCommand::history(QStringLiteral("Task")),
    });

    addFilterCaption(QStringLiteral("Stan zadania"));
    m_status = addFilterList(QStringLiteral("StatusFilter"), QStringLiteral("Stan zadania"), 180,
                             [](QComboBox* list) { ListWindow::guarded([list] { fillStatusChoices(list); }); });
    addFilterCaption(QStringLiteral("Grupa zadań"));
    m_code = addFilterList(QStringLiteral("CodeFilter"), QStringLiteral("Grupa zadań"), 120, [](QComboBox* list) {
        // The codes come from the tasks themselves, so a new code shows up only after
        // refillFilters.
        ListWindow::fillTexts(list, AllEntries, ListQuery(QStringLiteral("Select Distinct(CODE) from Task")));
    });
    m_mine = new QRadioButton(QStringLiteral("Pokaż tylko moje"), this);
    m_mine->setObjectName(QStringLiteral("MineRadio"));
    m_all = new QRadioButton(QStringLiteral("Pokaż wszystkie"), this);
    m_all->setObjectName(QStringLiteral("AllRadio"));
    // The list starts on all tasks.
    m_all->setChecked(true);
    for (QRadioButton* radio : {m_mine, m_all})
        filterLayout()->insertWidget(filterLayout()->count() - 1, radio);
    // One of the two always turns on when the other turns off.
    connect(m_mine, &QRadioButton::toggled, this, [this] { requery(); });
    QLabel* searchCaption = addFilterCaption(QStringLiteral("Szukaj zadania"));
    m_search = addSearchField(QStringLiteral("SearchEdit"),
                              QStringLiteral("Szukaj po numerze, temacie, zlecającym lub wykonującym"), 320);
    addFilterCaption(QStringLiteral("Zadania zlecone dla"));
    m_taskTo =
        addFilterList(QStringLiteral("TaskToFilter"), QStringLiteral("Zadania zlecone dla"), 180, [](QComboBox* list) {
            ListWindow::fillTexts(list, AllEntries,
                                  ListQuery(QStringLiteral("Select Distinct(TaskTo) From Task"))
                                      .line(QStringLiteral("Order by TaskTo Asc")));
        });
    // In one row the filters need some 1,500 pixels, more than the program's
    // default width: the search and the person go to a second row.
    wrapFilterBar(filterLayout(), searchCaption);
}

Tasks::~Tasks() = default;

void Tasks::opening()
{
    refillFilters();
    reload();
}

ListQuery Tasks::listQuery() const
{
    // The left join keeps tasks whose status has no STATUSES row; their COLOR is NULL.
    ListQuery q(QStringLiteral("Select T.*,(T.Number||' / '||T.CODE) as Zadanie,S.COLOR from Task T"));
    q.line(QStringLiteral("left Join STATUSES S on S.SCODE=T.STATUS"));
    // "Mine" shows only the operator's tasks; "all" adds tasks with no operator. Tasks of other
    // operators never appear.
    if (m_mine->isChecked())
        q.line(QStringLiteral("Where Operator = :usr"));
    else
        q.line(QStringLiteral("Where (Operator = :usr or Operator is null)"));
    q.bind(QStringLiteral("usr"), rt::values().CurrentUserName);
    if (m_status->currentIndex() > 0)
        q.line(QStringLiteral("and T.STATUS=:status")).bind(QStringLiteral("status"), m_status->currentData());
    if (m_code->currentIndex() > 0)
        q.line(QStringLiteral("and T.Code=:code")).bind(QStringLiteral("code"), m_code->currentText());
    if (!m_search->text().isEmpty()) {
        // The server compares the number as text of at most 11 ASCII
        // characters and refuses a longer or non-ASCII pattern there, which
        // would fail the whole search; such a pattern matches no number, so
        // the number is then compared with an empty one.
        const QString find = ListQuery::like(m_search->text());
        const bool numberPattern = find.size() <= NumberPatternLength &&
                                   std::all_of(find.cbegin(), find.cend(), [](QChar c) { return c.unicode() < 128; });
        q.line(QStringLiteral("and (Upper(T.SUBJECT) Like Upper(:find)or Upper(T.NUMBER) Like Upper(:findnr)or "
                              "Upper(T.TASKFROM) Like Upper(:find)or Upper(T.TASKTO) Like Upper(:find))"))
            .bind(QStringLiteral("find"), find)
            .bind(QStringLiteral("findnr"), numberPattern ? find : QStringLiteral(""));
    }
    // The person is compared with Like, upper-cased on both sides.
    if (m_taskTo->currentIndex() > 0)
        q.line(QStringLiteral("and Upper(TaskTo) Like Upper (:tto)"))
            .bind(QStringLiteral("tto"), m_taskTo->currentText());
    // The sort clause goes last, after every condition.
    q.line(orderBy());
    return q;
}

void Tasks::runTaskEditor(const std::function<int()>& launcher)
{
    // An id of 0 means the editor saved nothing, so the list is left untouched.
    const int id = launcher();
    if (id == 0)
        return;
    // The filters are refilled before the reload so that a new code or person appears in them.
    refillFilters();
    reloadAndLocate(id);
}

bool Tasks::ownsCurrent() const
{
    const QVariant owner = currentValue(QStringLiteral("OPERATOR"));
    // The isNull test keeps a shared task from matching when the current user name is empty, since
    // a NULL reads as an empty string.
    return !owner.isNull() && owner.toString() == rt::values().CurrentUserName;
}

int Tasks::currentPrivacy() const
{
    // A NULL PRIVATE reads as 0.
    return currentValue(QStringLiteral("PRIVATE")).toInt();
}

void Tasks::removeTask()
{
    // The permission is checked before anything else, even with no row selected.
    if (!HasPermission(QStringLiteral("P89"))) {
        ShowNoPermission();
        return;
    }
    if (isEmpty() || currentRow() < 0)
        return;
    // Another operator's task, or a shared one, can be deleted only when its PRIVATE value is 3 or
    // more.
    if (!ownsCurrent() && currentPrivacy() < 3) {
        Msg::error(QStringLiteral("Nie masz uprawnień by usunąć to zadanie!"));
        return;
    }
    // The question preselects No.
    if (!Msg::question(QStringLiteral("Czy na pewno chcesz usunąć zadanie?"), Msg::Preselect::No))
        return;
    const int id = currentId();
    guarded([id] {
        db::Query q(&DM().DB_Corvex);
        q.setSql(QStringLiteral("DELETE FROM Task"));
        q.addLine(QStringLiteral("WHERE ID_Task=") + QString::number(id));
        q.exec();
    });
    // The list stays near the deleted row.
    reloadKeepingPosition();
}

void Tasks::closeTask()
{
    if (isEmpty() || currentRow() < 0)
        return;
    // An already closed task is left alone without a message.
    if (currentValue(QStringLiteral("STATUS")).toString() == ClosedTaskStatus)
        return;
    const int privacy = currentPrivacy();
    // A non-owner may close a task only when PRIVATE is 2 or 4, so 3 allows deleting but not
    // closing.
    if (!ownsCurrent() && privacy != 2 && privacy != 4) {
        Msg::error(QStringLiteral("Nie masz uprawnień by modyfikować to zadanie!"));
        return;
    }
    if (!Msg::question(QStringLiteral("Czy na pewno chcesz zamknąć zadanie?"), Msg::Preselect::No))
        return;
    const int id = currentId();
    guarded([id] {
        db::Query q(&DM().DB_Corvex);
        q.setSql(QStringLiteral("Update Task Set STATUS=:status Where ID_Task=:id"));
        // Only the status changes; every other column keeps its value.
        q.bind(QStringLiteral("status"), ClosedTaskStatus);
        q.bind(QStringLiteral("id"), id);
        q.exec();
    });
    reloadKeepingPosition();
}

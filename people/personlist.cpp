/*
 * Builds the person list window shared by the participant and staff lists, and deletes one person
 * with a log entry. The constructor registers the commands, the search field and a read-only
 * contact panel beside the grid, which fillPanel refills from the current row's columns whenever
 * the row changes. addSearch adds the typed text as a condition on the person query. In picker
 * mode "Edytuj" picks the current row instead of opening the editor. RemovePerson hands
 * LoggedRemoval a step that reads the person's words, deletes the row and returns the entry.
 */
#include "people/personlist.h"

#include "core/runtime.h"
#include "db/datamodule.h"
#include "db/query.h"
#include "services/launchers.h"
#include "services/locks.h"
#include "services/oplog.h"
#include "ui/messages.h"
#include "ui/querymodel.h"

#include <QAction>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

bool RemovePerson(int id)
{
    // The name, city, phone and mail are read before the delete, because the row is gone
    // afterwards. If no row has that id, the entry stays default-constructed and the delete still
    // runs but removes nothing.
    return LoggedRemoval(id, EditorSpecs::Participant.lockTable, [id](db::Query& q) {
        LogEntry entry;
        q.setSql(QStringLiteral("Select PName,PSurName,City,Tel1,Mail1 From Persons Where ID_PERSONS=") +
                 QString::number(id));
        q.open();
        if (q.next())
            // The id travels in the entry's record id; the words name the person.
            entry = {id, QStringLiteral("Persons"),
                     QStringLiteral("Usunął osobę ID: ") + q.asString(QStringLiteral("PNAME")) + u' ' +
                         q.asString(QStringLiteral("PSURNAME")),
                     q.asString(QStringLiteral("CITY")) + QStringLiteral(" tel. ") +
                         q.asString(QStringLiteral("TEL1")) + QStringLiteral(" | ") +
                         q.asString(QStringLiteral("MAIL1"))};
        q.close();
        q.setSql(QStringLiteral("Delete from Persons Where ID_PERSONS=") + QString::number(id));
        q.exec();
        return entry;
    });
}

PersonList::PersonList(bool participant, const QString& deleteCode, QWidget* parent)
    : ListWindow(parent), m_participant(participant), m_deleteCode(deleteCode)
{
    setKeyField(QStringLiteral("ID_PERSONS"));

    // The pop-up menu lists the commands in another order than the tool bar;
    // the picker's two buttons show their words beside the icons.
    setCommands({
        ListCommand::refresh(QStringLiteral("Odśwież dane")),
        {.name = QStringLiteral("AddBtn"),
         .menuText = QStringLiteral("Dodaj"),
         .hint = QStringLiteral("Dodaj osobę"),
         .icon = QStyle::SP_FileIcon,
         .run = [this] { runEditor([this] { return EditPerson(true, m_participant, 0); }); }},
        {.name = QStringLiteral("EditBtn"),
         .menuText = QStringLiteral("Edytuj"),
         .hint = QStringLiteral("Edytuj dane osoby"),
         .icon = QStyle::SP_FileDialogContentsView,
         .run = [this] { editOrPick(); },
         .activates = true},
        {.name = QStringLiteral("DelBtn"),
         .menuText = QStringLiteral("Usuń"),
         .hint = QStringLiteral("Usuń osobę"),
         .icon = QStyle::SP_TrashIcon,
         .run = [this] { deleteCurrent(m_deleteCode, [](int id) { RemovePerson(id); }); }},
        {.name = QStringLiteral("MailBtn"),
         .menuText = QStringLiteral("Wyślij e-mail"),
         .hint = QStringLiteral("Wyślij e-mail"),
         .icon = QStyle::SP_CommandLink,
         .needsRow = true,
         .run =
             [this] {
                 if (OpenMailComposer(currentValue(QStringLiteral("MAIL1")).toString()))
                     Msg::plain(QStringLiteral("Wiadmość wysłano"));
             }},
        ListCommand::pick(QStringLiteral("GetBtn"), {}, QStringLiteral("Get"), QStyle::SP_DialogApplyButton, true),
        {.name = QStringLiteral("ExitBtn"),
         .hint = QStringLiteral("Exit"),
         .icon = QStyle::SP_DialogCancelButton,
         .run = [this] { close(); },
         .pickingOnly = true,
         .textBesideIcon = true},
        ListCommand::separator(),
        ListCommand::history(QStringLiteral("Persons")),
    });
    setToolBarOrder({QStringLiteral("RefreshBtn"), QStringLiteral("EditBtn"), QStringLiteral("DelBtn"),
                     QStringLiteral("AddBtn"), QStringLiteral("MailBtn"), QStringLiteral("GetBtn"),
                     QStringLiteral("ExitBtn")});

    // Kept so that addSearch can read the typed text each time the query is built.
    m_search = addSearchField(QStringLiteral("SearchEdit"), QStringLiteral("Szukaj"));

    // The contact panel shows the current person; nothing typed there is
    // stored, so it takes no typing.
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("PersonPanel"));
    // The cap keeps the contact panel from taking width that the grid needs.
    pane->setMaximumWidth(380);
    auto* panel = new QFormLayout(pane);
    // Each panel field is a read-only line edit named "Panel_" plus the column it shows.
    const auto field = [pane](const char* name) {
        auto* edit = new QLineEdit(pane);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        return edit;
    };
    m_address = field("Panel_ADDRESS");
    m_zip = field("Panel_ZIP");
    m_city = field("Panel_CITY");
    m_tel2 = field("Panel_TEL2");
    m_comments = new QPlainTextEdit(pane);
    m_comments->setObjectName(QStringLiteral("Panel_COMMENTS"));
    m_comments->setReadOnly(true);
    m_birthDate = field("Panel_DATE_B");
    panel->addRow(QStringLiteral("Adres"), m_address);
    panel->addRow(QStringLiteral("Kod"), m_zip);
    panel->addRow(QStringLiteral("Miejscowość"), m_city);
    panel->addRow(QStringLiteral("Nr telefonu stacjonarnego"), m_tel2);
    panel->addRow(QStringLiteral("Uwagi"), m_comments);
    panel->addRow(QStringLiteral("Data urodzin"), m_birthDate);
    addSidePane(pane, 1);
    // The panel follows the grid: every change of the current row rewrites all six fields from
    // that row.
    connect(this, &ListWindow::currentRowChanged, this, &PersonList::fillPanel);
}

PersonList::~PersonList() = default;

QSize PersonList::sizeHint() const
{
    // The window is at least 1000×620 but no more than nine tenths of the screen's free area. For
    // example, a 1024×600 area caps it at 922×540, since QSize division rounds 921.6 up.
    QSize size = ListWindow::sizeHint().expandedTo(QSize(1000, 620));
    // screen() can be null before the window is placed; the size is then left uncapped.
    if (const QScreen* s = screen())
        size = size.boundedTo(s->availableGeometry().size() * 9 / 10);
    return size;
}

void PersonList::opening()
{
    // The connection may be missing (a failed start); nothing is read then.
    if (!DM().DB_Corvex.isOpen() && DM().DB_Corvex.params().database.isEmpty())
        return;
    ListWindow::opening();
}

void PersonList::addSearch(ListQuery& query, const QString& prefix) const
{
    // With an empty search field no condition is added, so the list shows every person the base
    // query returns.
    if (m_search->text().isEmpty())
        return;
    // The four ORs are wrapped in one pair of parentheses, opened on the first line and closed on
    // the last, so that the leading "and" binds them as a single condition. Upper on both sides
    // makes the match ignore case. With prefix "p." the first line reads "and (Upper(p.PName) Like
    // Upper(:find)".
    query.line(QStringLiteral("and (Upper(%1PName) Like Upper(:find)").arg(prefix))
        .line(QStringLiteral("or Upper(%1PSurName) Like Upper(:find)").arg(prefix))
        .line(QStringLiteral("or Upper(%1TEL1) Like Upper(:find)").arg(prefix))
        .line(QStringLiteral("or Upper(%1MAIL1) Like Upper(:find))").arg(prefix))
        .bind(QStringLiteral("find"), ListQuery::like(m_search->text()));
}

void PersonList::fillPanel()
{
    const auto text = [this](const char* field) { return currentValue(QString::fromLatin1(field)).toString(); };
    m_address->setText(text("ADDRESS"));
    m_zip->setText(text("ZIP"));
    m_city->setText(text("CITY"));
    m_tel2->setText(text("TEL2"));
    m_comments->setPlainText(text("COMMENTS"));
    // DATE_B is passed through the grid's date format, so the panel shows it the way the grid
    // does, not as raw text.
    m_birthDate->setText(QueryModel::format(currentValue(QStringLiteral("DATE_B")), ColumnSpec::Format::Date));
}

// "Edytuj" picks the current person in picker mode.
void PersonList::editOrPick()
{
    if (pickerMode()) {
        // A pick is attempted only when there is a row to pick; otherwise "Edytuj" does nothing in
        // picker mode.
        if (!isEmpty() && currentRow() >= 0)
            pick();
        return;
    }
    // false marks an existing person, so EditPerson loads the current row's id; "Dodaj" instead
    // passes true with id 0.
    editCurrent([this](int id) { return EditPerson(false, m_participant, id); });
}

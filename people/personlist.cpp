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

    addCommand({QStringLiteral("RefreshBtn"), {}, QStringLiteral("Odśwież dane"), QStyle::SP_BrowserReload},
               [this] { reload(); });
    QAction* edit = addCommand({QStringLiteral("EditBtn"), QStringLiteral("Edytuj"),
                                QStringLiteral("Edytuj dane osoby"), QStyle::SP_FileDialogContentsView},
                               [this] { EditBtnClick(); });
    QAction* del = addCommand(
        {QStringLiteral("DelBtn"), QStringLiteral("Usuń"), QStringLiteral("Usuń osobę"), QStyle::SP_TrashIcon},
        [this] { DelBtnClick(); });
    QAction* add = addCommand(
        {QStringLiteral("AddBtn"), QStringLiteral("Dodaj"), QStringLiteral("Dodaj osobę"), QStyle::SP_FileIcon},
        [this] { AddBtnClick(); });
    QAction* mail = addCommand({QStringLiteral("MailBtn"), QStringLiteral("Wyślij e-mail"),
                                QStringLiteral("Wyślij e-mail"), QStyle::SP_CommandLink, true},
                               [this] { MailBtnClick(); });
    QAction* history =
        addCommand({QStringLiteral("HistoryItem"), QStringLiteral("Historia wiersza")}, [this] { HistoryItemClick(); });
    setDoubleClickCommand(edit);
    QMenu* menu = popupMenu();
    menu->clear();
    menu->addAction(add);
    menu->addAction(edit);
    menu->addAction(del);
    menu->addAction(mail);
    menu->addSeparator();
    menu->addAction(history);

    // The picker's two buttons, with their words beside the icons.
    QAction* get = addPickCommand({QStringLiteral("GetBtn"), {}, QStringLiteral("Get"), QStyle::SP_DialogApplyButton});
    get->setText(QStringLiteral("Get"));
    QAction* exit = addCommand({QStringLiteral("ExitBtn"), {}, QStringLiteral("Exit"), QStyle::SP_DialogCancelButton},
                               [this] { ExitBtnClick(); });
    exit->setText(QStringLiteral("Exit"));
    exit->setVisible(false);
    for (QAction* a : {get, exit})
        if (auto* button = qobject_cast<QToolButton*>(toolBar()->widgetForAction(a)))
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    m_search = addSearchField(QStringLiteral("SearchEdit"), QStringLiteral("Szukaj"));

    // The contact panel shows the current person; nothing typed there is
    // stored, so it takes no typing.
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("PersonPanel"));
    pane->setMaximumWidth(380);
    auto* panel = new QFormLayout(pane);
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
    connect(this, &ListWindow::currentRowChanged, this, &PersonList::fillPanel);
}

PersonList::~PersonList() = default;

QSize PersonList::sizeHint() const
{
    QSize size = ListWindow::sizeHint().expandedTo(QSize(1000, 620));
    if (const QScreen* s = screen())
        size = size.boundedTo(s->availableGeometry().size() * 9 / 10);
    return size;
}

void PersonList::opening()
{
    if (QAction* exit = command(QStringLiteral("ExitBtn")))
        exit->setVisible(pickerMode());
    // The connection may be missing (a failed start); nothing is read then.
    if (!DM().DB_Corvex.isOpen() && DM().DB_Corvex.params().database.isEmpty())
        return;
    ListWindow::opening();
}

void PersonList::addSearch(ListQuery& query, const QString& prefix) const
{
    if (m_search->text().isEmpty())
        return;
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
    m_birthDate->setText(QueryModel::format(currentValue(QStringLiteral("DATE_B")), ColumnSpec::Format::Date));
}

void PersonList::AddBtnClick()
{
    runEditor([this] { return EditPerson(true, m_participant, 0); });
}

void PersonList::EditBtnClick()
{
    if (pickerMode()) {
        if (!isEmpty() && currentRow() >= 0)
            pick();
        return;
    }
    editCurrent([this](int id) { return EditPerson(false, m_participant, id); });
}

void PersonList::DelBtnClick()
{
    deleteCurrent(m_deleteCode, [](int id) { RemovePerson(id); });
}

void PersonList::MailBtnClick()
{
    if (OpenMailComposer(currentValue(QStringLiteral("MAIL1")).toString()))
        Msg::plain(QStringLiteral("Wiadmość wysłano"));
}

void PersonList::HistoryItemClick()
{
    showHistory(QStringLiteral("Persons"));
}

void PersonList::ExitBtnClick()
{
    close();
}

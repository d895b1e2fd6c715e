/*
 * Maintains the TrPlace table of training places through a PanelEditor: a list ordered by city and
 * a panel of eight text fields. fillPanel, removalRefused, remove and store are the hooks that
 * fill, guard, delete and save a place. placeUsage counts the training cycles, persons and devices
 * that refer to a place, and deletion is refused while any count is positive. TrainingPlaceText
 * and SelectTrainingPlace give the text shown for a place and open this window as a picker, as the
 * device editor's place link does. ShowTrainingPlaces opens it for plain editing.
 */
#include "registers/edit_trplaces.h"

#include "db/database.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"
#include "services/launchers.h"
#include "services/listwindow.h"
#include "ui/fields.h"
#include "ui/messages.h"

#include <QAction>
#include <QDate>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Maximum length given to every panel field.
constexpr int FieldLength = 150;

const QString NameTaken = QStringLiteral("Placówka o takiej nazwie już istnieje");

// The columns behind the eight fields of the edit panel, in panel order.
const char* const PanelColumns[] = {"PlName",  "PlAddress", "PlZIP",    "PlCity",
                                    "PlPhone", "PlEMail",   "PlPerson", "Description"};

// Opens, checks for a first row, and closes again, so the caller can reuse q with new SQL.
bool rowExists(db::Query& q)
{
    q.open();
    const bool found = q.next();
    q.close();
    return found;
}

} // namespace

QString PlaceUsage::refusal() const
{
    QStringList parts;
    if (trainings > 0)
        parts.append(QStringLiteral("cykle szkoleń: %1").arg(trainings));
    if (persons > 0)
        parts.append(QStringLiteral("osoby: %1").arg(persons));
    if (devices > 0)
        parts.append(QStringLiteral("urządzenia: %1").arg(devices));
    return QStringLiteral("Tego miejsca szkoleniowego nie można usunąć, ponieważ wciąż korzystają z niego ") +
           parts.join(QStringLiteral(", ")) + u'.';
}

PlaceUsage placeUsage(int placeId)
{
    // Each count runs on its own query; a missing result row counts as 0.
    const auto count = [placeId](const QString& sql) {
        db::Query q(&DM().DB_Corvex);
        q.setSql(sql);
        q.bind(QStringLiteral("id"), placeId);
        q.open();
        return q.next() ? q.value(0).toInt() : 0;
    };
    PlaceUsage usage;
    usage.trainings = count(QStringLiteral("Select Count(*) From Training Where ID_TrPlace=:id"));
    usage.persons = count(QStringLiteral("Select Count(*) From PERSONS Where ID_TrPlace=:id"));
    usage.devices = count(QStringLiteral("Select Count(*) From DEVICE Where ID_WORKPLACE=:id"));
    return usage;
}

Edit_TrPlaces::Edit_TrPlaces(QWidget* parent)
    : PanelEditor(QStringLiteral("PlacesList"),
                  {QStringLiteral("Dodaj miejsce szkoleniowe"), QStringLiteral("Edytuj miejsce szkoleniowe"),
                   QStringLiteral("Usuń miejsce szkoleniowe"), QStringLiteral("Wybierz miejsce szkoleniowe")},
                  parent),
      m_exitBtn(new QPushButton(QStringLiteral("Wyjście"), this))
{
    setObjectName(QStringLiteral("Edit_TrPlaces"));
    setWindowTitle(QStringLiteral("Edycja miejsc szkoleniowych"));

    list()->setKeyField(QStringLiteral("ID_TrPlace"));
    list()->setColumns({
        {QStringLiteral("PlName"), QStringLiteral("Nazwa"), 260, ColumnSpec::Format::Text, true, Qt::AlignHCenter},
        {QStringLiteral("PlCity"), QStringLiteral("Miasto"), 160},
        {QStringLiteral("PlAddress"), QStringLiteral("Adres"), 260},
    });
    list()->setBaseQuery(ListQuery(QStringLiteral("Select * From TrPlace Order by PlCity Asc")));
    // A new place leaves the list free to browse. The saved place stays
    // current, also when its city moved it in the list or it is new: a
    // picker user chooses it next.
    setListFreeWhileAdding(true);

    // m_fields receives the edits in call order. That order must match PanelColumns, used by
    // fillPanel, and the params array in store index by index, or values land in the wrong
    // columns.
    const auto addField = [this](const QString& name, const QString& caption) {
        QLineEdit* edit = textField(panel(), name, FieldLength);
        form()->addRow(caption, edit);
        m_fields.append(edit);
        return edit;
    };
    m_name = addField(QStringLiteral("PlName"), QStringLiteral("Nazwa placówki"));
    addField(QStringLiteral("PlAddress"), QStringLiteral("Adres"));
    addField(QStringLiteral("PlZIP"), QStringLiteral("Kod pocztowy"));
    addField(QStringLiteral("PlCity"), QStringLiteral("Miejscowość"));
    addField(QStringLiteral("PlPhone"), QStringLiteral("Telefon"));
    addField(QStringLiteral("PlEMail"), QStringLiteral("E-mail"));
    addField(QStringLiteral("PlPerson"), QStringLiteral("Osoba do kontaktu"));
    addField(QStringLiteral("Description"), QStringLiteral("Uwagi / opis"));

    m_exitBtn->setObjectName(QStringLiteral("ExitBtn"));
    // Keeps the exit button from becoming the default, so pressing Enter in a field does not close
    // the window.
    m_exitBtn->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_exitBtn);
    finishLayout(bottom);
    resize(760, 560);
    connect(m_exitBtn, &QPushButton::clicked, this, &Edit_TrPlaces::reject);
}

Edit_TrPlaces::~Edit_TrPlaces() = default;

void Edit_TrPlaces::fillPanel(bool isNew)
{
    // A new place starts with all fields empty; otherwise each field takes the current list row's
    // column at the same index.
    for (int i = 0; i < m_fields.size(); ++i)
        m_fields[i]->setText(isNew ? QString() : list()->currentValue(QString::fromLatin1(PanelColumns[i])).toString());
}

QWidget* Edit_TrPlaces::firstField(bool) const
{
    // Focus starts on the name both when adding and when editing.
    return m_name;
}

std::optional<QString> Edit_TrPlaces::removalRefused(int id)
{
    // Training cycles, persons and devices keep only the place's id; deleting
    // a place they name would leave them pointing at nothing.
    const PlaceUsage usage = placeUsage(id);
    // Refuses with a message naming what still uses the place; with no users, nullopt lets
    // deletion go ahead.
    return usage.any() ? std::optional<QString>(usage.refusal()) : std::nullopt;
}

void Edit_TrPlaces::remove(int id)
{
    db::Query q(&DM().DB_Corvex);
    q.setSql(QStringLiteral("Delete From TrPlace Where ID_TrPlace=") + QString::number(id));
    q.exec();
}

// Returns 0 when the save is refused because the name is taken; otherwise returns the saved
// place's id. An editId of 0 means a new place.
int Edit_TrPlaces::store(int editId)
{
    const QString name = m_name->text();
    const bool isNew = editId == 0;
    db::Query q(&DM().DB_Corvex);
    // Checked before the transaction opens, so an obvious duplicate is refused before any row is
    // inserted.
    if (isNew) {
        q.setSql(QStringLiteral("Select * From TrPlace"));
        q.addLine(QStringLiteral("Where PlName =:name"));
        q.bind(QStringLiteral("name"), name);
        if (rowExists(q)) {
            Msg::error(NameTaken);
            return 0;
        }
    }

    // A new row and its values go in together, so that a refused save
    // leaves no nameless place behind.
    db::Transaction transaction(DM().DB_Corvex);
    int id = editId;
    if (isNew) {
        q.setSql(QStringLiteral("Select Max(ID_TrPlace) From TrPlace"));
        q.open();
        // For example, 13 when the highest ID_TrPlace is 12, and 1 if no row is read.
        id = (q.next() ? q.asInt(QStringLiteral("Max")) : 0) + 1;
        q.close();
        q.setSql(QStringLiteral("Insert Into TrPlace (ID_TrPlace) Values (") + QString::number(id) +
                 QStringLiteral(")"));
        q.exec();
    }

    // Leaves the place itself out, so this also catches an existing place renamed to another
    // place's name.
    q.setSql(QStringLiteral("Select * From TrPlace"));
    q.addLine(QStringLiteral("Where PlName=:name and ID_TrPlace<>:id"));
    q.bind(QStringLiteral("name"), name);
    q.bind(QStringLiteral("id"), id);
    if (rowExists(q)) {
        Msg::error(NameTaken);
        return 0;
    }

    q.setSql(QStringLiteral("Update TrPlace Set"));
    q.addLine(QStringLiteral("PlName=:name,PlAddress=:adr,PlZIP=:zip,PlCity=:city,PlPhone=:tel,PlPerson=:psn,"
                             "PlEMail=:mail,Description=:dsn,LASTEDIT=:date"));
    q.addLine(QStringLiteral("Where ID_TrPlace=:id"));
    const char* const params[] = {"name", "adr", "zip", "city", "tel", "mail", "psn", "dsn"};
    for (int i = 0; i < m_fields.size(); ++i)
        q.bind(QString::fromLatin1(params[i]), m_fields[i]->text());
    // LASTEDIT records the date of every save.
    q.bind(QStringLiteral("date"), QDate::currentDate());
    q.bind(QStringLiteral("id"), id);
    q.exec();
    transaction.commit();
    return id;
}

// Returns "PlName - PlCity PlAddress", or nullopt when no place has this id.
std::optional<QString> TrainingPlaceText(int placeId)
{
    db::Query q(&DM().DB_Corvex);
    q.setSql(QStringLiteral("Select * From TrPlace Where ID_TrPlace=") + QString::number(placeId));
    q.open();
    std::optional<QString> text;
    if (q.next())
        text = q.asString(QStringLiteral("PlName")) + QStringLiteral(" - ") + q.asString(QStringLiteral("PlCity")) +
               u' ' + q.asString(QStringLiteral("PlAddress"));
    q.close();
    return text;
}

std::optional<int> SelectTrainingPlace()
{
    // Opens the window in picking mode and returns whatever pickedId reports when it closes.
    return RunPicker(
        [](QWidget* parent) {
            auto* window = new Edit_TrPlaces(parent);
            window->setPicking(true);
            return window;
        },
        [](QWidget& window) { return static_cast<Edit_TrPlaces&>(window).pickedId(); });
}

void ShowTrainingPlaces()
{
    // A modal window for editing places, without picking.
    Edit_TrPlaces window(launcherOwner());
    window.exec();
}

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

constexpr int FieldLength = 150;

const QString NameTaken = QStringLiteral("Placówka o takiej nazwie już istnieje");

// The columns behind the eight fields of the edit panel, in panel order.
const char* const PanelColumns[] = {"PlName",  "PlAddress", "PlZIP",    "PlCity",
                                    "PlPhone", "PlEMail",   "PlPerson", "Description"};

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
    : QDialog(parent), m_list(new ListWindow(this)), m_panel(new QGroupBox(this)),
      m_saveBtn(new QPushButton(QStringLiteral("Zapisz"), m_panel)),
      m_cancelBtn(new QPushButton(QStringLiteral("Anuluj"), m_panel)),
      m_exitBtn(new QPushButton(QStringLiteral("Wyjście"), this))
{
    setObjectName(QStringLiteral("Edit_TrPlaces"));
    setWindowTitle(QStringLiteral("Edycja miejsc szkoleniowych"));

    m_list->setObjectName(QStringLiteral("PlacesList"));
    m_list->setKeyField(QStringLiteral("ID_TrPlace"));
    m_list->setColumns({
        {QStringLiteral("PlName"), QStringLiteral("Nazwa"), 260, ColumnSpec::Format::Text, true, Qt::AlignHCenter},
        {QStringLiteral("PlCity"), QStringLiteral("Miasto"), 160},
        {QStringLiteral("PlAddress"), QStringLiteral("Adres"), 260},
    });
    m_list->setBaseQuery(ListQuery(QStringLiteral("Select * From TrPlace Order by PlCity Asc")));
    m_list->setCommands({
        {.name = QStringLiteral("AddBtn"),
         .hint = QStringLiteral("Dodaj miejsce szkoleniowe"),
         .icon = QStyle::SP_FileIcon,
         .run = [this] { AddBtnClick(); }},
        {.name = QStringLiteral("EditBtn"),
         .hint = QStringLiteral("Edytuj miejsce szkoleniowe"),
         .icon = QStyle::SP_FileDialogContentsView,
         .run = [this] { EditBtnClick(); },
         .activates = true},
        {.name = QStringLiteral("DelBtn"),
         .hint = QStringLiteral("Usuń miejsce szkoleniowe"),
         .icon = QStyle::SP_TrashIcon,
         .run = [this] { DelBtnClick(); }},
        ListCommand::pick(QStringLiteral("GetBtn"), {}, QStringLiteral("Wybierz miejsce szkoleniowe"),
                          QStyle::SP_DialogApplyButton),
    });
    connect(m_list, &ListWindow::picked, this, [this] { accept(); });

    m_panel->setObjectName(QStringLiteral("EditPanel"));
    auto* form = new QFormLayout;
    const auto addField = [this, form](const QString& name, const QString& caption) {
        QLineEdit* edit = textField(m_panel, name, FieldLength);
        form->addRow(caption, edit);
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
    m_saveBtn->setObjectName(QStringLiteral("SaveBtn"));
    m_saveBtn->setDefault(true);
    m_cancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto* panelButtons = new QHBoxLayout;
    panelButtons->addStretch();
    panelButtons->addWidget(m_saveBtn);
    panelButtons->addWidget(m_cancelBtn);
    auto* panelLayout = new QVBoxLayout(m_panel);
    panelLayout->addLayout(form);
    panelLayout->addLayout(panelButtons);
    m_panel->hide();

    m_exitBtn->setObjectName(QStringLiteral("ExitBtn"));
    m_exitBtn->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_exitBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_panel);
    layout->addLayout(bottom);
    resize(760, 560);

    connect(m_saveBtn, &QPushButton::clicked, this, [this] { save(); });
    connect(m_cancelBtn, &QPushButton::clicked, this, &Edit_TrPlaces::CancelBtnClick);
    connect(m_exitBtn, &QPushButton::clicked, this, &Edit_TrPlaces::reject);
}

Edit_TrPlaces::~Edit_TrPlaces() = default;

void Edit_TrPlaces::setPicking(bool on)
{
    m_list->setPicking(on);
}

std::optional<int> Edit_TrPlaces::pickedId() const
{
    return m_list->pickResult();
}

bool Edit_TrPlaces::editing() const
{
    return !m_panel->isHidden();
}

void Edit_TrPlaces::showPanel(bool isNew)
{
    m_newPlace = isNew;
    m_panel->show();
    m_list->setCommandsEnabled(false);
    // While a place is edited the list must stay on it; a new place leaves
    // the list free to browse.
    m_list->grid()->setEnabled(isNew);
    m_name->setFocus();
}

void Edit_TrPlaces::hidePanel()
{
    m_panel->hide();
    m_list->setCommandsEnabled(true);
    m_list->grid()->setEnabled(true);
}

void Edit_TrPlaces::AddBtnClick()
{
    for (QLineEdit* field : std::as_const(m_fields))
        field->clear();
    m_editId = 0;
    showPanel(true);
}

void Edit_TrPlaces::EditBtnClick()
{
    if (m_list->isEmpty() || m_list->currentRow() < 0)
        return;
    m_editId = m_list->currentId();
    for (int i = 0; i < m_fields.size(); ++i)
        m_fields[i]->setText(m_list->currentValue(QString::fromLatin1(PanelColumns[i])).toString());
    showPanel(false);
}

void Edit_TrPlaces::CancelBtnClick()
{
    hidePanel();
}

void Edit_TrPlaces::DelBtnClick()
{
    if (m_list->isEmpty() || m_list->currentRow() < 0)
        return;
    // Training cycles, persons and devices keep only the place's id; deleting
    // a place they name would leave them pointing at nothing.
    const PlaceUsage usage = placeUsage(m_list->currentId());
    if (usage.any()) {
        Msg::warning(usage.refusal());
        return;
    }
    m_list->deleteCurrent({}, [](int id) {
        db::Query q(&DM().DB_Corvex);
        q.setSql(QStringLiteral("Delete From TrPlace Where ID_TrPlace=") + QString::number(id));
        q.exec();
    });
}

bool Edit_TrPlaces::save()
{
    const QString name = m_name->text();
    try {
        db::Query q(&DM().DB_Corvex);
        if (m_newPlace) {
            q.setSql(QStringLiteral("Select * From TrPlace"));
            q.addLine(QStringLiteral("Where PlName =:name"));
            q.bind(QStringLiteral("name"), name);
            if (rowExists(q)) {
                Msg::error(NameTaken);
                return false;
            }
        }

        // A new row and its values go in together, so that a refused save
        // leaves no nameless place behind.
        db::Transaction transaction(DM().DB_Corvex);
        int id = m_editId;
        if (m_newPlace) {
            q.setSql(QStringLiteral("Select Max(ID_TrPlace) From TrPlace"));
            q.open();
            id = (q.next() ? q.asInt(QStringLiteral("Max")) : 0) + 1;
            q.close();
            q.setSql(QStringLiteral("Insert Into TrPlace (ID_TrPlace) Values (") + QString::number(id) +
                     QStringLiteral(")"));
            q.exec();
        }

        q.setSql(QStringLiteral("Select * From TrPlace"));
        q.addLine(QStringLiteral("Where PlName=:name and ID_TrPlace<>:id"));
        q.bind(QStringLiteral("name"), name);
        q.bind(QStringLiteral("id"), id);
        if (rowExists(q)) {
            Msg::error(NameTaken);
            return false;
        }

        q.setSql(QStringLiteral("Update TrPlace Set"));
        q.addLine(QStringLiteral("PlName=:name,PlAddress=:adr,PlZIP=:zip,PlCity=:city,PlPhone=:tel,PlPerson=:psn,"
                                 "PlEMail=:mail,Description=:dsn,LASTEDIT=:date"));
        q.addLine(QStringLiteral("Where ID_TrPlace=:id"));
        const char* const params[] = {"name", "adr", "zip", "city", "tel", "mail", "psn", "dsn"};
        for (int i = 0; i < m_fields.size(); ++i)
            q.bind(QString::fromLatin1(params[i]), m_fields[i]->text());
        q.bind(QStringLiteral("date"), QDate::currentDate());
        q.bind(QStringLiteral("id"), id);
        q.exec();
        transaction.commit();

        hidePanel();
        // The saved place stays current, also when its city moved it in the
        // list or it is new: a picker user chooses it next.
        m_list->reloadAndLocate(id);
        return true;
    } catch (const db::DbError& e) {
        Msg::error(e.text());
        return false;
    }
}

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
    Edit_TrPlaces window(launcherOwner());
    window.exec();
}

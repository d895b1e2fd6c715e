/*
 * Implements the device list window and the filter helpers it shares with the free-device picker.
 * The DeviceFilters functions fill the brand, model, type and place combo boxes from distinct
 * DEVICE values and turn the chosen items into "and" lines with bound parameters. Devices builds
 * its columns, commands, filter bar and a side grid fed by DeviceAssignmentsQuery. opening fills
 * the type and place lists at once and, after a 100 ms timer, the remaining lists, then loads the
 * list and enables the lists' refresh button. RemoveDevice goes through LoggedRemoval, reading the
 * device for the log entry before deleting it.
 */
#include "registers/devices.h"

#include "core/runtime.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"
#include "registers/edit_device.h"
#include "services/launchers.h"
#include "services/locks.h"
#include "services/oplog.h"
#include "ui/griddelegate.h"
#include "ui/icons.h"
#include "ui/messages.h"
#include "ui/querymodel.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace DeviceFilters {

void fillBrands(QComboBox* list)
{
    ListWindow::fillTexts(list, QStringLiteral("*"), ListQuery(QStringLiteral("Select distinct(Brand) From Device")));
}

void fillModels(QComboBox* list, const QComboBox* brands, bool allWithoutBrand)
{
    // Index 0 is "*", so only an index above 0 names a brand, whose text is bound as :brand.
    if (brands->currentIndex() > 0)
        ListWindow::fillTexts(list, QStringLiteral("*"),
                              ListQuery(QStringLiteral("Select distinct(Model) From Device"))
                                  .line(QStringLiteral("Where Brand = :brand"))
                                  .bind(QStringLiteral("brand"), brands->currentText()));
    else if (allWithoutBrand)
        ListWindow::fillTexts(list, QStringLiteral("*"),
                              ListQuery(QStringLiteral("Select distinct(Model) From Device")));
    else
        ListWindow::fillTexts(list, QStringLiteral("*"), ListQuery());
}

void fillTypes(QComboBox* list)
{
    ListWindow::fillTexts(list, QStringLiteral("*"), ListQuery(QStringLiteral("Select distinct(Type) From Device")));
}

void fillPlaces(QComboBox* list)
{
    // The current place id is saved first, since refilling replaces the items and their selection.
    const QVariant chosen = list->currentData();
    ListWindow::guarded([&] {
        ListWindow::fillList(
            list, QStringLiteral("Wszystkie"),
            ListQuery(QStringLiteral("Select distinct(ID_Workplace),p.PLNAME,P.PLCITY From Device D"))
                .line(QStringLiteral("left Join trplace p on p.id_trplace = d.id_workplace"))
                .line(QStringLiteral("Where ID_Workplace>0")),
            [](const db::Query& q) {
                return q.asString(QStringLiteral("PLNAME")) + QStringLiteral(" - ") +
                       q.asString(QStringLiteral("PLCITY"));
            },
            [](const db::Query& q) { return QVariant(q.asInt(QStringLiteral("ID_WORKPLACE"))); });
    });
    // Two places may read the same; the id decides which one stays chosen.
    const QSignalBlocker block(list);
    // Null data, with nothing or "Wszystkie" chosen, gives index 0. An id that is no longer listed
    // gives findData −1, which qMax raises to 0, so a vanished place falls back to "Wszystkie".
    // Signals are blocked, so the reselection emits no change.
    list->setCurrentIndex(chosen.isNull() ? 0 : qMax(0, list->findData(chosen)));
}

void addFilters(ListQuery& query, const QComboBox* brand, const QComboBox* model, const QComboBox* type,
                const QComboBox* place, bool spaced)
{
    // Only the text differs: "and D.Brand = :brand" when spaced, "and D.Brand=:brand" otherwise.
    const QString eq = spaced ? QStringLiteral(" = ") : QStringLiteral("=");
    if (brand->currentIndex() > 0)
        query.line(QStringLiteral("and D.Brand") + eq + QStringLiteral(":brand"))
            .bind(QStringLiteral("brand"), brand->currentText());
    if (model->currentIndex() > 0)
        query.line(QStringLiteral("and D.Model") + eq + QStringLiteral(":model"))
            .bind(QStringLiteral("model"), model->currentText());
    if (type->currentIndex() > 0)
        query.line(QStringLiteral("and D.Type") + eq + QStringLiteral(":type"))
            .bind(QStringLiteral("type"), type->currentText());
    // A null place is skipped; the value bound as :idwp is the item's ID_Workplace set by
    // fillPlaces.
    if (place && place->currentIndex() > 0)
        query.line(QStringLiteral("and ID_WorkPlace=:idwp")).bind(QStringLiteral("idwp"), place->currentData());
}

} // namespace DeviceFilters

bool RemoveDevice(int id)
{
    // The lambda reads the device and its customer first, because after the delete the row is
    // gone.
    return LoggedRemoval(id, EditorSpecs::Device.lockTable, [id](db::Query& q) {
        LogEntry entry;
        q.setSql(QStringLiteral("Select D.*,C.FullName,C.City From Device D"));
        q.addLine(QStringLiteral("left Join Customer C on C.ID_Customer=D.ID_Customer"));
        q.addLine(QStringLiteral("Where D.ID_Device=") + QString::number(id));
        q.open();
        // For an id with no row the entry stays default-constructed, and the delete still runs.
        if (q.next())
            entry = {id, QStringLiteral("DEVICE"),
                     QStringLiteral("Usunął urządzenie ID: ") + QString::number(id) + QStringLiteral(" | ") +
                         q.asString(QStringLiteral("BRAND")) + u' ' + q.asString(QStringLiteral("MODEL")) +
                         QStringLiteral(" sn: ") + q.asString(QStringLiteral("SERIAL")),
                     q.asString(QStringLiteral("FULLNAME")) + QStringLiteral(" | ") +
                         q.asString(QStringLiteral("CITY"))};
        // Closed before the same query object is reused for the delete.
        q.close();
        q.setSql(QStringLiteral("Delete From DEVICE Where ID_DEVICE=") + QString::number(id));
        q.exec();
        return entry;
    });
}

ListQuery DeviceAssignmentsQuery(int id)
{
    // Left joins keep an assignment whose training, place or subject row is missing; those columns
    // then read null.
    return ListQuery(QStringLiteral("Select D.*,S.SubName,(TP.PlName||' - '||TP.PlCity) as TrPlace From TrDev D"))
        .line(QStringLiteral("left Join Training T on D.ID_tr=T.ID_tr"))
        .line(QStringLiteral("left Join TrPlace TP on TP.ID_TrPlace=T.ID_TrPlace"))
        .line(QStringLiteral("left Join TrSub TS on TS.TrSubNr=D.TrSubNr"))
        .line(QStringLiteral("left Join Subjects S on S.ID_Sub=TS.ID_Sub"))
        .line(QStringLiteral("Where D.ID_Device=") + QString::number(id))
        // An open (or killed) class editor's working copy is not an assignment.
        .line(QStringLiteral("and ") + CommittedDeviceRow(QStringLiteral("D")));
}

Devices::Devices(QWidget* parent) : ListWindow(parent)
{
    setObjectName(QStringLiteral("Devices"));
    setWindowTitle(QStringLiteral("Urządzenia"));
    setKeyField(QStringLiteral("ID_DEVICE"));
    setColumns({
        {QStringLiteral("Brand"), QStringLiteral("Marka"), 200},
        {QStringLiteral("MODEL"), QStringLiteral("Model "), 200},
        {QStringLiteral("SERIAL"), QStringLiteral("Nr seryjny"), 160},
        {QStringLiteral("WORKPLACE"), QStringLiteral("Miejsce pracy"), 300},
    });
    // The initial order by brand is no click, so clicking "Marka" twice
    // gives brands descending.
    setSortable(QStringLiteral("Brand"), Qt::AscendingOrder, false);
    // A list that cannot be read stays empty; the status bar tells about
    // the connection.
    setLoadErrorsShown(false);

    // The pop-up menu lists the commands in another order than the tool bar.
    setCommands({
        ListCommand::refresh(QStringLiteral("Odświerz dane")),
        {.name = QStringLiteral("AddBtn"),
         .menuText = QStringLiteral("Nowe urządzenie"),
         .hint = QStringLiteral("Dodaj urządzenie"),
         .icon = QStyle::SP_FileIcon,
         .run = [this] { runEditor([] { return EditDevice(true, 0); }); }},
        {.name = QStringLiteral("SimilarItem"),
         .menuText = QStringLiteral("Dodaj podobne"),
         .run = [this] { editCurrent([](int id) { return EditDevice(true, id); }); }},
        {.name = QStringLiteral("EditBtn"),
         .menuText = QStringLiteral("Edytuj urządzenie"),
         .hint = QStringLiteral("Edytuj urządzenie"),
         .icon = QStyle::SP_FileDialogContentsView,
         .run = [this] { editCurrent([](int id) { return EditDevice(false, id); }); },
         .activates = true},
        {.name = QStringLiteral("DelBtn"),
         .menuText = QStringLiteral("Usuń urządzenie"),
         .hint = QStringLiteral("Usuń urządzenie"),
         .icon = QStyle::SP_TrashIcon,
         .run = [this] { deleteCurrent(QStringLiteral("P63"), [](int id) { RemoveDevice(id); }); }},
        ListCommand::separator(),
        ListCommand::history(QStringLiteral("Device")),
    });
    setToolBarOrder(
        {QStringLiteral("RefreshBtn"), QStringLiteral("EditBtn"), QStringLiteral("DelBtn"), QStringLiteral("AddBtn")});

    setFiltersAtBottom(true);
    // Its text is bound as :p0 through ListQuery::like in listQuery.
    m_search = addSearchField(QStringLiteral("SearchEdit"), QStringLiteral("Szukaj numeru urządzenia"), 240);
    // A new brand offers its own models; the list runs once both are set.
    m_brand = addFilterList(QStringLiteral("BrandList"), QStringLiteral("Wybierz markę"), 160,
                            [](QComboBox* list) { DeviceFilters::fillBrands(list); });
    m_modelList = addFilterList(
        QStringLiteral("ModelList"), QStringLiteral("Wybierz model"), 160,
        [this](QComboBox* list) { DeviceFilters::fillModels(list, m_brand, true); }, m_brand);
    m_type = addFilterList(QStringLiteral("TypeList"), QStringLiteral("Wybierz rodzaj urządzenia"), 160,
                           [](QComboBox* list) { DeviceFilters::fillTypes(list); });
    // No fill callback: opening fills this list directly through fillPlaces.
    m_place = addFilterList(QStringLiteral("PlaceList"), QStringLiteral("Wybierz lokalizację urządzenia"), 220);
    m_refreshLists = new QToolButton(this);
    m_refreshLists->setObjectName(QStringLiteral("RefreshListsBtn"));
    m_refreshLists->setToolTip(QStringLiteral("Odśwież listy marek, modeli i rodzajów urządzeń"));
    m_refreshLists->setIcon(icons::standard(QStyle::SP_BrowserReload));
    // Enabled only after the delayed first fill in opening has run.
    m_refreshLists->setEnabled(false);
    // count() − 1 places the button before the last item of the filter layout.
    filterLayout()->insertWidget(filterLayout()->count() - 1, m_refreshLists);
    connect(m_refreshLists, &QToolButton::clicked, this, [this] {
        refillLists();
        // A chosen entry that is gone fell back to "*"; the list follows.
        reload();
    });

    // Keyed by ID_TRDEV; DeviceAssignmentsQuery receives the current device's id.
    m_assignments = addDetail({
        QStringLiteral("DevGrid"),
        QStringLiteral("Przydział do zajęć"),
        QStringLiteral("ID_TRDEV"),
        {
            {QStringLiteral("TrPlace"), QStringLiteral("Miejsce zajęć"), 150},
            {QStringLiteral("DATE_START"), QStringLiteral("Data"), 80, ColumnSpec::Format::Date, true,
             Qt::AlignHCenter},
            {QStringLiteral("SubName"), QStringLiteral("Tematyka"), 130},
        },
        DeviceAssignmentsQuery,
        DetailPlacement::Side,
    });
}

Devices::~Devices() = default;

void Devices::opening()
{
    // The connection may be missing (a failed start); nothing is read then.
    if (!DM().DB_Corvex.isOpen() && DM().DB_Corvex.params().database.isEmpty())
        return;
    DeviceFilters::fillTypes(m_type);
    DeviceFilters::fillPlaces(m_place);
    // The timer is bound to this window, so it does not fire once the window is destroyed.
    QTimer::singleShot(100, this, [this] {
        refillLists();
        reload();
        m_refreshLists->setEnabled(true);
    });
}

void Devices::refillLists()
{
    refillFilters();
}

ListQuery Devices::listQuery() const
{
    ListQuery q(QStringLiteral("Select D.*,C.FullName,C.Address,C.City,C.Phone"));
    q.line(QStringLiteral("From Device D"))
        .line(QStringLiteral("left Join Customer C on C.ID_Customer=D.ID_Customer"))
        .line(QStringLiteral("Where D.ID_Device>0"));
    // The place is passed as null here and added below, after the search condition.
    DeviceFilters::addFilters(q, m_brand, m_modelList, m_type, nullptr, false);
    // One :p0 parameter serves all five columns, each compared case-insensitively through Upper;
    // the line is added even when the search text is empty.
    q.line(QStringLiteral("and (Upper(D.Brand) Like Upper(:p0) or Upper(D.Model) Like Upper(:p0) or Upper(D.Serial) "
                          "Like Upper(:p0) or Upper(D.REGISTRATION) Like Upper(:p0) or Upper(D.Workplace) Like "
                          "Upper(:p0))"))
        .bind(QStringLiteral("p0"), ListQuery::like(m_search->text()));
    if (m_place->currentIndex() > 0)
        q.line(QStringLiteral("and ID_WorkPlace=:idwp")).bind(QStringLiteral("idwp"), m_place->currentData());
    q.line(orderBy());
    return q;
}

/*
 * Implements the free-device picker dialog. A FreeDevices list in picking mode fills the dialog
 * and lists only devices with no counted TrDev row on the date held in its disabled date edit,
 * narrowed by the shared DeviceFilters lists. setDate writes that date and requeries once the list
 * has loaded, and a pick with a positive id accepts the dialog. PickDevice builds the dialog
 * through RunPicker, sets the date, and reads the result from the list's pickResult.
 */
#include "registers/deviceget.h"

#include "core/clock.h"
#include "registers/devices.h"
#include "registers/edit_device.h"
#include "services/launchers.h"
#include "services/locks.h"
#include "ui/querymodel.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

// The list inside the picker: the device list pattern in picker mode.
class FreeDevices : public ListWindow
{
public:
    explicit FreeDevices(QWidget* parent) : ListWindow(parent)
    {
        setObjectName(QStringLiteral("FreeDevices"));
        setKeyField(QStringLiteral("ID_DEVICE"));
        setColumns({
            {QStringLiteral("ID_Device"), QStringLiteral("ID"), 60, ColumnSpec::Format::Integer},
            {QStringLiteral("Brand"), QStringLiteral("Marka"), 150},
            {QStringLiteral("MODEL"), QStringLiteral("Model "), 150},
            {QStringLiteral("SERIAL"), QStringLiteral("Nr seryjny"), 140},
            {QStringLiteral("TYPE"), QStringLiteral("Typ urządzenia"), 140},
            {QStringLiteral("Workplace"), QStringLiteral("Obecne miejsce pracy"), 250},
        });
        // The same editors and delete as the device list, with a pick command placed first.
        setCommands({
            ListCommand::pick(QStringLiteral("GetBtn"), QStringLiteral("Wybierz"), QStringLiteral("Wybierz urządzenie"),
                              QStyle::SP_DialogOkButton),
            {.name = QStringLiteral("AddBtn"),
             .menuText = QStringLiteral("Dodaj urządzenie"),
             .hint = QStringLiteral("Dodaj urządzenie"),
             .icon = QStyle::SP_FileIcon,
             .run = [this] { runEditor([] { return EditDevice(true, 0); }); }},
            {.name = QStringLiteral("EditBtn"),
             .menuText = QStringLiteral("Edytuj urządzenie"),
             .hint = QStringLiteral("Edytuj urządzenie"),
             .icon = QStyle::SP_FileDialogContentsView,
             .run = [this] { editCurrent([](int id) { return EditDevice(false, id); }); }},
            {.name = QStringLiteral("DelBtn"),
             .menuText = QStringLiteral("Usuń urządzenie"),
             .hint = QStringLiteral("Usuń urządzenie"),
             .icon = QStyle::SP_TrashIcon,
             .run = [this] { deleteCurrent(QStringLiteral("P63"), [](int id) { RemoveDevice(id); }); }},
        });
        setPicking(true);

        // The date starts as today and changes only through DeviceGet::setDate; listQuery binds it
        // as :tsd.
        m_date = new QDateEdit(this);
        m_date->setObjectName(QStringLiteral("TSD"));
        m_date->setDate(rt::today());
        m_date->setEnabled(false);
        // Positions 0 and 1 put the label and the date ahead of every filter list.
        filterLayout()->insertWidget(0, new QLabel(QStringLiteral("Wolne w dniu"), this));
        filterLayout()->insertWidget(1, m_date);
        // Models are offered once a brand is chosen, those of that brand.
        m_brand = addFilterList(QStringLiteral("BrandList"), QStringLiteral("Wybierz markę"), 160,
                                [](QComboBox* list) { DeviceFilters::fillBrands(list); });
        m_model = addFilterList(
            QStringLiteral("ModelList"), QStringLiteral("Wybierz model"), 160,
            [this](QComboBox* list) { DeviceFilters::fillModels(list, m_brand, false); }, m_brand);
        m_type = addFilterList(QStringLiteral("TypeList"), QStringLiteral("Wybierz rodzaj urządzenia"), 160,
                               [](QComboBox* list) { DeviceFilters::fillTypes(list); });
        m_place = addFilterList(QStringLiteral("PlaceList"), QStringLiteral("Wybierz lokalizację urządzenia"), 220,
                                [](QComboBox* list) { DeviceFilters::fillPlaces(list); });
    }

    // Public so that DeviceGet can read and set the date directly.
    QDateEdit* m_date;
    QComboBox* m_brand;
    QComboBox* m_model;
    QComboBox* m_type;
    QComboBox* m_place;

protected:
    // Filters are refilled before the reload, since listQuery reads their current indexes and
    // texts.
    void opening() override
    {
        refillFilters();
        reload();
    }

    ListQuery listQuery() const override
    {
        // A class editor's copies of committed rows would count a booking
        // twice and, left by a crashed editor, for ever; devices picked in an
        // open editor (not yet attached to a class) do book the date at once.
        ListQuery q(QStringLiteral("Select D.* From Device D"));
        // Counts the device's TrDev rows starting on :tsd that either have no TrSubNr or are
        // committed, and keeps the device only when the count is zero. One such row on that date
        // removes the device; rows on other dates do not.
        q.line(QStringLiteral("where (select count(t.id_device) from trdev t where d.id_device = t.id_device and "
                              "t.date_start = :tsd"))
            .line(QStringLiteral("and (t.TrSubNr is null or ") + CommittedDeviceRow(QStringLiteral("t")) +
                  QStringLiteral(")) = 0"))
            .bind(QStringLiteral("tsd"), m_date->date());
        // With spaced true the lines read "and D.Brand = :brand"; the place filter applies here as
        // well.
        DeviceFilters::addFilters(q, m_brand, m_model, m_type, m_place, true);
        return q;
    }
};

DeviceGet::DeviceGet(QWidget* parent) : QDialog(parent), m_list(new FreeDevices(this))
{
    setObjectName(QStringLiteral("DeviceGet"));
    setWindowTitle(QStringLiteral("Wybierz urządzenie"));
    setSizeGripEnabled(true);

    auto* closeBtn = new QPushButton(QStringLiteral("Zamknij"), this);
    closeBtn->setObjectName(QStringLiteral("CloseBtn"));
    // Keeps Close from becoming the default button, so Enter does not close the picker.
    closeBtn->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(closeBtn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_list, 1);
    layout->addLayout(bottom);

    // Without a primary screen the dialog keeps its default size.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(sizeFor(screen->geometry().size()));

    connect(closeBtn, &QPushButton::clicked, this, &DeviceGet::reject);
    // A pick in an empty list keeps the picker open.
    connect(m_list, &ListWindow::picked, this, [this](int id) {
        if (id > 0)
            accept();
    });
}

DeviceGet::~DeviceGet() = default;

ListWindow* DeviceGet::list() const
{
    return m_list;
}

// Example: 1920×1080 gives 1920 − 7680/10 = 1152 wide by 1080 − 5400/10 = 540 high; a width of
// 1001 gives 4004/10 = 400, so 601.
QSize DeviceGet::sizeFor(const QSize& screen)
{
    // Integer arithmetic: the whole part of 0.4 × w is 4w / 10 exactly.
    return {screen.width() - screen.width() * 4 / 10, screen.height() - screen.height() * 5 / 10};
}

void DeviceGet::setDate(const QDate& date)
{
    m_list->m_date->setDate(date);
    // Before the first load nothing is queried; that load binds the date from the edit anyway.
    if (m_list->loaded())
        m_list->requery();
}

QDate DeviceGet::date() const
{
    return m_list->m_date->date();
}

int DeviceGet::currentId() const
{
    // Returns 0 for an empty list instead of asking the list.
    return m_list->isEmpty() ? 0 : m_list->currentId();
}

QueryModel* DeviceGet::model() const
{
    return m_list->model();
}

QTableView* DeviceGet::grid() const
{
    return m_list->grid();
}

std::optional<int> PickDevice(const QDate& date)
{
    // The third callback sets the date on the new dialog; the second reads the id the list
    // recorded on a pick.
    return RunPicker([](QWidget* parent) { return new DeviceGet(parent); },
                     [](QWidget& w) { return static_cast<DeviceGet&>(w).list()->pickResult(); },
                     [&date](QWidget& w) { static_cast<DeviceGet&>(w).setDate(date); });
}

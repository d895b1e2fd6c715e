#pragma once

#include "services/listwindow.h"

class QComboBox;
class QLineEdit;
class QTableView;
class QToolButton;
class QueryModel;

// The device list "Urządzenia": every device with its brand, model, serial
// number and place, searchable and filtered by brand, model, type and place,
// sorted by a click on a column title, and beside it the classes the current
// device was assigned to. A child window of the main window, destroyed when
// closed; it needs no permission to open.
class Devices : public ListWindow
{
    Q_OBJECT

public:
    explicit Devices(QWidget* parent = nullptr);
    ~Devices() override;

    // Fills the brand, model and type lists again (the filter bar's refresh
    // button).
    void refillLists();
    QueryModel* assignments() const { return m_assignments->model(); }

    // The sort column and direction of the list ("Brand" ascending at first).
    QString sortColumn() const { return sortField(); }
    Qt::SortOrder sortDirection() const { return sortOrder(); }

protected:
    ListQuery listQuery() const override;
    void opening() override;

private:
    QLineEdit* m_search;
    QComboBox* m_brand;
    QComboBox* m_modelList;
    QComboBox* m_type;
    QComboBox* m_place;
    QToolButton* m_refreshLists;
    ListGrid* m_assignments;
};

// Filter lists shared by the device list and the device picker.
namespace DeviceFilters {

// The brand list: "*" and every brand of DEVICE.
void fillBrands(QComboBox* list);
// The model list: "*" and the models of the chosen brand (of `brands`), or
// "*" alone (`allWithoutBrand` false) or every model (true) while no brand
// is chosen.
void fillModels(QComboBox* list, const QComboBox* brands, bool allWithoutBrand);
// The type list: "*" and every device type.
void fillTypes(QComboBox* list);
// "Wszystkie" followed by "place name - city" of every place that devices
// stand at; each item's data is its ID_Workplace (the first item's is empty).
void fillPlaces(QComboBox* list);

// Adds the filters chosen in the lists to a device query ("*" and
// "Wszystkie" add nothing; `place` may be null). `spaced` writes " = ".
void addFilters(ListQuery& query, const QComboBox* brand, const QComboBox* model, const QComboBox* type,
                const QComboBox* place, bool spaced);

} // namespace DeviceFilters

// Deletes the device and writes its log entry (naming the device as read
// before the delete) in one transaction; class assignments in TrDev stay. A
// device whose editor is open elsewhere is not deleted: the lock's holder is
// shown and the result is false. Database errors are thrown.
bool RemoveDevice(int id);

// The statement of the assignment pane: the classes device `id` is set aside for.
ListQuery DeviceAssignmentsQuery(int id);

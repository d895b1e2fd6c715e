#pragma once

#include "services/clashes.h"
#include <QDate>

#include <QDialog>

class FreeDevices;
class ListWindow;
class QLabel;
class QTableView;
class QueryModel;

// The free-device picker "Wybierz urządzenie": the devices that no class uses
// on the given date, filtered by brand, model, type and place. Devices can be
// added, edited and deleted from here as in the device list.
class DeviceGet : public QDialog
{
    Q_OBJECT

public:
    explicit DeviceGet(QWidget* parent = nullptr);
    ~DeviceGet() override;

    // The date a device must be free on (shown, not editable).
    void setDate(const QDate& date);
    QDate date() const;
    // The times of the class the device is for (class `classId`, 0 for a new
    // one): devices another class books at an overlapping time are drawn red,
    // their clash in the line under the list, and picking one asks first.
    void setClassTime(const QTime& start, const QTime& end, int classId);
    // Devices marked as booked, with their clash.
    const QMap<int, Clash>& booked() const { return m_booked; }

    // Id of the current device, 0 when the list is empty.
    int currentId() const;
    QueryModel* model() const;
    QTableView* grid() const;
    ListWindow* list() const;

    // The picker's size on a screen of `screen`: the screen minus the whole
    // part of 40 % of its width and of 50 % of its height.
    static QSize sizeFor(const QSize& screen);

private:
    void markBooked();
    void showBooking();

    FreeDevices* m_list;
    QLabel* m_bookedNote;
    QTime m_start;
    QTime m_end;
    int m_classId = 0;
    QMap<int, Clash> m_booked;
};

#pragma once

#include <QDate>
#include <QDialog>

class FreeDevices;
class ListWindow;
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

    // Id of the current device, 0 when the list is empty.
    int currentId() const;
    QueryModel* model() const;
    QTableView* grid() const;
    ListWindow* list() const;

    // The picker's size on a screen of `screen`: the screen minus the whole
    // part of 40 % of its width and of 50 % of its height.
    static QSize sizeFor(const QSize& screen);

private:
    FreeDevices* m_list;
};

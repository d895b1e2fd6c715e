#pragma once

#include <QDialog>
#include <QString>

class DateCheckEdit;
class DigitsEdit;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The device editor: every column of a DEVICE row that the program keeps.
// Opened through EditDevice: a new device (NewPos ticked, ID_Device "0"), an
// existing one (ID_Device = its id), or a new one started from an existing
// device ("Dodaj podobne": NewPos ticked and ID_Device = the source id).
class Edit_Device : public QDialog
{
    Q_OBJECT

public:
    explicit Edit_Device(QWidget* parent = nullptr);
    ~Edit_Device() override;

    // The id the editor works on: 0 for a new device until it is saved.
    int deviceId() const { return m_id; }
    bool isNewDevice() const;

    // Saves as "Zapisz" does; false when the user stopped it or the database
    // refused it (the editor then stays open).
    bool save();

    // Which of brand, model, serial, place and recommendations the user changed.
    struct Marks
    {
        bool brand = false;
        bool model = false;
        bool serial = false;
        bool place = false;
        bool recommendations = false;
    };
    Marks marks() const { return m_marks; }

    // Fills the place from a TrPlace row, as the place picker does.
    void setPlace(int placeId);
    void clearPlace();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void opening();
    void fillTypes();
    void fillCustomer(int customerId);
    void load(int id);
    void pickPlace();
    void saveBtnClick();

    QCheckBox* m_newPos;
    QLineEdit* m_idDevice;
    QLineEdit* m_idCustomer;
    QLineEdit* m_idWorkplace;
    QPlainTextEdit* m_customer;

    QLineEdit* m_brand;
    QLineEdit* m_model;
    QComboBox* m_type;
    QLineEdit* m_serial;
    QPlainTextEdit* m_options;
    QPlainTextEdit* m_workplace;
    QToolButton* m_placeBtn;
    QToolButton* m_placeClearBtn;
    QLineEdit* m_registration;
    DigitsEdit* m_period;
    DateCheckEdit* m_installation;
    DigitsEdit* m_warranty;
    DateCheckEdit* m_warrantyTo;
    QLineEdit* m_email;
    DigitsEdit* m_warranty2;
    DigitsEdit* m_counter1;
    DigitsEdit* m_counter2;
    DigitsEdit* m_counter3;
    DateCheckEdit* m_lastService;
    DateCheckEdit* m_nextService;
    QPlainTextEdit* m_recommendations;
    QPlainTextEdit* m_comments;
    QCheckBox* m_active;
    QPushButton* m_saveBtn;
    QPushButton* m_cancelBtn;

    QString m_tempKey;
    int m_id = 0;
    bool m_opened = false;
    bool m_filling = false;
    Marks m_marks;
    QString m_oldBrand;
    QString m_oldModel;
    QString m_oldSerial;
    QString m_oldPlace;
};

// The editing key of a new device row: workstation, user, date, time and
// three random numbers, at most 100 characters.
QString DeviceEditKey();

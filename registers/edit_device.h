#pragma once

#include "services/recordeditor.h"

#include <QString>

class PickerLink;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// The device editor: every column of a DEVICE row that the program keeps.
// Opened through EditDevice: a new device (NewPos ticked, ID_Device "0"), an
// existing one (ID_Device = its id), or a new one started from an existing
// device ("Dodaj podobne": NewPos ticked and ID_Device = the source id).
class Edit_Device : public RecordEditor
{
    Q_OBJECT

public:
    explicit Edit_Device(QWidget* parent = nullptr);
    ~Edit_Device() override;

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

    // The customer who owns the device (a copy keeps its source's).
    void setCustomer(int customerId);

    // The device's place of work, chosen among the training places.
    PickerLink* placeLink() const { return m_placeLink; }

protected:
    void opening() override;
    void loaded(const db::Query& row) override;
    void opened() override;
    bool validate(db::Query& q) override;
    int insert(db::Query& q) override;
    EditorLogEntry logEntry(int id, bool created) const override;

private:
    void fillTypes();

    int m_customerId = 0;
    QLineEdit* m_idCustomer = nullptr; // a view of m_customerId
    PickerLink* m_placeLink = nullptr;
    QLineEdit* m_idWorkplace = nullptr;
    QPlainTextEdit* m_customer = nullptr;
    QLineEdit* m_brand = nullptr;
    QLineEdit* m_model = nullptr;
    QComboBox* m_type = nullptr;
    QLineEdit* m_serial = nullptr;
    QPlainTextEdit* m_workplace = nullptr;
    QPlainTextEdit* m_recommendations = nullptr;
    QCheckBox* m_active = nullptr;

    Marks m_marks;
    QString m_oldBrand;
    QString m_oldModel;
    QString m_oldSerial;
    QString m_oldPlace;
};

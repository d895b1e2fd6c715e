#pragma once

#include "services/recordeditor.h"

#include <QString>

class DateCheckEdit;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class PickerLink;
class QTabWidget;

// The person editor "Edycja danych osobowych": one PERSONS row, participant
// or staff member alike, in four tabs (basic data, further contact data,
// debt collection, instructor data) with the remarks and the two role boxes
// below them. Opened through EditPerson: a new person (NewPos ticked,
// ID_PERSONS "0") or an existing one (ID_PERSONS = its id).
//
// A new person is inserted with only its company, customer and the editor's
// key, found again by that key and then written in full by the update every
// save runs, all in one transaction.
class Edycja_kontaktu : public RecordEditor
{
    Q_OBJECT

public:
    explicit Edycja_kontaktu(QWidget* parent = nullptr);
    ~Edycja_kontaktu() override;

    QString tempKey() const { return m_tempKey; }
    // The training place of an instructor.
    PickerLink* placeLink() const { return m_placeLink; }
    // Shows and hides the instructor and debt-collection tabs after the role
    // boxes; hiding the instructor tab clears its qualification and date.
    void applyRoles();

protected:
    void opening() override;
    void loaded(const db::Query& row) override;
    void opened() override;
    bool validate(db::Query& q) override;
    int insert(db::Query& q) override;
    void written(db::Query& q, int id) override;
    EditorLogEntry logEntry(int id, bool created) const override;

private:
    void fillFunctions();

    const QString m_tempKey;
    QTabWidget* m_tabs = nullptr;
    QWidget* m_lawTab = nullptr;
    QWidget* m_instructorTab = nullptr;
    QLineEdit* m_temp = nullptr;
    QLineEdit* m_idCustomer = nullptr;
    PickerLink* m_placeLink = nullptr;
    QLineEdit* m_idTrPlace = nullptr; // a view of the place link's id
    QLineEdit* m_name = nullptr;
    QLineEdit* m_surname = nullptr;
    QComboBox* m_function = nullptr;
    QButtonGroup* m_gender = nullptr;
    QLineEdit* m_city = nullptr;
    QLineEdit* m_tel1 = nullptr;
    QLineEdit* m_mail1 = nullptr;
    QLineEdit* m_mail2 = nullptr;
    QLineEdit* m_www = nullptr;
    QLineEdit* m_face = nullptr;
    QLineEdit* m_birthplace = nullptr;
    QList<DateCheckEdit*> m_dates;
    QCheckBox* m_pedagog = nullptr;
    DateCheckEdit* m_dateDoc = nullptr;
    QLineEdit* m_place = nullptr;
    QCheckBox* m_worker = nullptr;
    QCheckBox* m_instructor = nullptr;
};

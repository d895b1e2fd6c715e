#pragma once

#include "services/recordeditor.h"

#include <QString>

class DateCheckEdit;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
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
    // Shows a TrPlace row in the place display, as the place picker does.
    void setPlace(int placeId);
    void clearPlace();
    // Keeps the chosen place and shows it in the hidden field.
    void showPlaceId(int placeId);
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
    void pickPlace();

    const QString m_tempKey;
    QTabWidget* m_tabs = nullptr;
    QWidget* m_lawTab = nullptr;
    QWidget* m_instructorTab = nullptr;
    QLineEdit* m_temp = nullptr;
    QLineEdit* m_idCustomer = nullptr;
    int m_placeId = 0;
    QLineEdit* m_idTrPlace = nullptr; // a view of m_placeId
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

#pragma once

#include "services/listwindow.h"

class QLineEdit;
class QPlainTextEdit;

// What the participant and the staff lists share: the person grid sorted by
// clicks on its titles (first name descending at first), the contact panel of
// the current person beside it, the search field, the person commands (add,
// edit, delete, row history) and the picker mode with "Get" and "Exit".
//
// In picker mode (turned on by RunPersonPicker before the list is first
// shown) a double-click, Enter and "Edytuj" pick the current person, whose id
// the picker returns; "Exit" and the close box leave without a pick.
class PersonList : public ListWindow
{
    Q_OBJECT

public:
    ~PersonList() override;

    QLineEdit* searchField() const { return m_search; }

    // Room for the grid, the contact panel and the courses when the list
    // opens as a window of its own (the picker), within the screen.
    QSize sizeHint() const override;

protected:
    // `participant`: the list opens the participant variant of the person
    // editor, else the staff variant; `deleteCode`: the permission of "Usuń".
    PersonList(bool participant, const QString& deleteCode, QWidget* parent);

    void opening() override;
    // The search lines of the person query: the text in the first name, the
    // surname, the mobile phone or the e-mail address, in any letter case.
    // `prefix`: the alias of PERSONS with its dot, or empty.
    void addSearch(ListQuery& query, const QString& prefix) const;

private:
    void fillPanel();
    void editOrPick();

    const bool m_participant;
    const QString m_deleteCode;
    QLineEdit* m_search = nullptr;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_zip = nullptr;
    QLineEdit* m_city = nullptr;
    QLineEdit* m_tel2 = nullptr;
    QPlainTextEdit* m_comments = nullptr;
    QLineEdit* m_birthDate = nullptr;
};

// Deletes the PERSONS row and writes its log entry (naming the person as read
// before the delete) in one transaction; enrolments and payments stay. A
// person whose editor is open elsewhere is not deleted: the lock's holder is
// shown and the result is false. Database errors are thrown.
bool RemovePerson(int id);

#pragma once

#include "people/personlist.h"

class QComboBox;

// The participant list "Studenci": the persons who are neither workers nor
// instructors, searched and filtered by their enrolments or their debt
// collection, with the courses of the current person and their value, the
// amount due up to today and the amount paid. A child window of the main
// window (P51), or the participant picker (PickParticipant).
class Students : public PersonList
{
    Q_OBJECT

public:
    explicit Students(QWidget* parent = nullptr);
    ~Students() override;

    QComboBox* activityList() const { return m_activity; }
    ListGrid* courses() const { return m_courses; }

protected:
    ListQuery listQuery() const override;

private:
    // "Wyślij przypomnienie o płatności" of the course grid: the reminder for
    // the person and the selected cycle.
    void sendReminder();

    QComboBox* m_activity = nullptr;
    ListGrid* m_courses = nullptr;
};

// The statement of the course grid: the cycles person `personId` is enrolled
// in with their value, the amount due up to today and the person's payments.
ListQuery PersonCoursesQuery(int personId);

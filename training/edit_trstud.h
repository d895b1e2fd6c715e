#pragma once

#include "services/recordeditor.h"

class DateCheckEdit;
class MoneyEdit;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;

// The enrolment editor "Uczestnik zajęć": that a person takes part in a
// cycle, with the joining date, the contract, an optional resignation date,
// a discount and the class group. Opened through EditEnrolment with the cycle
// and the person; a person is enrolled in a cycle once.
class Edit_TrStud : public RecordEditor
{
    Q_OBJECT

public:
    explicit Edit_TrStud(QWidget* parent = nullptr);
    ~Edit_TrStud() override;

    // Who is enrolled in which cycle (EditEnrolment).
    void setEnrolment(int personId, int cycleId);

protected:
    void opening() override;
    void opened() override;
    bool validate(db::Query& q) override;
    EditorLogEntry logEntry(int id, bool created) const override;

private:
    struct
    {
        int personId = 0;
        int cycleId = 0;
    } m_ids;
    QLineEdit* m_person = nullptr;
    // Views of m_ids.
    QLineEdit* m_personId = nullptr;
    QLineEdit* m_cycle = nullptr;
    QLineEdit* m_temp = nullptr;
    QDateEdit* m_start = nullptr;
    DateCheckEdit* m_contractDate = nullptr;
    DateCheckEdit* m_resigned = nullptr;
    QComboBox* m_group = nullptr;
    QPlainTextEdit* m_description = nullptr;
};

#pragma once

#include "services/recordeditor.h"

class MoneyEdit;
class PickerLink;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;

// The training cycle editor "Edycja szkolenia": the main data of one cycle
// (name, place, dates, hours, mode, description). Opened through
// EditTrainingCycle; a new cycle gets the highest id plus one. The cycle's
// classes, participants and installments are kept in the cycle list.
// "Cykl szkoleń ID: <id> nie istnieje w bazie danych.": a save into a cycle
// that another workstation deleted meanwhile.
QString MissingCycleText(int id);

class Edit_Trainings : public RecordEditor
{
    Q_OBJECT

public:
    explicit Edit_Trainings(QWidget* parent = nullptr);
    ~Edit_Trainings() override;

    PickerLink* placeLink() const { return m_placeLink; }

protected:
    void opening() override;
    void loaded(const db::Query& row) override;
    void opened() override;
    int insert(db::Query& q) override;
    EditorLogEntry logEntry(int id, bool created) const override;
    void discarded() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PickerLink* m_placeLink = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_place = nullptr;
    // A view of the place link's id.
    QLineEdit* m_placeId = nullptr;
    QDateEdit* m_start = nullptr;
    QDateEdit* m_end = nullptr;
    QComboBox* m_mode = nullptr;
    MoneyEdit* m_paymentSum = nullptr;
};

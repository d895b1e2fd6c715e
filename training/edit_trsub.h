#pragma once

#include "services/recordeditor.h"

class DateCheckEdit;
class ListGrid;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimeEdit;

// The class editor "Edycja harmonogramu zajęć": one scheduled class of a
// cycle (subject, instructor, date, times, hours, group, remark), the devices
// set aside for it, and every class of any cycle on the same date so that
// clashes can be seen. Opened through EditClassEntry.
//
// The devices are edited as working copies under the editor's key: opening
// an existing class copies its device rows, adding and deleting touch only
// the copies, "Zapisz" puts them in place of the class's rows, and leaving
// in any other way ("Anuluj", Esc, the close box) deletes them.
class Edit_TrSub : public RecordEditor
{
    Q_OBJECT

public:
    explicit Edit_TrSub(QWidget* parent = nullptr);
    ~Edit_TrSub() override;

    // The cycle of the class (EditClassEntry; 0 while the cycle is being
    // created).
    void setCycleId(int cycleId);

    ListGrid* devices() const { return m_devices; }
    ListGrid* sameDay() const { return m_sameDay; }

    // Adds the device `deviceId` for the class date (the device picker's
    // choice) and deletes the current device row.
    void addDevice(int deviceId);
    void AddDevBtnClick();
    void DelDevBtnClick();

protected:
    void opening() override;
    void loaded(const db::Query& row) override;
    void opened() override;
    bool validate(db::Query& q) override;
    int insert(db::Query& q) override;
    void written(db::Query& q, int id) override;
    EditorLogEntry logEntry(int id, bool created) const override;
    void discarded() override;

private:
    int cycleId() const { return m_cycleId; }
    int subjectId() const;
    void subjectChosen();
    void refreshDevices();
    void refreshSameDay();
    void setClassNumber(const QVariant& number);
    // The second question before saving: the clashes of the class under the
    // schedule's rules, each listed; true to save.
    bool confirmClashes(db::Query& q);

    // The class's cycle and its number (TrSubNr; 0 until a new class is
    // inserted), shown in the hidden fields ID_Tr and TrSubNr.
    int m_cycleId = 0;
    int m_classNumber = 0;
    QLineEdit* m_cycle = nullptr;
    QLineEdit* m_number = nullptr;
    QComboBox* m_subject = nullptr;
    QComboBox* m_worker = nullptr;
    DateCheckEdit* m_date = nullptr;
    QTimeEdit* m_start = nullptr;
    QTimeEdit* m_end = nullptr;
    QComboBox* m_group = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QLabel* m_limitWarning = nullptr;
    ListGrid* m_devices = nullptr;
    ListGrid* m_sameDay = nullptr;
    WorkingCopies m_copies;
};

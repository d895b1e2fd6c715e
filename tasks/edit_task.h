#pragma once

#include "services/recordeditor.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <optional>

class DateCheckEdit;
class DigitsEdit;
class PickerLink;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTimeEdit;
class QWidget;

// The task editor "Edycja zadania": number and code, priority, status,
// dates, subject, who ordered the task and who carries it out, its content,
// the linked participant and device, and who else may see, modify and
// delete it. Opened through EditTask: a new task (NewPos ticked) or an
// existing one (ID_TASK = its id).
class Edit_Task : public RecordEditor
{
    Q_OBJECT

public:
    explicit Edit_Task(QWidget* parent = nullptr);
    ~Edit_Task() override;

    // The number a task of `code` starting on `startDate` gets: the highest
    // number of that code among the tasks starting in the same year, plus
    // one; 1 when there is none. Database errors are thrown.
    static int nextNumber(const QString& code, const QDate& startDate);

    // Nothing can be saved: the task is closed, or it belongs to someone
    // else, or it is shared without the right to modify it.
    bool readOnly() const { return m_readOnly; }

    // The links, as the pickers set them.
    PickerLink* studentLink() const { return m_studentLink; }
    PickerLink* deviceLink() const { return m_deviceLink; }

protected:
    void opening() override;
    void loaded(const db::Query& row) override;
    bool validate(db::Query& q) override;
    void written(db::Query& q, int id) override;
    EditorLogEntry logEntry(int id, bool created) const override;

private:
    bool numbering() const;
    void proposeNumber();
    void changeNumberToggled(bool on);
    void pickName(QLineEdit* target);
    void updateCharsLeft();
    void setReadOnly();
    QString statusCode() const;

    DigitsEdit* m_number = nullptr;
    QComboBox* m_code = nullptr;
    QCheckBox* m_changeNumber = nullptr;
    QSpinBox* m_priority = nullptr;
    QComboBox* m_status = nullptr;
    QDateEdit* m_start = nullptr;
    DateCheckEdit* m_end = nullptr;
    DateCheckEdit* m_reminder = nullptr;
    QTimeEdit* m_reminderTime = nullptr;
    QLineEdit* m_subject = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QPlainTextEdit* m_content = nullptr;
    QLabel* m_charsLeft = nullptr;
    PickerLink* m_studentLink = nullptr;
    PickerLink* m_deviceLink = nullptr;
    QLineEdit* m_idStudent = nullptr;
    QLabel* m_student = nullptr;
    QLineEdit* m_idDevice = nullptr;
    QLabel* m_device = nullptr;
    QWidget* m_privacyBar = nullptr;
    QCheckBox* m_private = nullptr;
    QWidget* m_others = nullptr;
    QCheckBox* m_modify = nullptr;
    QCheckBox* m_delete = nullptr;
    QLabel* m_closedWarning = nullptr;

    QVariant m_owner;
    QString m_loadedNumber;
    QString m_loadedCode;
    // The stored status code while the user leaves the status list alone.
    std::optional<QVariant> m_loadedStatus;
    bool m_readOnly = false;
    int m_numberedYear = 0; // the year of the proposed number
};

// How the editor shows a linked person and a linked device: a link read
// with the task adds the person's city and the device's place of work, a
// link just picked shows the name, or the device with its serial number.
// Nothing when the row is gone. Database errors are thrown.
enum class LinkText { Loaded, Picked };
std::optional<QString> TaskPersonText(int personId, LinkText form);
std::optional<QString> TaskDeviceText(int deviceId, LinkText form);

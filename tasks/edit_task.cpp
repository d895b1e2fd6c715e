/*
 * Dialog that edits one task record on top of RecordEditor, plus two helpers that describe a
 * linked person or device. The constructor builds the widgets, binds each one to a column and a
 * parameter name through FieldBinder, and sets the load, insert and update SQL: the insert writes
 * only the creation time, number, code and Temp, and the update writes the other columns.
 * opening() fills the choice lists and, for a new task, the defaults and a proposed number.
 * loaded() sets the read-only state and link texts after a record is read, and validate() and
 * written() check and apply number changes around the save. A task number counts per code within
 * the year of the start date.
 */
#include "tasks/edit_task.h"

#include "core/clock.h"
#include "core/runtime.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"
#include "services/launchers.h"
#include "services/tempkeys.h"
#include "tasks/statuses.h"
#include "tasks/tasks.h"
#include "ui/fields.h"
#include "ui/messages.h"
#include "ui/pickerlink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int ContentLength = 1000;
constexpr int NumberDigits = 7;

// The device picker lists devices free on a date; on this day none is taken.
const QDate NoDate(1899, 12, 30);

// Dates up to this one count as no date, as the date fields show them.
const QDate LastNoDate(1906, 11, 4);

// A framed label that shows the text of a linked participant or device beside its pick and clear
// buttons; the minimum width keeps room for that text.
QLabel* linkLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setMinimumWidth(300);
    label->setFrameShape(QFrame::StyledPanel);
    return label;
}

} // namespace

// Looks up a person by id and returns first name and surname, with the city added in the Loaded
// form. It returns nothing when no row has that id, so a caller can tell a missing person from an
// empty name. Database errors are not caught here.
std::optional<QString> TaskPersonText(int personId, LinkText form)
{
    db::Query q(&DM().DB_Corvex);
    q.setSql(QStringLiteral("Select PName,PSurName,City From Persons"));
    q.addLine(QStringLiteral("Where ID_Persons=") + QString::number(personId));
    q.open();
    std::optional<QString> text;
    if (q.next()) {
        text = q.asString(QStringLiteral("PName")) + u' ' + q.asString(QStringLiteral("PSurName"));
        if (form == LinkText::Loaded)
            *text += QStringLiteral(" - ") + q.asString(QStringLiteral("City"));
    }
    q.close();
    return text;
}

// Same pattern for a device: brand, model and serial number, plus the workplace in the Loaded
// form. It returns nothing when the id matches no device.
std::optional<QString> TaskDeviceText(int deviceId, LinkText form)
{
    db::Query q(&DM().DB_Corvex);
    q.setSql(QStringLiteral("Select Brand,Model,Serial,Workplace From Device"));
    q.addLine(QStringLiteral("Where ID_Device=") + QString::number(deviceId));
    q.open();
    std::optional<QString> text;
    if (q.next()) {
        text = q.asString(QStringLiteral("Brand")) + u' ' + q.asString(QStringLiteral("Model")) +
               QStringLiteral(" sn: ") + q.asString(QStringLiteral("Serial"));
        if (form == LinkText::Loaded)
            *text += u' ' + q.asString(QStringLiteral("Workplace"));
    }
    q.close();
    return text;
}

Edit_Task::Edit_Task(QWidget* parent) : RecordEditor(EditorSpecs::Task.idField, parent)
{
    // The editing key stamps the rows this editor writes before the task has its final id.
    setTempKey(ShortTempKey());
    setObjectName(QStringLiteral("Edit_Task"));
    setWindowTitle(QStringLiteral("Edycja zadania"));
    setSizeGripEnabled(true);

    // Created in the order the Tab key visits them.
    m_idStudent = addHiddenField(QStringLiteral("ID_STUDENT"), QStringLiteral("0"));
    // Both hidden fields start at 0, meaning no link. The changed connections below keep them
    // equal to the link ids.
    m_idDevice = addHiddenField(QStringLiteral("ID_DEVICE"), QStringLiteral("0"));
    m_number = digitsField(this, QStringLiteral("Edit_NUMBER"), NumberDigits);
    // The number stays read-only until Zmień numer is checked; for a new task it is proposed from
    // the code and the start date.
    m_number->setReadOnly(true);
    m_number->setToolTip(QStringLiteral("Numer nadawany automatycznie"));
    m_code = listField(this, QStringLiteral("Edit_CODE"), true, 50);
    m_code->setToolTip(QStringLiteral("Wyróżnik nadawany ręcznie"));
    m_changeNumber = checkField(this, QStringLiteral("ChangeNumberBox"), QStringLiteral("Zmień numer"));
    m_priority = new QSpinBox(this);
    m_priority->setObjectName(QStringLiteral("Edit_PRIORITI"));
    m_priority->setRange(0, 999999999);
    m_status = listField(this, QStringLiteral("StatusList"), false);
    m_start = datedField(this, QStringLiteral("Edit_DATE_S"));
    m_end = dateField(this, QStringLiteral("Edit_DATE_E"));
    m_reminder = dateField(this, QStringLiteral("Edit_DATE_R"));
    m_reminderTime = timeField(this, QStringLiteral("Edit_TIME_R"));
    m_subject = textField(this, QStringLiteral("Edit_SUBJECT"), 100);
    m_from = textField(this, QStringLiteral("Edit_TASKFROM"), 100);
    QToolButton* fromBtn = fieldButton(this, QStringLiteral("TaskFromBtn"), QStyle::SP_FileDialogContentsView,
                                       QStringLiteral("Wybierz zlecającego"));
    m_to = textField(this, QStringLiteral("Edit_TASKTO"), 100);
    QToolButton* toBtn = fieldButton(this, QStringLiteral("TaskToBtn"), QStyle::SP_FileDialogContentsView,
                                     QStringLiteral("Wybierz wykonującego"));
    m_content = memoField(this, QStringLiteral("Edit_CONTENT"), ContentLength);
    m_charsLeft = new QLabel(this);
    m_charsLeft->setObjectName(QStringLiteral("CharsLeft"));
    // The task may name a participant and a device; the hidden fields show
    // their ids.
    m_studentLink = new PickerLink(this, {QStringLiteral("StudentBtn"), QStringLiteral("Szukaj kontrahenta"),
                                          QStringLiteral("StudentClearBtn"), QStringLiteral("Usuń powiązanie"),
                                          QStyle::SP_FileDialogContentsView, PickParticipant,
                                          [](int id) { return TaskPersonText(id, LinkText::Picked); },
                                          [this](const QString& text) { m_student->setText(text); }});
    m_student = linkLabel(this, QStringLiteral("StudentText"));
    // Passing NoDate makes the picker offer every device, since on that day none is taken.
    m_deviceLink = new PickerLink(this, {QStringLiteral("DeviceBtn"), QStringLiteral("Szukaj urządzenia"),
                                         QStringLiteral("DeviceClearBtn"), QStringLiteral("Usuń powiązanie"),
                                         QStyle::SP_FileDialogContentsView, [] { return PickDevice(NoDate); },
                                         [](int id) { return TaskDeviceText(id, LinkText::Picked); },
                                         [this](const QString& text) { m_device->setText(text); }});
    m_device = linkLabel(this, QStringLiteral("DeviceText"));
    // Each link's changed signal copies the new id into its hidden field, so the field and the
    // link always hold the same value.
    connect(m_studentLink, &PickerLink::changed, this, [this](int id) { m_idStudent->setText(QString::number(id)); });
    connect(m_deviceLink, &PickerLink::changed, this, [this](int id) { m_idDevice->setText(QString::number(id)); });
    m_privacyBar = new QWidget(this);
    m_privacyBar->setObjectName(QStringLiteral("PrivacyBar"));
    m_private = checkField(m_privacyBar, QStringLiteral("PrivateBox"), QStringLiteral("Niewidoczne dla innych"));
    m_others = new QWidget(m_privacyBar);
    m_others->setObjectName(QStringLiteral("OthersPanel"));
    m_modify = checkField(m_others, QStringLiteral("ModifyBox"), QStringLiteral("Modyfikować"));
    m_delete = checkField(m_others, QStringLiteral("DeleteBox"), QStringLiteral("Usuwać"));
    // By default others may modify and delete. These boxes matter only for a task that is not
    // private, since checking the private box hides their panel.
    m_modify->setChecked(true);
    m_delete->setChecked(true);
    m_closedWarning = new QLabel(QStringLiteral("Zadanie zamkniete, tylko do odczytu!"), this);
    m_closedWarning->setObjectName(QStringLiteral("ClosedLabel"));
    m_closedWarning->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    // loaded() shows this label only for a closed task.
    m_closedWarning->hide();

    // Number, code and "Zmień numer" on top; then the task's state; then
    // what it is about; then its links and who else may touch it.
    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(m_number);
    numberRow->addWidget(new QLabel(QStringLiteral("/"), this));
    numberRow->addWidget(m_code, 1);
    auto* numberBox = new QGroupBox(QStringLiteral("   Numer zadania   "), this);
    auto* numberLayout = new QVBoxLayout(numberBox);
    numberLayout->addLayout(numberRow);
    numberLayout->addWidget(m_changeNumber);

    auto* state = new QFormLayout;
    state->addRow(QStringLiteral("Priorytet"), m_priority);
    state->addRow(QStringLiteral("Status zadania"), m_status);
    auto* top = new QHBoxLayout;
    top->addWidget(numberBox, 1);
    top->addLayout(state, 1);

    auto* reminderRow = new QHBoxLayout;
    reminderRow->addWidget(m_reminder);
    reminderRow->addWidget(m_reminderTime);
    reminderRow->addStretch();
    auto* dates = new QHBoxLayout;
    for (const auto& [caption, field] : {std::pair<QString, QWidget*>{QStringLiteral("Data rozpoczęcia"), m_start},
                                         {QStringLiteral("Data zakończenia"), m_end}}) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(caption, this));
        column->addWidget(field);
        dates->addLayout(column);
    }
    auto* reminderColumn = new QVBoxLayout;
    reminderColumn->addWidget(new QLabel(QStringLiteral("Data przypomnienia"), this));
    reminderColumn->addLayout(reminderRow);
    dates->addLayout(reminderColumn);
    dates->addStretch();

    const auto withButton = [](QWidget* field, QWidget* button) {
        auto* row = new QHBoxLayout;
        row->addWidget(field, 1);
        row->addWidget(button);
        return row;
    };
    auto* about = new QFormLayout;
    about->addRow(QStringLiteral("Temat"), m_subject);
    about->addRow(QStringLiteral("Zlecający zadanie"), withButton(m_from, fromBtn));
    about->addRow(QStringLiteral("Wykonujący zadanie"), withButton(m_to, toBtn));
    auto* contentBox = new QVBoxLayout;
    auto* contentTitle = new QHBoxLayout;
    contentTitle->addWidget(new QLabel(QStringLiteral("Treść / opis zadania"), this));
    contentTitle->addStretch();
    contentTitle->addWidget(m_charsLeft);
    contentBox->addLayout(contentTitle);
    contentBox->addWidget(m_content);

    const auto linkRow = [](QWidget* find, QWidget* clear, QLabel* text) {
        auto* row = new QHBoxLayout;
        row->addWidget(find);
        row->addWidget(clear);
        row->addWidget(text, 1);
        return row;
    };
    auto* links = new QFormLayout;
    links->addRow(QStringLiteral("Powiąż ze studentem"),
                  linkRow(m_studentLink->pickButton(), m_studentLink->clearButton(), m_student));
    links->addRow(QStringLiteral("Powiąż z urządzeniem"),
                  linkRow(m_deviceLink->pickButton(), m_deviceLink->clearButton(), m_device));

    auto* othersLayout = new QHBoxLayout(m_others);
    othersLayout->setContentsMargins(0, 0, 0, 0);
    othersLayout->addWidget(new QLabel(QStringLiteral("Inni mogą:"), m_others));
    othersLayout->addWidget(m_modify);
    othersLayout->addWidget(m_delete);
    auto* privacyLayout = new QHBoxLayout(m_privacyBar);
    privacyLayout->setContentsMargins(0, 0, 0, 0);
    privacyLayout->addWidget(m_private);
    privacyLayout->addSpacing(20);
    privacyLayout->addWidget(m_others);
    privacyLayout->addStretch();

    auto* body = new QVBoxLayout;
    body->addLayout(top);
    body->addLayout(dates);
    body->addLayout(about);
    body->addLayout(contentBox, 1);
    body->addLayout(links);
    body->addWidget(m_privacyBar);
    body->addWidget(m_closedWarning);
    setBody(body, 1);
    saveButton()->setText(QStringLiteral("&Zapisz"));
    cancelButton()->setText(QStringLiteral("&Anuluj"));
    resize(780, 640);

    FieldBinder& f = fields();
    f.digits(m_number, QStringLiteral("NUMBER"), QStringLiteral("nr"));
    f.listText(m_code, QStringLiteral("CODE"), QStringLiteral("cd"));
    f.custom(
        QStringLiteral("PRIORITI"), QStringLiteral("pri"),
        [this](const QVariant& v) { m_priority->setValue(v.toInt()); },
        [this] { return QVariant(m_priority->value()); });
    // The status list selects the entry of the stored code, or none; with
    // none chosen an empty code is stored. A code that no status defines any
    // more (renamed or deleted) stays as it is until another is chosen.
    f.custom(
        QStringLiteral("STATUS"), QStringLiteral("ss"),
        [this](const QVariant& v) {
            const int index = v.isNull() ? -1 : m_status->findData(v.toString());
            m_status->setCurrentIndex(index);
            // Remembering the stored value here is what lets a code with no list entry survive a
            // save. The index-change handler clears it only outside loading.
            m_loadedStatus = v;
        },
        [this] { return m_loadedStatus ? *m_loadedStatus : QVariant(statusCode()); });
    f.date(m_start, QStringLiteral("DATE_S"), QStringLiteral("ds"));
    f.date(m_end, QStringLiteral("DATE_E"), QStringLiteral("de"));
    // The reminder keeps its date and time together.
    f.custom(
        QStringLiteral("DATE_R"), QStringLiteral("dr"),
        [this](const QVariant& v) {
            const QDateTime at = v.toDateTime();
            // A missing or invalid value, or a date up to LastNoDate, leaves the reminder off and
            // the time untouched; loaded() then presets both to the current moment.
            if (v.isNull() || !at.isValid() || at.date() <= LastNoDate) {
                m_reminder->setChecked(false);
                return;
            }
            m_reminder->setValue(at.date());
            m_reminderTime->setTime(at.time());
        },
        [this] {
            // Date and time are stored as one value. An unchecked reminder stores null, whatever
            // the time field shows.
            return m_reminder->isChecked() ? QVariant(QDateTime(m_reminder->date(), m_reminderTime->time()))
                                           : QVariant();
        });
    // REMINDER is written as 0 on every save.
    f.value(QStringLiteral("rr"), [] { return QVariant(0); });
    f.text(m_subject, QStringLiteral("SUBJECT"), QStringLiteral("st"));
    f.text(m_from, QStringLiteral("TASKFROM"), QStringLiteral("tf"));
    f.text(m_to, QStringLiteral("TASKTO"), QStringLiteral("tt"));
    f.memo(m_content, QStringLiteral("CONTENT"), QStringLiteral("ct"));
    f.custom(
        QStringLiteral("ID_STUDENT"), QStringLiteral("ids"),
        [this](const QVariant& v) { m_studentLink->setId(v.toInt()); },
        [this] { return QVariant(m_studentLink->id()); });
    f.custom(
        QStringLiteral("ID_DEVICE"), QStringLiteral("idd"),
        [this](const QVariant& v) { m_deviceLink->setId(v.toInt()); }, [this] { return QVariant(m_deviceLink->id()); });
    f.custom(
        QStringLiteral("PRIVATE"), QStringLiteral("prv"),
        [this](const QVariant& v) {
            // 0 means private. Otherwise the value is 1, plus 1 for modify, plus 2 for delete, so
            // 1 is shared with neither right and 4 has both. A value of 1 clears both boxes.
            const int privacy = v.toInt();
            m_private->setChecked(privacy == 0);
            m_modify->setChecked(privacy == 2 || privacy == 4);
            m_delete->setChecked(privacy == 3 || privacy == 4);
        },
        [this] {
            if (m_private->isChecked())
                return QVariant(0);
            // Example: a task that is not private, with modify checked and delete unchecked, gives
            // 1 + 1 + 0 = 2, which loaded() reads as the right to modify.
            return QVariant(1 + (m_modify->isChecked() ? 1 : 0) + (m_delete->isChecked() ? 2 : 0));
        });
    // The stored operator is kept only to decide ownership in loaded(). A save writes the current
    // login for a private task and null for a shared one, so a shared task has no owner.
    f.custom(
        QStringLiteral("OPERATOR"), QStringLiteral("usr"), [this](const QVariant& v) { m_owner = v; },
        [this] { return m_private->isChecked() ? QVariant(rt::values().CurrentUserName) : QVariant(); });
    // Date_C of a new task is the moment it is saved.
    f.value(QStringLiteral("dc"), [] { return QVariant(rt::now()); });

    // Load and update statements end in an id condition, for the record id to follow; the insert
    // returns the new id.
    setLoadSql({QStringLiteral("Select * From Task Where ID_TASK=")});
    setInsertSql({QStringLiteral("Insert Into Task (Date_C,Number,Code,Temp)"),
                  QStringLiteral("Values (:dc,:nr,:cd,:tmp) Returning ID_Task")},
                 true);
    // Number and Code are left out of the update; written() sets them separately when Zmień numer
    // is used.
    setWriteSql({QStringLiteral("Update Task Set "
                                "TASKFROM=:tf,TASKTO=:tt,PRIVATE=:prv,PRIORITI=:pri,DATE_S=:ds,DATE_R=:dr,DATE_E=:de,"
                                "STATUS=:ss,REMINDER=:rr,SUBJECT=:st,CONTENT=:ct,ID_STUDENT=:ids,ID_DEVICE=:idd,"
                                "Operator=:usr"),
                 QStringLiteral("Where ID_Task=")});
    // A task deleted meanwhile on another workstation must not pass for a
    // saved one.
    setMissingRecordText([](int id) {
        return QStringLiteral("Zadanie ID: ") + QString::number(id) + QStringLiteral(" nie istnieje w bazie danych.");
    });

    // Changing the code renumbers only a new task or one whose number is being changed, and never
    // while fields are being loaded.
    connect(m_code, &QComboBox::currentTextChanged, this, [this] {
        if (!loading() && numbering())
            proposeNumber();
    });
    // A task that moves to another year is numbered in that year.
    connect(m_start, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        if (!loading() && numbering() && date.year() != m_numberedYear)
            proposeNumber();
    });
    // Any status the user picks replaces the remembered stored code, so statusCode() then decides
    // what is saved.
    connect(m_status, &QComboBox::currentIndexChanged, this, [this] {
        if (!loading())
            m_loadedStatus.reset();
    });
    connect(m_changeNumber, &QCheckBox::toggled, this, &Edit_Task::changeNumberToggled);
    connect(m_reminder, &DateCheckEdit::changed, this, [this] {
        // The time field belongs to the reminder's date.
        m_reminderTime->setEnabled(m_reminder->isChecked());
    });
    connect(m_content, &QPlainTextEdit::textChanged, this, &Edit_Task::updateCharsLeft);
    connect(m_private, &QCheckBox::toggled, m_others, [this](bool on) { m_others->setVisible(!on); });
    connect(fromBtn, &QToolButton::clicked, this, [this] { pickName(m_from); });
    connect(toBtn, &QToolButton::clicked, this, [this] { pickName(m_to); });
    // Sets the counter for the still empty content.
    updateCharsLeft();
}

Edit_Task::~Edit_Task() = default;

// Returns the highest number among tasks of this code whose start date falls in the start date's
// year, plus one. With no such task, max gives null, which reads as 0, so the first task of a code
// in a year gets 1. Example: numbers 3 and 17 in that year give 18.
int Edit_Task::nextNumber(const QString& code, const QDate& startDate)
{
    db::Query q(&DM().DB_Corvex);
    q.setSql(QStringLiteral("Select max(NUMBER) From Task"));
    q.addLine(QStringLiteral("Where Date_s between :od and :do"));
    q.addLine(QStringLiteral("and Code=:code"));
    q.bind(QStringLiteral("od"), QDate(startDate.year(), 1, 1));
    q.bind(QStringLiteral("do"), QDate(startDate.year(), 12, 31));
    q.bind(QStringLiteral("code"), code);
    q.open();
    return (q.next() ? q.value(0).toInt() : 0) + 1;
}

// True while a number may be proposed: always for a new task, and for an existing one only while
// Zmień numer is checked.
bool Edit_Task::numbering() const
{
    return isNew() || m_changeNumber->isChecked();
}

// Writes the next free number for the current code and start date and remembers that year, so
// later start-date changes within the same year keep the number. A database error is shown and
// leaves the number as it was.
void Edit_Task::proposeNumber()
{
    try {
        m_number->setText(QString::number(nextNumber(m_code->currentText(), m_start->date())));
        m_numberedYear = m_start->date().year();
    } catch (const db::DbError& e) {
        Msg::error(e.text());
    }
}

// Turning the box off restores the number and code read at load. Signals of the code list are
// blocked so that the restore does not propose a new number.
void Edit_Task::changeNumberToggled(bool on)
{
    m_number->setReadOnly(!on);
    m_code->setEnabled(on);
    if (!on) {
        // The task keeps its number.
        const QSignalBlocker block(m_code);
        m_code->setEditText(m_loadedCode);
        m_number->setText(m_loadedNumber);
    }
}

// Fills the code list with the codes already in use, selecting the first, and fills the status
// list with no entry selected. Signals are blocked while the code list fills, so no number is
// proposed for a half-built list.
void Edit_Task::opening()
{
    {
        const QSignalBlocker block(m_code);
        m_code->clear();
        m_code->addItems(ReadChoiceTexts(QStringLiteral("Select Distinct(CODE) from Task")));
        m_code->setCurrentIndex(m_code->count() > 0 ? 0 : -1);
    }
    fillStatusChoices(m_status);
    m_status->setCurrentIndex(-1);
    m_reminderTime->setEnabled(false);
    if (!isNew())
        return;
    // A new task starts on the current date with end and reminder off, and its reminder is preset
    // to the current moment. The change-number box is hidden because a new task is numbered
    // anyway.
    const QDateTime now = rt::now();
    m_start->setDate(now.date());
    m_end->setDate(now.date());
    m_end->setChecked(false);
    m_reminder->setDate(now.date());
    m_reminder->setChecked(false);
    m_reminderTime->setTime(now.time());
    m_changeNumber->hide();
    proposeNumber();
}

void Edit_Task::loaded(const db::Query& row)
{
    // The number and code now in the fields are the ones that turning Zmień numer off restores.
    m_loadedNumber = m_number->text();
    m_loadedCode = m_code->currentText();
    // The number belongs to the year the task starts in.
    m_numberedYear = m_start->date().year();
    // The code can be changed only through Zmień numer.
    m_code->setEnabled(false);
    m_reminderTime->setEnabled(m_reminder->isChecked());
    // An unset reminder is preset to the current moment, so checking it starts from there.
    if (!m_reminder->isChecked()) {
        const QDateTime now = rt::now();
        m_reminder->setDate(now.date());
        m_reminderTime->setTime(now.time());
    }

    const QString user = rt::values().CurrentUserName;
    // Another login's private task hides the privacy bar, so only the owner changes who may see
    // the task.
    const bool ownedByOther = !m_owner.isNull() && m_owner.toString() != user;
    if (ownedByOther)
        m_privacyBar->hide();
    // Only the owner of a task changes it freely; everybody else, for a
    // shared task everybody, needs the right to modify it.
    const int privacy = row.value(QStringLiteral("PRIVATE")).toInt();
    // Example: a shared task (no operator) with privacy 3 lets others delete but not modify, so
    // the dialog becomes read-only. The owner of a private task may edit it unless the task is
    // closed.
    const bool owner = !m_owner.isNull() && m_owner.toString() == user;
    if (!owner && privacy != 2 && privacy != 4)
        setReadOnly();
    // A closed status makes the task read-only for everyone, the owner included.
    if (row.value(QStringLiteral("STATUS")).toString() == ClosedTaskStatus) {
        setReadOnly();
        m_closedWarning->show();
    }

    // An id of 0 means no link. A linked id with no matching row shows an empty text.
    if (const int student = m_studentLink->id(); student > 0)
        m_student->setText(TaskPersonText(student, LinkText::Loaded).value_or(QString()));
    if (const int device = m_deviceLink->id(); device > 0)
        m_device->setText(TaskDeviceText(device, LinkText::Loaded).value_or(QString()));
}

// Hides saving and disables the change-number box; this method does not disable the fields
// themselves.
void Edit_Task::setReadOnly()
{
    m_readOnly = true;
    saveButton()->hide();
    m_changeNumber->setEnabled(false);
}

// The code of the selected status, or an empty text when none is selected, so an empty code is
// stored rather than null.
QString Edit_Task::statusCode() const
{
    return m_status->currentIndex() >= 0 ? m_status->currentData().toString() : QStringLiteral("");
}

// Checks only when a number is being set, that is for a new record or with Zmień numer checked. An
// empty number is first filled with the next free one. The query then looks for another task with
// the same number and code, leaving this task out when it already exists, and refuses the save
// with a message if one is found.
bool Edit_Task::validate(db::Query& q)
{
    if (!createsRecord() && !m_changeNumber->isChecked())
        return true;
    if (m_number->text().trimmed().isEmpty())
        m_number->setText(QString::number(nextNumber(m_code->currentText(), m_start->date())));
    q.setSql(QStringLiteral("Select NUMBER From Task"));
    q.addLine(QStringLiteral("Where Number=:nr and Code=:cd"));
    if (!createsRecord()) {
        q.addLine(QStringLiteral("and ID_Task<>:id"));
        q.bind(QStringLiteral("id"), recordId());
    }
    q.bind(QStringLiteral("nr"), m_number->number());
    q.bind(QStringLiteral("cd"), m_code->currentText());
    q.open();
    const bool taken = q.next();
    q.close();
    if (taken) {
        Msg::error(QStringLiteral("Zadanie o takim numerze już istnieje!"));
        return false;
    }
    return true;
}

void Edit_Task::written(db::Query& q, int id)
{
    // "Zmień numer" gives an existing task the number and code it checked.
    if (createsRecord() || !m_changeNumber->isChecked())
        return;
    // Runs only for an existing task with Zmień numer checked, and writes the number and code that
    // validate() checked.
    q.setSql(QStringLiteral("Update Task Set Number=:nr,Code=:cd Where ID_Task=:id"));
    q.bind(QStringLiteral("nr"), m_number->number());
    q.bind(QStringLiteral("cd"), m_code->currentText());
    q.bind(QStringLiteral("id"), id);
    q.exec();
}

EditorLogEntry Edit_Task::logEntry(int, bool created) const
{
    // The log names the task as number/code, for example 18/A, and records the selected status
    // text, or nothing when no status is selected.
    const QString number = m_number->text() + u'/' + m_code->currentText();
    return {QStringLiteral("TASK"),
            (created ? QStringLiteral("Dodał") : QStringLiteral("Edytował")) + QStringLiteral(" zadanie nr: ") +
                number + QStringLiteral(" : ") + m_subject->text(),
            number, m_status->currentIndex() >= 0 ? m_status->currentText() : QString()};
}

void Edit_Task::updateCharsLeft()
{
    // Counts characters of the plain text against ContentLength; for example, 940 typed characters
    // leave 60.
    m_charsLeft->setText(QStringLiteral("Pozostało znaków: ") +
                         QString::number(ContentLength - m_content->toPlainText().size()));
}

// Fills the from or to field with a picked staff member's first name and surname. A cancelled
// pick, an id of 0 or an id with no person row leaves the field unchanged.
void Edit_Task::pickName(QLineEdit* target)
{
    const int id = PickStaffMember().value_or(0);
    if (id <= 0)
        return;
    try {
        db::Query q(&DM().DB_Corvex);
        q.setSql(QStringLiteral("Select PName,PSurName From Persons"));
        q.addLine(QStringLiteral("Where ID_Persons=") + QString::number(id));
        q.open();
        if (q.next())
            target->setText(q.asString(QStringLiteral("PName")) + u' ' + q.asString(QStringLiteral("PSurName")));
        q.close();
    } catch (const db::DbError& e) {
        Msg::error(e.text());
    }
}

int EditTask(bool isNew, int id)
{
    // Opens the task editor through the shared record-editor runner, for a new task or for the
    // task with this id.
    return RunRecordEditor<Edit_Task>(EditorSpecs::Task, isNew, id);
}

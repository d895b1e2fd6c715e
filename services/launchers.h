#pragma once

#include "db/decimal.h"
#include "services/bulkmail.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

// What a record editor launcher needs to know about its editor: the
// permission codes for adding and editing (empty: anyone may), the table name
// of its record lock (empty: the editor takes no lock) and the object name of
// the editor's hidden id field.
struct EditorSpec
{
    QString addCode;
    QString editCode;
    QString lockTable;
    QString idField;
    // A new record may start from an existing one (the device editor's
    // "Dodaj podobne"): new with an id above 0 puts that id into the id field.
    // Copying only reads the source, so no lock is taken on it.
    bool newFromExisting = false;
};

// The launchers of the program's record editors.
namespace EditorSpecs {
inline const EditorSpec Subject{QStringLiteral("P47"), QStringLiteral("P48"), QStringLiteral("Subjects"),
                                QStringLiteral("ID_Sub")};
inline const EditorSpec TrainingCycle{QStringLiteral("P41"), QStringLiteral("P42"), QStringLiteral("Training"),
                                      QStringLiteral("ID_Tr")};
inline const EditorSpec ClassEntry{QStringLiteral("P41"), QStringLiteral("P42"), QStringLiteral("TrSub"),
                                   QStringLiteral("ID_TrSub")};
inline const EditorSpec Enrolment{QStringLiteral("P41"), QStringLiteral("P42"), QStringLiteral("TrStud"),
                                  QStringLiteral("ID_TrStud")};
inline const EditorSpec Installment{QStringLiteral("P41"), QStringLiteral("P42"), QStringLiteral("TrPay"),
                                    QStringLiteral("ID_TrPay")};
inline const EditorSpec Device{QStringLiteral("P61"), QStringLiteral("P62"), QStringLiteral("DEVICE"),
                               QStringLiteral("ID_Device"), true};
inline const EditorSpec Payment{QStringLiteral("P81"), QStringLiteral("P82"), QStringLiteral("RePayment"),
                                QStringLiteral("ID_RP")};
inline const EditorSpec Task{QStringLiteral("P87"), QStringLiteral("P88"), QStringLiteral("Task"),
                             QStringLiteral("ID_TASK")};
inline const EditorSpec Participant{QStringLiteral("P55"), QStringLiteral("P56"), QStringLiteral("PERSONS"),
                                    QStringLiteral("ID_PERSONS")};
inline const EditorSpec StaffMember{QStringLiteral("P52"), QStringLiteral("P53"), QStringLiteral("PERSONS"),
                                    QStringLiteral("ID_PERSONS")};
} // namespace EditorSpecs

// What a launcher hands an editor and takes back from it: whether it makes
// a new record, the record's id, and after a save the saved record's id.
class LaunchedEditor
{
public:
    virtual ~LaunchedEditor() = default;
    virtual void setNew(bool isNew) = 0;
    virtual void setRecordId(int id) = 0;
    virtual int recordId() const = 0;
};

// Makes an editor dialog that is a LaunchedEditor.
using EditorFactory = std::function<QDialog*(QWidget* parent)>;
using EditorPreparer = std::function<void(QDialog& editor)>;

// The record-editor protocol. The editor dialog is a LaunchedEditor with a
// "SaveBtn".
//  1. Tests the add code when isNew, else the edit code; refused: the
//     no-permission box and 0.
//  2. Creates the editor; new: setNew(true) (and, with newFromExisting and
//     an id above 0, the source id as its record id; no lock); existing:
//     takes the lock, hands the id and shows SaveBtn only when the lock was
//     taken (someone else's lock opens the record read-only).
//  3. `prepare` hands the editor its context values.
//  4. Shows it modally; the result is the editor's record id when it saved
//     (accepted the dialog), otherwise 0.
//  5. Destroys the editor and releases a lock it took.
// A database error while testing or locking shows the error box, the editor
// does not open and the result is 0.
int RunRecordEditor(const EditorSpec& spec, bool isNew, int id, const EditorFactory& create,
                    const EditorPreparer& prepare = {});

// The same for an editor class whose constructor takes the parent widget:
//   int EditSubject(bool isNew, int id)
//   { return RunRecordEditor<Edit_Subject>(EditorSpecs::Subject, isNew, id); }
template <class Editor>
int RunRecordEditor(const EditorSpec& spec, bool isNew, int id, const std::function<void(Editor&)>& prepare = {})
{
    return RunRecordEditor(
        spec, isNew, id, [](QWidget* parent) -> QDialog* { return new Editor(parent); },
        [&prepare](QDialog& editor) {
            if (prepare)
                prepare(static_cast<Editor&>(editor));
        });
}

// What a picker window reports once it has closed: the picked id, or nothing.
using PickedId = std::function<std::optional<int>()>;

// Shows an existing picker window modally and returns what `picked` reports
// afterwards. A dialog runs with exec() and picks nothing unless it was
// accepted; any other window is made an ordinary modal window centred on its
// parent and shown until it hides or is destroyed (destroyed: nothing). An id
// of 0 or below (a pick in an empty list) is nothing as well.
std::optional<int> ShowPicker(QWidget* window, const PickedId& picked);

// Creates a picker window, lets `prepare` fill its inputs, shows it as
// ShowPicker does and destroys it.
std::optional<int> RunPicker(const std::function<QWidget*(QWidget* parent)>& create,
                             const std::function<std::optional<int>(QWidget&)>& picked,
                             const std::function<void(QWidget&)>& prepare = {});

// The participant and staff lists as pickers: a fresh list window from
// `create` (a PickerWindow, see listwindow.h), with picking on, shown as an ordinary modal
// window; returns the picked person's id, or nothing.
std::optional<int> RunPersonPicker(const std::function<QWidget*(QWidget* parent)>& create);

// Small helpers for launchers and editors: the text of a hidden field (a
// widget with a "text" property) and the tick of a hidden check box, found by
// object name.
void setEditorField(QWidget* editor, const QString& name, const QString& text);
QString editorField(const QWidget* editor, const QString& name);
void tickEditorBox(QWidget* editor, const QString& name, bool ticked);

// The window that owns modal editors and pickers: the active modal window,
// else the active window.
QWidget* launcherOwner();

// --- Entry points that cross modules ----------------------------------------
// Declared here, defined in the module that owns the window; a module reaches
// another module only through these.

// The subject editor: P47 for a new subject, P48 for an existing one (under
// the record lock "Subjects"). Returns the saved subject's id, or 0.
int EditSubject(bool isNew, int id);

// The device editor: P61 for a new device, P62 for an existing one (under the
// record lock ("DEVICE", id)). New with an id above 0 starts a new device from
// that one ("Dodaj podobne") and takes no lock on it. `model` and `serial`
// prefill a new device (when a serial is given), `customerId` above 0 sets its
// owner. Returns the saved device's id, or 0.
int EditDevice(bool isNew, int id, const QString& model = {}, const QString& serial = {}, int customerId = 0);

// The free-device picker for `date`: the chosen device's id, or nothing when
// the user left without choosing. Given the times of class `classId` (0: a
// new class), the devices that another class books at an overlapping time on
// that date are drawn red and picking one asks first.
std::optional<int> PickDevice(const QDate& date, const QTime& start = {}, const QTime& end = {}, int classId = 0);

// The place picker: the training places window with its choose button.
// Returns the chosen place's id, or nothing when the user left with
// "Wyjście".
std::optional<int> SelectTrainingPlace();

// How an editor shows a chosen place: "name - city address", read from
// TrPlace; nothing when there is no such place. Database errors are thrown.
std::optional<QString> TrainingPlaceText(int placeId);

// The training cycle editor: P41 for a new cycle, P42 for an existing one
// (under the record lock ("Training", id)). Returns the saved cycle's id, or 0.
int EditTrainingCycle(bool isNew, int id);

// The class editor of cycle `cycleId` (0 while the cycle is being created):
// P41 for a new class, P42 for an existing one (under the record lock
// ("TrSub", id)). Returns the saved class's id, or 0.
int EditClassEntry(bool isNew, int id, int cycleId);

// The enrolment editor: person `personId` in cycle `cycleId`; P41 for a new
// enrolment, P42 for an existing one (under the record lock ("TrStud", id)).
// `tempKey` marks a new row (empty from the lists). Returns the saved
// enrolment's id, or 0.
int EditEnrolment(bool isNew, int id, const QString& tempKey, int cycleId, int personId);

// The installment editor of cycle `cycleId`: P41 for a new installment, P42
// for an existing one (under the record lock ("TrPay", id)). `tempKey` marks
// a new row (empty from the cycle list). Returns the saved installment's id,
// or 0.
int EditInstallment(bool isNew, int id, int cycleId, const QString& tempKey = {});

// The training picker for enrolling `personId`: cycles that have not ended
// and in which the person is not enrolled. Returns the chosen cycle's id, or
// nothing when the user left without choosing.
std::optional<int> PickTraining(int personId);

// What the schedule printout asks before printing a cycle's classes.
struct ScheduleOptions
{
    int scope = 0;          // "Drukuj harmonogram": 0 "Pełny", 1 "Tylko pozostałe zajęcie"
    int groupIndex = -1;    // "Grupy zajęć": -1 no group list, 0 "Wszystkie", then the groups
    QString group;          // the chosen item's text
    int instructorData = 0; // "Drukuj dane wykładowcy": 0 "NIE", 1 "TAK"
};
// The schedule print options of cycle `cycleId`: the choices after
// "Wykonaj", nothing after "Anuluj".
std::optional<ScheduleOptions> AskScheduleOptions(int cycleId);

// The person editor: a participant (P55 new, P56 existing) or a staff member
// (P52 new, P53 existing; a new one starts as worker and instructor), an
// existing person under the record lock ("PERSONS", id). Returns the saved
// person's id, or 0.
int EditPerson(bool isNew, bool participant, int id);

// The participant list as a picker: a separate modal list of the persons
// who are neither workers nor instructors. Returns the picked person's id, or
// nothing when the user left with "Exit" or closed the window.
std::optional<int> PickParticipant();

// The staff list as a picker, listing workers only. Returns the picked
// person's id, or nothing.
std::optional<int> PickStaffMember();

// --- Payments: the payment editor and the payment list ----------------------

// The payment editor "Edycja płatności" for a new payment (payments are never
// edited afterwards), under P81; `personId` above 0 presets the payer.
// Returns the new payment's id, or 0.
int EditPayment(int personId = 0);

// Opens the payment list (or brings it forward) under P80, filtered on the
// payments of `personId`, whose name `personName` the filter panel shows.
void ShowPaymentsOfPerson(int personId, const QString& personName);

// --- Tasks: task list, task editor, task statuses ---------------------------

// The task editor: P87 for a new task, P88 for an existing one (under the
// record lock ("Task", id)). Returns the saved task's id, or 0.
int EditTask(bool isNew, int id);

// --- Documents: template list and template editors ---------------------------

// The template list as a picker ("Wybierz wzorzec do umowy"): the chosen
// template's ID_PATTERN, or nothing when the user closed the list without
// choosing.
std::optional<int> SelectTemplate();

// "Dokument wg wzorca": the template picker, then the chosen template's
// document for the given person, device, training cycle and training place
// (0 where absent); mode 1 preview, 2 print. Nothing when no template was
// chosen.
void PrintFromTemplate(int mode, int personId, int deviceId, int trainingId, int placeId);

// --- E-mail: the composer Mail_send, the payment reminder and the mail
// settings page MailCfgPage2 ---------------------------------------------------

// The shared message buffer Memo_mail: a caller fills it line by line and
// passes the word "Memo_mail" as the body of OpenMailComposer. It holds at
// most 750 characters; what goes beyond is cut.
class MessageBuffer
{
public:
    static constexpr int MaxLength = 750;
    void clear() { m_lines.clear(); }
    void addLine(const QString& line);
    QString text() const;

private:
    QStringList m_lines;
};
MessageBuffer& Memo_mail();

// The e-mail composer, modal: `recipient` goes into "DO", `subject` into the
// subject; `body` is the body, or the word "Memo_mail" for the buffer's text.
// True when the message was sent; false when the user left or sending failed.
bool OpenMailComposer(const QString& recipient, const QString& subject = {}, const QString& body = {});
// The same with files attached (MailAttachment, services/bulkmail.h); one
// that does not fit the attachments' limit is refused with the error box and
// the composer opens without it.
bool OpenMailComposer(const QString& recipient, const QString& subject, const QString& body,
                      const QList<MailAttachment>& attachments);

// "Wyślij przypomnienie o płatności": the reminder about cycle `cycleName`
// built into Memo_mail from what was `due` by today and what was `paid` (grid
// values; NULL counts as 0 and shows empty), the question when nothing is
// owed, then the composer for `recipient`. True when the message was sent
// (the main window's fourth status panel then says so).
bool SendPaymentReminder(const QString& recipient, const QString& cycleName, const QVariant& due, const QVariant& paid);

// The subject of every payment reminder, and the lines of its text about
// `cycleName` as of `date` (what the reminder writes into Memo_mail; an empty
// sum counts as 0 and shows empty).
inline const QString PaymentReminderSubject = QStringLiteral("Przypomnienie o zaległej płatności");
QStringList PaymentReminderLines(const QString& cycleName, const std::optional<db::Decimal>& due,
                                 const std::optional<db::Decimal>& paid, const QDate& date);

// The operation log entries of sending: the composer's window name as the
// table and the content of the entry for a message that went out.
inline const QString MailLogName = QStringLiteral("Mail_send");
inline const QString MailSentEntry = QStringLiteral("Wiadomość e-mail wysłano!");

// The page "  Konfiguracja e-mail dla wysyłek  " of the configuration window.
QWidget* CreateMailConfigPage(QWidget* parent);

// --- Documents: schedule and payment-plan printouts --------------------------

// The class schedule of cycle `cycleId` ("Harmonogram zajęć") after the
// schedule print options: mode 1 preview, 2 print, 3 PDF file.
void PrintClassSchedule(int cycleId, int mode);

// The payment plan of cycle `cycleId` ("Harmonogram płatności"): for one
// participant (`personId` above 0, `personName` printed) with that
// participant's payments, otherwise for the whole cycle. Modes as above.
void PrintPaymentPlan(int cycleId, int mode, const QString& personName, int personId);

// --- Lists opened on a selection (the dashboard) -----------------------------

// Opens the payment list (or brings it forward) under P80 on the payments
// dated from `from` to `to`; its panel names the period and removes it.
void ShowPaymentsInPeriod(const QDate& from, const QDate& to);

// A selection of training cycles another window opens the cycle list on.
// Conditions that are set all apply.
struct CycleSelection
{
    QString caption; // what the list's filter panel says
    int cycleId = 0; // that cycle only
    // Cycles with a class of this subject and an enrolment dated in
    // [enrolledFrom, enrolledTo].
    int subjectId = 0;
    QDate enrolledFrom;
    QDate enrolledTo;
    QDate classDay; // cycles with a class on this day
};
// Opens the cycle list (or brings it forward) under P40 on `selection`,
// whatever its activity filter says; its panel removes the selection.
void ShowTrainingCycles(const CycleSelection& selection);

// --- Documents: attendance sheets and certificates ----------------------------

// The attendance sheet of cycle `cycleId` to be signed by the participants:
// of class `classId` (ID_TrSub), or of the whole cycle when `classId` is 0.
// Modes as above.
void PrintAttendanceSheet(int cycleId, int classId, int mode);

// "Zaświadczenia dla uczestników" of cycle `cycleId` (P40): who qualifies by
// attendance and payment, and their certificates from a document template
// in one PDF or one PDF per participant.
void IssueCertificates(int cycleId);

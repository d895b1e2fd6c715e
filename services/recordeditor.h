#pragma once

#include "db/decimal.h"
#include "services/launchers.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class DateCheckEdit;
class DigitsEdit;
class MoneyEdit;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace db {
class Query;
}

// Binds the controls of an editor to the columns of the row it shows and to
// the named parameters of the statements that write it, as QDataWidgetMapper
// binds widgets to model columns. Each declaration names the column its
// control is filled from (none when empty) and the parameter its value goes
// to (none when empty); a control may be declared more than once.
class FieldBinder
{
public:
    enum class Text { AsTyped, Trimmed };

    // Single-line text; Trimmed strips leading and trailing blanks on binding.
    void text(QLineEdit* edit, const QString& column, const QString& parameter, Text mode = Text::AsTyped);
    // Multi-line text, bound as typed.
    void memo(QPlainTextEdit* edit, const QString& column, const QString& parameter);
    // A number for an INTEGER column: NULL unless the field holds a whole
    // number that fits the column (so an empty field stores NULL).
    void digits(DigitsEdit* edit, const QString& column, const QString& parameter);
    // An exact amount (db::Decimal); an empty field is 0. A loaded amount that
    // the user did not change is written back as it was read: with all its
    // four decimals although the field shows two, and NULL as NULL.
    void money(MoneyEdit* edit, const QString& column, const QString& parameter);
    // A date with a tick box: NULL and dates up to 1906-11-04 load unticked;
    // an unticked field binds NULL.
    void date(DateCheckEdit* edit, const QString& column, const QString& parameter);
    // A date that is always set; a NULL or no-date column leaves the field's
    // own date.
    void date(QDateEdit* edit, const QString& column, const QString& parameter);
    // Ticked when the column equals `ticked` (as text when `ticked` is text,
    // otherwise as a number); binds `ticked` or `unticked`.
    void check(QCheckBox* box, const QString& column, const QString& parameter, const QVariant& ticked = 1,
               const QVariant& unticked = 0);
    // The text of a drop-down list. An editable list takes the stored text as
    // it stands; a choice-only list selects the item equal to it (exact, case
    // sensitive), or its first item when none is.
    void listText(QComboBox* list, const QString& column, const QString& parameter, Text mode = Text::AsTyped);
    // The hidden id that each item of a list carries as its data: selects the
    // item whose id equals the column, or the first item when none does;
    // binds the current item's id when it is a whole number, otherwise 0.
    void listId(QComboBox* list, const QString& column, const QString& parameter);
    // A hidden number field: NULL loads as an empty text; an empty field
    // binds NULL, otherwise its number (0 when the text is not one).
    void number(QLineEdit* edit, const QString& column, const QString& parameter);
    // A parameter whose value the editor computes when a statement is bound.
    void value(const QString& parameter, std::function<QVariant()> compute);
    // Anything else: `load` takes the column's value, `value` gives the
    // parameter's (either may be empty).
    void custom(const QString& column, const QString& parameter, std::function<void(const QVariant&)> load,
                std::function<QVariant()> value);

    // Fills every control that names a column from the current row of `row`.
    // A column the row lacks throws db::DbError.
    void load(const db::Query& row) const;
    // Binds every declared parameter that the text of `q` uses; call it after
    // the text is complete (setSql and addLine forget bound values).
    void bind(db::Query& q) const;
    // The value `parameter` is bound to now (invalid when none is declared).
    QVariant valueOf(const QString& parameter) const;

private:
    struct Binding
    {
        QString column;
        QString parameter;
        std::function<void(const QVariant&)> load;
        std::function<QVariant()> value;
    };
    QList<Binding> m_bindings;
};

// What an editor writes to the operation log with a save (LoggedChange).
struct EditorLogEntry
{
    QString table{}; // empty: no entry
    QString content{};
    QString description{};
    QString option{};
    db::Decimal value1{};
    db::Decimal value2{};
};

// The base of the record editors that RunRecordEditor opens. It owns what
// every editor has: the hidden check box "NewPos" and the hidden id field
// named after the launcher's id field, further hidden fields, the buttons
// "Zapisz" (SaveBtn, default) and "Anuluj" (CancelBtn), the reading of the
// record on first show, the save sequence and the cancel rules.
//
// First show: opening() (lists, defaults of a new record); when the id field
// holds an id above 0, the load statement is read, the binder fills the
// controls and loaded() follows; opened(). A new record whose id field holds
// an id (a copy started from an existing record) is read from that record
// and its id is then reset to 0. Database errors show the error box.
//
// Save ("Zapisz" or save()): validate() outside any transaction; then in one
// transaction (LoggedChange) for a new record the parent row check
// (setParentRow), recheck(), insert() for a new record, the write statement
// with the binder's parameters and the id (not after an insert statement
// declared with setInsertSql, which writes every field itself unless declared
// otherwise), which must change the record's row, written(), the log entry of
// logEntry(); commit; the id field takes the id; "Zapisz" then closes the
// editor accepted (the launcher returns the id). A database error anywhere, a record or parent that
// no longer exists included, shows its text in the error box, rolls
// everything back (the log entry too) and leaves the editor open and unsaved.
//
// Editing keys: an editor that writes rows before their final identity is
// known marks them with its key (setTempKey; statements bind it as ":tmp").
// Four ways of using it recur:
//  1. a new master row whose id the database assigns: insertMarked() writes
//     a row with fixed values and the key and finds it again by the key;
//  2. a new row inserted with "Returning": setInsertSql(), the insert stamps
//     the key and returns the id;
//  3. working copies of child rows: WorkingCopies below;
//  4. clean-up on cancelling: deleteMarkedRows() removes rows written under
//     the key that never reached their record.
//
// The Tab key visits the controls in the order they were created, then
// "Zapisz" and "Anuluj"; create them in the order of the form.
//
// Cancel ("Anuluj", Esc or the close box): with setConfirmDiscard(true) asks
// ConfirmDiscard first (No keeps the editor open); discarded(); closes the
// editor rejected.
class RecordEditor : public QDialog, public LaunchedEditor
{
    Q_OBJECT

public:
    // `idField`: object name of the hidden id field (EditorSpec::idField).
    explicit RecordEditor(const QString& idField, QWidget* parent = nullptr);
    ~RecordEditor() override;

    // The launcher makes the editor one of a new record; the hidden check box
    // NewPos shows it.
    void setNew(bool isNew) override;
    bool isNew() const;
    // The record's id: 0 for a new record until it is saved (the hidden id
    // field shows it).
    int recordId() const override;
    void setRecordId(int id) override;
    // Saves as "Zapisz" does, without closing. False when validate() refused
    // or the database failed; nothing is then stored.
    bool save();
    // True while the record is read on first show: changes of the controls
    // then come from the program, not from the user.
    bool loading() const { return m_loading; }
    // The key that marks the rows this editor writes before it saves.
    QString tempKey() const { return m_tempKey; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

    // --- Declarations (in the constructor) ---
    FieldBinder& fields() { return m_fields; }
    // The statement that reads the record: its lines, the id appended to the
    // last one ("Where Id_Sub=" becomes "Where Id_Sub=7").
    void setLoadSql(const QStringList& lines);
    // The statement that writes the bound fields: its lines; the id goes to
    // `idParameter`, or is appended to the last line when that is empty.
    void setWriteSql(const QStringList& lines, const QString& idParameter = {});
    // A write statement that changes no row (another workstation deleted the
    // record meanwhile) fails the save with this text for the id; by default
    // "Rekord ID: <id> nie istnieje w bazie danych.".
    void setMissingRecordText(std::function<QString(int id)> text);
    // The row a new record belongs to, such as the cycle of a class: before a
    // new record is created, the save transaction reads
    // "Select <key> From <table> Where <key>=<parentId()> With Lock". When
    // another workstation deleted it, the save fails with `missingText` for
    // its id and nothing is stored; while the save runs, that row cannot be
    // deleted. A parent id of 0 or less (a parent not saved yet) is not
    // checked.
    void setParentRow(const QString& table, const QString& keyColumn, std::function<int()> parentId,
                      std::function<QString(int id)> missingText);
    // A new record is one insert with "Returning <key column>" (pattern 2):
    // its lines, bound by the binder; the returned key is the new id. The
    // write statement then runs for existing records only, unless
    // `thenWrite`: the insert creates the row with fixed values alone and the
    // write statement fills it, in the same transaction.
    void setInsertSql(const QStringList& lines, bool thenWrite = false);
    void setConfirmDiscard(bool on) { m_confirmDiscard = on; }
    // The editor's editing key; statements bind it as ":tmp".
    void setTempKey(const QString& key);
    // A hidden field for a value the launcher or the editor keeps (ID_Tr,
    // Temp, ...), found by object name like the id field.
    QLineEdit* addHiddenField(const QString& name, const QString& text = {});
    // Places the editor's controls above the button row.
    void setBody(QLayout* body, int stretch = 0);
    QPushButton* saveButton() const { return m_saveBtn; }
    QPushButton* cancelButton() const { return m_cancelBtn; }
    // Whether a save creates the record: NewPos ticked and no id yet.
    bool createsRecord() const;

    // --- Steps; database errors may be thrown as db::DbError ---
    virtual void opening() {}
    virtual void loaded(const db::Query& row);
    virtual void opened() {}
    // Checks before the transaction, on the shared save query; false stops
    // the save (the check has told the user why).
    virtual bool validate(db::Query& q);
    // Checks inside the save transaction, after the parent row is locked and
    // before anything is written: figures read here are those the commit
    // goes with, and rows locked here ("Select … With Lock") stay locked
    // until it. False stops the save and rolls it back (the check has told
    // the user why).
    virtual bool recheck(db::Query& q);
    // Creates the row of a new record in the transaction; returns its id. By
    // default runs the statement of setInsertSql().
    virtual int insert(db::Query& q);
    // Further statements of the transaction after the write statement.
    virtual void written(db::Query& q, int id);
    virtual EditorLogEntry logEntry(int id, bool created) const = 0;
    // After the user confirmed cancelling, before the editor closes.
    virtual void discarded() {}

    // The first column of `sql` (a "Select Max(...)") plus one; 1 on an
    // empty table.
    static int maxPlusOne(db::Query& q, const QString& sql);

    // --- Editing-key patterns; database errors are thrown ---
    // Pattern 1: `insertSql` writes a row that holds only fixed values and
    // the key (":tmp"; further parameters from `params`), `selectIdSql` reads
    // its id back by the key. Returns the id, 0 when no row was found.
    int insertMarked(db::Query& q, const QString& insertSql, const QString& selectIdSql,
                     const QVariantHash& params = {}) const;
    // Pattern 2: runs the statement of setInsertSql() and returns the key it
    // returned; throws when it returned none.
    int insertReturning(db::Query& q) const;
    // Pattern 4: runs each statement with the key bound to ":tmp", in one
    // transaction.
    void deleteMarkedRows(const QStringList& statements) const;

private:
    void readRecord();
    void write(db::Query& q, int id);
    void checkParent(db::Query& q);

    FieldBinder m_fields;
    QCheckBox* m_newPos; // a view of m_new
    QLineEdit* m_id;     // a view of m_recordId
    bool m_new = false;
    int m_recordId = 0;
    QPushButton* m_saveBtn;
    QPushButton* m_cancelBtn;
    QVBoxLayout* m_layout;
    QHBoxLayout* m_buttons;
    QStringList m_loadSql;
    QStringList m_writeSql;
    QStringList m_insertSql;
    QString m_idParameter;
    bool m_writeAfterInsert = false;
    QString m_tempKey;
    bool m_tempKeyBound = false;
    std::function<QString(int)> m_missingRecordText;
    QString m_parentSql;
    std::function<int()> m_parentId;
    std::function<QString(int)> m_missingParentText;
    bool m_confirmDiscard = false;
    bool m_opened = false;
    bool m_loading = false;
};

// Working copies of a record's child rows, marked with the key of the editor
// that shows them (pattern 3 of the editing keys). Opening an existing record
// copies its committed child rows into new rows marked with the key; while
// the editor is open every add and delete works on the marked rows only;
// saving deletes the record's unmarked rows and attaches the marked ones;
// cancelling deletes the marked rows. Until then the committed rows stay in
// place beside the marked ones.
class WorkingCopies
{
public:
    struct Statements
    {
        QString select;        // the committed child rows; the record's number is appended
        QString insert;        // one marked copy of a committed row
        QString dropCommitted; // the record's rows that are not marked (":tmp")
        QString attach;        // gives the marked rows (":tmp") to the record
        QString discard;       // the marked rows (":tmp")
    };
    // Binds the parameters of one copy from a committed row (its columns by
    // upper-case name); the key is bound to ":tmp" afterwards.
    using CopyBinder = std::function<void(const QVariantHash& row, db::Query& insert)>;

    explicit WorkingCopies(Statements statements);

    void setKey(const QString& key) { m_key = key; }
    QString key() const { return m_key; }

    // Copies the committed rows of record `number`, all or none; returns how
    // many rows were copied.
    int copy(int number, const CopyBinder& bind);
    // Replaces the committed rows by the marked ones on `q`, inside the
    // caller's transaction; `params` are bound to both statements.
    void commit(db::Query& q, const QVariantHash& params);
    // Deletes the marked rows; `params` are bound to the statement as well (a
    // statement that names the key otherwise than ":tmp").
    void discard(const QVariantHash& params = {});

private:
    Statements m_statements;
    QString m_key;
};

// The texts an editor offers in an editable list: the first column of `sql`
// (a "Select Distinct(...)" over the column the list edits), empty values
// left out. Database errors are thrown.
QStringList ReadChoiceTexts(const QString& sql);

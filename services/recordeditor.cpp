/*
 * Binds dialog fields to query columns and parameters, and runs a single-record edit dialog on top
 * of them. FieldBinder keeps an ordered list of bindings, each with an optional column to load
 * from and an optional parameter to bind. RecordEditor reads its record once on the first show. On
 * save it validates, checks the parent row, inserts when creating, writes the fields and logs the
 * change in one LoggedChange transaction. WorkingCopies copies committed rows into rows marked by
 * a key, then either drops the committed rows and attaches the copies or discards them.
 * ReadChoiceTexts reads non-empty first-column texts.
 */
#include "services/recordeditor.h"

#include "core/runtime.h"
#include "db/database.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"
#include "services/confirmations.h"
#include "services/launchers.h"
#include "services/oplog.h"
#include "ui/fields.h"
#include "ui/messages.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

namespace {

// The field's text as it is bound.
QString textOf(const QString& text, FieldBinder::Text mode)
{
    // Trimmed mode drops leading and trailing blanks, so " ABC " binds as "ABC"; any other mode
    // binds the text unchanged.
    return mode == FieldBinder::Text::Trimmed ? text.trimmed() : text;
}

bool isText(const QVariant& v)
{
    // Only a QString variant counts as text; check() uses this to choose between a text comparison
    // and an integer comparison.
    return v.typeId() == QMetaType::QString;
}

} // namespace

void FieldBinder::text(QLineEdit* edit, const QString& column, const QString& parameter, Text mode)
{
    custom(
        column, parameter, [edit](const QVariant& v) { edit->setText(v.toString()); },
        [edit, mode] { return QVariant(textOf(edit->text(), mode)); });
}

void FieldBinder::memo(QPlainTextEdit* edit, const QString& column, const QString& parameter)
{
    custom(
        column, parameter, [edit](const QVariant& v) { edit->setPlainText(v.toString()); },
        [edit] { return QVariant(edit->toPlainText()); });
}

void FieldBinder::digits(DigitsEdit* edit, const QString& column, const QString& parameter)
{
    custom(
        column, parameter, [edit](const QVariant& v) { edit->setNumber(v); },
        [edit] {
            const QVariant n = edit->number();
            // Anything but an int from number() binds as null, so an empty field stores NULL.
            return n.typeId() == QMetaType::Int ? n : QVariant();
        });
}

void FieldBinder::money(MoneyEdit* edit, const QString& column, const QString& parameter)
{
    // The field shows two decimals; behind a text the user left as it was
    // read stands the stored value itself (also NULL).
    struct Loaded
    {
        QString text;
        QVariant value;
        bool valid = false;
    };
    // The loaded state is shared through a shared_ptr because both the loader and the value lambda
    // outlive this call and must see the same copy.
    auto loaded = std::make_shared<Loaded>();
    custom(
        column, parameter,
        [edit, loaded](const QVariant& v) {
            edit->setValue(v);
            // The text is taken after setValue, so it is compared later in the field's own display
            // format.
            loaded->text = edit->text();
            if (v.isNull())
                loaded->value = QVariant();
            else if (v.metaType() == QMetaType::fromType<db::Decimal>())
                loaded->value = v;
            else
                loaded->value = QVariant::fromValue(db::Decimal::parse(v.toString()).value_or(db::Decimal()));
            loaded->valid = true;
        },
        [edit, loaded] {
            // A stored value with more digits than the field shows, left untouched, binds back
            // exactly as read, and so does NULL; any edit binds valueOrZero() instead.
            if (loaded->valid && edit->text() == loaded->text)
                return loaded->value;
            return QVariant::fromValue(edit->valueOrZero());
        });
}

void FieldBinder::date(DateCheckEdit* edit, const QString& column, const QString& parameter)
{
    custom(
        column, parameter, [edit](const QVariant& v) { edit->setValue(v); }, [edit] { return edit->value(); });
}

void FieldBinder::date(QDateEdit* edit, const QString& column, const QString& parameter)
{
    custom(
        column, parameter,
        [edit](const QVariant& v) {
            // A date-time is cut to its date. A null or invalid value, or a date not after the one
            // in the check, leaves the field showing what it had.
            const QDate d = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
            if (!v.isNull() && d.isValid() && d > QDate(1906, 11, 4))
                edit->setDate(d);
        },
        [edit] { return QVariant(edit->date()); });
}

void FieldBinder::check(QCheckBox* box, const QString& column, const QString& parameter, const QVariant& ticked,
                        const QVariant& unticked)
{
    custom(
        column, parameter,
        [box, ticked](const QVariant& v) {
            // A text ticked value is compared as text and anything else as a 64-bit integer; with
            // ticked 1 the box is ticked for a stored 1 and cleared for 0 or NULL.
            if (isText(ticked))
                box->setChecked(!v.isNull() && v.toString() == ticked.toString());
            else
                box->setChecked(!v.isNull() && v.toLongLong() == ticked.toLongLong());
        },
        [box, ticked, unticked] { return box->isChecked() ? ticked : unticked; });
}

void FieldBinder::listText(QComboBox* list, const QString& column, const QString& parameter, Text mode)
{
    custom(
        column, parameter,
        [list](const QVariant& v) {
            // An editable list takes the stored text as it is, even when that text is not among
            // its items.
            if (list->isEditable()) {
                list->setEditText(v.toString());
                return;
            }
            const int index = list->findText(v.toString(), Qt::MatchExactly | Qt::MatchCaseSensitive);
            // A text not in the list makes findText return -1, which selects the first item.
            list->setCurrentIndex(qMax(0, index));
        },
        [list, mode] { return QVariant(textOf(list->currentText(), mode)); });
}

void FieldBinder::listId(QComboBox* list, const QString& column, const QString& parameter)
{
    custom(
        column, parameter,
        [list](const QVariant& v) {
            // Ids are compared as decimal text against each item's data, so a stored 5 matches an
            // item whose data is "5" or the integer 5.
            const QString id = v.isNull() ? QString() : QString::number(v.toLongLong());
            int index = 0;
            for (int i = 0; i < list->count(); ++i) {
                if (list->itemData(i).toString() == id) {
                    index = i;
                    break;
                }
            }
            // An unmatched id selects the first item, and an empty list gets no selection (-1).
            list->setCurrentIndex(list->count() > 0 ? index : -1);
        },
        [list] {
            bool whole = false;
            const int id = list->currentData().toString().toInt(&whole);
            // Item data that is not a whole number binds 0, and so does having no item selected.
            return QVariant(whole ? id : 0);
        });
}

void FieldBinder::number(QLineEdit* edit, const QString& column, const QString& parameter)
{
    custom(
        column, parameter,
        [edit](const QVariant& v) { edit->setText(v.isNull() ? QString() : QString::number(v.toLongLong())); },
        [edit] {
            const QString text = edit->text().trimmed();
            // Empty text binds NULL; text that is not a number binds 0, so "12a" is stored as 0.
            return text.isEmpty() ? QVariant() : QVariant(text.toInt());
        });
}

void FieldBinder::value(const QString& parameter, std::function<QVariant()> compute)
{
    // A computed value has no column, so load() skips it and it is only ever bound.
    custom({}, parameter, {}, std::move(compute));
}

void FieldBinder::custom(const QString& column, const QString& parameter, std::function<void(const QVariant&)> load,
                         std::function<QVariant()> value)
{
    // Bindings keep the order they were added in; load, bind and valueOf walk them in that order.
    m_bindings.append({column, parameter, std::move(load), std::move(value)});
}

void FieldBinder::load(const db::Query& row) const
{
    for (const Binding& b : m_bindings)
        if (!b.column.isEmpty() && b.load)
            b.load(row.value(b.column));
}

void FieldBinder::bind(db::Query& q) const
{
    const QStringList used = q.parameterNames();
    // A parameter is bound only when the statement uses it, found by upper-casing the binding's
    // name against parameterNames(), so one binder can serve several statements.
    for (const Binding& b : m_bindings)
        if (!b.parameter.isEmpty() && b.value && used.contains(b.parameter.toUpper()))
            q.bind(b.parameter, b.value());
}

QVariant FieldBinder::valueOf(const QString& parameter) const
{
    for (const Binding& b : m_bindings)
        if (b.value && b.parameter.compare(parameter, Qt::CaseInsensitive) == 0)
            return b.value();
    return {};
}

RecordEditor::RecordEditor(const QString& idField, QWidget* parent)
    : QDialog(parent), m_newPos(new QCheckBox(this)), m_id(new QLineEdit(QStringLiteral("0"), this)),
      m_saveBtn(new QPushButton(QStringLiteral("Zapisz"), this)),
      m_cancelBtn(new QPushButton(QStringLiteral("Anuluj"), this)), m_layout(new QVBoxLayout(this)),
      m_buttons(new QHBoxLayout)
{
    // NewPos and the id field are hidden and mirror isNew() and recordId(); the id field carries
    // idField as its object name.
    m_newPos->setObjectName(QStringLiteral("NewPos"));
    m_newPos->hide();
    m_id->setObjectName(idField);
    m_id->hide();
    m_saveBtn->setObjectName(QStringLiteral("SaveBtn"));
    m_saveBtn->setDefault(true);
    m_cancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    m_cancelBtn->setAutoDefault(false);

    m_buttons->addWidget(m_newPos);
    m_buttons->addWidget(m_id);
    m_buttons->addStretch();
    m_buttons->addWidget(m_saveBtn);
    m_buttons->addWidget(m_cancelBtn);
    m_layout->addLayout(m_buttons);

    // The dialog closes only when the save succeeds; a failed save keeps it open with what was
    // typed.
    connect(m_saveBtn, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(m_cancelBtn, &QPushButton::clicked, this, &RecordEditor::reject);
}

RecordEditor::~RecordEditor() = default;

void RecordEditor::setNew(bool isNew)
{
    m_new = isNew;
    m_newPos->setChecked(isNew);
}

bool RecordEditor::isNew() const
{
    return m_new;
}

int RecordEditor::recordId() const
{
    return m_recordId;
}

void RecordEditor::setRecordId(int id)
{
    m_recordId = id;
    m_id->setText(QString::number(id));
}

bool RecordEditor::createsRecord() const
{
    return isNew() && recordId() == 0;
}

void RecordEditor::setLoadSql(const QStringList& lines)
{
    m_loadSql = lines;
}

void RecordEditor::setWriteSql(const QStringList& lines, const QString& idParameter)
{
    m_writeSql = lines;
    m_idParameter = idParameter;
}

void RecordEditor::setInsertSql(const QStringList& lines, bool thenWrite)
{
    m_insertSql = lines;
    m_writeAfterInsert = thenWrite;
}

void RecordEditor::setTempKey(const QString& key)
{
    m_tempKey = key;
    // The tmp binding is registered only once, and its lambda reads m_tempKey at bind time, so a
    // later key change still binds the newest key.
    if (!m_tempKeyBound) {
        m_tempKeyBound = true;
        m_fields.value(QStringLiteral("tmp"), [this] { return QVariant(m_tempKey); });
    }
}

void RecordEditor::setMissingRecordText(std::function<QString(int)> text)
{
    m_missingRecordText = std::move(text);
}

void RecordEditor::setParentRow(const QString& table, const QString& keyColumn, std::function<int()> parentId,
                                std::function<QString(int)> missingText)
{
    // For table T with key column K this gives "Select K From T Where K=:parent With Lock".
    m_parentSql = QStringLiteral("Select %1 From %2 Where %1=:parent With Lock").arg(keyColumn, table);
    m_parentId = std::move(parentId);
    m_missingParentText = std::move(missingText);
}

QLineEdit* RecordEditor::addHiddenField(const QString& name, const QString& text)
{
    auto* field = new QLineEdit(text, this);
    field->setObjectName(name);
    field->hide();
    // Hidden fields go right after the id field in the button row.
    m_buttons->insertWidget(m_buttons->indexOf(m_id) + 1, field);
    return field;
}

void RecordEditor::setBody(QLayout* body, int stretch)
{
    // The body is inserted at index 0, above the button row.
    m_layout->insertLayout(0, body, stretch);
}

void RecordEditor::loaded(const db::Query& row)
{
    Q_UNUSED(row)
}

bool RecordEditor::validate(db::Query& q)
{
    Q_UNUSED(q)
    return true;
}

bool RecordEditor::recheck(db::Query& q)
{
    Q_UNUSED(q)
    return true;
}

int RecordEditor::insert(db::Query& q)
{
    return insertReturning(q);
}

void RecordEditor::written(db::Query& q, int id)
{
    Q_UNUSED(q)
    Q_UNUSED(id)
}

int RecordEditor::maxPlusOne(db::Query& q, const QString& sql)
{
    q.setSql(sql);
    q.open();
    // An empty result counts as 0, so the first number is 1; a maximum of 17 gives 18.
    const int max = q.next() ? q.value(0).toInt() : 0;
    q.close();
    return max + 1;
}

int RecordEditor::insertMarked(db::Query& q, const QString& insertSql, const QString& selectIdSql,
                               const QVariantHash& params) const
{
    q.setSql(insertSql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bind(it.key(), it.value());
    // The temporary key marks the inserted row so that the select below can find its id.
    q.bind(QStringLiteral("tmp"), m_tempKey);
    q.exec();
    q.setSql(selectIdSql);
    q.bind(QStringLiteral("tmp"), m_tempKey);
    q.open();
    // When no row carries the key, the id returned is 0.
    const int id = q.next() ? q.value(0).toInt() : 0;
    q.close();
    return id;
}

int RecordEditor::insertReturning(db::Query& q) const
{
    if (m_insertSql.isEmpty())
        throw db::DbError(QStringLiteral("Brak polecenia zapisu nowego rekordu."));
    q.setSql(m_insertSql.join(u'\n'));
    m_fields.bind(q);
    q.exec();
    // The insert statement must return the new id as its row; no row, or an id of 0 or below, is
    // raised as a database error.
    const int id = q.hasRow() ? q.value(0).toInt() : 0;
    q.close();
    if (id <= 0)
        throw db::DbError(QStringLiteral("Baza danych nie zwróciła identyfikatora nowego rekordu."));
    return id;
}

void RecordEditor::deleteMarkedRows(const QStringList& statements) const
{
    db::Query q(&DM().DB_Corvex);
    // All statements delete with the same temporary key inside one transaction.
    db::Transaction transaction(DM().DB_Corvex);
    for (const QString& sql : statements) {
        q.setSql(sql);
        q.bind(QStringLiteral("tmp"), m_tempKey);
        q.exec();
    }
    transaction.commit();
}

void RecordEditor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The record is read only on the first show, so hiding and showing again keeps the edits.
    if (m_opened)
        return;
    m_opened = true;
    readRecord();
}

// The launcher has filled NewPos, the id field and the context fields before
// the first show, so everything is read from there.
void RecordEditor::readRecord()
{
    const int id = recordId();
    m_loading = true;
    try {
        opening();
        if (id > 0 && !m_loadSql.isEmpty()) {
            db::Query q(&DM().DB_Corvex);
            // The load statement must end just before the id, which is appended as digits:
            // "...Where ID=" plus 25.
            q.setSql(m_loadSql.join(u'\n') + QString::number(id));
            q.open();
            if (q.next()) {
                m_fields.load(q);
                // When no row comes back, nothing is loaded and loaded() is not called.
                loaded(q);
            }
            q.close();
        }
    } catch (const db::DbError& e) {
        // A load error is shown, and the dialog still opens with opened() run below.
        Msg::error(e.text());
    }
    // Started from an existing record: saving creates a new one.
    if (isNew() && id > 0)
        setRecordId(0);
    // m_loading stays true through opening() and the load, and is cleared before opened() runs.
    m_loading = false;
    try {
        opened();
    } catch (const db::DbError& e) {
        Msg::error(e.text());
    }
}

namespace {

// A save that a check inside its transaction stopped.
struct SaveStopped
{
};

} // namespace

bool RecordEditor::save()
{
    // Both values are taken before the transaction so that a failed save can restore the previous
    // id.
    const bool created = createsRecord();
    const int previousId = recordId();
    db::Query q(&DM().DB_Corvex);
    try {
        // validate() runs outside the transaction; when it returns false the save ends with
        // nothing changed.
        if (!validate(q))
            return false;
        // The new row, its values and the log entry go in together: a refused
        // write must leave neither a record that has nothing but its id nor
        // an entry about a change that did not happen.
        LoggedChange([&](db::Query&) {
            // The editor's own query q is used in here, not the one LoggedChange passes in.
            int id = previousId;
            if (created)
                checkParent(q);
            if (!recheck(q))
                throw SaveStopped{};
            if (created)
                id = insert(q);
            // A record created by its insert statement holds every field
            // already, unless that statement only made the row.
            if (!(created && !m_insertSql.isEmpty() && !m_writeAfterInsert))
                write(q, id);
            written(q, id);
            q.close();
            // The new id is set before logEntry, so the entry describes it; if anything later
            // throws, including the commit, the handlers below restore previousId.
            setRecordId(id);
            const EditorLogEntry e = logEntry(id, created);
            // An editor entry with an empty table writes no log row.
            return LogEntry{id, e.table, e.content, e.description, e.option, e.value1, e.value2};
        });
    } catch (const SaveStopped&) {
        q.close();
        setRecordId(previousId);
        return false;
    } catch (const db::DbError& e) {
        // The old id is restored, so a retried save inserts again instead of writing to an id from
        // a rolled-back insert.
        q.close();
        setRecordId(previousId);
        Msg::error(e.text());
        return false;
    }
    return true;
}

void RecordEditor::checkParent(db::Query& q)
{
    if (m_parentSql.isEmpty() || !m_parentId)
        return;
    const int parent = m_parentId();
    // A parent id of 0 or below skips the check.
    if (parent <= 0)
        return;
    q.setSql(m_parentSql);
    q.bind(QStringLiteral("parent"), parent);
    q.open();
    const bool exists = q.next();
    q.close();
    // A missing parent raises a database error with the caller's text, which rolls the whole save
    // back.
    if (!exists)
        throw db::DbError(m_missingParentText(parent));
}

void RecordEditor::write(db::Query& q, int id)
{
    if (m_writeSql.isEmpty())
        return;
    QString sql = m_writeSql.join(u'\n');
    // Without an id parameter the id is appended to the end of the statement as digits; with one
    // it is bound by name.
    if (m_idParameter.isEmpty())
        sql += QString::number(id);
    q.setSql(sql);
    m_fields.bind(q);
    if (!m_idParameter.isEmpty())
        q.bind(m_idParameter, id);
    q.exec();
    // If no row was updated, the record is gone: id 7 then gives "Rekord ID: 7 nie istnieje w
    // bazie danych." unless a custom text was set.
    if (q.rowsAffected() == 0)
        throw db::DbError(m_missingRecordText ? m_missingRecordText(id)
                                              : QStringLiteral("Rekord ID: ") + QString::number(id) +
                                                    QStringLiteral(" nie istnieje w bazie danych."));
}

void RecordEditor::reject()
{
    // When discard confirmation is on and the user declines, the dialog stays open.
    if (m_confirmDiscard && !ConfirmDiscard())
        return;
    try {
        // An error from discarded() is shown, and the dialog still closes.
        discarded();
    } catch (const db::DbError& e) {
        Msg::error(e.text());
    }
    QDialog::reject();
}

WorkingCopies::WorkingCopies(Statements statements) : m_statements(std::move(statements)) {}

int WorkingCopies::copy(int number, const CopyBinder& bind)
{
    // The committed rows are read to the end before the copies are written:
    // a copy matches the select too, and a cursor still reading would wait
    // for the uncommitted copy of its own attachment.
    db::Database& base = DM().DB_Corvex;
    QList<QVariantHash> rows;
    db::Query read(&base);
    // The number is appended as digits to the select statement.
    read.setSql(m_statements.select + QString::number(number));
    read.open();
    while (read.next()) {
        QVariantHash row;
        for (int i = 0; i < read.fieldCount(); ++i)
            row.insert(read.fieldName(i).toUpper(), read.value(i));
        rows.append(row);
    }
    read.close();

    db::Transaction transaction(base);
    db::Query write(&base);
    for (const QVariantHash& row : std::as_const(rows)) {
        write.setSql(m_statements.insert);
        // bind() sets the copied values, and tmp then marks the row as a working copy.
        bind(row, write);
        write.bind(QStringLiteral("tmp"), m_key);
        write.exec();
    }
    transaction.commit();
    // Returns how many rows were copied, 0 when the select found none.
    return int(rows.size());
}

void WorkingCopies::commit(db::Query& q, const QVariantHash& params)
{
    // Committed rows are dropped first and the copies attached afterwards; each statement binds
    // only the params it uses, plus tmp.
    for (const QString& sql : {m_statements.dropCommitted, m_statements.attach}) {
        q.setSql(sql);
        const QStringList used = q.parameterNames();
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            if (used.contains(it.key().toUpper()))
                q.bind(it.key(), it.value());
        q.bind(QStringLiteral("tmp"), m_key);
        // Both statements run on the caller's query, so they belong to the caller's transaction.
        q.exec();
    }
}

void WorkingCopies::discard(const QVariantHash& params)
{
    db::Query q(&DM().DB_Corvex);
    q.setSql(m_statements.discard);
    // Unlike commit(), every param is bound whether the statement uses it or not, and the
    // statement runs on its own query.
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bind(it.key(), it.value());
    q.bind(QStringLiteral("tmp"), m_key);
    q.exec();
}

QStringList ReadChoiceTexts(const QString& sql)
{
    db::Query q(&DM().DB_Corvex);
    q.setSql(sql);
    q.open();
    QStringList texts;
    while (q.next()) {
        const QString text = q.value(0).toString();
        // Empty texts are skipped, so NULL and blank values never appear among the choices.
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

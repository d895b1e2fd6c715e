/*
 * Edits one scheduled class of a cycle (a TrSub row) together with the devices booked for it, and
 * lists every class held on the chosen date. Devices are edited as working copies. While the
 * editor is open, the class's committed TrDev rows are copied under the editor's temporary key.
 * The device grid lists only rows with that key, and added or deleted devices are written at once.
 * On save, written() checks that the copies are still all there and commits them through m_copies;
 * on discard, m_copies drops them. The subject and instructor lists keep ids in their item data,
 * and selectStored keeps a stored id selectable even after it leaves the list.
 */
#include "training/edit_trsub.h"

#include "core/clock.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"
#include "services/launchers.h"
#include "services/listwindow.h"
#include "services/locks.h"
#include "services/tempkeys.h"
#include "training/edit_trainings.h"
#include "training/trainings.h"
#include "ui/fields.h"
#include "ui/messages.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableView>
#include <QTimeEdit>

namespace {

// The hidden lists beside the subject list: each item keeps its subject's id
// and device limit.
constexpr int SubjectIdRole = Qt::UserRole;
// Holds the subject's DevLimit; the value 1 shows the limited-devices warning.
constexpr int DevLimitRole = Qt::UserRole + 1;

// Colour that marks same-day classes of the subject chosen in this editor.
const QColor MoneyGreen(192, 220, 192);

// A time column may arrive as a QDateTime or as a QTime; either way only the time of day is taken.
QTime timeOf(const QVariant& v)
{
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().time() : v.toTime();
}

// Selects the item of `list` whose `role` data is the stored id. A stored id
// that the list no longer offers (an instructor no longer marked as one, a
// deleted subject) gets an item of its own, drawn grey, so that saving an
// unrelated change keeps it; an empty id selects the empty first item.
void selectStored(QComboBox* list, int role, const QVariant& stored, const std::function<QString(int)>& describe)
{
    // A null stored value counts as id 0, which selects the empty first item.
    const int id = stored.isNull() ? 0 : stored.toInt();
    for (int i = 0; i < list->count(); ++i)
        if (list->itemData(i, role).toInt() == id && (id != 0 || i == 0)) {
            list->setCurrentIndex(i);
            return;
        }
    if (id == 0) {
        list->setCurrentIndex(0);
        return;
    }
    // Example: the stored worker is 57 and the list offers 12 and 34; a grey item with the text
    // from describe(57) is appended and selected, so a save binds 57 again.
    list->addItem(describe(id));
    const int index = list->count() - 1;
    list->setItemData(index, id, role);
    list->setItemData(index, QColor(Qt::gray), Qt::ForegroundRole);
    list->setCurrentIndex(index);
}

// The first column of the first row of `sql` with `id` bound, or an empty
// text.
QString readText(const QString& sql, int id)
{
    db::Query q(&DM().DB_Corvex);
    q.setSql(sql);
    q.bind(QStringLiteral("id"), id);
    q.open();
    // No row gives an empty text, which the worker's describe callback turns into the
    // deleted-person text.
    return q.next() ? q.value(0).toString() : QString();
}

// Names of cycles, places, subjects and device types vary a lot in length:
// the text columns of `grid` take the width of their longest text (or
// caption), never less than declared.
void fitTextColumns(ListGrid* grid)
{
    // Example: a column declared 100 wide whose longest text needs 140 becomes 140 wide; one that
    // needs only 60 stays at 100.
    QTableView* view = grid->view();
    const auto& columns = grid->model()->columns();
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].format != ColumnSpec::Format::Text)
            continue;
        view->resizeColumnToContents(i);
        view->setColumnWidth(i, qMax(view->columnWidth(i), columns[i].width));
    }
}

} // namespace

Edit_TrSub::Edit_TrSub(QWidget* parent)
    : RecordEditor(EditorSpecs::ClassEntry.idField, parent),
      // Only the committed rows are copied: another editor's copies, or those
      // a crashed editor left, would be saved as devices of their own.
      m_copies({QStringLiteral("Select * From TrDev D Where ") + CommittedDeviceRow(QStringLiteral("D")) +
                    QStringLiteral(" and TrSubNr="),
                QStringLiteral("Insert Into TrDev (ID_Tr,TrSubNr,ID_Device,DATE_START,TIME_START,ClassGroup,TEMP)\n"
                               "Values (:idtr,:ids,:idd,:ds,:ts,:cg,:tmp)"),
                // Rows that carry no key (written by other means) belong to
                // the class as well; "Temp<>:tmp" alone would keep them.
                QStringLiteral("Delete From TrDev Where TrSubNr=:snr and (Temp<>:tmp or Temp is null)"),
                QStringLiteral("Update TrDev Set TrSubNr=:snr, DATE_START=:ds, TIME_START=:ts,ClassGroup=:cg\n"
                               "Where Temp=:tmp"),
                QStringLiteral("Delete From TrDev Where Temp=:tmp")})
{
    setObjectName(QStringLiteral("Edit_TrSub"));
    setWindowTitle(QStringLiteral("Edycja harmonogramu zajęć"));
    setSizeGripEnabled(true);
    setTempKey(LongTempKey(QStringLiteral("Edit_TrSub")));
    // The copy helper uses the same key that the device grid query and addDevice use, so copies
    // and new devices appear in one list.
    m_copies.setKey(tempKey());

    // Created in the order the Tab key visits them.
    m_cycle = addHiddenField(QStringLiteral("ID_Tr"), QStringLiteral("0"));
    m_number = addHiddenField(QStringLiteral("TrSubNr"), QStringLiteral("0"));
    m_subject = listField(this, QStringLiteral("Subject"), false);
    m_worker = listField(this, QStringLiteral("Worker"), false);
    m_date = dateField(this, QStringLiteral("DATE_START"));
    m_start = timeField(this, QStringLiteral("TIME_START"));
    m_end = timeField(this, QStringLiteral("TIME_END"));
    DigitsEdit* hours = digitsField(this, QStringLiteral("HOURS"));
    m_group = listField(this, QStringLiteral("ClassGroup"), true, 100);
    m_description = memoField(this, QStringLiteral("Description"), 500, 4);
    // Shown by subjectChosen when the chosen subject's DevLimit is 1.
    m_limitWarning = new QLabel(QStringLiteral("Uwaga! Ograniczona ilość urządzeń"), this);
    m_limitWarning->setObjectName(QStringLiteral("DevLimitLabel"));
    m_limitWarning->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    m_limitWarning->hide();

    m_devices = new ListGrid(QStringLiteral("DevGrid"), nullptr, this);
    m_devices->model()->setLoading(QueryModel::Loading::Direct);
    // Makes currentId return the TrDev row id, which DelDevBtnClick deletes.
    m_devices->setKeyField(QStringLiteral("ID_TRDEV"));
    m_devices->setColumns({
        {QStringLiteral("ID_Device"), QStringLiteral("ID"), 40, ColumnSpec::Format::Integer},
        {QStringLiteral("Brand"), QStringLiteral("Marka"), 100},
        {QStringLiteral("MODEL"), QStringLiteral("Model "), 100},
        {QStringLiteral("TYPE"), QStringLiteral("Typ urządzenia"), 105},
        {QStringLiteral("SERIAL"), QStringLiteral("Nr seryjny"), 100},
    });
    // Lists only TrDev rows under this editor's key: the copies made in opened() plus devices
    // added since then.
    m_devices->setQuery([this] {
        return ListQuery(
                   QStringLiteral("Select T.ID_TrDev,D.ID_Device,D.Brand,D.Model,D.Serial,D.Type,T.Temp2 From TrDev T"))
            .line(QStringLiteral("left Join Device D on T.ID_Device=D.ID_Device"))
            .line(QStringLiteral("Where T.Temp=:tmp"))
            .bind(QStringLiteral("tmp"), tempKey());
    });
    m_devices->setCommands({
        {.name = QStringLiteral("AddDevBtn"),
         .menuText = QStringLiteral("Dodaj urządzenie"),
         .hint = QStringLiteral("Dodaj urządzenie"),
         .icon = QStyle::SP_FileIcon,
         .run = [this] { AddDevBtnClick(); }},
        {.name = QStringLiteral("DelDevBtn"),
         .menuText = QStringLiteral("Usuń urządzenie"),
         .hint = QStringLiteral("Usuń urządzenie"),
         .icon = QStyle::SP_TrashIcon,
         .needsRow = true,
         .run = [this] { DelDevBtnClick(); }},
    });

    m_sameDay = new ListGrid(QStringLiteral("DayGrid"), nullptr, this);
    m_sameDay->model()->setLoading(QueryModel::Loading::Direct);
    m_sameDay->setColumns({
        {QStringLiteral("TrName"), QStringLiteral("Zajęcia"), 150},
        {QStringLiteral("TrPlace"), QStringLiteral("Miejscowość"), 120},
        {QStringLiteral("SubName"), QStringLiteral("Temat"), 120},
        {QStringLiteral("TIME_START"), QStringLiteral("Od godz."), 62, ColumnSpec::Format::Time},
        {QStringLiteral("TIME_END"), QStringLiteral("do godz."), 62, ColumnSpec::Format::Time},
    });
    // Lists the classes of every cycle on the chosen date; the date is read on each requery, so
    // refreshSameDay follows a date change.
    m_sameDay->setQuery([this] {
        return ListQuery(QStringLiteral("Select S.TIME_START,S.TIME_END,S.ID_Sub,J.SubName,T.TrName,(TP.PlName||' - "
                                        "'||TP.PlCity) as TrPlace,T.ID_TrPlace"))
            .line(QStringLiteral("From TrSub S"))
            .line(QStringLiteral("left join Training T on t.id_tr = s.id_tr"))
            .line(QStringLiteral("left Join TrPlace TP on TP.ID_TrPlace=T.ID_TrPlace"))
            .line(QStringLiteral("left Join Subjects J on J.ID_Sub=S.ID_Sub"))
            .line(QStringLiteral("Where S.Date_Start=:dts"))
            .bind(QStringLiteral("dts"), m_date->date());
    });
    // No subject chosen (id 0) leaves every row uncoloured; otherwise rows whose ID_SUB equals the
    // chosen subject get the green style.
    m_sameDay->setRowColour([this](const QueryModel& model, int row) -> std::optional<RowStyle> {
        const int chosen = subjectId();
        if (chosen <= 0 || model.value(row, QStringLiteral("ID_SUB")).toInt() != chosen)
            return std::nullopt;
        return RowStyle{MoneyGreen, {}, false, false};
    });

    auto* times = new QHBoxLayout;
    times->addWidget(new QLabel(QStringLiteral("Godz. rozp."), this));
    times->addWidget(m_start);
    times->addSpacing(12);
    times->addWidget(new QLabel(QStringLiteral("Godz. zak."), this));
    times->addWidget(m_end);
    times->addStretch();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Temat szkolenia"), m_subject);
    form->addRow(QString(), m_limitWarning);
    form->addRow(QStringLiteral("Szkoleniowiec"), m_worker);
    form->addRow(QStringLiteral("Data szkolenia"), m_date);
    form->addRow(QString(), times);
    form->addRow(QStringLiteral("Ilość godz. szkoleniowych"), hours);
    form->addRow(QStringLiteral("Grupa"), m_group);
    form->addRow(QStringLiteral("Opis / uwagi"), m_description);
    // The form beside its devices; under both, across the whole width, the
    // same-day classes, whose names need the room.
    auto* devices = new QVBoxLayout;
    devices->addWidget(new QLabel(QStringLiteral("Urządzenia"), this));
    devices->addWidget(m_devices, 1);
    auto* top = new QHBoxLayout;
    top->addLayout(form, 1);
    top->addSpacing(8);
    top->addLayout(devices, 1);
    auto* body = new QVBoxLayout;
    body->addLayout(top);
    body->addSpacing(4);
    body->addWidget(new QLabel(QStringLiteral("Zajęcia w tym dniu"), this));
    body->addWidget(m_sameDay, 1);
    setBody(body, 1);
    resize(1100, 620);

    FieldBinder& f = fields();
    f.custom(
        QStringLiteral("ID_TR"), QStringLiteral("idtr"), [this](const QVariant& v) { setCycleId(v.toInt()); },
        [this] { return QVariant(m_cycleId); });
    // A null TrSubNr leaves the hidden field empty, while m_classNumber becomes 0, which opened()
    // treats as nothing to copy.
    f.custom(
        QStringLiteral("TRSUBNR"), QStringLiteral("snr"), [this](const QVariant& v) { setClassNumber(v); },
        [this] { return QVariant(m_classNumber); });
    // The lists offer current instructors and existing subjects only; what
    // the class stores stays chosen even when the list no longer offers it.
    f.custom(
        QStringLiteral("ID_WORKER"), QStringLiteral("trr"),
        [this](const QVariant& v) {
            // Only a worker id missing from the list reaches this callback; it shows the person's
            // name with a no-longer-instructor note, or a deleted-person text when no Persons row
            // is left.
            selectStored(m_worker, Qt::UserRole, v, [](int id) {
                const QString person = readText(QStringLiteral("Select PNAME||' '||PSURNAME||Coalesce(' - '||"
                                                               "NullIf(PFUNCTION,''),'') From PERSONS "
                                                               "Where ID_PERSONS=:id"),
                                                id);
                return person.isEmpty() ? QStringLiteral("Osoba usunięta (ID %1)").arg(id)
                                        : person + QStringLiteral(" (nie jest już szkoleniowcem)");
            });
        },
        [this] { return QVariant(m_worker->currentData().toString().toInt()); });
    // No subject chosen stores no subject.
    f.custom(
        QStringLiteral("ID_SUB"), QStringLiteral("sub"),
        [this](const QVariant& v) {
            selectStored(m_subject, SubjectIdRole, v,
                         [](int id) { return QStringLiteral("Temat usunięty (ID %1)").arg(id); });
        },
        [this] { return subjectId() > 0 ? QVariant(subjectId()) : QVariant(); });
    f.date(m_date, QStringLiteral("DATE_START"), QStringLiteral("dte"));
    f.custom(
        QStringLiteral("TIME_START"), QStringLiteral("ts"),
        [this](const QVariant& v) {
            // A null time keeps the default of 8:00 or 14:00 set in opening().
            if (!v.isNull())
                m_start->setTime(timeOf(v));
        },
        [this] { return QVariant(m_start->time()); });
    f.custom(
        QStringLiteral("TIME_END"), QStringLiteral("te"),
        [this](const QVariant& v) {
            if (!v.isNull())
                m_end->setTime(timeOf(v));
        },
        [this] { return QVariant(m_end->time()); });
    f.digits(hours, QStringLiteral("HOURS"), QStringLiteral("hr"));
    f.memo(m_description, QStringLiteral("DESCRIPTION"), QStringLiteral("dsn"));
    f.listText(m_group, QStringLiteral("CLASSGROUP"), QStringLiteral("cg"));
    setLoadSql({QStringLiteral("Select * From TrSub Where ID_TrSub=")});
    setInsertSql({QStringLiteral("Insert Into TrSub (ID_Tr,TrSubNr,ID_WORKER,ID_Sub,DATE_START,TIME_START,TIME_END,"
                                 "HOURS,Description,ClassGroup,Temp)"),
                  QStringLiteral("Values(:idtr,:snr,:trr,:sub,:dte,:ts,:te,:hr,:dsn,:cg,:tmp) Returning ID_TrSub")});
    // Temp is written again on each update, so the class row carries this editor's key as well.
    setWriteSql({QStringLiteral("Update TrSub Set"),
                 QStringLiteral("ID_WORKER=:trr,ID_Sub=:sub,DATE_START=:dte,TIME_START=:ts,TIME_END=:te,HOURS=:hr,"
                                "Description=:dsn,ClassGroup=:cg,Temp=:tmp"),
                 QStringLiteral("Where ID_TrSub=")});
    // A class saved into a cycle deleted meanwhile would be left without it.
    setParentRow(
        QStringLiteral("Training"), QStringLiteral("ID_Tr"), [this] { return m_cycleId; }, MissingCycleText);

    // Keeps the device-limit warning and the green highlight in step with the chosen subject.
    connect(m_subject, &QComboBox::currentIndexChanged, this, &Edit_TrSub::subjectChosen);
    // Skipped while loading, so filling the bound fields one after another does not requery the
    // same-day list each time.
    connect(m_date, &DateCheckEdit::changed, this, [this] {
        if (!loading())
            refreshSameDay();
    });
}

Edit_TrSub::~Edit_TrSub() = default;

void Edit_TrSub::setCycleId(int cycleId)
{
    m_cycleId = cycleId;
    m_cycle->setText(QString::number(cycleId));
}

// The integer drives the binder and opened(); the hidden field mirrors it.
void Edit_TrSub::setClassNumber(const QVariant& number)
{
    m_classNumber = number.toInt();
    m_number->setText(number.isNull() ? QString() : QString::number(m_classNumber));
}

// The empty first item gives 0, a grey item for a deleted subject gives its stored id, and every
// other item gives its own id.
int Edit_TrSub::subjectId() const
{
    return m_subject->currentIndex() > 0 ? m_subject->currentData(SubjectIdRole).toInt() : 0;
}

void Edit_TrSub::opening()
{
    // Defaults for a new class; loading an existing class replaces the bound ones.
    m_date->setValue(rt::today());
    m_start->setTime(QTime(8, 0));
    m_end->setTime(QTime(14, 0));

    ListWindow::fillList(
        m_worker, QString(),
        ListQuery(QStringLiteral("Select ID_PERSONS,PNAME,PSURNAME,PFUNCTION From PERSONS"))
            .line(QStringLiteral("Where INSTRUCTOR=1"))
            .line(QStringLiteral("Order By PSurname Asc, PName Asc")),
        [](const db::Query& row) {
            return row.asString(QStringLiteral("PNAME")) + u' ' + row.asString(QStringLiteral("PSURNAME")) +
                   QStringLiteral(" - ") + row.asString(QStringLiteral("PFUNCTION"));
        },
        [](const db::Query& row) { return QVariant(row.asString(QStringLiteral("ID_PERSONS"))); }, QStringLiteral("0"));

    db::Query q(&DM().DB_Corvex);
    {
        // Without the blocker, clearing and refilling the list would call subjectChosen for each
        // change.
        const QSignalBlocker block(m_subject);
        q.setSql(QStringLiteral("Select id_sub,SubName,DevLimit From Subjects"));
        q.addLine(QStringLiteral("Order By SubName Asc"));
        q.open();
        m_subject->clear();
        m_subject->addItem(QString());
        // The empty first item carries 0 in both roles, so it hides the warning and means no
        // subject.
        m_subject->setItemData(0, 0, SubjectIdRole);
        m_subject->setItemData(0, 0, DevLimitRole);
        while (q.next()) {
            m_subject->addItem(q.asString(QStringLiteral("SUBNAME")));
            const int i = m_subject->count() - 1;
            m_subject->setItemData(i, q.asInt(QStringLiteral("ID_SUB")), SubjectIdRole);
            m_subject->setItemData(i, q.asInt(QStringLiteral("DEVLIMIT")), DevLimitRole);
        }
        q.close();
        m_subject->setCurrentIndex(0);
    }

    // Needs the cycle id, which EditClassEntry sets before the editor opens.
    FillClassGroups(m_group, cycleId());

    if (isNew()) {
        // A new class starts on the date of the cycle's latest class.
        q.setSql(QStringLiteral("Select Max(Date_start) From TrSub Where ID_Tr=:idtr"));
        q.bind(QStringLiteral("idtr"), cycleId());
        q.open();
        // A cycle with no classes yields a null maximum and keeps today's date.
        if (q.next() && !q.value(0).isNull())
            m_date->setValue(q.value(0));
        q.close();
    }
}

// Brings the limited-devices warning in line with the loaded subject; the same-day list is
// refreshed in opened().
void Edit_TrSub::loaded(const db::Query&)
{
    subjectChosen();
}

void Edit_TrSub::opened()
{
    const int number = m_classNumber;
    // Only an existing class with a number has committed devices to copy. Example: class 15 with
    // three committed devices gets three keyed copies, and the grid then shows three rows.
    if (!isNew() && number > 0)
        m_copies.copy(number, [](const QVariantHash& row, db::Query& insert) {
            insert.bind(QStringLiteral("idtr"), row.value(QStringLiteral("ID_TR")));
            insert.bind(QStringLiteral("ids"), row.value(QStringLiteral("TRSUBNR")));
            insert.bind(QStringLiteral("idd"), row.value(QStringLiteral("ID_DEVICE")));
            insert.bind(QStringLiteral("ds"), row.value(QStringLiteral("DATE_START")));
            insert.bind(QStringLiteral("ts"), row.value(QStringLiteral("TIME_START")));
            insert.bind(QStringLiteral("cg"), row.value(QStringLiteral("CLASSGROUP")));
        });
    refreshDevices();
    refreshSameDay();
    m_subject->setFocus();
}

void Edit_TrSub::subjectChosen()
{
    // Any DevLimit other than 1, including the empty item's 0, hides the warning.
    m_limitWarning->setVisible(m_subject->currentData(DevLimitRole).toInt() == 1);
    if (!loading())
        refreshSameDay();
}

void Edit_TrSub::refreshDevices()
{
    m_devices->reloadKeepingPosition();
    fitTextColumns(m_devices);
}

void Edit_TrSub::refreshSameDay()
{
    m_sameDay->requery();
    fitTextColumns(m_sameDay);
}

void Edit_TrSub::AddDevBtnClick()
{
    // The picker is given the class date; a cancelled pick gives no value, which becomes 0, and
    // nothing is added.
    const int deviceId = PickDevice(m_date->date()).value_or(0);
    if (deviceId > 0)
        ListWindow::guarded([&] { addDevice(deviceId); });
}

// The row carries no TrSubNr or ClassGroup yet; the commit's update sets both, together with the
// date and start time, once the class is saved.
void Edit_TrSub::addDevice(int deviceId)
{
    // Written at once, so that other pickers stop offering the device for
    // this date.
    db::Query q(&DM().DB_Corvex);
    q.setSql(QStringLiteral("Insert Into TrDev (ID_Tr,ID_Device,DATE_START,TIME_START,TEMP) Values "
                            "(:idtr,:iddev,:ds,:ts,:tmp)"));
    q.bind(QStringLiteral("idtr"), cycleId());
    q.bind(QStringLiteral("iddev"), deviceId);
    q.bind(QStringLiteral("ds"), m_date->date());
    q.bind(QStringLiteral("ts"), m_start->time());
    q.bind(QStringLiteral("tmp"), tempKey());
    q.exec();
    refreshDevices();
}

void Edit_TrSub::DelDevBtnClick()
{
    // Nothing to delete when the grid is empty or has no current row.
    if (m_devices->isEmpty() || m_devices->currentRow() < 0)
        return;
    // The grid is refreshed after the guarded delete whether or not the delete succeeded.
    ListWindow::guarded([&] {
        db::Query q(&DM().DB_Corvex);
        q.setSql(QStringLiteral("Delete From TrDev Where ID_TrDev=") + QString::number(m_devices->currentId()));
        q.exec();
    });
    refreshDevices();
}

bool Edit_TrSub::validate(db::Query& q)
{
    // An end equal to the start also fails, e.g. 14:00 to 14:00.
    if (m_start->time() >= m_end->time()) {
        Msg::plain(QStringLiteral("Błędne zakończenie zajęć w stosunku do rozpoczęcia!"));
        return false;
    }
    q.setSql(QStringLiteral("Select null From TrSub"));
    // A clash is another class of the same cycle with the same date, start time and group; an
    // edited row excludes itself. The user may still save after answering yes.
    q.addLine(QStringLiteral("Where DATE_START=:dte and TIME_START=:ts and ClassGroup=:cg and ID_Tr=:idtr"));
    if (!createsRecord())
        q.addLine(QStringLiteral("and ID_TrSub<>:id"));
    fields().bind(q);
    // The date as the field shows it, also when it is unticked.
    q.bind(QStringLiteral("dte"), m_date->date());
    q.bind(QStringLiteral("id"), recordId());
    q.open();
    const bool clash = q.next();
    q.close();
    return !clash || Msg::stopYesNo(QStringLiteral(
                         "W harmonogramie już wprowadzono zajęcia z tą datą i godziną, czy chcesz dodać kolejne??"));
}

int Edit_TrSub::insert(db::Query& q)
{
    // The number is set before the insert runs, because the binder reads m_classNumber as :snr. It
    // is the highest TrSubNr in all of TrSub plus one, not per cycle: 121 when the maximum is 120.
    setClassNumber(maxPlusOne(q, QStringLiteral("Select Max(TrSubNr) From TrSub")));
    return insertReturning(q);
}

void Edit_TrSub::written(db::Query& q, int)
{
    // "Zdejmij blokady" elsewhere removes the working copies of an editor
    // that is still open; saving then would take the class's devices away.
    q.setSql(QStringLiteral("Select Count(*) From TrDev Where Temp=:tmp"));
    q.bind(QStringLiteral("tmp"), tempKey());
    q.open();
    const int copies = q.next() ? q.value(0).toInt() : 0;
    q.close();
    // Example: the grid shows 3 devices but no keyed rows are left; the throw happens before the
    // commit, so the class's committed devices are not deleted.
    if (copies != m_devices->model()->rowCount())
        throw db::DbError(QStringLiteral("Lista urządzeń tych zajęć została w międzyczasie usunięta (zdjęto "
                                         "blokady). Zamknij okno przyciskiem \"Anuluj\" i otwórz zajęcia ponownie."));
    // The keyed rows take the class's number, date, start time and group; going by the helper's
    // statements, the class's rows outside the key are removed.
    m_copies.commit(q, {{QStringLiteral("snr"), m_classNumber},
                        {QStringLiteral("ds"), m_date->date()},
                        {QStringLiteral("ts"), m_start->time()},
                        {QStringLiteral("cg"), m_group->currentText()}});
}

// The id argument is unused; the action names subject, date and times, and the detail names group,
// instructor and description.
EditorLogEntry Edit_TrSub::logEntry(int, bool created) const
{
    return {QStringLiteral("TrSub"),
            (created ? QStringLiteral("Dodał") : QStringLiteral("Edytował")) + QStringLiteral(" harmonogram: ") +
                m_subject->currentText() + QStringLiteral(" data: ") +
                QLocale().toString(m_date->date(), QLocale::ShortFormat) + QStringLiteral(" | ") +
                longTimeText(m_start->time()) + u'-' + longTimeText(m_end->time()),
            m_group->currentText() + QStringLiteral(" | ") + m_worker->currentText() + QStringLiteral(" | ") +
                m_description->toPlainText()};
}

void Edit_TrSub::discarded()
{
    // Drops the working copies and the devices added under this editor's key; committed rows stay
    // as they were.
    m_copies.discard();
}

// Only the cycle is passed in; the key comes from the constructor, not from the caller.
int EditClassEntry(bool isNew, int id, int cycleId)
{
    return RunRecordEditor<Edit_TrSub>(EditorSpecs::ClassEntry, isNew, id,
                                       [cycleId](Edit_TrSub& editor) { editor.setCycleId(cycleId); });
}

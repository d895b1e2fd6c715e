/*
 * Builds the dialog that edits the main row of one training cycle in the Training table and plugs
 * it into the RecordEditor flow. The constructor lays out the widgets, then binds each one to a
 * column name and a SQL parameter name through the FieldBinder; the names must match the
 * :parameters in the write query. The place is held by a PickerLink: its id is what gets stored,
 * while the read-only line edit only shows the place text. The overridden hooks set defaults,
 * build the place text after a load, create the bare row for a new cycle, and drop rows left under
 * the editor's temporary key when the user discards.
 */
#include "training/edit_trainings.h"

#include "core/clock.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"
#include "services/launchers.h"
#include "services/listwindow.h"
#include "services/tempkeys.h"
#include "ui/fields.h"
#include "ui/messages.h"
#include "ui/pickerlink.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>

// Passed as a function, not called here: to setMissingRecordText below and to setParentRow in the
// installment, enrolment and class editors, which build the message from the cycle id they
// checked.
QString MissingCycleText(int id)
{
    return QStringLiteral("Cykl szkoleń ID: ") + QString::number(id) + QStringLiteral(" nie istnieje w bazie danych.");
}

// The base class gets the id field of the TrainingCycle spec, the same spec EditTrainingCycle
// hands to RunRecordEditor.
Edit_Trainings::Edit_Trainings(QWidget* parent) : RecordEditor(EditorSpecs::TrainingCycle.idField, parent)
{
    setObjectName(QStringLiteral("Edit_Trainings"));
    setWindowTitle(QStringLiteral("Edycja szkolenia"));
    setConfirmDiscard(true);
    // The key is fixed at construction, unlike the installment and enrolment editors, which read
    // theirs from a hidden field; discarded() deletes TrSub, TrStud and TrDev rows still marked
    // with it.
    setTempKey(LongTempKey(QStringLiteral("Edit_Trainings")));

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("PageControl"));
    auto* page = new QWidget(tabs);
    page->setObjectName(QStringLiteral("MainTab"));
    tabs->addTab(page, QStringLiteral("  Informacje główne  "));

    // Created in the order the Tab key visits them.
    m_placeId = addHiddenField(QStringLiteral("ID_TrPlace"), QStringLiteral("0"));
    m_name = textField(page, QStringLiteral("TrName"), 250);
    m_place = textField(page, QStringLiteral("TrPlace"), 1000);
    m_place->setReadOnly(true);
    m_place->setToolTip(QStringLiteral("Enter: wybierz miejsce szkolenia"));
    // Lets eventFilter see key presses on the read-only place field, so Return opens the place
    // picker.
    m_place->installEventFilter(this);
    // The link owns the pick and clear buttons; its last entry receives the place text to show,
    // and its changed signal carries the chosen id.
    m_placeLink = new PickerLink(page, {QStringLiteral("PlaceBtn"), QStringLiteral("Wybierz miejsce szkolenia"),
                                        QStringLiteral("PlaceClearBtn"), QStringLiteral("Wyczyść miejsce szkolenia"),
                                        QStyle::SP_DirOpenIcon, SelectTrainingPlace, TrainingPlaceText,
                                        [this](const QString& text) { m_place->setText(text); }});
    // Keeps the hidden ID_TrPlace field equal to the link's id whenever a place is picked or
    // cleared.
    connect(m_placeLink, &PickerLink::changed, this, [this](int id) { m_placeId->setText(QString::number(id)); });
    m_start = datedField(page, QStringLiteral("DATE_START"));
    m_end = datedField(page, QStringLiteral("DATE_END"));
    DigitsEdit* hours = digitsField(page, QStringLiteral("HOURS"));
    QPlainTextEdit* description = memoField(page, QStringLiteral("Description"), 500, 5);
    m_mode = listField(page, QStringLiteral("TrMode"), true, 100);
    // The course price is kept as it was; no control shows it.
    m_paymentSum = moneyField(this, QStringLiteral("PAYMENTSUM"));
    // Still bound below as :sum, so a save writes back the PAYMENTSUM value that was loaded.
    m_paymentSum->hide();

    auto* placeRow = new QHBoxLayout;
    placeRow->addWidget(m_place, 1);
    placeRow->addWidget(m_placeLink->pickButton());
    placeRow->addWidget(m_placeLink->clearButton());
    auto* datesRow = new QHBoxLayout;
    datesRow->addWidget(m_start);
    datesRow->addWidget(new QLabel(QStringLiteral("-"), page));
    datesRow->addWidget(m_end);
    datesRow->addStretch();
    auto* form = new QFormLayout(page);
    // Each label sits above its field, which gives the long labels and the place row the full
    // width.
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    form->addRow(QStringLiteral("Nazwa szkolenia"), m_name);
    form->addRow(QStringLiteral("Miasto / miejsce szkolenia"), placeRow);
    form->addRow(QStringLiteral("Data rozpoczęcia i zakończenia szkolenia"), datesRow);
    form->addRow(QStringLiteral("Ilość godz. szkoleniowych"), hours);
    form->addRow(QStringLiteral("Opis / uwagi"), description);
    form->addRow(QStringLiteral("Tryb szkolenia"), m_mode);
    auto* body = new QVBoxLayout;
    body->addWidget(tabs);
    setBody(body, 1);
    resize(560, 470);

    FieldBinder& f = fields();
    // The stored place is the link's id, not the text field: loading sets the link's id and saving
    // binds it as :idpl, so the visible text has to be built separately in loaded().
    f.custom(
        QStringLiteral("ID_TRPLACE"), QStringLiteral("idpl"),
        [this](const QVariant& v) { m_placeLink->setId(v.toInt()); }, [this] { return QVariant(m_placeLink->id()); });
    // Every save writes STATUS as 0, whatever the row held before.
    f.value(QStringLiteral("sts"), [] { return QVariant(0); });
    f.text(m_name, QStringLiteral("TRNAME"), QStringLiteral("name"));
    f.memo(description, QStringLiteral("DESCRIPTION"), QStringLiteral("desc"));
    f.digits(hours, QStringLiteral("HOURS"), QStringLiteral("hr"));
    f.date(m_start, QStringLiteral("DATE_START"), QStringLiteral("ds"));
    f.date(m_end, QStringLiteral("DATE_END"), QStringLiteral("de"));
    f.listText(m_mode, QStringLiteral("TRMODE"), QStringLiteral("mode"));
    f.money(m_paymentSum, QStringLiteral("PAYMENTSUM"), QStringLiteral("sum"));
    // The left join keeps a cycle that has no place; its PlName and PlCity then come back null,
    // which loaded() checks. The last line ends at ID_Tr=, to be followed by the record's id.
    setLoadSql({QStringLiteral("Select T.*, TP.PlName,TP.PlAddress,TP.PlCity From Training T"),
                QStringLiteral("left Join TrPlace TP on TP.ID_TrPlace=T.ID_TrPlace"),
                QStringLiteral("Where T.ID_Tr=")});
    // Only an Update: a new cycle first gets its bare row from insert(), and this statement then
    // fills every bound column.
    setWriteSql({QStringLiteral("Update Training Set"),
                 QStringLiteral("ID_TrPlace=:idpl,STATUS=:sts,TrName=:name,Description=:desc,HOURS=:hr,DATE_START=:"
                                "ds,DATE_END=:de,TrMode=:mode,PAYMENTSUM=:sum"),
                 QStringLiteral("Where ID_Tr=")});
    setMissingRecordText(MissingCycleText);
}

Edit_Trainings::~Edit_Trainings() = default;

void Edit_Trainings::opening()
{
    // Defaults shown before any record is loaded; for an existing cycle the bound dates replace
    // them.
    m_start->setDate(rt::today());
    m_end->setDate(rt::today());
    // The mode list offers each distinct TrMode already stored in Training, so modes typed for
    // earlier cycles can be picked again.
    ListWindow::fillTexts(m_mode, QString(), ListQuery(QStringLiteral("Select Distinct(TrMode) From Training")));
}

// Builds the place text from the joined columns, e.g. PlName "Hall A", PlCity "Kraków" and
// PlAddress "Main 1" give "Hall A - Kraków Main 1". The field is cleared only when both name and
// city are null.
void Edit_Trainings::loaded(const db::Query& row)
{
    // A cycle without a place shows none.
    if (row.isNull(QStringLiteral("PLNAME")) && row.isNull(QStringLiteral("PLCITY")))
        m_place->clear();
    else
        m_place->setText(row.asString(QStringLiteral("PlName")) + QStringLiteral(" - ") +
                         row.asString(QStringLiteral("PlCity")) + u' ' + row.asString(QStringLiteral("PlAddress")));
}

void Edit_Trainings::opened()
{
    m_name->setFocus();
}

// Return and the keypad Enter both open the place picker; returning true stops the key there.
// Every other event on every other object goes to the base class.
bool Edit_Trainings::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_place && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_placeLink->pick();
            return true;
        }
    }
    return RecordEditor::eventFilter(watched, event);
}

// Creates a row holding only its id, the highest stored ID_Tr plus one (41 when the maximum is
// 40), and returns that id; the other columns stay empty until the write query fills them.
int Edit_Trainings::insert(db::Query& q)
{
    const int id = maxPlusOne(q, QStringLiteral("Select Max(ID_Tr) From Training"));
    q.setSql(QStringLiteral("Insert Into Training (ID_Tr) Values (") + QString::number(id) + u')');
    q.exec();
    return id;
}

// The id argument is unused. The entry names the table, the action with the cycle name, and a
// detail of the form "place | start - end | amount", with both dates in the locale's short format.
EditorLogEntry Edit_Trainings::logEntry(int, bool created) const
{
    const QLocale locale;
    // The editor has no installment total of its own; the entry names a zero
    // amount in the money field's form, as it always did.
    return {QStringLiteral("Training"),
            (created ? QStringLiteral("Dodał nowy cykl szkoleń") : QStringLiteral("Edytował cykl szkoleń")) + u' ' +
                m_name->text(),
            m_place->text() + QStringLiteral(" | ") + locale.toString(m_start->date(), QLocale::ShortFormat) +
                QStringLiteral(" - ") + locale.toString(m_end->date(), QLocale::ShortFormat) + QStringLiteral(" | ") +
                db::Decimal().toDisplay(locale, 2)};
}

// Each statement touches only rows that carry no cycle id and this editor's :tmp key; rows already
// attached to a cycle stay.
void Edit_Trainings::discarded()
{
    // Rows written under this editor's key that never got their cycle.
    deleteMarkedRows({QStringLiteral("Delete From TrSub Where (ID_Tr=0 or ID_Tr is null) and Temp=:tmp"),
                      QStringLiteral("Delete From TrStud Where (ID_Tr=0 or ID_Tr is null) and Temp=:tmp"),
                      QStringLiteral("Delete From TrDev Where (ID_Tr=0 or ID_Tr is null) and Temp=:tmp")});
}

// Runs the cycle editor with the TrainingCycle spec for a new cycle or for the cycle with the
// given id.
int EditTrainingCycle(bool isNew, int id)
{
    return RunRecordEditor<Edit_Trainings>(EditorSpecs::TrainingCycle, isNew, id);
}

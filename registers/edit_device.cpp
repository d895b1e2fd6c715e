/*
 * Edits one row of the Device table. The constructor builds the form and binds each control to a
 * column and a named query parameter through the FieldBinder. It also sets the load and update
 * SQL. The overridden RecordEditor hooks add the device-specific steps: filling the type list,
 * capturing the loaded values, showing the customer, checking the serial number, inserting the row
 * and building the log entry. Marks record which of brand, model, serial, place and
 * recommendations the user changed, so that logEntry can report only those next to the values
 * captured in loaded. EditDevice runs the editor and prefills a new device's serial, model and
 * customer.
 */
#include "registers/edit_device.h"

#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"
#include "registers/edit_trplaces.h"
#include "services/launchers.h"
#include "services/tempkeys.h"
#include "ui/fields.h"
#include "ui/messages.h"
#include "ui/pickerlink.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolButton>

namespace {

// Window title until loaded replaces it with the device's id, brand, model and serial.
const QString NoCaption = QStringLiteral("...");

} // namespace

Edit_Device::Edit_Device(QWidget* parent) : RecordEditor(EditorSpecs::Device.idField, parent)
{
    // The insert SQL marks the new row with this key as :tmp and finds it again by it; insert's
    // error message also quotes it.
    setTempKey(ShortTempKey());
    setObjectName(QStringLiteral("Edit_Device"));
    setWindowTitle(NoCaption);
    setSizeGripEnabled(true);
    setConfirmDiscard(true);

    // Created in the order the Tab key visits them.
    m_idCustomer = addHiddenField(QStringLiteral("ID_Customer"), QStringLiteral("0"));
    // Holds the chosen place's id as text. The place link's changed slot writes it, and f.number
    // binds it to ID_WORKPLACE and :idwp.
    m_idWorkplace = addHiddenField(QStringLiteral("ID_Workplace"));
    m_customer = new QPlainTextEdit(this);
    m_customer->setObjectName(QStringLiteral("Customer"));
    m_customer->setReadOnly(true);
    // Fits the three lines that opened writes (name, address, city) plus 12 px of frame and
    // margin; with a line spacing of 16 px the box is 60 px high.
    m_customer->setFixedHeight(m_customer->fontMetrics().lineSpacing() * 3 + 12);
    // Stays hidden unless opened finds the customer's row.
    m_customer->hide();
    m_brand = textField(this, QStringLiteral("Edit_BRAND"), 100);
    m_model = textField(this, QStringLiteral("Edit_MODEL"), 100);
    m_type = listField(this, QStringLiteral("Edit_TYPE"), true, 100);
    m_serial = textField(this, QStringLiteral("Edit_SERIAL"), 100);
    QPlainTextEdit* options = memoField(this, QStringLiteral("Edit_OPTIONS"), 350, 3);
    m_workplace = memoField(this, QStringLiteral("Edit_WORKPLACE"), 1000, 3);
    // A chosen or cleared place is a change of the place, for the log.
    m_placeLink = new PickerLink(this, {QStringLiteral("PlaceBtn"), QStringLiteral("Wybierz miejsce pracy urządzenia"),
                                        QStringLiteral("PlaceClearBtn"), QStringLiteral("Wyczyść miejsce pracy"),
                                        QStyle::SP_DirOpenIcon, SelectTrainingPlace, TrainingPlaceText,
                                        [this](const QString& text) { m_workplace->setPlainText(text); }});
    // Sets the flag directly rather than through the mark helper below, so a pick counts even if
    // it happens during loading.
    connect(m_placeLink, &PickerLink::changed, this, [this](int id) {
        m_idWorkplace->setText(QString::number(id));
        m_marks.place = true;
    });
    QLineEdit* registration = textField(this, QStringLiteral("Edit_REGISTRATION"), 100);
    DigitsEdit* period = digitsField(this, QStringLiteral("Edit_PERIOD"), 4);
    DateCheckEdit* installation = dateField(this, QStringLiteral("Edit_INSTALLATION"));
    DigitsEdit* warranty = digitsField(this, QStringLiteral("Edit_WARRANTY"));
    DateCheckEdit* warrantyTo = dateField(this, QStringLiteral("Edit_WARRANTY_TO"));
    QLineEdit* email = textField(this, QStringLiteral("Edit_EMAIL"), 150);
    DigitsEdit* warranty2 = digitsField(this, QStringLiteral("Edit_WARRANTY2"));
    DigitsEdit* counter1 = digitsField(this, QStringLiteral("Edit_COUNTER1"));
    DigitsEdit* counter2 = digitsField(this, QStringLiteral("Edit_COUNTER2"));
    DigitsEdit* counter3 = digitsField(this, QStringLiteral("Edit_COUNTER3"));
    DateCheckEdit* lastService = dateField(this, QStringLiteral("Edit_LAST_W"));
    DateCheckEdit* nextService = dateField(this, QStringLiteral("Edit_NEXT_W"));
    // The columns hold 1000 characters.
    m_recommendations = memoField(this, QStringLiteral("Edit_RECOMMENDATIONS"), 1000, 3);
    QPlainTextEdit* comments = memoField(this, QStringLiteral("Edit_COMMENTS"), 1000, 3);
    m_active = checkField(this, QStringLiteral("Edit_ACTIVE"), QStringLiteral("Urządzenie aktywne"));

    // Left: what the device is; right: where it stands and its service.
    auto* left = new QFormLayout;
    left->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    left->addRow(QStringLiteral("Marka"), m_brand);
    left->addRow(QStringLiteral("Model"), m_model);
    left->addRow(QStringLiteral("Rodzaj urządzenia"), m_type);
    left->addRow(QStringLiteral("Nr seryjny"), m_serial);
    left->addRow(QStringLiteral("Nr, symbol ewidencyjny"), registration);
    left->addRow(QStringLiteral("Zainstalowane opcje"), options);
    auto* placeRow = new QHBoxLayout;
    placeRow->addWidget(m_workplace, 1);
    auto* placeButtons = new QVBoxLayout;
    placeButtons->setSpacing(2);
    placeButtons->addWidget(m_placeLink->pickButton());
    placeButtons->addWidget(m_placeLink->clearButton());
    placeRow->addLayout(placeButtons);
    placeRow->setAlignment(placeButtons, Qt::AlignTop);
    left->addRow(QStringLiteral("Miejsce pracy urządzenia"), placeRow);
    left->addRow(QStringLiteral("Adres e-mail do powiadomień / wysłanych"), email);
    left->addRow(QString(), m_active);
    left->addRow(QString(), m_customer);

    auto* warrantyRow = new QHBoxLayout;
    warrantyRow->addWidget(warranty, 1);
    warrantyRow->addWidget(new QLabel(QStringLiteral("M-cy "), this));
    auto* right = new QFormLayout;
    right->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    right->addRow(QStringLiteral("Data sprzedaży lub instalacji"), installation);
    right->addRow(QStringLiteral("Okres gwarancji"), warrantyRow);
    right->addRow(QStringLiteral("Koniec gwarancji"), warrantyTo);
    right->addRow(QStringLiteral("Gwarancja w ilościach stron"), warranty2);
    right->addRow(QStringLiteral("Okres przeglądowy"), period);
    right->addRow(QStringLiteral("Ostatni serwis"), lastService);
    right->addRow(QStringLiteral("Następny serwis"), nextService);
    right->addRow(QStringLiteral("Licznik 1"), counter1);
    right->addRow(QStringLiteral("Licznik 2"), counter2);
    right->addRow(QStringLiteral("Licznik 3"), counter3);
    right->addRow(QStringLiteral("Ostatnie zalecenia"), m_recommendations);
    right->addRow(QStringLiteral("Uwagi"), comments);

    auto* columns = new QHBoxLayout;
    // The 12 px spacing is added only after the left column, so it sits between the two columns
    // and not after the right one.
    for (QFormLayout* form : {left, right}) {
        auto* column = new QVBoxLayout;
        column->addLayout(form);
        column->addStretch();
        columns->addLayout(column, 1);
        if (form == left)
            columns->addSpacing(12);
    }
    // Each column gets stretch factor 1, so extra width is shared equally between the two forms.
    setBody(columns, 1);
    resize(900, 560);

    // Brand, model, serial, type, registration and e-mail are stored without
    // leading and trailing blanks, the longer texts as typed.
    using Text = FieldBinder::Text;
    FieldBinder& f = fields();
    // Only a load action is given. The loaded ID_CUSTOMER goes through setCustomer, so
    // m_customerId follows the row. No parameter is written, so the update never changes the
    // customer; only insert binds it as :idc.
    f.custom(QStringLiteral("ID_CUSTOMER"), {}, [this](const QVariant& v) { setCustomer(v.toInt()); }, {});
    f.text(m_brand, QStringLiteral("BRAND"), QStringLiteral("brd"), Text::Trimmed);
    f.text(m_model, QStringLiteral("MODEL"), QStringLiteral("mdl"), Text::Trimmed);
    f.text(m_serial, QStringLiteral("SERIAL"), QStringLiteral("srl"), Text::Trimmed);
    f.listText(m_type, QStringLiteral("TYPE"), QStringLiteral("typ"), Text::Trimmed);
    f.text(registration, QStringLiteral("REGISTRATION"), QStringLiteral("reg"), Text::Trimmed);
    f.memo(options, QStringLiteral("OPTIONS"), QStringLiteral("opt"));
    f.memo(m_workplace, QStringLiteral("WORKPLACE"), QStringLiteral("wpl"));
    f.number(m_idWorkplace, QStringLiteral("ID_WORKPLACE"), QStringLiteral("idwp"));
    f.text(email, QStringLiteral("EMAIL"), QStringLiteral("eml"), Text::Trimmed);
    // No control of this editor sets the worker or the model id.
    f.value(QStringLiteral("idw"), [] { return QVariant(0); });
    f.value(QStringLiteral("idm"), [] { return QVariant(0); });
    f.digits(counter1, QStringLiteral("COUNTER1"), QStringLiteral("ct1"));
    f.digits(counter2, QStringLiteral("COUNTER2"), QStringLiteral("ct2"));
    f.digits(counter3, QStringLiteral("COUNTER3"), QStringLiteral("ct3"));
    f.check(m_active, QStringLiteral("ACTIVE"), QStringLiteral("act"));
    f.memo(m_recommendations, QStringLiteral("RECOMMENDATIONS"), QStringLiteral("rms"));
    f.memo(comments, QStringLiteral("COMMENTS"), QStringLiteral("cmt"));
    f.date(warrantyTo, QStringLiteral("WARRANTY_TO"), QStringLiteral("wrd"));
    f.digits(warranty, QStringLiteral("WARRANTY"), QStringLiteral("wr1"));
    f.digits(warranty2, QStringLiteral("WARRANTY2"), QStringLiteral("wr2"));
    f.date(installation, QStringLiteral("INSTALLATION"), QStringLiteral("ins"));
    f.date(lastService, QStringLiteral("LAST_W"), QStringLiteral("ltw"));
    f.date(nextService, QStringLiteral("NEXT_W"), QStringLiteral("ntw"));
    f.digits(period, QStringLiteral("PERIOD"), QStringLiteral("period"));
    setLoadSql({QStringLiteral("Select D.* From Device D"), QStringLiteral("Where ID_Device=")});
    // Each piece ends with a comma so that the SET list carries on into the next piece. Every
    // :name here must have a binding above; "idv" names the key parameter that receives the record
    // id.
    setWriteSql({QStringLiteral("Update Device set Brand=:brd,Model=:mdl,Serial=:srl,Type=:typ,REGISTRATION=:reg,"
                                "OPTIONS=:opt,WORKPLACE=:wpl,EMAIL=:eml,"),
                 QStringLiteral("ID_WORKER=:idw,ID_MODEL=:idm,COUNTER1=:ct1,COUNTER2=:ct2,COUNTER3=:ct3,ACTIVE=:act,"
                                "ID_Workplace=:idwp,"),
                 QStringLiteral("RECOMMENDATIONS=:rms,COMMENTS=:cmt,WARRANTY_TO=:wrd,WARRANTY=:wr1,WARRANTY2=:wr2,"
                                "INSTALLATION=:ins,LAST_W=:ltw,NEXT_W=:ntw,PERIOD=:period"),
                 QStringLiteral("Where ID_Device=:idv")},
                QStringLiteral("idv"));
    // A device deleted meanwhile on another workstation must not pass for a
    // saved one.
    setMissingRecordText([](int id) {
        return QStringLiteral("Urządzenie ID: ") + QString::number(id) +
               QStringLiteral(" nie istnieje w bazie danych.");
    });

    // Turns a pointer to a Marks flag into a slot that sets that flag. The loading() check keeps
    // text written while a row is being loaded from counting as a user change.
    const auto mark = [this](bool Marks::*field) {
        return [this, field] {
            if (!loading())
                m_marks.*field = true;
        };
    };
    // QLineEdit::textEdited fires only on user edits, not on setText. So loading, and the model
    // and serial prefilled by EditDevice, never mark these three.
    connect(m_brand, &QLineEdit::textEdited, this, mark(&Marks::brand));
    connect(m_model, &QLineEdit::textEdited, this, mark(&Marks::model));
    connect(m_serial, &QLineEdit::textEdited, this, mark(&Marks::serial));
    // QPlainTextEdit::textChanged also fires on setPlainText, both when a row is loaded and when
    // the place link writes a picked place. Here the loading() check is what keeps a loaded row
    // unmarked.
    connect(m_workplace, &QPlainTextEdit::textChanged, this, mark(&Marks::place));
    connect(m_recommendations, &QPlainTextEdit::textChanged, this, mark(&Marks::recommendations));
}

Edit_Device::~Edit_Device() = default;

// Keeps the int and the hidden ID_Customer text in step. The int is what insert binds as :idc and
// what opened looks up.
void Edit_Device::setCustomer(int customerId)
{
    m_customerId = customerId;
    m_idCustomer->setText(QString::number(customerId));
}

// The launcher fills NewPos, ID_Device, ID_Customer and the prefilled model
// and serial before the editor is shown.
void Edit_Device::opening()
{
    fillTypes();
    // A new device starts active with an empty type. Index -1 plus empty edit text stops the first
    // distinct type from being preselected; fillTypes has just restored whatever text was typed.
    if (isNew()) {
        m_active->setChecked(true);
        m_type->setCurrentIndex(-1);
        m_type->setEditText(QString());
    }
}

void Edit_Device::fillTypes()
{
    // clear() also empties an editable combo's text, so the typed type is saved first and put back
    // at the end.
    const QString typed = m_type->currentText();
    m_type->clear();
    try {
        // Offers every type already used by any device.
        m_type->addItems(ReadChoiceTexts(QStringLiteral("Select distinct(Type) From Device")));
    } catch (const db::DbError& e) {
        // On a database error the message is shown and the list stays empty, but the typed text is
        // still restored and the editor opens.
        Msg::error(e.text());
    }
    m_type->setEditText(typed);
}

// Captures the values as loaded; logEntry writes them as the "before" part of the log. For
// example, id 42 with brand "X", model "Y" and serial "Z" gives the title "ID: 42 | X Y sn: Z".
void Edit_Device::loaded(const db::Query&)
{
    m_oldBrand = m_brand->text();
    m_oldModel = m_model->text();
    m_oldSerial = m_serial->text();
    m_oldPlace = m_workplace->toPlainText();
    setWindowTitle(QStringLiteral("ID: ") + QString::number(recordId()) + QStringLiteral(" | ") + m_oldBrand + u' ' +
                   m_oldModel + QStringLiteral(" sn: ") + m_oldSerial);
}

void Edit_Device::opened()
{
    m_brand->setFocus();
    const int customerId = m_customerId;
    // Customer id 0 means none is known, so the box stays hidden.
    if (customerId <= 0)
        return;
    db::Query q(&DM().DB_Corvex);
    q.setSql(QStringLiteral("Select FullName,Address,City From Customer"));
    // The id is an int, so concatenating it yields a plain number in the SQL.
    q.addLine(QStringLiteral("Where ID_Customer = ") + QString::number(customerId));
    q.open();
    // With no matching customer row the box stays hidden.
    if (q.next()) {
        m_customer->setPlainText(q.asString(QStringLiteral("FullName")) + u'\n' +
                                 q.asString(QStringLiteral("Address")) + u'\n' + q.asString(QStringLiteral("City")));
        m_customer->show();
    }
    q.close();
}

// Returning true lets the save go on. When the serial already exists, the user's answer to the
// question decides.
bool Edit_Device::validate(db::Query& q)
{
    // Devices without a serial number are not duplicates of each other.
    const QString serial = m_serial->text().trimmed();
    if (serial.isEmpty())
        return true;
    // ID_Device<>:id leaves the edited row itself out, so saving a device unchanged does not match
    // its own serial.
    q.setSql(QStringLiteral("Select Null From Device Where ID_Device<>:id and Serial=:sn"));
    q.bind(QStringLiteral("id"), recordId());
    q.bind(QStringLiteral("sn"), serial);
    q.open();
    const bool exists = q.next();
    q.close();
    return !exists || Msg::question(QStringLiteral(
                          "Urządzenie o takim numerze seryjnym już istnieje, czy chcesz dodać kolejne??"));
}

// Inserts a row holding only the customer and the temp key, then reads its ID_Device back by that
// key.
int Edit_Device::insert(db::Query& q)
{
    const int id = insertMarked(q, QStringLiteral("Insert Into Device (ID_Customer, Temp) Values (:idc,:tmp)"),
                                QStringLiteral("Select ID_Device From Device Where Temp=:tmp"),
                                {{QStringLiteral("idc"), m_customerId}});
    // An id that is not positive means the row was not found by its key. Throwing DbError reports
    // the key instead of returning a bad id.
    if (id <= 0)
        throw db::DbError(QStringLiteral("Nie odnaleziono nowego urządzenia (klucz ") + tempKey() +
                          QStringLiteral(")"));
    return id;
}

// Builds the entry from the table name, a headline with the current values, a description of the
// marked fields only, and the values captured in loaded.
EditorLogEntry Edit_Device::logEntry(int id, bool created) const
{
    const QString brand = m_brand->text().trimmed();
    const QString model = m_model->text().trimmed();
    const QString serial = m_serial->text().trimmed();
    QString description;
    // Only the brand part lacks a leading space, because it would come first. If only the serial
    // changed from "A1" to "B2", the description is " |S| B2" and the old-values part still ends
    // with " |S| A1 |W| " plus the old place.
    if (m_marks.brand)
        description += QStringLiteral("|B| ") + brand;
    if (m_marks.model)
        description += QStringLiteral(" |M| ") + model;
    if (m_marks.serial)
        description += QStringLiteral(" |S| ") + serial;
    if (m_marks.place)
        description += QStringLiteral(" |W| ") + m_workplace->toPlainText();
    if (m_marks.recommendations)
        description += QStringLiteral(" |R| ") + m_recommendations->toPlainText();
    return {QStringLiteral("DEVICE"),
            (created ? QStringLiteral("Dodał urządzenie") : QStringLiteral("Edytował urządzenie")) +
                QStringLiteral(" ID: ") + QString::number(id) + QStringLiteral(" | ") + brand + u' ' + model +
                QStringLiteral(" sn: ") + serial,
            description,
            QStringLiteral(" |B| ") + m_oldBrand + QStringLiteral(" |M| ") + m_oldModel + QStringLiteral(" |S| ") +
                m_oldSerial + QStringLiteral(" |W| ") + m_oldPlace};
}

// Prefills only a new device. The model is copied only together with a non-empty serial; with an
// empty serial both stay blank. The customer is set only when its id is positive.
int EditDevice(bool isNew, int id, const QString& model, const QString& serial, int customerId)
{
    return RunRecordEditor<Edit_Device>(EditorSpecs::Device, isNew, id, [&](Edit_Device& editor) {
        if (!isNew)
            return;
        if (!serial.isEmpty()) {
            setEditorField(&editor, QStringLiteral("Edit_SERIAL"), serial);
            setEditorField(&editor, QStringLiteral("Edit_MODEL"), model);
        }
        if (customerId > 0)
            editor.setCustomer(customerId);
    });
}

#include "registers/edit_device.h"

#include "core/runtime.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "registers/edit_trplaces.h"
#include "services/confirmations.h"
#include "services/launchers.h"
#include "services/locks.h"
#include "services/oplog.h"
#include "ui/fields.h"
#include "ui/messages.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStyle>
#include <QTextCursor>
#include <QToolButton>

namespace {

// Multi-line fields have no length limit of their own; what does not fit the
// column is cut while typing or pasting, so a save never fails on length.
void limitLength(QPlainTextEdit* edit, int length)
{
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, length] {
        const QString text = edit->toPlainText();
        if (text.size() <= length)
            return;
        const QSignalBlocker block(edit);
        const int position = qMin(edit->textCursor().position(), length);
        edit->setPlainText(cutText(text, length));
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(qMin(position, int(edit->toPlainText().size())));
        edit->setTextCursor(cursor);
    });
}

QLineEdit* textField(QWidget* parent, const QString& name, int maxLength)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    return edit;
}

QPlainTextEdit* memoField(QWidget* parent, const QString& name, int maxLength, int lines)
{
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(name);
    edit->setTabChangesFocus(true);
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 12);
    limitLength(edit, maxLength);
    return edit;
}

DigitsEdit* digitsField(QWidget* parent, const QString& name, int maxDigits)
{
    auto* edit = new DigitsEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(maxDigits);
    return edit;
}

DateCheckEdit* dateField(QWidget* parent, const QString& name)
{
    auto* edit = new DateCheckEdit(parent);
    edit->setObjectName(name);
    return edit;
}

// A number field's value for an INTEGER column: NULL unless it holds a whole
// number that fits the column.
QVariant wholeNumber(const DigitsEdit* edit)
{
    const QVariant n = edit->number();
    return n.typeId() == QMetaType::Int ? n : QVariant();
}

const QString NoCaption = QStringLiteral("...");

} // namespace

QString DeviceEditKey()
{
    const rt::Values& v = rt::values();
    const QLocale locale;
    QString key = v.ComputerName + u'.' + v.CurrentUserName + u'.' +
                  locale.toString(QDate::currentDate(), QLocale::ShortFormat) + u'.' +
                  longTimeText(QTime::currentTime()) + u'.';
    for (int i = 0; i < 3; ++i)
        key += QString::number(QRandomGenerator::global()->bounded(1000));
    return cutText(key, 100);
}

Edit_Device::Edit_Device(QWidget* parent) : QDialog(parent), m_tempKey(DeviceEditKey())
{
    setObjectName(QStringLiteral("Edit_Device"));
    setWindowTitle(NoCaption);
    setSizeGripEnabled(true);

    m_newPos = new QCheckBox(this);
    m_newPos->setObjectName(QStringLiteral("NewPos"));
    m_newPos->hide();
    m_idDevice = new QLineEdit(QStringLiteral("0"), this);
    m_idDevice->setObjectName(QStringLiteral("ID_Device"));
    m_idDevice->hide();
    m_idCustomer = new QLineEdit(QStringLiteral("0"), this);
    m_idCustomer->setObjectName(QStringLiteral("ID_Customer"));
    m_idCustomer->hide();
    m_idWorkplace = new QLineEdit(this);
    m_idWorkplace->setObjectName(QStringLiteral("ID_Workplace"));
    m_idWorkplace->hide();
    m_customer = new QPlainTextEdit(this);
    m_customer->setObjectName(QStringLiteral("Customer"));
    m_customer->setReadOnly(true);
    m_customer->setFixedHeight(m_customer->fontMetrics().lineSpacing() * 3 + 12);
    m_customer->hide();

    m_brand = textField(this, QStringLiteral("Edit_BRAND"), 100);
    m_model = textField(this, QStringLiteral("Edit_MODEL"), 100);
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("Edit_TYPE"));
    m_type->setEditable(true);
    m_type->setInsertPolicy(QComboBox::NoInsert);
    m_type->lineEdit()->setMaxLength(100);
    m_serial = textField(this, QStringLiteral("Edit_SERIAL"), 100);
    m_options = memoField(this, QStringLiteral("Edit_OPTIONS"), 350, 3);
    m_workplace = memoField(this, QStringLiteral("Edit_WORKPLACE"), 1000, 3);
    m_placeBtn = new QToolButton(this);
    m_placeBtn->setObjectName(QStringLiteral("PlaceBtn"));
    m_placeBtn->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_placeBtn->setToolTip(QStringLiteral("Wybierz miejsce pracy urządzenia"));
    m_placeClearBtn = new QToolButton(this);
    m_placeClearBtn->setObjectName(QStringLiteral("PlaceClearBtn"));
    m_placeClearBtn->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    m_placeClearBtn->setToolTip(QStringLiteral("Wyczyść miejsce pracy"));
    m_registration = textField(this, QStringLiteral("Edit_REGISTRATION"), 100);
    m_period = digitsField(this, QStringLiteral("Edit_PERIOD"), 4);
    m_installation = dateField(this, QStringLiteral("Edit_INSTALLATION"));
    m_warranty = digitsField(this, QStringLiteral("Edit_WARRANTY"), 9);
    m_warrantyTo = dateField(this, QStringLiteral("Edit_WARRANTY_TO"));
    m_email = textField(this, QStringLiteral("Edit_EMAIL"), 150);
    m_warranty2 = digitsField(this, QStringLiteral("Edit_WARRANTY2"), 9);
    m_counter1 = digitsField(this, QStringLiteral("Edit_COUNTER1"), 9);
    m_counter2 = digitsField(this, QStringLiteral("Edit_COUNTER2"), 9);
    m_counter3 = digitsField(this, QStringLiteral("Edit_COUNTER3"), 9);
    m_lastService = dateField(this, QStringLiteral("Edit_LAST_W"));
    m_nextService = dateField(this, QStringLiteral("Edit_NEXT_W"));
    // The columns hold 1000 characters.
    m_recommendations = memoField(this, QStringLiteral("Edit_RECOMMENDATIONS"), 1000, 3);
    m_comments = memoField(this, QStringLiteral("Edit_COMMENTS"), 1000, 3);
    m_active = new QCheckBox(QStringLiteral("Urządzenie aktywne"), this);
    m_active->setObjectName(QStringLiteral("Edit_ACTIVE"));

    m_saveBtn = new QPushButton(QStringLiteral("Zapisz"), this);
    m_saveBtn->setObjectName(QStringLiteral("SaveBtn"));
    m_saveBtn->setDefault(true);
    m_cancelBtn = new QPushButton(QStringLiteral("Anuluj"), this);
    m_cancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    m_cancelBtn->setAutoDefault(false);

    // Left: what the device is; right: where it stands and its service.
    auto* left = new QFormLayout;
    left->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    left->addRow(QStringLiteral("Marka"), m_brand);
    left->addRow(QStringLiteral("Model"), m_model);
    left->addRow(QStringLiteral("Rodzaj urządzenia"), m_type);
    left->addRow(QStringLiteral("Nr seryjny"), m_serial);
    left->addRow(QStringLiteral("Nr, symbol ewidencyjny"), m_registration);
    left->addRow(QStringLiteral("Zainstalowane opcje"), m_options);
    auto* placeRow = new QHBoxLayout;
    placeRow->addWidget(m_workplace, 1);
    auto* placeButtons = new QVBoxLayout;
    placeButtons->setSpacing(2);
    placeButtons->addWidget(m_placeBtn);
    placeButtons->addWidget(m_placeClearBtn);
    placeRow->addLayout(placeButtons);
    placeRow->setAlignment(placeButtons, Qt::AlignTop);
    left->addRow(QStringLiteral("Miejsce pracy urządzenia"), placeRow);
    left->addRow(QStringLiteral("Adres e-mail do powiadomień / wysłanych"), m_email);
    left->addRow(QString(), m_active);
    left->addRow(QString(), m_customer);

    auto* warrantyRow = new QHBoxLayout;
    warrantyRow->addWidget(m_warranty, 1);
    warrantyRow->addWidget(new QLabel(QStringLiteral("M-cy "), this));
    auto* right = new QFormLayout;
    right->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    right->addRow(QStringLiteral("Data sprzedaży lub instalacji"), m_installation);
    right->addRow(QStringLiteral("Okres gwarancji"), warrantyRow);
    right->addRow(QStringLiteral("Koniec gwarancji"), m_warrantyTo);
    right->addRow(QStringLiteral("Gwarancja w ilościach stron"), m_warranty2);
    right->addRow(QStringLiteral("Okres przeglądowy"), m_period);
    right->addRow(QStringLiteral("Ostatni serwis"), m_lastService);
    right->addRow(QStringLiteral("Następny serwis"), m_nextService);
    right->addRow(QStringLiteral("Licznik 1"), m_counter1);
    right->addRow(QStringLiteral("Licznik 2"), m_counter2);
    right->addRow(QStringLiteral("Licznik 3"), m_counter3);
    right->addRow(QStringLiteral("Ostatnie zalecenia"), m_recommendations);
    right->addRow(QStringLiteral("Uwagi"), m_comments);

    auto* columns = new QHBoxLayout;
    for (QFormLayout* form : {left, right}) {
        auto* column = new QVBoxLayout;
        column->addLayout(form);
        column->addStretch();
        columns->addLayout(column, 1);
        if (form == left)
            columns->addSpacing(12);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_newPos);
    buttons->addWidget(m_idDevice);
    buttons->addWidget(m_idCustomer);
    buttons->addWidget(m_idWorkplace);
    buttons->addStretch();
    buttons->addWidget(m_saveBtn);
    buttons->addWidget(m_cancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);
    resize(900, 560);

    const auto mark = [this](bool Marks::*field) {
        return [this, field] {
            if (!m_filling)
                m_marks.*field = true;
        };
    };
    connect(m_brand, &QLineEdit::textEdited, this, mark(&Marks::brand));
    connect(m_model, &QLineEdit::textEdited, this, mark(&Marks::model));
    connect(m_serial, &QLineEdit::textEdited, this, mark(&Marks::serial));
    connect(m_workplace, &QPlainTextEdit::textChanged, this, mark(&Marks::place));
    connect(m_recommendations, &QPlainTextEdit::textChanged, this, mark(&Marks::recommendations));
    connect(m_placeBtn, &QToolButton::clicked, this, &Edit_Device::pickPlace);
    connect(m_placeClearBtn, &QToolButton::clicked, this, &Edit_Device::clearPlace);
    connect(m_saveBtn, &QPushButton::clicked, this, &Edit_Device::saveBtnClick);
    connect(m_cancelBtn, &QPushButton::clicked, this, &Edit_Device::reject);
}

Edit_Device::~Edit_Device() = default;

bool Edit_Device::isNewDevice() const
{
    return m_newPos->isChecked();
}

void Edit_Device::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_opened)
        return;
    m_opened = true;
    opening();
}

// The launcher fills NewPos, ID_Device, ID_Customer and the prefilled model
// and serial before the editor is shown, so everything is read from there.
void Edit_Device::opening()
{
    m_filling = true;
    fillTypes();
    const int sourceId = m_idDevice->text().trimmed().toInt();
    m_id = sourceId;
    if (isNewDevice()) {
        m_active->setChecked(true);
        m_type->setCurrentIndex(-1);
        m_type->setEditText(QString());
    }
    try {
        if (sourceId > 0)
            load(sourceId);
        const int customerId = m_idCustomer->text().trimmed().toInt();
        if (customerId > 0)
            fillCustomer(customerId);
    } catch (const db::DbError& e) {
        Msg::error(e.text());
    }
    if (isNewDevice()) {
        // "Dodaj podobne": saving creates a new device.
        m_id = 0;
        m_idDevice->setText(QStringLiteral("0"));
    }
    m_marks = {};
    m_filling = false;
    m_brand->setFocus();
}

void Edit_Device::fillTypes()
{
    const QString typed = m_type->currentText();
    m_type->clear();
    try {
        db::Query& q = DM().QRead;
        q.setSql(QStringLiteral("Select distinct(Type) From Device"));
        q.open();
        while (q.next()) {
            const QString type = q.value(0).toString();
            if (!type.isEmpty())
                m_type->addItem(type);
        }
        q.close();
    } catch (const db::DbError& e) {
        Msg::error(e.text());
    }
    m_type->setEditText(typed);
}

void Edit_Device::fillCustomer(int customerId)
{
    db::Query& q = DM().QRead;
    q.setSql(QStringLiteral("Select FullName,Address,City From Customer"));
    q.addLine(QStringLiteral("Where ID_Customer = ") + QString::number(customerId));
    q.open();
    if (q.next()) {
        m_customer->setPlainText(q.asString(QStringLiteral("FullName")) + u'\n' +
                                 q.asString(QStringLiteral("Address")) + u'\n' + q.asString(QStringLiteral("City")));
        m_customer->show();
    }
    q.close();
}

void Edit_Device::load(int id)
{
    db::Query& q = DM().QRead;
    q.setSql(QStringLiteral("Select D.* From Device D"));
    q.addLine(QStringLiteral("Where ID_Device=") + QString::number(id));
    q.open();
    if (!q.next()) {
        q.close();
        return;
    }
    const auto text = [&q](const char* field) { return q.asString(QString::fromLatin1(field)); };
    const auto value = [&q](const char* field) { return q.value(QString::fromLatin1(field)); };
    m_idCustomer->setText(QString::number(q.asInt(QStringLiteral("ID_CUSTOMER"))));
    m_brand->setText(text("BRAND"));
    m_model->setText(text("MODEL"));
    m_type->setEditText(text("TYPE"));
    m_serial->setText(text("SERIAL"));
    m_registration->setText(text("REGISTRATION"));
    m_options->setPlainText(text("OPTIONS"));
    m_workplace->setPlainText(text("WORKPLACE"));
    const QVariant placeId = value("ID_WORKPLACE");
    m_idWorkplace->setText(placeId.isNull() ? QString() : QString::number(placeId.toInt()));
    m_email->setText(text("EMAIL"));
    m_period->setNumber(value("PERIOD"));
    m_warranty->setNumber(value("WARRANTY"));
    m_warranty2->setNumber(value("WARRANTY2"));
    m_counter1->setNumber(value("COUNTER1"));
    m_counter2->setNumber(value("COUNTER2"));
    m_counter3->setNumber(value("COUNTER3"));
    m_installation->setValue(value("INSTALLATION"));
    m_warrantyTo->setValue(value("WARRANTY_TO"));
    m_lastService->setValue(value("LAST_W"));
    m_nextService->setValue(value("NEXT_W"));
    m_recommendations->setPlainText(text("RECOMMENDATIONS"));
    m_comments->setPlainText(text("COMMENTS"));
    m_active->setChecked(q.asInt(QStringLiteral("ACTIVE")) == 1);
    q.close();

    m_oldBrand = m_brand->text();
    m_oldModel = m_model->text();
    m_oldSerial = m_serial->text();
    m_oldPlace = m_workplace->toPlainText();
    setWindowTitle(QStringLiteral("ID: ") + QString::number(id) + QStringLiteral(" | ") + m_oldBrand + u' ' +
                   m_oldModel + QStringLiteral(" sn: ") + m_oldSerial);
}

void Edit_Device::pickPlace()
{
    const int placeId = SelectTrainingPlace();
    if (placeId <= 0)
        return;
    try {
        setPlace(placeId);
    } catch (const db::DbError& e) {
        Msg::error(e.text());
    }
}

void Edit_Device::setPlace(int placeId)
{
    db::Query& q = DM().QRead;
    q.setSql(QStringLiteral("Select * From TrPlace Where ID_TrPlace=") + QString::number(placeId));
    q.open();
    if (q.next()) {
        m_workplace->setPlainText(q.asString(QStringLiteral("PlName")) + QStringLiteral(" - ") +
                                  q.asString(QStringLiteral("PlCity")) + u' ' +
                                  q.asString(QStringLiteral("PlAddress")));
        m_idWorkplace->setText(QString::number(placeId));
        m_marks.place = true;
    }
    q.close();
}

void Edit_Device::clearPlace()
{
    m_workplace->clear();
    m_idWorkplace->setText(QStringLiteral("0"));
    m_marks.place = true;
}

void Edit_Device::saveBtnClick()
{
    if (!save())
        return;
    EditorSaved = true;
    accept();
}

bool Edit_Device::save()
{
    bool customerOk = false;
    int customerId = m_idCustomer->text().trimmed().toInt(&customerOk);
    if (!customerOk)
        customerId = 0;
    const QString brand = m_brand->text().trimmed();
    const QString model = m_model->text().trimmed();
    const QString serial = m_serial->text().trimmed();
    const QString place = m_workplace->toPlainText();
    const QString recommendations = m_recommendations->toPlainText();
    const bool isNew = isNewDevice() && m_id == 0;
    db::Database& base = DM().DB_Corvex;

    try {
        // Devices without a serial number are not duplicates of each other.
        if (!serial.isEmpty()) {
            db::Query& q = DM().QSave;
            q.setSql(QStringLiteral("Select Null From Device Where ID_Device<>:id and Serial=:sn"));
            q.bind(QStringLiteral("id"), m_id);
            q.bind(QStringLiteral("sn"), serial);
            q.open();
            const bool exists = q.next();
            q.close();
            if (exists && !Msg::question(QStringLiteral(
                              "Urządzenie o takim numerze seryjnym już istnieje, czy chcesz dodać kolejne??")))
                return false;
        }

        // The new row and its values are committed together: a failure leaves
        // no empty device behind and the user can simply save again.
        db::Transaction transaction(base);
        int id = m_id;
        if (isNew) {
            db::Query& q = DM().QSave;
            q.setSql(QStringLiteral("Insert Into Device (ID_Customer, Temp) Values (:idc,:tmp)"));
            q.bind(QStringLiteral("idc"), customerId);
            q.bind(QStringLiteral("tmp"), m_tempKey);
            q.exec();
            q.setSql(QStringLiteral("Select ID_Device From Device Where Temp=:tmp"));
            q.bind(QStringLiteral("tmp"), m_tempKey);
            q.open();
            if (q.next())
                id = q.asInt(QStringLiteral("ID_Device"));
            q.close();
            if (id <= 0)
                throw db::DbError(QStringLiteral("Nie odnaleziono nowego urządzenia (klucz ") + m_tempKey +
                                  QStringLiteral(")"));
        }

        db::Query& q = DM().QSave;
        q.setSql(QStringLiteral("Update Device set Brand=:brd,Model=:mdl,Serial=:srl,Type=:typ,REGISTRATION=:reg,"
                                "OPTIONS=:opt,WORKPLACE=:wpl,EMAIL=:eml,"));
        q.addLine(QStringLiteral("ID_WORKER=:idw,ID_MODEL=:idm,COUNTER1=:ct1,COUNTER2=:ct2,COUNTER3=:ct3,ACTIVE=:act,"
                                 "ID_Workplace=:idwp,"));
        q.addLine(QStringLiteral("RECOMMENDATIONS=:rms,COMMENTS=:cmt,WARRANTY_TO=:wrd,WARRANTY=:wr1,WARRANTY2=:wr2,"
                                 "INSTALLATION=:ins,LAST_W=:ltw,NEXT_W=:ntw,PERIOD=:period"));
        q.addLine(QStringLiteral("Where ID_Device=:idv"));
        q.bind(QStringLiteral("brd"), brand);
        q.bind(QStringLiteral("mdl"), model);
        q.bind(QStringLiteral("srl"), serial);
        q.bind(QStringLiteral("typ"), m_type->currentText().trimmed());
        q.bind(QStringLiteral("reg"), m_registration->text().trimmed());
        q.bind(QStringLiteral("opt"), m_options->toPlainText());
        q.bind(QStringLiteral("wpl"), place);
        q.bind(QStringLiteral("eml"), m_email->text().trimmed());
        q.bind(QStringLiteral("idw"), 0);
        q.bind(QStringLiteral("idm"), 0);
        q.bind(QStringLiteral("ct1"), wholeNumber(m_counter1));
        q.bind(QStringLiteral("ct2"), wholeNumber(m_counter2));
        q.bind(QStringLiteral("ct3"), wholeNumber(m_counter3));
        q.bind(QStringLiteral("act"), m_active->isChecked() ? 1 : 0);
        const QString placeId = m_idWorkplace->text().trimmed();
        q.bind(QStringLiteral("idwp"), placeId.isEmpty() ? QVariant() : QVariant(placeId.toInt()));
        q.bind(QStringLiteral("rms"), recommendations);
        q.bind(QStringLiteral("cmt"), m_comments->toPlainText());
        q.bind(QStringLiteral("wrd"), m_warrantyTo->value());
        q.bind(QStringLiteral("wr1"), wholeNumber(m_warranty));
        q.bind(QStringLiteral("wr2"), wholeNumber(m_warranty2));
        q.bind(QStringLiteral("ins"), m_installation->value());
        q.bind(QStringLiteral("ltw"), m_lastService->value());
        q.bind(QStringLiteral("ntw"), m_nextService->value());
        q.bind(QStringLiteral("period"), wholeNumber(m_period));
        q.bind(QStringLiteral("idv"), id);
        q.exec();
        // A device deleted meanwhile on another workstation must not pass
        // for a saved one.
        if (q.rowsAffected() == 0)
            throw db::DbError(QStringLiteral("Urządzenie ID: ") + QString::number(id) +
                              QStringLiteral(" nie istnieje w bazie danych."));
        transaction.commit();
        m_id = id;
        m_idDevice->setText(QString::number(id));
    } catch (const db::DbError& e) {
        Msg::error(e.text());
        return false;
    }

    QString description;
    if (m_marks.brand)
        description += QStringLiteral("|B| ") + brand;
    if (m_marks.model)
        description += QStringLiteral(" |M| ") + model;
    if (m_marks.serial)
        description += QStringLiteral(" |S| ") + serial;
    if (m_marks.place)
        description += QStringLiteral(" |W| ") + place;
    if (m_marks.recommendations)
        description += QStringLiteral(" |R| ") + recommendations;
    const QString option = QStringLiteral(" |B| ") + m_oldBrand + QStringLiteral(" |M| ") + m_oldModel +
                           QStringLiteral(" |S| ") + m_oldSerial + QStringLiteral(" |W| ") + m_oldPlace;
    const QString content = (isNew ? QStringLiteral("Dodał urządzenie") : QStringLiteral("Edytował urządzenie")) +
                            QStringLiteral(" ID: ") + QString::number(m_id) + QStringLiteral(" | ") + brand + u' ' +
                            model + QStringLiteral(" sn: ") + serial;
    WriteLogEntry(m_id, QStringLiteral("DEVICE"), rt::values().CurrentUserName, content, description, option);
    return true;
}

void Edit_Device::reject()
{
    if (!ConfirmDiscard())
        return;
    EditorSaved = false;
    QDialog::reject();
}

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
            setEditorField(&editor, QStringLiteral("ID_Customer"), QString::number(customerId));
    });
}

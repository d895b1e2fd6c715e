/*
 * Edits one person in the PERSONS table in a tabbed dialog: basic data, extra contacts, debt
 * collection and an instructor page, with comments and two role boxes below. A FieldBinder ties
 * each widget to a column for loading and to a named parameter of the Update statement. The base
 * editor's hooks run the steps around it. opening resets the dates and refills the function list,
 * loaded applies the roles, and validate checks the name and warns of a namesake. insert creates a
 * bare row and finds it again by a temporary key, and written stores the birthplace after the
 * update. The worker and instructor boxes decide which tabs are visible.
 */
#include "people/edit_person.h"

#include "core/clock.h"
#include "core/runtime.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"
#include "services/launchers.h"
#include "services/tempkeys.h"
#include "ui/fields.h"
#include "ui/messages.h"
#include "ui/pickerlink.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Serves as the dialog's object name and as the argument from which the temporary key for inserts
// is made.
const QString FormName = QStringLiteral("Edycja_kontaktu");

// A field with its button(s) to the right.
QHBoxLayout* withButtons(QWidget* field, std::initializer_list<QWidget*> buttons)
{
    // The field takes stretch 1, so it absorbs all extra width while the buttons keep their
    // natural size.
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    row->addWidget(field, 1);
    for (QWidget* b : buttons)
        row->addWidget(b);
    return row;
}

// Hands a non-empty address to the desktop's handler; an empty field does
// nothing.
void openAddress(const QString& text, bool mail)
{
    if (text.isEmpty())
        return;
    // A web address typed without its scheme ("www.example.pl") still opens
    // in the browser.
    QDesktopServices::openUrl(mail ? QUrl(QStringLiteral("mailto:") + text) : QUrl::fromUserInput(text));
}

// Labels align left and fields widen with the column, so the form fills its tab.
QFormLayout* form()
{
    auto* f = new QFormLayout;
    f->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    f->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return f;
}

// Two form columns on a tab page.
QWidget* page(QWidget* parent, const QString& name, QFormLayout* left, QFormLayout* right = nullptr)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    auto* columns = new QHBoxLayout(w);
    // A null right form is skipped, giving a single column. Each column gets stretch 1, so two
    // forms share the width evenly, and the trailing stretch keeps the rows at the top.
    for (QFormLayout* f : {left, right}) {
        if (!f)
            continue;
        auto* column = new QVBoxLayout;
        column->addLayout(f);
        column->addStretch();
        columns->addLayout(column, 1);
    }
    return w;
}

QString tabCaption(const QString& words)
{
    // Pads each side with two spaces, which widens the tab buttons.
    return QStringLiteral("  ") + words + QStringLiteral("  ");
}

} // namespace

Edycja_kontaktu::Edycja_kontaktu(QWidget* parent)
    : RecordEditor(EditorSpecs::Participant.idField, parent), m_tempKey(LongTempKey(FormName))
{
    setObjectName(FormName);
    setWindowTitle(QStringLiteral("Edycja danych osobowych"));
    setSizeGripEnabled(true);

    // Hidden fields carry the temporary key, the customer id and the place id with the form; the
    // place id follows the picker through the changed connection below.
    m_temp = addHiddenField(QStringLiteral("Temp"), m_tempKey);
    m_idCustomer = addHiddenField(QStringLiteral("ID_CUSTOMER"), QStringLiteral("0"));
    m_idTrPlace = addHiddenField(QStringLiteral("ID_TrPlace"), QStringLiteral("0"));

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl1"));

    // The column lengths bound the fields where they are shorter than the
    // form's own limits, so a save never fails on a text too long.
    // --- "Dane podstawowe"
    m_name = textField(this, QStringLiteral("Edit_PNAME"), 250);
    m_surname = textField(this, QStringLiteral("Edit_PSURNAME"), 250);
    m_function = listField(this, QStringLiteral("Edit_PFUNCTION"), true, 100);
    auto* genderBox = new QGroupBox(QStringLiteral("Płeć"), this);
    genderBox->setObjectName(QStringLiteral("Edit_GENDER"));
    auto* genderLayout = new QGridLayout(genderBox);
    m_gender = new QButtonGroup(genderBox);
    // The button ids equal the list positions 0 to 2, and those ids are the values stored in
    // GENDER.
    const QStringList genders{QStringLiteral("Nie określono"), QStringLiteral("Kobieta"), QStringLiteral("Mężczyzna")};
    for (int i = 0; i < genders.size(); ++i) {
        auto* radio = new QRadioButton(genders[i], genderBox);
        radio->setObjectName(QStringLiteral("Gender%1").arg(i));
        m_gender->addButton(radio, i);
        genderLayout->addWidget(radio, 0, i);
    }
    // A new record starts as "Nie określono", which is also the fallback when a loaded value
    // matches no button.
    m_gender->button(0)->setChecked(true);
    QLineEdit* address = textField(this, QStringLiteral("Edit_ADDRESS"), 250);
    QLineEdit* zip = textField(this, QStringLiteral("Edit_ZIP"), 6);
    m_city = textField(this, QStringLiteral("Edit_CITY"), 150);
    m_tel1 = textField(this, QStringLiteral("Edit_TEL1"), 100);
    m_mail1 = textField(this, QStringLiteral("Edit_MAIL1"), 200);
    QToolButton* mail1Btn =
        fieldButton(this, QStringLiteral("Mail1Btn"), QStyle::SP_CommandLink, QStringLiteral("Wyślij e-mail"));
    QCheckBox* mailing = checkField(this, QStringLiteral("Edit_MLG"), QStringLiteral("Zgoda na mailing e-mail"));
    QLineEdit* idCard = textField(this, QStringLiteral("Edit_IDCARD"), 50);
    QLineEdit* personNr = textField(this, QStringLiteral("Edit_PERSONNR"), 50);
    QLineEdit* taxNr = textField(this, QStringLiteral("Edit_TAXNR"), 50);
    m_birthplace = textField(this, QStringLiteral("Edit_BIRTHPLACE"), 150);
    DateCheckEdit* dateL = dateField(this, QStringLiteral("Edit_DATE_L"));
    DateCheckEdit* dateN = dateField(this, QStringLiteral("Edit_DATE_N"));
    DateCheckEdit* dateB = dateField(this, QStringLiteral("Edit_DATE_B"));

    QFormLayout* basicLeft = form();
    basicLeft->addRow(QStringLiteral("Imię"), m_name);
    basicLeft->addRow(QStringLiteral("Nazwisko"), m_surname);
    basicLeft->addRow(QStringLiteral("Pełniona funkcja"), m_function);
    basicLeft->addRow(genderBox);
    basicLeft->addRow(QStringLiteral("Adres"), address);
    basicLeft->addRow(QStringLiteral("Kod"), zip);
    basicLeft->addRow(QStringLiteral("Miejscowość"), m_city);
    basicLeft->addRow(QStringLiteral("Nr telefonu komórkowego"), m_tel1);
    basicLeft->addRow(QStringLiteral("Adres e-mail"), withButtons(m_mail1, {mail1Btn}));
    basicLeft->addRow(QString(), mailing);
    QFormLayout* basicRight = form();
    basicRight->addRow(QStringLiteral("Nr d. osobistego / paszportu"), idCard);
    basicRight->addRow(QStringLiteral("Nr Pesel / Inny"), personNr);
    basicRight->addRow(QStringLiteral("NIP / nr podatkowy"), taxNr);
    basicRight->addRow(QStringLiteral("Miejsce urodzenia"), m_birthplace);
    basicRight->addRow(QStringLiteral("Data ost. kontaktu"), dateL);
    basicRight->addRow(QStringLiteral("Termin nast. kontaktu"), dateN);
    basicRight->addRow(QStringLiteral("Data urodzenia"), dateB);
    m_tabs->addTab(page(m_tabs, QStringLiteral("TabBasic"), basicLeft, basicRight),
                   tabCaption(QStringLiteral("Dane podstawowe")));

    // --- "Dodatkowe dane"
    QLineEdit* cAddress = textField(this, QStringLiteral("Edit_CADDRESS"), 250);
    QLineEdit* cZip = textField(this, QStringLiteral("Edit_CZIP"), 6);
    QLineEdit* cCity = textField(this, QStringLiteral("Edit_CCITY"), 150);
    QLineEdit* tel3 = textField(this, QStringLiteral("Edit_TEL3"), 100);
    QLineEdit* tel2 = textField(this, QStringLiteral("Edit_TEL2"), 100);
    m_mail2 = textField(this, QStringLiteral("Edit_MAIL2"), 200);
    QToolButton* mail2Btn =
        fieldButton(this, QStringLiteral("Mail2Btn"), QStyle::SP_CommandLink, QStringLiteral("Wyślij e-mail"));
    DigitsEdit* gg = digitsField(this, QStringLiteral("Edit_GG"));
    QLineEdit* skype = textField(this, QStringLiteral("Edit_SKYPE"), 100);
    m_www = textField(this, QStringLiteral("Edit_WWW"), 200);
    QToolButton* wwwBtn =
        fieldButton(this, QStringLiteral("WwwBtn"), QStyle::SP_DirLinkIcon, QStringLiteral("Otwórz stronę WWW"));
    m_face = textField(this, QStringLiteral("Edit_FACE"), 250);
    QToolButton* faceBtn =
        fieldButton(this, QStringLiteral("FaceBtn"), QStyle::SP_DirLinkIcon, QStringLiteral("Otwórz profil Facebook"));
    QFormLayout* extra = form();
    extra->addRow(QStringLiteral("Inny adres korespondencyjny"), cAddress);
    extra->addRow(QStringLiteral("Kod"), cZip);
    extra->addRow(QStringLiteral("Miejscowość"), cCity);
    extra->addRow(QStringLiteral("Nr telefonu służbowego"), tel3);
    extra->addRow(QStringLiteral("Nr telefonu stacjonarnego"), tel2);
    extra->addRow(QStringLiteral("Adres e-mail służbowy"), withButtons(m_mail2, {mail2Btn}));
    extra->addRow(QStringLiteral("Numer GG"), gg);
    extra->addRow(QStringLiteral("ID Skype"), skype);
    extra->addRow(QStringLiteral("Adres WWW"), withButtons(m_www, {wwwBtn}));
    extra->addRow(QStringLiteral("Facebook"), withButtons(m_face, {faceBtn}));
    m_tabs->addTab(page(m_tabs, QStringLiteral("TabExtra"), extra), tabCaption(QStringLiteral("Dodatkowe dane")));

    // --- "Windykacja"
    DateCheckEdit* lawStart = dateField(this, QStringLiteral("Edit_DATE_LAW_START"));
    DateCheckEdit* lawEnd = dateField(this, QStringLiteral("Edit_DATE_LAW_END"));
    QLineEdit* lawNr = textField(this, QStringLiteral("Edit_LAW_NR"), 200);
    QPlainTextEdit* lawMemo = memoField(this, QStringLiteral("Edit_LAW_MEMO"), 500, 4);
    QFormLayout* law = form();
    law->addRow(QStringLiteral("Data przekazania do windykacji"), lawStart);
    law->addRow(QStringLiteral("Data zakończenia windykacji"), lawEnd);
    law->addRow(QStringLiteral("Numer sprawy"), lawNr);
    law->addRow(QStringLiteral("Opis / uwagi do sprawy"), lawMemo);
    m_lawTab = page(m_tabs, QStringLiteral("TabLaw"), law);
    m_tabs->addTab(m_lawTab, tabCaption(QStringLiteral("Windykacja")));

    // --- "Wykładowca"
    m_pedagog = checkField(this, QStringLiteral("Edit_PEDAGOG"), QStringLiteral("Wykształenie pedagogiczne"));
    m_dateDoc = dateField(this, QStringLiteral("Edit_DATE_DOC"));
    m_place = textField(this, QStringLiteral("Edit_TrPlace"), 500);
    // The picker fills m_place with the chosen place's text through the callback. Its id is what
    // the ID_TRPLACE binding reads and writes.
    m_placeLink = new PickerLink(
        this, {QStringLiteral("PlaceBtn"), QStringLiteral("Wybierz miasto / miejsce szkolenia"),
               QStringLiteral("PlaceClearBtn"), QStringLiteral("Wyczyść miejsce szkolenia"), QStyle::SP_DirOpenIcon,
               SelectTrainingPlace, TrainingPlaceText, [this](const QString& text) { m_place->setText(text); }});
    // Mirrors the picked id into the hidden ID_TrPlace field as text.
    connect(m_placeLink, &PickerLink::changed, this, [this](int id) { m_idTrPlace->setText(QString::number(id)); });
    QFormLayout* instructor = form();
    instructor->addRow(QString(), m_pedagog);
    instructor->addRow(QStringLiteral("Data przesłania dok."), m_dateDoc);
    instructor->addRow(QStringLiteral("Miasto / miejsce szkolenia"),
                       withButtons(m_place, {m_placeLink->pickButton(), m_placeLink->clearButton()}));
    m_instructorTab = page(m_tabs, QStringLiteral("TabInstructor"), instructor);
    m_tabs->addTab(m_instructorTab, tabCaption(QStringLiteral("Wykładowca")));

    // --- Below the tabs
    QPlainTextEdit* comments = memoField(this, QStringLiteral("Edit_COMMENTS"), 500, 3);
    m_worker = checkField(this, QStringLiteral("Edit_WORKER"), QStringLiteral("Pracownik"));
    m_instructor = checkField(this, QStringLiteral("Edit_INSTRUCTOR"), QStringLiteral("Wykładowca / instruktor"));
    auto* body = new QVBoxLayout;
    body->addWidget(m_tabs, 1);
    auto* below = form();
    below->addRow(QStringLiteral("Uwagi"), comments);
    body->addLayout(below);
    auto* roles = new QHBoxLayout;
    roles->addWidget(m_worker);
    roles->addWidget(m_instructor);
    roles->addStretch();
    body->addLayout(roles);
    setBody(body, 1);
    saveButton()->setText(QStringLiteral("&Zapisz"));
    cancelButton()->setText(QStringLiteral("&Anuluj"));
    resize(820, 560);

    // The dates that opening resets; m_dateDoc is here too, although applyRoles also clears it.
    m_dates = {dateL, dateN, dateB, lawStart, lawEnd, m_dateDoc};

    using Text = FieldBinder::Text;
    FieldBinder& f = fields();
    // The company comes from the runtime values at bind time, and the customer is always 0, both
    // for the update and the insert.
    f.value(QStringLiteral("idco"), [] { return QVariant(rt::values().CompanyId); });
    f.value(QStringLiteral("idcu"), [] { return QVariant(0); });
    f.custom(
        QStringLiteral("GENDER"), QStringLiteral("gnr"),
        [this](const QVariant& v) {
            // An id without a button, e.g. a stored 7 or a null read as 0, ends on button 0.
            QAbstractButton* b = m_gender->button(v.toInt());
            (b ? b : m_gender->button(0))->setChecked(true);
        },
        [this] { return QVariant(qMax(0, m_gender->checkedId())); });
    f.text(m_name, QStringLiteral("PNAME"), QStringLiteral("pname"), Text::Trimmed);
    f.text(m_surname, QStringLiteral("PSURNAME"), QStringLiteral("psname"), Text::Trimmed);
    f.listText(m_function, QStringLiteral("PFUNCTION"), QStringLiteral("pfunc"), Text::Trimmed);
    f.text(address, QStringLiteral("ADDRESS"), QStringLiteral("adr"), Text::Trimmed);
    f.text(zip, QStringLiteral("ZIP"), QStringLiteral("zip"), Text::Trimmed);
    f.text(m_city, QStringLiteral("CITY"), QStringLiteral("city"), Text::Trimmed);
    f.text(cAddress, QStringLiteral("CADDRESS"), QStringLiteral("cadr"), Text::Trimmed);
    f.text(cZip, QStringLiteral("CZIP"), QStringLiteral("czip"), Text::Trimmed);
    f.text(cCity, QStringLiteral("CCITY"), QStringLiteral("ccity"), Text::Trimmed);
    f.text(taxNr, QStringLiteral("TAXNR"), QStringLiteral("tax"), Text::Trimmed);
    f.text(personNr, QStringLiteral("PERSONNR"), QStringLiteral("pnr"), Text::Trimmed);
    f.text(idCard, QStringLiteral("IDCARD"), QStringLiteral("idcd"), Text::Trimmed);
    f.text(m_tel1, QStringLiteral("TEL1"), QStringLiteral("tel1"), Text::Trimmed);
    f.text(tel2, QStringLiteral("TEL2"), QStringLiteral("tel2"), Text::Trimmed);
    f.text(tel3, QStringLiteral("TEL3"), QStringLiteral("tel3"), Text::Trimmed);
    f.text(m_www, QStringLiteral("WWW"), QStringLiteral("www"), Text::Trimmed);
    f.text(m_mail1, QStringLiteral("MAIL1"), QStringLiteral("ml1"), Text::Trimmed);
    f.text(m_mail2, QStringLiteral("MAIL2"), QStringLiteral("ml2"), Text::Trimmed);
    f.memo(comments, QStringLiteral("COMMENTS"), QStringLiteral("cmt"));
    f.date(dateB, QStringLiteral("DATE_B"), QStringLiteral("dtb"));
    f.date(dateL, QStringLiteral("DATE_L"), QStringLiteral("dtl"));
    f.date(dateN, QStringLiteral("DATE_N"), QStringLiteral("dtn"));
    f.digits(gg, QStringLiteral("GG"), QStringLiteral("gg"));
    f.text(skype, QStringLiteral("SKYPE"), QStringLiteral("skyp"));
    f.text(m_face, QStringLiteral("FACE"), QStringLiteral("face"));
    // No field edits the activity or newsletter marks.
    f.value(QStringLiteral("act"), [] { return QVariant(); });
    f.value(QStringLiteral("nl"), [] { return QVariant(); });
    // Unlike the other boxes, the mailing consent passes its own pair of values, "OK" and a null.
    f.check(mailing, QStringLiteral("MLG"), QStringLiteral("mlg"), QStringLiteral("OK"), QVariant());
    f.check(m_worker, QStringLiteral("WORKER"), QStringLiteral("wkr"));
    f.check(m_pedagog, QStringLiteral("PEDAGOG"), QStringLiteral("ped"));
    f.date(m_dateDoc, QStringLiteral("DATE_DOC"), QStringLiteral("dd"));
    f.check(m_instructor, QStringLiteral("INSTRUCTOR"), QStringLiteral("itr"));
    // Loading hands the stored place id to the picker; saving reads the picker's current id, so
    // clearing the picker saves its cleared id.
    f.custom(
        QStringLiteral("ID_TRPLACE"), QStringLiteral("idtp"),
        [this](const QVariant& v) { m_placeLink->setId(v.toInt()); }, [this] { return QVariant(m_placeLink->id()); });
    f.date(lawStart, QStringLiteral("DATE_LAW_START"), QStringLiteral("dtls"));
    f.date(lawEnd, QStringLiteral("DATE_LAW_END"), QStringLiteral("dtle"));
    f.text(lawNr, QStringLiteral("LAW_NR"), QStringLiteral("lnr"), Text::Trimmed);
    f.memo(lawMemo, QStringLiteral("LAW_MEMO"), QStringLiteral("lme"));
    // The place of birth has a column of its own, written after the update.
    f.text(m_birthplace, QStringLiteral("BIRTHPLACE"), QStringLiteral("bpl"), Text::Trimmed);

    // Every column of the row is read, so the binder finds all its columns, BIRTHPLACE included.
    setLoadSql({QStringLiteral("Select * From PERSONS"), QStringLiteral("Where ID_PERSONS = ")});
    // The parameter names match those registered with the binder above. idp is the record's key,
    // and BIRTHPLACE is missing here because written stores it separately.
    setWriteSql(
        {QStringLiteral("Update PERSONS Set"),
         QStringLiteral(
             "ID_COMPANY=:idco,ID_CUSTOMER=:idcu,GENDER=:gnr,PNAME=:pname,PSURNAME=:psname,PFUNCTION=:pfunc,ADDRESS="
             ":adr,ZIP=:zip,CITY=:city,CADDRESS=:cadr,CZIP=:czip,CCITY=:ccity,TAXNR=:tax,PERSONNR=:pnr,IDCARD=:idcd,"
             "TEL1=:tel1,TEL2=:tel2,TEL3=:tel3,WWW=:www,MAIL1=:ml1,MAIL2=:ml2,COMMENTS=:cmt,DATE_B=:dtb,DATE_L=:dtl,"
             "DATE_N=:dtn,GG=:gg,SKYPE=:skyp,FACE=:face,AKTIVE=:act,NL=:nl,MLG=:mlg,WORKER=:wkr,PEDAGOG=:ped,DATE_"
             "DOC=:dd,INSTRUCTOR=:itr,ID_TrPlace=:idtp,DATE_LAW_START=:dtls,DATE_LAW_END=:dtle,LAW_NR=:lnr,LAW_"
             "MEMO=:lme"),
         QStringLiteral("Where ID_PERSONS=:idp")},
        QStringLiteral("idp"));
    // A person deleted meanwhile on another workstation must not pass for a
    // saved one.
    setMissingRecordText([](int id) {
        return QStringLiteral("Osoba ID: ") + QString::number(id) + QStringLiteral(" nie istnieje w bazie danych.");
    });

    // Each button opens what its field holds at the time of the click; the Facebook field opens
    // like a web address.
    connect(mail1Btn, &QToolButton::clicked, this, [this] { openAddress(m_mail1->text(), true); });
    connect(mail2Btn, &QToolButton::clicked, this, [this] { openAddress(m_mail2->text(), true); });
    connect(wwwBtn, &QToolButton::clicked, this, [this] { openAddress(m_www->text(), false); });
    connect(faceBtn, &QToolButton::clicked, this, [this] { openAddress(m_face->text(), false); });
    // The roles the launcher sets or the user clicks show their tabs; while
    // the record is read the rule waits until every value is in.
    for (QCheckBox* role : {m_worker, m_instructor})
        connect(role, &QCheckBox::toggled, this, [this] {
            // loading guards against the roles being applied half way through a read, when one box
            // has its new value and the other still its old one.
            if (!loading())
                applyRoles();
        });
}

Edycja_kontaktu::~Edycja_kontaktu() = default;

void Edycja_kontaktu::applyRoles()
{
    // Example: instructor ticked shows the instructor tab and hides the law tab. Worker alone
    // hides both tabs. Neither box shows the law tab and hides the instructor tab.
    const bool instructor = m_instructor->isChecked();
    m_tabs->setTabVisible(m_tabs->indexOf(m_instructorTab), instructor);
    // The pedagogical mark and the document date belong to instructors only, so unticking the role
    // clears them and they are saved empty.
    if (!instructor) {
        m_pedagog->setChecked(false);
        m_dateDoc->setChecked(false);
    }
    m_tabs->setTabVisible(m_tabs->indexOf(m_lawTab), !m_worker->isChecked() && !instructor);
}

void Edycja_kontaktu::opening()
{
    // Every opening starts on the first tab with all dates unchecked and set to today, so a
    // checked date always shows a value the user chose or the load set.
    m_tabs->setCurrentIndex(0);
    for (DateCheckEdit* d : std::as_const(m_dates)) {
        d->setDate(rt::today());
        d->setChecked(false);
    }
    // Runs on every opening so functions saved meanwhile for other persons show up in the list.
    fillFunctions();
}

void Edycja_kontaktu::fillFunctions()
{
    // The text is kept across the refill, because clearing the combo box would lose what is in its
    // edit field.
    const QString typed = m_function->currentText();
    m_function->clear();
    try {
        m_function->addItems(ReadChoiceTexts(QStringLiteral("Select Distinct(PFUNCTION) From PERSONS")));
    } catch (const db::DbError& e) {
        Msg::error(e.text());
    }
    // With no item selected, setEditText restores the earlier text exactly instead of the first
    // item.
    m_function->setCurrentIndex(-1);
    m_function->setEditText(typed);
}

// Runs once every value is in, making up for the role toggles that the loading guard skipped.
void Edycja_kontaktu::loaded(const db::Query&)
{
    applyRoles();
}

void Edycja_kontaktu::opened()
{
    m_name->setFocus();
    // Only loaded records with a place call set with the id the load stored; new records and
    // records without a place skip it.
    if (!isNew() && m_placeLink->id() > 0)
        m_placeLink->set(m_placeLink->id());
}

bool Edycja_kontaktu::validate(db::Query& q)
{
    const QString name = m_name->text().trimmed();
    const QString surname = m_surname->text().trimmed();
    // Both trimmed parts need at least three characters. "Al Smith" is refused for its two-letter
    // first name, and no query is run.
    if (name.size() < 3 || surname.size() < 3) {
        Msg::warning(QStringLiteral("Wpisz imię i nazwisko, min. 3 znaki!"));
        return false;
    }
    // Looks for another person with the same first and last name, ignoring case, to warn of a
    // likely duplicate.
    q.setSql(QStringLiteral("Select PERSONNR,IDCARD,TEL1 From PERSONS"));
    q.addLine(QStringLiteral("Where Upper(PNAME) Like Upper(:pn) and Upper(PSURNAME) Like Upper(:sn)"));
    // When editing, the record itself is excluded so it is not reported as its own namesake.
    if (!createsRecord())
        q.addLine(QStringLiteral("and ID_Persons<>") + QString::number(recordId()));
    q.bind(QStringLiteral("pn"), name);
    q.bind(QStringLiteral("sn"), surname);
    q.open();
    // No namesake: the save goes on without a question.
    if (!q.next()) {
        q.close();
        return true;
    }
    // Only the first namesake found is described, with its personal number, identity card and
    // phone to tell the people apart; the untrimmed field text is shown.
    const QString question = QStringLiteral("Osoba o imieniu i nazwisku: ") + m_name->text() + u' ' +
                             m_surname->text() + QStringLiteral(" [") + q.asString(QStringLiteral("PERSONNR")) +
                             QStringLiteral("; ") + q.asString(QStringLiteral("IDCARD")) + QStringLiteral("; ") +
                             q.asString(QStringLiteral("TEL1")) +
                             QStringLiteral("] już istnieje! Czy chczesz kontynuować?");
    q.close();
    // Yes continues the save and no stops it; the query is already closed either way.
    return Msg::warningYesNo(question);
}

// The row is found again by the key in the same transaction, so the read
// needs no pause before it.
int Edycja_kontaktu::insert(db::Query& q)
{
    // The new row gets only the company, a zero customer and the temporary key. The update that
    // follows fills every other column.
    q.setSql(QStringLiteral("Insert Into PERSONS"));
    q.addLine(QStringLiteral("(ID_COMPANY,ID_CUSTOMER,TEMP) Values"));
    q.addLine(QStringLiteral("(:idco,:idcu,:tmp)"));
    q.bind(QStringLiteral("idco"), rt::values().CompanyId);
    q.bind(QStringLiteral("idcu"), 0);
    q.bind(QStringLiteral("tmp"), m_tempKey);
    q.exec();
    q.setSql(QStringLiteral("Select ID_PERSONS from PERSONS Where TEMP=:tmp"));
    q.bind(QStringLiteral("tmp"), m_tempKey);
    q.open();
    // A missing row or an id of 0 or less counts as not found.
    const int id = q.next() ? q.asInt(QStringLiteral("ID_PERSONS")) : 0;
    q.close();
    // Failing here throws instead of returning 0, so no update is attempted against a row that is
    // not there.
    if (id <= 0)
        throw db::DbError(QStringLiteral("Nie odnaleziono nowej osoby (klucz ") + m_tempKey + QStringLiteral(")"));
    return id;
}

void Edycja_kontaktu::written(db::Query& q, int id)
{
    // BIRTHPLACE is not part of the write statement, so this second update stores it for the id
    // the save used.
    q.setSql(QStringLiteral("Update PERSONS Set BIRTHPLACE=:bpl Where ID_PERSONS=:idp"));
    // The binder's values include bpl; idp is then bound to the id passed in, so the update also
    // reaches a record just inserted.
    fields().bind(q);
    q.bind(QStringLiteral("idp"), id);
    q.exec();
}

EditorLogEntry Edycja_kontaktu::logEntry(int id, bool created) const
{
    // The action text tells additions from edits and names the id, e.g. "Edytował osobę (ID:12) "
    // followed by the first name and surname. The detail joins city, mobile phone and main e-mail
    // with " | ".
    return {QStringLiteral("PERSONS"),
            (created ? QStringLiteral("Dodał nową osobę") : QStringLiteral("Edytował osobę")) +
                QStringLiteral(" (ID:") + QString::number(id) + QStringLiteral(") ") + m_name->text() + u' ' +
                m_surname->text(),
            m_city->text() + QStringLiteral(" | ") + m_tel1->text() + QStringLiteral(" | ") + m_mail1->text()};
}

int EditPerson(bool isNew, bool participant, int id)
{
    // The spec decides how the editor is run and opened; only the staff path gets the setup that
    // follows.
    const EditorSpec& spec = participant ? EditorSpecs::Participant : EditorSpecs::StaffMember;
    return RunRecordEditor<Edycja_kontaktu>(spec, isNew, id, [participant](Edycja_kontaktu& editor) {
        if (participant)
            return;
        // Staff start as workers and instructors; an existing person's own
        // roles replace these when the record is read.
        tickEditorBox(&editor, QStringLiteral("Edit_WORKER"), true);
        tickEditorBox(&editor, QStringLiteral("Edit_INSTRUCTOR"), true);
    });
}

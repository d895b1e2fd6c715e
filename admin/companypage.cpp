/*
 * Builds and runs the company-data page: a header with the short name, logo path and save button
 * above three tab pages of address, tax and consent fields. The constructor creates and lays out
 * the widgets. declareFields then tells m_fields which widget goes with which Company column and
 * which UpdateSql parameter. Each time the page is shown, readCompany disables it, checks the
 * permission, refills the currency list, loads the row and only then enables it again. save writes
 * through the same bindings inside one transaction and creates the row first when it is missing.
 * Slots keep the consent switches and the logo preview in step.
 */
#include "admin/companypage.h"

#include "core/clock.h"
#include "core/runtime.h"
#include "db/database.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"
#include "services/confirmations.h"
#include "services/permissions.h"
#include "ui/fields.h"
#include "ui/filedialogs.h"
#include "ui/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Permission code that readCompany checks through MayConfigure. save does not check it itself; the
// save button stays disabled unless readCompany passed the check.
const QString CompanyDataCode = QStringLiteral("P2");
// Minimum length of the trimmed short name. save checks it before anything touches the database.
constexpr int MinShortName = 5;
// Size of the logo preview box; showLogoPreview scales images into it and keeps their aspect
// ratio.
const QSize LogoPreviewSize(320, 100);

// Each :name placeholder here has a parameter of the same name declared in declareFields, and
// m_fields.bind fills it. A new column needs an entry in both places. The tax office columns are
// absent, so this statement never writes them.
const QString UpdateSql = QStringLiteral(
    "Update Company Set "
    "ShortName=:sname,FullName=:fname,Personal=:pers,OwnerName=:oname,OwnerSurname=:osname,BirthDate=:bdate,"
    "Address=:adds,ZIP=:zip,PostOffice=:poff,Province=:prce,District=:dist,Community=:coty,City=:city,Street=:stet,"
    "HouseNr=:hnr,ApartNr=:anr,IssuePlace=:iple,Phone=:phone,Fax=:fax,Email=:mail,WWW=:www,PANEL_WWW=:pwww,"
    "TAXNR=:taxnr,ISVAT=:isvat,Regon=:regon,ID_Curr=:curr,Footer1=:foot1,Footer2=:foot2,BDO=:bdo,RODO1OFF=:ro1off,"
    "RODO1=:rodo1,RODO1OWN=:ro1own,RODO1OWNADD=:ro1add,RODO2OFF=:ro2off,RODO2=:rodo2,RODO2OWN=:ro2own,Logo=:logo");

QString companyWhere()
{
    // Built from the number, so no quoting is needed. The select, the existence check and the
    // update all use this same filter.
    return QStringLiteral("Where ID_Company=") + QString::number(rt::values().CompanyId);
}

// "*.bmp *.png …" for every image format this program can read.
QString imageFilter()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    // E.g. for the formats bmp and png this gives "Obrazy (*.bmp *.png);;Wszystkie pliki (*)".
    return QStringLiteral("Obrazy (%1);;Wszystkie pliki (*)").arg(patterns.join(u' '));
}

QLabel* caption(const QString& text, QWidget* buddy)
{
    // The label is parented to the field's own parent, so it lands on the same tab page as the
    // field. setBuddy ties it to that field.
    auto* label = new QLabel(text, buddy->parentWidget());
    label->setBuddy(buddy);
    return label;
}

// Label and field on one row of a two-column grid of such pairs.
void addPair(QGridLayout* grid, int row, int pair, const QString& text, QWidget* field)
{
    // Pair 0 uses columns 0 and 1, and pair 1 uses columns 2 and 3, so two pairs share one row.
    grid->addWidget(caption(text, field), row, pair * 2);
    grid->addWidget(field, row, pair * 2 + 1);
}

} // namespace

QString CompanyPage::addressLine(const QString& street, const QString& houseNr, const QString& apartNr)
{
    // E.g. "Długa", "5", "3" gives "Długa 5/3"; with no apartment it gives "Długa 5".
    QString line = street + u' ' + houseNr;
    if (!apartNr.isEmpty())
        line += u'/' + apartNr;
    return line;
}

CompanyPage::CompanyPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CompanyPage"));

    // Above the sub-pages: short name, logo and the save button.
    ShortName = textField(this, QStringLiteral("ShortName"), 25);
    Logo_path = textField(this, QStringLiteral("Logo_path"), 100);
    BitBtn2 = new QPushButton(QStringLiteral("Szukaj"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    LogoPreview = new QLabel(this);
    LogoPreview->setObjectName(QStringLiteral("LogoPreview"));
    LogoPreview->setFixedSize(LogoPreviewSize);
    LogoPreview->setAlignment(Qt::AlignCenter);
    LogoPreview->setFrameShape(QFrame::StyledPanel);
    BitBtn11 = new QPushButton(QStringLiteral("Zapi&sz"), this);
    BitBtn11->setObjectName(QStringLiteral("BitBtn11"));
    SubPages = new QTabWidget(this);
    SubPages->setObjectName(QStringLiteral("CompanySubPages"));

    auto* addressPage = new QWidget(SubPages);
    addressPage->setObjectName(QStringLiteral("AddressPage"));
    FullName = memoField(addressPage, QStringLiteral("FullName"), 200, 3);
    Street = textField(addressPage, QStringLiteral("Street"), 100);
    HouseNr = textField(addressPage, QStringLiteral("HouseNr"), 10);
    ApartNr = textField(addressPage, QStringLiteral("ApartNr"), 10);
    Address = textField(addressPage, QStringLiteral("Address"), 100);
    ZIP = textField(addressPage, QStringLiteral("ZIP"), 10);
    City = textField(addressPage, QStringLiteral("City"), 100);
    IssuePlace = textField(addressPage, QStringLiteral("IssuePlace"), 100);
    Province = textField(addressPage, QStringLiteral("Province"), 100);
    District = textField(addressPage, QStringLiteral("District"), 100);
    Community = textField(addressPage, QStringLiteral("Community"), 100);
    Phone = textField(addressPage, QStringLiteral("Phone"), 100);
    Fax = textField(addressPage, QStringLiteral("Fax"), 100);
    Email = textField(addressPage, QStringLiteral("Email"), 100);
    Www = textField(addressPage, QStringLiteral("Www"), 100);

    auto* otherPage = new QWidget(SubPages);
    otherPage->setObjectName(QStringLiteral("OtherPage"));
    TAXNR = textField(otherPage, QStringLiteral("TAXNR"), 15);
    TAXNR->setToolTip(QStringLiteral("np.: 000-000-00-00"));
    TAXNR->setPlaceholderText(TAXNR->toolTip());
    Regon = textField(otherPage, QStringLiteral("Regon"), 15);
    // The tax office is shown as stored; nothing on this page changes it.
    TaxOffice = textField(otherPage, QStringLiteral("TaxOffice"), 250);
    TaxOffice->setReadOnly(true);
    TaxOfficeNr = textField(otherPage, QStringLiteral("TaxOfficeNr"), 250);
    TaxOfficeNr->setReadOnly(true);
    ISVAT = checkField(otherPage, QStringLiteral("ISVAT"), QStringLiteral("Czynny płanik podatku VAT"));
    // Ticked by default. The custom loader in declareFields keeps this state when the stored VAT
    // flag is null.
    ISVAT->setChecked(true);
    Personal = checkField(otherPage, QStringLiteral("Personal"), QStringLiteral("Osobowa działalność gospodarcza"));
    OwnerName = textField(otherPage, QStringLiteral("OwnerName"), 100);
    OwnerSurname = textField(otherPage, QStringLiteral("OwnerSurname"), 100);
    // Today is only a starting value. The date is written only while Personal is ticked, and it is
    // replaced only by a valid stored date.
    BirthDate = new QDateEdit(rt::today(), otherPage);
    BirthDate->setObjectName(QStringLiteral("BirthDate"));
    BirthDate->setCalendarPopup(true);
    Curr_Symbol = listField(otherPage, QStringLiteral("Curr_Symbol"), false);
    Footer1 = textField(otherPage, QStringLiteral("Footer1"), 190);
    Footer2 = textField(otherPage, QStringLiteral("Footer2"), 190);
    BDO = textField(otherPage, QStringLiteral("BDO"), 190);
    BDO->setToolTip(QStringLiteral("np.: BDO: 00012345"));
    BDO->setPlaceholderText(BDO->toolTip());

    auto* consentPage = new QWidget(SubPages);
    consentPage->setObjectName(QStringLiteral("ConsentPage"));
    RODO1OFF = checkField(consentPage, QStringLiteral("RODO1OFF"),
                          QStringLiteral("Nie drukuj informacji o zgodzie na przetwarzanie danych osobowych na "
                                         "dokumentach serwisowych"));
    RODO1OWN = checkField(consentPage, QStringLiteral("RODO1OWN"),
                          QStringLiteral("Własna treść zgody na przetwarzanie danych osobowych na dokumentach "
                                         "serwisowych"));
    Rodo1 = memoField(consentPage, QStringLiteral("Rodo1"), 1000);
    RODO1OWNADD = checkField(consentPage, QStringLiteral("RODO1OWNADD"),
                             QStringLiteral("Dodaj nazwę i adres firmy na końcu treści"));
    // The second consent text has no controls of its own here; it is kept as
    // stored.
    RODO2OFF = checkField(consentPage, QStringLiteral("RODO2OFF"), {});
    RODO2OWN = checkField(consentPage, QStringLiteral("RODO2OWN"), {});
    Rodo2 = memoField(consentPage, QStringLiteral("Rodo2"), 1000);
    // Hidden, yet still declared in declareFields, so they are loaded and written like any other
    // field.
    for (QWidget* hidden : std::initializer_list<QWidget*>{RODO2OFF, RODO2OWN, Rodo2})
        hidden->hide();

    // --- Layout ---
    auto* addressGrid = new QGridLayout(addressPage);
    addressGrid->addWidget(caption(QStringLiteral("Nazwa"), FullName), 0, 0, Qt::AlignTop);
    addressGrid->addWidget(FullName, 0, 1, 1, 3);
    addPair(addressGrid, 1, 0, QStringLiteral("Adres / ulica"), Street);
    auto* numbers = new QHBoxLayout;
    numbers->addWidget(HouseNr);
    numbers->addWidget(caption(QStringLiteral("Nr lokalu"), ApartNr));
    numbers->addWidget(ApartNr);
    addressGrid->addWidget(caption(QStringLiteral("Nr domu"), HouseNr), 1, 2);
    addressGrid->addLayout(numbers, 1, 3);
    addPair(addressGrid, 2, 0, QStringLiteral("Linia adresu w dokumentach"), Address);
    addPair(addressGrid, 2, 1, QStringLiteral("Kod"), ZIP);
    addPair(addressGrid, 3, 0, QStringLiteral("Miejscowość /Poczta"), City);
    addPair(addressGrid, 3, 1, QStringLiteral("Miejsce wyst. dokumentów"), IssuePlace);
    addPair(addressGrid, 4, 0, QStringLiteral("Województwo"), Province);
    addPair(addressGrid, 4, 1, QStringLiteral("Powiat"), District);
    addPair(addressGrid, 5, 0, QStringLiteral("Gmina"), Community);
    addPair(addressGrid, 6, 0, QStringLiteral("Telefon"), Phone);
    addPair(addressGrid, 6, 1, QStringLiteral("Faks"), Fax);
    addPair(addressGrid, 7, 0, QStringLiteral("E-mail"), Email);
    addPair(addressGrid, 7, 1, QStringLiteral("Adres WWW"), Www);
    addressGrid->setRowStretch(8, 1);
    addressGrid->setColumnStretch(1, 1);
    addressGrid->setColumnStretch(3, 1);

    auto* otherGrid = new QGridLayout(otherPage);
    addPair(otherGrid, 0, 0, QStringLiteral("NIP"), TAXNR);
    addPair(otherGrid, 0, 1, QStringLiteral("Regon"), Regon);
    addPair(otherGrid, 1, 0, QStringLiteral("Urząd Skarbowy"), TaxOffice);
    addPair(otherGrid, 1, 1, QStringLiteral("Nr urzędu Skarbowego"), TaxOfficeNr);
    otherGrid->addWidget(ISVAT, 2, 1);
    otherGrid->addWidget(Personal, 3, 1);
    addPair(otherGrid, 4, 0, QStringLiteral("Imię"), OwnerName);
    addPair(otherGrid, 4, 1, QStringLiteral("Nazwisko"), OwnerSurname);
    addPair(otherGrid, 5, 0, QStringLiteral("Data urodzenia"), BirthDate);
    addPair(otherGrid, 6, 0, QStringLiteral("Określ walutę domyślną"), Curr_Symbol);
    addPair(otherGrid, 7, 0, QStringLiteral("Tekst stopki 1"), Footer1);
    otherGrid->addWidget(Footer1, 7, 1, 1, 3);
    addPair(otherGrid, 8, 0, QStringLiteral("Tekst stopki 2"), Footer2);
    otherGrid->addWidget(Footer2, 8, 1, 1, 3);
    addPair(otherGrid, 9, 0, QStringLiteral("Numer BDO / ZSEIE / inne"), BDO);
    otherGrid->addWidget(BDO, 9, 1, 1, 3);
    otherGrid->setRowStretch(10, 1);
    otherGrid->setColumnStretch(1, 1);
    otherGrid->setColumnStretch(3, 1);

    auto* consentLayout = new QVBoxLayout(consentPage);
    consentLayout->addWidget(RODO1OFF);
    consentLayout->addWidget(RODO1OWN);
    consentLayout->addWidget(Rodo1, 1);
    consentLayout->addWidget(RODO1OWNADD);

    SubPages->addTab(addressPage, QStringLiteral("  Dane adresowe  "));
    SubPages->addTab(otherPage, QStringLiteral("  Pozostałe dane  "));
    SubPages->addTab(consentPage, QStringLiteral("  Przetwarzanie danych osobowych  "));

    auto* top = new QGridLayout;
    top->addWidget(caption(QStringLiteral("Nazwa krótka"), ShortName), 0, 0);
    top->addWidget(ShortName, 0, 1);
    top->addWidget(caption(QStringLiteral("Ścieżka do pliku z Logo"), Logo_path), 1, 0);
    auto* logoRow = new QHBoxLayout;
    logoRow->addWidget(Logo_path, 1);
    logoRow->addWidget(BitBtn2);
    top->addLayout(logoRow, 1, 1);
    auto* note = new QLabel(
        QStringLiteral("(Plik w formacie BMP i rozdzielczości 320x100 pix. Skasuj jeśli ma być nie drukowane)"), this);
    note->setWordWrap(true);
    top->addWidget(note, 2, 1);
    top->addWidget(BitBtn11, 3, 1, Qt::AlignLeft);
    top->addWidget(LogoPreview, 0, 2, 4, 1);
    top->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(SubPages, 1);

    // Must run after every field widget exists, because each binding is given the member pointers
    // and the lambdas use them.
    declareFields();

    // The address line follows what the user types in its parts; a stored
    // line that differs is shown as stored.
    for (QLineEdit* part : {Street, HouseNr, ApartNr})
        connect(part, &QLineEdit::textEdited, this, &CompanyPage::rewriteAddress);
    // Ticking RODO1OFF makes applyConsentSwitches untick RODO1OWN. That toggle fires the slot once
    // more, and by then the state is already consistent.
    connect(RODO1OFF, &QCheckBox::toggled, this, &CompanyPage::applyConsentSwitches);
    connect(RODO1OWN, &QCheckBox::toggled, this, &CompanyPage::applyConsentSwitches);
    // textChanged also fires on setText, so loading a row or choosing a file refreshes the
    // preview.
    connect(Logo_path, &QLineEdit::textChanged, this, &CompanyPage::showLogoPreview);
    connect(BitBtn2, &QPushButton::clicked, this, &CompanyPage::chooseLogo);
    connect(BitBtn11, &QPushButton::clicked, this, &CompanyPage::save);
    // Sets the enabled states for the initial unticked switches before any row is read.
    applyConsentSwitches();
}

CompanyPage::~CompanyPage() = default;

void CompanyPage::declareFields()
{
    using Text = FieldBinder::Text;
    FieldBinder& f = m_fields;
    f.text(ShortName, QStringLiteral("ShortName"), QStringLiteral("sname"), Text::Trimmed);
    f.memo(FullName, QStringLiteral("FullName"), QStringLiteral("fname"));
    f.check(Personal, QStringLiteral("Personal"), QStringLiteral("pers"));
    // The owner is read only for a sole proprietorship; his birth date is
    // stored only then.
    f.text(OwnerName, {}, QStringLiteral("oname"));
    f.text(OwnerSurname, {}, QStringLiteral("osname"));
    // A null is written instead of the date in the box when the company is not a sole
    // proprietorship.
    f.value(QStringLiteral("bdate"),
            [this] { return Personal->isChecked() ? QVariant(BirthDate->date()) : QVariant(); });
    f.text(Address, QStringLiteral("Address"), QStringLiteral("adds"));
    f.text(ZIP, QStringLiteral("ZIP"), QStringLiteral("zip"));
    // One field fills both the town and the post office.
    f.text(City, QStringLiteral("City"), QStringLiteral("city"));
    f.text(City, {}, QStringLiteral("poff"));
    f.text(Province, QStringLiteral("Province"), QStringLiteral("prce"));
    f.text(District, QStringLiteral("District"), QStringLiteral("dist"));
    f.text(Community, QStringLiteral("Community"), QStringLiteral("coty"));
    f.text(Street, QStringLiteral("Street"), QStringLiteral("stet"));
    f.text(HouseNr, QStringLiteral("HouseNr"), QStringLiteral("hnr"));
    f.text(ApartNr, QStringLiteral("ApartNr"), QStringLiteral("anr"));
    f.text(IssuePlace, QStringLiteral("IssuePlace"), QStringLiteral("iple"));
    f.text(Phone, QStringLiteral("Phone"), QStringLiteral("phone"));
    f.text(Fax, QStringLiteral("Fax"), QStringLiteral("fax"));
    f.text(Email, QStringLiteral("Email"), QStringLiteral("mail"));
    // One field fills both web addresses.
    f.text(Www, QStringLiteral("WWW"), QStringLiteral("www"));
    f.text(Www, {}, QStringLiteral("pwww"));
    f.text(TAXNR, QStringLiteral("TAXNR"), QStringLiteral("taxnr"));
    f.text(TaxOffice, QStringLiteral("TaxOffice"), {});
    f.text(TaxOfficeNr, QStringLiteral("TaxOfficeNr"), {});
    // A row without the VAT flag keeps the box's default (ticked).
    f.custom(
        QStringLiteral("ISVAT"), QStringLiteral("isvat"),
        [this](const QVariant& v) {
            // A stored value other than 1 unticks the box; only null leaves it as it was.
            if (!v.isNull())
                ISVAT->setChecked(v.toInt() == 1);
        },
        [this] { return QVariant(ISVAT->isChecked() ? 1 : 0); });
    f.text(Regon, QStringLiteral("Regon"), QStringLiteral("regon"));
    f.listId(Curr_Symbol, QStringLiteral("ID_Curr"), QStringLiteral("curr"));
    f.text(Footer1, QStringLiteral("Footer1"), QStringLiteral("foot1"));
    f.text(Footer2, QStringLiteral("Footer2"), QStringLiteral("foot2"));
    f.text(BDO, QStringLiteral("BDO"), QStringLiteral("bdo"));
    // The consent switches are read in their own order (readCompany).
    f.check(RODO1OFF, {}, QStringLiteral("ro1off"));
    f.check(RODO1OWN, {}, QStringLiteral("ro1own"));
    // The own consent text is written only while RODO1OWN is ticked; otherwise it is written as
    // null.
    f.value(QStringLiteral("rodo1"),
            [this] { return RODO1OWN->isChecked() ? QVariant(Rodo1->toPlainText()) : QVariant(); });
    f.check(RODO1OWNADD, QStringLiteral("RODO1OWNADD"), QStringLiteral("ro1add"));
    f.check(RODO2OFF, QStringLiteral("RODO2OFF"), QStringLiteral("ro2off"));
    f.check(RODO2OWN, QStringLiteral("RODO2OWN"), QStringLiteral("ro2own"));
    // Loaded from RODO2, but written only through the rodo2 value below, which is null unless
    // RODO2OWN is ticked.
    f.memo(Rodo2, QStringLiteral("RODO2"), {});
    f.value(QStringLiteral("rodo2"),
            [this] { return RODO2OWN->isChecked() ? QVariant(Rodo2->toPlainText()) : QVariant(); });
    // The Logo column receives the text of the path field.
    f.text(Logo_path, QStringLiteral("Logo"), QStringLiteral("logo"));
}

void CompanyPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Read again on every show, so a failed earlier read or a change made elsewhere is picked up
    // each time the tab appears.
    readCompany();
}

void CompanyPage::setUsable(bool usable)
{
    // The tab widget holds every sub-page field, so disabling it together with the header widgets
    // locks the whole page.
    for (QWidget* w : std::initializer_list<QWidget*>{ShortName, Logo_path, BitBtn2, BitBtn11, SubPages})
        w->setEnabled(usable);
}

bool CompanyPage::readCompany()
{
    // Until the row has been read, and whenever it cannot be, nothing can be
    // saved: a save would overwrite the stored row with empty fields.
    setUsable(false);
    try {
        // A refused permission returns false before anything is loaded, and the page stays
        // disabled.
        if (!MayConfigure(CompanyDataCode))
            return false;
        db::Query q(&DM().DB_Corvex);
        q.setSql(QStringLiteral("Select * From TypeCurrency Order by CCODE Asc"));
        q.open();
        // The list is rebuilt on every read. "*" with id 0 comes first and stays selected unless
        // the loaded row picks a currency.
        Curr_Symbol->clear();
        Curr_Symbol->addItem(QStringLiteral("*"), 0);
        while (q.next())
            Curr_Symbol->addItem(q.asString(QStringLiteral("CCODE")), q.asInt(QStringLiteral("ID_Curr")));
        q.close();
        Curr_Symbol->setCurrentIndex(0);
        // A count of 1 means only "*" is present, so the currency table returned no rows. Reading
        // goes on anyway.
        if (Curr_Symbol->count() == 1)
            Msg::warning(QStringLiteral("Nie zdefiniowano walut"));

        q.setSql(QStringLiteral("Select * From Company ") + companyWhere());
        q.open();
        if (q.next()) {
            // load fills the bound fields first. The lines after it set the fields that
            // declareFields declared with no column.
            m_fields.load(q);
            // Personal has just been loaded. So the owner fields come from the row only for a sole
            // proprietorship; otherwise they keep what they held.
            if (Personal->isChecked()) {
                OwnerName->setText(q.asString(QStringLiteral("OwnerName")));
                OwnerSurname->setText(q.asString(QStringLiteral("OwnerSurname")));
                const QDate born = q.asDate(QStringLiteral("BirthDate"));
                if (born.isValid())
                    BirthDate->setDate(born);
            }
            // Order matters here: ticking RODO1OFF fires applyConsentSwitches, which unticks
            // RODO1OWN. So RODO1OWN and its text are read only while the switch is off. E.g.
            // RODO1OFF=1 and RODO1OWN=1 show the own-text box unticked and leave its text
            // unloaded.
            if (q.value(QStringLiteral("RODO1OFF")).toInt() == 1) {
                RODO1OFF->setChecked(true);
            } else {
                RODO1OFF->setChecked(false);
                RODO1OWN->setChecked(q.value(QStringLiteral("RODO1OWN")).toInt() == 1);
                if (RODO1OWN->isChecked())
                    Rodo1->setPlainText(q.asString(QStringLiteral("RODO1")));
            }
        }
        q.close();
    } catch (const db::DbError& e) {
        Msg::error(e.text());
        return false;
    }
    // Reached only after a successful read; each early return above leaves the page disabled.
    setUsable(true);
    applyConsentSwitches();
    return true;
}

bool CompanyPage::save()
{
    // E.g. "  Abc  " trims to 3 characters and is refused.
    if (ShortName->text().trimmed().size() < MinShortName) {
        Msg::error(QStringLiteral("Wpisz nazwę krótką, przynajmniej 5 znaków"));
        return false;
    }
    db::Database& base = DM().DB_Corvex;
    try {
        // The check, the insert and the update share one transaction. A DbError thrown anywhere
        // below skips the commit.
        db::Transaction transaction(base);
        db::Query q(&base);
        q.setSql(QStringLiteral("Select ID_Company From Company ") + companyWhere());
        q.open();
        const bool exists = q.next();
        q.close();
        if (!exists) {
            // The new row gets only its id here; the update below fills every other column.
            q.setSql(QStringLiteral("Insert Into Company (ID_Company) Values (1)"));
            q.exec();
        }
        q.setSql(UpdateSql + u' ' + companyWhere());
        m_fields.bind(q);
        q.exec();
        // The update must touch exactly one row. When no row matches the current company id, the
        // thrown error skips the commit and reports that id.
        if (q.rowsAffected() != 1)
            throw db::DbError(
                QStringLiteral("Nie zapisano danych firmy: brak wiersza firmy nr %1.").arg(rt::values().CompanyId));
        transaction.commit();
    } catch (const db::DbError& e) {
        Msg::error(e.text());
        return false;
    }
    Msg::information(QStringLiteral("Zapisano"));
    return true;
}

void CompanyPage::rewriteAddress()
{
    Address->setText(addressLine(Street->text(), HouseNr->text(), ApartNr->text()));
}

void CompanyPage::applyConsentSwitches()
{
    // RODO1OFF takes precedence: it forces RODO1OWN off and locks it. The own text and the
    // add-address switch are usable only while RODO1OWN is ticked.
    if (RODO1OFF->isChecked())
        RODO1OWN->setChecked(false);
    RODO1OWN->setEnabled(!RODO1OFF->isChecked());
    Rodo1->setEnabled(RODO1OWN->isChecked());
    RODO1OWNADD->setEnabled(RODO1OWN->isChecked());
}

void CompanyPage::showLogoPreview()
{
    const QString path = Logo_path->text().trimmed();
    QImageReader reader(path);
    // The reader is built even for an empty path, but read is called only for a non-empty one.
    // Auto-transform applies the orientation stored in the image.
    reader.setAutoTransform(true);
    const QImage image = path.isEmpty() ? QImage() : reader.read();
    // An empty path clears the box. A file that cannot be read shows "Brak podglądu" instead.
    if (image.isNull()) {
        LogoPreview->setPixmap({});
        LogoPreview->setText(path.isEmpty() ? QString() : QStringLiteral("Brak podglądu"));
        return;
    }
    // E.g. a 640x400 image is scaled by the smaller factor, 100/400, to 160x100.
    LogoPreview->setPixmap(
        QPixmap::fromImage(image.scaled(LogoPreviewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void CompanyPage::chooseLogo()
{
    const QString path =
        FileDialog::getOpenFileName(this, QStringLiteral("Wybierz plik z logo"), Logo_path->text(), imageFilter());
    // The dialog opens at the current path. Cancelling returns an empty string and changes
    // nothing.
    if (path.isEmpty())
        return;
    // A path cut to the field's length would name another file.
    if (path.size() > Logo_path->maxLength()) {
        Msg::error(
            QStringLiteral("Ścieżka do pliku z logo jest za długa (najwyżej %1 znaków).").arg(Logo_path->maxLength()));
        return;
    }
    Logo_path->setText(path);
}

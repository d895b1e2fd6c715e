/*
 * Tests the users page of the configuration window and the permission values it stores: captions
 * and limits, the nine permission groups, loading and saving users, refusals, deletion rules, and
 * which windows a user can open afterwards. md5Hex, permissionValue and unscrambleLogin recompute
 * the stored formats on their own, so stored rows are checked against a separate implementation
 * and not against the page's code. UsersPage opens the window with the users page in front and
 * drives it by object names. logIn goes through the real login window, and ModalWatcher closes
 * every modal window it finds while recording which ones opened. Each test builds its own
 * ServiceDb, and init clears the remembered last login first.
 */
#include "admin/configuration.h"
#include "admin/userstab.h"
#include "app/applogin.h"
#include "app/menu.h"
#include "core/runtime.h"
#include "db/datamodule.h"
#include "db/query.h"
#include "people/workers.h"
#include "registers/devices.h"
#include "registers/subjects.h"
#include "services/permissions.h"
#include "tests/services/servicedb.h"
#include "tests/support/listwait.h"
#include "tests/support/modal.h"
#include "ui/messages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

using testsupport::ServiceDb;

namespace {

// These texts are compared whole with what the message boxes received, so they must match the
// program's wording character for character.
const QString NewUserItem = QStringLiteral("Dodaj nowego lub wybierz z listy");
const QString TooShort = QStringLiteral("Nazwa użytkownika lub hasła sa za krótkie");
const QString PasswordsDiffer = QStringLiteral("Podane hasła nie pasuja do siebie!");
const QString AlreadyExists = QStringLiteral("Taki użytkownik już istnieje!");
const QString RenameNeedsPassword = QStringLiteral("Po zmianie nazwy logowania podaj hasło użytkownika (5-50 znaków).");
const QString CannotDeleteSelf = QStringLiteral("Nie możesz usunąć użytkownika, na którego jesteś zalogowany.");
const QString LastAdministrator =
    QStringLiteral("Co najmniej jeden użytkownik musi zachować uprawnienie \"Zarządzanie użytkownikami programu\".");
const QString Saved = QStringLiteral("Zapisano");
const QString NoPermission = QStringLiteral("Nie masz uprawnień do tej funkcji / operacji");
const QString DeleteQuestion = QStringLiteral("Czy na pewno chcesz usunąć te dane?");

// --- The stored formats, written here from their description alone --------

// MD5 of the text as US-ASCII (anything else as '?'), 32 upper-case digits.
QString md5Hex(const QString& text)
{
    // Each character below 128 becomes its byte and any other becomes '?', so two logins that
    // differ only in non-ASCII letters digest alike.
    QByteArray ascii;
    for (const QChar c : text)
        ascii.append(c.unicode() < 128 ? char(c.unicode()) : '?');
    const QByteArray digest = QCryptographicHash::hash(ascii, QCryptographicHash::Md5);
    const QString digits = QStringLiteral("0123456789ABCDEF");
    QString hex;
    for (const char byte : digest) {
        const auto b = static_cast<unsigned char>(byte);
        // High nibble first, in upper case: the byte 0xA5 gives "A5". A 16-byte MD5 digest yields
        // 32 characters.
        hex += digits.at(b >> 4);
        hex += digits.at(b & 0x0F);
    }
    return hex;
}

// The stored value of a permission for user `id` with login name `login`.
QString permissionValue(bool granted, int id, const QString& login)
{
    // Characters at positions 0, 2 and 4 of the login are used. A login shorter than that
    // contributes QChar(0), which md5Hex turns into byte 0; a four-character login, for example,
    // has no position 4.
    const auto at = [&login](int i) { return i < login.size() ? login.at(i) : QChar(0); };
    // The digest input is "OK" or "NO", then the decimal id, then the three login characters with
    // fixed literals between them. A value copied from another user's row therefore fails to
    // match, as choosingAUserLoadsHisFieldsAndTicks and pageNeedsP4OnceSomebodyLoggedIn check.
    return md5Hex((granted ? QStringLiteral("OK") : QStringLiteral("NO")) + QString::number(id) + at(0) +
                  QStringLiteral("k!") + at(2) + QStringLiteral("m#") + at(4) + QStringLiteral("q%"));
}

// Reverses the scrambling of login names with the key "4rmb7!&%2".
QString unscrambleLogin(const QString& stored)
{
    // n is the key's length; k(i) reads the key 1-based, so k(1) is its first character and k(n)
    // its last.
    const QString key = QStringLiteral("4rmb7!&%2");
    const int n = int(key.size());
    const auto k = [&key](int i) { return int(key.at(i - 1).unicode()); };
    // a and b are integer divisions of the first and last key character codes by n; they are the
    // two shifts applied below.
    const int a = k(1) / n;
    const int b = k(n) / n;
    // A prefix is dropped whose length is computed from key characters 2 and 6.
    QString body = stored.mid(k(2) / 7 + k(6) / 3);
    // A suffix is dropped whose length is computed from key characters 4 and n.
    body.chop(k(4) / 5 + k(n));
    QString plain;
    // position counts decoded units from 1 and decides the shift direction for units that have no
    // marker; marker characters do not advance it.
    int position = 1;
    int marker = 0;
    for (int i = 0; i < body.size(); ++i) {
        const int r = body.at(i).unicode();
        // Code 4 stands for a carriage return; it still counts as a unit, so the noise character
        // after it is skipped too.
        if (r == 4) {
            plain += QChar(13);
        } else if (r == 7 || r == 3 || r == 2) {
            marker = r;
            continue;
        } else {
            // After marker 7 the unit is shifted up by b, and after marker 3 down by a. After
            // marker 2 it is kept unchanged, since no branch matches. With no marker, odd
            // positions move down by b and even positions up by a.
            int c = r;
            if (marker == 7)
                c = r + b;
            else if (marker == 3)
                c = r - a;
            else if (marker == 0)
                c = position % 2 ? r - b : r + a;
            plain += QChar(c);
            // A marker applies to one unit only.
            marker = 0;
        }
        ++position;
        // Together with the loop's own ++i, this makes each unit take two characters.
        ++i; // the noise character after each unit
    }
    return plain;
}

// Inclusive range: codes(1, 3) gives P1, P2, P3. When from > to the list is empty.
QStringList codes(int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list << QStringLiteral("P%1").arg(i);
    return list;
}

// --- Driving the page --------------------------------------------------------

// The configuration window with its users page in front.
class UsersPage
{
public:
    // false asks for the full window; firstRunWindowReadsNoUsers and windowKeepsOneSizeOnEveryTab
    // pass true for the window that offers its database page only.
    UsersPage() : window(std::make_unique<Configuration>(nullptr, false))
    {
        // Real mouse clicks on the check boxes need an exposed window; if exposure times out, this
        // only warns and the first click shows the failure.
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("window not exposed");
        page = window->findChild<UsersTab*>(QStringLiteral("UsersTab"));
        show();
    }
    // Brings the page to the front and lets it read the list.
    void show() const
    {
        // Making the page current is what makes it check the permission and read the user list;
        // every visit checks again, as pageNeedsP4OnceSomebodyLoggedIn shows.
        window->pages()->setCurrentWidget(page);
        // Lets the work queued by the page switch run before the size wait below.
        QCoreApplication::processEvents();
        // The window grows to the page once the layouts have run.
        if (!QTest::qWaitFor([this] { return page->width() >= page->sizeHint().width(); }))
            qWarning("page not laid out");
    }

    template <class T = QWidget> T* child(const QString& name) const
    {
        T* c = page->findChild<T*>(name);
        if (!c)
            qFatal("no control %s", qPrintable(name));
        return c;
    }
    // Item 0 is always the new-user entry, and users follow from index 1.
    QComboBox* list() const { return child<QComboBox>(QStringLiteral("AppUsersList")); }
    QStringList listed() const
    {
        QStringList items;
        for (int i = 0; i < list()->count(); ++i)
            items << list()->itemText(i);
        return items;
    }
    // The hidden AppUserId list runs parallel to the visible list by index: "0" for the new-user
    // entry, then each user's ID_Config.
    QStringList ids() const
    {
        auto* ids = child<QComboBox>(QStringLiteral("AppUserId"));
        QStringList items;
        for (int i = 0; i < ids->count(); ++i)
            items << ids->itemText(i);
        return items;
    }
    void choose(const QString& loginName) const
    {
        const int i = list()->findText(loginName);
        // i < 1 rejects both a name that is not found (-1) and the new-user entry at index 0,
        // which is not a user.
        if (i < 1)
            qFatal("%s is not listed", qPrintable(loginName));
        list()->setCurrentIndex(i);
    }
    QString text(const QString& field) const { return child<QLineEdit>(field)->text(); }
    // Types like a user; key clicks know only ASCII.
    void type(const QString& field, const QString& text) const
    {
        auto* e = child<QLineEdit>(field);
        e->setFocus();
        // Select all plus Delete empties the field first, so the typed text replaces the old
        // content and an empty text leaves the field empty.
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        for (const QChar c : text) {
            // ASCII goes through real key clicks and so through maxLength and the edit signals.
            // Other characters are inserted directly, because key clicks cannot carry them.
            if (c.unicode() < 128)
                QTest::keyClick(e, char(c.unicode()));
            else
                e->insert(QString(c));
        }
    }
    // Sets the login, the password and the repeated password, in that order, each by typing.
    void fill(const QString& login, const QString& password, const QString& repeated) const
    {
        type(QStringLiteral("AppUser_USERNAME"), login);
        type(QStringLiteral("AppUser_PASSOWRD"), password);
        type(QStringLiteral("AppUser_RePASSOWRD"), repeated);
    }
    QStringList ticked() const
    {
        QStringList on;
        for (QCheckBox* b : page->findChildren<QCheckBox*>())
            if (b->isChecked())
                on << b->objectName();
        // Sorts by the number after 'P', so P9 comes before P10, whereas a plain string sort would
        // put P10 first.
        std::sort(on.begin(), on.end(),
                  [](const QString& x, const QString& y) { return x.mid(1).toInt() < y.mid(1).toInt(); });
        return on;
    }
    // Clicks the boxes whose state differs, so that exactly `on` is ticked.
    void tickExactly(const QStringList& on) const
    {
        // Clicks only the boxes whose state is wrong, each with a real mouse click, so the page
        // reacts as it would to a user; boxes already right are left untouched.
        for (QCheckBox* b : page->findChildren<QCheckBox*>())
            if (b->isChecked() != on.contains(b->objectName()))
                QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
    }
    void click(const QString& name) const { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
    void save() const { click(QStringLiteral("SaveAppUser")); }
    // The page counts as usable only when the login field, the save button and the first
    // permission group are all enabled.
    bool usable() const
    {
        return child(QStringLiteral("AppUser_USERNAME"))->isEnabled() &&
               child(QStringLiteral("SaveAppUser"))->isEnabled() && child(QStringLiteral("GroupPanel1"))->isEnabled();
    }

    std::unique_ptr<Configuration> window;
    UsersTab* page = nullptr;
};

// Logs in through the real login window.
bool logIn(const QString& name, const QString& password)
{
    Msg::Script boxes; // a refused login says so and stays open until closed
    // The handler fills the login window's name and password fields and presses its log-in button
    // once the window is shown.
    testsupport::whenShown<AppLogin>([name, password](AppLogin& w) {
        w.findChild<QLineEdit*>(QStringLiteral("USERNAME"))->setText(name);
        w.findChild<QLineEdit*>(QStringLiteral("PASSOWRD"))->setText(password);
        w.findChild<QPushButton*>(QStringLiteral("LogBtn"))->click();
    });
    // Returns RunLogin's result: true when the name and password were accepted, false for a
    // refused login.
    return RunLogin(nullptr);
}

// Every Config row in id order, each as its full list of column values. Comparing the lists from
// before and after an action shows that the action wrote nothing.
QList<QVariantList> configRows(ServiceDb& sdb)
{
    db::Query q(&sdb.base());
    q.setSql(QStringLiteral("Select * From Config Order By ID_Config"));
    q.open();
    QList<QVariantList> rows;
    while (q.next())
        rows.append(QVariantList(q.row().cbegin(), q.row().cend()));
    return rows;
}

QVariantHash configRow(ServiceDb& sdb, int id)
{
    db::Query q(&sdb.base());
    q.setSql(QStringLiteral("Select * From Config Where ID_Config=:id"));
    q.bind(QStringLiteral("id"), id);
    q.open();
    QVariantHash row;
    // An empty hash means there is no such row, which the deletion tests rely on. Keys are
    // upper-cased, so lookups do not depend on the case the driver reports.
    if (q.next())
        for (const QString& f : q.fieldNames())
            row.insert(f.toUpper(), q.value(f));
    return row;
}

QStringList grantedCodes()
{
    QStringList on;
    // Asks HasPermission about every code from P1 to P100 for the user now logged in, and returns
    // the granted ones in numeric order.
    for (int i = 1; i <= 100; ++i)
        if (HasPermission(QStringLiteral("P%1").arg(i)))
            on << QStringLiteral("P%1").arg(i);
    return on;
}

// Closes every modal window that opens, remembering its object name (and,
// for the configuration window, whether its users page listed the users).
class ModalWatcher : public QObject
{
public:
    ModalWatcher()
    {
        // Every 10 ms the timer looks for the active modal widget and closes it, so a test never
        // blocks inside a window opened by the code under test.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w)
                return;
            // Before closing a configuration window, the watcher brings its users page forward and
            // counts the listed users, leaving out the new-user entry; 0 then means the page
            // refused and read no users.
            if (auto* config = qobject_cast<Configuration*>(w)) {
                auto* users = config->findChild<UsersTab*>(QStringLiteral("UsersTab"));
                config->pages()->setCurrentWidget(users);
                QCoreApplication::processEvents();
                usersListed = users->findChild<QComboBox*>(QStringLiteral("AppUsersList"))->count() - 1;
            }
            opened << w->objectName();
            // Dialogs are rejected so that exec returns; any other modal widget is simply closed.
            if (auto* d = qobject_cast<QDialog*>(w))
                d->done(QDialog::Rejected);
            else
                w->close();
        });
        m_timer.start(10);
    }
    QStringList opened;
    // Stays -1 until a configuration window has been seen.
    int usersListed = -1;

private:
    QTimer m_timer;
};

} // namespace

class TestUsers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }
    // Removes the remembered last login from the application's settings, so a login in one test
    // cannot prefill the login window in the next.
    void init() { QSettings(QStringLiteral("Taldrin"), QStringLiteral("Orvento")).remove(QStringLiteral("LastLogin")); }

    void fieldsHaveTheirCaptionsAndLimits_data();
    void fieldsHaveTheirCaptionsAndLimits();
    void nineGroupsInOrderWithEveryCodeBox();
    void setAllAndClearAllActOnTheirGroupOnly();
    void listShowsPlainLoginNames();
    void personFindTakesTheNameOfAPickedWorker();
    void choosingAUserLoadsHisFieldsAndTicks();

    void newUserWithOnlyP46OpensSubjectsAndNothingElse();
    void savedUserReadsBackWithIndependentDigestAndScrambling();
    void savingWithEmptyPasswordKeepsPassword();
    void refusedSavesWriteNothing_data();
    void refusedSavesWriteNothing();
    void renamedUserKeepsHisPermissions();
    void failedSaveLeavesNoHalfWrittenUser();
    void administratorGrantsHimselfP40ToP89AndOpensEveryWindow();

    void deleteAsksThenRemoves();
    void deleteRefusesSelfAndLastAdministrator_data();
    void deleteRefusesSelfAndLastAdministrator();
    void lastAdministratorKeepsP4();

    void pageNeedsP4OnceSomebodyLoggedIn_data();
    void pageNeedsP4OnceSomebodyLoggedIn();
    void permissionLostWhileOpenRefusesTheSave();
    void firstRunWindowReadsNoUsers();
    void windowKeepsOneSizeOnEveryTab();
    void settingsPagesNeedTheirCodes_data();
    void settingsPagesNeedTheirCodes();
};

// hidden means the field echoes in password mode; limit is the expected maxLength.
void TestUsers::fieldsHaveTheirCaptionsAndLimits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("login") << "AppUser_USERNAME"
                           << "Nazwa logowania użytkownika (5-50 znaków)" << 50 << false;
    QTest::newRow("full name") << "AppUser_FULLNAME"
                               << "Nazwa użytkownika do dokumentów" << 150 << false;
    QTest::newRow("password") << "AppUser_PASSOWRD"
                              << "Hasło (5-50 znaków)" << 50 << true;
    QTest::newRow("repeat") << "AppUser_RePASSOWRD"
                            << "Powtórz hasło" << 50 << true;
    QTest::newRow("e-mail") << "AppUser_EMAIL"
                            << "Adres e-mail" << 150 << false;
}

void TestUsers::fieldsHaveTheirCaptionsAndLimits()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, limit);
    QFETCH(bool, hidden);
    ServiceDb sdb;
    UsersPage p;
    // The tab caption is compared with its surrounding spaces.
    QCOMPARE(p.window->pages()->tabText(p.window->pages()->indexOf(p.page)),
             QStringLiteral("  Użytkownicy programu  "));
    auto* field = p.child<QLineEdit>(name);
    QCOMPARE(field->maxLength(), limit);
    QCOMPARE(field->echoMode(), hidden ? QLineEdit::Password : QLineEdit::Normal);
    QStringList captions;
    for (QLabel* l : p.page->findChildren<QLabel*>())
        if (l->buddy() == field)
            captions << l->text();
    // Exactly one label has this field as its buddy.
    QCOMPARE(captions, QStringList{caption});
    QVERIFY(field->isVisible());

    // The list, the hidden id list and the commands.
    QCOMPARE(p.list()->itemText(0), NewUserItem);
    // The id list exists but is never shown.
    QVERIFY(!p.child(QStringLiteral("AppUserId"))->isVisible());
    QCOMPARE(p.child<QPushButton>(QStringLiteral("SaveAppUser"))->text(), QStringLiteral("Zapisz"));
    QCOMPARE(p.child<QPushButton>(QStringLiteral("DelAppUser"))->text(), QStringLiteral("Usuń"));
    QVERIFY(p.child(QStringLiteral("PersonFind"))->isEnabled());
}

void TestUsers::personFindTakesTheNameOfAPickedWorker()
{
    ServiceDb sdb;
    // One worker and one instructor are inserted; the picker must list only the worker.
    sdb.exec(u"Insert Into PERSONS (PNAME,PSURNAME,WORKER) Values ('Wanda','Pracownica',1)"_qs);
    sdb.exec(u"Insert Into PERSONS (PNAME,PSURNAME,INSTRUCTOR) Values ('Igor','Instruktor',1)"_qs);
    const int wanda = sdb.scalar(u"Select ID_PERSONS From PERSONS Where PNAME='Wanda'"_qs).toInt();
    UsersPage p;
    Msg::Script boxes;
    auto* fullName = p.child<QLineEdit>(QStringLiteral("AppUser_FULLNAME"));
    fullName->setText(u"Było"_qs);
    // Leaving the staff list without a pick changes nothing.
    testsupport::whenShown<Workers>([](Workers& w) {
        // The picker closes with its exit command and no row picked.
        QVERIFY(testsupport::settled(w));
        w.command(u"ExitBtn"_qs)->trigger();
    });
    QTest::mouseClick(p.child<QToolButton>(QStringLiteral("PersonFind")), Qt::LeftButton);
    // Leaving without a pick keeps the typed full name.
    QCOMPARE(fullName->text(), u"Było"_qs);
    // The picker lists workers only.
    int listed = -1;
    testsupport::whenShown<Workers>([&](Workers& w) {
        QVERIFY(testsupport::settled(w));
        // Only the worker is listed, out of the two persons inserted.
        listed = w.model()->rowCount();
        QVERIFY(w.locate(wanda));
        w.command(u"GetBtn"_qs)->trigger();
    });
    QTest::mouseClick(p.child<QToolButton>(QStringLiteral("PersonFind")), Qt::LeftButton);
    QCOMPARE(listed, 1);
    // Picking fills the full name with the first name and surname joined by one space.
    QCOMPARE(fullName->text(), u"Wanda Pracownica"_qs);
    QVERIFY(boxes.shown.isEmpty());
}

void TestUsers::nineGroupsInOrderWithEveryCodeBox()
{
    ServiceDb sdb;
    UsersPage p;
    // The expected order of the GroupPanel1 to GroupPanel9 titles and of the codes in each. The
    // counts 4, 6, 7, 5, 9, 10, 8, 5 and 10 add up to 64.
    const QList<QPair<QString, QStringList>> groups = {
        {u"Zadania"_qs, codes(86, 89)},
        {u"Płatności"_qs, codes(80, 85)},
        {u"Kartoteki magazynu"_qs, codes(70, 76)},
        {u"Urządzenia"_qs, codes(60, 64)},
        {u"Pracownicy / wykładowcy / studenci"_qs, codes(50, 58)},
        {u"Szkolenia"_qs, codes(40, 49)},
        {u"Dokumenty sprzedaży"_qs, codes(30, 37)},
        {u"Kontrahenci"_qs, codes(21, 25)},
        {u"Uprawnienia do ustawień programu"_qs, codes(1, 10)},
    };
    int boxes = 0;
    for (int g = 0; g < groups.size(); ++g) {
        auto* panel = p.child<QGroupBox>(QStringLiteral("GroupPanel%1").arg(g + 1));
        QCOMPARE(panel->title(), groups[g].first);
        QStringList inPanel;
        // findChildren returns the boxes in creation order, which is therefore the order checked
        // against the list.
        for (QCheckBox* b : panel->findChildren<QCheckBox*>()) {
            inPanel << b->objectName();
            // Every caption is shown whole.
            QVERIFY2(b->isVisible() && b->width() >= b->sizeHint().width(), qPrintable(b->objectName()));
        }
        QCOMPARE(inPanel, groups[g].second);
        boxes += int(inPanel.size());
    }
    QCOMPARE(boxes, 64);
    QCOMPARE(p.page->findChildren<QCheckBox*>().size(), 64);
    // The page fits on an ordinary office screen.
    const QSize withUsers = p.window->size();
    // The width and height bounds apply to the window as shown with the users page in front.
    QVERIFY2(withUsers.height() <= 850 && withUsers.width() <= 1400,
             qPrintable(QStringLiteral("%1 x %2").arg(withUsers.width()).arg(withUsers.height())));
    const struct
    {
        const char* code;
        const char* caption;
    } samples[] = {
        {"P4", "Zarządzanie użytkownikami programu"},
        {"P9", "- - -"},
        {"P22", "Edycja kontahentów"},
        {"P35", "Edycja / Usuwanie spłat dokumentów sprzedaży"},
        {"P44", "Otwieranie szkoleń zamknietych"},
        {"P51", "Dostep do listy studentów"},
        {"P75", "Analiza zukupu / sprzedaży kartoteki magazynu"},
        {"P86", "Dostęp zadań"},
    };
    // Sample captions, compared exactly as the boxes carry them.
    for (const auto& s : samples)
        QCOMPARE(p.child<QCheckBox>(QString::fromLatin1(s.code))->text(), QString::fromUtf8(s.caption));
}

void TestUsers::setAllAndClearAllActOnTheirGroupOnly()
{
    ServiceDb sdb;
    UsersPage p;
    p.tickExactly({u"P1"_qs, u"P87"_qs});
    // SetAll6 ticks the whole Szkolenia group, P40 to P49, and leaves P1 and P87 alone.
    p.click(QStringLiteral("SetAll6")); // Szkolenia
    QCOMPARE(p.ticked(), QStringList{u"P1"_qs} + codes(40, 49) + QStringList{u"P87"_qs});
    // ClearAll1 clears the Zadania group, P86 to P89, which removes P87 only.
    p.click(QStringLiteral("ClearAll1")); // Zadania
    QCOMPARE(p.ticked(), QStringList{u"P1"_qs} + codes(40, 49));
    p.click(QStringLiteral("ClearAll6"));
    p.click(QStringLiteral("SetAll9")); // program settings
    // ClearAll6 has removed P40 to P49, and SetAll9 ticks P1 to P10, including the P1 that was
    // already ticked.
    QCOMPARE(p.ticked(), codes(1, 10));
}

void TestUsers::listShowsPlainLoginNames()
{
    ServiceDb sdb;
    // Ids 7 and 3 are added out of order, and one of the login names has non-ASCII letters.
    sdb.addUser(7, QStringLiteral("Łucja.Żak"), QStringLiteral("haslo1"), {});
    sdb.addUser(3, QStringLiteral("marta"), QStringLiteral("haslo1"), {});
    // The column holds scrambled text, never the name itself.
    QVERIFY(!sdb.scalar(u"Select Username From Config Where ID_Config=3"_qs).toString().contains(u"marta"_qs));
    UsersPage p;
    QStringList expected{NewUserItem};
    QStringList ids{u"0"_qs};
    // The expected list is read with the same query and no ORDER BY, so it follows whatever order
    // the server returns, as the page's list does.
    db::Query q(&sdb.base());
    q.setSql(QStringLiteral("Select ID_Config, Username From Config"));
    q.open();
    while (q.next()) {
        expected << unscrambleLogin(q.asString(u"Username"_qs));
        ids << q.asString(u"ID_Config"_qs);
    }
    QCOMPARE(p.listed(), expected);
    // The hidden ids line up with the names index by index.
    QCOMPARE(p.ids(), ids);
    // Comparing as a set checks which names appear, independently of their order.
    QCOMPARE(QSet<QString>(expected.cbegin(), expected.cend()),
             (QSet<QString>{NewUserItem, u"kestr"_qs, u"Łucja.Żak"_qs, u"marta"_qs}));
    QCOMPARE(p.list()->currentIndex(), 0);
}

void TestUsers::choosingAUserLoadsHisFieldsAndTicks()
{
    ServiceDb sdb;
    sdb.addUser(2, QStringLiteral("marta"), QStringLiteral("haslo1"), {u"P46"_qs, u"P51"_qs, u"P89"_qs});
    sdb.exec(u"Update Config Set FullName='Marta Nowak', EMAIL='marta@firma.pl' Where ID_Config=2"_qs);
    // A value copied from another user's row grants nothing.
    sdb.exec(u"Update Config Set P47=:v Where ID_Config=2"_qs, {{u"v"_qs, permissionValue(true, 1, u"kestr"_qs)}});
    UsersPage p;
    // A password typed before choosing a user must be cleared when a user is chosen.
    p.type(QStringLiteral("AppUser_PASSOWRD"), QStringLiteral("zzz"));
    p.choose(QStringLiteral("marta"));
    QCOMPARE(p.text(u"AppUser_USERNAME"_qs), QStringLiteral("marta"));
    QCOMPARE(p.text(u"AppUser_FULLNAME"_qs), QStringLiteral("Marta Nowak"));
    QCOMPARE(p.text(u"AppUser_EMAIL"_qs), QStringLiteral("marta@firma.pl"));
    QCOMPARE(p.text(u"AppUser_PASSOWRD"_qs), QString());
    QCOMPARE(p.ticked(), (QStringList{u"P46"_qs, u"P51"_qs, u"P89"_qs}));
    QCOMPARE(p.child<QComboBox>(u"AppUserId"_qs)->currentText(), QStringLiteral("2"));

    // Switching to the administrator replaces both the fields and the ticks.
    p.choose(QStringLiteral("kestr"));
    QCOMPARE(p.ticked(), codes(1, 10));
    QCOMPARE(p.text(u"AppUser_FULLNAME"_qs), QStringLiteral("Administrator"));
    // Going back to the new-user entry empties the fields and clears every box.
    p.list()->setCurrentIndex(0);
    QCOMPARE(p.text(u"AppUser_USERNAME"_qs), QString());
    QCOMPARE(p.ticked(), QStringList());
}

void TestUsers::newUserWithOnlyP46OpensSubjectsAndNothingElse()
{
    ServiceDb sdb;
    // A subject and a device exist, so that the edit, delete and history commands have a row to
    // act on.
    sdb.exec(u"Insert Into Subjects (Id_Sub,SubName) Values (1,'Rysunek')"_qs);
    sdb.exec(u"Insert Into Device (ID_CUSTOMER,BRAND,SERIAL) Values (0,'HP','ABC')"_qs);
    {
        UsersPage p;
        Msg::Script boxes;
        p.fill(QStringLiteral("jan.nowak"), QStringLiteral("tajne1"), QStringLiteral("tajne1"));
        p.type(QStringLiteral("AppUser_FULLNAME"), QStringLiteral("Jan Nowak"));
        p.tickExactly({u"P46"_qs});
        p.save();
        // A successful save shows a single Information box.
        QCOMPARE(boxes.texts(), QStringList{Saved});
        QVERIFY(boxes.shown.first().kind == Msg::Kind::Information);
        // Cleared, and the list read again.
        QCOMPARE(p.listed(), (QStringList{NewUserItem, u"kestr"_qs, u"jan.nowak"_qs}));
        QCOMPARE(p.list()->currentIndex(), 0);
        QCOMPARE(p.text(u"AppUser_USERNAME"_qs), QString());
        QCOMPARE(p.ticked(), QStringList());
    }
    // The new user gets id 2, one above the administrator's id 1.
    QCOMPARE(configRow(sdb, 2).value(u"FULLNAME"_qs).toString(), QStringLiteral("Jan Nowak"));

    QVERIFY(logIn(QStringLiteral("jan.nowak"), QStringLiteral("tajne1")));
    QCOMPARE(rt::values().CurrentUserId, 2);
    QCOMPARE(grantedCodes(), QStringList{u"P46"_qs});

    Menu menu;
    Msg::Script boxes;
    // From here on, every modal window is recorded and closed, so a guarded command that wrongly
    // opened a window would show up in opened.
    ModalWatcher modals;
    menu.findChild<QAction*>(u"ProductsBtn"_qs)->trigger();
    auto* subjects = qobject_cast<Subjects*>(menu.moduleWindow(u"Subjects"_qs));
    QVERIFY(subjects);
    // reload() is called directly because the list window is not shown.
    subjects->reload(); // the main window itself is not shown here
    QVERIFY(testsupport::settled(*subjects));
    QVERIFY(boxes.shown.isEmpty());
    // The devices list opens with no permission check, so it gives access to device commands this
    // user may not run.
    menu.findChild<QAction*>(u"DevicesBtn"_qs)->trigger(); // opens without a test
    auto* devices = qobject_cast<Devices*>(menu.moduleWindow(u"Devices"_qs));
    QVERIFY(devices);
    devices->reload();
    QVERIFY(testsupport::settled(*devices));

    const QList<QPair<QString, std::function<void()>>> guarded = {
        {u"history of all operations (P5)"_qs, [&] { menu.findChild<QAction*>(u"HistoryItem"_qs)->trigger(); }},
        {u"new subject (P47)"_qs, [&] { subjects->command(u"AddBtn"_qs)->trigger(); }},
        {u"edit subject (P48)"_qs, [&] { subjects->command(u"EditBtn"_qs)->trigger(); }},
        {u"delete subject (P49)"_qs, [&] { subjects->command(u"DelBtn"_qs)->trigger(); }},
        {u"subject row history (P6)"_qs, [&] { subjects->command(u"HistoryItem"_qs)->trigger(); }},
        {u"new device (P61)"_qs, [&] { devices->command(u"AddBtn"_qs)->trigger(); }},
        {u"similar device (P61)"_qs, [&] { devices->command(u"SimilarItem"_qs)->trigger(); }},
        {u"edit device (P62)"_qs, [&] { devices->command(u"EditBtn"_qs)->trigger(); }},
        {u"delete device (P63)"_qs, [&] { devices->command(u"DelBtn"_qs)->trigger(); }},
        {u"device row history (P6)"_qs, [&] { devices->command(u"HistoryItem"_qs)->trigger(); }},
    };
    for (const auto& [what, run] : guarded) {
        boxes.clear();
        run();
        // Waits 30 ms of real time, several of the watcher's 10 ms ticks, so that any window a
        // command opened is caught before the check.
        QTest::qWait(30);
        // Each guarded command must show exactly the refusal and nothing else.
        QVERIFY2(boxes.texts() == QStringList{NoPermission}, qPrintable(what + u": "_qs + boxes.texts().join(u"|"_qs)));
        QVERIFY2(modals.opened.isEmpty(), qPrintable(what + u" opened "_qs + modals.opened.join(u","_qs)));
    }
    // The configuration window opens, but its database page (P1) and users
    // page (P4) refuse and show nothing.
    boxes.clear();
    menu.findChild<QAction*>(u"ConfigItem"_qs)->trigger();
    QCOMPARE(modals.opened, QStringList{u"Configuration"_qs});
    // The users page refused, so it listed nobody.
    QCOMPARE(modals.usersListed, 0);
    // Two refusals: one from the database page when the window opens, one from the users page when
    // the watcher brings it forward.
    QCOMPARE(boxes.texts(), (QStringList{NoPermission, NoPermission}));
    // The row counts show the refused commands did not add or delete anything either.
    QCOMPARE(sdb.scalar(u"Select Count(*) From Subjects"_qs).toInt(), 1);
    QCOMPARE(sdb.scalar(u"Select Count(*) From Device"_qs).toInt(), 1);
}

void TestUsers::savedUserReadsBackWithIndependentDigestAndScrambling()
{
    ServiceDb sdb;
    // The default administrator's password, digested by an outside tool.
    QCOMPARE(configRow(sdb, 1).value(u"PASSWORD"_qs).toString(), QStringLiteral("C82F41E1DC4C559333B1A5B79DAA696F"));
    // User 5 exists with a value in P95, a column that has no box, so the new user's id and the
    // leaving alone of other rows can both be checked.
    sdb.addUser(5, QStringLiteral("marta"), QStringLiteral("haslo1"), {});
    sdb.exec(u"Update Config Set P95='obce' Where ID_Config=5"_qs);
    const QString login = QStringLiteral("Łucja.Żak");
    const QStringList granted{u"P1"_qs, u"P4"_qs, u"P46"_qs, u"P58"_qs, u"P89"_qs};
    {
        UsersPage p;
        Msg::Script boxes;
        p.fill(login, QStringLiteral("tajne1"), QStringLiteral("tajne1"));
        p.type(QStringLiteral("AppUser_EMAIL"), QStringLiteral("lucja@firma.pl"));
        p.tickExactly(granted);
        p.save();
        QCOMPARE(boxes.texts(), QStringList{Saved});
    }
    // Maximum + 1.
    const QVariantHash row = configRow(sdb, 6);
    // The new user got id 6, one above the highest existing id 5.
    QVERIFY(!row.isEmpty());
    QCOMPARE(unscrambleLogin(row.value(u"USERNAME"_qs).toString()), login);
    // The password digest is md5Hex of the login followed by the password; the non-ASCII letters
    // of this login digest as '?'.
    QCOMPARE(row.value(u"PASSWORD"_qs).toString(), md5Hex(login + u"tajne1"_qs));
    // A fixed expected digest also checks md5Hex itself.
    QCOMPARE(row.value(u"PASSWORD"_qs).toString(), QStringLiteral("839A90BCC83D4087B82BCD98953FB1F9"));
    QCOMPARE(row.value(u"EMAIL"_qs).toString(), QStringLiteral("lucja@firma.pl"));
    // The full name was never typed and is stored as an empty string.
    QCOMPARE(row.value(u"FULLNAME"_qs).toString(), QString());
    int boxes = 0;
    for (int i = 1; i <= 100; ++i) {
        const QString code = QStringLiteral("P%1").arg(i);
        const QVariant stored = row.value(code);
        // These ranges are the nine groups' codes: 1–10, 21–25, 30–37, 40–58 (two groups), 60–64,
        // 70–76 and 80–89.
        const bool hasBox = (i <= 10) || (i >= 21 && i <= 25) || (i >= 30 && i <= 37) || (i >= 40 && i <= 58) ||
                            (i >= 60 && i <= 64) || (i >= 70 && i <= 76) || (i >= 80 && i <= 89);
        if (hasBox) {
            ++boxes;
            // Every code with a box is written, granted or not, so an unticked box stores the "NO"
            // value rather than NULL.
            QCOMPARE(stored.toString(), permissionValue(granted.contains(code), 6, login));
        } else {
            // Codes without a box must stay NULL for a new user.
            QVERIFY2(stored.isNull(), qPrintable(code));
        }
    }
    QCOMPARE(boxes, 64);
    // The other user's row is left alone.
    QCOMPARE(configRow(sdb, 5).value(u"P95"_qs).toString(), QStringLiteral("obce"));

    QVERIFY(logIn(login, QStringLiteral("tajne1")));
    QCOMPARE(grantedCodes(), granted);
}

void TestUsers::savingWithEmptyPasswordKeepsPassword()
{
    ServiceDb sdb;
    sdb.addUser(2, QStringLiteral("marta"), QStringLiteral("haslo1"), {u"P46"_qs});
    // P11, which has no box, and P95 get values that are not permission values, to see which
    // columns a save writes.
    sdb.exec(u"Update Config Set P95='obce', P11='stare' Where ID_Config=2"_qs);
    const QString password = configRow(sdb, 2).value(u"PASSWORD"_qs).toString();
    {
        UsersPage p;
        Msg::Script boxes;
        // Choosing the user and saving with the password fields empty keeps the stored digest.
        p.choose(QStringLiteral("marta"));
        p.type(QStringLiteral("AppUser_FULLNAME"), QStringLiteral("Marta Kowalska"));
        p.tickExactly({u"P46"_qs, u"P51"_qs});
        p.save();
        QCOMPARE(boxes.texts(), QStringList{Saved});
    }
    const QVariantHash row = configRow(sdb, 2);
    QCOMPARE(row.value(u"PASSWORD"_qs).toString(), password);
    QCOMPARE(row.value(u"FULLNAME"_qs).toString(), QStringLiteral("Marta Kowalska"));
    // P11 is set to NULL by the save, while P95, beyond the codes the save writes, keeps its
    // value.
    QVERIFY(row.value(u"P11"_qs).isNull());                            // no box: cleared
    QCOMPARE(row.value(u"P95"_qs).toString(), QStringLiteral("obce")); // never written
    // Still two rows: saving a chosen user updates it instead of inserting.
    QCOMPARE(sdb.scalar(u"Select Count(*) From Config"_qs).toInt(), 2);
    // The old password still logs in, and the granted codes are now the two newly ticked ones.
    QVERIFY(logIn(QStringLiteral("marta"), QStringLiteral("haslo1")));
    QCOMPARE(grantedCodes(), (QStringList{u"P46"_qs, u"P51"_qs}));
}

void TestUsers::refusedSavesWriteNothing_data()
{
    // An empty user means the row starts from the new-user entry; otherwise that user is chosen
    // first.
    QTest::addColumn<QString>("user"); // "" for a new user
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("repeated");
    QTest::addColumn<QString>("message");
    QTest::newRow("short login") << ""
                                 << "abcd"
                                 << "tajne1"
                                 << "tajne1" << TooShort;
    // Blanks are trimmed before the length check: "  abc  " has 7 characters but only 3 after
    // trimming, so it is too short.
    QTest::newRow("blanks around a short login") << ""
                                                 << "  abc  "
                                                 << "tajne1"
                                                 << "tajne1" << TooShort;
    QTest::newRow("short password") << ""
                                    << "nowy.user"
                                    << "abcd"
                                    << "abcd" << TooShort;
    QTest::newRow("blanks around a short password") << ""
                                                    << "nowy.user"
                                                    << " abc  "
                                                    << " abc  " << TooShort;
    QTest::newRow("passwords differ") << ""
                                      << "nowy.user"
                                      << "tajne1"
                                      << "tajne2" << PasswordsDiffer;
    QTest::newRow("listed login name") << ""
                                       << "marta"
                                       << "tajne1"
                                       << "tajne1" << AlreadyExists;
    QTest::newRow("new user without password") << ""
                                               << "nowy.user"
                                               << ""
                                               << "" << TooShort;
    // An empty password with a non-empty repeat is reported as too short, not as a mismatch, so
    // the length check comes first.
    QTest::newRow("password typed only once") << ""
                                              << "nowy.user"
                                              << ""
                                              << "tajne1" << TooShort;
    // For an existing user, a password that is typed must still meet the length rule.
    QTest::newRow("existing: short password") << "marta"
                                              << "marta"
                                              << "abc"
                                              << "abc" << TooShort;
    QTest::newRow("existing: passwords differ") << "marta"
                                                << "marta"
                                                << "tajne1"
                                                << "tajne" << PasswordsDiffer;
    QTest::newRow("existing: another user's name") << "marta"
                                                   << "kestr"
                                                   << "tajne1"
                                                   << "tajne1" << AlreadyExists;
    // Renaming an existing user requires a new password, because the stored digest covers the
    // login name.
    QTest::newRow("existing: renamed without password") << "marta"
                                                        << "martyna"
                                                        << ""
                                                        << "" << RenameNeedsPassword;
}

void TestUsers::refusedSavesWriteNothing()
{
    QFETCH(QString, user);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, repeated);
    QFETCH(QString, message);
    ServiceDb sdb;
    sdb.addUser(2, QStringLiteral("marta"), QStringLiteral("haslo1"), {u"P46"_qs});
    // All Config rows are captured before the save, to prove afterwards that nothing was written.
    const QList<QVariantList> before = configRows(sdb);
    UsersPage p;
    if (!user.isEmpty())
        p.choose(user);
    p.fill(login, password, repeated);
    p.tickExactly({u"P46"_qs, u"P47"_qs});
    Msg::Script boxes;
    p.save();
    QCOMPARE(boxes.texts(), QStringList{message});
    // Refusals of this kind come as a Plain box, not as a Warning or an Error.
    QVERIFY(boxes.shown.first().kind == Msg::Kind::Plain);
    QCOMPARE(configRows(sdb), before);
    // The fields stay as they are.
    QCOMPARE(p.text(u"AppUser_USERNAME"_qs), login);
    QCOMPARE(p.text(u"AppUser_PASSOWRD"_qs), password);
    // Refused saves keep the ticks as they were, as well as the fields.
    QCOMPARE(p.ticked(), (QStringList{u"P46"_qs, u"P47"_qs}));
}

void TestUsers::renamedUserKeepsHisPermissions()
{
    ServiceDb sdb;
    sdb.addUser(2, QStringLiteral("marta"), QStringLiteral("haslo1"), {u"P46"_qs, u"P51"_qs});
    {
        UsersPage p;
        Msg::Script boxes;
        p.choose(QStringLiteral("marta"));
        QCOMPARE(p.ticked(), (QStringList{u"P46"_qs, u"P51"_qs}));
        // The rename comes with a new password, so it is allowed.
        p.fill(QStringLiteral("martyna"), QStringLiteral("nowe12"), QStringLiteral("nowe12"));
        p.save();
        QCOMPARE(boxes.texts(), QStringList{Saved});
        QCOMPARE(p.listed(), (QStringList{NewUserItem, u"kestr"_qs, u"martyna"_qs}));
        p.choose(QStringLiteral("martyna"));
        QCOMPARE(p.ticked(), (QStringList{u"P46"_qs, u"P51"_qs}));
    }
    // The values are bound to the new name.
    QCOMPARE(configRow(sdb, 2).value(u"P46"_qs).toString(), permissionValue(true, 2, u"martyna"_qs));
    // The old name no longer logs in, and the new name logs in as the same id 2 with the same
    // codes.
    QVERIFY(!logIn(QStringLiteral("marta"), QStringLiteral("haslo1")));
    QVERIFY(logIn(QStringLiteral("martyna"), QStringLiteral("nowe12")));
    QCOMPARE(rt::values().CurrentUserId, 2);
    QCOMPARE(grantedCodes(), (QStringList{u"P46"_qs, u"P51"_qs}));
}

void TestUsers::failedSaveLeavesNoHalfWrittenUser()
{
    ServiceDb sdb;
    sdb.exec(u"CREATE EXCEPTION USER_SAVE_FAILED 'Zapis przerwany przez serwer'"_qs);
    // The trigger fires only BEFORE UPDATE, yet the user saved below is new, so the failure comes
    // from an update of the row the save has just inserted.
    sdb.exec(u"CREATE TRIGGER CONFIG_FAILS FOR CONFIG BEFORE UPDATE AS BEGIN "
             "IF (NEW.FULLNAME = 'awaria') THEN EXCEPTION USER_SAVE_FAILED; END"_qs);
    const QList<QVariantList> before = configRows(sdb);
    UsersPage p;
    Msg::Script boxes;
    p.fill(QStringLiteral("nowy.user"), QStringLiteral("tajne1"), QStringLiteral("tajne1"));
    p.type(QStringLiteral("AppUser_FULLNAME"), QStringLiteral("awaria"));
    // A single Error box carries the server's exception text.
    p.save();
    QCOMPARE(boxes.shown.size(), 1);
    QVERIFY(boxes.shown.first().kind == Msg::Kind::Error);
    QVERIFY2(boxes.texts().first().contains(u"Zapis przerwany przez serwer"_qs), qPrintable(boxes.texts().first()));
    // Neither the inserted row nor anything else stays behind.
    QCOMPARE(configRows(sdb), before);
    // The list is not read again after the failure, and the typed fields stay, so the user can
    // correct the input and save again.
    QCOMPARE(p.listed(), (QStringList{NewUserItem, u"kestr"_qs}));
    QCOMPARE(p.text(u"AppUser_USERNAME"_qs), QStringLiteral("nowy.user"));

    // The second save succeeds with another full name.
    boxes.clear();
    p.type(QStringLiteral("AppUser_FULLNAME"), QStringLiteral("Nowy"));
    p.save();
    QCOMPARE(boxes.texts(), QStringList{Saved});
    // Two rows and id 2 again: nothing was left behind by the failed attempt.
    QCOMPARE(sdb.scalar(u"Select Count(*) From Config"_qs).toInt(), 2);
    QVERIFY(logIn(QStringLiteral("nowy.user"), QStringLiteral("tajne1")));
    QCOMPARE(rt::values().CurrentUserId, 2);
}

void TestUsers::administratorGrantsHimselfP40ToP89AndOpensEveryWindow()
{
    ServiceDb sdb;
    sdb.exec(u"Insert Into Subjects (Id_Sub,SubName) Values (1,'Rysunek')"_qs);
    sdb.exec(u"Insert Into Device (ID_CUSTOMER,BRAND,SERIAL) Values (0,'HP','ABC')"_qs);
    // The administrator logs in with the template password, so the page and the later windows run
    // under his codes.
    QVERIFY(logIn(QStringLiteral("kestr"), QStringLiteral("elowl")));
    {
        UsersPage p;
        Msg::Script boxes;
        p.choose(QStringLiteral("kestr"));
        // SetAll1 to SetAll6 tick the groups from Zadania to Szkolenia; the groups for sales
        // documents and customers stay as they are.
        for (int g = 1; g <= 6; ++g) // Zadania … Szkolenia
            p.click(QStringLiteral("SetAll%1").arg(g));
        p.save();
        QCOMPARE(boxes.texts(), QStringList{Saved});
    }
    // Expected: the settings codes P1 to P10 plus every code from 40 to 89 that has a caption.
    // Codes without a box, such as 59 or 65 to 69, are not granted.
    QStringList expected = codes(1, 10);
    for (const QString& c : codes(40, 89))
        if (Permissions::hasCaption(c))
            expected << c;
    QCOMPARE(grantedCodes(), expected);
    // The save with empty password fields kept the password.
    QVERIFY(logIn(QStringLiteral("kestr"), QStringLiteral("elowl"))); // the password stayed

    Menu menu;
    Msg::Script boxes;
    // Every question is answered No, so the delete commands below only ask and delete nothing.
    boxes.defaultAnswer = false;
    ModalWatcher modals;
    menu.findChild<QAction*>(u"ProductsBtn"_qs)->trigger();
    auto* subjects = qobject_cast<Subjects*>(menu.moduleWindow(u"Subjects"_qs));
    QVERIFY(subjects);
    subjects->reload(); // the main window itself is not shown here
    QVERIFY(testsupport::settled(*subjects));
    menu.findChild<QAction*>(u"DevicesBtn"_qs)->trigger();
    auto* devices = qobject_cast<Devices*>(menu.moduleWindow(u"Devices"_qs));
    QVERIFY(devices);
    devices->reload();
    QVERIFY(testsupport::settled(*devices));

    // Each command must open a modal window with this object name; the watcher records it and
    // closes it.
    const QList<QPair<QString, std::function<void()>>> windows = {
        {u"Edit_Subject"_qs, [&] { subjects->command(u"AddBtn"_qs)->trigger(); }},
        {u"Edit_Subject"_qs, [&] { subjects->command(u"EditBtn"_qs)->trigger(); }},
        {u"LogView"_qs, [&] { subjects->command(u"HistoryItem"_qs)->trigger(); }},
        {u"Edit_Device"_qs, [&] { devices->command(u"AddBtn"_qs)->trigger(); }},
        {u"Edit_Device"_qs, [&] { devices->command(u"EditBtn"_qs)->trigger(); }},
        {u"LogView"_qs, [&] { menu.findChild<QAction*>(u"HistoryItem"_qs)->trigger(); }},
        {u"Edit_TrPlaces"_qs, [&] { menu.findChild<QAction*>(u"TrPlacesItem"_qs)->trigger(); }},
        {u"Configuration"_qs, [&] { menu.findChild<QAction*>(u"ConfigItem"_qs)->trigger(); }},
    };
    for (const auto& [name, open] : windows) {
        modals.opened.clear();
        open();
        // QTRY_VERIFY2 retries for up to five seconds, giving the 10 ms watcher time to catch the
        // window.
        QTRY_VERIFY2(!modals.opened.isEmpty(), qPrintable(name));
        QCOMPARE(modals.opened.first(), name);
    }
    // Deleting asks first (answered No here).
    subjects->command(u"DelBtn"_qs)->trigger();
    devices->command(u"DelBtn"_qs)->trigger();
    // One question per list, both answered No.
    QCOMPARE(boxes.texts(), (QStringList{DeleteQuestion, DeleteQuestion}));
    // When the watcher closed the configuration window, its users page was usable and listed the
    // only user, the administrator.
    QCOMPARE(modals.usersListed, 1);
}

void TestUsers::deleteAsksThenRemoves()
{
    ServiceDb sdb;
    sdb.addUser(2, QStringLiteral("marta"), QStringLiteral("haslo1"), {});
    sdb.addUser(3, QStringLiteral("ewa.k"), QStringLiteral("haslo1"), {});
    UsersPage p;
    Msg::Script boxes;
    p.choose(QStringLiteral("marta"));
    // The next question is answered No, so nothing is deleted and the chosen user stays in the
    // fields.
    boxes.answer(false);
    p.click(QStringLiteral("DelAppUser"));
    QCOMPARE(boxes.texts(), QStringList{DeleteQuestion});
    QCOMPARE(sdb.scalar(u"Select Count(*) From Config"_qs).toInt(), 3);
    QCOMPARE(p.text(u"AppUser_USERNAME"_qs), QStringLiteral("marta"));

    boxes.clear();
    // This time Yes: the row goes, the other user stays, and the page reads the list again and
    // returns to the new-user entry.
    boxes.answer(true);
    p.click(QStringLiteral("DelAppUser"));
    QCOMPARE(boxes.texts(), QStringList{DeleteQuestion});
    QVERIFY(configRow(sdb, 2).isEmpty());
    QVERIFY(!configRow(sdb, 3).isEmpty());
    QCOMPARE(p.listed(), (QStringList{NewUserItem, u"kestr"_qs, u"ewa.k"_qs}));
    QCOMPARE(p.list()->currentIndex(), 0);
    QCOMPARE(p.text(u"AppUser_USERNAME"_qs), QString());

    // With the first item selected there is nobody to delete.
    boxes.clear();
    // With the new-user entry selected, the delete button does nothing and asks nothing.
    p.click(QStringLiteral("DelAppUser"));
    QVERIFY(boxes.shown.isEmpty());
    QCOMPARE(sdb.scalar(u"Select Count(*) From Config"_qs).toInt(), 2);
}

// loggedIn is 1 when the administrator is logged in and deletes himself; in that row user 2 holds
// P4, so only the self-deletion rule can refuse. With nobody logged in and user 2 lacking P4, the
// administrator is the only holder of P4.
void TestUsers::deleteRefusesSelfAndLastAdministrator_data()
{
    QTest::addColumn<int>("loggedIn"); // 0: nobody has logged in yet
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("message");
    QTest::newRow("the logged-in user") << 1 << "kestr" << CannotDeleteSelf;
    QTest::newRow("the only holder of P4") << 0 << "kestr" << LastAdministrator;
}

void TestUsers::deleteRefusesSelfAndLastAdministrator()
{
    QFETCH(int, loggedIn);
    QFETCH(QString, chosen);
    QFETCH(QString, message);
    ServiceDb sdb;
    sdb.addUser(2, QStringLiteral("marta"), QStringLiteral("haslo1"), loggedIn ? QStringList{u"P4"_qs} : QStringList{});
    if (!loggedIn)
        ServiceDb::loginAs(0, QString());
    UsersPage p;
    Msg::Script boxes;
    // Every question is answered Yes, so only the rule under test can stop the deletion.
    boxes.defaultAnswer = true;
    p.choose(chosen);
    p.click(QStringLiteral("DelAppUser"));
    QCOMPARE(boxes.texts(), QStringList{message});
    // Both refusals come as a Warning box, and no deletion question is asked.
    QVERIFY(boxes.shown.first().kind == Msg::Kind::Warning);
    QCOMPARE(sdb.scalar(u"Select Count(*) From Config"_qs).toInt(), 2);
    // Another user goes.
    boxes.clear();
    p.choose(QStringLiteral("marta"));
    p.click(QStringLiteral("DelAppUser"));
    QCOMPARE(boxes.texts(), QStringList{DeleteQuestion});
    // The other user is deleted after the usual question, leaving only the administrator's row.
    QCOMPARE(sdb.scalar(u"Select Count(*) From Config"_qs).toInt(), 1);
}

void TestUsers::lastAdministratorKeepsP4()
{
    ServiceDb sdb;
    sdb.addUser(2, QStringLiteral("marta"), QStringLiteral("haslo1"), {});
    const QList<QVariantList> before = configRows(sdb);
    UsersPage p;
    Msg::Script boxes;
    p.choose(QStringLiteral("kestr"));
    // The administrator keeps P1 to P3 but drops P4 while he is its only holder.
    p.tickExactly(codes(1, 3));
    p.save();
    // The save is refused with the last-administrator text, and nothing is written.
    QCOMPARE(boxes.texts(), QStringList{LastAdministrator});
    QCOMPARE(configRows(sdb), before);

    // With a second administrator he may give it up, and the page is closed
    // to him from then on.
    boxes.clear();
    // User 2 receives P4 first, so the administrator may give it up.
    p.choose(QStringLiteral("marta"));
    p.tickExactly({u"P4"_qs});
    p.save();
    p.choose(QStringLiteral("kestr"));
    p.tickExactly(codes(1, 3));
    p.save();
    // Both saves succeed; the page then checks again for the administrator, who no longer holds
    // P4, and refuses him.
    QCOMPARE(boxes.texts(), (QStringList{Saved, Saved, NoPermission}));
    // Once refused, the page lists nobody, and its fields and commands are disabled.
    QCOMPARE(p.listed(), QStringList{NewUserItem});
    QVERIFY(!p.usable());
    // grantedCodes reads the administrator's new codes, since he is the one logged in.
    QCOMPARE(grantedCodes(), codes(1, 3));
}

void TestUsers::pageNeedsP4OnceSomebodyLoggedIn_data()
{
    QTest::addColumn<QString>("user");
    // own: user 2 is granted P4 himself. none: he is not. copied: his row receives the
    // administrator's stored P4 value, which is bound to another id and login and so grants
    // nothing.
    QTest::addColumn<QString>("p4"); // "own", "none" or "copied"
    QTest::addColumn<bool>("usable");
    QTest::newRow("holder of P4") << "marta"
                                  << "own" << true;
    QTest::newRow("without P4") << "marta"
                                << "none" << false;
    QTest::newRow("P4 copied from another user") << "marta"
                                                 << "copied" << false;
    // "!Err!" stands for a login that failed, as the row name says; loginAs gets id 0 with it.
    QTest::newRow("failed login") << "!Err!"
                                  << "none" << false;
    // Before anybody has logged in, the page is usable without any code.
    QTest::newRow("nobody logged in yet") << ""
                                          << "none" << true;
}

void TestUsers::pageNeedsP4OnceSomebodyLoggedIn()
{
    QFETCH(QString, user);
    QFETCH(QString, p4);
    QFETCH(bool, usable);
    ServiceDb sdb;
    // P1 keeps the database page, in front when the window opens, silent.
    sdb.addUser(2, QStringLiteral("marta"), QStringLiteral("haslo1"),
                p4 == u"own" ? QStringList{u"P1"_qs, u"P4"_qs, u"P46"_qs} : QStringList{u"P1"_qs, u"P46"_qs});
    if (p4 == u"copied")
        sdb.exec(u"Update Config Set P4=(Select P4 From Config Where ID_Config=1) Where ID_Config=2"_qs);
    // Only user 2 is logged in with his id; the failed login and the empty name both use id 0.
    ServiceDb::loginAs(user == u"marta" ? 2 : 0, user);
    // A failed login holds no code at all: the database page refuses too.
    const QStringList refusals(usable ? 0 : user == u"marta" ? 1 : 2, NoPermission);
    // Expected refusals: none when the page is usable; one for user 2 without P4 (the users page);
    // two after a failed login, when the database page refuses as well.
    Msg::Script boxes;
    UsersPage p;
    QCOMPARE(boxes.texts(), refusals);
    QCOMPARE(p.usable(), usable);
    // A refused page lists only the new-user entry.
    QCOMPARE(p.listed(), usable ? (QStringList{NewUserItem, u"kestr"_qs, u"marta"_qs}) : QStringList{NewUserItem});
    // Every visit asks again.
    boxes.clear();
    // Going to the database page and back repeats the same refusals, because each visit checks
    // again.
    p.window->pages()->setCurrentIndex(0);
    p.show();
    QCOMPARE(boxes.texts(), refusals);
}

void TestUsers::permissionLostWhileOpenRefusesTheSave()
{
    ServiceDb sdb;
    sdb.addUser(2, QStringLiteral("marta"), QStringLiteral("haslo1"), {u"P1"_qs, u"P4"_qs});
    ServiceDb::loginAs(2, QStringLiteral("marta"));
    UsersPage p;
    QVERIFY(p.usable());
    // P4 is removed from the stored row after the page has been opened and found usable.
    sdb.exec(u"Update Config Set P4=NULL Where ID_Config=2"_qs);
    const QList<QVariantList> before = configRows(sdb);
    Msg::Script boxes;
    p.fill(QStringLiteral("nowy.user"), QStringLiteral("tajne1"), QStringLiteral("tajne1"));
    p.tickExactly(codes(1, 10));
    // Both the save and the delete check the stored permission again at the moment of the command;
    // each is refused and nothing is written.
    p.save();
    p.choose(QStringLiteral("kestr"));
    boxes.answer(true);
    p.click(QStringLiteral("DelAppUser"));
    QCOMPARE(boxes.texts(), (QStringList{NoPermission, NoPermission}));
    QCOMPARE(configRows(sdb), before);
}

void TestUsers::firstRunWindowReadsNoUsers()
{
    // Start-up without a database and before any login: the window offers
    // its database page only, even when the users page was in front.
    DataModule dm;
    // No ServiceDb here and nobody logged in: this is the start-up state before any database is
    // set up.
    ServiceDb::loginAs(0, QString());
    Msg::Script boxes;
    Configuration w(nullptr, true);
    auto* users = w.findChild<UsersTab*>(QStringLiteral("UsersTab"));
    // The users page is made current before show(); the window must still open on the database
    // page.
    w.pages()->setCurrentWidget(users);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(50);
    QCOMPARE(w.pages()->currentIndex(), 0);
    QVERIFY(boxes.shown.isEmpty());
    // No box is shown and the users tab is hidden, so the users page never checked a permission or
    // read users.
    QVERIFY(!w.pages()->isTabVisible(w.pages()->indexOf(users)));
}

void TestUsers::windowKeepsOneSizeOnEveryTab()
{
    ServiceDb sdb;
    Msg::Script boxes;
    Configuration w(nullptr, false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QSize size = w.size();
    // Two rounds over all tabs: the window's size must not change whichever page is in front, even
    // on the second visit.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < w.pages()->count(); ++i) {
            w.pages()->setCurrentIndex(i);
            QTest::qWait(50);
            QCOMPARE(w.size(), size);
            // Every page has at least the room it asks for: no caption is cut.
            QWidget* page = w.pages()->widget(i);
            // When this environment variable names a directory, the first round saves a screenshot
            // of each page there, named after the page's object name.
            const QByteArray shots = qgetenv("ORVENTO_SHOTS");
            if (round == 0 && !shots.isEmpty())
                w.grab().save(QString::fromLocal8Bit(shots) + u'/' + page->objectName() + u".png"_qs);
            QVERIFY2(page->width() >= page->sizeHint().width() && page->height() >= page->sizeHint().height(),
                     qPrintable(page->objectName()));
            // Every visible button must be at least as wide as its size hint, so that no caption
            // is cut.
            for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
                if (b->isVisible())
                    QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->objectName() + u' ' + b->text()));
            }
            for (QLabel* l : page->findChildren<QLabel*>()) {
                // Wrapping labels and pixmap labels are skipped; every other visible label must be
                // at least its minimum width.
                if (l->isVisible() && !l->wordWrap() && l->pixmap().isNull())
                    QVERIFY2(l->width() >= l->minimumSizeHint().width(), qPrintable(l->text()));
            }
        }
    }
    // The users list's first item is read whole in the closed list (with
    // room for the frame and the arrow).
    auto* users = w.findChild<QComboBox*>(u"AppUsersList"_qs);
    QVERIFY(users);
    // 24 px are kept for the frame and the arrow of the closed list.
    QVERIFY2(users->width() - 24 >= users->fontMetrics().horizontalAdvance(users->itemText(0)),
             qPrintable(QString::number(users->width())));
    // Offering its database page only, the window is as large as that page
    // needs, not as the pages it does not show.
    Configuration first(nullptr, true);
    first.show();
    QVERIFY(QTest::qWaitForWindowExposed(&first));
    // The database-only window must be more than 200 px narrower and more than 100 px lower than
    // the full window.
    QVERIFY2(first.width() < size.width() - 200 && first.height() < size.height() - 100,
             qPrintable(QStringLiteral("%1 x %2").arg(first.width()).arg(first.height())));
    QWidget* database = first.pages()->widget(0);
    QVERIFY(database->width() >= database->sizeHint().width() && database->height() >= database->sizeHint().height());
}

void TestUsers::settingsPagesNeedTheirCodes_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("user"); // "holder", "other codes" or "nobody"
    // Four pages, each with the command that must follow its code, and three kinds of user each:
    // twelve rows, named after the page and the user kind.
    const struct
    {
        const char* page;
        const char* command;
        const char* code;
    } pages[] = {
        {"DbCfgPage", "NewDBBtn", "P1"},
        {"CompanyPage", "BitBtn11", "P2"},
        {"MailCfgPage2", "TestSMTP", "P3"},
        {"UsersTab", "SaveAppUser", "P4"},
    };
    for (const auto& p : pages) {
        for (const char* user : {"holder", "other codes", "nobody"})
            QTest::newRow(qPrintable(QString::fromLatin1(p.page) + u' ' + QString::fromLatin1(user)))
                << p.page << p.command << p.code << user;
    }
}

void TestUsers::settingsPagesNeedTheirCodes()
{
    QFETCH(QString, page);
    QFETCH(QString, command);
    QFETCH(QString, code);
    QFETCH(QString, user);
    ServiceDb sdb;
    QStringList granted{u"P1"_qs, u"P2"_qs, u"P3"_qs, u"P4"_qs};
    // holder: user 2 has only this code. other codes: he has the other three but not this one.
    // nobody: the codes are stored, but nobody is logged in.
    if (user == u"holder")
        granted = {code};
    else
        granted.removeAll(code);
    sdb.addUser(2, QStringLiteral("marta"), QStringLiteral("haslo1"), granted);
    if (user == u"nobody")
        ServiceDb::loginAs(0, QString());
    else
        ServiceDb::loginAs(2, QStringLiteral("marta"));
    // Only the user with the other codes is refused; before any login the pages are open, as
    // pageNeedsP4OnceSomebodyLoggedIn also shows.
    const bool usable = user != u"other codes";

    Msg::Script boxes;
    Configuration w(nullptr, false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* shown = w.findChild<QWidget*>(page);
    QVERIFY(shown);
    // For a page other than the database page, a refusal already shown by the database page is
    // cleared before switching. When the chosen page is the database page, its refusal on opening
    // is the one counted.
    if (w.pages()->currentWidget() != shown) {
        // The database page, in front when the window opens, may refuse
        // this user: only the chosen page counts here.
        boxes.clear();
        w.pages()->setCurrentWidget(shown);
    }
    QTest::qWait(100);
    // Exactly one refusal for a refused user, none otherwise.
    QCOMPARE(boxes.texts().count(NoPermission), usable ? 0 : 1);
    auto* button = shown->findChild<QPushButton*>(command);
    QVERIFY(button);
    // QTRY_COMPARE waits until the command's enabled state settles to match whether the page is
    // usable.
    QTRY_COMPARE(button->isEnabled(), usable);
}

QTEST_MAIN(TestUsers)
#include "test_users.moc"

/*
 * Builds the database connection page: connection kind, host, and database and backup folders and
 * file names on the left, command buttons on the right. Fields load from the per-user settings;
 * browsing, testing and creating write into DM().settings and the shared connection, and only a
 * confirmed test stores them. Every command button first asks mayConfigure, which disables the
 * whole page when the code is refused. Backup and restore close the shared connection, run on
 * dbadmin::BackgroundServiceJob while setBusy locks the controls, and reopen it in
 * serviceFinished, which picks its message by m_restoreRunning.
 */
#include "admin/dbcfgpage.h"

#include "admin/db_create.h"
#include "admin/dbadmin.h"
#include "core/runtime.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "services/confirmations.h"
#include "services/locks.h"
#include "services/tempkeys.h"
#include "ui/filedialogs.h"
#include "ui/messages.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// Fixed text of the UWAGA! box, giving the requirements for local and TCP/IP connections.
const QString FixedNote = QStringLiteral("Do połączenia się z bazą danych w sposób \"Lokalny\" wymagana jest \n"
                                         "instalacja serwera Firebird w wersji min. 2.5. Dla systemów 64-bit \n"
                                         "należy zainstalować wersję serwera 64-bitową. \n"
                                         "\n"
                                         "Jeżeli chcesz połączyć się z serwerem zainstalowanym na innym \n"
                                         "komputerze w sposób \"Sieciowo TCP/IP\", nie musisz instalować serwera \n"
                                         "Firebird. Należy podać adres IP zdalnego serwera. Zdalny serwer musi \n"
                                         "posiadać otwarty port 3050 na zabezpieczeniu Firewall.");

// "Konfiguracja połączenia z bazą danych": the code that opens this page once
// somebody is logged in.
const QString DatabaseSettingsCode = QStringLiteral("P1");

// Generic failure texts; the server's own text goes to the log file instead.
const QString BackupFailed = QStringLiteral("Błąd podczas kopiowania bazy danych! Sprawdź ścieżkę do katalogu kopii.");
const QString RestoreFailed = QStringLiteral("Błąd podczas próby przywrócenia bazy danych! Być może bieżąca baza "
                                             "wciąż jest otwarta przez innego użytkownika");

// Creates the widget with its object name, for use in the constructor's initialiser list.
QLineEdit* lineEdit(const QString& name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QPushButton* button(const QString& name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

// Log files go directly into the user data folder, joined with "/".
QString userDataFile(const QString& name)
{
    return rt::values().UserDataDir + u'/' + name;
}

} // namespace

DbCfgPage::DbCfgPage(QWidget* parent)
    : QWidget(parent), conn_typ(new QGroupBox(QStringLiteral("Sposób połączenia z bazą"), this)),
      Local(new QRadioButton(QStringLiteral("Localhost"), conn_typ)),
      Net(new QRadioButton(QStringLiteral("Sieciowo TCP/IP"), conn_typ)),
      Panel_ip(new QGroupBox(QStringLiteral(" Adres IP lub nazwa hosta "), this)),
      IP_Edit(lineEdit(QStringLiteral("IP_Edit"), this)), Baza_path(lineEdit(QStringLiteral("Baza_path"), this)),
      DBFileName(lineEdit(QStringLiteral("DBFileName"), this)),
      Szukaj_Btn(button(QStringLiteral("Szukaj_Btn"), QStringLiteral("Szukaj"), this)),
      Backup_path(lineEdit(QStringLiteral("Backup_path"), this)),
      DBBackupName(lineEdit(QStringLiteral("DBBackupName"), this)),
      Backup_BitBtn(button(QStringLiteral("Backup_BitBtn"), QStringLiteral("&Szukaj"), this)),
      DBConnLabel(new QLabel(this)),
      ConnectToDBBtn(button(QStringLiteral("ConnectToDBBtn"), QStringLiteral("&Testuj połączenie"), this)),
      NewDBBtn(button(QStringLiteral("NewDBBtn"), QStringLiteral("Utwórz nową bazę danych"), this)),
      Backup_Btn(button(QStringLiteral("Backup_Btn"), QStringLiteral("Kopia"), this)),
      Restore_Btn(button(QStringLiteral("Restore_Btn"), QStringLiteral("Odzysk"), this)),
      ChKDB(button(QStringLiteral("ChKDB"), QStringLiteral("Sprawdź bazę danych"), this)),
      UnlockDbBtn(button(QStringLiteral("UnlockDbBtn"), QStringLiteral("Zdejmij blokady"), this)),
      Robi_sie(new QLabel(QStringLiteral("P r o c e s s i n g . . ."), this)), ServiceProgress(new QProgressBar(this)),
      ServiceLine(new QLabel(this)), Note(new QLabel(FixedNote, this)), m_job(new dbadmin::BackgroundServiceJob(this))
{
    setObjectName(QStringLiteral("DbCfgPage"));
    conn_typ->setObjectName(QStringLiteral("conn_typ"));
    Local->setObjectName(QStringLiteral("Local"));
    Net->setObjectName(QStringLiteral("Net"));
    Panel_ip->setObjectName(QStringLiteral("Panel_ip"));
    DBConnLabel->setObjectName(QStringLiteral("DBConnLabel"));
    Robi_sie->setObjectName(QStringLiteral("Robi_sie"));
    ServiceProgress->setObjectName(QStringLiteral("ServiceProgress"));
    ServiceLine->setObjectName(QStringLiteral("ServiceLine"));
    Note->setObjectName(QStringLiteral("Note"));

    auto* kindLayout = new QHBoxLayout(conn_typ);
    kindLayout->addWidget(Local);
    kindLayout->addWidget(Net);
    auto* ipLayout = new QHBoxLayout(Panel_ip);
    ipLayout->addWidget(IP_Edit);

    auto* paths = new QGridLayout;
    paths->addWidget(new QLabel(QStringLiteral("Ścieżka do bazy danych"), this), 0, 0, 1, 3);
    paths->addWidget(Baza_path, 1, 0);
    paths->addWidget(DBFileName, 1, 1);
    paths->addWidget(Szukaj_Btn, 1, 2);
    paths->addWidget(new QLabel(QStringLiteral("Scieżka do kopii bazy danych"), this), 2, 0, 1, 3);
    paths->addWidget(Backup_path, 3, 0);
    paths->addWidget(DBBackupName, 3, 1);
    paths->addWidget(Backup_BitBtn, 3, 2);
    paths->setColumnStretch(0, 3);
    paths->setColumnStretch(1, 2);

    QFont bold = DBConnLabel->font();
    bold.setBold(true);
    DBConnLabel->setFont(bold);
    Robi_sie->setFont(bold);
    Robi_sie->setStyleSheet(QStringLiteral("color: red;"));
    // Robi_sie, the progress bar and ServiceLine are shown only while setBusy(true) holds.
    Robi_sie->hide();
    // The service gives no total, so the bar only shows that work goes on;
    // the line under it is the service's latest verbose line.
    ServiceProgress->setRange(0, 0);
    ServiceProgress->setTextVisible(false);
    ServiceProgress->hide();
    ServiceLine->hide();
    ServiceLine->setMinimumWidth(300);
    ServiceLine->setMaximumWidth(560);

    auto* noteBox = new QGroupBox(QStringLiteral("UWAGA!"), this);
    auto* noteLayout = new QVBoxLayout(noteBox);
    noteLayout->addWidget(Note);

    auto* left = new QVBoxLayout;
    left->addWidget(conn_typ);
    left->addWidget(Panel_ip);
    left->addLayout(paths);
    left->addWidget(DBConnLabel);
    left->addWidget(noteBox);
    left->addWidget(Robi_sie);
    left->addWidget(ServiceProgress);
    left->addWidget(ServiceLine);
    left->addStretch();

    auto* right = new QVBoxLayout;
    for (QPushButton* b : {ConnectToDBBtn, NewDBBtn, Backup_Btn, Restore_Btn, ChKDB, UnlockDbBtn})
        right->addWidget(b);
    right->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);

    // toggled fires on both checking and unchecking, and the two radio buttons in conn_typ exclude
    // each other, so switching to Net also reaches applyConnectionKind.
    connect(Local, &QRadioButton::toggled, this, &DbCfgPage::applyConnectionKind);
    connect(Szukaj_Btn, &QPushButton::clicked, this, &DbCfgPage::Szukaj_BtnClick);
    connect(Backup_BitBtn, &QPushButton::clicked, this, &DbCfgPage::Backup_BitBtnClick);
    // Every command asks for the code again: it may have been taken away
    // while the page was open.
    const auto guarded = [this](QPushButton* b, const std::function<void()>& command) {
        connect(b, &QPushButton::clicked, this, [this, command] {
            if (mayConfigure())
                command();
        });
    };
    guarded(ConnectToDBBtn, [this] { ConnectToDBBtnClick(); });
    guarded(NewDBBtn, [this] { NewDBBtnClick(); });
    guarded(Backup_Btn, [this] { Backup_BtnClick(); });
    guarded(Restore_Btn, [this] { Restore_BtnClick(); });
    guarded(ChKDB, [this] { ChKDBClick(); });
    guarded(UnlockDbBtn, [this] { UnlockDbBtnClick(); });
    connect(m_job, &dbadmin::BackgroundServiceJob::lineReceived, this, &DbCfgPage::serviceLine);
    connect(m_job, &dbadmin::BackgroundServiceJob::finished, this, &DbCfgPage::serviceFinished);

    // Checking Local fires toggled, so a connection kind is applied even before the settings are
    // read; readSettings then calls applyConnectionKind itself, because a stored Local choice
    // causes no further toggle.
    Local->setChecked(true);
    readSettings();
}

DbCfgPage::~DbCfgPage() = default;

void DbCfgPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Fields are reloaded on every showing unless a job runs; in that case && stops at isBusy and
    // mayConfigure is not asked.
    if (!isBusy() && mayConfigure())
        readSettings();
}

bool DbCfgPage::mayConfigure()
{
    bool allowed = false;
    try {
        allowed = MayConfigure(DatabaseSettingsCode);
    } catch (const db::DbError& e) {
        // Without an answer the page stays closed.
        Msg::error(e.text());
    }
    // The page's enabled state follows the answer, so a refused or failed check greys out
    // everything, buttons included, until a later check allows it.
    setEnabled(allowed);
    return allowed;
}

void DbCfgPage::readSettings()
{
    // Reads the stored values from the user data folder rather than DM().settings, so in-memory
    // changes that were never confirmed are replaced in the fields.
    const ConnectionSettings s = readConnectionSettings(rt::values().UserDataDir);
    (s.network ? Net : Local)->setChecked(true);
    IP_Edit->setText(s.host);
    Baza_path->setText(s.dbPath);
    DBFileName->setText(s.dbFile);
    Backup_path->setText(s.backupPath);
    DBBackupName->setText(s.backupFile);
    applyConnectionKind();
}

bool DbCfgPage::isBusy() const
{
    return m_job->isRunning();
}

bool DbCfgPage::isNetwork() const
{
    return Net->isChecked();
}

void DbCfgPage::applyConnectionKind()
{
    const bool net = isNetwork();
    Panel_ip->setVisible(net);
    // The file dialogs see this computer's files, which mean nothing to a
    // server elsewhere.
    Szukaj_Btn->setEnabled(!net);
    Backup_BitBtn->setEnabled(!net);
}

db::ConnectionParams DbCfgPage::serverParams(const QString& localName) const
{
    // Starts from the parameters built from empty settings, then takes the host from the IP field
    // or localName and the route of the shared connection; the database is left for the caller to
    // set.
    db::ConnectionParams p = DataModule::connectionParams(ConnectionSettings{});
    p.host = isNetwork() ? IP_Edit->text().trimmed() : localName;
    p.route = DM().DB_Corvex.params().route;
    return p;
}

QString DbCfgPage::databaseName() const
{
    // Backup and restore use this name, so unsaved edits in the two fields take effect there.
    return dbadmin::joinFolderAndFile(Baza_path->text(), DBFileName->text());
}

void DbCfgPage::Szukaj_BtnClick()
{
    const QString path = FileDialog::getOpenFileName(this, QStringLiteral("Wybierz plik bazy danych"),
                                                     dbadmin::joinFolderAndFile(Baza_path->text(), DBFileName->text()),
                                                     QStringLiteral("All files (*.*)"));
    // A cancelled dialog returns an empty path and changes nothing.
    if (path.isEmpty())
        return;
    const dbadmin::FolderAndName split = dbadmin::splitFilePath(path);
    Baza_path->setText(split.folder);
    DBFileName->setText(split.name);
    // The choice goes into the in-memory settings only; they are written to the per-user settings
    // only after a confirmed test.
    ConnectionSettings& s = DM().settings;
    s.dbPath = split.folder;
    s.dbFile = split.name;
    // An empty backup folder defaults to the chosen database's folder.
    if (Backup_path->text().isEmpty())
        Backup_path->setText(split.folder);
}

void DbCfgPage::Backup_BitBtnClick()
{
    const QString proposed = QStringLiteral("DBBackup.gbk");
    const QString path = FileDialog::getSaveFileName(this, QStringLiteral("Wybierz katalog kopii bazy danych"),
                                                     dbadmin::joinFolderAndFile(DM().settings.backupPath, proposed),
                                                     QStringLiteral("All files (*.*)"), false);
    // A cancel, or a result equal to the bare proposed name, changes nothing; otherwise only the
    // folder is kept and the backup file name field is left alone.
    if (path.isEmpty() || path == proposed)
        return;
    const QString folder = dbadmin::splitFilePath(path).folder;
    Backup_path->setText(folder);
    DM().settings.backupPath = folder;
}

bool DbCfgPage::ConnectToDBBtnClick()
{
    // With no database folder the test returns false without any message.
    if (Baza_path->text().isEmpty())
        return false;
    // Both folders get their separators in the fields before they are copied into the tested
    // settings.
    Baza_path->setText(dbadmin::withTrailingSeparator(Baza_path->text()));
    Backup_path->setText(dbadmin::withTrailingSeparator(Backup_path->text()));

    ConnectionSettings tested;
    tested.network = isNetwork();
    tested.host = isNetwork() ? IP_Edit->text().trimmed() : QStringLiteral("127.0.0.1");
    tested.dbPath = Baza_path->text();
    tested.dbFile = DBFileName->text();
    tested.backupPath = Backup_path->text();
    tested.backupFile = DBBackupName->text();

    // The test opens the shared connection itself: after a test answered No
    // the program goes on working on the tested database.
    DataModule& dm = DM();
    // Both the settings and the connection's own parameters are kept, so that a failed open can
    // put each of them back.
    const ConnectionSettings kept = dm.settings;
    const db::ConnectionParams keptParams = dm.DB_Corvex.params();
    dm.DB_Corvex.close();
    dm.settings = tested;
    if (!dm.open()) {
        dm.settings = kept;
        // Until the keep-alive reconnects, a statement reattaches with the
        // stored settings, never with the failed ones.
        dm.DB_Corvex.setParams(keptParams);
        Msg::plain(QStringLiteral("Nie udało się połączyć z bazą!"));
        return false;
    }
    // After a successful open, either answer leaves the connection on the tested database; Yes
    // also stores the settings, while No only restores the in-memory ones.
    if (Msg::question(QStringLiteral("Poprawnie połączono się z bazą danych. Czy chcesz ustawić ją jako bieżącą?"))) {
        // For example, tested folders "/srv/db/" and "" are confirmed as "/srv/db/" for both, and
        // the backup field then shows that folder.
        const ConnectionSettings confirmed = dbadmin::confirmedSettings(tested);
        Backup_path->setText(confirmed.backupPath);
        dbadmin::storeConnectionSettings(confirmed);
        dm.settings = confirmed;
    } else {
        dm.settings = kept;
    }
    // Reached on Yes and No alike.
    DBConnLabel->setText(QStringLiteral("DB OK"));
    return true;
}

void DbCfgPage::NewDBBtnClick()
{
    DataModule& dm = DM();
    // The shared connection is closed first, before any file is touched.
    dm.DB_Corvex.close();

    const QString proposed = QStringLiteral("BazaDanych.fdb");
    const QString path = FileDialog::getSaveFileName(this, QStringLiteral("Utwórz nową bazę danych"),
                                                     dbadmin::joinFolderAndFile(dm.settings.backupPath, proposed),
                                                     QStringLiteral("All files (*.*)"), false);
    // A cancel, or the bare proposed name, ends here.
    if (path.isEmpty() || path == proposed)
        return;

    if (QFile::exists(path)) {
        if (!Msg::warningYesNo(QStringLiteral("Taki plik już istnieje, czy chcesz go usunąć?")))
            return;
        // A database that an engine has open is never deleted: on this system
        // the deletion would succeed and destroy it under its users.
        if (!dbadmin::removeUnusedFile(path))
            Msg::warning(QStringLiteral("Nie mogę usunąć pliku! Być może jest używany!"));
    }

    const dbadmin::FolderAndName split = dbadmin::splitFilePath(path);
    Baza_path->setText(split.folder);
    DBFileName->setText(split.name);
    // The in-memory settings take the new name before the user confirms the creation.
    dm.settings.dbPath = split.folder;
    dm.settings.dbFile = split.name;
    if (Backup_path->text().isEmpty())
        Backup_path->setText(split.folder);

    if (!Msg::warningYesNo(QStringLiteral("Utworzyć nową bazę danych?")))
        return;

    // A local choice reaches the server through "localhost"; a network choice uses the host field.
    db::ConnectionParams params = serverParams(QStringLiteral("localhost"));
    params.database = path;
    try {
        // The new file is opened on the shared connection at once, so the schema window, which
        // takes its parameters from that connection, works on it.
        db::Database::create(params, 4096);
        dm.DB_Corvex.open(params);
    } catch (const db::DbError& e) {
        // Going on would run the schema check and the test on whatever the
        // name now points to, and look like success.
        Msg::error(e.text());
        return;
    }
    // The schema window runs on the new database; the test then asks whether to make it current
    // and store its settings.
    OpenSchemaWindow(this);
    ConnectToDBBtnClick();
}

void DbCfgPage::Backup_BtnClick()
{
    dbadmin::ServiceJob job;
    job.kind = dbadmin::ServiceJob::Kind::Backup;
    job.server = serverParams(QStringLiteral("localhost"));
    job.database = databaseName();
    // With a stored backup folder shorter than three characters, backupTarget puts the file beside
    // the database under a fixed name and ignores the two backup fields.
    job.backupFile = dbadmin::backupTarget(DM().settings, Backup_path->text(), DBBackupName->text());
    job.logPath = userDataFile(QStringLiteral("Backup.log"));
    job.failureMark = QStringLiteral("błąd kopiowania");
    // m_restoreRunning only decides which messages serviceFinished shows.
    m_restoreRunning = false;
    startServiceJob(job);
}

void DbCfgPage::Restore_BtnClick()
{
    if (!Msg::stopYesNo(QStringLiteral("Funkcja ta spowoduje nieodwracalną usunięcie danych i zastąpienie ich z kopii "
                                       "zapasowej. Czy chcesz kontynuować?"),
                        Msg::Preselect::No))
        return;
    dbadmin::ServiceJob job;
    job.kind = dbadmin::ServiceJob::Kind::Restore;
    job.server = serverParams(QStringLiteral("localhost"));
    job.database = databaseName();
    // Unlike a backup, a restore always reads from the two backup fields.
    job.backupFile = dbadmin::joinFolderAndFile(Backup_path->text(), DBBackupName->text());
    job.replace = true;
    job.logPath = userDataFile(QStringLiteral("Restore.log"));
    job.failureMark = QStringLiteral("błąd odzyskiwania");
    m_restoreRunning = true;
    startServiceJob(job);
}

void DbCfgPage::startServiceJob(const dbadmin::ServiceJob& job)
{
    // The shared connection stays closed for the whole job and is reopened in serviceFinished.
    setBusy(true);
    DM().DB_Corvex.close();
    m_job->start(job);
}

void DbCfgPage::serviceLine(const QString& line)
{
    // Blank lines are skipped, so the label keeps the last line that had text; long lines are cut
    // in the middle to the label's current width.
    const QString text = line.trimmed();
    if (!text.isEmpty())
        ServiceLine->setText(ServiceLine->fontMetrics().elidedText(text, Qt::ElideMiddle, ServiceLine->width()));
}

void DbCfgPage::serviceFinished(const dbadmin::ServiceResult& result)
{
    // Reopened also after a failure: the program stays connected to the
    // database it was using (a failed restore leaves it untouched).
    reopenSharedConnection();
    // The controls come back only after the reconnect attempt.
    setBusy(false);
    const bool ok = result.ok;
    if (m_restoreRunning) {
        if (ok)
            Msg::plain(QStringLiteral("Zakończono przywracanie bazy z kopii zapasowej."));
        else if (result.incomplete) // the usual text would blame other users
            Msg::error(result.error + QStringLiteral("\nBaza danych nie została zmieniona."));
        else
            Msg::error(RestoreFailed); // the log holds the server's text
    } else {
        if (ok)
            Msg::plain(QStringLiteral("Zakończono wykonywanie kopii zapasowej bazy danych "));
        else
            Msg::error(BackupFailed);
    }
}

void DbCfgPage::setBusy(bool busy)
{
    Robi_sie->setVisible(busy);
    ServiceProgress->setVisible(busy);
    ServiceLine->setVisible(busy);
    // Cleared on both entering and leaving, so a new job never shows the previous job's last line.
    ServiceLine->clear();
    for (QWidget* w :
         std::initializer_list<QWidget*>{conn_typ, Panel_ip, IP_Edit, Baza_path, DBFileName, Backup_path, DBBackupName,
                                         ConnectToDBBtn, NewDBBtn, Backup_Btn, Restore_Btn, ChKDB, UnlockDbBtn})
        w->setEnabled(!busy);
    // While busy, the two browse buttons are off whatever the kind; afterwards applyConnectionKind
    // turns them back on only for a local connection.
    if (busy) {
        Szukaj_Btn->setEnabled(false);
        Backup_BitBtn->setEnabled(false);
    } else {
        applyConnectionKind();
    }
    emit busyChanged(busy);
}

void DbCfgPage::reopenSharedConnection()
{
    db::Database& base = DM().DB_Corvex;
    // There is nothing to reopen when the shared connection has no database name.
    if (base.params().database.isEmpty())
        return;
    try {
        base.open();
    } catch (const db::DbError&) {
        // The keep-alive reports it and tries again.
    }
}

void DbCfgPage::ChKDBClick()
{
    // Opens the same schema window that follows the creation of a new database, using the shared
    // connection's parameters.
    OpenSchemaWindow(this);
}

void DbCfgPage::UnlockDbBtnClick()
{
    RemoveStalePrintRuns();
    ClearAllLocks();
}

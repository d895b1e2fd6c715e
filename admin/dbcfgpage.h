#pragma once

#include "db/database.h"
#include "db/localsettings.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace dbadmin {
class BackgroundServiceJob;
struct ServiceJob;
struct ServiceResult;
} // namespace dbadmin

// "  Konfiguracja połączenia z bazą  ": points the program at a database,
// tests and stores that choice, creates a new database, backs it up and
// restores it through the Firebird services, runs the schema check and clears
// the record locks. The page works on its own field values; the stored
// settings change only on a confirmed test. Before the first login of a run
// anyone may use the page, afterwards only a holder of the database settings
// code.
class DbCfgPage : public QWidget
{
    Q_OBJECT

public:
    explicit DbCfgPage(QWidget* parent = nullptr);
    ~DbCfgPage() override;

    // Fills the fields from the stored settings (with their defaults).
    void readSettings();
    // True while a backup or restore runs; the window must stay open then.
    bool isBusy() const;

signals:
    void busyChanged(bool busy);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Once somebody is logged in, only a holder of the database settings
    // code may use the page: otherwise the refusal box and the page disabled.
    bool mayConfigure();
    void applyConnectionKind();
    bool isNetwork() const;
    // The server that the page's connection kind names: `localName` for
    // "Localhost", the typed host for "Sieciowo TCP/IP"; credentials and the
    // way of attaching are those of the shared connection.
    db::ConnectionParams serverParams(const QString& localName) const;
    QString databaseName() const;

    void Szukaj_BtnClick();
    void Backup_BitBtnClick();
    bool ConnectToDBBtnClick();
    void NewDBBtnClick();
    void Backup_BtnClick();
    void Restore_BtnClick();
    void ChKDBClick();
    void UnlockDbBtnClick();

    void startServiceJob(const dbadmin::ServiceJob& job);
    void serviceLine(const QString& line);
    void serviceFinished(const dbadmin::ServiceResult& result);
    void setBusy(bool busy);
    void reopenSharedConnection();

    QGroupBox* conn_typ;
    QRadioButton* Local;
    QRadioButton* Net;
    QGroupBox* Panel_ip;
    QLineEdit* IP_Edit;
    QLineEdit* Baza_path;
    QLineEdit* DBFileName;
    QPushButton* Szukaj_Btn;
    QLineEdit* Backup_path;
    QLineEdit* DBBackupName;
    QPushButton* Backup_BitBtn;
    QLabel* DBConnLabel;
    QPushButton* ConnectToDBBtn;
    QPushButton* NewDBBtn;
    QPushButton* Backup_Btn;
    QPushButton* Restore_Btn;
    QPushButton* ChKDB;
    QPushButton* UnlockDbBtn;
    QLabel* Robi_sie;
    QProgressBar* ServiceProgress;
    QLabel* ServiceLine;
    QLabel* Note;

    dbadmin::BackgroundServiceJob* m_job;
    bool m_restoreRunning = false;
};

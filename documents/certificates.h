#pragma once

#include "db/database.h"
#include "db/decimal.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QTableWidget;
struct BulkMailItem;

// Certificates for the participants of a training cycle: who qualifies
// (attendance, payment, resignation), the documents from a template, and the
// files they are written to.

struct CertificateCandidate
{
    int enrolmentId = 0; // ID_TrStud
    int personId = 0;
    QString name;
    QString mail;
    double percent = 0;
    db::Decimal outstanding;
    bool resigned = false;
    bool qualifies = false;
    QString reason; // why not, for those who do not qualify
};

// The participants of cycle `cycleId` by name, each with his attendance in
// percent of the cycle's hours, what he still owes, and whether he qualifies:
// not resigned, at least `minPercent` attended and, with `paidInFull`,
// nothing outstanding. Database errors are thrown.
QList<CertificateCandidate> CertificateCandidates(db::Database& base, int cycleId, int minPercent, bool paidInFull);

// One run of certificates: documents of template `patternId` for `persons`
// of cycle `cycleId` (place `placeId`), with the look-ups and buffer rows of
// "Dokument wg wzorca", on a connection of its own opened with `params`.
struct CertificateJob
{
    db::ConnectionParams params;
    int patternId = 0;
    int cycleId = 0;
    int placeId = 0;
    QList<CertificateCandidate> persons;
    bool onePdf = true;
    QString target;        // onePdf: the file; otherwise the folder
    bool inMemory = false; // no file: one PDF per person in the result
    QDateTime now;
};

struct CertificateResult
{
    bool cancelled = false;
    QString error; // empty on success
    // Per person (index into the job's persons) the file written; only for
    // those whose certificate reached its file.
    QList<std::pair<int, QString>> written;
    QList<QByteArray> pdfs; // inMemory: the PDF of each person of `written`, as a file name above
};

// Runs `job` (on any thread). `progress` gets the number of documents made
// so far; `cancel` is checked before each document. The files are written
// only after every document was made, each in full or not at all, so a
// cancelled or failed run leaves no file behind; nor buffer rows.
CertificateResult RunCertificates(const CertificateJob& job, const std::atomic_bool& cancel,
                                  const std::function<void(int done)>& progress);

// The file names of one PDF per person in `folder`: "name.pdf" made safe,
// " (2)", " (3)" ... added where a name is taken by an existing file or by
// an earlier person of the list.
QStringList CertificateFileNames(const QString& folder, const QStringList& names);

// The messages of a run made in memory: to each person his own certificate
// as a PDF attachment, with a short text; logged about his enrolment.
QList<BulkMailItem> CertificateMails(const CertificateJob& job, const CertificateResult& result,
                                     const QString& cycleName);

// "Zaświadczenia dla uczestników" of one cycle, modal.
class Certificates : public QDialog
{
    Q_OBJECT

public:
    Certificates(int cycleId, QWidget* parent = nullptr);
    ~Certificates() override;

    // Reads the candidates again for the chosen percent and payment rule.
    void refresh();
    // Asks for the file or folder, makes the documents (with the progress
    // dialog for more than a few) and logs each certificate issued.
    void generate();
    // "Wyślij zaświadczenia e-mailem": makes the documents in memory, then
    // sends each ticked participant his own (one message each, with the
    // result per recipient) and logs each certificate that went out.
    void sendByMail();
    const QList<CertificateCandidate>& candidates() const { return m_candidates; }
    QList<int> tickedRows() const;

private:
    // The run for the ticked participants with the chosen template; nothing
    // (after a warning) without a template or a ticked participant.
    std::optional<CertificateJob> prepareJob();
    // Runs `job` off this thread behind the progress dialog.
    CertificateResult runJob(const CertificateJob& job);
    // The log entry of a certificate issued to `person` (`where`: its file or address).
    void logIssued(const CertificateCandidate& person, const QString& where);

    int m_cycleId;
    int m_placeId = 0;
    QString m_cycleName;
    QList<CertificateCandidate> m_candidates;
    QComboBox* m_template;
    QSpinBox* m_percent;
    QCheckBox* m_paid;
    QTableWidget* m_list;
    QButtonGroup* m_output;
    QLabel* m_count;
};

/*
 * Decides which participants of a training cycle may get a certificate, makes their documents from
 * a chosen template, and then writes them as PDF files or mails them. CertificateCandidates joins
 * the attendance from AttendanceBook with each person's enrolment row and outstanding amount. The
 * Certificates dialog lists these candidates with tick boxes and reads them again whenever the
 * threshold or the payment rule changes. Both generate() and sendByMail() build a job in
 * prepareJob(), run it through runJob(), which calls RunCertificates on a worker thread with its
 * own connection, and then log every certificate that reached a file or a recipient.
 * RunCertificates makes every document before it writes any output.
 */
#include "documents/certificates.h"

#include "core/clock.h"
#include "core/safefile.h"
#include "core/text.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"
#include "documents/generate.h"
#include "documents/report/report.h"
#include "services/attendance.h"
#include "services/bulkmail.h"
#include "services/confirmations.h"
#include "services/launchers.h"
#include "services/oplog.h"
#include "services/permissions.h"
#include "ui/filedialogs.h"
#include "ui/messages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace {

// More documents than this are made behind a progress dialog.
constexpr int QuietRun = 3;

// Formats the amount in the default QLocale with two decimals, followed by that locale's currency
// symbol.
QString moneyText(const db::Decimal& amount)
{
    const QLocale locale;
    return amount.toDisplay(locale, 2) + u' ' + locale.currencySymbol();
}

} // namespace

QList<CertificateCandidate> CertificateCandidates(db::Database& base, int cycleId, int minPercent, bool paidInFull)
{
    const AttendanceBook book = AttendanceBook::load(base, cycleId);
    // Maps each person id to the enrolment (ID_TrStud) that stands for that person in this cycle.
    QHash<int, int> enrolments;
    {
        db::Query q(&base);
        q.setSql(QStringLiteral("Select ID_TrStud,ID_Persons,DATE_INTER From TrStud Where ID_Tr=:tr"));
        // The ascending order matters to the rule below. A person's first enrolment is always
        // kept. Each later row replaces it only if that row is not resigned. For example,
        // enrolments 10 (resigned), 14 (active) and 17 (resigned) leave 14. If every enrolment was
        // resigned, the first one, 10, stays.
        q.addLine(QStringLiteral("Order by ID_TrStud"));
        q.bind(QStringLiteral("tr"), cycleId);
        q.open();
        while (q.next()) {
            // The enrolment that has not been resigned stands for the person.
            const int person = q.asInt(QStringLiteral("ID_PERSONS"));
            if (!enrolments.contains(person) || q.isNull(QStringLiteral("DATE_INTER")))
                enrolments.insert(person, q.asInt(QStringLiteral("ID_TRSTUD")));
        }
        q.close();
    }
    QList<CertificateCandidate> out;
    // Walks the book's participants in the book's own order. The index p also selects the
    // attendance in book.percent(p), so the two must not be read from different lists.
    for (int p = 0; p < book.participants().size(); ++p) {
        const AttendanceParticipant& person = book.participants().at(p);
        CertificateCandidate c;
        // A person with no TrStud row gets enrolment id 0, because QHash::value returns a
        // default-constructed int.
        c.enrolmentId = enrolments.value(person.personId);
        c.personId = person.personId;
        c.name = person.name;
        c.mail = person.mail;
        c.percent = book.percent(p);
        c.outstanding = OutstandingAmount(base, cycleId, person.personId);
        c.resigned = person.resigned;
        QStringList why;
        if (c.resigned)
            why << QStringLiteral("rezygnacja");
        // Compared as shown, so that 79,96 % shown as "80,0 %" is not refused at 80.
        if (std::round(c.percent * 10) < minPercent * 10)
            why << QStringLiteral("obecność ") + PercentText(c.percent);
        if (paidInFull && !c.outstanding.isZero())
            why << QStringLiteral("zaległość ") + moneyText(c.outstanding);
        // A candidate qualifies only when no reason was collected. Several reasons are joined by
        // commas, so a resigned participant who also owes money shows both.
        c.qualifies = why.isEmpty();
        c.reason = why.join(QStringLiteral(", "));
        out << c;
    }
    return out;
}

// Produces the names in input order, one per entry. Names already used are compared in lower case,
// so "Anna Kos" and "anna kos" in one list still get distinct files. An empty name becomes
// "Uczestnik".
QStringList CertificateFileNames(const QString& folder, const QStringList& names)
{
    QStringList out;
    QSet<QString> taken;
    const QDir dir(folder);
    for (const QString& name : names) {
        const QString base = SafeFileName(name.isEmpty() ? QStringLiteral("Uczestnik") : name);
        QString file = base + QStringLiteral(".pdf");
        // The counter starts at 2. For example, two people called "Anna Kos" and an empty folder
        // give "Anna Kos.pdf" and "Anna Kos (2).pdf". The second one also moves to " (3)" if "Anna
        // Kos (2).pdf" already exists on disk.
        for (int n = 2; taken.contains(file.toLower()) || dir.exists(file); ++n)
            file = base + QStringLiteral(" (%1).pdf").arg(n);
        taken.insert(file.toLower());
        out << dir.filePath(file);
    }
    return out;
}

CertificateResult RunCertificates(const CertificateJob& job, const std::atomic_bool& cancel,
                                  const std::function<void(int done)>& progress)
{
    CertificateResult result;
    QList<report::Report> documents;
    try {
        // The run opens its own connection from job.params instead of using the dialog's
        // connection, because it runs on the worker thread.
        db::Database base;
        base.open(job.params);
        for (const CertificateCandidate& person : job.persons) {
            // Cancelling here returns before any file is written, so `written` stays empty.
            if (cancel.load()) {
                result.cancelled = true;
                return result;
            }
            QString cleanup;
            // The documents are kept in job.persons order, one for each person, so document i
            // belongs to person i in every output branch below.
            documents << documents::TemplateDocument(base, job.patternId, person.personId, 0, job.cycleId, job.placeId,
                                                     job.now, &cleanup);
            // A non-empty `cleanup` text ends the run as an error, and nothing is written.
            if (!cleanup.isEmpty()) {
                result.error = cleanup;
                return result;
            }
            // Reports the count made so far, from 1 up to the number of persons. runJob only
            // stores this number in an atomic, so the callback touches no widget.
            if (progress)
                progress(int(documents.size()));
        }
    } catch (const db::DbError& e) {
        // A database error during document making also leaves no output.
        result.error = e.text();
        return result;
    }
    // A cancel that arrives after the last document was made still discards all of them.
    if (cancel.load()) {
        result.cancelled = true;
        return result;
    }

    // Every document is made: now the files, each whole or not at all.
    if (job.inMemory) {
        // Each PDF is kept only in memory. pdfs[i] and written[i] describe the same person, and
        // CertificateMails pairs them by that shared index. If a conversion fails, the error is
        // set and the earlier entries remain.
        for (int i = 0; i < documents.size(); ++i) {
            QByteArray pdf;
            if (!documents.at(i).pdfBytes(&pdf, &result.error))
                return result;
            result.pdfs << pdf;
            // This is only the attachment name. It is not passed through CertificateFileNames, so
            // two people with the same name get the same attachment name.
            result.written.append({i, SafeFileName(job.persons.at(i).name) + QStringLiteral(".pdf")});
        }
        return result;
    }
    if (job.onePdf) {
        report::Report all;
        // The merged report takes the first document's title. With no documents the title is
        // empty.
        all.title = documents.isEmpty() ? QString() : documents.first().title;
        for (const report::Report& d : std::as_const(documents))
            all.appendDocument(d);
        // If the single file cannot be written, `written` stays empty. Otherwise every person is
        // recorded against the same target file.
        if (!all.writePdf(job.target, &result.error))
            return result;
        for (int i = 0; i < job.persons.size(); ++i)
            result.written.append({i, job.target});
        return result;
    }
    QStringList names;
    for (const CertificateCandidate& person : job.persons)
        names << person.name;
    // The names are worked out before any write, so the " (n)" suffixes depend only on the
    // folder's state at this moment and on earlier names in the list.
    const QStringList files = CertificateFileNames(job.target, names);
    for (int i = 0; i < documents.size(); ++i) {
        // A failing write stops the loop. Files written before it stay on disk and are listed in
        // `written`, which generate() counts and logs.
        if (!documents.at(i).writePdf(files.at(i), &result.error))
            return result;
        result.written.append({i, files.at(i)});
    }
    return result;
}

// --- Window -------------------------------------------------------------------

Certificates::Certificates(int cycleId, QWidget* parent) : QDialog(parent), m_cycleId(cycleId)
{
    setObjectName(QStringLiteral("Certificates"));
    resize(760, 560);
    {
        // If the cycle row is missing, the name stays empty and the place stays 0, and both are
        // passed on to every job.
        db::Query q(&DM().DB_Corvex);
        q.setSql(QStringLiteral("Select TrName,ID_TrPlace From Training Where ID_Tr=:tr"));
        q.bind(QStringLiteral("tr"), cycleId);
        q.open();
        if (q.next()) {
            m_cycleName = q.asString(QStringLiteral("TRNAME"));
            m_placeId = q.asInt(QStringLiteral("ID_TRPLACE"));
        }
        q.close();
    }
    setWindowTitle(QStringLiteral("Zaświadczenia dla uczestników - ") + m_cycleName);

    m_template = new QComboBox(this);
    m_template->setObjectName(QStringLiteral("TemplateList"));
    {
        db::Query q(&DM().DB_Corvex);
        q.setSql(QStringLiteral("Select ID_PATTERN,DOC_TYPE,DESCRIPTION From PATTERN Order by DOC_TYPE"));
        q.open();
        while (q.next()) {
            const QString description = q.asString(QStringLiteral("DESCRIPTION"));
            // Each item shows "DOC_TYPE - DESCRIPTION", or just DOC_TYPE when there is no
            // description. The item data holds the ID_PATTERN that prepareJob() sends as
            // patternId.
            m_template->addItem(q.asString(QStringLiteral("DOC_TYPE")) +
                                    (description.isEmpty() ? QString() : QStringLiteral(" - ") + description),
                                q.asInt(QStringLiteral("ID_PATTERN")));
        }
        q.close();
    }
    m_percent = new QSpinBox(this);
    m_percent->setObjectName(QStringLiteral("MinPercent"));
    m_percent->setRange(0, 100);
    // Starts at 80 %, and the first refresh() below uses that value.
    m_percent->setValue(80);
    m_percent->setSuffix(QStringLiteral(" %"));
    m_percent->setMaximumWidth(90);
    m_paid = new QCheckBox(QStringLiteral("Kurs musi być opłacony w całości"), this);
    m_paid->setObjectName(QStringLiteral("PaidInFull"));

    m_list = new QTableWidget(0, 4, this);
    m_list->setObjectName(QStringLiteral("CandidateList"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("Uczestnik"), QStringLiteral("Obecność"),
                                       QStringLiteral("Do zapłaty"), QStringLiteral("Uwagi")});
    m_list->horizontalHeader()->resizeSection(0, 240);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("CountLabel"));
    // itemChanged fires when the user ticks or unticks a name. refresh() blocks these signals
    // while it rebuilds the table, so it updates the count itself.
    connect(m_list, &QTableWidget::itemChanged, this,
            [this] { m_count->setText(QStringLiteral("Zaznaczono: ") + QString::number(tickedRows().size())); });

    auto* one = new QRadioButton(QStringLiteral("Jeden plik PDF ze wszystkimi zaświadczeniami"), this);
    one->setObjectName(QStringLiteral("OnePdf"));
    one->setChecked(true);
    auto* each = new QRadioButton(QStringLiteral("Osobny plik PDF dla każdego uczestnika (w wybranym folderze)"), this);
    each->setObjectName(QStringLiteral("PdfPerPerson"));
    m_output = new QButtonGroup(this);
    // Button ids 0 and 1 are what generate() tests. Id 0 means one merged PDF, and id 1 means a
    // file per person.
    m_output->addButton(one, 0);
    m_output->addButton(each, 1);

    auto* generate = new QPushButton(QStringLiteral("Utwórz zaświadczenia"), this);
    generate->setObjectName(QStringLiteral("GenerateBtn"));
    generate->setDefault(true);
    connect(generate, &QPushButton::clicked, this, [this] { this->generate(); });
    auto* mail = new QPushButton(QStringLiteral("Wyślij zaświadczenia e-mailem"), this);
    mail->setObjectName(QStringLiteral("MailBtn"));
    // Only "Utwórz zaświadczenia" reacts to Enter. The mail and close buttons need an explicit
    // click.
    mail->setAutoDefault(false);
    connect(mail, &QPushButton::clicked, this, [this] { sendByMail(); });
    auto* close = new QPushButton(QStringLiteral("Zamknij"), this);
    close->setObjectName(QStringLiteral("CloseBtn"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Wzorzec dokumentu:"), m_template);
    form->addRow(QStringLiteral("Minimalna obecność:"), m_percent);
    form->addRow(QString(), m_paid);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_count, 1);
    buttons->addWidget(generate);
    buttons->addWidget(mail);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_list, 1);
    layout->addWidget(one);
    layout->addWidget(each);
    layout->addLayout(buttons);

    // Any change of threshold or payment rule reads the whole list from the database again, which
    // resets every tick to the new qualification.
    connect(m_percent, &QSpinBox::valueChanged, this, [this] { refresh(); });
    connect(m_paid, &QCheckBox::toggled, this, [this] { refresh(); });
    refresh();
}

Certificates::~Certificates() = default;

void Certificates::refresh()
{
    try {
        // On a database error the table is emptied instead of keeping candidates computed under
        // the old settings.
        m_candidates = CertificateCandidates(DM().DB_Corvex, m_cycleId, m_percent->value(), m_paid->isChecked());
    } catch (const db::DbError& e) {
        Msg::error(e.text());
        m_candidates.clear();
    }
    // Without the blocker, every setItem and setCheckState below would emit itemChanged and
    // recount the ticks row by row.
    const QSignalBlocker block(m_list);
    m_list->setRowCount(int(m_candidates.size()));
    for (int r = 0; r < m_candidates.size(); ++r) {
        const CertificateCandidate& c = m_candidates.at(r);
        auto* name = new QTableWidgetItem(c.name);
        // Only those who qualify can be ticked; the user may untick them.
        name->setFlags(c.qualifies ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                                   : Qt::ItemFlags(Qt::ItemIsSelectable));
        // Every refresh ticks all qualifying rows again, so the user's earlier unticks are lost.
        name->setCheckState(c.qualifies ? Qt::Checked : Qt::Unchecked);
        m_list->setItem(r, 0, name);
        m_list->setItem(r, 1, new QTableWidgetItem(PercentText(c.percent)));
        m_list->item(r, 1)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_list->setItem(r, 2, new QTableWidgetItem(c.outstanding.isZero() ? QString() : moneyText(c.outstanding)));
        m_list->item(r, 2)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_list->setItem(r, 3, new QTableWidgetItem(c.reason));
    }
    m_count->setText(QStringLiteral("Zaznaczono: ") + QString::number(tickedRows().size()));
}

QList<int> Certificates::tickedRows() const
{
    QList<int> rows;
    for (int r = 0; r < m_list->rowCount(); ++r) {
        // The tick is checked together with the candidate's own flag. m_candidates.value(r) gives
        // a default candidate that does not qualify for any row without data, so such a row is
        // never counted.
        if (m_list->item(r, 0) && m_list->item(r, 0)->checkState() == Qt::Checked && m_candidates.value(r).qualifies)
            rows << r;
    }
    return rows;
}

std::optional<CertificateJob> Certificates::prepareJob()
{
    if (m_template->currentIndex() < 0) {
        Msg::warning(QStringLiteral("Wybierz wzorzec dokumentu."));
        return std::nullopt;
    }
    const QList<int> rows = tickedRows();
    if (rows.isEmpty()) {
        Msg::warning(QStringLiteral("Nie zaznaczono żadnego uczestnika."));
        return std::nullopt;
    }
    CertificateJob job;
    // The connection parameters are copied so the worker can open its own connection. The time is
    // taken once, so every document of the run carries the same moment.
    job.params = DM().DB_Corvex.params();
    job.patternId = m_template->currentData().toInt();
    job.cycleId = m_cycleId;
    job.placeId = m_placeId;
    job.now = rt::now();
    for (const int r : rows)
        job.persons << m_candidates.at(r);
    return job;
}

CertificateResult Certificates::runJob(const CertificateJob& job)
{
    // The documents are made on a connection of their own off this thread;
    // the window waits with a progress dialog that can cancel the run.
    std::atomic_bool cancel = false;
    std::atomic_int done = 0;
    CertificateResult result;
    std::unique_ptr<QProgressDialog> progress;
    // Three persons or fewer run without a progress dialog and cannot be cancelled from the
    // window.
    if (job.persons.size() > QuietRun) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("Tworzenie zaświadczeń..."),
                                                     QStringLiteral("Anuluj"), 0, int(job.persons.size()), this);
        progress->setObjectName(QStringLiteral("CertificateProgress"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
        // With auto-reset and auto-close off, reaching the maximum does not hide the dialog. It
        // stays until progress.reset() after the thread ends.
        progress->setAutoReset(false);
        progress->setAutoClose(false);
        // Only the flag is set here. The worker sees it before its next document or after the last
        // one.
        connect(progress.get(), &QProgressDialog::canceled, this, [&] { cancel = true; });
        progress->show();
    }
    setCursor(Qt::BusyCursor);
    QEventLoop loop;
    const std::unique_ptr<QThread> worker(
        QThread::create([&] { result = RunCertificates(job, cancel, [&](int n) { done = n; }); }));
    // The thread's finished signal quits the local event loop.
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer ticker;
    // The GUI thread polls the worker's count every 100 ms rather than being called from the
    // worker thread.
    connect(&ticker, &QTimer::timeout, this, [&] {
        if (progress)
            progress->setValue(done.load());
    });
    ticker.start(100);
    worker->start();
    // Keeps the window's events running, so the cancel button and repaints still work while the
    // documents are made.
    loop.exec();
    // Waits until the thread has fully ended after finished, before `result` is read and the
    // thread object is destroyed.
    worker->wait();
    ticker.stop();
    progress.reset();
    unsetCursor();
    return result;
}

void Certificates::logIssued(const CertificateCandidate& person, const QString& where)
{
    try {
        // Each certificate is recorded against the enrolment. The entry names the cycle, the
        // person, the attendance, the currently selected template's caption and where the
        // certificate went. A database error is shown but does not stop the remaining entries.
        LoggedChange([&](db::Query&) {
            return LogEntry{person.enrolmentId, QStringLiteral("TrStud"),
                            QStringLiteral("Wydał zaświadczenie - ") + m_cycleName,
                            person.name + QStringLiteral("; obecność ") + PercentText(person.percent),
                            m_template->currentText() + QStringLiteral("; ") + where};
        });
    } catch (const db::DbError& e) {
        Msg::error(e.text());
    }
}

void Certificates::generate()
{
    std::optional<CertificateJob> job = prepareJob();
    if (!job)
        return;
    job->onePdf = m_output->checkedId() == 0;
    if (job->onePdf) {
        job->target = FileDialog::getSaveDocumentName(
            this, QStringLiteral("Zaświadczenia_") + SafeFileName(m_cycleName) + QStringLiteral(".pdf"),
            FileDialog::DocumentType::Pdf);
        if (job->target.isEmpty())
            return;
        // Asks before replacing an existing file. Answering no ends the run before anything is
        // made.
        if (QFileInfo::exists(job->target) &&
            !Msg::warningYesNo(QStringLiteral("Taki plik już istnieje, czy chcesz go zastąpić?")))
            return;
    } else {
        job->target = FileDialog::getExistingDirectory(this, QStringLiteral("Folder na zaświadczenia"));
        if (job->target.isEmpty())
            return;
    }
    const CertificateResult result = runJob(*job);
    // Each certificate that reached its file is logged.
    for (const auto& [index, file] : std::as_const(result.written))
        logIssued(job->persons.at(index), QFileInfo(file).fileName());
    if (result.cancelled) {
        Msg::information(QStringLiteral("Przerwano tworzenie zaświadczeń; nie zapisano żadnego pliku."));
        return;
    }
    if (!result.error.isEmpty()) {
        // With an error, the message also gives how many certificates were saved before the
        // failure, if any.
        Msg::error(result.error + (result.written.isEmpty() ? QString()
                                                            : QStringLiteral("\nZapisano zaświadczeń: ") +
                                                                  QString::number(result.written.size())));
        return;
    }
    Msg::information(QStringLiteral("Utworzono zaświadczeń: ") + QString::number(result.written.size()));
}

QList<BulkMailItem> CertificateMails(const CertificateJob& job, const CertificateResult& result,
                                     const QString& cycleName)
{
    QList<BulkMailItem> items;
    // Pairs written[i] with pdfs[i]. The loop stops at the shorter of the two lists, so a person
    // whose PDF is missing gets no message.
    for (int i = 0; i < result.written.size() && i < result.pdfs.size(); ++i) {
        const auto& [index, fileName] = result.written.at(i);
        const CertificateCandidate& person = job.persons.at(index);
        BulkMailItem item;
        item.name = person.name;
        item.address = person.mail;
        item.subject = QStringLiteral("Zaświadczenie - ") + cycleName;
        item.body = QStringLiteral("Dzień dobry,\n\nw załączniku przesyłamy zaświadczenie dotyczące szkolenia „") +
                    cycleName + QStringLiteral("”.\n\nPozdrawiamy");
        // The attachment is named after the person, made safe for file names, and is marked as
        // application/pdf.
        item.attachments.append({fileName, result.pdfs.at(i), QStringLiteral("application/pdf")});
        // Ties the sent message to the person's enrolment, the same record that logIssued() uses.
        item.logRecordId = person.enrolmentId;
        items << item;
    }
    return items;
}

void Certificates::sendByMail()
{
    std::optional<CertificateJob> job = prepareJob();
    // Without mail settings nobody waits for the documents first.
    if (!job || !BulkMailReady())
        return;
    // Asks RunCertificates for in-memory PDFs instead of files. onePdf and target are left unset,
    // so they play no part.
    job->inMemory = true;
    const CertificateResult made = runJob(*job);
    if (made.cancelled) {
        Msg::information(QStringLiteral("Przerwano tworzenie zaświadczeń; nic nie wysłano."));
        return;
    }
    if (!made.error.isEmpty()) {
        Msg::error(made.error);
        return;
    }
    const QList<BulkMailItem> items = CertificateMails(*job, made, m_cycleName);
    const QList<BulkMailResult> results = SendBulkMail(QStringLiteral("Wysyłanie zaświadczeń"), items);
    // A certificate counts as issued once its message went out.
    for (int i = 0; i < results.size() && i < items.size(); ++i) {
        if (results.at(i).status == BulkMailResult::Sent)
            logIssued(job->persons.at(made.written.at(i).first), QStringLiteral("e-mail: ") + items.at(i).address);
    }
}

void IssueCertificates(int cycleId)
{
    // Ignores a cycle id of zero or below without any message.
    if (cycleId <= 0)
        return;
    if (!HasPermission(QStringLiteral("P40"))) {
        ShowNoPermission();
        return;
    }
    // Database errors raised while the window opens or runs are shown as a message instead of
    // leaving this function.
    try {
        DM().ensureOpen();
        Certificates window(cycleId, launcherOwner());
        window.exec();
    } catch (const db::DbError& e) {
        Msg::error(e.text());
    }
}

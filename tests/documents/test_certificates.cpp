/*
 * Tests certificate issuing: who qualifies at a given attendance threshold and payment rule, the
 * window that ticks qualifying participants and writes one PDF or a file per person, cancellation
 * and failure of RunCertificates, file-name sanitising, and mailing each certificate to its
 * participant through a local SMTP test server. CertificateDb builds the shared data; pagesOf and
 * personOn read the participant's name back from the PDF text. The file dialog and message box
 * scripts answer dialogs in queued order, and whenShown callbacks drive a window while it is
 * modal.
 */
#include "core/runtime.h"
#include "core/text.h"
#include "db/datamodule.h"
#include "documents/certificates.h"
#include "documents/generate.h"
#include "mail/mailsettings.h"
#include "services/batchprogress.h"
#include "services/launchers.h"
#include "tests/documents/pdftools.h"
#include "tests/mail/smtpserver.h"
#include "tests/support/modal.h"
#include "tests/training/trainingdb.h"
#include "ui/filedialogs.h"
#include "ui/messages.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;
using testsupport::SmtpServer;

namespace {

// A cycle of four one-hour classes, installments of 1000 and five
// participants: Anna (all classes, paid), Bartosz (three of four, paid),
// Celina (all, 500 outstanding), Dawid (all, resigned) and Ewa (all, 600
// paid and a discount of 400); a template that names the person and the cycle.
class CertificateDb : public TrainingDb
{
public:
    CertificateDb()
    {
        addCycle(1, u"Kurs BHP"_qs, Today, Today.addDays(3));
        QList<int> classes;
        for (int c = 0; c < 4; ++c)
            classes << addClass({1, c + 1, Today.addDays(c), QTime(9, 0), QTime(10, 0)});
        // The two installments make the 1000 each participant owes; the amounts paid below are
        // measured against that.
        addInstallment(1, Today, u"600"_qs);
        addInstallment(1, Today.addDays(30), u"400"_qs);
        const struct
        {
            const char* name;
            const char* surname;
            int attended;
            const char* paid;
            bool resigned;
        } people[] = {{"Anna", "Nowak", 4, "1000", false},
                      {"Bartosz", "Kos", 3, "1000", false},
                      {"Celina", "Wróbel", 4, "500", false},
                      {"Dawid", "Lis", 4, "1000", true},
                      {"Ewa", "Żak", 4, "600", false}};
        for (const auto& p : people) {
            const int person = addPerson(QString::fromUtf8(p.name), QString::fromUtf8(p.surname));
            const int enrolment = enrol(1, person, p.resigned ? QVariant(Today) : QVariant());
            // Attended classes get 60 minutes, so Bartosz with 3 of 4 reaches 75 %.
            for (int c = 0; c < 4; ++c)
                markAttendance(1, classes[c], person, c < p.attended, c < p.attended ? 60 : 0);
            addPayment(1, person, QString::fromUtf8(p.paid));
            // Ewa's 600 paid plus this 400 discount cover the full 1000, unlike Celina's 500.
            if (QLatin1String(p.name) == QLatin1String("Ewa"))
                exec(u"Update TrStud Set DISCOUNT=400 Where ID_TrStud=:id"_qs, {{u"id"_qs, enrolment}});
        }
        // Placeholders of the form marker, prefix, marker, expression, marker; the PS one joins
        // first name and surname, which personOn reads back.
        const QString name = DataMarker + u"PS"_qs + DataMarker + u"PName||' '||PSurname"_qs + DataMarker;
        const QString cycle = DataMarker + u"TR"_qs + DataMarker + u"TrName"_qs + DataMarker;
        exec(u"Insert Into PATTERN (ID_PATTERN,ID_COMPANY,PATTERN_TYPE,DOC_TYPE,DESCRIPTION) Values "
             "(5,1,0,'Zaświadczenie','ukończenie kursu')"_qs);
        int sequ = 0;
        // Three lines with FSEQU 1 to 3 in list order, each of kind 1 at font size 12.
        for (const QString& line : {u"ZAŚWIADCZENIE"_qs, u"Pan(i) "_qs + name, u"ukończył(a) kurs "_qs + cycle})
            exec(u"Insert Into FPATTERN (ID_PATTERN,FSEQU,FKIND,CONTENT,ALIGN,FontR) Values (5,:q,1,:c,1,12)"_qs,
                 {{u"q"_qs, ++sequ}, {u"c"_qs, line}});
    }
};

QStringList pagesOf(const QString& file)
{
    // Plain pdftotext output; each page ends with a form feed, so a blank last piece is dropped.
    QStringList pages = pdfText(file).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QString personOn(const QString& page)
{
    // The dot stops at a line end, so only the rest of the Pan(i) line is taken; with no match the
    // result is empty.
    static const QRegularExpression re(u"Pan\\(i\\) (.+)"_qs);
    return re.match(page).captured(1).trimmed();
}

CertificateJob jobFor(const QList<CertificateCandidate>& persons, bool onePdf, const QString& target)
{
    CertificateJob job;
    job.params = DM().DB_Corvex.params();
    job.patternId = 5;
    job.cycleId = 1;
    job.persons = persons;
    job.onePdf = onePdf;
    job.target = target;
    // A fixed issuing moment keeps the run independent of the real clock.
    job.now = QDateTime(Today, QTime(10, 0));
    return job;
}

} // namespace

class TestCertificates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void whoQualifiesAndWhy();
    void onlyTickedQualifyingParticipantsGetACertificate();
    void cancelledOrFailedRunLeavesNothing();
    void fileNamesAreSafeAndUnique();
    void mailedEachToHisOwnAddressOneRefused();
};

void TestCertificates::whoQualifiesAndWhy()
{
    CertificateDb db;
    const auto reasons = [](const QList<CertificateCandidate>& list) {
        QStringList out;
        for (const CertificateCandidate& c : list)
            out << c.name + u": "_qs + (c.qualifies ? u"tak"_qs : c.reason);
        return out;
    };
    // At 80 % Bartosz's 75 % is too little; at 75 % with full payment required he passes, so the
    // threshold is inclusive, while Celina fails on her 500 outstanding and Dawid fails on his
    // resignation in both cases.
    QCOMPARE(reasons(CertificateCandidates(DM().DB_Corvex, 1, 80, false)),
             (QStringList{u"Anna Nowak: tak"_qs, u"Bartosz Kos: obecność 75,0 %"_qs, u"Celina Wróbel: tak"_qs,
                          u"Dawid Lis: rezygnacja"_qs, u"Ewa Żak: tak"_qs}));
    QCOMPARE(reasons(CertificateCandidates(DM().DB_Corvex, 1, 75, true)),
             (QStringList{u"Anna Nowak: tak"_qs, u"Bartosz Kos: tak"_qs, u"Celina Wróbel: zaległość 500,00 zł"_qs,
                          u"Dawid Lis: rezygnacja"_qs, u"Ewa Żak: tak"_qs}));
}

// Through the window: the qualifying participants are ticked, one of them is
// unticked by the user; one PDF gets a page per certificate, the per-person
// files one certificate each; each certificate is logged.
void TestCertificates::onlyTickedQualifyingParticipantsGetACertificate()
{
    CertificateDb db;
    QTemporaryDir dir;
    const QString single = dir.filePath(u"wszystkie.pdf"_qs);
    const QString folder = dir.filePath(u"osobno"_qs);
    QVERIFY(QDir().mkpath(folder));
    // A file with Anna's name already in the folder must be kept as it is and the new one
    // numbered.
    QFile taken(folder + u"/Anna_Nowak.pdf"_qs);
    QVERIFY(taken.open(QIODevice::WriteOnly) && taken.write("inny plik") > 0);
    taken.close();
    FileDialog::Script files;
    // The first queued answer serves the one-PDF run, the second the per-person run.
    files.next(single);
    files.next(folder);
    Msg::Script boxes;
    whenShown<Certificates>([&](Certificates& w) {
        auto* list = w.findChild<QTableWidget*>(u"CandidateList"_qs);
        QCOMPARE(list->rowCount(), 5);
        // Anna, Celina and Ewa are ticked at first; Bartosz fails at the window's default
        // threshold, which is therefore above 75 %.
        QCOMPARE(w.tickedRows(), (QList<int>{0, 2, 4}));
        QVERIFY(!(list->item(1, 0)->flags() & Qt::ItemIsUserCheckable)); // Bartosz cannot be ticked
        QCOMPARE(list->item(1, 3)->text(), u"obecność 75,0 %"_qs);
        // Requiring full payment drops Celina from the ticked rows.
        w.findChild<QCheckBox*>(u"PaidInFull"_qs)->setChecked(true);
        QCOMPARE(w.tickedRows(), (QList<int>{0, 4}));
        QCOMPARE(list->item(2, 2)->text(), u"500,00 zł"_qs);
        w.findChild<QPushButton*>(u"GenerateBtn"_qs)->click(); // one PDF: Anna and Ewa

        w.findChild<QCheckBox*>(u"PaidInFull"_qs)->setChecked(false);
        list->item(4, 0)->setCheckState(Qt::Unchecked); // Ewa unticked
        w.findChild<QRadioButton*>(u"PdfPerPerson"_qs)->setChecked(true);
        w.findChild<QPushButton*>(u"GenerateBtn"_qs)->click(); // Anna and Celina, a file each
    });
    // Shows the window modally; the callback above runs inside it.
    IssueCertificates(1);
    QCOMPARE(boxes.texts(), (QStringList{u"Utworzono zaświadczeń: 2"_qs, u"Utworzono zaświadczeń: 2"_qs}));

    const QStringList pages = pagesOf(single);
    QCOMPARE(pages.size(), 2);
    QCOMPARE(personOn(pages[0]), u"Anna Nowak"_qs);
    QCOMPARE(personOn(pages[1]), u"Ewa Żak"_qs);
    QVERIFY(pages[1].contains(u"ukończył(a) kurs Kurs BHP"_qs));

    QStringList made = QDir(folder).entryList(QDir::Files, QDir::Name);
    // Sorted by name, Anna_Nowak (2).pdf comes first because a space sorts before a dot.
    QCOMPARE(made, (QStringList{u"Anna_Nowak (2).pdf"_qs, u"Anna_Nowak.pdf"_qs, u"Celina_Wróbel.pdf"_qs}));
    QCOMPARE(personOn(pagesOf(folder + u"/Anna_Nowak (2).pdf"_qs).value(0)), u"Anna Nowak"_qs);
    QCOMPARE(pagesOf(folder + u"/Celina_Wróbel.pdf"_qs).size(), 1);
    QCOMPARE(personOn(pagesOf(folder + u"/Celina_Wróbel.pdf"_qs).value(0)), u"Celina Wróbel"_qs);
    // The existing file still holds its original bytes.
    QVERIFY(taken.open(QIODevice::ReadOnly) && taken.readAll() == "inny plik");

    const auto log = db.log(u"TrStud"_qs);
    QCOMPARE(log.size(), 4);
    QStringList logged;
    for (const auto& row : log) {
        QCOMPARE(row.content, u"Wydał zaświadczenie - Kurs BHP"_qs);
        logged << row.description;
    }
    // One log row per certificate in issuing order: two from the one-PDF run, then two from the
    // per-person run.
    QCOMPARE(logged, (QStringList{u"Anna Nowak; obecność 100,0 %"_qs, u"Ewa Żak; obecność 100,0 %"_qs,
                                  u"Anna Nowak; obecność 100,0 %"_qs, u"Celina Wróbel; obecność 100,0 %"_qs}));
    // The print buffer must be empty once both runs end.
    QCOMPARE(db.count(u"Select Count(*) From PTemp"_qs), 0);
}

// Cancelled after two of five documents, or failing on the template: no
// file, no temporary file beside it, no print buffer rows.
void TestCertificates::cancelledOrFailedRunLeavesNothing()
{
    CertificateDb db;
    // Threshold 0 and no payment rule, so the list holds all five participants.
    const QList<CertificateCandidate> all = CertificateCandidates(DM().DB_Corvex, 1, 0, false);
    QCOMPARE(all.size(), 5);
    for (const bool onePdf : {true, false}) {
        QTemporaryDir dir;
        std::atomic_bool cancel = false;
        QList<int> steps;
        const CertificateResult r =
            RunCertificates(jobFor(all, onePdf, onePdf ? dir.filePath(u"z.pdf"_qs) : dir.path()), cancel, [&](int n) {
                steps << n;
                if (n == 2)
                    cancel = true;
            });
        QVERIFY(r.cancelled);
        QVERIFY(r.written.isEmpty());
        // Progress reports 1 and 2 only: no third document is started once cancel is set.
        QCOMPARE(steps, (QList<int>{1, 2}));
        // Hidden entries count too, so no temporary file may remain beside the target.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QCOMPARE(db.count(u"Select Count(*) From PTemp"_qs), 0);
    }

    // A template whose look-up fails after the first person's document.
    db.exec(u"Insert Into FPATTERN (ID_PATTERN,FSEQU,FKIND,CONTENT) Values (5,9,1,:c)"_qs,
            {{u"c"_qs, u"x "_qs + DataMarker + u"PS"_qs + DataMarker + u"1/(ID_Persons-"_qs +
                           QString::number(all[1].personId) + u")"_qs + DataMarker}});
    QTemporaryDir dir;
    std::atomic_bool cancel = false;
    // The extra line divides by ID_Persons minus the second person's id: nonzero for the first
    // person, zero for all[1], so the second look-up fails after one document was made, and that
    // document must be removed as well.
    const CertificateResult r = RunCertificates(jobFor(all, false, dir.path()), cancel, {});
    QVERIFY(!r.cancelled);
    QVERIFY(!r.error.isEmpty());
    QVERIFY(r.written.isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QCOMPARE(db.count(u"Select Count(*) From PTemp"_qs), 0);
}

void TestCertificates::fileNamesAreSafeAndUnique()
{
    QTemporaryDir dir;
    QFile existing(dir.filePath(u"Jan_Kowalski.pdf"_qs));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    // Slash, colon, blank and quote each become an underscore, e.g. Ola/Nowak: "A" gives
    // Ola_Nowak___A_; the existing Jan_Kowalski.pdf pushes the first Jan to (2) and the second to
    // (3), and the lower-case Ola collides with the first, so names are compared without regard to
    // case.
    QCOMPARE(CertificateFileNames(
                 dir.path(), {u"Jan Kowalski"_qs, u"Ola/Nowak: \"A\""_qs, u"Jan Kowalski"_qs, u"ola/nowak: \"a\""_qs}),
             (QStringList{dir.filePath(u"Jan_Kowalski (2).pdf"_qs), dir.filePath(u"Ola_Nowak___A_.pdf"_qs),
                          dir.filePath(u"Jan_Kowalski (3).pdf"_qs), dir.filePath(u"ola_nowak___a_ (2).pdf"_qs)}));
}

// Three qualifying participants, the server refuses one address: two
// messages go out, each with its own participant's certificate, the third
// is reported with the server's text; certificates and messages are logged.
void TestCertificates::mailedEachToHisOwnAddressOneRefused()
{
    CertificateDb db;
    // Company 1 is the one WriteMailConfig stores settings for below; stored application settings
    // are cleared so none from an earlier run are found.
    rt::values().CompanyId = 1;
    QSettings(QStringLiteral("Taldrin"), QStringLiteral("Orvento")).clear();
    const QString refused = u"celina@kursanci.example"_qs;
    // Each address is the lower-case first name at a test domain, so Celina's is the one the
    // server refuses.
    db.exec(u"Update PERSONS Set MAIL1=Lower(PName)||'@kursanci.example'"_qs);
    SmtpServer::Options o;
    o.refuseRecipient = refused;
    SmtpServer server(o);
    QVERIFY(server.isRunning());
    {
        // No mail settings yet: one error box, nothing made, sent or logged.
        Msg::Script noMail;
        whenShown<Certificates>([](Certificates& w) { w.findChild<QPushButton*>(u"MailBtn"_qs)->click(); });
        IssueCertificates(1);
        QCOMPARE(noMail.texts(), QStringList{u"Brak poprawnej konfiguracji e-mail"_qs});
        QVERIFY(db.log(u"TrStud"_qs).isEmpty());
    }
    MailConfigRow row;
    row.mailFrom = u"biuro@szkola.example"_qs;
    row.sender = u"Szkoła"_qs;
    row.smtp = u"127.0.0.1"_qs;
    row.port = server.port();
    // Points the mail settings at the local test server.
    WriteMailConfig(row, 1);

    Msg::Script boxes;
    QStringList shown;
    whenShown<Certificates>([&](Certificates& w) {
        // Mailing takes the ticked rows, so three messages are attempted.
        QCOMPARE(w.tickedRows(), (QList<int>{0, 2, 4})); // Anna, Celina, Ewa
        whenShown<BatchProgress>([&](BatchProgress& p) {
            // Waits up to 30 s for all three sends before reading one result text per row.
            QTRY_VERIFY_WITH_TIMEOUT(p.isFinished(), 30000);
            for (int i = 0; i < 3; ++i)
                shown << p.resultText(i);
            QTest::mouseClick(p.findChild<QPushButton*>(u"CloseBtn"_qs), Qt::LeftButton);
        });
        w.findChild<QPushButton*>(u"MailBtn"_qs)->click();
    });
    IssueCertificates(1);
    QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.texts().join(u'\n')));
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[0], u"wysłano"_qs);
    // 550 is the SMTP reply code the server gives for the refused recipient.
    QVERIFY2(shown[1].startsWith(u"nie wysłano: 550"_qs), qPrintable(shown[1]));
    QCOMPARE(shown[2], u"wysłano"_qs);

    // Waits up to 5 s for two messages.
    const auto mails = server.messages(2, 5000);
    QCOMPARE(mails.size(), 2);
    QStringList people;
    for (const auto& mail : mails) {
        QCOMPARE(mail.subject, u"Zaświadczenie - Kurs BHP"_qs);
        QCOMPARE(mail.attachments.size(), 1);
        QCOMPARE(mail.attachments[0].contentType, u"application/pdf"_qs);
        QTemporaryDir dir;
        QFile pdf(dir.filePath(u"z.pdf"_qs));
        QVERIFY(pdf.open(QIODevice::WriteOnly) && pdf.write(mail.attachments[0].data) > 0);
        pdf.close();
        const QString person = personOn(pdfText(pdf.fileName()));
        // The recipient is derived from the name printed in the attachment, so each message must
        // carry its own participant's certificate.
        QCOMPARE(mail.recipients, QStringList{person.section(u' ', 0, 0).toLower() + u"@kursanci.example"_qs});
        QCOMPARE(mail.attachments[0].fileName, SafeFileName(person) + u".pdf"_qs);
        people << person;
    }
    // Sorted because the order of arrival is not checked.
    people.sort();
    QCOMPARE(people, (QStringList{u"Anna Nowak"_qs, u"Ewa Żak"_qs}));

    const auto log = db.log(u"TrStud"_qs);
    QCOMPARE(log.size(), 2);
    QCOMPARE(log[0].option, u"Zaświadczenie - ukończenie kursu; e-mail: anna@kursanci.example"_qs);
    QCOMPARE(log[1].option, u"Zaświadczenie - ukończenie kursu; e-mail: ewa@kursanci.example"_qs);
    // The mail log records two sent messages and one failure for the refused address.
    QCOMPARE(
        db.count(u"Select Count(*) From LOG Where TABLENAME='MAIL_SEND' and CONTENT='Wiadomość e-mail wysłano!'"_qs),
        2);
    QCOMPARE(db.count(u"Select Count(*) From LOG Where TABLENAME='MAIL_SEND' and DESCRIPTION=:a and "
                      "CONTENT='Nastąpił błąd, wiadmości nie wysłano!'"_qs,
                      {{u"a"_qs, refused}}),
             1);
}

QTEST_MAIN(TestCertificates)
#include "test_certificates.moc"

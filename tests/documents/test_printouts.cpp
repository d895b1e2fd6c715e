/*
 * Exercises the class-schedule and payment-plan printouts of one training cycle end to end. Each
 * test builds a CycleDb, scripts the option form, the file dialog and the message boxes, then
 * calls a print launcher or triggers a list-window menu item, and reads the written PDF back as
 * text. scheduleText and planText wrap the shared save-as-PDF path and also return the file name
 * the dialog was offered. The scripts and the whenShown handlers must be set up before the call
 * that opens the dialogs, because those dialogs are modal and are answered only by handlers
 * already registered.
 */
#include "core/clock.h"
#include "documents/report/preview.h"
#include "people/students.h"
#include "services/launchers.h"
#include "services/listwindow.h"
#include "tests/documents/pdftools.h"
#include "tests/support/listwait.h"
#include "tests/support/modal.h"
#include "tests/support/typing.h"
#include "tests/training/trainingdb.h"
#include "training/hzform.h"
#include "training/trainings.h"
#include "ui/filedialogs.h"
#include "ui/messages.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

namespace {

// One cycle with classes in two groups, two participants and installments,
// one of them paid by Anna in two payments.
class CycleDb : public TrainingDb
{
public:
    // Builds cycle 7 with three classes, two in group A and one in group B, the last class field
    // being the instructor's person id, or 0 for none. It enrols two participants and adds three
    // installments totalling 1000 + 1000 + 500 = 2500. The discounted participant pays installment
    // 1 as 600 + 400 and installment 2 as 1000; the other participant pays installment 3 with 500.
    CycleDb()
    {
        addPlace(3, u"Sala A"_qs, u"Kraków"_qs);
        addCycle(7, u"Kurs spawania. Edycja 2"_qs, QDate(2024, 3, 1), QDate(2024, 6, 30), 3, u"Stacjonarny"_qs);
        const int jan = addPerson(u"Jan"_qs, u"Kowal"_qs, {}, {}, true);
        const int ewa = addPerson(u"Ewa"_qs, u"Lis"_qs, {}, {}, true);
        addSubject(1, u"Spawanie MIG"_qs);
        addSubject(2, u"BHP na stanowisku"_qs);
        addSubject(3, u"Teoria"_qs);
        addClass({7, 1, QDate(2024, 3, 10), QTime(8, 0), QTime(10, 0), u"A"_qs, 1, jan});
        addClass({7, 2, QDate(2024, 3, 20), QTime(10, 0), QTime(12, 0), u"B"_qs, 2, ewa});
        addClass({7, 3, QDate(2024, 3, 20), QTime(8, 0), QTime(9, 30), u"A"_qs, 3, 0});
        anna = addPerson(u"Anna"_qs, u"Nowak-Kowalska"_qs);
        piotr = addPerson(u"Piotr"_qs, u"Zięba"_qs);
        // enrol returns the enrolment row id, which the update uses to give this participant a
        // discount of 150; the second enrolment keeps no discount.
        exec(u"Update TrStud Set DISCOUNT=150 Where ID_TrStud=:id"_qs, {{u"id"_qs, enrol(7, anna)}});
        enrol(7, piotr);
        installment(1, QDate(2024, 3, 1), u"1000"_qs);
        installment(2, QDate(2024, 4, 1), u"1000"_qs);
        installment(3, QDate(2024, 5, 1), u"500"_qs);
        payment(anna, 1, u"600"_qs, QDate(2024, 3, 1));
        payment(anna, 1, u"400"_qs, QDate(2024, 3, 5));
        payment(anna, 2, u"1000"_qs, QDate(2024, 4, 2));
        payment(piotr, 3, u"500"_qs, QDate(2024, 4, 20));
    }

    // Adds installment idPay of cycle 7; the amount is parsed as a decimal and dereferenced at
    // once, so the string must parse.
    void installment(int idPay, const QDate& date, const QString& amount)
    {
        exec(u"Insert Into TrPay (ID_Tr,IDPay,DATE_PAY,PAYMENT1) Values (7,:i,:d,:a)"_qs,
             {{u"i"_qs, idPay}, {u"d"_qs, date}, {u"a"_qs, QVariant::fromValue(*db::Decimal::parse(amount))}});
    }
    // Records one payment by person who toward installment idPay of cycle 7; several rows for the
    // same installment print as separate payment lines.
    void payment(int who, int idPay, const QString& amount, const QDate& date)
    {
        exec(u"Insert Into RePayment (ID_TR,ID_PERSONS,IDPAY,TOTAL_IN,DATE_PAYM) Values (7,:p,:i,:a,:d)"_qs,
             {{u"p"_qs, who},
              {u"i"_qs, idPay},
              {u"a"_qs, QVariant::fromValue(*db::Decimal::parse(amount))},
              {u"d"_qs, date}});
    }

    // Person ids filled by the constructor; tests pass them as the participant of a plan and use
    // them to locate a row in the student list.
    int anna = 0;
    int piotr = 0;
};

// Answers for the schedule's option form; the defaults ask for the full schedule of the first
// entry in the group list, without instructors.
struct Choice
{
    bool remaining = false;
    int group = 0; // index in the group list
    bool instructors = false;
};

// Registers a handler that fills the option form when it appears and then runs the printout; it
// must be called before the launcher shows the form.
void answerOptions(const Choice& choice)
{
    whenShown<HZForm>([choice](HZForm& form) {
        // Only the non-default radio buttons are set; a false flag leaves the form's own choice in
        // place.
        if (choice.remaining)
            child<QRadioButton>(form, "ScopeGroup1")->setChecked(true);
        child<QComboBox>(form, "GroupList")->setCurrentIndex(choice.group);
        if (choice.instructors)
            child<QRadioButton>(form, "InstructorGroup1")->setChecked(true);
        click(form, "RunBtn");
    });
}

// The PDF text of a printout written in mode 3, with the proposed name.
QString scheduleText(const Choice& choice, QString* proposed)
{
    // The directory and the PDF in it are removed when the function returns, so the text is read
    // before that.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"h.pdf"_qs);
    // The script answers the next save dialog with this path and records the name each dialog
    // proposed.
    FileDialog::Script files;
    files.next(file);
    answerOptions(choice);
    // 7 is the cycle built by CycleDb; the handler set up just above answers the option form this
    // call shows.
    PrintClassSchedule(7, 3);
    *proposed = files.proposals.value(0);
    // When the screenshot variable is set, the pages are also rendered as 70 dpi PNG images, named
    // by the instructors flag.
    if (!qEnvironmentVariableIsEmpty("ORVENTO_SHOTS"))
        runTool(u"pdftoppm"_qs, {u"-r"_qs, u"70"_qs, u"-png"_qs, file,
                                 qEnvironmentVariable("ORVENTO_SHOTS") + u"/schedule-%1"_qs.arg(choice.instructors)});
    return pdfLines(file);
}

QString planText(int person, const QString& name, QString* proposed, QString* file = nullptr)
{
    // Static so the PDFs outlive the call: paymentPlanOfParticipant reads the document metadata
    // afterwards through the returned path. The person id in the file name keeps the plans of
    // different participants apart.
    static QTemporaryDir dir;
    const QString path = dir.filePath(u"plan%1.pdf"_qs.arg(person));
    FileDialog::Script files;
    files.next(path);
    // Person 0 with an empty name prints the plan of the whole cycle, as paymentPlanOfCycle
    // checks.
    PrintPaymentPlan(7, 3, name, person);
    *proposed = files.proposals.value(0);
    if (file)
        *file = path;
    return pdfLines(path);
}

} // namespace

class TestPrintouts : public QObject
{
    Q_OBJECT

private slots:
    void scheduleRows_data();
    void scheduleRows();
    void scheduleCancelledPrintsNothing();
    void paymentPlanOfParticipant();
    void paymentPlanOfCycle();
    void paymentPlanWithoutDiscount();
    void previewShowsThePlan();
    void listsOfferThePrintouts();
};

void TestPrintouts::scheduleRows_data()
{
    QTest::addColumn<bool>("remaining");
    QTest::addColumn<int>("group");
    QTest::addColumn<bool>("instructors");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QStringList>("absent");
    // Rows are numbered from 1 in date and start-time order, so the two classes on 20.03 come out
    // as 08:00 before 10:00 whatever their group; the last column lists texts that must not
    // appear.
    QTest::newRow("full, no instructors")
        << false << 0 << false
        << u"1 Spawanie MIG A 10.03.2024 08:00 - 10:00\n2 Teoria A 20.03.2024 08:00 - 09:30\n"
           "3 BHP na stanowisku B 20.03.2024 10:00 - 12:00"_qs
        << QStringList{u"Prowadzący"_qs, u"Jan Kowal"_qs, u"Ewa Lis"_qs};
    QTest::newRow("full, instructors")
        << false << 0 << true
        << u"1 Spawanie MIG Jan Kowal A 10.03.2024 08:00 - 10:00\n2 Teoria A 20.03.2024 08:00 - 09:30\n"
           "3 BHP na stanowisku Ewa Lis B 20.03.2024 10:00 - 12:00"_qs
        << QStringList{};
    // Limiting the schedule to the remaining classes drops the 10.03 class and numbers the other
    // two from 1.
    QTest::newRow("remaining only")
        << true << 0 << false
        << u"1 Teoria A 20.03.2024 08:00 - 09:30\n2 BHP na stanowisku B 20.03.2024 10:00 - 12:00"_qs
        << QStringList{u"Spawanie MIG"_qs};
    // Index 2 of the group list selects group B here, which leaves only its single class, numbered
    // 1.
    QTest::newRow("group B") << false << 2 << true << u"1 BHP na stanowisku Ewa Lis B 20.03.2024 10:00 - 12:00"_qs
                             << QStringList{u"Spawanie MIG"_qs, u"Teoria"_qs};
}

void TestPrintouts::scheduleRows()
{
    QFETCH(bool, remaining);
    QFETCH(int, group);
    QFETCH(bool, instructors);
    QFETCH(QString, rows);
    QFETCH(QStringList, absent);
    // Each data row gets a fresh database, so rows never see each other's changes.
    CycleDb db;
    Msg::Script boxes;
    QString proposed;
    const QString text = scheduleText({remaining, group, instructors}, &proposed);
    // Any message box raised during the printout fails the row and prints the box's text.
    QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.texts().join(u'\n')));
    QCOMPARE(proposed, u"Harmonogram_zajęć.pdf"_qs);
    for (const QString& expected :
         {u"Kurs spawania. Edycja 2 Sala A - Kraków"_qs, u"Tryb: Stacjonarny Ilość zajęć: 3 1.03.2024 - 30.06.2024"_qs,
          u"Temat zajęć"_qs, u"Grupa Data i godzina"_qs, rows})
        QVERIFY2(text.contains(expected), qPrintable(expected + u"\n---\n"_qs + text));
    // The instructor column heading appears exactly when instructors were requested.
    QCOMPARE(text.contains(u"Prowadzący"_qs), instructors);
    for (const QString& missing : absent)
        QVERIFY2(!text.contains(missing), qPrintable(missing));
}

void TestPrintouts::scheduleCancelledPrintsNothing()
{
    CycleDb db;
    FileDialog::Script files;
    // Cancelling the options must end the printout before a save dialog opens, so the script
    // records no caption.
    whenShown<HZForm>([](HZForm& form) { click(form, "CancelBtn"); });
    PrintClassSchedule(7, 3);
    QVERIFY(files.captions.isEmpty());
}

void TestPrintouts::paymentPlanOfParticipant()
{
    CycleDb db;
    Msg::Script boxes;
    QString proposed, file;
    const QString text = planText(db.anna, u"Anna Nowak-Kowalska"_qs, &proposed, &file);
    QVERIFY(boxes.shown.isEmpty());
    QCOMPARE(proposed, u"Harmonogram_płaności_Anna_Nowak-Kowalska.pdf"_qs);
    // The first installment, paid in two payments, is listed twice (in either
    // order: the statement orders by due date only) and counted twice.
    for (const QString& expected : {
             // Traced totals: the first installment of 1000 is listed twice, plus 1000 and 500,
             // which gives 3500; the payments are 600 + 400 + 1000 = 2000, and the discount of 150
             // gets its own line.
             u"Kurs spawania. Edycja 2 Sala A - Kraków\nAnna Nowak-Kowalska\nTryb: Stacjonarny Ilość zajęć: 3\n"
             "1.03.2024 - 30.06.2024\nKwota płaności Data płatności\n1 1 000,00 zł 1.03.2024\nDokonana wpłata: "_qs,
             u"\n2 1 000,00 zł 1.03.2024\nDokonana wpłata: "_qs,
             u"Dokonana wpłata: 600,00 zł 1.03.2024\n"_qs,
             u"Dokonana wpłata: 400,00 zł 5.03.2024\n"_qs,
             u"\n3 1 000,00 zł 1.04.2024\nDokonana wpłata: 1 000,00 zł 2.04.2024\n4 500,00 zł 1.05.2024\n"
             "Razem: 3 500,00 zł\nRazem wpłaty: 2 000,00 zł\nUdzielony upust: 150,00 zł"_qs,
         })
        QVERIFY2(text.contains(expected), qPrintable(expected + u"\n---\n"_qs + text));
    // There are three payment lines, two for the first installment and one for the second; this
    // participant has not paid the third.
    QCOMPARE(text.count(u"Dokonana wpłata:"_qs), 3);
    QVERIFY(!text.contains(u"Ilość studentów"_qs));
    QVERIFY(!text.contains(u"Dokonana wpłata: 500,00"_qs)); // Piotr's payment
    QCOMPARE(pdfInfo(file, u"Author"_qs), u"Orvento | Taldrin"_qs);
}

void TestPrintouts::paymentPlanOfCycle()
{
    CycleDb db;
    QString proposed;
    // Person 0 with no name gives the whole cycle's plan: the count of enrolled students appears,
    // and there are no payment, paid-total or discount lines.
    const QString text = planText(0, {}, &proposed);
    QCOMPARE(proposed, u"Harmonogram_płaności.pdf"_qs);
    for (const QString& expected : {
             u"Tryb: Stacjonarny Ilość zajęć: 3 Ilość studentów: 2\n"_qs,
             u"\n1 1 000,00 zł 1.03.2024\n2 1 000,00 zł 1.04.2024\n3 500,00 zł 1.05.2024\nRazem: 2 500,00 zł"_qs,
         })
        QVERIFY2(text.contains(expected), qPrintable(expected + u"\n---\n"_qs + text));
    for (const QString& absent : {u"Razem wpłaty:"_qs, u"Udzielony upust:"_qs, u"Dokonana wpłata:"_qs})
        QVERIFY2(!text.contains(absent), qPrintable(absent));
}

void TestPrintouts::paymentPlanWithoutDiscount()
{
    CycleDb db;
    QString proposed;
    // This participant has no discount, so the plan ends with the totals of 2500 listed and 500
    // paid.
    const QString text = planText(db.piotr, u"Piotr Zięba"_qs, &proposed);
    QCOMPARE(proposed, u"Harmonogram_płaności_Piotr_Zięba.pdf"_qs);
    QVERIFY2(text.contains(u"3 500,00 zł 1.05.2024\nDokonana wpłata: 500,00 zł 20.04.2024\n"_qs), qPrintable(text));
    QVERIFY(text.endsWith(u"\nRazem: 2 500,00 zł\nRazem wpłaty: 500,00 zł"_qs));
    QVERIFY(!text.contains(u"Udzielony upust:"_qs));
}

void TestPrintouts::previewShowsThePlan()
{
    CycleDb db;
    bool shown = false;
    // The handler runs while the preview is open; shown proves it really opened.
    whenShown<report::ReportPreview>([&](report::ReportPreview& preview) {
        shown = true;
        QCOMPARE(preview.windowTitle(), u"Podgląd wydruku"_qs);
        QCOMPARE(preview.pageCount(), 1);
        // The resize and the short wait let the preview lay out before the optional screenshot and
        // the search.
        preview.resize(900, 1000);
        QTest::qWait(200);
        if (!qEnvironmentVariableIsEmpty("ORVENTO_SHOTS"))
            preview.grab().save(qEnvironmentVariable("ORVENTO_SHOTS") + u"/plan-preview.png"_qs);
        child<QLineEdit>(preview, "FindEdit")->setText(u"Razem wpłaty"_qs);
        // "Razem wpłaty" occurs once in the one-page plan, so the first search finds it and the
        // next one reports no further hit.
        QVERIFY(preview.findNext());
        QVERIFY(!preview.findNext());
    });
    Msg::Script boxes;
    // Mode 1 opens the print preview instead of writing a file, so no file dialog is scripted.
    PrintPaymentPlan(7, 1, u"Anna Nowak-Kowalska"_qs, db.anna);
    QVERIFY(shown);
}

namespace {

// Finds the menu by object name and returns its action with exactly this text, or nullptr when the
// menu or the item is absent.
QAction* menuItem(QWidget& window, const char* menu, const QString& text)
{
    auto* m = window.findChild<QMenu*>(QLatin1String(menu));
    if (!m)
        return nullptr;
    for (QAction* a : m->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Returns the texts of all actions of the named menu in order, or an empty list when no such menu
// exists.
QStringList itemTexts(QWidget& window, const char* menu)
{
    QStringList texts;
    if (auto* m = window.findChild<QMenu*>(QLatin1String(menu)))
        for (QAction* a : m->actions())
            texts << a->text();
    return texts;
}

} // namespace

void TestPrintouts::listsOfferThePrintouts()
{
    CycleDb db;
    // Grants user 1 the three permission codes as given, before either list window is created.
    db.grant(1, u"kestr"_qs, {u"P40"_qs, u"P50"_qs, u"P51"_qs});
    Msg::Script boxes;
    const QStringList modes{u"Drukuj"_qs, u"Zapisz PDF"_qs, u"Podgląd wydruku"_qs};
    QTemporaryDir dir;
    {
        Trainings list;
        list.resize(1200, 700);
        list.show();
        // The test polls until the list reports it has loaded, then waits for it to settle before
        // reading the menus.
        QTRY_VERIFY(list.loaded());
        QVERIFY(testsupport::settled(list));
        QCOMPARE(itemTexts(list, "ScheduleMenu"), modes);
        QCOMPARE(itemTexts(list, "SubScheduleMenu"), modes);
        QCOMPARE(itemTexts(list, "PaymentPlanMenu"), modes);
        // The whole cycle's plan: no name, no participant.
        FileDialog::Script files;
        // A fresh script per block answers the single save dialog that the menu item opens.
        files.next(dir.filePath(u"cykl.pdf"_qs));
        menuItem(list, "PaymentPlanMenu", u"Zapisz PDF"_qs)->trigger();
        QCOMPARE(files.proposals, QStringList{u"Harmonogram_płaności.pdf"_qs});
        QVERIFY(pdfLines(dir.filePath(u"cykl.pdf"_qs)).contains(u"Ilość studentów: 2"_qs));
        // The schedule asks for its options first.
        bool asked = false;
        whenShown<HZForm>([&](HZForm& form) {
            asked = true;
            click(form, "CancelBtn");
        });
        // Cancelling the option form ends the schedule without a save dialog, so only the question
        // itself is checked.
        menuItem(list, "ScheduleMenu", u"Zapisz PDF"_qs)->trigger();
        QVERIFY(asked);
    }
    {
        Students list;
        list.resize(1100, 600);
        list.show();
        QTRY_VERIFY(list.loaded());
        QVERIFY(testsupport::settled(list));
        // The participant's row must be current so the course menus act on that enrolment; the
        // list settles again after the move.
        QVERIFY(list.locate(db.anna));
        QVERIFY(testsupport::settled(list));
        QCOMPARE(itemTexts(list, "CourseScheduleMenu"), modes);
        QCOMPARE(itemTexts(list, "CoursePaymentPlanMenu"), modes);
        FileDialog::Script files;
        files.next(dir.filePath(u"anna.pdf"_qs));
        menuItem(list, "CoursePaymentPlanMenu", u"Zapisz PDF"_qs)->trigger();
        QCOMPARE(files.proposals, QStringList{u"Harmonogram_płaności_Anna_Nowak-Kowalska.pdf"_qs});
        // The discount line shows the plan belongs to the located participant and not to the whole
        // cycle.
        QVERIFY(pdfLines(dir.filePath(u"anna.pdf"_qs)).contains(u"Udzielony upust: 150,00 zł"_qs));
    }
    // Neither window may have raised a single message box.
    QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.texts().join(u'\n')));
}

QTEST_MAIN(TestPrintouts)
#include "test_printouts.moc"

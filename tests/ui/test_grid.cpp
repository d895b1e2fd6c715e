/*
 * Exercises the query grid and its field widgets with Qt Test. QueryModel is checked for lazy
 * fetching of a large table, for what it shows after a run that fails part-way, and for formatting
 * values by column format in a Polish locale. GridDelegate is checked for the look of current,
 * selected and custom-styled rows, and DateCheckEdit, MoneyEdit and DigitsEdit for value handling
 * and input filtering. Each database test opens its own TestDatabase, so tables created here are
 * gone afterwards. The data-driven tests pair a `_data` function, which adds one row per case,
 * with the test that fetches those columns.
 */
#include "db/database.h"
#include "tests/support/testdb.h"
#include "ui/fields.h"
#include "ui/griddelegate.h"
#include "ui/querymodel.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

class TestGrid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void longListOpensWithoutReadingAllRows();
    void failedRunKeepsTheRowsOnlyWhenAsked_data();
    void failedRunKeepsTheRowsOnlyWhenAsked();
    void columnFormats_data();
    void columnFormats();
    void delegatePaintsSelectedRowSkyBlueBold();
    void dateFieldFollowsTheNoDateRule_data();
    void dateFieldFollowsTheNoDateRule();
    void moneyAndDigitsFields();
};

void TestGrid::longListOpensWithoutReadingAllRows()
{
    testsupport::TestDatabase tdb;
    db::Database base;
    base.open(tdb.params());
    db::Query q(&base);
    q.setSql(QStringLiteral("CREATE TABLE D (N INTEGER)"));
    q.exec();
    q.setSql(QStringLiteral("CREATE TABLE BIG (N INTEGER, NAME VARCHAR(30))"));
    q.exec();
    for (int i = 0; i < 10; ++i) {
        q.setSql(QStringLiteral("INSERT INTO D VALUES (:n)"));
        q.bind(QStringLiteral("n"), i);
        q.exec();
    }
    // Cross-joins five copies of D, which holds 0..9, so 10^5 rows are inserted. Each of a to e
    // adds one decimal digit, so every N from 0 to 99999 appears exactly once; for example a=3,
    // b=0, c=2, d=0, e=0 gives 203.
    q.setSql(QStringLiteral("INSERT INTO BIG SELECT a.N + 10*b.N + 100*c.N + 1000*d.N + 10000*e.N, 'row' "
                            "FROM D a, D b, D c, D d, D e"));
    q.exec();
    QCOMPARE(q.rowsAffected(), 100000);

    QueryModel model(&base);
    model.setColumns({{QStringLiteral("N"), QStringLiteral("Nr"), 60, ColumnSpec::Format::Integer},
                      {QStringLiteral("NAME"), QStringLiteral("Nazwa")}});
    QVERIFY(model.setQuery(QStringLiteral("SELECT * FROM BIG")));
    QTableView view;
    setupGrid(&view, &model);
    view.resize(600, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Showing the view reads only the first batch of 100 rows, not all 100000, and the model still
    // reports more to fetch.
    QCOMPARE(model.rowCount(), 100);
    QVERIFY(model.canFetchMore());
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nazwa"));
    // Scrolling down reads the next batch only.
    view.scrollToBottom();
    // QTRY_VERIFY is needed because the next batch is fetched from the view's scroll handling in
    // the event loop, not at once. The upper bound of 300 shows that scrolling read only a few
    // batches, not the whole table.
    QTRY_VERIFY(model.fetchedRows() > 100);
    QVERIFY(model.fetchedRows() <= 300);
    // Looking for a row reads on until it is found.
    const int row = model.findRow(QStringLiteral("N"), QVariant(qint64(0)).toInt());
    QVERIFY(row >= 0);
}

void TestGrid::failedRunKeepsTheRowsOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("worker");
    QTest::addColumn<bool>("keep");
    QTest::newRow("direct, emptied") << false << false;
    QTest::newRow("direct, kept") << false << true;
    QTest::newRow("worker, emptied") << true << false;
    QTest::newRow("worker, kept") << true << true;
}

void TestGrid::failedRunKeepsTheRowsOnlyWhenAsked()
{
    QFETCH(bool, worker);
    QFETCH(bool, keep);
    testsupport::TestDatabase tdb;
    db::Database base;
    base.open(tdb.params());
    QueryModel model(&base);
    // The tester checks the model's internal consistency on every reset and row insertion
    // triggered by the runs below, and reports breaches as test failures.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    if (worker)
        model.setLoading(QueryModel::Loading::Worker);
    model.setKeepRowsOnFailure(keep);
    // Waits up to 15 s for loading to end. With direct loading the run is already over when
    // setQuery returns, so the wait ends at once; with the worker it polls the event loop.
    const auto settle = [&model] { return QTest::qWaitFor([&model] { return !model.isLoading(); }, 15000); };
    QSignalSpy failures(&model, &QueryModel::failed);

    model.setQuery(QStringLiteral("Select ID_Curr, CCODE From TypeCurrency Order by ID_Curr"));
    QVERIFY(settle());
    QCOMPARE(model.rowCount(), 3);
    // The second row fails while it is read, after the first was delivered.
    model.setQuery(QStringLiteral("Select 1/(ID_Curr-2) As Q From TypeCurrency Order by ID_Curr"));
    QVERIFY(settle());
    // Exactly one failure signal per failed run, and its message carries the database's
    // divide-by-zero text.
    QCOMPARE(failures.size(), 1);
    QVERIFY(failures.first().first().toString().contains(QStringLiteral("divide by zero")));
    // With keep set, the three rows of the previous successful query stay, including its two
    // columns. Without it, the grid is emptied, not left with the one row delivered before the
    // error.
    QCOMPARE(model.rowCount(), keep ? 3 : 0);
    if (keep) {
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.value(2, QStringLiteral("CCODE")).toString(), QStringLiteral("PLN"));
        // Kept rows count as complete, so the view does not try to fetch further from the failed
        // run.
        QVERIFY(!model.canFetchMore());
    }
    // A good run afterwards shows its own rows.
    model.setQuery(QStringLiteral("Select CCODE From TypeCurrency Where ID_Curr=2"));
    QVERIFY(settle());
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.columnCount(), 1);
}

void TestGrid::columnFormats_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("shown");
    const auto money = [](const char* t) { return QVariant::fromValue(*db::Decimal::parse(QString::fromLatin1(t))); };
    // Money rounds to two decimals with a comma and groups thousands with spaces, so 1234567.891
    // becomes "1 234 567,89" and 0.5 becomes "0,50". A null value shows as empty.
    QTest::newRow("money") << money("1234567.891") << int(ColumnSpec::Format::Money) << "1 234 567,89";
    QTest::newRow("money small") << money("0.5") << int(ColumnSpec::Format::Money) << "0,50";
    QTest::newRow("money null") << QVariant() << int(ColumnSpec::Format::Money) << "";
    QTest::newRow("date") << QVariant(QDate(2021, 9, 3)) << int(ColumnSpec::Format::Date) << "3.09.2021";
    // A date up to 1906-11-04 shows as empty, like a null date, while the next day is shown. This
    // is the same boundary DateCheckEdit uses below.
    QTest::newRow("date 1906-11-04") << QVariant(QDate(1906, 11, 4)) << int(ColumnSpec::Format::Date) << "";
    QTest::newRow("date 1906-11-05") << QVariant(QDate(1906, 11, 5)) << int(ColumnSpec::Format::Date) << "5.11.1906";
    QTest::newRow("date null") << QVariant() << int(ColumnSpec::Format::Date) << "";
    QTest::newRow("time") << QVariant(QTime(8, 5)) << int(ColumnSpec::Format::Time) << "08:05";
    QTest::newRow("time spaced") << QVariant(QTime(17, 30)) << int(ColumnSpec::Format::TimeSpaced) << "17 : 30";
}

void TestGrid::columnFormats()
{
    QFETCH(QVariant, value);
    QFETCH(int, format);
    QFETCH(QString, shown);
    // The Polish locale is passed explicitly, so the expected texts hold whatever the machine's
    // locale is.
    QCOMPARE(QueryModel::format(value, ColumnSpec::Format(format), QLocale(QLocale::Polish, QLocale::Poland)), shown);
}

void TestGrid::delegatePaintsSelectedRowSkyBlueBold()
{
    testsupport::TestDatabase tdb;
    db::Database base;
    base.open(tdb.params());
    QueryModel model(&base);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(model.setQuery(QStringLiteral("SELECT 1 AS A FROM rdb$database UNION ALL SELECT 2 FROM rdb$database "
                                          "UNION ALL SELECT 3 FROM rdb$database")));
    QTableView view;
    GridDelegate* delegate = setupGrid(&view, &model);
    // Only row 2 gets a custom style. For the other rows the styler returns nullopt, so the
    // delegate falls back to its default look.
    delegate->setRowStyler([](int row) -> std::optional<RowStyle> {
        if (row == 2)
            return RowStyle{Qt::red, Qt::white, false};
        return std::nullopt;
    });
    view.setCurrentIndex(model.index(0, 0));
    // The second argument is the selected flag. Row 0 is not passed as selected, yet it gets the
    // highlight colour, a bold font and point size 10, because it is the view's current index.
    const auto current = delegate->lookFor(model.index(0, 0), false);
    QCOMPARE(current.background, QColor(166, 202, 240));
    QCOMPARE(current.text, QColor(Qt::black));
    QCOMPARE(current.pointSize, 10);
    QVERIFY(current.bold);
    const auto plain = delegate->lookFor(model.index(1, 0), false);
    // Ordinary rows keep point size 9, no bold and no background of their own.
    QCOMPARE(plain.pointSize, 9);
    QVERIFY(!plain.bold);
    QVERIFY(!plain.background.isValid());
    const auto coloured = delegate->lookFor(model.index(2, 0), false);
    QCOMPARE(coloured.background, QColor(Qt::red));
    QCOMPARE(coloured.pointSize, 9);
    // The selected row wins over the row's own colour.
    QCOMPARE(delegate->lookFor(model.index(2, 0), true).background, QColor(166, 202, 240));
}

void TestGrid::dateFieldFollowsTheNoDateRule_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("ticked");
    QTest::newRow("null") << QVariant() << false;
    // Dates at or before 1906-11-04 leave the box unticked, the same as null.
    QTest::newRow("1899-12-30") << QVariant(QDate(1899, 12, 30)) << false;
    QTest::newRow("1906-11-04") << QVariant(QDate(1906, 11, 4)) << false;
    QTest::newRow("1906-11-05") << QVariant(QDate(1906, 11, 5)) << true;
    QTest::newRow("2021-09-03") << QVariant(QDate(2021, 9, 3)) << true;
}

void TestGrid::dateFieldFollowsTheNoDateRule()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, ticked);
    DateCheckEdit field;
    field.setValue(stored);
    QCOMPARE(field.isChecked(), ticked);
    // value() gives the stored date only while the box is ticked; otherwise it gives a null
    // QVariant.
    QCOMPARE(field.value(), ticked ? stored : QVariant());
    // Unticking by hand turns the value to null, whatever date the editor still holds.
    field.checkBox()->setChecked(false);
    QVERIFY(field.value().isNull());
}

void TestGrid::moneyAndDigitsFields()
{
    MoneyEdit money;
    QCOMPARE(money.alignment() & Qt::AlignRight, Qt::AlignRight);
    money.setValue(*db::Decimal::parse(u"1234.5"));
    QCOMPARE(money.text(), QStringLiteral("1 234,50"));
    // The decimal keeps four fractional digits as a scaled integer: 1234.5 × 10000 = 12345000. Its
    // toString below shows all four digits ("19.9900").
    QCOMPARE(money.value()->raw(), Q_INT64_C(12345000));
    money.clear();
    // Typed input accepts the comma as decimal separator and drops the stray letter.
    QTest::keyClicks(&money, QStringLiteral("19,99x"));
    QCOMPARE(money.text(), QStringLiteral("19,99"));
    QCOMPARE(money.value()->toString(), QStringLiteral("19.9900"));

    DigitsEdit digits;
    // Only digits get in: the letter and the minus sign are dropped, so the widget takes no
    // negative numbers.
    QTest::keyClicks(&digits, QStringLiteral("12a3-"));
    QCOMPARE(digits.text(), QStringLiteral("123"));
    QCOMPARE(digits.number(), QVariant(123));
    digits.clear();
    // An empty DigitsEdit gives a null number, not 0.
    QVERIFY(digits.number().isNull());
}

QTEST_MAIN(TestGrid)
#include "test_grid.moc"

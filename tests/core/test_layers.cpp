// The folders form layers: app → modules → services → ui → db → core.
// Nothing includes upward, and a module never includes another module.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

const QStringList Modules = {
    QStringLiteral("registers"), QStringLiteral("training"),  QStringLiteral("people"), QStringLiteral("payments"),
    QStringLiteral("mail"),      QStringLiteral("documents"), QStringLiteral("tasks"),  QStringLiteral("admin"),
};

// Rank of a layer; modules share one rank.
int rank(const QString& folder)
{
    static const QHash<QString, int> ranks = {
        {QStringLiteral("core"), 0},     {QStringLiteral("db"), 1},  {QStringLiteral("ui"), 2},
        {QStringLiteral("services"), 3}, {QStringLiteral("app"), 5},
    };
    if (Modules.contains(folder))
        return 4;
    return ranks.value(folder, -1);
}

// Whether a file of `from` may include a header of `to` (top-level folders).
bool allowed(const QString& from, const QString& to)
{
    const int f = rank(from);
    const int t = rank(to);
    if (f < 0 || t < 0)
        return false;
    if (f == 4 && t == 4)
        return from == to;
    return t <= f;
}

} // namespace

class TestLayers : public QObject
{
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void everyIncludeFollowsTheLayers();
};

void TestLayers::rule_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("ok");
    QTest::newRow("app to module") << "app"
                                   << "registers" << true;
    QTest::newRow("module to services") << "registers"
                                        << "services" << true;
    QTest::newRow("module to itself") << "admin"
                                      << "admin" << true;
    QTest::newRow("module to module") << "registers"
                                      << "admin" << false;
    QTest::newRow("db to services") << "db"
                                    << "services" << false;
    QTest::newRow("db to app") << "db"
                               << "app" << false;
    QTest::newRow("ui to db") << "ui"
                              << "db" << true;
    QTest::newRow("core to db") << "core"
                                << "db" << false;
    QTest::newRow("services to module") << "services"
                                        << "mail" << false;
    QTest::newRow("unknown folder") << "db"
                                    << "tests" << false;
}

void TestLayers::rule()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, ok);
    QCOMPARE(allowed(from, to), ok);
}

void TestLayers::everyIncludeFollowsTheLayers()
{
    const QString root = QStringLiteral(ORVENTO_SOURCE_DIR);
    const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s+"([^"/]+)/[^"]+")"),
                                     QRegularExpression::MultilineOption);
    QStringList folders = Modules;
    folders << QStringLiteral("core") << QStringLiteral("db") << QStringLiteral("ui") << QStringLiteral("services")
            << QStringLiteral("app");
    QStringList wrong;
    int files = 0;
    for (const QString& folder : std::as_const(folders)) {
        QDirIterator it(root + u'/' + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            ++files;
            const QString text = QString::fromUtf8(file.readAll());
            for (auto it2 = include.globalMatch(text); it2.hasNext();) {
                const QRegularExpressionMatch m = it2.next();
                if (!allowed(folder, m.captured(1)))
                    wrong << QDir(root).relativeFilePath(path) + QStringLiteral(" includes ") + m.captured(0).trimmed();
            }
        }
    }
    QVERIFY(files > 50);
    QVERIFY2(wrong.isEmpty(), qPrintable(u'\n' + wrong.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestLayers)
#include "test_layers.moc"

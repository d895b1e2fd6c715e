// The folders form layers: app → modules → services → ui → db → core.
// Nothing includes upward, and a module never includes another module.
//
// Two checks hold the rule. The include check reads every directive of every
// source in a layer folder, in either form and however the path is written,
// and refuses sources in a top-level folder that belongs to no layer. The
// link check reads the symbols of the built objects: a symbol that one
// object uses and the project defines must be defined in the same layer or
// a lower one, so a declaration written by hand cannot get around the
// includes. tests/, bench/ and packaging/ (build tools) sit outside the
// layers; a layer never uses them.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cstdlib>
#include <cxxabi.h>

namespace {

const QStringList Modules = {
    QStringLiteral("registers"), QStringLiteral("training"),  QStringLiteral("people"), QStringLiteral("payments"),
    QStringLiteral("mail"),      QStringLiteral("documents"), QStringLiteral("tasks"),  QStringLiteral("admin"),
};

// Top-level folders with sources that are no layer and are not checked.
const QStringList Outside = {QStringLiteral("tests"), QStringLiteral("bench"), QStringLiteral("packaging")};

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

QString topFolder(const QString& relativePath)
{
    const qsizetype slash = relativePath.indexOf(u'/');
    return slash < 0 ? QString() : relativePath.left(slash);
}

bool isSource(const QString& path)
{
    static const QStringList suffixes = {
        QStringLiteral("h"),   QStringLiteral("hh"),  QStringLiteral("hpp"),  QStringLiteral("hxx"),
        QStringLiteral("h++"), QStringLiteral("inl"), QStringLiteral("ipp"),  QStringLiteral("tpp"),
        QStringLiteral("c"),   QStringLiteral("cc"),  QStringLiteral("cpp"),  QStringLiteral("cxx"),
        QStringLiteral("c++"), QStringLiteral("ixx"), QStringLiteral("cppm"),
    };
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot > path.lastIndexOf(u'/') && suffixes.contains(path.mid(dot + 1).toLower());
}

// ---------------------------------------------------------------- includes

// Whether the quote at `i` opens a raw string literal.
bool isRawPrefix(const QString& text, qsizetype i)
{
    qsizetype start = i;
    while (start > 0 && (text.at(start - 1).isLetterOrNumber() || text.at(start - 1) == u'_'))
        --start;
    static const QStringList prefixes = {QStringLiteral("R"), QStringLiteral("u8R"), QStringLiteral("uR"),
                                         QStringLiteral("UR"), QStringLiteral("LR")};
    return prefixes.contains(text.mid(start, i - start));
}

// Source text with comments replaced by a space and line splices joined, as
// the preprocessor sees it; string and character literals stay.
QString preprocessed(const QString& source)
{
    QString text = source;
    text.replace(QStringLiteral("\\\r\n"), QString()).replace(QStringLiteral("\\\n"), QString());
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
        if (c == u'/' && next == u'/') {
            while (i < n && text.at(i) != u'\n')
                ++i;
            out += u' ';
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            // A comment keeps its line breaks so that directives stay at a line start.
            out += u' ';
            out += QString(text.mid(i, (end < 0 ? n : end) - i).count(u'\n'), u'\n');
            i = end < 0 ? n : end + 2;
        } else if (c == u'"' && isRawPrefix(text, i)) {
            // R"delim( ... )delim": may span lines and hold anything; only
            // its line breaks are kept.
            const qsizetype open = text.indexOf(u'(', i);
            const QString close = u')' + text.mid(i + 1, open - i - 1) + u'"';
            const qsizetype end = open < 0 ? -1 : text.indexOf(close, open);
            const qsizetype stop = end < 0 ? n : end + close.size();
            out += QStringLiteral("\"\"") + QString(text.mid(i, stop - i).count(u'\n'), u'\n');
            i = stop;
        } else if (c == u'"' || c == u'\'') {
            // A literal ends at its quote or at the end of the line.
            out += c;
            ++i;
            while (i < n && text.at(i) != c && text.at(i) != u'\n') {
                if (text.at(i) == u'\\' && i + 1 < n && text.at(i + 1) != u'\n')
                    out += text.at(i++);
                out += text.at(i++);
            }
            if (i < n && text.at(i) == c)
                out += text.at(i++);
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

struct Directive
{
    QString written; // the directive as it reads after preprocessing
    QString name;    // what it names, empty for a computed include
    bool angle = false;
};

QList<Directive> includesOf(const QString& source)
{
    static const QRegularExpression directive(QStringLiteral(R"(^[ \t\f\v]*(?:#|%:)[ \t]*include(?:_next)?\b(.*)$)"),
                                              QRegularExpression::MultilineOption);
    static const QRegularExpression named(QStringLiteral(R"re(^\s*(?:<([^>\n]*)>|"([^"\n]*)"))re"));
    QList<Directive> result;
    for (auto it = directive.globalMatch(preprocessed(source)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        Directive d;
        d.written = m.captured(0).trimmed();
        const QRegularExpressionMatch n = named.match(m.captured(1));
        if (n.hasMatch()) {
            d.angle = n.capturedStart(1) >= 0;
            d.name = d.angle ? n.captured(1).trimmed() : n.captured(2).trimmed();
        }
        result << d;
    }
    return result;
}

// A source tree: root folder and the files under it (paths relative to the
// root); texts are needed only for the sources of the layer folders.
// Symbolic links inside the tree map to what they point to.
struct Tree
{
    QString root;
    QMap<QString, QString> files;
    QMap<QString, QString> links;
};

// `path` with a linked folder or file on its way replaced by its target.
QString throughLinks(const Tree& tree, const QString& path)
{
    for (auto it = tree.links.cbegin(); it != tree.links.cend(); ++it)
        if (path == it.key() || path.startsWith(it.key() + u'/'))
            return it.value() + path.mid(it.key().size());
    return path;
}

// What is known of a tree's files to resolve an include.
struct TreeIndex
{
    QMultiHash<QString, QString> byName; // file name → paths
    QSet<QString> folders;               // top-level folders
};

// The files of the tree that `d`, written in `file`, may bring in: a path
// relative to the including file or to the root (the project's include
// folder), absolute, or a bare name found elsewhere (as an extra include
// folder would). A path into a project folder counts even before the file
// exists. Empty for a header outside the project.
QStringList targets(const Tree& tree, const TreeIndex& index, const QString& file, const Directive& d)
{
    QString name = QDir::cleanPath(d.name);
    if (QDir::isAbsolutePath(name)) {
        if (!name.startsWith(tree.root + u'/'))
            return {};
        name = name.mid(tree.root.size() + 1);
    }
    QStringList candidates;
    if (!d.angle)
        candidates << QDir::cleanPath(QFileInfo(file).path() + u'/' + name);
    candidates << name;
    candidates.removeIf(
        [](const QString& c) { return c == QStringLiteral("..") || c.startsWith(QStringLiteral("../")); });
    for (const QString& c : std::as_const(candidates))
        if (tree.files.contains(c))
            return {throughLinks(tree, c)};
    QStringList found;
    for (const QString& c : std::as_const(candidates)) {
        const QString top = topFolder(c);
        if (!top.isEmpty() && (index.folders.contains(top) || rank(top) >= 0 || Outside.contains(top)))
            found << throughLinks(tree, c);
    }
    for (const QString& f : index.byName.values(QFileInfo(name).fileName()))
        if (f.endsWith(u'/' + name))
            found << f;
    return found;
}

// Every breach of the layers by the includes of `tree`.
QStringList includeViolations(const Tree& tree)
{
    QStringList wrong;
    TreeIndex index;
    QSet<QString> unknown;
    for (auto it = tree.files.cbegin(); it != tree.files.cend(); ++it) {
        index.byName.insert(QFileInfo(it.key()).fileName(), it.key());
        index.folders.insert(topFolder(it.key()));
        if (!isSource(it.key()))
            continue;
        const QString top = topFolder(it.key());
        if (top.isEmpty())
            wrong << it.key() + QStringLiteral(": a source outside every layer folder");
        else if (rank(top) < 0 && !Outside.contains(top) && !unknown.contains(top)) {
            unknown.insert(top);
            wrong << top + QStringLiteral("/: a folder of sources that is no layer (") + it.key() + u')';
        }
    }
    for (auto it = tree.files.cbegin(); it != tree.files.cend(); ++it) {
        const QString from = topFolder(it.key());
        if (!isSource(it.key()) || rank(from) < 0)
            continue;
        for (const Directive& d : includesOf(it.value())) {
            if (d.name.isEmpty()) {
                wrong << it.key() + QStringLiteral(": an include the check cannot read: ") + d.written;
                continue;
            }
            for (const QString& target : targets(tree, index, it.key(), d))
                if (!allowed(from, topFolder(target)))
                    wrong << it.key() + QStringLiteral(" includes ") + target + QStringLiteral("  (") + d.written +
                                 u')';
        }
    }
    return wrong;
}

// The checkout: every file but those of build folders and of git; the texts
// of the sources of the layer folders. A link is followed no further than
// noting where it leads (a link out of the tree leads nowhere of interest).
Tree readTree(const QString& root, const QString& buildDir)
{
    Tree tree;
    tree.root = QDir::cleanPath(root);
    const QString build = QDir::cleanPath(buildDir);
    QStringList pending{tree.root};
    while (!pending.isEmpty()) {
        const QDir dir(pending.takeLast());
        for (const QFileInfo& info :
             dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden)) {
            const QString path = info.filePath();
            const QString relative = path.mid(tree.root.size() + 1);
            if (info.isSymLink()) {
                const QString target = QDir(tree.root).relativeFilePath(info.canonicalFilePath());
                if (!target.startsWith(QStringLiteral("..")))
                    tree.links.insert(relative, target);
                if (info.isFile())
                    tree.files.insert(relative, {});
                continue;
            }
            if (info.isDir()) {
                if (info.fileName() != QStringLiteral(".git") && path != build &&
                    !QFile::exists(path + QStringLiteral("/CMakeCache.txt")))
                    pending << path;
                continue;
            }
            QString text;
            if (isSource(relative) && rank(topFolder(relative)) >= 0) {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly))
                    text = QString::fromUtf8(file.readAll());
            }
            tree.files.insert(relative, text);
        }
    }
    return tree;
}

// -------------------------------------------------------------------- link

QString demangled(const QString& symbol)
{
    int status = 0;
    char* text = abi::__cxa_demangle(symbol.toLatin1().constData(), nullptr, nullptr, &status);
    const QString result = status == 0 && text ? QString::fromLatin1(text) : symbol;
    std::free(text);
    return result;
}

// A built object with the symbols it defines and the ones it uses.
struct ObjectFile
{
    QString name;
    QString layer;          // top-level folder of its source
    bool generated = false; // meta-object code of many classes, resources
    QStringList defines;
    QStringList uses;
};

// A class whose meta-object code is generated, and its layer.
struct MocClass
{
    QString name; // qualified, e.g. "db::ListLoader"
    QString layer;
};

// Whether the (demangled) symbol belongs to `cls`: its members, vtable,
// type info, thunks and guard variables.
bool belongsTo(const QString& symbol, const QString& cls)
{
    static const QStringList prefixes = {
        QStringLiteral("vtable for "),
        QStringLiteral("typeinfo for "),
        QStringLiteral("typeinfo name for "),
        QStringLiteral("non-virtual thunk to "),
        QStringLiteral("virtual thunk to "),
        QStringLiteral("guard variable for "),
        QStringLiteral("construction vtable for "),
    };
    QStringView s(symbol);
    for (const QString& p : prefixes)
        if (s.startsWith(p))
            s = s.mid(p.size());
    return s == cls || s.startsWith(cls + QStringLiteral("::"));
}

// Whether the (demangled) function is one that the headers of services/
// declare (`declarations`, their text): the launchers, which one module
// defines and the others call.
bool isEntryPoint(const QString& symbol, const QString& declarations)
{
    const qsizetype paren = symbol.indexOf(u'(');
    if (paren <= 0 || symbol.left(paren).contains(u'<'))
        return false;
    const QStringList names = symbol.left(paren).split(QStringLiteral("::"));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString pattern = QStringLiteral("\\b") + QRegularExpression::escape(names.at(i)) +
                                (i + 1 == names.size() ? QStringLiteral("\\s*\\(") : QStringLiteral("\\b"));
        if (!QRegularExpression(pattern).match(declarations).hasMatch())
            return false;
    }
    return true;
}

// Every use of a project symbol that reaches upward or across modules; a
// module may call another module's entry points declared in services/.
// `crossing` counts the uses of another layer's symbols that were checked.
QStringList linkViolations(const QList<ObjectFile>& objects, const QList<MocClass>& classes,
                           const QString& declarations, int* crossing = nullptr)
{
    QStringList wrong;
    QHash<QString, QSet<QString>> owners;
    for (const ObjectFile& o : objects) {
        if (!o.generated) {
            if (rank(o.layer) < 0)
                wrong << o.name + QStringLiteral(": an object of no layer (") + o.layer + u')';
            for (const QString& s : o.defines)
                owners[s].insert(o.layer);
            continue;
        }
        // Generated code is owned by the class it was generated for.
        for (const QString& s : o.defines) {
            const QString readable = demangled(s);
            for (const MocClass& c : classes)
                if (belongsTo(readable, c.name)) {
                    owners[s].insert(c.layer);
                    break;
                }
        }
    }
    int crossed = 0;
    for (const ObjectFile& o : objects) {
        if (o.generated)
            continue;
        QSet<QString> seen;
        for (const QString& s : o.uses) {
            const auto owner = owners.constFind(s);
            if (owner == owners.cend() || seen.contains(s))
                continue;
            seen.insert(s);
            if (std::any_of(owner->cbegin(), owner->cend(), [&](const QString& l) { return allowed(o.layer, l); })) {
                if (!owner->contains(o.layer))
                    ++crossed;
                continue;
            }
            if (rank(o.layer) == 4 &&
                std::all_of(owner->cbegin(), owner->cend(), [](const QString& l) { return rank(l) == 4; }) &&
                isEntryPoint(demangled(s), declarations)) {
                ++crossed;
                continue;
            }
            QStringList where = owner->values();
            where.sort();
            wrong << o.name + QStringLiteral(" (") + o.layer + QStringLiteral(") uses ") + demangled(s) +
                         QStringLiteral(" of ") + where.join(QStringLiteral(", "));
        }
    }
    if (crossing)
        *crossing = crossed;
    return wrong;
}

// The classes of the meta-object files under `folder` with the layer of
// their header.
QList<MocClass> mocClasses(const QString& folder, const QString& root)
{
    static const QRegularExpression header(QStringLiteral(R"re(^#include "([^"]+)")re"),
                                           QRegularExpression::MultilineOption);
    static const QRegularExpression meta(
        QStringLiteral(R"(^(?:Q_CONSTINIT )?const QMetaObject ([\w:]+)::staticMetaObject)"),
        QRegularExpression::MultilineOption);
    QList<MocClass> result;
    QDirIterator it(folder, {QStringLiteral("moc_*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        const QRegularExpressionMatch h = header.match(text);
        if (!h.hasMatch())
            continue;
        const QString source = QDir::cleanPath(
            QDir::isAbsolutePath(h.captured(1)) ? h.captured(1) : QFileInfo(path).path() + u'/' + h.captured(1));
        // A build folder keeps the generated file of a header that has since
        // moved or gone; it is compiled into nothing.
        if (!QFileInfo::exists(source))
            continue;
        const QString relative = QDir(root).relativeFilePath(QFileInfo(source).canonicalFilePath());
        for (auto m = meta.globalMatch(text); m.hasNext();)
            result << MocClass{m.next().captured(1), topFolder(relative)};
    }
    return result;
}

// QTest cuts long messages: each breach goes out on a line of its own.
bool reported(const QStringList& wrong)
{
    for (const QString& w : wrong)
        qWarning().noquote() << w;
    return wrong.isEmpty();
}

} // namespace

class TestLayers : public QObject
{
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void includeCheck_data();
    void includeCheck();
    void everyIncludeFollowsTheLayers();
    void linkCheck_data();
    void linkCheck();
    void everyObjectUsesOnlyItsLayerAndLowerOnes();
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

using Files = QMap<QString, QString>;

void TestLayers::includeCheck_data()
{
    QTest::addColumn<Files>("files");    // "link:" before a path makes it a symbolic link to the text
    QTest::addColumn<QString>("breach"); // a part of the one message expected, empty when the tree is fine

    // Headers that the sources below include.
    const Files headers = {
        {QStringLiteral("core/text.h"), {}},
        {QStringLiteral("db/query.h"), {}},
        {QStringLiteral("db/schema/engine.h"), {}},
        {QStringLiteral("ui/grid.h"), {}},
        {QStringLiteral("services/oplog.h"), {}},
        {QStringLiteral("registers/devices.h"), {}},
        {QStringLiteral("tests/support/testdb.h"), {}},
        {QStringLiteral("scripts/build.sh"), {}},
    };
    const auto tree = [&](const QString& path, const QString& text) {
        Files files = headers;
        files.insert(path, text);
        return files;
    };
    const QString db = QStringLiteral("db/query.cpp");
    const QString admin = QStringLiteral("admin/users.cpp");

    // Ways around a check that reads only "folder/file" includes.
    QTest::newRow("angle brackets") << tree(db, "#include <services/oplog.h>\n") << "services/oplog.h";
    QTest::newRow("path through a lower folder")
        << tree(db, "#include \"db/../services/oplog.h\"\n") << "services/oplog.h";
    QTest::newRow("relative to the file") << tree(db, "#include \"../services/oplog.h\"\n") << "services/oplog.h";
    QTest::newRow("dot segments") << tree(db, "#include \"./db/./../services//oplog.h\"\n") << "services/oplog.h";
    QTest::newRow("absolute path") << tree(db, "#include \"/src/services/oplog.h\"\n") << "services/oplog.h";
    QTest::newRow("module to module, angle brackets")
        << tree(admin, "#include <registers/devices.h>\n") << "registers/devices.h";
    QTest::newRow("module to module, relative")
        << tree(admin, "#include \"../registers/devices.h\"\n") << "registers/devices.h";
    QTest::newRow("bare name by an extra include folder") << tree(db, "#include \"oplog.h\"\n") << "services/oplog.h";
    QTest::newRow("spliced line") << tree(db, "#include \\\n  \"services/oplog.h\"\n") << "services/oplog.h";
    QTest::newRow("comment inside the directive")
        << tree(db, "# /* x */ include \"services/oplog.h\"\n") << "services/oplog.h";
    QTest::newRow("digraph") << tree(db, "%:include <services/oplog.h>\n") << "services/oplog.h";
    QTest::newRow("include_next") << tree(db, "#include_next <services/oplog.h>\n") << "services/oplog.h";
    QTest::newRow("header not written yet") << tree(db, "#include \"services/later.h\"\n") << "services/later.h";
    QTest::newRow("after a string that holds a comment opener")
        << tree(db, "const char* s = \"/*\";\n#include \"services/oplog.h\"\n// */\n") << "services/oplog.h";
    QTest::newRow("after a raw string") << tree(db, "auto s = R\"x(\")x\";\n#include \"services/oplog.h\"\n")
                                        << "services/oplog.h";
    QTest::newRow("computed include") << tree(db, "#define H \"db/query.h\"\n#include H\n") << "cannot read";
    QTest::newRow("a layer uses the tests")
        << tree(db, "#include \"tests/support/testdb.h\"\n") << "tests/support/testdb.h";
    QTest::newRow("new top-level folder")
        << tree(QStringLiteral("plugins/sync.cpp"), "#include \"db/query.h\"\n") << "plugins/";
    QTest::newRow("new top-level folder, headers only") << tree(QStringLiteral("extra/deep/x.hpp"), {}) << "extra/";
    QTest::newRow("source at the root") << tree(QStringLiteral("main.cpp"), "#include \"app/x.h\"\n") << "main.cpp";
    Files linked = tree(db, "#include \"db/oplog.h\"\n");
    linked.insert(QStringLiteral("link:db/oplog.h"), QStringLiteral("services/oplog.h"));
    QTest::newRow("file linked from a lower folder") << linked << "services/oplog.h";
    linked = tree(db, "#include \"db/up/oplog.h\"\n");
    linked.insert(QStringLiteral("link:db/up"), QStringLiteral("services"));
    QTest::newRow("folder linked from a lower folder") << linked << "services/oplog.h";
    QTest::newRow("upward from a header")
        << tree(QStringLiteral("ui/grid.h"), "#include <services/oplog.h>\n") << "services/oplog.h";

    // What stays allowed.
    QTest::newRow("downward, both forms")
        << tree(QStringLiteral("services/oplog.cpp"), "#include \"db/query.h\"\n#include <ui/grid.h>\n") << QString();
    QTest::newRow("own folder by bare name")
        << tree(db, "#include \"query.h\"\n#include \"schema/engine.h\"\n") << QString();
    QTest::newRow("db/schema is db") << tree(
                                            QStringLiteral("db/schema/engine.cpp"),
                                            "#include \"db/query.h\"\n#include \"../query.h\"\n#include \"engine.h\"\n")
                                     << QString();
    QTest::newRow("system and library headers")
        << tree(db, "#include <QFile>\n#include <memory>\n#include <firebird/Interface.h>\n") << QString();
    QTest::newRow("commented out") << tree(db,
                                           "// #include \"services/oplog.h\"\n/*\n#include <services/oplog.h>\n*/\n")
                                   << QString();
    QTest::newRow("inside a raw string") << tree(db, "auto s = R\"(\n#include <services/oplog.h>\n)\";\n") << QString();
    QTest::newRow("tests and bench are not checked")
        << tree(QStringLiteral("tests/app/test_x.cpp"), "#include \"app/x.h\"\n#include \"registers/devices.h\"\n")
        << QString();
    QTest::newRow("module to its own folder")
        << tree(admin, "#include <admin/users.h>\n#include \"users.h\"\n") << QString();
}

void TestLayers::includeCheck()
{
    QFETCH(Files, files);
    QFETCH(QString, breach);
    Tree tree{QStringLiteral("/src"), {}, {}};
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (it.key().startsWith(QStringLiteral("link:"))) {
            tree.links.insert(it.key().mid(5), it.value());
            tree.files.insert(it.key().mid(5), {});
        } else {
            tree.files.insert(it.key(), it.value());
        }
    }
    const QStringList wrong = includeViolations(tree);
    if (breach.isEmpty()) {
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
    } else {
        QCOMPARE(wrong.size(), 1);
        QVERIFY2(wrong.first().contains(breach), qPrintable(wrong.first()));
    }
}

void TestLayers::everyIncludeFollowsTheLayers()
{
    const Tree tree = readTree(QStringLiteral(ORVENTO_SOURCE_DIR), QStringLiteral(ORVENTO_BINARY_DIR));
    const auto sources = std::count_if(tree.files.keyBegin(), tree.files.keyEnd(),
                                       [](const QString& f) { return isSource(f) && rank(topFolder(f)) >= 0; });
    QVERIFY2(sources > 50, qPrintable(QString::number(sources)));
    QVERIFY(reported(includeViolations(tree)));
}

using Objects = QList<ObjectFile>;
Q_DECLARE_METATYPE(ObjectFile)
Q_DECLARE_METATYPE(MocClass)
using Classes = QList<MocClass>;

void TestLayers::linkCheck_data()
{
    QTest::addColumn<Objects>("objects");
    QTest::addColumn<Classes>("classes");
    QTest::addColumn<bool>("ok");

    const QString log = QStringLiteral("_Z8writeLogRK7QString");                // services
    const QString query = QStringLiteral("_ZN2db5Query4execEv");                // db
    const QString devices = QStringLiteral("_Z11openDevicesi");                 // registers
    const QString changed = QStringLiteral("_ZN5OpLog7changedEv");              // signal of a services class
    const QString vtable = QStringLiteral("_ZTV8ListGrid");                     // ui class, key function in moc code
    const QString qt = QStringLiteral("_ZN7QString8fromUtf8E14QByteArrayView"); // Qt's own
    const ObjectFile services{
        QStringLiteral("services/oplog.cpp.o"), QStringLiteral("services"), false, {log}, {query}};
    const ObjectFile dbQuery{QStringLiteral("db/query.cpp.o"), QStringLiteral("db"), false, {query}, {qt}};
    const QString picker = QStringLiteral("_Z15PickParticipantv"); // people, declared in services
    const ObjectFile registers{
        QStringLiteral("registers/devices.cpp.o"), QStringLiteral("registers"), false, {devices}, {}};
    const ObjectFile people{QStringLiteral("people/persons.cpp.o"), QStringLiteral("people"), false, {picker}, {}};
    const ObjectFile moc{QStringLiteral("orvento_gui_autogen/mocs_compilation.cpp.o"),
                         QStringLiteral("orvento_gui_autogen"),
                         true,
                         {changed, vtable},
                         {devices, log}};
    const Classes classes = {{QStringLiteral("OpLog"), QStringLiteral("services")},
                             {QStringLiteral("ListGrid"), QStringLiteral("ui")}};
    const auto user = [](const QString& layer, const QStringList& uses) {
        return ObjectFile{layer + QStringLiteral("/user.cpp.o"), layer, false, {}, uses};
    };
    const Objects base = {services, dbQuery, registers, people, moc};

    // A declaration written by hand instead of an include.
    QTest::newRow("db calls services") << (base + Objects{user(QStringLiteral("db"), {log})}) << classes << false;
    QTest::newRow("module calls a module")
        << (base + Objects{user(QStringLiteral("admin"), {devices})}) << classes << false;
    QTest::newRow("module calls a module's function not declared in services")
        << (base + Objects{user(QStringLiteral("training"), {devices})}) << classes << false;
    QTest::newRow("services calls a launcher")
        << (base + Objects{user(QStringLiteral("services"), {picker})}) << classes << false;
    QTest::newRow("ui calls a module") << (base + Objects{user(QStringLiteral("ui"), {devices})}) << classes << false;
    QTest::newRow("db emits a signal of services")
        << (base + Objects{user(QStringLiteral("db"), {changed})}) << classes << false;
    QTest::newRow("core uses a ui vtable")
        << (base + Objects{user(QStringLiteral("core"), {vtable})}) << classes << false;
    QTest::newRow("object of a folder that is no layer")
        << (base + Objects{user(QStringLiteral("plugins"), {qt})}) << classes << false;

    QTest::newRow("the layers as built") << base << classes << true;
    QTest::newRow("app uses everything") << (base +
                                             Objects{user(QStringLiteral("app"), {log, query, devices, changed})})
                                         << classes << true;
    QTest::newRow("module uses its own and lower")
        << (base + Objects{user(QStringLiteral("registers"), {devices, log, vtable})}) << classes << true;
    QTest::newRow("module calls a launcher of another module")
        << (base + Objects{user(QStringLiteral("training"), {picker})}) << classes << true;
    QTest::newRow("services uses a ui vtable")
        << (base + Objects{user(QStringLiteral("services"), {vtable})}) << classes << true;
    // An inline function emitted both where it belongs and where it is used.
    QTest::newRow("defined in a lower layer too")
        << (base + Objects{ObjectFile{QStringLiteral("app/main.cpp.o"), QStringLiteral("app"), false, {query}, {}},
                           user(QStringLiteral("db"), {query})})
        << classes << true;
}

void TestLayers::linkCheck()
{
    QFETCH(Objects, objects);
    QFETCH(Classes, classes);
    QFETCH(bool, ok);
    const QStringList wrong = linkViolations(objects, classes, QStringLiteral("int PickParticipant();\n"));
    QVERIFY2(wrong.isEmpty() == ok, qPrintable(wrong.join(u'\n')));
}

void TestLayers::everyObjectUsesOnlyItsLayerAndLowerOnes()
{
    const QString root = QDir(QStringLiteral(ORVENTO_SOURCE_DIR)).canonicalPath();
    QFile list(QStringLiteral(ORVENTO_OBJECT_LIST));
    QVERIFY2(list.open(QIODevice::ReadOnly), qPrintable(list.fileName()));
    QStringList paths = QString::fromUtf8(list.readAll()).split(u'\n', Qt::SkipEmptyParts);
    paths.removeDuplicates();
    QVERIFY2(paths.size() > 50, qPrintable(QString::number(paths.size())));

    // CMake keeps an object at the path of its source below the target's
    // folder; generated sources sit in the target's *_autogen folder.
    static const QRegularExpression objectPath(QStringLiteral(R"(^(.*)/CMakeFiles/[^/]+\.dir/(.+)\.o(?:bj)?$)"));
    QHash<QString, ObjectFile> objects;
    QSet<QString> generatedFolders;
    for (const QString& path : std::as_const(paths)) {
        QVERIFY2(QFile::exists(path), qPrintable(path));
        const QRegularExpressionMatch m = objectPath.match(QDir::cleanPath(path));
        QVERIFY2(m.hasMatch(), qPrintable(path));
        ObjectFile o;
        o.name = m.captured(2);
        o.layer = topFolder(o.name);
        if (!QFile::exists(root + u'/' + m.captured(2))) {
            QVERIFY2(o.layer.endsWith(QStringLiteral("_autogen")),
                     qPrintable(path + QStringLiteral(": source unknown")));
            o.generated = true;
            generatedFolders.insert(m.captured(1) + u'/' + o.layer);
        }
        objects.insert(path, o);
    }

    QProcess nm;
    nm.start(QStringLiteral("nm"),
             QStringList{QStringLiteral("-A"), QStringLiteral("-P"), QStringLiteral("--no-sort")} + paths);
    QVERIFY2(nm.waitForFinished(120000), qPrintable(nm.errorString()));
    QVERIFY2(nm.exitStatus() == QProcess::NormalExit && nm.exitCode() == 0, nm.readAllStandardError().constData());
    // "object: symbol type [value size]"; a defined symbol of the object's
    // interface has an upper-case type (or u: unique global), a use U, w or v.
    const QList<QByteArray> lines = nm.readAllStandardOutput().split('\n');
    int symbols = 0;
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(": ");
        if (colon < 0)
            continue;
        const auto it = objects.find(QString::fromUtf8(line.left(colon)));
        QVERIFY2(it != objects.end(), line.constData());
        const QList<QByteArray> fields = line.mid(colon + 2).split(' ');
        if (fields.size() < 2 || fields.at(1).size() != 1)
            continue;
        const char type = fields.at(1).at(0);
        const QString symbol = QString::fromLatin1(fields.at(0));
        if (type == 'U' || type == 'w' || type == 'v')
            it->uses << symbol;
        else if (QByteArrayLiteral("ABCDGIRSTVWiu").contains(type))
            it->defines << symbol;
        ++symbols;
    }
    QVERIFY2(symbols > 1000, qPrintable(QString::number(symbols)));

    QList<MocClass> classes;
    for (const QString& folder : std::as_const(generatedFolders))
        classes << mocClasses(folder, root);
    QVERIFY2(classes.size() > 10, qPrintable(QString::number(classes.size())));
    for (const MocClass& c : std::as_const(classes))
        QVERIFY2(rank(c.layer) >= 0, qPrintable(c.name + QStringLiteral(" in ") + c.layer));

    int crossing = 0;
    QString declarations;
    for (QDirIterator it(root + QStringLiteral("/services"), {QStringLiteral("*.h")}, QDir::Files); it.hasNext();) {
        QFile header(it.next());
        QVERIFY(header.open(QIODevice::ReadOnly));
        declarations += preprocessed(QString::fromUtf8(header.readAll()));
    }
    QVERIFY(reported(linkViolations(objects.values(), classes, declarations, &crossing)));
    // The check did see the uses between the layers.
    QVERIFY2(crossing > 100, qPrintable(QString::number(crossing)));
}

QTEST_GUILESS_MAIN(TestLayers)
#include "test_layers.moc"

#include "db/schema/schemaengine.h"

#include "core/runtime.h"
#include "db/dberror.h"

#include <QThread>
#include <QTime>

using schema::Action;
using schema::OnFailure;

const QString SchemaEngine::RunMark =
    QStringLiteral("Orvento: aktualizacja bazy danych rozpoczęta i niezakończona; wyłączone przez nią wyzwalacze:");
const QString SchemaEngine::RunVariable = QStringLiteral("ORVENTO_SCHEMA_RUN");
const QString SchemaEngine::AnotherRunText =
    QStringLiteral("Inna aktualizacja tej bazy danych jest w toku. Poczekaj na jej zakończenie i spróbuj ponownie.");

namespace {

bool s_upgradeIncomplete = false;

// The server's answer to two transactions changing the same rows at once.
bool concurrentChange(const db::DbError& e)
{
    const QString text = e.text();
    return text.contains(QLatin1String("deadlock")) ||
           text.contains(QLatin1String("update conflicts with concurrent")) ||
           text.contains(QLatin1String("lock conflict on no wait"));
}

int yymmdd(const QDate& d)
{
    return (d.year() % 100) * 10000 + d.month() * 100 + d.day();
}

QString quotedName(const QString& name)
{
    QString n = name;
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

} // namespace

SchemaEngine::SchemaEngine(QObject* parent)
    : QObject(parent), currentUserName(rt::values().CurrentUserName), appTitle(rt::AppTitle),
      appVersion(rt::AppVersion), dbVersion(rt::DbVersion), pause([](int ms) { QThread::msleep(ulong(ms)); })
{}

SchemaEngine::~SchemaEngine() = default;

bool SchemaEngine::upgradeIncomplete()
{
    return s_upgradeIncomplete;
}

void SchemaEngine::setUpgradeIncomplete(bool on)
{
    s_upgradeIncomplete = on;
}

SchemaEngine::SessionWindow SchemaEngine::sessionWindow(const QDate& serverDate, int minutesSinceMidnight)
{
    if (minutesSinceMidnight > 5)
        return {yymmdd(serverDate), minutesSinceMidnight - 5};
    // Around midnight every session of the day before counts. The day before
    // is the calendar day, so the 1st of a month looks back into the last
    // month rather than at a day 0 that no session carries.
    return {yymmdd(serverDate.addDays(-1)), 0};
}

void SchemaEngine::append(const QString& line)
{
    m_memo << line;
    emit memoLine(line);
}

void SchemaEngine::countStep()
{
    bool ok = false;
    const int n = m_stepText.toInt(&ok);
    m_stepText = ok ? QString::number(n + 1) : QStringLiteral("0");
    emit stepChanged(m_stepText);
}

SchemaEngine::Result SchemaEngine::run(const db::ConnectionParams& params, db::Database* mainConnection)
{
    m_errorText.clear();
    m_blockReason.clear();
    m_switchedOff.clear();
    setUpgradeIncomplete(true);
    try {
        DB_Chk.close();
        if (mainConnection && mainConnection->isOpen())
            mainConnection->close();
        DB_Chk.open(params);

        if (sessionsActive()) {
            m_blockReason = QStringLiteral("inni użytkownicy pracują na tej bazie danych.");
            DB_Chk.close();
            emit blocked();
            return Result::Blocked;
        }
        if (anotherRunActive()) {
            m_blockReason = AnotherRunText;
            append(AnotherRunText);
            DB_Chk.close();
            emit blocked();
            return Result::Blocked;
        }

        // Before anything changes, the database records that a run is going
        // on and which triggers it switches off: a run that is cut off is
        // then finished by the next one, which switches on exactly these.
        QStringList switchOff = userTriggers(true);
        QStringList restore = switchOff;
        for (const QString& name : triggersOfInterruptedRun())
            if (!restore.contains(name))
                restore << name;
        try {
            markRun(restore);
        } catch (const db::DbError& e) {
            // Another run recorded itself at the same moment.
            if (!concurrentChange(e))
                throw;
            m_blockReason = AnotherRunText;
            append(AnotherRunText);
            DB_Chk.close();
            emit blocked();
            return Result::Blocked;
        }
        m_switchedOff = restore;

        // The two stock triggers go first; T16 creates them again.
        tryStatement(QStringLiteral("DROP TRIGGER EDIT_DocumentItem;"));
        tryStatement(QStringLiteral("DROP TRIGGER DEL_DocumentItem;"));
        switchOff.removeAll(QStringLiteral("EDIT_DOCUMENTITEM"));
        switchOff.removeAll(QStringLiteral("DEL_DOCUMENTITEM"));

        switchTriggers(switchOff, false);
        pause(25);
        append(QStringLiteral("Deactivation of triggers"));

        countStep();
        append(QStringLiteral("Usunięcie istniejących blokad"));
        tryStatement(QStringLiteral("Delete From Lockt"));
        tryStatement(QStringLiteral("Delete From Ptemp"));

        for (const schema::Probe& p : schema::probes()) {
            countStep();
            if (!probe(p.query)) {
                runActions(p.create);
                if (!p.memo.isEmpty())
                    append(p.memo);
            }
            if (p.number == 21) {
                countStep();
                runActions(schema::stepT0().actions);
            }
        }

        for (const QList<schema::Step>* steps : {&schema::alwaysSteps(), &schema::extensionSteps()}) {
            for (const schema::Step& s : *steps) {
                countStep();
                if (!s.memoBefore.isEmpty())
                    append(s.memoBefore);
                runActions(s.actions);
                if (!s.memoAfter.isEmpty())
                    append(s.memoAfter);
            }
        }

        countStep();
        append(QStringLiteral("Database update completed"));

        // The run counts as completed only once the triggers are back, the
        // version is stamped and the record of the run is gone; a failure in
        // any of these ends it as failed.
        switchTriggers(m_switchedOff, true);
        pause(25);
        append(QStringLiteral("Ponowna aktywacja wyzwalaczy"));

        m_save.setSql(QStringLiteral("INSERT INTO LOG (OPERATOR,CONTENT,ODATE,OTIME,DESCRIPTION,VERSION,DBVERSION ) "
                                     "VALUES(:kto,:co,:kiedy,:oktorej,:uw,:wer,:ba);"));
        m_save.bind(QStringLiteral("kto"), currentUserName);
        m_save.bind(QStringLiteral("co"), QStringLiteral("Aktualizacja bazy danych."));
        m_save.bind(QStringLiteral("kiedy"), QDate::currentDate());
        m_save.bind(QStringLiteral("oktorej"), QTime::currentTime());
        m_save.bind(QStringLiteral("uw"), appTitle);
        m_save.bind(QStringLiteral("wer"), appVersion);
        m_save.bind(QStringLiteral("ba"), dbVersion);
        m_save.exec();
        m_save.close();

        execStatement(QStringLiteral("COMMENT ON DATABASE IS NULL"));
        m_switchedOff.clear();

        setUpgradeIncomplete(false);
        emit completedStep();
        m_stepText = QStringLiteral("100%");
        emit stepChanged(m_stepText);
        DB_Chk.close();
        return Result::Completed;
    } catch (const db::DbError& e) {
        // Two runs that change the same catalogue at once make the server
        // pick one of them to fail; its text would mean nothing to the user.
        m_errorText = concurrentChange(e) ? AnotherRunText : e.text();
        // Left switched off, the triggers would stop key generation and the
        // log's rolling window for every workstation until the next good run
        // (which the record of this run asks for).
        restoreTriggers();
        m_read.close();
        m_save.close();
        DB_Chk.close();
        emit failed(m_errorText);
        return Result::Failed;
    }
}

bool SchemaEngine::interruptedRunRecorded(db::Database& base)
{
    db::Query q(&base);
    q.setSql(QStringLiteral("Select RDB$DESCRIPTION From RDB$DATABASE"));
    q.open();
    const QString description = q.next() ? q.asString(QStringLiteral("RDB$DESCRIPTION")) : QString();
    q.close();
    return description.startsWith(RunMark);
}

// Another run shows itself by a variable of its attachment. A run marks
// itself as starting, gives way to any run already going on and to a starting
// run that attached before it, then marks itself as going on and looks once
// more: of two runs that both got that far only the one that attached first
// stays. Two runs can both give way, never both go on.
bool SchemaEngine::anotherRunActive()
{
    auto mark = [this](const QString& state) {
        m_read.setSql(QStringLiteral("Select RDB$SET_CONTEXT('USER_SESSION', :n, :v) From RDB$DATABASE"));
        m_read.bind(QStringLiteral("n"), RunVariable);
        m_read.bind(QStringLiteral("v"), state);
        m_read.open();
        m_read.close();
    };
    struct Other
    {
        qint64 id;
        QString state;
    };
    auto others = [this] {
        m_read.setSql(QStringLiteral("Select v.MON$ATTACHMENT_ID as ID, v.MON$VARIABLE_VALUE as STATE, "
                                     "CURRENT_CONNECTION as SELF From MON$CONTEXT_VARIABLES v"));
        m_read.addLine(QStringLiteral("Where v.MON$VARIABLE_NAME = :n and v.MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
        m_read.bind(QStringLiteral("n"), RunVariable);
        m_read.open();
        QList<Other> list;
        qint64 self = 0;
        while (m_read.next()) {
            list.append({m_read.asInt64(QStringLiteral("ID")), m_read.asString(QStringLiteral("STATE"))});
            self = m_read.asInt64(QStringLiteral("SELF"));
        }
        m_read.close();
        return std::make_pair(list, self);
    };

    mark(QStringLiteral("START"));
    auto [first, self] = others();
    for (const Other& o : std::as_const(first))
        if (o.state == u"RUN" || o.id < self)
            return true;
    mark(QStringLiteral("RUN"));
    auto [second, selfAgain] = others();
    for (const Other& o : std::as_const(second))
        if (o.id < selfAgain)
            return true;
    return false;
}

QStringList SchemaEngine::userTriggers(bool active)
{
    m_read.setSql(QStringLiteral("Select RDB$TRIGGER_NAME, RDB$TRIGGER_INACTIVE From RDB$TRIGGERS"));
    m_read.addLine(QStringLiteral("where (RDB$SYSTEM_FLAG is null) or (RDB$SYSTEM_FLAG=0)"));
    m_read.open();
    QStringList names;
    while (m_read.next()) {
        const bool inactive = m_read.asInt(QStringLiteral("RDB$TRIGGER_INACTIVE")) != 0;
        if (inactive != active)
            names << m_read.asString(QStringLiteral("RDB$TRIGGER_NAME")).trimmed();
    }
    m_read.close();
    return names;
}

QStringList SchemaEngine::triggersOfInterruptedRun()
{
    m_read.setSql(QStringLiteral("Select RDB$DESCRIPTION From RDB$DATABASE"));
    m_read.open();
    const QString description = m_read.next() ? m_read.asString(QStringLiteral("RDB$DESCRIPTION")) : QString();
    m_read.close();
    if (!description.startsWith(RunMark))
        return {};
    QStringList names = description.split(u'\n');
    names.removeFirst();
    names.removeAll(QString());
    return names;
}

void SchemaEngine::markRun(const QStringList& switchedOff)
{
    QString text = (QStringList{RunMark} + switchedOff).join(u'\n');
    text.replace(u'\'', QStringLiteral("''"));
    execStatement(QStringLiteral("COMMENT ON DATABASE IS '") + text + u'\'');
}

// The logged-in check: sessions of other applications active in the last five
// minutes stop the run before anything is changed. Any failure in here lets
// the run go on.
bool SchemaEngine::sessionsActive()
{
    try {
        // Only a database that carries version stamps can hold such sessions.
        m_read.setSql(QStringLiteral("Select Max(DBVERSION) From Log"));
        m_read.open();
        const int version = m_read.next() ? m_read.asInt(QStringLiteral("Max")) : 0;
        m_read.close();
        if (version <= 20200000)
            return false;

        m_read.setSql(
            QStringLiteral("Select cast('now' as date) as SDate, cast('Now' as time) as STime From rdb$database"));
        m_read.open();
        if (!m_read.next()) {
            m_read.close();
            return false;
        }
        const QDate date = m_read.asDate(QStringLiteral("SDate"));
        const QTime time = m_read.asTime(QStringLiteral("STime"));
        m_read.close();
        const SessionWindow w = sessionWindow(date, time.hour() * 60 + time.minute());

        m_read.setSql(QStringLiteral("Select * From APPUser"));
        m_read.addLine(QStringLiteral("Where A_D>=:p0 and A_T>=:p1 and Status=1"));
        if (!currentUserName.isEmpty())
            m_read.addLine(QStringLiteral("and Token<>:p2"));
        m_read.bind(QStringLiteral("p0"), w.day);
        m_read.bind(QStringLiteral("p1"), w.minute);
        if (!currentUserName.isEmpty())
            m_read.bind(QStringLiteral("p2"), QString()); // this program never holds a session token
        m_read.open();
        QStringList lines;
        while (m_read.next()) {
            lines << QStringLiteral("Logged in users:");
            lines << QStringList{m_read.asString(QStringLiteral("Login_user")), m_read.asString(QStringLiteral("COMP")),
                                 m_read.asString(QStringLiteral("AppName"))}
                         .join(QStringLiteral(" / "));
        }
        m_read.close();
        if (lines.isEmpty())
            return false;
        m_memo.clear();
        emit memoCleared();
        for (const QString& l : std::as_const(lines))
            append(l);
        return true;
    } catch (const db::DbError&) {
        m_read.close();
        return false;
    }
}

// Firebird 3 refuses updates of RDB$TRIGGERS, so the triggers are switched one
// by one; those already in the wanted state (or gone) are left alone.
void SchemaEngine::switchTriggers(const QStringList& names, bool active)
{
    const QStringList current = userTriggers(!active);
    const QString state = active ? QStringLiteral(" ACTIVE") : QStringLiteral(" INACTIVE");
    for (const QString& name : names)
        if (current.contains(name))
            execStatement(QStringLiteral("ALTER TRIGGER ") + quotedName(name) + state);
}

void SchemaEngine::restoreTriggers() noexcept
{
    if (m_switchedOff.isEmpty())
        return;
    try {
        m_read.close();
        m_save.close();
        const QStringList inactive = userTriggers(false);
        for (const QString& name : std::as_const(m_switchedOff))
            if (inactive.contains(name))
                tryStatement(QStringLiteral("ALTER TRIGGER ") + quotedName(name) + QStringLiteral(" ACTIVE"));
    } catch (...) {
        // best effort: the connection itself may be what failed; the record
        // of the run makes the next start-up finish the work
    }
}

void SchemaEngine::execStatement(const QString& sql)
{
    m_save.setSql(sql);
    m_save.exec();
    m_save.close();
}

bool SchemaEngine::tryStatement(const QString& sql)
{
    try {
        execStatement(sql);
        return true;
    } catch (const db::DbError&) {
        m_save.close();
        return false;
    }
}

// An active index of `table` on exactly `column` in that direction, whoever
// made it (a key constraint, another application, an earlier run).
bool SchemaEngine::indexPresent(const QString& table, const QString& columns, bool descending)
{
    // An active index of these columns in this order, whatever its name.
    const QStringList fields = columns.split(u',');
    m_read.setSql(QStringLiteral("Select Count(*) From RDB$INDICES I"));
    m_read.addLine(QStringLiteral("Where I.RDB$RELATION_NAME=:t and Coalesce(I.RDB$INDEX_INACTIVE,0)=0"));
    m_read.addLine(QStringLiteral("and Coalesce(I.RDB$INDEX_TYPE,0)=:d and I.RDB$SEGMENT_COUNT=:n"));
    for (qsizetype i = 0; i < fields.size(); ++i)
        m_read.addLine(QStringLiteral("and Exists(Select 1 From RDB$INDEX_SEGMENTS S Where "
                                      "S.RDB$INDEX_NAME=I.RDB$INDEX_NAME and S.RDB$FIELD_NAME=:c%1 and "
                                      "S.RDB$FIELD_POSITION=%1)")
                           .arg(i));
    m_read.bind(QStringLiteral("t"), table);
    m_read.bind(QStringLiteral("n"), int(fields.size()));
    for (qsizetype i = 0; i < fields.size(); ++i)
        m_read.bind(QStringLiteral("c%1").arg(i), fields.at(i).trimmed());
    m_read.bind(QStringLiteral("d"), descending ? 1 : 0);
    m_read.open();
    const bool present = m_read.next() && m_read.value(0).toInt() > 0;
    m_read.close();
    return present;
}

bool SchemaEngine::probe(const QString& sql)
{
    try {
        m_read.setSql(sql);
        m_read.open();
        m_read.close();
        return true;
    } catch (const db::DbError&) {
        m_read.close();
        return false;
    }
}

void SchemaEngine::runActions(const QList<Action>& actions)
{
    for (const Action& a : actions)
        runAction(a);
}

void SchemaEngine::runAction(const Action& a)
{
    switch (a.kind) {
    case Action::Kind::Pause:
        pause(a.milliseconds);
        return;
    case Action::Kind::Memo:
        append(a.text);
        return;
    case Action::Kind::IfFails:
        if (!probe(a.sql))
            runActions(a.then);
        return;
    default:
        break;
    }
    try {
        switch (a.kind) {
        case Action::Kind::Exec:
            execStatement(a.sql);
            break;
        case Action::Kind::CreateTable: {
            const schema::TableDef* t = schema::table(a.table);
            Q_ASSERT(t);
            execStatement(t->createSql());
            break;
        }
        case Action::Kind::CreateTrigger: {
            const schema::TriggerDef* t = schema::trigger(a.trigger);
            Q_ASSERT(t);
            execStatement(t->createSql());
            break;
        }
        case Action::Kind::SyncGenerator: {
            m_read.setSql(a.sql);
            m_read.open();
            const qint64 maximum = m_read.next() ? m_read.value(0).toLongLong() : 0; // NULL: an empty table
            m_read.close();
            execStatement(a.setGeneratorSql(maximum));
            break;
        }
        case Action::Kind::CreateIndex:
            if (!indexPresent(a.table, a.text, a.descending))
                execStatement(QStringLiteral("CREATE ") + (a.descending ? QStringLiteral("DESCENDING ") : QString()) +
                              QStringLiteral("INDEX ") + a.index + QStringLiteral(" ON ") + a.table +
                              QStringLiteral(" (") + a.text + u')');
            break;
        case Action::Kind::Insert:
            m_save.setSql(a.sql);
            if (a.bind)
                a.bind(m_save);
            m_save.exec();
            m_save.close();
            break;
        default:
            break;
        }
    } catch (const db::DbError& e) {
        m_read.close();
        m_save.close();
        switch (a.onFailure) {
        case OnFailure::Fatal:
            throw;
        case OnFailure::Tolerated:
            break;
        case OnFailure::ShowServerText:
            emit message(e.text());
            break;
        case OnFailure::ShowFixedText:
            emit message(a.text);
            break;
        }
    }
}

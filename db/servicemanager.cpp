#include "db/servicemanager.h"

#include "db/dberror.h"
#include "db/fbstatus.h"
#include "db/query.h"
#include "db/route.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QIODevice>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <firebird/Interface.h>
#include <ibase.h>

using namespace Firebird;

namespace db {

namespace {

std::atomic<int> s_running{0};

class RunningGuard
{
public:
    RunningGuard() { ++s_running; }
    ~RunningGuard() { --s_running; }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;
};

// Disposes an XPB builder however the block is left.
class XpbGuard
{
public:
    explicit XpbGuard(IXpbBuilder* b) : m_builder(b) {}
    ~XpbGuard() { m_builder->dispose(); }
    XpbGuard(const XpbGuard&) = delete;
    XpbGuard& operator=(const XpbGuard&) = delete;
    IXpbBuilder* operator->() const { return m_builder; }

private:
    IXpbBuilder* m_builder;
};

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// An embedded service reports its end (or its error) while its thread is
// still cleaning up (gbak detaches from the database after it). Nothing in
// the services API tells when that thread has gone, so wait (briefly) until
// the threads that the run started have ended.
void waitForEngineThreads(int before)
{
    QDeadlineTimer deadline(2000);
    while (threadCount() > before && !deadline.hasExpired())
        QThread::msleep(10);
}

void shutDownClient()
{
    fb_shutdown(0, fb_shutrsn_app_stopped);
}

// Firebird 3's embedded engine can still be winding down a service thread
// when the process exits: the engine library is unloaded under it, or the
// client's static objects are destroyed while it uses them, and the process
// crashes on its way out. So after the first embedded service the engine stays
// mapped for the rest of the run, and the client is shut down (which joins the
// engine's threads) while the application object goes away, before any exit
// handler or static destructor runs.
void keepEngineUntilExit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const char* dir = Database::master()->getConfigManager()->getDirectory(IConfigManager::DIR_PLUGINS);
        const QByteArray lib = QByteArray(dir ? dir : "") + "/libEngine12.so";
        // The handle is kept on purpose: the library must never be unloaded.
        if (!dlopen(lib.constData(), RTLD_NOW | RTLD_NODELETE))
            qWarning("cannot pin the Firebird engine: %s", dlerror());
        if (QCoreApplication::instance())
            qAddPostRoutine(shutDownClient);
        else
            std::atexit(shutDownClient);
    });
}

QByteArray fileName(const QString& name, bool remote)
{
    // A local file goes through the file system's encoding; the server takes
    // its own names as UTF-8.
    return remote ? name.toUtf8() : QFile::encodeName(name);
}

unsigned readLength(const unsigned char* p)
{
    return unsigned(p[0]) | (unsigned(p[1]) << 8);
}

// Reads the verbose output of a started service until it ends. Returns only
// when the service has finished; a service that ended with an error makes the
// query throw with the server's status. A service that reads its input from
// the client ("stdin" as its file) gets `input` piece by piece as it asks; the
// end of `input` is the end of its data, so a cut-off file ends the service
// with an error instead of a question for the next volume.
void readOutput(IService* svc, ThrowStatusWrapper* st, const ServiceManager::LineHandler& onLine, QIODevice* input)
{
    static const unsigned char lineItems[] = {isc_info_svc_line};
    static const unsigned char inputItems[] = {isc_info_svc_line, isc_info_svc_stdin};
    const unsigned char* items = input ? inputItems : lineItems;
    const unsigned itemCount = input ? sizeof inputItems : sizeof lineItems;
    QByteArray pending; // a line longer than the buffer arrives in pieces
    std::vector<unsigned char> buf(32768);
    std::vector<unsigned char> send;
    unsigned requested = 0;
    for (;;) {
        send.clear();
        if (input) {
            // A query waits for output no longer than a second, so that a
            // service asking for more input is never left waiting on it.
            send.insert(send.end(), {isc_info_svc_timeout, 4, 0, 1, 0, 0, 0});
        }
        if (requested > 0) {
            const QByteArray data = input->read(qMin<qint64>(requested, 32768));
            const auto n = unsigned(data.size());
            send.push_back(isc_info_svc_line);
            send.push_back(static_cast<unsigned char>(n & 0xff));
            send.push_back(static_cast<unsigned char>(n >> 8));
            send.insert(send.end(), data.cbegin(), data.cend());
        }
        if (!send.empty())
            send.push_back(isc_info_end);
        svc->query(st, unsigned(send.size()), send.empty() ? nullptr : send.data(), itemCount, items,
                   unsigned(buf.size()), buf.data());
        const unsigned char* p = buf.data();
        const unsigned char* end = p + buf.size();
        bool finished = false;
        bool truncated = false;
        bool waiting = false;
        requested = 0;
        while (p < end && *p != isc_info_end) {
            const unsigned char tag = *p++;
            if (tag == isc_info_svc_line) {
                if (p + 2 > end)
                    break;
                const unsigned len = readLength(p);
                p += 2;
                if (p + len > end)
                    break;
                if (len == 0) {
                    finished = true;
                } else {
                    pending.append(reinterpret_cast<const char*>(p), qsizetype(len));
                }
                p += len;
            } else if (tag == isc_info_svc_stdin) {
                if (p + 4 > end)
                    break;
                requested = readLength(p) | (readLength(p + 2) << 16);
                p += 4;
            } else if (tag == isc_info_truncated) {
                truncated = true;
            } else if (tag == isc_info_svc_timeout || tag == isc_info_data_not_ready) {
                waiting = true;
            } else {
                break;
            }
        }
        if (!pending.isEmpty() && !truncated) {
            const QString text = QString::fromUtf8(pending);
            pending.clear();
            for (const QString& line : text.split(u'\n')) {
                QString l = line;
                if (l.endsWith(u'\r'))
                    l.chop(1);
                if (onLine)
                    onLine(l);
            }
        }
        if (finished && !waiting && !truncated && requested == 0)
            break;
    }
}

QString incompleteText()
{
    return QStringLiteral("Przywracanie bazy danych nie zostało ukończone: kopia zapasowa jest niepełna lub "
                          "uszkodzona.");
}

// Puts a restored file in place of the database. The database's file keeps
// its lock while it is swapped, so that nothing attaches to it halfway; a
// database that an engine has open is never replaced.
void putInPlace(const QString& restored, const QString& database)
{
    const QByteArray from = QFile::encodeName(restored);
    const QByteArray to = QFile::encodeName(database);
    int fd = ::open(to.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            throw DbError(QStringLiteral("Baza danych %1 jest otwarta przez innego użytkownika; nie została "
                                         "zastąpiona.")
                              .arg(database));
        }
        // The restored database gets the old one's owner and permissions,
        // so that whoever worked on it still can.
        struct stat old = {};
        if (::fstat(fd, &old) == 0) {
            [[maybe_unused]] const int owned = ::chown(from.constData(), old.st_uid, old.st_gid);
            ::chmod(from.constData(), old.st_mode & 07777);
        }
    }
    const bool renamed = ::rename(from.constData(), to.constData()) == 0;
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!renamed)
        throw DbError(QStringLiteral("Nie można zastąpić pliku %1: %2")
                          .arg(database, QString::fromLocal8Bit(std::strerror(error))));
}

// True when the files the service names are this computer's files: a local
// database, or a server on a loopback address of this computer.
bool filesAreHere(const ConnectionParams& params)
{
    if (!routeIsRemote(params) || Database::isLocalHost(params.host))
        return true;
    QHostAddress address;
    return address.setAddress(params.host.trimmed()) && address.isLoopback();
}

// Puts a completed backup in place of the previous one: synced to the disk
// first, with the previous file's owner and permissions, so that whoever
// could read the old backup can read the new one.
void putBackupInPlace(const QString& fresh, const QString& backupFile)
{
    const QByteArray from = QFile::encodeName(fresh);
    const QByteArray to = QFile::encodeName(backupFile);
    int error = 0;
    // A file that the server wrote as its own user may not be readable here;
    // the server has closed it, so only the sync is left out then.
    const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (::fsync(fd) != 0)
            error = errno;
        ::close(fd);
    }
    struct stat old = {};
    if (error == 0 && ::stat(to.constData(), &old) == 0) {
        [[maybe_unused]] const int owned = ::chown(from.constData(), old.st_uid, old.st_gid);
        ::chmod(from.constData(), old.st_mode & 07777);
    }
    if (error == 0 && ::rename(from.constData(), to.constData()) != 0)
        error = errno;
    if (error != 0) {
        QFile::remove(fresh);
        throw DbError(QStringLiteral("Nie można zapisać pliku kopii zapasowej %1: %2")
                          .arg(backupFile, QString::fromLocal8Bit(std::strerror(error))));
    }
    const int folder =
        ::open(QFile::encodeName(QFileInfo(backupFile).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

} // namespace

ServiceManager::ServiceManager(const ConnectionParams& params) : m_params(params) {}

bool ServiceManager::busy()
{
    return s_running.load() > 0;
}

QString ServiceManager::localProvider(const QString& database) const
{
    if (m_params.route == ConnectionParams::Route::Embedded)
        return QStringLiteral("Engine12");
    // The program's own attachment decides between the local server and the
    // embedded engine; the service goes the same way, so that a database the
    // program works on embedded (the server cannot reach its folder, or
    // refuses the login) is backed up embedded too.
    if (!QFile::exists(database))
        return {};
    ConnectionParams p = m_params;
    p.database = database;
    try {
        Database probe;
        probe.open(p);
        return probe.provider();
    } catch (const DbError&) {
        return {};
    }
}

template <typename Start>
void ServiceManager::run(const QString& known, const Start& fillStart, const LineHandler& onLine, QIODevice* input)
{
    RunningGuard running;
    StatusGuard st;
    m_provider.clear();
    m_started = false;
    IProvider* dispatcher = Database::master()->getDispatcher();
    IService* svc = nullptr;

    int threadsBefore = 0;
    const bool remoteOnly = routeIsRemote(m_params);

    auto attach = [&](const char* providers, bool remote) {
        XpbGuard spb(Database::util()->getXpbBuilder(&st, IXpbBuilder::SPB_ATTACH, nullptr, 0));
        spb->insertString(&st, isc_spb_user_name, m_params.user.toUtf8().constData());
        spb->insertString(&st, isc_spb_password, m_params.password.toUtf8().constData());
        spb->insertString(&st, isc_spb_config, providers);
        if (m_params.connectTimeout > 0)
            spb->insertInt(&st, isc_spb_connect_timeout, m_params.connectTimeout);
        QByteArray name = "service_mgr";
        if (remote)
            name = remoteName(m_params, name);
        svc = dispatcher->attachServiceManager(&st, name.constData(), spb->getBufferLength(&st), spb->getBuffer(&st));
    };

    try {
        try {
            m_provider = attachThroughRoute(m_params, attach, known);
            threadsBefore = threadCount();
            {
                XpbGuard spb(Database::util()->getXpbBuilder(&st, IXpbBuilder::SPB_START, nullptr, 0));
                fillStart(&st, spb.operator->(), remoteOnly);
                svc->start(&st, spb->getBufferLength(&st), spb->getBuffer(&st));
                m_started = true;
            }
            try {
                readOutput(svc, &st, onLine, input);
            } catch (const FbException&) {
                if (m_provider == u"Engine12")
                    waitForEngineThreads(threadsBefore);
                throw;
            }
            if (m_provider == u"Engine12")
                waitForEngineThreads(threadsBefore);
            svc->detach(&st);
            svc = nullptr;
        } catch (...) {
            if (svc) {
                StatusGuard st2;
                try {
                    svc->detach(&st2);
                } catch (const FbException&) {
                    svc->release();
                }
            }
            throw;
        }
    } catch (const FbException& e) {
        dispatcher->release();
        if (m_provider == u"Engine12")
            keepEngineUntilExit();
        throwStatus(e.getStatus());
    }
    dispatcher->release();
    if (m_provider == u"Engine12")
        keepEngineUntilExit();
}

void ServiceManager::backup(const QString& database, const QString& backupFile, const LineHandler& onLine)
{
    const auto runBackup = [&](const QString& file) {
        run(
            routeIsRemote(m_params) ? QString() : localProvider(database),
            [&](ThrowStatusWrapper* st, IXpbBuilder* spb, bool remote) {
                spb->insertTag(st, isc_action_svc_backup);
                spb->insertString(st, isc_spb_dbname, fileName(database, remote).constData());
                spb->insertString(st, isc_spb_bkp_file, fileName(file, remote).constData());
                spb->insertTag(st, isc_spb_verbose);
            },
            onLine);
    };
    // A file on another computer can only be named, not renamed, through the
    // service manager: there the service writes the target itself.
    if (!filesAreHere(m_params)) {
        runBackup(backupFile);
        return;
    }
    // The service writes a new file beside the target, which takes the
    // target's name only once the service has reported completion: a failed
    // backup (a full disk, a damaged database) leaves the previous backup as
    // it was, and the service removes its own unfinished file.
    const QString fresh = backupFileFor(backupFile);
    try {
        runBackup(fresh);
    } catch (...) {
        QFile::remove(fresh);
        throw;
    }
    putBackupInPlace(fresh, backupFile);
}

QString ServiceManager::backupFileFor(const QString& backupFile)
{
    return backupFile + QStringLiteral(".nowa");
}

QString ServiceManager::restoreFileFor(const QString& database)
{
    return database + QStringLiteral(".odzysk");
}

void ServiceManager::restore(const QString& backupFile, const QString& database, const RestoreOptions& options,
                             const LineHandler& onLine)
{
    // Busy from the first service to the swap of the files, so that nothing
    // of this program attaches to the database in between.
    RunningGuard running;
    if (!options.replace && databaseExists(database))
        throw DbError(QStringLiteral("Baza danych %1 już istnieje; przywrócenie kopii jej nie zastąpi.").arg(database));
    if (routeIsRemote(m_params))
        restoreRemote(backupFile, database, options, onLine);
    else
        restoreLocal(backupFile, database, options, onLine);
}

void ServiceManager::runRestore(const QString& known, const QString& backupFile, const QString& database, bool replace,
                                const RestoreOptions& options, const LineHandler& onLine)
{
    // A backup on this computer is read here and handed to the service, so
    // that the end of the file is the end of its data (the service would
    // otherwise ask this process's terminal for a next volume). A server
    // elsewhere reads its own file.
    QFile local(backupFile);
    const bool fromHere = !routeIsRemote(m_params);
    if (fromHere && !local.open(QIODevice::ReadOnly))
        throw DbError(
            QStringLiteral("Nie można otworzyć pliku kopii zapasowej %1: %2").arg(backupFile, local.errorString()));
    try {
        runRestoreService(known, fromHere ? &local : nullptr, backupFile, database, replace, options, onLine);
    } catch (const DbError& e) {
        switch (e.gdsCode()) {
        case isc_gbak_read_error:
        case isc_gbak_unexp_eof:
        case isc_gbak_missing_bkup_desc:
            throw IncompleteRestore(incompleteText() + u'\n' + e.text(), e.gdsCode(), e.sqlCode());
        default:
            throw;
        }
    }
}

void ServiceManager::runRestoreService(const QString& known, QIODevice* input, const QString& backupFile,
                                       const QString& database, bool replace, const RestoreOptions& options,
                                       const LineHandler& onLine)
{
    run(
        known,
        [&](ThrowStatusWrapper* st, IXpbBuilder* spb, bool remote) {
            spb->insertTag(st, isc_action_svc_restore);
            spb->insertString(st, isc_spb_bkp_file, input ? "stdin" : fileName(backupFile, remote).constData());
            spb->insertString(st, isc_spb_dbname, fileName(database, remote).constData());
            int flags = replace ? isc_spb_res_replace : isc_spb_res_create;
            if (options.useAllSpace)
                flags |= isc_spb_res_use_all_space;
            spb->insertInt(st, isc_spb_options, flags);
            if (options.pageSize > 0)
                spb->insertInt(st, isc_spb_res_page_size, options.pageSize);
            if (options.buffers > 0)
                spb->insertInt(st, isc_spb_res_buffers, options.buffers);
            spb->insertTag(st, isc_spb_verbose);
        },
        onLine, input);
}

void ServiceManager::restoreLocal(const QString& backupFile, const QString& database, const RestoreOptions& options,
                                  const LineHandler& onLine)
{
    const QString staging = restoreFileFor(database);
    if (QFile::exists(staging)) {
        // Left by a restore that was cut off, or one still going on.
        if (fileInUseByEngine(staging))
            throw DbError(
                QStringLiteral("Inne przywracanie tej bazy danych jest w toku (plik %1 jest w użyciu).").arg(staging));
        QFile::remove(staging);
    }
    // Whoever can create a database beside the old one restores it: the
    // local server, or the embedded engine when the server may not write
    // that folder (as for a new database). The server shows that it can by
    // creating the file; the embedded engine's restore creates it itself.
    QString provider = QStringLiteral("Engine12");
    if (m_params.route != ConnectionParams::Route::Embedded) {
        ConnectionParams viaServer = m_params;
        viaServer.database = staging;
        viaServer.route = ConnectionParams::Route::Remote;
        try {
            Database::create(viaServer, options.pageSize > 0 ? options.pageSize : 4096);
            provider = QStringLiteral("Loopback");
        } catch (const DbError&) {
            // no server, or one that may not write there
        }
    }
    try {
        restoreBeside(provider, backupFile, staging, options, onLine);
        putInPlace(staging, database);
    } catch (...) {
        removeQuietly(staging, provider);
        throw;
    }
}

void ServiceManager::restoreBeside(const QString& provider, const QString& backupFile, const QString& file,
                                   const RestoreOptions& options, const LineHandler& onLine)
{
    try {
        runRestore(provider, backupFile, file, true, options, onLine);
    } catch (const IncompleteRestore&) {
        throw;
    } catch (const DbError& e) {
        // Once the service has started, whatever stopped it stopped the
        // restore half-way; nothing but the file beside the database was touched.
        if (!m_started)
            throw;
        throw IncompleteRestore(QStringLiteral("Przywracanie bazy danych nie zostało ukończone.") + u'\n' + e.text(),
                                e.gdsCode(), e.sqlCode());
    }
    checkRestored(file, provider);
}

void ServiceManager::restoreRemote(const QString& backupFile, const QString& database, const RestoreOptions& options,
                                   const LineHandler& onLine)
{
    const QString provider = QStringLiteral("Remote");
    const QString proof = restoreFileFor(database);
    try {
        restoreBeside(provider, backupFile, proof, options, onLine);
    } catch (...) {
        removeQuietly(proof, provider);
        throw;
    }
    try {
        runRestore(provider, backupFile, database, options.replace, options, onLine);
        checkRestored(database, provider);
    } catch (const DbError& e) {
        // A restore refused at its start left the database as it was; one
        // that failed on the way may have damaged it, and then the proven
        // copy is kept for the administrator.
        try {
            checkRestored(database, provider);
        } catch (const DbError&) {
            throw DbError(e.text() + u'\n' +
                              QStringLiteral("Kompletna przywrócona kopia została zachowana w pliku %1.").arg(proof),
                          e.gdsCode(), e.sqlCode());
        }
        removeQuietly(proof, provider);
        throw;
    }
    removeQuietly(proof, provider);
    m_provider = provider;
}

ConnectionParams ServiceManager::paramsFor(const QString& database, const QString& provider) const
{
    ConnectionParams p = m_params;
    p.database = database;
    if (provider == u"Engine12")
        p.route = ConnectionParams::Route::Embedded;
    else if (provider == u"Remote")
        p.route = ConnectionParams::Route::Remote;
    return p;
}

void ServiceManager::checkRestored(const QString& database, const QString& provider) const
{
    const QString incomplete = incompleteText();
    int shutdownMode = -1;
    try {
        Database restored;
        restored.open(paramsFor(database, provider));
        Query q(&restored);
        q.setSql(QStringLiteral("Select MON$SHUTDOWN_MODE From MON$DATABASE"));
        q.open();
        if (q.next())
            shutdownMode = q.asInt(QStringLiteral("MON$SHUTDOWN_MODE"));
        q.close();
    } catch (const DbError& e) {
        throw IncompleteRestore(incomplete + u'\n' + e.text());
    }
    // A restore keeps its database shut down until everything is in.
    if (shutdownMode != 0)
        throw IncompleteRestore(incomplete);
}

bool ServiceManager::databaseExists(const QString& database) const
{
    if (!routeIsRemote(m_params))
        return QFile::exists(database);
    try {
        Database probe;
        probe.open(paramsFor(database, QStringLiteral("Remote")));
        return true;
    } catch (const DbError&) {
        return false;
    }
}

void ServiceManager::removeQuietly(const QString& database, const QString& provider) const noexcept
{
    // A restore that failed reports its end a moment before the service has
    // brought its file out of shutdown; until then nobody may attach to drop it.
    constexpr long DatabaseShutdown = 335544528; // isc_shutdown
    QDeadlineTimer patience(5000);
    for (;;) {
        try {
            if (provider != u"Remote" && (QFile::remove(database) || !QFile::exists(database)))
                return;
            Database restored;
            restored.open(paramsFor(database, provider));
            restored.drop();
            return;
        } catch (const DbError& e) {
            if (e.gdsCode() != DatabaseShutdown || patience.hasExpired())
                return; // nothing more to do: the next restore of this database clears it
        } catch (...) {
            return;
        }
        QThread::msleep(100);
    }
}

bool fileInUseByEngine(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool inUse = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // also drops our own lock
    return inUse;
}

} // namespace db

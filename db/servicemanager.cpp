#include "db/servicemanager.h"

#include "db/dberror.h"
#include "db/fbstatus.h"
#include "db/route.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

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
// query throw with the server's status.
void readOutput(IService* svc, ThrowStatusWrapper* st, const ServiceManager::LineHandler& onLine)
{
    static const unsigned char items[] = {isc_info_svc_line};
    QByteArray pending; // a line longer than the buffer arrives in pieces
    std::vector<unsigned char> buf(32768);
    for (;;) {
        svc->query(st, 0, nullptr, sizeof items, items, unsigned(buf.size()), buf.data());
        const unsigned char* p = buf.data();
        const unsigned char* end = p + buf.size();
        bool finished = false;
        bool truncated = false;
        bool waiting = false;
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
        if (finished && !waiting && !truncated)
            break;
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
void ServiceManager::run(const QString& database, const Start& fillStart, const LineHandler& onLine)
{
    RunningGuard running;
    StatusGuard st;
    m_provider.clear();
    IProvider* dispatcher = Database::master()->getDispatcher();
    IService* svc = nullptr;

    int threadsBefore = 0;
    const bool remoteOnly = routeIsRemote(m_params);
    const QString known = remoteOnly ? QString() : localProvider(database);

    auto attach = [&](const char* providers, bool remote) {
        XpbGuard spb(Database::util()->getXpbBuilder(&st, IXpbBuilder::SPB_ATTACH, nullptr, 0));
        spb->insertString(&st, isc_spb_user_name, m_params.user.toUtf8().constData());
        spb->insertString(&st, isc_spb_password, m_params.password.toUtf8().constData());
        spb->insertString(&st, isc_spb_config, providers);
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
            }
            try {
                readOutput(svc, &st, onLine);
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
    run(
        database,
        [&](ThrowStatusWrapper* st, IXpbBuilder* spb, bool remote) {
            spb->insertTag(st, isc_action_svc_backup);
            spb->insertString(st, isc_spb_dbname, fileName(database, remote).constData());
            spb->insertString(st, isc_spb_bkp_file, fileName(backupFile, remote).constData());
            spb->insertTag(st, isc_spb_verbose);
        },
        onLine);
}

void ServiceManager::restore(const QString& backupFile, const QString& database, const RestoreOptions& options,
                             const LineHandler& onLine)
{
    run(
        database,
        [&](ThrowStatusWrapper* st, IXpbBuilder* spb, bool remote) {
            spb->insertTag(st, isc_action_svc_restore);
            spb->insertString(st, isc_spb_bkp_file, fileName(backupFile, remote).constData());
            spb->insertString(st, isc_spb_dbname, fileName(database, remote).constData());
            int flags = options.replace ? isc_spb_res_replace : isc_spb_res_create;
            if (options.useAllSpace)
                flags |= isc_spb_res_use_all_space;
            spb->insertInt(st, isc_spb_options, flags);
            if (options.pageSize > 0)
                spb->insertInt(st, isc_spb_res_page_size, options.pageSize);
            if (options.buffers > 0)
                spb->insertInt(st, isc_spb_res_buffers, options.buffers);
            spb->insertTag(st, isc_spb_verbose);
        },
        onLine);
}

} // namespace db

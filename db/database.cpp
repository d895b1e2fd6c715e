/*
 * Attaches, creates and drops Firebird databases through the dispatcher, and owns one attachment,
 * its optional explicit transaction and the set of registered Query objects. attach and create
 * each build a DPB per attempt inside the callback given to attachThroughRoute. That callback
 * receives a provider list and whether the path is remote, and attach stores the provider that
 * attachThroughRoute returns. Failures arrive as FbException and throwStatus turns them into
 * DbError or DbCancelled. Before a transaction ends or the attachment goes, each registered Query
 * releases its cursors or handles, so no statement outlives what it runs on.
 */
#include "db/database.h"

#include "db/dberror.h"
#include "db/fbstatus.h"
#include "db/query.h"
#include "db/route.h"

#include <QDir>
#include <QFile>

#include <firebird/Interface.h>
#include <ibase.h>

using namespace Firebird;

namespace db {

namespace {

void prepareEnvironment()
{
    // Every local process that opens a file with the embedded engine must share
    // one writable lock folder; the packaged default is root's.
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
        const QString dir = QDir::tempPath() + QStringLiteral("/orvento-firebird-lock");
        QDir().mkpath(dir);
        // Read, write and search rights for everyone, so processes of other accounts can share the
        // same lock folder.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                       QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                       QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
        qputenv("FIREBIRD_LOCK", QFile::encodeName(dir));
    }
}

QByteArray attachmentPath(const ConnectionParams& p, bool remote)
{
    // A local attachment passes the file name in the file system's encoding; a remote one gets the
    // host-qualified name from remoteName.
    if (!remote)
        return QFile::encodeName(p.database);
    return remoteName(p, p.database.toUtf8());
}

// With pageSize 0 this is the attachment DPB; a positive page size adds the creation items: page
// size, default character set and SQL dialect 3.
IXpbBuilder* buildDpb(ThrowStatusWrapper* st, const ConnectionParams& p, const char* providers, int pageSize)
{
    IXpbBuilder* dpb = Database::util()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(st, isc_dpb_user_name, p.user.toUtf8().constData());
    dpb->insertString(st, isc_dpb_password, p.password.toUtf8().constData());
    dpb->insertString(st, isc_dpb_lc_ctype, p.charset.toUtf8().constData());
    // The route's provider list goes in as per-attachment configuration for this attempt.
    dpb->insertString(st, isc_dpb_config, providers);
    if (p.connectTimeout > 0)
        dpb->insertInt(st, isc_dpb_connect_timeout, p.connectTimeout);
    if (pageSize > 0) {
        dpb->insertInt(st, isc_dpb_page_size, pageSize);
        dpb->insertString(st, isc_dpb_set_db_charset, p.charset.toUtf8().constData());
        dpb->insertInt(st, isc_dpb_sql_dialect, 3);
    }
    return dpb;
}

} // namespace

bool localServerCannotServe(const FbException& e)
{
    // The decision rests on the first error code of the status vector, v[1], which follows the
    // isc_arg_gds tag.
    const ISC_STATUS* v = e.getStatus()->getErrors();
    switch (v[1]) {
    case isc_network_error:
    case isc_login:
    case isc_io_error:
    case isc_no_priv:
    case isc_unavailable:
        return true;
    default:
        return false;
    }
}

void throwStatus(const IStatus* status)
{
    char buf[2048];
    Database::util()->formatStatus(buf, sizeof buf, const_cast<IStatus*>(status));
    const ISC_STATUS* v = const_cast<IStatus*>(status)->getErrors();
    // gds stays 0 when the vector does not start with an error code.
    const long gds = v[0] == isc_arg_gds ? long(v[1]) : 0;
    const int sqlCode = int(isc_sqlcode(v));
    // A cancelled statement becomes DbCancelled so that callers can tell it apart from a real
    // failure.
    if (gds == isc_cancelled)
        throw DbCancelled(QString::fromUtf8(buf).trimmed(), gds, sqlCode);
    throw DbError(QString::fromUtf8(buf).trimmed(), gds, sqlCode);
}

IMaster* Database::master()
{
    // Runs once, on first use, so the lock-folder variable is set before the engine is loaded.
    static IMaster* m = [] {
        prepareEnvironment();
        return fb_get_master_interface();
    }();
    return m;
}

IUtil* Database::util()
{
    return master()->getUtilInterface();
}

Database::Database() = default;

Database::~Database()
{
    // Closing first still lets each Query release its handles; detaching afterwards stops queries
    // from touching this object.
    close();
    for (Query* q : std::as_const(m_queries))
        q->detachFromDatabase();
}

bool Database::isLocalHost(const QString& host)
{
    const QString h = host.trimmed().toLower();
    // Only these exact spellings count as local; "::1" or the machine's own name go as other
    // hosts.
    return h.isEmpty() || h == u"localhost" || h == u"127.0.0.1";
}

QString Database::attachmentString(const ConnectionParams& params)
{
    // Always builds the remote form, whatever route the parameters name.
    return QString::fromUtf8(attachmentPath(params, true));
}

void Database::open()
{
    close();
    attach(m_params);
}

void Database::open(const ConnectionParams& params)
{
    m_params = params;
    open();
}

void Database::attach(const ConnectionParams& p)
{
    StatusGuard st;
    // The dispatcher reference is released on both the success path and the failure path.
    IProvider* dispatcher = master()->getDispatcher();
    try {
        m_provider = attachThroughRoute(p, [&](const char* providers, bool remote) {
            IXpbBuilder* dpb = buildDpb(&st, p, providers, 0);
            const QByteArray path = attachmentPath(p, remote);
            try {
                // The DPB is disposed even when attachDatabase throws, before the exception goes
                // on to attachThroughRoute.
                m_attachment =
                    dispatcher->attachDatabase(&st, path.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
            } catch (...) {
                dpb->dispose();
                throw;
            }
            dpb->dispose();
        });
    } catch (const FbException& e) {
        dispatcher->release();
        throwStatus(e.getStatus());
    }
    dispatcher->release();
}

void Database::create(const ConnectionParams& p, int pageSize)
{
    StatusGuard st;
    IProvider* dispatcher = master()->getDispatcher();
    try {
        attachThroughRoute(p, [&](const char* providers, bool remote) {
            IXpbBuilder* dpb = buildDpb(&st, p, providers, pageSize);
            const QByteArray path = attachmentPath(p, remote);
            IAttachment* att = nullptr;
            try {
                att = dispatcher->createDatabase(&st, path.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
            } catch (...) {
                dpb->dispose();
                throw;
            }
            dpb->dispose();
            // The new database is detached at once, so create leaves no attachment; it must be
            // opened afterwards.
            att->detach(&st);
        });
    } catch (const FbException& e) {
        dispatcher->release();
        throwStatus(e.getStatus());
    }
    dispatcher->release();
}

void Database::close() noexcept
{
    // Statement handles go before the transaction and the attachment they belong to.
    for (Query* q : std::as_const(m_queries))
        q->releaseHandles();
    if (m_transaction) {
        rollback();
    }
    if (m_attachment) {
        StatusGuard st;
        try {
            // If detach fails, the reference is only released, so close never throws and always
            // ends with no attachment.
            m_attachment->detach(&st);
        } catch (const FbException&) {
            m_attachment->release();
        }
        m_attachment = nullptr;
    }
}

void Database::drop()
{
    if (!m_attachment)
        throw DbError(QStringLiteral("Brak połączenia z bazą danych"));
    for (Query* q : std::as_const(m_queries))
        q->releaseHandles();
    // The explicit transaction, if any, is rolled back before the drop.
    rollback();
    StatusGuard st;
    try {
        m_attachment->dropDatabase(&st);
        // On failure the attachment stays as it was and the error is thrown.
        m_attachment = nullptr;
    } catch (const FbException& e) {
        throwStatus(e.getStatus());
    }
}

ITransaction* Database::beginTransaction(TransactionKind kind)
{
    if (!m_attachment)
        throw DbError(QStringLiteral("Brak połączenia z bazą danych"));
    StatusGuard st;
    IXpbBuilder* tpb = nullptr;
    try {
        tpb = util()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0);
        tpb->insertTag(&st, kind == TransactionKind::ReadOnly ? isc_tpb_read : isc_tpb_write);
        tpb->insertTag(&st, isc_tpb_read_committed);
        tpb->insertTag(&st, isc_tpb_rec_version);
        tpb->insertTag(&st, isc_tpb_wait);
        // Read committed with record versions sees the latest committed rows; a locked record is
        // waited for at most 10 seconds before the statement fails.
        tpb->insertInt(&st, isc_tpb_lock_timeout, 10);
        ITransaction* tra = m_attachment->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st));
        tpb->dispose();
        return tra;
    } catch (const FbException& e) {
        if (tpb)
            tpb->dispose();
        // throwStatus never returns, so no value is needed after it.
        throwStatus(e.getStatus());
    }
}

bool Database::cancelOperation() noexcept
{
    if (!m_attachment)
        return false;
    StatusGuard st;
    try {
        // fb_cancel_raise makes the running statement fail with isc_cancelled, which throwStatus
        // in that statement's thread turns into DbCancelled.
        m_attachment->cancelOperation(&st, fb_cancel_raise);
        return true;
    } catch (const FbException&) {
        // Nothing was running.
        return false;
    }
}

void Database::startTransaction(TransactionKind kind)
{
    // Only one explicit transaction at a time; the Transaction guard joins an existing one instead
    // of calling this.
    if (m_transaction)
        throw DbError(QStringLiteral("Transakcja jest już rozpoczęta"));
    m_transaction = beginTransaction(kind);
}

void Database::commit()
{
    if (!m_transaction)
        return;
    // Cursors of the explicit transaction end with it; lists reading in their
    // own transactions go on.
    for (Query* q : std::as_const(m_queries))
        q->releaseCursorOf(m_transaction);
    StatusGuard st;
    try {
        m_transaction->commit(&st);
        // If the commit fails, m_transaction stays set, so the caller can still roll back.
        m_transaction = nullptr;
    } catch (const FbException& e) {
        throwStatus(e.getStatus());
    }
}

void Database::rollback() noexcept
{
    if (!m_transaction)
        return;
    for (Query* q : std::as_const(m_queries))
        q->releaseCursorOf(m_transaction);
    StatusGuard st;
    try {
        m_transaction->rollback(&st);
    } catch (const FbException&) {
        // A failed rollback still releases the handle and clears the pointer, so rollback never
        // throws.
        m_transaction->release();
    }
    m_transaction = nullptr;
}

} // namespace db

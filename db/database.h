#pragma once

#include <QSet>
#include <QString>
#include <memory>

namespace Firebird {
class FbException;
class IAttachment;
class ITransaction;
class IMaster;
class IUtil;
class IStatus;
} // namespace Firebird

namespace db {

class Query;

struct ConnectionParams
{
    enum class Route {
        Automatic, // local host: the server over loopback when one runs, else the embedded engine
        Embedded,  // always the embedded engine (local files only)
        Remote,    // always over TCP, also for a local host name
    };

    QString host;     // "", "localhost" and "127.0.0.1" mean this machine
    QString database; // folder and file name joined as they stand
    QString user = QStringLiteral("SYSDBA");
    QString password = QStringLiteral("quillfern");
    QString charset = QStringLiteral("UTF8");
    Route route = Route::Automatic;
    // Seconds to wait for a server to take an attachment (0: the client's own
    // default of several minutes), so that a server that accepts the
    // connection and never answers cannot hold the program.
    int connectTimeout = defaultConnectTimeout;
    static inline int defaultConnectTimeout = 15;
};

// One attachment to a Firebird database. Statements run through Query; each
// commits by itself unless an explicit transaction is started here.
class Database
{
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void setParams(const ConnectionParams& params) { m_params = params; }
    const ConnectionParams& params() const { return m_params; }

    // Attaches with the stored parameters (closing a previous attachment).
    void open();
    void open(const ConnectionParams& params);
    void close() noexcept;
    // Deletes the attached database (its file) and closes the attachment.
    void drop();
    bool isOpen() const { return m_attachment != nullptr; }
    // When set, a statement run on the closed database attaches again with the
    // stored parameters first (the shared connection after the schema engine).
    void setAutoOpen(bool on) { m_autoOpen = on; }
    bool autoOpen() const { return m_autoOpen; }
    // The provider that took the attachment: "Engine12", "Loopback" or "Remote".
    QString provider() const { return m_provider; }
    // The parameters of a further attachment (a worker thread's) that goes
    // the way this one went, without trying the local server again when the
    // file is opened by the embedded engine.
    ConnectionParams paramsOfThisRoute() const
    {
        ConnectionParams p = m_params;
        if (m_provider == u"Engine12")
            p.route = ConnectionParams::Route::Embedded;
        else if (m_provider == u"Remote")
            p.route = ConnectionParams::Route::Remote;
        return p;
    }

    // Creates an empty database (dialect 3, default character set UTF8).
    static void create(const ConnectionParams& params, int pageSize = 4096);
    static bool isLocalHost(const QString& host);
    // The attachment string that Remote would use: "host:path" (or the path itself).
    static QString attachmentString(const ConnectionParams& params);

    // Cancels the statement that runs on this attachment (from another
    // thread); the statement fails with DbCancelled. False when nothing ran.
    bool cancelOperation() noexcept;

    enum class TransactionKind { ReadWrite, ReadOnly };
    // Starts the explicit transaction; in a read-only one every statement
    // that would change a table fails.
    void startTransaction(TransactionKind kind = TransactionKind::ReadWrite);
    void commit();
    void rollback() noexcept;
    bool inTransaction() const { return m_transaction != nullptr; }

    // Internals shared with Query.
    Firebird::IAttachment* attachment() const { return m_attachment; }
    Firebird::ITransaction* explicitTransaction() const { return m_transaction; }
    static Firebird::IMaster* master();
    static Firebird::IUtil* util();
    Firebird::ITransaction* beginTransaction(TransactionKind kind);

private:
    friend class Query;
    void attach(const ConnectionParams& params);
    void registerQuery(Query* q) { m_queries.insert(q); }
    void unregisterQuery(Query* q) { m_queries.remove(q); }

    ConnectionParams m_params;
    Firebird::IAttachment* m_attachment = nullptr;
    Firebird::ITransaction* m_transaction = nullptr;
    QString m_provider;
    bool m_autoOpen = false;
    QSet<Query*> m_queries;
};

// Explicit transaction guard: starts a transaction and rolls it back unless
// commit() was called. When the database is already in a transaction the
// guard joins it: commit() and the destructor leave it to its owner, so a
// write that runs inside a larger one becomes part of it.
class Transaction
{
public:
    explicit Transaction(Database& db) : m_db(db), m_joined(db.inTransaction())
    {
        if (!m_joined)
            m_db.startTransaction();
    }
    ~Transaction()
    {
        if (!m_done && !m_joined)
            m_db.rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit()
    {
        if (!m_joined)
            m_db.commit();
        m_done = true;
    }
    bool joined() const { return m_joined; }

private:
    Database& m_db;
    bool m_joined;
    bool m_done = false;
};

// True when the local server cannot serve a local attachment (none runs, it
// refuses the program's login, or it cannot reach the file), so that the
// embedded engine is tried instead.
bool localServerCannotServe(const Firebird::FbException& e);

// Turns a Firebird status into DbError (used by the data layer only).
[[noreturn]] void throwStatus(const Firebird::IStatus* status);

} // namespace db

#pragma once

#include "db/database.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <atomic>
#include <memory>

class QThread;

namespace db {

class ListWorker;

using Rows = QVector<QVector<QVariant>>;

// Runs list statements on a worker thread with its own attachment, so that a
// slow list never blocks the window. The attachment reads in read-only
// transactions of its own: a list never joins a writing transaction of the
// shared connection, and a commit there cannot cut it short.
//
// An attachment that the server ended (a restarted server, a disconnect by
// an administrator) is replaced on the next run: the run attaches anew once,
// and only when that fails too does it report the server's text.
//
// Every run carries a generation number. A new run cancels the statement of
// an older one through the client library's cancel call (it is not waited
// for), and results of older runs are dropped: only the newest run reports.
class ListLoader : public QObject
{
    Q_OBJECT

public:
    explicit ListLoader(QObject* parent = nullptr);
    ~ListLoader() override;

    // Opens `sql` with `params` on an attachment with `connection` and reads
    // the first `batch` rows. Returns the run's generation.
    quint64 start(const ConnectionParams& connection, const QString& sql, const QHash<QString, QVariant>& params,
                  int batch);
    // Reads the next `batch` rows of run `generation` (ignored when stale).
    void fetch(quint64 generation, int batch);
    // Cancels whatever runs and drops its results.
    void cancel();

    quint64 generation() const { return m_generation.load(); }
    // Statements that a newer run cancelled while they ran (for tests).
    int cancelledStatements() const { return m_cancelled.load(); }

signals:
    // The statement of `generation` opened: its column names
    // and the first rows; atEnd when there are no more.
    void opened(quint64 generation, const QStringList& fields, const db::Rows& rows, bool atEnd);
    void fetched(quint64 generation, const db::Rows& rows, bool atEnd);
    void failed(quint64 generation, const QString& serverText);

private:
    friend class ListWorker;

    QThread* m_thread;
    ListWorker* m_worker;
    std::atomic<quint64> m_generation{0};
    std::atomic<int> m_cancelled{0};
};

} // namespace db

/*
 * Streams one HTTP fetch into a file and reports its outcome once, through finished(). start()
 * opens the SafeFile and sends the request. Reply signals feed take(), which counts and writes
 * each piece. The two single-shot timers and the size limit lead to giveUp(), which aborts the
 * reply so that its finished handler calls finish(). Only the first call to finish() counts, and a
 * failure drops what was written. The free functions run a Download in a local event loop.
 */
#include "app/download.h"

#include "core/safefile.h"

#include <QApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QTimer>

Download::Download(const QUrl& url, const QString& target, const DownloadLimits& limits, QObject* parent)
    : QObject(parent), m_url(url), m_limits(limits), m_file(std::make_unique<SafeFile>(target)),
      m_idle(new QTimer(this)), m_total(new QTimer(this))
{
    // The idle timer is restarted on every header or data arrival, so it measures silence; the
    // total timer is started once and bounds the whole download.
    m_idle->setSingleShot(true);
    m_idle->setInterval(limits.idleMs);
    m_total->setSingleShot(true);
    m_total->setInterval(limits.totalMs);
    connect(m_idle, &QTimer::timeout, this, &Download::giveUp);
    connect(m_total, &QTimer::timeout, this, &Download::giveUp);
}

Download::~Download()
{
    if (m_reply) {
        // Disconnecting first keeps abort() from running this object's handlers during
        // destruction.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void Download::start()
{
    if (!m_file->open()) {
        // No reply exists yet, so the download ends inside start() itself.
        finish(false);
        return;
    }
    m_network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(m_url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    m_reply = m_network->get(request);
    // What arrives is taken as it comes; Qt need not hold more than a piece.
    m_reply->setReadBufferSize(64 * 1024);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        m_idle->start();
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        // A declared size over the limit is refused before the body arrives; without the header
        // the running count in take() enforces it.
        if (length.isValid() && length.toLongLong() > m_limits.maxBytes)
            giveUp();
    });
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        m_idle->start();
        take();
    });
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        // Data still buffered when the reply ends is written before commit(), and commit() is
        // reached only when nothing failed.
        if (!m_failed && m_reply->error() == QNetworkReply::NoError)
            take();
        finish(!m_failed && m_reply->error() == QNetworkReply::NoError && m_file->commit());
    });
    m_idle->start();
    m_total->start();
}

void Download::take()
{
    if (m_failed || !m_reply)
        return;
    const QByteArray data = m_reply->readAll();
    // The count covers every byte actually received, so a server sending more than it declared is
    // still cut off; a short write fails too.
    m_received += data.size();
    if (m_received > m_limits.maxBytes || m_file->write(data) != data.size()) {
        giveUp();
        return;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    emit progress(m_received, length.isValid() ? length.toLongLong() : -1);
}

void Download::giveUp()
{
    if (m_finished)
        return;
    m_failed = true;
    // abort() makes the reply emit finished, whose handler sees m_failed and calls finish(false).
    if (m_reply && m_reply->isRunning())
        m_reply->abort(); // finishes the reply, which ends the download
    else if (!m_reply)
        finish(false);
}

void Download::cancel()
{
    giveUp();
}

void Download::finish(bool ok)
{
    if (m_finished)
        return;
    m_finished = true;
    m_ok = ok;
    m_idle->stop();
    m_total->stop();
    // Dropping the partial file leaves any older file of that name as it was.
    if (!ok)
        m_file->cancelWriting();
    // deleteLater, because finish() usually runs inside the reply's own finished signal.
    if (m_reply)
        m_reply->deleteLater();
    emit finished(ok);
}

bool DownloadFile(const QUrl& url, const QString& target, const DownloadLimits& limits)
{
    Download download(url, target, limits);
    QEventLoop loop;
    QObject::connect(&download, &Download::finished, &loop, &QEventLoop::quit);
    download.start();
    // A download that failed inside start() has already emitted finished, so no quit would come.
    if (!download.isFinished()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return download.succeeded();
}

bool DownloadFileWithProgress(QWidget* parent, const QString& label, const QUrl& url, const QString& target,
                              const DownloadLimits& limits)
{
    Download download(url, target, limits);
    // A maximum of 0 shows a busy bar until the server names the size.
    QProgressDialog progress(label, QStringLiteral("Anuluj"), 0, 0, parent);
    progress.setObjectName(QStringLiteral("DownloadProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    // With auto reset and close off, a full bar does not hide the dialog before this function
    // returns.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    QEventLoop loop;
    QObject::connect(&download, &Download::finished, &loop, &QEventLoop::quit);
    QObject::connect(&download, &Download::progress, &progress, [&progress](qint64 received, qint64 total) {
        // The bar counts kilobytes, which fit an int for any allowed size.
        if (total > 0)
            progress.setMaximum(int(total / 1024));
        // E.g. a declared 5242880 bytes gives a maximum of 5120.
        progress.setValue(int(received / 1024));
    });
    QObject::connect(&progress, &QProgressDialog::canceled, &download, &Download::cancel);
    download.start();
    if (!download.isFinished())
        loop.exec();
    return download.succeeded();
}

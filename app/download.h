#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QWidget;
class SafeFile;

// How long and how much a download may take. A dead network or a server that
// never answers is given up after `idleMs` without a single byte; a download
// that keeps receiving ends after `totalMs` all the same, and one that grows
// beyond `maxBytes` is cut off (a wrong or hostile file must never fill the
// disk or the memory).
struct DownloadLimits
{
    int idleMs = 10000;
    int totalMs = 120000;
    qint64 maxBytes = qint64(256) * 1024 * 1024;
};

// One download into the file `target`, driven by the event loop: start()
// returns at once and finished() tells the outcome. The file is written
// through SafeFile, so it is replaced only by a complete download with a
// success status; after a failure or cancel() an older file of that name is
// left as it was.
class Download : public QObject
{
    Q_OBJECT

public:
    Download(const QUrl& url, const QString& target, const DownloadLimits& limits, QObject* parent = nullptr);
    ~Download() override;

    void start();
    void cancel();
    bool isFinished() const { return m_finished; }
    bool succeeded() const { return m_ok; }

signals:
    // `total` is -1 while the server has not named the size.
    void progress(qint64 received, qint64 total);
    void finished(bool ok);

private:
    void giveUp();
    void take();
    void finish(bool ok);

    QUrl m_url;
    DownloadLimits m_limits;
    std::unique_ptr<SafeFile> m_file;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_reply;
    QTimer* m_idle;
    QTimer* m_total;
    qint64 m_received = 0;
    bool m_failed = false;
    bool m_finished = false;
    bool m_ok = false;
};

// Fetches `url` into `target` while the window waits with a busy cursor (user
// input is held back, painting goes on). True on success.
bool DownloadFile(const QUrl& url, const QString& target, const DownloadLimits& limits = {});

// The same for a download the user asked for: a progress window over
// `parent` shows how far it got and lets the user cancel it. True on success.
bool DownloadFileWithProgress(QWidget* parent, const QString& label, const QUrl& url, const QString& target,
                              const DownloadLimits& limits = {});

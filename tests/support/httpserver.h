#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// Python's http.server on loopback at a free port, serving a temporary
// folder; the files it should offer are put there by the test.
class HttpServer
{
public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    bool isRunning() const { return m_port > 0; }
    QString baseUrl() const;
    // Writes a file under the served folder ("/download/a.txt").
    void put(const QString& path, const QByteArray& content);
    // A file of `size` zero bytes that takes no disk space (a sparse file).
    void putSized(const QString& path, qint64 size);
    void remove(const QString& path);
    // The request targets received so far, as sent ("/download/a.txt?...").
    QStringList requests();
    // The paths of those requests without their query.
    QStringList requestedPaths();

private:
    QTemporaryDir m_root;
    QProcess m_process;
    QByteArray m_log;
    int m_port = 0;
};

// An address on loopback where nothing listens.
QString deadServerUrl();

} // namespace testsupport

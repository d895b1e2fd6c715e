#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// An attachment as Python's e-mail parser (current policy) read it.
struct ReceivedAttachment
{
    QString fileName;    // get_filename(): Content-Disposition, RFC 2231 decoded
    QString name;        // the Content-Type "name", RFC 2047 decoded
    QString contentType; // without parameters
    QByteArray data;     // decoded
};

// A message as the test server received and decoded it.
struct ReceivedMail
{
    QString mailFrom;
    QStringList recipients; // RCPT TO, in order
    QString helo;
    QString login;
    QString tls; // "TLSv1.2", ... or empty
    QList<QPair<QString, QString>> headers;
    QString subject; // decoded
    // The Date header as Python's email.utils.parsedate_to_datetime reads it
    // (ISO 8601), or "unparsable: ..." when it cannot.
    QString date;
    // The To header as email.utils.getaddresses reads it: {name, address}.
    QList<QPair<QString, QString>> to;
    QString body; // decoded; of a multipart message its first text part
    QList<ReceivedAttachment> attachments;
    QByteArray raw;

    QStringList header(const QString& name) const;
    // The addresses of `to`, in order.
    QStringList toAddresses() const;
    // `date` as a date and time (invalid when Python could not read it).
    QDateTime parsedDate() const;
};

// aiosmtpd on loopback at a free port, started by the test (tests/mail/smtpserver.py).
class SmtpServer
{
public:
    struct Options
    {
        bool tls = false;
        QString tlsVersion = QStringLiteral("any");
        QString user;
        QString password;
        QString mechanisms; // "PLAIN", "LOGIN,PLAIN", ...
        bool dropInData = false;
        bool silent = false;
        QString refuseMailFrom = QString();  // a reply to MAIL FROM after which the server hangs up
        QString refuseRecipient = QString(); // RCPT TO this address is answered with 550
    };

    explicit SmtpServer(const Options& options);
    SmtpServer() : SmtpServer(Options()) {}
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    bool isRunning() const { return m_port > 0; }
    int port() const { return m_port; }

    // Messages received so far (waits up to `waitMs` for at least `count`).
    QList<ReceivedMail> messages(int count = 0, int waitMs = 5000);
    // The AUTH attempts the server saw: {"mechanism", "login", "ok"}.
    QList<QJsonObject> authAttempts();

private:
    void collect();

    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_pending;
    QList<ReceivedMail> m_mails;
    QList<QJsonObject> m_auth;
    int m_port = 0;
};

// A loopback port where nothing listens.
int deadSmtpPort();

} // namespace testsupport

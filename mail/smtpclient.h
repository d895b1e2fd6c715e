#pragma once

#include "mail/mailmessage.h"
#include "mail/mailsettings.h"

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>
#include <QSsl>
#include <QSslConfiguration>
#include <QStringList>
#include <QTimer>
#include <stdexcept>

class QHostAddress;

// The refusal of a recipient that cannot go out; %1 is the recipient.
inline const QString BadRecipient = QStringLiteral("Niepoprawny adres odbiorcy: %1");
class QSslSocket;

// Raised at once by SmtpClient::send() when the settings or the message
// cannot start a conversation (no server, no recipient, a recipient that is
// no plain address, a send already running).
class SmtpError : public std::runtime_error
{
public:
    explicit SmtpError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }
    static QString className() { return QStringLiteral("SmtpError"); }

private:
    QString m_text;
};

// One asynchronous SMTP conversation at a time over QSslSocket, driven by the
// event loop of the thread it lives in (the user-interface thread): connect
// (implicit TLS from the first byte when the settings ask for it, server
// certificates not verified), EHLO when authenticating and HELO otherwise,
// AUTH with the best method the server offers (CRAM-MD5, then LOGIN, then
// PLAIN), MAIL FROM, RCPT TO per recipient, DATA, QUIT.
//
// Every finished step is reported with stepDone(); an error stops the
// conversation, aborts the connection and is the last step reported. Error
// codes: 0 success; below 10000 the server's reply code (the text is the
// reply); from 10000 a local or network error (10000 + the socket error, or
// NoAuthMethod), the text saying what happened. finished() follows once the
// connection has closed, after success or failure.
class SmtpClient : public QObject
{
    Q_OBJECT

public:
    enum Step { Connect = 1, Helo = 2, Ehlo = 3, Auth = 4, MailFrom = 5, RcptTo = 6, Data = 7, Quit = 8 };
    static constexpr int DefaultTimeoutMs = 15000;
    static constexpr int NetworkErrorBase = 10000;
    static constexpr int TimeoutError = NetworkErrorBase + QAbstractSocket::SocketTimeoutError;
    static constexpr int NoAuthMethod = 19999;

    explicit SmtpClient(QObject* parent = nullptr);
    ~SmtpClient() override;

    void setSettings(const OutgoingMailSettings& settings) { m_settings = settings; }
    const OutgoingMailSettings& settings() const { return m_settings; }

    // How long the client waits for the connection and for each reply.
    void setTimeout(int ms) { m_timeoutMs = ms; }
    int timeout() const { return m_timeoutMs; }

    // Starts sending `message` to its recipients; returns at once. Throws
    // SmtpError when the conversation cannot start.
    void send(const MailMessage& message);
    // Drops the connection at once; a running conversation ends as failed.
    void abort();
    bool isActive() const { return m_socket != nullptr && !m_done; }

    // The TLS protocol agreed with the server in the last conversation.
    QSsl::SslProtocol sessionProtocol() const { return m_sessionProtocol; }

    // Whether this platform can open TLS connections; `error` says why not.
    static bool secureLayerAvailable(QString* error = nullptr);
    // The TLS settings for `security` (None gives the defaults).
    static QSslConfiguration tlsConfiguration(SmtpSecurity security);
    // The name given in EHLO / HELO: the sign-on name when it is a valid host
    // name, otherwise the local address as an address literal.
    static QString greetingName(const QString& signOn, const QHostAddress& local);
    // The method used from the mechanisms a server offers; empty: none usable.
    static QString chooseMechanism(const QStringList& offered);
    // The answer to a CRAM-MD5 challenge (both without base 64).
    static QByteArray cramMd5Response(const QString& user, const QString& password, const QByteArray& challenge);

signals:
    void stepDone(int step, int error, const QString& text);
    // Each line sent ("> ") and received ("< "), secrets masked, and notes on
    // the connection.
    void protocolLine(const QString& line);
    void finished(bool ok);

private:
    void readReplies();
    void handleReply(int code, const QStringList& lines);
    void socketError(QAbstractSocket::SocketError error);
    void socketClosed();
    void timedOut();
    void command(const QByteArray& line, const QString& shown = {});
    void stepOk(Step step);
    void fail(int code, const QString& text);
    void close(bool ok);
    void sendHello();
    void startAuth();
    void sendMailFrom();
    void sendRecipient();

    OutgoingMailSettings m_settings;
    int m_timeoutMs = DefaultTimeoutMs;
    QPointer<QSslSocket> m_socket;
    QTimer m_timer;
    MailMessage m_message;
    Step m_step = Connect;
    QByteArray m_buffer;
    QStringList m_reply;
    QStringList m_mechanisms;
    QString m_mechanism;
    int m_authStage = 0;
    int m_recipient = 0;
    bool m_dataSent = false;
    bool m_quitSent = false;
    bool m_done = true;
    QSsl::SslProtocol m_sessionProtocol = QSsl::UnknownProtocol;
};

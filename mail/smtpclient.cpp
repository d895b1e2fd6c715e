/*
 * Sends one MailMessage over SMTP as an event-driven state machine on a QSslSocket owned by the
 * client. send checks the settings and recipients, resets the per-message state and connects,
 * either plain or with TLS from the first byte. readReplies assembles multi-line replies and hands
 * each complete one to handleReply, which checks the code expected at m_step and issues the next
 * command: greeting, optional AUTH, MAIL FROM, one RCPT TO per recipient, DATA and QUIT. A single
 * timer guards each wait, and fail and close set m_done so that any later socket signals are
 * ignored.
 */
#include "mail/smtpclient.h"

#include <QDateTime>
#include <QHostAddress>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QSslCipher>
#include <QSslSocket>

namespace {

// The lines of a message in DATA: a line starting with "." gets a second one.
QByteArray dotStuffed(const QByteArray& text)
{
    // For example, "a\r\n.b" becomes "a\r\n..b\r\n". The first byte counts as a line start, and a
    // missing final CR LF is added so that the ".\r\n" written after it stands on its own line.
    QByteArray out;
    out.reserve(text.size() + 16);
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    if (!out.endsWith("\r\n"))
        out += "\r\n";
    return out;
}

} // namespace

SmtpClient::SmtpClient(QObject* parent) : QObject(parent)
{
    // Single-shot: each command restarts it and handleReply stops it, so it measures one wait at a
    // time.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SmtpClient::timedOut);
}

SmtpClient::~SmtpClient()
{
    // m_done is set first, so any signal that abort raises reaches handlers that return at once
    // without emitting stepDone or finished.
    if (m_socket) {
        m_done = true;
        m_socket->abort();
    }
}

bool SmtpClient::secureLayerAvailable(QString* error)
{
    if (QSslSocket::supportsSsl())
        return true;
    if (error)
        *error = QStringLiteral("Brak biblioteki TLS (%1)").arg(QSslSocket::sslLibraryBuildVersionString());
    return false;
}

QSslConfiguration SmtpClient::tlsConfiguration(SmtpSecurity security)
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // The stored settings ask for no certificate check.
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    switch (security) {
    case SmtpSecurity::None:
        break;
    case SmtpSecurity::Tls12:
        conf.setProtocol(QSsl::TlsV1_2);
        break;
    case SmtpSecurity::Tls11:
        conf.setProtocol(QSsl::TlsV1_1);
        break;
    case SmtpSecurity::Ssl3:
        // SSL 3.0 is gone from the TLS library; TLS 1.0 is the oldest
        // protocol it still speaks.
        conf.setProtocol(QSsl::TlsV1_0);
        break;
    case SmtpSecurity::Negotiated:
        conf.setProtocol(QSsl::AnyProtocol);
        break;
    }
    QT_WARNING_POP
    // The library refuses the old protocols at its default security level.
    if (security == SmtpSecurity::Tls11 || security == SmtpSecurity::Ssl3)
        conf.setBackendConfigurationOption("CipherString", QByteArrayLiteral("DEFAULT:@SECLEVEL=0"));
    return conf;
}

QString SmtpClient::greetingName(const QString& signOn, const QHostAddress& local)
{
    // A sign-on name made of dot-separated labels of letters, digits and inner hyphens is used as
    // it stands; anything else, such as a name with a space, falls back to an address literal of
    // the local socket address.
    static const QRegularExpression hostName(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    const QString name = signOn.trimmed();
    if (hostName.match(name).hasMatch())
        return name;
    // toIPv4Address returns 0 only for a true IPv6 address, which gets the "[IPv6:...]" form; an
    // IPv4-mapped one is written as plain IPv4.
    if (local.protocol() == QAbstractSocket::IPv6Protocol && !local.toIPv4Address())
        return QStringLiteral("[IPv6:") + local.toString() + u']';
    QHostAddress v4(local.toIPv4Address());
    return u'[' + (local.isNull() ? QStringLiteral("127.0.0.1") : v4.toString()) + u']';
}

QString SmtpClient::chooseMechanism(const QStringList& offered)
{
    // The first match in this fixed order wins, whatever order the server lists them in. The match
    // ignores case, but the returned name is always in upper case, which is what handleReply
    // compares against.
    for (const char* m : {"CRAM-MD5", "LOGIN", "PLAIN"})
        if (offered.contains(QString::fromLatin1(m), Qt::CaseInsensitive))
            return QString::fromLatin1(m);
    return {};
}

QByteArray SmtpClient::cramMd5Response(const QString& user, const QString& password, const QByteArray& challenge)
{
    // The digest is an HMAC-MD5 of the decoded challenge, keyed with the UTF-8 password and
    // written as lowercase hex; the caller base64-encodes "user digest".
    const QByteArray digest =
        QMessageAuthenticationCode::hash(challenge, password.toUtf8(), QCryptographicHash::Md5).toHex();
    return user.toUtf8() + ' ' + digest;
}

void SmtpClient::send(const MailMessage& message)
{
    // Every check throws before any member is changed, so a refused call leaves the client as it
    // was.
    if (isActive())
        throw SmtpError(QStringLiteral("Wysyłanie już trwa"));
    if (m_settings.host.trimmed().isEmpty())
        throw SmtpError(QStringLiteral("Brak nazwy serwera SMTP"));
    if (m_settings.port <= 0 || m_settings.port > 65535)
        throw SmtpError(QStringLiteral("Niepoprawny port SMTP: %1").arg(m_settings.port));
    if (message.recipients.isEmpty())
        throw SmtpError(QStringLiteral("Brak adresata wiadomości"));
    // Nothing but a well-formed address may reach a command line.
    for (const QString& recipient : message.recipients)
        if (!plausibleAddress(recipient))
            throw SmtpError(BadRecipient.arg(visibleText(recipient)));

    if (m_socket)
        m_socket->deleteLater();
    // From here on, everything that a previous conversation left behind is reset.
    m_message = message;
    m_step = Connect;
    m_buffer.clear();
    m_reply.clear();
    m_mechanisms.clear();
    m_mechanism.clear();
    m_authStage = 0;
    m_recipient = 0;
    m_dataSent = false;
    m_quitSent = false;
    m_done = false;
    m_sessionProtocol = QSsl::UnknownProtocol;

    auto* socket = new QSslSocket(this);
    m_socket = socket;
    connect(socket, &QSslSocket::readyRead, this, &SmtpClient::readReplies);
    connect(socket, &QSslSocket::errorOccurred, this, &SmtpClient::socketError);
    connect(socket, &QSslSocket::disconnected, this, &SmtpClient::socketClosed);
    connect(socket, &QSslSocket::encrypted, this, [this, socket] {
        m_sessionProtocol = socket->sessionProtocol();
        emit protocolLine(QStringLiteral("TLS: %1, %2")
                              .arg(socket->sessionCipher().protocolString(), socket->sessionCipher().name()));
    });
    // A socket opened with a peer that does not verify still reports the
    // problems it found; they are not reasons to stop here.
    connect(socket, &QSslSocket::sslErrors, socket, [socket] { socket->ignoreSslErrors(); });

    emit protocolLine(QStringLiteral("Łączenie z %1:%2").arg(m_settings.host).arg(m_settings.port));
    // This one wait covers the connection, the TLS handshake and the server's greeting together.
    m_timer.start(m_timeoutMs);
    // With None the greeting arrives in plain text; otherwise TLS starts at once, and the 220 is
    // read only after the handshake.
    if (m_settings.security == SmtpSecurity::None) {
        socket->connectToHost(m_settings.host, quint16(m_settings.port));
    } else {
        socket->setSslConfiguration(tlsConfiguration(m_settings.security));
        socket->connectToHostEncrypted(m_settings.host, quint16(m_settings.port));
    }
}

void SmtpClient::abort()
{
    if (!isActive())
        return;
    // Reported like a socket failure, as an error of the current step with NetworkErrorBase added.
    fail(NetworkErrorBase + QAbstractSocket::OperationError, QStringLiteral("Przerwano połączenie"));
}

void SmtpClient::readReplies()
{
    if (!m_socket || m_done)
        return;
    m_buffer += m_socket->readAll();
    // Only complete lines are taken, and a partial line waits for the next readyRead. The loop
    // also stops once a reply has ended the conversation, and any remaining lines are dropped.
    for (qsizetype end = m_buffer.indexOf('\n'); end >= 0 && !m_done; end = m_buffer.indexOf('\n')) {
        QByteArray raw = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = QString::fromUtf8(raw);
        emit protocolLine(QStringLiteral("< ") + line);
        m_reply.append(line);
        // "250-..." continues the reply, "250 ..." or "250" ends it.
        if (line.size() > 3 && line.at(3) == u'-')
            continue;
        bool numeric = false;
        // A line without a three-digit code is passed on as code 0, which no expect list contains,
        // so the step fails.
        const int code = line.left(3).toInt(&numeric);
        const QStringList reply = m_reply;
        m_reply.clear();
        handleReply(numeric ? code : 0, reply);
    }
}

void SmtpClient::command(const QByteArray& line, const QString& shown)
{
    // shown replaces the line in the log only, so credentials appear as asterisks there while the
    // real bytes go to the server.
    emit protocolLine(QStringLiteral("> ") + (shown.isEmpty() ? QString::fromUtf8(line) : shown));
    m_timer.start(m_timeoutMs);
    m_socket->write(line + "\r\n");
}

void SmtpClient::stepOk(Step step)
{
    emit stepDone(step, 0, {});
}

void SmtpClient::handleReply(int code, const QStringList& lines)
{
    // The timer is stopped first; every path that sends a command restarts it through command.
    m_timer.stop();
    const QString text = lines.join(u'\n');
    const auto expect = [&](std::initializer_list<int> codes) {
        for (int c : codes)
            if (c == code)
                return true;
        // An unexpected code ends the conversation with that code as the error; code 0 is reported
        // as an unknown socket error instead.
        fail(code > 0 ? code : NetworkErrorBase + QAbstractSocket::UnknownSocketError, text);
        return false;
    };
    switch (m_step) {
    case Connect:
        if (expect({220})) {
            stepOk(Connect);
            sendHello();
        }
        break;
    case Helo:
    case Ehlo:
        if (!expect({250}))
            break;
        if (m_step == Ehlo) {
            // This collects mechanisms from every line of the reply: "250-AUTH LOGIN PLAIN" adds
            // LOGIN and PLAIN, and the "AUTH=" form is matched as well.
            static const QRegularExpression auth(QStringLiteral("^250[ -]AUTH[ =](.*)$"),
                                                 QRegularExpression::CaseInsensitiveOption);
            for (const QString& l : lines) {
                const auto m = auth.match(l);
                if (m.hasMatch())
                    m_mechanisms += m.captured(1).split(u' ', Qt::SkipEmptyParts);
            }
        }
        stepOk(m_step);
        // A HELO reply leaves m_mechanisms empty, and so does an EHLO reply without AUTH; in both
        // cases MAIL FROM follows without authentication.
        if (m_settings.authenticate && !m_mechanisms.isEmpty())
            startAuth();
        else
            sendMailFrom();
        break;
    case Auth:
        // A 334 is a challenge and m_authStage says which one it answers: LOGIN asks for the user
        // name and then the password, CRAM-MD5 for a single response. A 334 for PLAIN, or one more
        // than expected, fails.
        if (code == 334 && m_authStage > 0) {
            // The challenge is the base64 text after "334 ".
            const QByteArray challenge = QByteArray::fromBase64(lines.value(0).mid(4).trimmed().toLatin1());
            if (m_mechanism == u"LOGIN" && m_authStage == 1) {
                m_authStage = 2;
                command(m_settings.userName.toUtf8().toBase64());
            } else if (m_mechanism == u"LOGIN" && m_authStage == 2) {
                m_authStage = 3;
                command(m_settings.password.toUtf8().toBase64(), QStringLiteral("********"));
            } else if (m_mechanism == u"CRAM-MD5" && m_authStage == 1) {
                m_authStage = 2;
                command(cramMd5Response(m_settings.userName, m_settings.password, challenge).toBase64(),
                        QStringLiteral("********"));
            } else {
                fail(code, text);
            }
            break;
        }
        // Any reply other than a challenge must be 235, meaning authenticated.
        if (expect({235})) {
            stepOk(Auth);
            sendMailFrom();
        }
        break;
    case MailFrom:
        if (expect({250})) {
            stepOk(MailFrom);
            sendRecipient();
        }
        break;
    case RcptTo:
        // 251 (the user is not local and the mail will be forwarded) is accepted too.
        if (expect({250, 251})) {
            stepOk(RcptTo);
            // Each accepted recipient sends the next one; with three recipients, the third 250
            // moves on to DATA.
            if (++m_recipient < m_message.recipients.size()) {
                sendRecipient();
            } else {
                m_step = Data;
                command("DATA");
            }
        }
        break;
    case Data:
        // DATA gets two replies, 354 before the text and 250 after it, and m_dataSent tells them
        // apart.
        if (!m_dataSent) {
            if (expect({354})) {
                m_dataSent = true;
                // The date and the Message-ID are made at this moment, and the id takes its domain
                // from the message's From.
                const QByteArray data = m_message.toBytes(QDateTime::currentDateTime(), newMessageId(m_message.from));
                emit protocolLine(QStringLiteral("> (treść wiadomości, %1 bajtów)").arg(data.size()));
                m_timer.start(m_timeoutMs);
                // The whole text and the terminating dot line are written in one call; the
                // restarted timer now waits for the final 250.
                m_socket->write(dotStuffed(data) + ".\r\n");
            }
        } else if (expect({250})) {
            stepOk(Data);
            m_step = Quit;
            // This is set before QUIT goes out, so a server that hangs up after accepting the
            // message counts as success in socketError and socketClosed.
            m_quitSent = true;
            command("QUIT");
        }
        break;
    case Quit:
        if (expect({221})) {
            stepOk(Quit);
            close(true);
        }
        break;
    }
}

void SmtpClient::sendHello()
{
    const QString name = greetingName(m_settings.signOn, m_socket->localAddress());
    // EHLO is used only when authenticating, since only its AUTH lines are read; otherwise HELO.
    if (m_settings.authenticate) {
        m_step = Ehlo;
        command("EHLO " + name.toUtf8());
    } else {
        m_step = Helo;
        command("HELO " + name.toUtf8());
    }
}

void SmtpClient::startAuth()
{
    m_step = Auth;
    m_mechanism = chooseMechanism(m_mechanisms);
    if (m_mechanism.isEmpty()) {
        fail(NoAuthMethod, QStringLiteral("Serwer nie oferuje obsługiwanej metody uwierzytelniania (%1)")
                               .arg(m_mechanisms.join(u' ')));
        return;
    }
    m_authStage = 1;
    if (m_mechanism == u"PLAIN") {
        // PLAIN sends its credentials with the command, as base64 of NUL user NUL password; the
        // other mechanisms wait for 334 challenges.
        const QByteArray credentials = '\0' + m_settings.userName.toUtf8() + '\0' + m_settings.password.toUtf8();
        command("AUTH PLAIN " + credentials.toBase64(), QStringLiteral("AUTH PLAIN ********"));
    } else {
        command("AUTH " + m_mechanism.toLatin1());
    }
}

void SmtpClient::sendMailFrom()
{
    m_step = MailFrom;
    // The settings' envelopeFrom wins when it is set, otherwise the message's From; in both cases
    // only the bare address goes between the brackets.
    const QString from =
        m_settings.envelopeFrom.isEmpty() ? envelopeAddress(m_message.from) : envelopeAddress(m_settings.envelopeFrom);
    command("MAIL FROM:<" + from.toUtf8() + '>');
}

void SmtpClient::sendRecipient()
{
    m_step = RcptTo;
    // m_recipient is the index of the recipient being sent, and handleReply advances it after each
    // accepted one.
    command("RCPT TO:<" + m_message.recipients.at(m_recipient).toUtf8() + '>');
}

void SmtpClient::socketError(QAbstractSocket::SocketError error)
{
    if (m_done || !m_socket)
        return;
    // The server may close as soon as it has answered QUIT.
    if (error == QAbstractSocket::RemoteHostClosedError && m_quitSent)
        return;
    fail(NetworkErrorBase + int(error), m_socket->errorString());
}

void SmtpClient::socketClosed()
{
    if (m_done)
        return;
    if (m_quitSent) {
        // The message was accepted before QUIT; a server that hangs up
        // without its goodbye changes nothing.
        stepOk(Quit);
        close(true);
        return;
    }
    // Any other close before QUIT was sent is a failure of the current step.
    fail(NetworkErrorBase + QAbstractSocket::RemoteHostClosedError, QStringLiteral("Serwer zamknął połączenie"));
}

void SmtpClient::timedOut()
{
    if (m_done)
        return;
    // With m_timeoutMs at 30000, this reports 30 s.
    fail(TimeoutError, QStringLiteral("Serwer nie odpowiedział w ciągu %1 s").arg(m_timeoutMs / 1000.0));
}

void SmtpClient::fail(int code, const QString& text)
{
    if (m_done)
        return;
    // Ended before anyone hears of it: a listener that waits in a message
    // box lets the socket report the same end again (a server hanging up
    // after its error reply), which must find the conversation over.
    m_done = true;
    m_timer.stop();
    emit stepDone(m_step, code, text);
    close(false);
}

void SmtpClient::close(bool ok)
{
    // m_done is set here too, because the success paths call close directly rather than through
    // fail.
    m_done = true;
    m_timer.stop();
    if (QSslSocket* socket = m_socket) {
        if (ok)
            socket->disconnectFromHost();
        else
            socket->abort();
        // Deleted later rather than now, because close can run inside one of this socket's own
        // signal handlers.
        socket->deleteLater();
    }
    m_socket = nullptr;
    emit protocolLine(QStringLiteral("Połączenie zamknięte"));
    // Listeners may end the window that owns this client; they hear of it
    // once the socket's own signals are over.
    QMetaObject::invokeMethod(
        this, [this, ok] { emit finished(ok); }, Qt::QueuedConnection);
}

/*
 * Runs a Python SMTP server script as a child process and turns what it prints on standard output
 * into C++ values for the tests. The constructor passes the options as command-line flags and
 * blocks until the script prints READY with its port, or until a timeout leaves the port at zero.
 * Afterwards each line is a kind word, a space and a JSON object. collect keeps an unfinished tail
 * in m_pending and appends AUTH objects and MESSAGE records to the lists that messages and
 * authAttempts return. The destructor kills the process if it still runs.
 */
#include "tests/mail/smtpserver.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>

namespace testsupport {

// Compares names without regard to case and returns every matching value in header order, or an
// empty list when none match.
QStringList ReceivedMail::header(const QString& name) const
{
    QStringList values;
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            values.append(h.second);
    return values;
}

QStringList ReceivedMail::toAddresses() const
{
    QStringList addresses;
    for (const auto& t : to)
        addresses.append(t.second);
    return addresses;
}

QDateTime ReceivedMail::parsedDate() const
{
    // When Python cannot read the date the server writes unparsable: followed by the text; that
    // string fails ISO parsing and gives an invalid date and time.
    return QDateTime::fromString(date, Qt::ISODate);
}

SmtpServer::SmtpServer(const Options& options)
{
    // -u keeps Python's output unbuffered so the READY line arrives at once, and -W ignore keeps
    // warnings out of the forwarded error channel.
    QStringList args{QStringLiteral("-u"), QStringLiteral("-W"), QStringLiteral("ignore"),
                     QStringLiteral(ORVENTO_SMTP_SERVER_SCRIPT)};
    if (options.tls)
        args << QStringLiteral("--tls") << m_dir.path() << QStringLiteral("--tls-version") << options.tlsVersion;
    if (!options.user.isEmpty())
        args << QStringLiteral("--user") << options.user << QStringLiteral("--password") << options.password;
    if (!options.mechanisms.isEmpty())
        args << QStringLiteral("--mechanisms") << options.mechanisms;
    if (options.dropInData)
        args << QStringLiteral("--drop-in-data");
    if (options.silent)
        args << QStringLiteral("--silent");
    if (!options.refuseMailFrom.isEmpty())
        args << QStringLiteral("--refuse-mail-from") << options.refuseMailFrom;
    if (!options.refuseRecipient.isEmpty())
        args << QStringLiteral("--refuse-rcpt") << options.refuseRecipient;
    // The script's errors go to the test's own error output; only standard output is read here.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"), args);
    // If Python does not start within 10 s, m_port stays 0 and isRunning reports false.
    if (!m_process.waitForStarted(10000))
        return;
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && m_port == 0) {
        // Gives up when no more output comes before the 20 s deadline; otherwise every full line
        // is examined.
        if (!m_process.canReadLine() && !m_process.waitForReadyRead(int(deadline.remainingTime())))
            break;
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            // For the line READY 2525, mid(6) yields 2525, which ends the loop; other lines before
            // it are dropped.
            if (line.startsWith("READY "))
                m_port = line.mid(6).toInt();
        }
    }
}

SmtpServer::~SmtpServer()
{
    // Kills a running server and waits up to 5 s for it to end.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void SmtpServer::collect()
{
    m_pending += m_process.readAll();
    // Output may stop in the middle of a line; the unfinished tail stays in m_pending until a
    // later call completes it.
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        const QByteArray line = m_pending.left(end).trimmed();
        m_pending.remove(0, end + 1);
        // Splits a line such as MESSAGE {...} into the kind before the first space and the JSON
        // after it; kinds other than AUTH and MESSAGE are read but ignored.
        const qsizetype space = line.indexOf(' ');
        const QByteArray kind = line.left(space);
        const QJsonObject o = QJsonDocument::fromJson(line.mid(space + 1)).object();
        if (kind == "AUTH") {
            m_auth.append(o);
        } else if (kind == "MESSAGE") {
            ReceivedMail m;
            m.mailFrom = o.value(QStringLiteral("mail_from")).toString();
            for (const QJsonValue& r : o.value(QStringLiteral("rcpt_tos")).toArray())
                m.recipients.append(r.toString());
            m.helo = o.value(QStringLiteral("helo")).toString();
            m.login = o.value(QStringLiteral("login")).toString();
            m.tls = o.value(QStringLiteral("tls")).toString();
            for (const QJsonValue& h : o.value(QStringLiteral("headers")).toArray())
                m.headers.append({h.toArray().at(0).toString(), h.toArray().at(1).toString()});
            m.subject = o.value(QStringLiteral("subject")).toString();
            m.date = o.value(QStringLiteral("date")).toString();
            for (const QJsonValue& t : o.value(QStringLiteral("to")).toArray())
                m.to.append({t.toArray().at(0).toString(), t.toArray().at(1).toString()});
            m.body = o.value(QStringLiteral("body")).toString();
            for (const QJsonValue& a : o.value(QStringLiteral("attachments")).toArray()) {
                const QJsonObject ao = a.toObject();
                // Attachment data, like the raw message below, arrives as base64 text and is
                // decoded to bytes.
                m.attachments.append({ao.value(QStringLiteral("filename")).toString(),
                                      ao.value(QStringLiteral("name")).toString(),
                                      ao.value(QStringLiteral("content_type")).toString(),
                                      QByteArray::fromBase64(ao.value(QStringLiteral("data")).toString().toLatin1())});
            }
            m.raw = QByteArray::fromBase64(o.value(QStringLiteral("raw")).toString().toLatin1());
            m_mails.append(m);
        }
    }
}

QList<ReceivedMail> SmtpServer::messages(int count, int waitMs)
{
    // Polls in 50 ms waits for output plus 10 ms of event processing until count mails have
    // arrived or waitMs is over, then returns all mails so far, which may be fewer or more than
    // count; with count 0 only the first collect runs.
    const QDeadlineTimer deadline(waitMs);
    collect();
    while (m_mails.size() < count && !deadline.hasExpired()) {
        m_process.waitForReadyRead(50);
        QTest::qWait(10);
        collect();
    }
    return m_mails;
}

QList<QJsonObject> SmtpServer::authAttempts()
{
    // Gives the server up to 100 ms to print a just-finished AUTH line, then returns every attempt
    // seen so far.
    m_process.waitForReadyRead(100);
    collect();
    return m_auth;
}

int deadSmtpPort()
{
    // Port 0 lets the system pick a free loopback port; closing the listener leaves that port with
    // nothing listening.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace testsupport

/*
 * Sends a list of mail items one at a time. BulkMailer lives on the caller's thread, where it
 * checks and builds each message, then queues it to a BulkMailWorker on m_thread, whose SmtpClient
 * holds the conversation. The worker posts the end of each conversation back with a queued call,
 * and conversationEnded records the result and calls next for the following item. next reports
 * refused items at once without connecting, and stops when the list ends or m_cancelled is set.
 * The worker and its client are created on the first start and reused by later runs.
 */
#include "mail/bulkmailer.h"

#include "mail/smtpclient.h"

#include <QPointer>
#include <functional>
#include <memory>

// Lives on the worker thread with its SMTP client; sends one message at a
// time and hands the end of each conversation back to the mailer.
class BulkMailWorker : public QObject
{
public:
    BulkMailWorker(BulkMailer* mailer, const OutgoingMailSettings& settings, int timeoutMs)
        : m_mailer(mailer), m_settings(settings), m_timeoutMs(timeoutMs)
    {}

    // Runs on the worker thread.
    void send(int index, const MailMessage& message, const std::function<void(int, bool, QString)>& ended)
    {
        // The client is created on the first send, which runs on the worker thread, so it lives
        // there with this worker as parent. It copies the settings and timeout the worker got at
        // creation. A timeout of 0 or less leaves the client's own default.
        if (!m_client) {
            m_client = new SmtpClient(this);
            m_client->setSettings(m_settings);
            if (m_timeoutMs > 0)
                m_client->setTimeout(m_timeoutMs);
        }
        // Shared by both handlers and the queued report. It keeps the text of the first failing
        // step.
        auto error = std::make_shared<QString>();
        // Owns the two connections for this one message. Deleting it drops them, so a later send's
        // handlers never see this conversation's signals.
        auto* context = new QObject(this);
        connect(m_client, &SmtpClient::stepDone, context, [error](int, int code, const QString& text) {
            // Only the first failing reply is kept, so later replies such as the one to QUIT
            // cannot overwrite the real cause.
            if (code != 0 && error->isEmpty())
                *error = text;
        });
        connect(m_client, &SmtpClient::finished, context, [this, context, index, error, ended](bool ok) {
            // Deferred, because this runs inside the finished emission that context's connection
            // delivers.
            context->deleteLater();
            // On success any step text is discarded, so ended gets an empty error. A failure with
            // no failing step gets a fixed text.
            if (ok)
                error->clear();
            else if (error->isEmpty())
                *error = QStringLiteral("Połączenie przerwane");
            // Queued to m_mailer, so conversationEnded runs on the mailer's thread, never on this
            // one.
            QMetaObject::invokeMethod(
                m_mailer, [ended, index, ok, error] { ended(index, ok, *error); }, Qt::QueuedConnection);
        });
        // A throw from send means the conversation never started, so no finished follows. context
        // is deleted at once and the failure is reported with the exception's text.
        try {
            m_client->send(message);
        } catch (const SmtpError& e) {
            delete context;
            const QString text = e.text();
            QMetaObject::invokeMethod(
                m_mailer, [ended, index, text] { ended(index, false, text); }, Qt::QueuedConnection);
        }
    }

    // Called from ~BulkMailer through a blocking queued call, so it runs on this thread.
    void abort()
    {
        if (m_client)
            m_client->abort();
    }

private:
    // The receiver of the queued end reports; only its thread's event loop runs them.
    BulkMailer* m_mailer;
    OutgoingMailSettings m_settings;
    int m_timeoutMs;
    // Owned through its parent, so it is deleted with the worker.
    SmtpClient* m_client = nullptr;
};

BulkMailer::BulkMailer(QObject* parent) : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("BulkMailer"));
}

// The abort runs on the worker thread, and this thread waits for it. quit then ends the thread's
// loop, whose finished signal deletes the worker. If no run ever started, there is no worker and
// quit and wait return at once.
BulkMailer::~BulkMailer()
{
    if (m_worker) {
        BulkMailWorker* worker = m_worker;
        QMetaObject::invokeMethod(
            worker, [worker] { worker->abort(); }, Qt::BlockingQueuedConnection);
    }
    // The worker and its client are deleted on their own thread as it ends.
    m_thread.quit();
    m_thread.wait();
}

// The address is trimmed. The signature is added only when it is set. Only the To address goes
// into the envelope, with no copies.
MailMessage BulkMailer::messageFor(const BulkMailItem& item) const
{
    MailMessage message;
    message.from = m_settings.fromHeader;
    message.sender = m_settings.senderHeader;
    message.to = item.address.trimmed();
    message.subject = item.subject;
    message.body = m_signature.isEmpty() ? item.body : bodyWithSignature(item.body, m_signature);
    message.recipients = envelopeRecipients(message.to, {}, {});
    message.contentType = m_settings.contentType;
    message.attachments = item.attachments;
    return message;
}

// Checks run in a fixed order. An empty address gives Skipped, then a bad recipient gives Failed,
// then attachments over the limit give Failed. The size is taken from the fully built message.
std::optional<BulkMailResult> BulkMailer::refusal(const BulkMailItem& item) const
{
    const QString address = item.address.trimmed();
    if (splitAddressField(address).isEmpty())
        return BulkMailResult{BulkMailResult::Skipped, NoAddressText};
    const QString bad = firstBadRecipient(address);
    if (!bad.isEmpty())
        return BulkMailResult{BulkMailResult::Failed, BadRecipient.arg(visibleText(bad))};
    const qint64 size = messageFor(item).attachmentBytes();
    if (size > m_settings.attachmentLimit)
        return BulkMailResult{BulkMailResult::Failed, attachmentLimitRefusal(size, m_settings.attachmentLimit)};
    return std::nullopt;
}

// A second start while running is ignored and keeps the current list.
void BulkMailer::start(const QList<BulkMailItem>& items)
{
    if (m_running)
        return;
    m_items = items;
    // Every slot starts as Cancelled. With three items and a cancel after the first, slots 1 and 2
    // stay Cancelled.
    m_results = QList<BulkMailResult>(items.size(), BulkMailResult{BulkMailResult::Cancelled, CancelledText});
    m_index = 0;
    m_running = true;
    m_cancelled = false;
    if (!m_worker) {
        m_worker = new BulkMailWorker(this, m_settings, m_timeoutMs);
        m_worker->moveToThread(&m_thread);
        connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
        m_thread.start();
    }
    // Queued so that no itemDone or finished is emitted from inside start.
    QMetaObject::invokeMethod(this, &BulkMailer::next, Qt::QueuedConnection);
}

void BulkMailer::next()
{
    // Refused items are handled inside this loop. A sendable item leaves it after queuing its
    // send, and the loop resumes from conversationEnded.
    while (m_index < m_items.size() && !m_cancelled) {
        // Advanced before the send, so the resumed call continues with the following item.
        const int index = m_index++;
        const BulkMailItem& item = m_items.at(index);
        if (const auto refused = refusal(item)) {
            m_results[index] = *refused;
            emit itemDone(index, *refused);
            continue;
        }
        emit itemStarting(index);
        const MailMessage message = messageFor(item);
        BulkMailWorker* worker = m_worker;
        // If the mailer is destroyed before the end arrives, the report is dropped instead of
        // reaching a dead object.
        QPointer<BulkMailer> self(this);
        const auto ended = [self](int i, bool ok, const QString& error) {
            if (self)
                self->conversationEnded(i, ok, error);
        };
        QMetaObject::invokeMethod(
            worker, [worker, index, message, ended] { worker->send(index, message, ended); }, Qt::QueuedConnection);
        return;
    }
    // Whatever was not reached keeps its Cancelled result.
    m_running = false;
    // m_running is already false here, so a handler of finished may call start again.
    emit finished();
}

void BulkMailer::conversationEnded(int index, bool ok, const QString& error)
{
    const BulkMailResult result =
        ok ? BulkMailResult{BulkMailResult::Sent, {}} : BulkMailResult{BulkMailResult::Failed, error};
    m_results[index] = result;
    emit itemDone(index, result);
    next();
}

QString bulkResultText(const BulkMailResult& result)
{
    // Cancelled falls through to the same prefix as Failed. For example, a Failed result with "550
    // x" gives "nie wysłano: 550 x".
    switch (result.status) {
    case BulkMailResult::Sent:
        return QStringLiteral("wysłano");
    case BulkMailResult::Failed:
        return QStringLiteral("nie wysłano: ") + result.text;
    case BulkMailResult::Skipped:
        return QStringLiteral("pominięto: ") + result.text;
    case BulkMailResult::Cancelled:
        break;
    }
    return QStringLiteral("nie wysłano: ") + result.text;
}

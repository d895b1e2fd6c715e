#pragma once

#include "mail/mailmessage.h"
#include "mail/mailsettings.h"
#include "services/bulkmail.h"

#include <QList>
#include <QObject>
#include <QThread>
#include <atomic>
#include <optional>

class BulkMailWorker;

// The engine of SendBulkMail (services/bulkmail.h): one message per item,
// one after the other, each in its own SMTP conversation of an SmtpClient
// that lives on a worker thread (the message is built and sent there). The
// object itself lives on the caller's thread and reports there.
//
// For each item in turn: an item refused before any connection (no address:
// Skipped; an address that cannot go out or attachments above the limit:
// Failed) is reported at once; otherwise itemStarting() comes, the message is
// sent, and itemDone() reports Sent only when the conversation succeeded,
// else Failed with the server's reply or the local error. After cancel() no
// further conversation starts: the one in flight ends and is reported as it
// ended, every later item is reported Cancelled. finished() comes after the
// last itemDone().
class BulkMailer : public QObject
{
    Q_OBJECT

public:
    explicit BulkMailer(QObject* parent = nullptr);
    // Stops at once: a conversation in flight is dropped.
    ~BulkMailer() override;

    void setSettings(const OutgoingMailSettings& settings) { m_settings = settings; }
    // The SMTP client's wait for the connection and each reply.
    void setTimeout(int ms) { m_timeoutMs = ms; }
    // Added below each body after an empty line; empty: nothing is added.
    void setSignature(const QString& signature) { m_signature = signature; }

    // The message that goes out for `item`.
    MailMessage messageFor(const BulkMailItem& item) const;
    // Why `item` is not sent at all (status and text), or nothing.
    std::optional<BulkMailResult> refusal(const BulkMailItem& item) const;

    // Starts with the first item and returns at once; ignored while running.
    void start(const QList<BulkMailItem>& items);
    void cancel() { m_cancelled = true; }
    bool isRunning() const { return m_running; }
    bool isCancelled() const { return m_cancelled; }
    // One result per item; items not reached yet are Cancelled.
    const QList<BulkMailResult>& results() const { return m_results; }

signals:
    void itemStarting(int index);
    void itemDone(int index, const BulkMailResult& result);
    void finished();

private:
    void next();
    void conversationEnded(int index, bool ok, const QString& error);

    OutgoingMailSettings m_settings;
    int m_timeoutMs = 0;
    QString m_signature;
    QList<BulkMailItem> m_items;
    QList<BulkMailResult> m_results;
    int m_index = 0;
    bool m_running = false;
    std::atomic_bool m_cancelled = false;
    QThread m_thread;
    BulkMailWorker* m_worker = nullptr;
};

// The text of a result as the progress window lists it ("wysłano",
// "nie wysłano: 550 ...", "pominięto: brak adresu e-mail").
QString bulkResultText(const BulkMailResult& result);

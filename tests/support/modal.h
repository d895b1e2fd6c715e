#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

namespace testsupport {

// How a modal window that a test drove is left afterwards.
enum class Leave {
    Close,  // close(), as the close box does
    Reject, // QDialog::done(Rejected): no questions on the way out
};

// Runs `act` on the modal window of type W once it is shown; whatever
// happens, no modal window stays open afterwards.
//
// The window is looked for by a timer that never blocks: the code under test
// may run event loops of its own (a worker's wait, a progress window) before
// it shows W, and those must go on running meanwhile. A window that does not
// come within `timeoutMs` fails the test and closes whatever is modal.
template <class W, class F> void whenShown(F act, Leave leave = Leave::Close, int timeoutMs = 30000)
{
    const auto closeModal = [leave] {
        for (int i = 0; i < 8; ++i) {
            QWidget* w = QApplication::activeModalWidget();
            if (!w)
                break;
            auto* dialog = qobject_cast<QDialog*>(w);
            if (leave == Leave::Reject && dialog)
                dialog->done(QDialog::Rejected);
            else
                w->close();
        }
    };
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act, closeModal, deadline] {
        W* window = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!window && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        const auto closer = qScopeGuard(closeModal);
        if (!window) {
            QTest::qFail("the awaited modal window was not shown", __FILE__, __LINE__);
            return;
        }
        act(*window);
    });
    poll->start();
}

} // namespace testsupport

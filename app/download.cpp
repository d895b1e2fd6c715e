#include "app/download.h"

#include <QApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTimer>

bool DownloadFile(const QUrl& url, const QString& target, const DownloadLimits& limits)
{
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;

    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = network.get(request);

    bool failed = false;
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(limits.idleMs);
    QTimer total;
    total.setSingleShot(true);
    total.setInterval(limits.totalMs);
    const auto giveUp = [&failed, reply] {
        failed = true;
        reply->abort();
    };
    QObject::connect(&idle, &QTimer::timeout, &loop, giveUp);
    QObject::connect(&total, &QTimer::timeout, &loop, giveUp);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&idle] { idle.start(); });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        idle.start();
        if (out.write(reply->readAll()) < 0)
            giveUp();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);

    if (!reply->isFinished()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        idle.start();
        total.start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!failed && reply->error() == QNetworkReply::NoError && out.write(reply->readAll()) >= 0)
        return out.commit();
    out.cancelWriting();
    return false;
}

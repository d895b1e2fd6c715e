#include "services/tempkeys.h"

#include "core/runtime.h"
#include "core/text.h"
#include "services/locks.h"

#include <QDate>
#include <QLocale>
#include <QRandomGenerator>
#include <QTime>

namespace {

// Workstation, login, the workstation's short date and long time, and three
// random numbers from 0 to 999 written one after another.
QString keyBody()
{
    const rt::Values& v = rt::values();
    QString key = v.ComputerName + u'.' + v.CurrentUserName + u'.' +
                  QLocale().toString(QDate::currentDate(), QLocale::ShortFormat) + u'.' +
                  longTimeText(QTime::currentTime()) + u'.';
    for (int i = 0; i < 3; ++i)
        key += QString::number(QRandomGenerator::global()->bounded(1000));
    return key;
}

} // namespace

QString LongTempKey(const QString& formName)
{
    return cutText(formName + u':' + keyBody(), LongTempKeyLength);
}

QString ShortTempKey()
{
    return cutText(keyBody(), ShortTempKeyLength);
}

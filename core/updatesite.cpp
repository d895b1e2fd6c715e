#include "core/updatesite.h"

#include <QLocale>
#include <QRegularExpression>

namespace UpdateSite {

namespace {

QString withoutTrailingSlash(QString base)
{
    base = base.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

} // namespace

QString cacheBreaker(const QDateTime& when)
{
    const QLocale locale;
    // The long time format of most locales ends with the time zone ("t"),
    // which the workstation's own clock format does not show.
    static const QRegularExpression zone(QStringLiteral("\\s*(?<![A-Za-z'])t+(?![A-Za-z'])"));
    const QString timeFormat = locale.timeFormat(QLocale::LongFormat).remove(zone).trimmed();
    return locale.toString(when.date(), QLocale::ShortFormat) + u' ' + locale.toString(when.time(), timeFormat);
}

QUrl downloadUrl(const QString& base, const QString& serverPath, const QDateTime& when)
{
    QUrl url(withoutTrailingSlash(base) + serverPath);
    url.setQuery(cacheBreaker(when));
    return url;
}

QUrl newsPage(const QString& webSite)
{
    return QUrl(withoutTrailingSlash(webSite) + NewsPagePath);
}

} // namespace UpdateSite

/*
 * Fills the process-wide Values that the rest of the program reads, starting with the paths and
 * the host name known at start-up.
 */
#include "core/runtime.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostInfo>
#include <QStandardPaths>

namespace rt {

Values& values()
{
    // A function-local static, created on the first call and shared by every caller.
    static Values v;
    return v;
}

QString computeUserDataDir()
{
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Trailing separators are dropped so that a single "/" joins the folder name; size > 1 leaves
    // a bare "/" root as it is.
    while (base.size() > 1 && (base.endsWith(u'/') || base.endsWith(u'\\')))
        base.chop(1);
    const QString dir = base + QStringLiteral("/Orvento");
    QDir().mkpath(dir);
    return dir;
}

QString computeComputerName()
{
    return QHostInfo::localHostName().left(15);
}

void initRunTimeValues()
{
    Values& v = values();
    v.ExeDir = QCoreApplication::applicationDirPath() + u'/';
    v.UserDataDir = computeUserDataDir();
    v.ComputerName = computeComputerName();
}

} // namespace rt

/*
 * Decides whether one dotted version is newer by turning both into six unsigned numbers and
 * comparing them place by place.
 */
#include "core/versioncompare.h"

#include <QStringList>
#include <array>

namespace {

constexpr int Places = 6;

std::array<qulonglong, Places> places(const QString& version)
{
    std::array<qulonglong, Places> result{};
    const QStringList parts = version.trimmed().split(u'.');
    for (int i = 0; i < Places && i < parts.size(); ++i) {
        bool ok = false;
        const qulonglong n = parts.at(i).trimmed().toULongLong(&ok);
        // A part that is not a plain number, such as "10a", counts as 0, and parts after the sixth
        // are ignored.
        result[i] = ok ? n : 0;
    }
    return result;
}

} // namespace

bool isNewerVersion(const QString& remote, const QString& local)
{
    return places(remote) > places(local);
}

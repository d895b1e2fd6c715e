#pragma once

#include <QByteArrayView>
#include <QString>
#include <array>
#include <optional>

// The file version of a Windows executable, read from the fixed part of its
// version resource (VS_FIXEDFILEINFO). Only the bytes are read; nothing runs.
namespace PeVersion {

using Version = std::array<quint16, 4>;

// The four numbers of the file version, or nothing when the image is not a
// PE file, has no version resource or is cut off or damaged.
std::optional<Version> fileVersion(QByteArrayView image);

// The file version of `path` as "a.b.c.d"; "0.0.0.0" when the file is
// missing, unreadable or carries no version.
QString fileVersionText(const QString& path);

} // namespace PeVersion

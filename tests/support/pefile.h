#pragma once

#include <QByteArray>
#include <array>

namespace testsupport {

// A small Windows executable image laid out by the PE/COFF format: DOS
// header, PE signature, COFF header, optional header (PE32 or PE32+) with
// its data directories, one ".rsrc" section whose file offset differs from
// its virtual address, and a resource tree (an icon type before the version
// type; name and language levels) leading to VS_VERSIONINFO with
// VS_FIXEDFILEINFO. The product version differs from the file version.
QByteArray buildPeFile(const std::array<quint16, 4>& fileVersion, bool pe32plus = false);

} // namespace testsupport

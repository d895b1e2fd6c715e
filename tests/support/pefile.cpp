#include "tests/support/pefile.h"

#include <QtEndian>

namespace testsupport {

namespace {

void put16(QByteArray& b, qsizetype at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}

void put32(QByteArray& b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

} // namespace

QByteArray buildPeFile(const std::array<quint16, 4>& fileVersion, bool pe32plus)
{
    constexpr qsizetype peHeader = 0x80; // after a DOS stub area
    constexpr qsizetype rawResources = 0x400;
    constexpr quint32 resourceRva = 0x3000;

    // Resource section: directories of type, name and language, one data
    // entry, then the version block.
    QByteArray rsrc(0x78, '\0');
    put16(rsrc, 0x00 + 14, 2);                       // root: two numbered entries
    put32(rsrc, 0x10, 3);                            // RT_ICON ...
    put32(rsrc, 0x14, 0x80000000u | 0x20);           // ... to an empty directory at 0x20
    put32(rsrc, 0x18, 16);                           // RT_VERSION
    put32(rsrc, 0x1C, 0x80000000u | 0x30);           // ... to the name level
    put16(rsrc, 0x30 + 14, 1);                       // name level: one entry
    put32(rsrc, 0x40, 1);                            // resource 1
    put32(rsrc, 0x44, 0x80000000u | 0x48);           // ... to the language level
    put16(rsrc, 0x48 + 14, 1);                       // language level: one entry
    put32(rsrc, 0x58, 0x0415);                       // Polish
    put32(rsrc, 0x5C, 0x60);                         // ... to the data entry
    const qsizetype block = 0x78;                    // VS_VERSIONINFO, 4-aligned
    put32(rsrc, 0x60, resourceRva + quint32(block)); // data entry: RVA, size, code page
    put32(rsrc, 0x68, 1250);

    QByteArray info(6, '\0');
    for (char16_t c : u"VS_VERSION_INFO") { // with its terminating zero
        info.append(char(c & 0xFF));
        info.append(char(c >> 8));
    }
    while (info.size() % 4)
        info.append('\0');
    const qsizetype fixed = info.size();
    info.resize(fixed + 52, '\0');
    put32(info, fixed + 0, 0xFEEF04BD);
    put32(info, fixed + 4, 0x00010000);
    put32(info, fixed + 8, quint32(fileVersion[0]) << 16 | fileVersion[1]);
    put32(info, fixed + 12, quint32(fileVersion[2]) << 16 | fileVersion[3]);
    put32(info, fixed + 16, 0x00070008); // product version 7.8.9.10
    put32(info, fixed + 20, 0x0009000A);
    put32(info, fixed + 24, 0x3F);
    put32(info, fixed + 32, 0x00040004); // VOS_NT_WINDOWS32
    put32(info, fixed + 36, 1);          // VFT_APP
    put16(info, 0, quint16(info.size()));
    put16(info, 2, 52);
    put32(rsrc, 0x64, quint32(info.size()));
    rsrc.append(info);

    const quint16 optionalSize = pe32plus ? 240 : 224;
    const qsizetype sectionTable = peHeader + 4 + 20 + optionalSize;
    QByteArray image(rawResources, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    put32(image, 0x3C, peHeader);
    image.replace(peHeader, 4, QByteArray("PE\0\0", 4));
    const qsizetype coff = peHeader + 4;
    put16(image, coff + 0, pe32plus ? 0x8664 : 0x014C);
    put16(image, coff + 2, 2); // sections: ".text", ".rsrc"
    put16(image, coff + 16, optionalSize);
    put16(image, coff + 18, pe32plus ? 0x0022 : 0x0102);
    const qsizetype opt = coff + 20;
    put16(image, opt, pe32plus ? 0x20B : 0x10B);
    put32(image, opt + 32, 0x1000); // section alignment
    put32(image, opt + 36, 0x200);  // file alignment
    put32(image, opt + 56, 0x4000); // size of image
    put32(image, opt + 60, 0x400);  // size of headers
    put16(image, opt + 68, 2);      // Windows GUI
    const qsizetype directories = opt + (pe32plus ? 112 : 96);
    put32(image, directories - 4, 16);
    put32(image, directories + 2 * 8, resourceRva);
    put32(image, directories + 2 * 8 + 4, quint32(rsrc.size()));

    const auto section = [&image](qsizetype at, const char* name, quint32 rva, quint32 virtualSize, quint32 rawSize,
                                  quint32 rawPointer) {
        image.replace(at, 8, QByteArray(name).leftJustified(8, '\0'));
        put32(image, at + 8, virtualSize);
        put32(image, at + 12, rva);
        put32(image, at + 16, rawSize);
        put32(image, at + 20, rawPointer);
        put32(image, at + 36, 0x40000040);
    };
    // ".text" lies in memory only (no raw bytes), before the resources.
    section(sectionTable, ".text", 0x1000, 0x2000, 0, 0);
    section(sectionTable + 40, ".rsrc", resourceRva, quint32(rsrc.size()), quint32(rsrc.size()), rawResources);
    image.append(rsrc);
    return image;
}

} // namespace testsupport

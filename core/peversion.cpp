/*
 * Reads the file version of a Windows PE image held in memory, looking only at its bytes.
 * Image::version first walks the headers to find the RVA of the resource directory and the section
 * table. It then maps RVAs to file offsets through the sections, descends the three resource
 * directory levels to the first version resource, and parses the fixed file info inside it. Every
 * read goes through Reader, which yields nothing for an offset outside the data, so a cut-off or
 * damaged file gives an empty result. fileVersionText applies this to a file on disk.
 */
#include "core/peversion.h"

#include <QFile>
#include <QtEndian>

namespace PeVersion {

namespace {

constexpr quint32 ResourceTypeVersion = 16; // RT_VERSION
constexpr quint32 FixedInfoSignature = 0xFEEF04BD;
constexpr quint32 SubdirectoryFlag = 0x80000000u;
constexpr qsizetype SectionHeaderSize = 40;
constexpr qsizetype ResourceDirectorySize = 16;
constexpr qsizetype ResourceEntrySize = 8;

// Bounds-checked little-endian reads: every offset in a PE file comes from
// the file itself, so none of them is trusted.
class Reader
{
public:
    explicit Reader(QByteArrayView data) : m_data(data) {}

    bool has(quint64 offset, quint64 length) const
    {
        const auto size = quint64(m_data.size());
        // Written as length <= size - offset because offset + length could overflow for values
        // taken from the file; offset <= size is tested first so the subtraction cannot wrap.
        return offset <= size && length <= size - offset;
    }
    std::optional<quint16> u16(quint64 offset) const
    {
        if (!has(offset, 2))
            return std::nullopt;
        return qFromLittleEndian<quint16>(m_data.data() + offset);
    }
    std::optional<quint32> u32(quint64 offset) const
    {
        if (!has(offset, 4))
            return std::nullopt;
        return qFromLittleEndian<quint32>(m_data.data() + offset);
    }

private:
    QByteArrayView m_data;
};

// The four section header fields that are needed to map an RVA to a position in the file.
struct Section
{
    quint32 virtualAddress;
    quint32 virtualSize;
    quint32 rawSize;
    quint32 rawPointer;
};

class Image
{
public:
    explicit Image(QByteArrayView data) : m_r(data) {}

    std::optional<Version> version()
    {
        if (!readHeaders())
            return std::nullopt;
        const auto rootOffset = fileOffset(m_resourceRva);
        if (!rootOffset)
            return std::nullopt;
        // Must be set before the directory walk, because entryOfType and firstEntry add every
        // directory offset to this base.
        m_resourceBase = *rootOffset;

        // Three levels: type, name, language. The first name and the first
        // language of the version type are the version resource.
        auto dir = entryOfType(0, ResourceTypeVersion);
        // The high bit marks an offset to a further directory: it must be set on the first two
        // levels and clear on the leaf, which points to a data entry.
        if (!dir || !(*dir & SubdirectoryFlag))
            return std::nullopt;
        dir = firstEntry(*dir & ~SubdirectoryFlag);
        if (!dir || !(*dir & SubdirectoryFlag))
            return std::nullopt;
        const auto leaf = firstEntry(*dir & ~SubdirectoryFlag);
        if (!leaf || (*leaf & SubdirectoryFlag))
            return std::nullopt;

        // Data entry: RVA and size of the resource bytes.
        const auto dataRva = m_r.u32(m_resourceBase + *leaf);
        const auto dataSize = m_r.u32(m_resourceBase + *leaf + 4);
        if (!dataRva || !dataSize)
            return std::nullopt;
        // The data entry holds a real RVA, not an offset from the resources, so it is mapped
        // through the sections again.
        const auto data = fileOffset(*dataRva);
        if (!data || !m_r.has(*data, *dataSize))
            return std::nullopt;
        return fixedInfo(*data, *dataSize);
    }

private:
    bool readHeaders()
    {
        if (m_r.u16(0) != quint16(0x5A4D)) // "MZ"
            return false;
        // The DOS header keeps the file offset of the PE signature at 0x3C; the COFF header
        // follows the four signature bytes.
        const auto pe = m_r.u32(0x3C);
        if (!pe || m_r.u32(*pe) != quint32(0x00004550)) // "PE\0\0"
            return false;
        const quint64 coff = quint64(*pe) + 4;
        // COFF fields: the section count is at +2 and the optional header size at +16; the
        // optional header follows the 20-byte COFF header.
        const auto sectionCount = m_r.u16(coff + 2);
        const auto optionalSize = m_r.u16(coff + 16);
        if (!sectionCount || !optionalSize)
            return false;
        const quint64 optional = coff + 20;
        const auto magic = m_r.u16(optional);
        if (!magic)
            return false;
        // The data directory table and its entry count sit at different offsets in the 32-bit and
        // the 64-bit optional header.
        quint64 directories = 0;
        quint64 countOffset = 0;
        if (*magic == 0x10B) { // PE32
            countOffset = optional + 92;
            directories = optional + 96;
        } else if (*magic == 0x20B) { // PE32+
            countOffset = optional + 108;
            directories = optional + 112;
        } else {
            return false;
        }
        const auto directoryCount = m_r.u32(countOffset);
        // The resource directory is entry 2 of the data directory table (8 bytes each: RVA and
        // size), so at least three entries are required.
        if (!directoryCount || *directoryCount < 3)
            return false;
        const quint64 resourceDirectory = directories + 2 * 8;
        // The entry must also lie inside the optional header as its declared size gives it.
        if (resourceDirectory + 8 > optional + *optionalSize)
            return false;
        const auto rva = m_r.u32(resourceDirectory);
        const auto size = m_r.u32(resourceDirectory + 4);
        if (!rva || !size || *rva == 0 || *size == 0)
            return false;
        m_resourceRva = *rva;

        const quint64 sections = optional + *optionalSize;
        if (!m_r.has(sections, quint64(*sectionCount) * SectionHeaderSize))
            return false;
        m_sections.clear();
        for (quint64 i = 0; i < *sectionCount; ++i) {
            const quint64 s = sections + i * SectionHeaderSize;
            // The fields are virtual size at +8, virtual address at +12, raw size at +16 and raw
            // pointer at +20; the has() check above covers the whole table, so each of these reads
            // holds a value.
            m_sections.append({*m_r.u32(s + 12), *m_r.u32(s + 8), *m_r.u32(s + 16), *m_r.u32(s + 20)});
        }
        return true;
    }

    // The position in the file of a relative virtual address.
    std::optional<quint64> fileOffset(quint32 rva) const
    {
        for (const Section& s : m_sections) {
            // A section spans up to the larger of its virtual and raw sizes; only the first
            // rawSize bytes have a place in the file.
            const quint64 extent = qMax(s.virtualSize, s.rawSize);
            if (rva >= s.virtualAddress && rva - s.virtualAddress < extent) {
                const quint64 delta = rva - s.virtualAddress;
                if (delta >= s.rawSize)
                    return std::nullopt; // in memory only, not in the file
                return quint64(s.rawPointer) + delta;
            }
        }
        return std::nullopt;
    }

    // The offset field of the entry with `id` in the directory at `dir`
    // (relative to the start of the resources).
    std::optional<quint32> entryOfType(quint32 dir, quint32 id) const
    {
        // A directory is 16 bytes, with the counts of named and numbered entries at +12 and +14,
        // followed by 8-byte entries made of an id or name and then an offset.
        const quint64 at = m_resourceBase + dir;
        const auto named = m_r.u16(at + 12);
        const auto ids = m_r.u16(at + 14);
        if (!named || !ids)
            return std::nullopt;
        const quint64 first = at + ResourceDirectorySize;
        const quint64 count = quint64(*named) + *ids;
        if (!m_r.has(first, count * ResourceEntrySize))
            return std::nullopt;
        // Entries with names come first; the version type is a numbered one.
        for (quint64 i = *named; i < count; ++i) {
            const quint64 entry = first + i * ResourceEntrySize;
            if (*m_r.u32(entry) == id)
                return m_r.u32(entry + 4);
        }
        return std::nullopt;
    }

    // Returns the offset field of entry 0, whatever its id; the result is empty when the directory
    // has no entries.
    std::optional<quint32> firstEntry(quint32 dir) const
    {
        const quint64 at = m_resourceBase + dir;
        const auto named = m_r.u16(at + 12);
        const auto ids = m_r.u16(at + 14);
        if (!named || !ids || quint32(*named) + *ids == 0)
            return std::nullopt;
        return m_r.u32(at + ResourceDirectorySize + 4);
    }

    // VS_VERSIONINFO: length, value length, type, the key "VS_VERSION_INFO"
    // in UTF-16 with its terminator, padding to four bytes, VS_FIXEDFILEINFO.
    std::optional<Version> fixedInfo(quint64 at, quint32 size) const
    {
        static const char16_t key[] = u"VS_VERSION_INFO";
        // 52 bytes is the size of VS_FIXEDFILEINFO, so a shorter value cannot hold it.
        const auto valueLength = m_r.u16(at + 2);
        if (!valueLength || *valueLength < 52 || size < 6)
            return std::nullopt;
        quint64 p = at + 6;
        for (char16_t c : key) { // the terminator is compared too
            if (m_r.u16(p) != quint16(c))
                return std::nullopt;
            p += 2;
        }
        // Rounds up to a multiple of four, counted from the start of the block: 6 header bytes
        // plus 16 UTF-16 units (32 bytes) give 38, which is aligned to 40.
        p = at + ((p - at + 3) & ~quint64(3));
        if (p + 52 > at + size || m_r.u32(p) != FixedInfoSignature)
            return std::nullopt;
        // These are the high and low words of the file version: ms 0x00020001 with ls 0x00030004
        // gives 2.1.3.4.
        const auto ms = m_r.u32(p + 8);
        const auto ls = m_r.u32(p + 12);
        if (!ms || !ls)
            return std::nullopt;
        return Version{quint16(*ms >> 16), quint16(*ms & 0xFFFF), quint16(*ls >> 16), quint16(*ls & 0xFFFF)};
    }

    Reader m_r;
    QList<Section> m_sections;
    quint32 m_resourceRva = 0;
    quint64 m_resourceBase = 0;
};

} // namespace

std::optional<Version> fileVersion(QByteArrayView image)
{
    return Image(image).version();
}

QString fileVersionText(const QString& path)
{
    std::optional<Version> v;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.size() > 0) {
        // Mapping avoids copying a large executable; when mapping fails, the whole file is read
        // into memory instead.
        if (uchar* mapped = file.map(0, file.size())) {
            v = fileVersion(QByteArrayView(mapped, file.size()));
            file.unmap(mapped);
        } else {
            v = fileVersion(file.readAll());
        }
    }
    if (!v)
        return QStringLiteral("0.0.0.0");
    return QStringLiteral("%1.%2.%3.%4").arg((*v)[0]).arg((*v)[1]).arg((*v)[2]).arg((*v)[3]);
}

} // namespace PeVersion

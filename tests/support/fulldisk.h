#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

// A small tmpfs of its own (root only), which fill() fills up to the last
// byte: every further write into it fails with "no space left on device".
// Anyone may write into it (also the Firebird server's user).
class FullDisk
{
public:
    explicit FullDisk(int sizeKb = 1024)
    {
        m_dir.setAutoRemove(true);
        if (::geteuid() != 0 || !m_dir.isValid())
            return;
        m_mounted = QProcess::execute(QStringLiteral("mount"),
                                      {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                       QStringLiteral("size=%1k,mode=0777").arg(sizeKb), QStringLiteral("tmpfs"),
                                       m_dir.path()}) == 0;
    }
    ~FullDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir.path()});
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Takes every byte that is left.
    void fill()
    {
        const QByteArray name = QFile::encodeName(filePath(QStringLiteral(".filler")));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0)
            qFatal("cannot fill %s", name.constData());
        const QByteArray block(4096, 'f');
        for (qsizetype chunk : {qsizetype(4096), qsizetype(1)}) {
            while (::write(fd, block.constData(), size_t(chunk)) == ssize_t(chunk)) {
            }
        }
        ::close(fd);
    }
    // Gives the space back.
    void release() { QFile::remove(filePath(QStringLiteral(".filler"))); }

    // The files in it, apart from the filler.
    QStringList files() const
    {
        QStringList names = QDir(path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral(".filler"));
        return names;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// The whole content of a file, or "<missing>".
inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes the file that a test expects to survive.
inline bool putFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace testsupport

// Skips the test where the machine cannot provide a full disk.
#define REQUIRE_FULL_DISK(disk)                                                                                        \
    do {                                                                                                               \
        if (!(disk).isMounted())                                                                                       \
            QSKIP("a full disk needs root (a tmpfs of the test's own)");                                               \
    } while (false)

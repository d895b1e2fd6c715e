/*
 * Implements SafeFile, a write-only QIODevice that writes through a raw descriptor into a hidden
 * temporary file beside the target. commit() syncs that file, closes it and renames it over the
 * final name. The first system error is kept in m_errno; once it is set, later writes fail and
 * commit() discards the file. discard() is the one cleanup path, used by the destructor,
 * cancelWriting() and a failed commit, and it removes whatever temporary name is still recorded.
 */
#include "core/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString& name)
{
    return QFile::encodeName(name);
}

// Syncs the folder so that the rename itself survives a power cut.
void syncFolder(const QString& folder)
{
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

SafeFile::SafeFile(const QString& target, QObject* parent) : QIODevice(parent), m_target(target) {}

SafeFile::~SafeFile()
{
    discard();
}

QString SafeFile::finalName() const
{
    const QFileInfo info(m_target);
    // A link is resolved so that the rename replaces the file it points to and not the link; a
    // dangling link gives an empty canonical path, and the link's own path is then used.
    if (info.isSymLink()) {
        const QString resolved = info.canonicalFilePath();
        if (!resolved.isEmpty())
            return resolved;
    }
    return info.absoluteFilePath();
}

bool SafeFile::open(OpenMode mode)
{
    // Reading, appending and opening a second time are refused, so new content always starts from
    // an empty file.
    if (isOpen() || (mode & ReadOnly) || (mode & Append) || !(mode & WriteOnly)) {
        setErrorString(QStringLiteral("Nie można zapisać pliku ") + m_target);
        return false;
    }
    m_errno = 0;
    const QFileInfo final(finalName());
    // A dot in front keeps the unfinished file out of sight in file dialogs.
    const QString stem = final.absolutePath() + QStringLiteral("/.") + final.fileName() + u'.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        // O_EXCL makes creation fail on an existing name, so no existing file is reused; only
        // EEXIST leads to another random name, and any other error ends the attempts.
        m_temporary = stem + QString::number(QRandomGenerator::global()->generate() % 1000000) + QStringLiteral(".tmp");
        // 0666 lets the user's umask decide, as for any new file.
        m_fd = ::open(encoded(m_temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0 || errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        const int error = errno;
        m_temporary.clear();
        return fail(error);
    }
    // A replaced file keeps its permissions.
    struct stat old = {};
    if (::stat(encoded(final.absoluteFilePath()).constData(), &old) == 0)
        ::fchmod(m_fd, old.st_mode & 07777);
    // Unbuffered sends each write straight to writeData, so a failing write is reported at once.
    return QIODevice::open(mode | Unbuffered);
}

qint64 SafeFile::readData(char*, qint64)
{
    return -1;
}

qint64 SafeFile::writeData(const char* data, qint64 size)
{
    if (m_fd < 0 || m_errno != 0)
        return -1;
    qint64 done = 0;
    while (done < size) {
        // write may accept fewer bytes than asked; the loop continues from where it stopped and
        // repeats a call that was interrupted by EINTR.
        const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
            return -1;
        }
        // A write of zero bytes is treated as a full disk.
        if (n == 0) {
            fail(ENOSPC);
            return -1;
        }
        done += n;
    }
    return done;
}

bool SafeFile::fail(int error)
{
    // Only the first error is kept, so errorString() names the step that failed first.
    if (m_errno == 0) {
        m_errno = error;
        setErrorString(QStringLiteral("Nie można zapisać pliku ") + QDir::toNativeSeparators(m_target) +
                       QStringLiteral(": ") + qt_error_string(error));
    }
    return false;
}

bool SafeFile::commit()
{
    if (m_fd < 0 || m_errno != 0) {
        if (m_errno == 0)
            fail(EBADF);
        discard();
        return false;
    }
    // A disk that fills up may only say so when the data is synced, and a
    // network file system sometimes only on close.
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        fail(errno);
    // m_fd is cleared before the close so that discard() never closes the descriptor a second
    // time.
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && m_errno == 0)
        fail(errno);
    // The rename replaces an existing target in one step, so a reader sees either the old file or
    // the new one.
    if (m_errno == 0 && ::rename(encoded(m_temporary).constData(), encoded(finalName()).constData()) != 0)
        fail(errno);
    if (m_errno != 0) {
        discard();
        return false;
    }
    // Cleared first, so that the destructor's discard() cannot unlink the file that now carries
    // the final name.
    m_temporary.clear();
    QIODevice::close();
    syncFolder(QFileInfo(finalName()).absolutePath());
    return true;
}

void SafeFile::cancelWriting()
{
    discard();
}

void SafeFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(encoded(m_temporary).constData());
        m_temporary.clear();
    }
    if (isOpen())
        QIODevice::close();
}

bool saveFile(const QString& target, const QByteArray& bytes, QString* error)
{
    SafeFile file(target);
    // On any failure, the destructor of file discards the temporary file.
    if (file.open() && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

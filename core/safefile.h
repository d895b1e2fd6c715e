#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

// Every file the program writes goes through here. The content goes into a
// new file beside the target; only when every byte was written, flushed and
// synced to the disk does it take the target's name. A failure at any step
// (a full disk, a lost network share, no rights) leaves an existing file of
// that name exactly as it was, removes the partial one and keeps the
// system's reason for the user.
//
// Streaming use: open(), write() as often as needed (or hand the device to a
// QTextStream or a QPdfWriter), then commit(). Destroying the object without
// a successful commit() throws the new content away.
class SafeFile : public QIODevice
{
    Q_OBJECT

public:
    explicit SafeFile(const QString& target, QObject* parent = nullptr);
    ~SafeFile() override;

    // Creates the new file beside the target; WriteOnly is the only mode.
    bool open(OpenMode mode = WriteOnly) override;
    bool isSequential() const override { return true; }
    // Puts the complete file in place; false (with errorString()) when any
    // write failed or the file could not be synced, closed or renamed.
    bool commit();
    // Throws away what was written; the target is left alone.
    void cancelWriting();

    QString target() const { return m_target; }
    // True after a failure; errorString() then says
    // "Nie można zapisać pliku <target>: <the system's reason>".
    bool failed() const { return m_errno != 0; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool fail(int error);
    void discard();
    // The file name the content finally takes (a link is followed to its file).
    QString finalName() const;

    QString m_target;
    QString m_temporary;
    int m_fd = -1;
    int m_errno = 0;
};

// Writes `bytes` as the whole content of `target` through SafeFile. On
// failure returns false and sets `*error` (when given) to the text for the user.
bool saveFile(const QString& target, const QByteArray& bytes, QString* error = nullptr);

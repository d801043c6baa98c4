#include "utilities/TextFiles.h"

#include "utilities/Exceptions.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TextFiles {

namespace {

// What a file of that mode is when it is not a regular file; nothing for a regular one.
QString NotRegular(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a file of another kind");
}

EFOpenError CannotOpen(const QString &path, const QString &reason)
{
    return EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
}

EFOpenError NotRegularFile(const QString &path, const QString &what)
{
    return CannotOpen(path, QStringLiteral("It is %1, not a regular file").arg(what));
}

// Opens a regular file for reading; anything else is refused, and nothing waits. The
// path is looked at first, so that a device is not even opened (opening a serial port
// sets its lines); the opening itself does not wait (a named pipe without a writer
// would hold it until one comes), and what was opened is looked at again, in case the
// path was replaced in between.
void OpenRegular(QFile &file, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::stat(name.constData(), &status) == 0)
        if (const QString what = NotRegular(status.st_mode); !what.isEmpty())
            throw NotRegularFile(path, what);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw CannotOpen(path, QString::fromLocal8Bit(std::strerror(error)));
    }
    QString what;
    if (::fstat(fd, &status) != 0)
        what = QStringLiteral("a file of another kind");
    else
        what = NotRegular(status.st_mode);
    if (!what.isEmpty()) {
        ::close(fd);
        throw NotRegularFile(path, what);
    }
    // A regular file's reads never wait; the flag goes all the same.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw CannotOpen(path, file.errorString());
    }
}

// The bytes of a file, all of them (maxBytes < 0) or nothing when it holds more than
// maxBytes, which must then be a regular file. A failure to read, which the end of the
// data would otherwise hide, throws.
std::optional<QByteArray> ReadBytes(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    if (maxBytes >= 0)
        OpenRegular(file, path);
    else if (!file.open(QIODevice::ReadOnly))
        throw CannotOpen(path, file.errorString());
    const auto failed = [&] {
        return EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    };
    if (maxBytes < 0) {
        QByteArray data = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw failed();
        return data;
    }
    // The size a file of the system's own (under /proc) gives (0) says nothing: the
    // reading stops one byte past the limit in any case.
    if (file.size() > maxBytes)
        return std::nullopt;
    QByteArray data;
    while (data.size() <= maxBytes) {
        const QByteArray more = file.read(maxBytes + 1 - data.size());
        if (file.error() != QFileDevice::NoError)
            throw failed();
        if (more.isEmpty())
            break;
        data += more;
    }
    if (data.size() > maxBytes)
        return std::nullopt;
    return data;
}

Content Decode(const QByteArray &data)
{
    Content content;
    QString text;
    if (auto bom = QStringConverter::encodingForData(data); bom && *bom != QStringConverter::Latin1) {
        content.encoding = *bom;
        content.byteOrderMark = true;
        // The mark is kept by the decoder and removed here, once: a second one is text.
        QStringDecoder decoder(*bom, QStringConverter::Flag::ConvertInitialBom);
        text = decoder(data);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    } else {
        text = QString::fromLatin1(data);
    }
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.isEmpty())
        return content;
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    content.lines = text.split(QLatin1Char('\n'));
    return content;
}

} // namespace

Content Load(const QString &path) { return Decode(*ReadBytes(path, -1)); }

std::optional<Content> LoadAtMost(const QString &path, qint64 maxBytes)
{
    const std::optional<QByteArray> data = ReadBytes(path, std::max<qint64>(maxBytes, 0));
    if (!data)
        return std::nullopt;
    return Decode(*data);
}

void Save(const QString &path, const QStringList &lines, QStringConverter::Encoding encoding, bool byteOrderMark,
          Replace replace)
{
    QString text;
    for (const QString &line : lines)
        text += line + QLatin1String("\r\n");
    QStringEncoder encoder(encoding, byteOrderMark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    SaveBytes(path, encoder(text), replace);
}

void SaveBytes(const QString &path, const QByteArray &data, Replace replace)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(replace == Replace::AllowDirect);
    // Flushed before the commit: a failure of the last write (a full disk) would otherwise
    // pass unnoticed, and the file cut short would replace the old one.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.flush() || !file.commit())
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
}

} // namespace TextFiles

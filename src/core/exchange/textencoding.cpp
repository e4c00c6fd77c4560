#include "core/exchange/textencoding.h"

#include <QFile>

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Windows-1252 0x80-0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

} // namespace

QString decodeWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        *out++ = QChar(b >= 0x80 && b <= 0x9F ? kHighControls[b - 0x80] : char16_t(b));
    }
    return text;
}

QString decodeText(const QByteArray &bytes)
{
    QByteArrayView view(bytes);
    // The mark goes whatever the encoding turns out to be: kept, it would
    // stand as three Windows-1252 characters in front of the first field.
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    return decodeWindows1252(view);
}

namespace {

QString openError(const QString &path, const QFileDevice &file)
{
    return QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString());
}

QString sizeText(qint64 bytes)
{
    if (bytes >= (qint64(1) << 30) && bytes % (qint64(1) << 30) == 0)
        return QStringLiteral("%1 GB").arg(bytes >> 30);
    if (bytes >= (qint64(1) << 20) && bytes % (qint64(1) << 20) == 0)
        return QStringLiteral("%1 MB").arg(bytes >> 20);
    return QStringLiteral("%1 bytes").arg(bytes);
}

Error tooLarge(const QString &name, qint64 maxBytes)
{
    return Error(Error::Code::Invalid,
        QStringLiteral("The file \"%1\" is larger than %2 and cannot be read.")
            .arg(name, sizeText(maxBytes)));
}

} // namespace

Result<QByteArray> readAllLimited(QIODevice &device, const QString &name, qint64 maxBytes)
{
    if (!device.isSequential() && device.size() - device.pos() > maxBytes)
        return tooLarge(name, maxBytes);
    // The buffer grows by doubling but never past maxBytes + 1: one byte
    // more than allowed is enough to know the input is too large.
    QByteArray bytes;
    qint64 held = 0;
    for (;;) {
        if (held == bytes.size()) {
            if (held > maxBytes)
                return tooLarge(name, maxBytes);
            bytes.resize(std::min(maxBytes + 1, std::max<qint64>(held * 2, 64 * 1024)));
        }
        const qint64 got = device.read(bytes.data() + held, bytes.size() - held);
        if (got < 0)
            return Error(Error::Code::File,
                QStringLiteral("Cannot read file \"%1\". %2").arg(name, device.errorString()));
        if (got == 0)
            break;
        held += got;
    }
    if (held > maxBytes)
        return tooLarge(name, maxBytes);
    bytes.truncate(held);
    return bytes;
}

Result<QByteArray> readFileLimited(const QString &path, qint64 maxBytes)
{
    // Opened without waiting, since opening a named pipe waits for a writer
    // for ever; then only an ordinary file is read (a device would never end).
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Error(Error::Code::File,
            QStringLiteral("Cannot open file \"%1\". %2")
                .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Error(Error::Code::Invalid,
            QStringLiteral("Cannot read \"%1\": it is not an ordinary file.").arg(path));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Error(Error::Code::File, openError(path, file));
    }
    return readAllLimited(file, path, maxBytes);
}

Result<QString> readTextFile(const QString &path, qint64 maxBytes)
{
    auto bytes = readFileLimited(path, maxBytes);
    if (!bytes)
        return bytes.error();
    return decodeText(*bytes);
}

namespace {

constexpr qint64 kPieceBytes = 1 << 15;

// The number of bytes a UTF-8 sequence begun by lead takes, 0 for a byte
// that begins none.
int utf8Length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

bool isAscii(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const qsizetype n = bytes.size();
    quint64 any = 0;
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, p + i, 8);
        any |= word;
    }
    for (; i < n; ++i)
        any |= static_cast<unsigned char>(p[i]);
    return (any & 0x8080808080808080ULL) == 0;
}

// Whether the file ends inside a UTF-8 sequence (the decoder reading piece
// by piece keeps such a tail waiting instead of calling it an error).
bool endsInsideSequence(const QByteArray &tail)
{
    qsizetype i = tail.size();
    int continuation = 0;
    while (i > 0 && (static_cast<unsigned char>(tail[i - 1]) & 0xC0) == 0x80 && continuation < 4) {
        --i;
        ++continuation;
    }
    if (i == 0)
        return continuation > 0;
    const int length = utf8Length(static_cast<unsigned char>(tail[i - 1]));
    return length > 1 && continuation < length - 1;
}

} // namespace

Status TextFileReader::open(const QString &path, qint64 maxBytes)
{
    m_file.close();
    m_file.setFileName(path);
    m_path = path;
    m_atEnd = true;
    m_read = 0;
    if (!m_file.open(QIODevice::ReadOnly))
        return Error(Error::Code::File, openError(path, m_file));
    if (m_file.isSequential()) {
        // A pipe cannot be read twice: it is read whole, as readTextFile does.
        auto bytes = readAllLimited(m_file, path, maxBytes);
        if (!bytes)
            return bytes.error();
        m_size = bytes->size();
        m_whole = decodeText(*bytes);
        m_file.close();
        m_atEnd = false;
        return Status();
    }
    if (m_file.size() > maxBytes)
        return tooLarge(path, maxBytes);
    // First reading: the size, and whether every byte is valid UTF-8.
    QStringDecoder check(QStringDecoder::Utf8);
    QByteArray tail;
    qint64 total = 0;
    bool first = true;
    for (;;) {
        QByteArray piece = m_file.read(kPieceBytes);
        if (piece.isEmpty()) {
            if (m_file.error() != QFileDevice::NoError)
                return Error(Error::Code::File,
                    QStringLiteral("Cannot read file \"%1\". %2").arg(path, m_file.errorString()));
            break;
        }
        total += piece.size();
        if (total > maxBytes)
            return tooLarge(path, maxBytes);
        QByteArrayView view(piece);
        if (first && view.startsWith("\xEF\xBB\xBF"))
            view = view.sliced(3);
        first = false;
        // Blocks of plain ASCII between whole sequences cannot hold an
        // error: the decoder sees only the others.
        constexpr qsizetype kBlock = 4096;
        for (qsizetype at = 0; at < view.size() && !check.hasError(); at += kBlock) {
            const QByteArrayView block = view.sliced(at, std::min(kBlock, view.size() - at));
            if (endsInsideSequence(tail) || !isAscii(block))
                (void)QString(check.decode(block));
            tail.append(block.last(std::min<qsizetype>(4, block.size())));
            tail = tail.right(4);
        }
    }
    m_isUtf8 = !check.hasError() && !endsInsideSequence(tail);
    m_size = total;
    if (!m_file.seek(0))
        return Error(
            Error::Code::File, QStringLiteral("Cannot read file \"%1\". %2").arg(path, m_file.errorString()));
    m_utf8 = QStringDecoder(QStringDecoder::Utf8);
    m_atEnd = false;
    return Status();
}

Result<QString> TextFileReader::read()
{
    if (m_atEnd)
        return QString();
    if (!m_file.isOpen()) {
        m_atEnd = m_whole.isEmpty();
        m_read = m_size;
        return std::exchange(m_whole, QString());
    }
    // The piece's bytes and its text go into the same two buffers each
    // time (the text's once the caller has let the last piece go): fresh
    // ones for every piece would have the heap hand back and fault in their
    // pages again and again.
    m_bytes.resize(kPieceBytes);
    const qint64 got = m_file.read(m_bytes.data(), kPieceBytes);
    if (got <= 0) {
        if (got < 0 || m_file.error() != QFileDevice::NoError)
            return Error(Error::Code::File,
                QStringLiteral("Cannot read file \"%1\". %2").arg(m_path, m_file.errorString()));
        m_atEnd = true;
        m_file.close();
        m_bytes = QByteArray();
        m_text = QString();
        return QString();
    }
    QByteArrayView view(m_bytes.constData(), got);
    if (m_read == 0 && view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    m_read += got;
    if (!m_isUtf8)
        return decodeWindows1252(view);
    if (!m_text.isDetached())
        m_text = QString(); // the caller keeps the last piece: a new buffer, nothing copied
    m_text.resize(m_utf8.requiredSpace(view.size()));
    const QChar *end = m_utf8.appendToBuffer(m_text.data(), view);
    m_text.truncate(end - m_text.constData());
    return m_text;
}

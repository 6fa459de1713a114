/*
 * Puts a new image in place of the present one so that the old file stays whole until the last
 * step. A PartialImage goes through open(), any number of write() calls and one install(); being
 * destroyed before a successful install removes the partial file. Errors stick: after a failed
 * write, later writes and the install fail as well, so a caller may look at the result of
 * install() alone.
 */
#include "launcher/update_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr {

namespace {

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool isHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

// Syncs a folder so that a rename inside it survives a crash.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

QString parseSha256File(const QByteArray& content) {
    if (content.size() > kMaxChecksumBytes) return {};
    const QString text = QString::fromUtf8(content);
    // Cuts "<hash>  <name>" at the first space. A file with the bare hash has no space, and
    // trimmed() then takes off its line end.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    const QString field = (blank < 0 ? text : text.left(blank)).trimmed().toLower();
    if (field.size() != 64) return {};
    for (QChar c : field)
        if (!isHexDigit(c)) return {};
    return field;
}

QString sha256OfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return {};
    return QString::fromLatin1(hash.result().toHex());
}

QString appImagePath() {
    const QString path = qEnvironmentVariable("APPIMAGE");
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return {};
    struct stat st {};
    // lstat() looks at the link itself rather than its target, which is how a link is told from a
    // regular file.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return path;
}

PartialImage::PartialImage(const QString& imagePath, qint64 maxBytes)
    : image_(imagePath), path_(imagePath + QLatin1String(".part")), maxBytes_(maxBytes) {}

PartialImage::~PartialImage() {
    if (!installed_) discard();
}

bool PartialImage::open() {
    const QByteArray name = QFile::encodeName(path_);
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(name.constData());
    // O_EXCL makes this fail if anything still lies at the path, such as a link or folder that the
    // line above left alone. Mode 0600 keeps the file to its owner until install() sets the final
    // permissions.
    fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        error_ = QStringLiteral("Cannot write %1: %2").arg(path_, systemError(errno));
        return false;
    }
    return true;
}

bool PartialImage::write(const QByteArray& bytes) {
    if (fd_ < 0 || writeFailed_) return false;
    // Tested before writing, so the file does not grow past the limit even by part of a block.
    if (size_ + bytes.size() > maxBytes_) {
        writeFailed_ = true;
        error_ = QStringLiteral("the image is larger than %1 bytes").arg(maxBytes_);
        return false;
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // write() may take fewer bytes than offered, so the rest is offered again; a call interrupted
    // by a signal is simply repeated.
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            writeFailed_ = true;
            // A result of 0 sets no errno; it is reported as a full disk.
            error_ = systemError(n < 0 ? errno : ENOSPC);
            return false;
        }
        data += n;
        left -= n;
    }
    size_ += bytes.size();
    return true;
}

bool PartialImage::fail(const QString& text) {
    error_ = text;
    discard();
    return false;
}

void PartialImage::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // Only the file this object created is removed; without it nothing is.
    if (!path_.isEmpty() && !installed_) {
        struct stat st {};
        const QByteArray name = QFile::encodeName(path_);
        if (::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(name.constData());
    }
}

bool PartialImage::install(const QString& expectedSha256) {
    if (fd_ < 0) return fail(error_.isEmpty() ? QStringLiteral("Writing the update failed: not open") : error_);
    if (writeFailed_) return fail(QStringLiteral("Writing the update failed: ") + error_);
    const bool synced = ::fsync(fd_) == 0;
    // Kept because close() may overwrite errno before the message is made.
    const int syncError = errno;
    const bool closed = ::close(fd_) == 0;
    // Cleared even when close() failed, so that discard() does not close the same number again.
    fd_ = -1;
    if (!synced || !closed) return fail(QStringLiteral("Writing the update failed: ") + systemError(synced ? errno : syncError));
    // The file is hashed again as it lies on disk, not as it was received.
    const QString actual = sha256OfFile(path_);
    // sha256OfFile gives an empty text for an unreadable file, which would equal an empty expected
    // hash; the length test rules that match out.
    if (expectedSha256.size() != 64 || actual != expectedSha256)
        return fail(QStringLiteral("Checksum mismatch; the download was discarded."));
    const QFileDevice::Permissions permissions =
        QFile::permissions(image_) | QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    // Done before the rename, so the new image is executable from the moment it appears under its
    // final name.
    if (!QFile::setPermissions(path_, permissions)) return fail(QStringLiteral("Cannot make the update executable."));
    // The partial file lies in the image's own folder, so this is a rename within one folder: the
    // name refers to the old file until it refers to the complete new one.
    if (::rename(QFile::encodeName(path_).constData(), QFile::encodeName(image_).constData()) != 0)
        return fail(QStringLiteral("Cannot replace %1: %2").arg(image_, systemError(errno)));
    // Keeps the destructor from looking for a partial file that now bears the image's name.
    installed_ = true;
    syncFolder(QFileInfo(image_).absolutePath());
    return true;
}

}  // namespace kvr

// The downloaded update on disk: the checksum file's hash, the partial image
// written next to the running one, and its replacement of the running image.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

namespace kvr {

// Largest accepted checksum file and AppImage.
inline constexpr qint64 kMaxChecksumBytes = 4096;
inline constexpr qint64 kMaxImageBytes = qint64(512) << 20;

// The hash of a .sha256 file: its first blank-separated field in lower case,
// or empty unless that is exactly 64 hexadecimal digits.
QString parseSha256File(const QByteArray& content);

// The SHA-256 of a file's content in lower-case hexadecimal; empty when the
// file cannot be read.
QString sha256OfFile(const QString& path);

// The running AppImage: $APPIMAGE when it is an absolute path naming a
// regular file (not a link); else empty.
QString appImagePath();

// The partial download "<image>.part". It is created exclusively, never
// through a link planted at its path; a regular file left by an earlier
// interrupted run is removed first. It is removed again on destruction unless
// it has been installed.
class PartialImage {
public:
    explicit PartialImage(const QString& imagePath, qint64 maxBytes = kMaxImageBytes);
    ~PartialImage();
    PartialImage(const PartialImage&) = delete;
    PartialImage& operator=(const PartialImage&) = delete;

    // Creates the file; false with errorText() when that fails.
    bool open();
    // Appends bytes; false once writing failed or the image grew too large.
    bool write(const QByteArray& bytes);
    // Verifies and installs: flushes and syncs the file, closes it, hashes it
    // again from disk, compares with `expectedSha256`, copies the image's
    // permissions with owner read and execute added, renames it onto the
    // image and syncs the folder. On failure the partial file is removed and
    // the image is left untouched; errorText() says why.
    bool install(const QString& expectedSha256);

    const QString& path() const { return path_; }
    const QString& errorText() const { return error_; }

private:
    bool fail(const QString& text);
    void discard();

    QString image_;
    QString path_;
    int fd_ = -1;
    qint64 maxBytes_;
    qint64 size_ = 0;
    bool writeFailed_ = false;
    bool installed_ = false;
    QString error_;
};

}  // namespace kvr

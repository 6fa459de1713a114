// The latest-release description of the update check: which release is newer,
// which assets hold the AppImage and its checksum, and which addresses the
// launcher accepts for them.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace kvr {

// The launcher's own version, compared against each release's tag.
inline constexpr char kInstalledVersion[] = "0.2.7";

// Largest accepted size of the release description.
inline constexpr qint64 kMaxReleaseJsonBytes = 1 << 20;

// True when `tag` (one leading lower-case "v" dropped; dot-separated numbers
// from the start, the rest ignored) names a greater version than `installed`.
// With equal leading numbers the longer version is the greater one.
bool isNewerVersion(const QString& tag, const QString& installed = QString::fromLatin1(kInstalledVersion));

struct ReleaseInfo {
    bool valid = false;     // parsed with a non-empty tag
    QString tag;
    QString appImageName;   // the last asset ending in "-x86_64.AppImage"
    QUrl appImageUrl;
    QUrl checksumUrl;       // the asset named appImageName + ".sha256"
};

// Reads the release description; not valid when it is oversized, does not
// parse, or has no string tag_name.
ReleaseInfo parseRelease(const QByteArray& json);

// Whether an update address may be fetched: https always; plain http only for
// a loopback host and only when the release address comes from
// KVR_UPDATE_URL (tests). Every other scheme is refused.
bool isAllowedUpdateUrl(const QUrl& url, bool testOverride);

// The release description's address: KVR_UPDATE_URL when set (even empty),
// else the project's built-in address. `testOverride` tells which.
QUrl releaseApiUrl(bool* testOverride = nullptr);

// The human-readable page of the latest release.
QUrl releasePageUrl();

}  // namespace kvr

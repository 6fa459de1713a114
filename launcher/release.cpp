/*
 * Decides from a release description whether there is something newer to fetch and from where,
 * without doing any network access itself. The caller asks for the release address, downloads it,
 * passes the bytes to parseRelease and the tag to isNewerVersion, and puts every address through
 * isAllowedUpdateUrl before use. The flag that releaseApiUrl reports has to be handed on to that
 * last test, since it decides whether plain http is possible.
 */
#include "launcher/release.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

namespace kvr {

namespace {

constexpr char kReleaseApiUrl[] = "https://api.github.com/repos/velmora-kavrel/velmora-kavrel/releases/latest";
constexpr char kReleasePageUrl[] = "https://github.com/velmora-kavrel/velmora-kavrel/releases/latest";

// Dot-separated non-negative numbers from the start of `text`.
QList<qulonglong> versionNumbers(const QString& text) {
    QList<qulonglong> numbers;
    qsizetype i = 0;
    // isDigit() also accepts digits of other scripts, which the inner loop would not consume; the
    // limit to ASCII keeps the two loops in agreement.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
        qulonglong value = 0;
        while (i < text.size() && text[i].unicode() >= '0' && text[i].unicode() <= '9') {
            value = value * 10 + (text[i].unicode() - '0');
            ++i;
        }
        numbers << value;
        // A dot is stepped over only when a digit follows, so "1.2." and "1.2.x" both give 1 and
        // 2.
        if (i + 1 < text.size() && text[i] == QLatin1Char('.') && text[i + 1].unicode() >= '0' &&
            text[i + 1].unicode() <= '9')
            ++i;
        else
            break;
    }
    return numbers;
}

}  // namespace

bool isNewerVersion(const QString& tag, const QString& installed) {
    const QString text = tag.startsWith(QLatin1Char('v')) ? tag.mid(1) : tag;
    const QList<qulonglong> release = versionNumbers(text);
    const QList<qulonglong> mine = versionNumbers(installed);
    // A tag that does not start with a number is not offered as an update.
    if (release.isEmpty()) return false;
    for (qsizetype i = 0; i < release.size() && i < mine.size(); ++i)
        if (release[i] != mine[i]) return release[i] > mine[i];
    return release.size() > mine.size();
}

ReleaseInfo parseRelease(const QByteArray& json) {
    ReleaseInfo info;
    if (json.size() > kMaxReleaseJsonBytes) return info;
    const QJsonObject top = QJsonDocument::fromJson(json).object();
    info.tag = top.value(QLatin1String("tag_name")).toString();
    if (info.tag.isEmpty()) return info;
    info.valid = true;
    // The assets are collected first because the checksum may be listed before the image whose
    // name it must match.
    QList<QPair<QString, QUrl>> assets;
    for (const QJsonValue& asset : top.value(QLatin1String("assets")).toArray()) {
        const QJsonObject o = asset.toObject();
        assets.append({o.value(QLatin1String("name")).toString(),
                       QUrl(o.value(QLatin1String("browser_download_url")).toString(), QUrl::TolerantMode)});
    }
    for (const auto& [name, url] : assets) {
        if (name.endsWith(QLatin1String("-x86_64.AppImage"))) {
            info.appImageName = name;
            info.appImageUrl = url;
        }
    }
    // The result stays valid with empty addresses, so the caller can still report the new tag.
    if (info.appImageName.isEmpty()) return info;
    // Only the checksum named for that very image counts.
    const QString checksumName = info.appImageName + QLatin1String(".sha256");
    for (const auto& [name, url] : assets)
        if (name == checksumName) info.checksumUrl = url;
    return info;
}

bool isAllowedUpdateUrl(const QUrl& url, bool testOverride) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http") || !testOverride) return false;
    if (url.host() == QLatin1String("localhost")) return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

QUrl releaseApiUrl(bool* testOverride) {
    const bool fromEnvironment = qEnvironmentVariableIsSet("KVR_UPDATE_URL");
    if (testOverride) *testOverride = fromEnvironment;
    // A variable that is set but empty yields an empty address, which isAllowedUpdateUrl refuses;
    // there is no fallback to the built-in one.
    if (fromEnvironment) return QUrl(qEnvironmentVariable("KVR_UPDATE_URL"), QUrl::TolerantMode);
    return QUrl(QString::fromLatin1(kReleaseApiUrl));
}

QUrl releasePageUrl() { return QUrl(QString::fromLatin1(kReleasePageUrl)); }

}  // namespace kvr

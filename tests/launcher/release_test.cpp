// The update check's reading of the latest-release description and the
// addresses it accepts.
#include "launcher/release.h"

#include <gtest/gtest.h>

namespace kvr {
namespace {

TEST(Version, ComparesNumbersSegmentBySegment) {
    struct Case {
        const char* tag;
        bool newer;
    };
    const Case cases[] = {
        {"v0.2.7", false}, {"0.2.7", false},   {"0.2.8", true},     {"v0.2.8", true},  {"v0.10.0", true},
        {"v0.2.7.1", true}, {"v0.2.7.0", true}, {"V0.3.0", false},  {"v0.2.6", false}, {"v0.2", false},
        {"1.0.0-rc1", true}, {"", false},      {"vv1.0", false},    {"0.3.", true},
    };
    for (const Case& c : cases) EXPECT_EQ(isNewerVersion(c.tag), c.newer) << c.tag;
}

// The checksum stands before its image in the list, so the pairing has to go by name and cannot
// depend on the order of the assets.
TEST(Release, FindsTheImageAndTheChecksumNamedForIt) {
    const ReleaseInfo info = parseRelease(R"({"tag_name":"v0.2.8","assets":[
        {"name":"x-x86_64.AppImage.sha256","browser_download_url":"https://h/x.sha256"},
        {"name":"notes.txt","browser_download_url":"https://h/n"},
        {"name":"x-x86_64.AppImage","browser_download_url":"https://h/x"}]})");
    ASSERT_TRUE(info.valid);
    EXPECT_EQ(info.tag, "v0.2.8");
    EXPECT_EQ(info.appImageName, "x-x86_64.AppImage");
    EXPECT_EQ(info.appImageUrl, QUrl("https://h/x"));
    EXPECT_EQ(info.checksumUrl, QUrl("https://h/x.sha256"));
}

// A string tag alone makes a release valid; the image and the checksum are judged separately. The
// endings are case-sensitive, and a checksum counts only if its name is the chosen image's name
// plus .sha256, so that of b is not used for a.
TEST(Release, RefusesWhatItCannotUse) {
    struct Case {
        const char* name;
        QByteArray json;
        bool valid;
        bool hasImage;
        bool hasChecksum;
    };
    const Case cases[] = {
        {"not json", "<html>", false, false, false},
        {"no tag", R"({"assets":[]})", false, false, false},
        {"tag not a string", R"({"tag_name":3})", false, false, false},
        {"no assets", R"({"tag_name":"v1"})", true, false, false},
        {"upper-case ending", R"({"tag_name":"v1","assets":[{"name":"x-X86_64.APPIMAGE","browser_download_url":"https://h/x"},
            {"name":"x-X86_64.APPIMAGE.sha256","browser_download_url":"https://h/s"}]})", true, false, false},
        {"checksum of another image", R"({"tag_name":"v1","assets":[{"name":"a-x86_64.AppImage","browser_download_url":"https://h/a"},
            {"name":"b-x86_64.AppImage.sha256","browser_download_url":"https://h/s"}]})", true, true, false},
        {"checksum missing", R"({"tag_name":"v1","assets":[{"name":"a-x86_64.AppImage","browser_download_url":"https://h/a"}]})",
         true, true, false},
    };
    for (const Case& c : cases) {
        const ReleaseInfo info = parseRelease(c.json);
        EXPECT_EQ(info.valid, c.valid) << c.name;
        EXPECT_EQ(!info.appImageUrl.isEmpty(), c.hasImage) << c.name;
        EXPECT_EQ(!info.checksumUrl.isEmpty(), c.hasChecksum) << c.name;
    }
}

// The description is well-formed and has a tag, so only its size can make it invalid. The padding
// alone fills the limit, and the JSON around it adds 24 + 2 = 26 bytes.
TEST(Release, RefusesAnOversizedDescription) {
    QByteArray json = R"({"tag_name":"v9","pad":")";
    json += QByteArray(kMaxReleaseJsonBytes, 'a');
    json += "\"}";
    EXPECT_FALSE(parseRelease(json).valid);
}

TEST(UpdateUrl, HttpsAlwaysPlainHttpOnlyForLoopbackUnderTest) {
    struct Case {
        const char* url;
        bool testOverride;
        bool allowed;
    };
    const Case cases[] = {
        {"https://example.org/x", false, true},  {"https://example.org/x", true, true},
        {"http://example.org/x", false, false},  {"http://example.org/x", true, false},
        {"http://127.0.0.1:8080/x", true, true}, {"http://127.0.0.1:8080/x", false, false},
        {"http://[::1]/x", true, true},          {"http://localhost/x", true, true},
        {"file:///tmp/x", true, false},          {"ftp://127.0.0.1/x", true, false},
        {"", true, false},                       {"http://127.0.0.1.example.org/x", true, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isAllowedUpdateUrl(QUrl(c.url), c.testOverride), c.allowed) << c.url;
}

TEST(UpdateUrl, EnvironmentReplacesTheReleaseAddress) {
    const QByteArray saved = qgetenv("KVR_UPDATE_URL");
    // qgetenv gives the same empty result for an unset variable and an empty one; this flag lets
    // the end of the test restore the right state.
    const bool wasSet = qEnvironmentVariableIsSet("KVR_UPDATE_URL");
    // Starts as true so that the first call must write false for the check below to pass.
    bool fromTest = true;
    qunsetenv("KVR_UPDATE_URL");
    EXPECT_EQ(releaseApiUrl(&fromTest).scheme(), "https");
    EXPECT_FALSE(fromTest);
    qputenv("KVR_UPDATE_URL", "http://127.0.0.1:9/latest");
    EXPECT_EQ(releaseApiUrl(&fromTest), QUrl("http://127.0.0.1:9/latest"));
    EXPECT_TRUE(fromTest);
    if (wasSet) qputenv("KVR_UPDATE_URL", saved); else qunsetenv("KVR_UPDATE_URL");
}

}  // namespace
}  // namespace kvr

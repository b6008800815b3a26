// One catalogue read, one pack detail and one resumed download against a
// real web server (lighttpd on loopback, its own 206 for the range), the
// pack tree served as static files behind rewrites. Audio made by sox.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpSocket>

#include <thread>

#include "test_support.hpp"
#include "velkor/studio/browser/sounds_downloader.hpp"
#include "velkor/studio/browser/sounds_index.hpp"
#include "velkor/testing/endpoint_double.hpp"

namespace velkor::studio::browser {
namespace {

namespace fs = std::filesystem;

// Builds a small site in a temporary folder, starts lighttpd on it, and runs the catalogue client
// and the downloader against it through one shared transport. The rewrites turn each API route
// into a plain file: a page number, a pack slug or an asset id becomes part of a file name. The
// site and configuration must be on disk before the server starts, and the partial file must be in
// the vault before the download begins, or there is nothing to resume.
TEST(SoundsPeer, CatalogueDetailAndResumedDownloadFromLighttpd) {
    if (!fs::exists("/usr/sbin/lighttpd")) GTEST_SKIP() << "lighttpd is not installed";
    TempDir dir;
    const fs::path site = dir.path() / "site";
    write_file(
        site / "catalogue/page-1.json",
        R"({"data":{"packs":[{"id":"p1","slug":"acid-loops","title":"Acid Loops","access":{"type":"free"}}]}})");
    write_file(
        site / "packs/acid-loops.json",
        R"({"data":{"pack":{"id":"p1","slug":"acid-loops","title":"Acid Loops"},"assets":[)"
        R"({"id":"a1","sku":"AL_Bass_01","title":"Bass","kind":"loop","bpm":120,"musicalKey":"A min","access":{"type":"free"}}]}})");
    fs::create_directories(site / "files");
    const fs::path source = site / "files/a1.wav";
    // Two seconds of 16-bit stereo at 44100 Hz make 2 * 44100 * 4 = 352800 bytes of samples, well
    // past the 70000-byte prefix used below, so a real tail is left to fetch.
    ASSERT_EQ(std::system(("sox -n -r 44100 -b 16 -c 2 '" + source.string() +
                           "' synth 2 sine 220 2>/dev/null")
                              .c_str()),
              0);
    const std::string whole = read_file(source);
    ASSERT_GT(whole.size(), 100000u);

    const int port = velkor::testing::refused_port();
    // The C++ "\\?" reaches lighttpd as "\?", a literal question mark, so
    // "/api/sounds/packs?page=1" plus any further parameters maps to /catalogue/page-1.json.
    write_file(
        dir.path() / "lighttpd.conf",
        "server.document-root = \"" + site.string() +
            "\"\n"
            "server.bind = \"127.0.0.1\"\nserver.port = " +
            std::to_string(port) +
            "\n"
            "server.modules = (\"mod_rewrite\")\n"
            "mimetype.assign = (\".json\" => \"application/json\", \".wav\" => \"audio/wav\")\n"
            "url.rewrite-once = (\n"
            "  \"^/api/sounds/packs\\?page=([0-9]+).*$\" => \"/catalogue/page-$1.json\",\n"
            "  \"^/api/sounds/packs/([^/?]+)$\" => \"/packs/$1.json\",\n"
            "  \"^/api/sounds/assets/([^/]+)/download$\" => \"/files/$1.wav\"\n)\n");
    QProcess server;
    // -D keeps lighttpd in the foreground, so this QProcess stays tied to the server itself and
    // terminate() reaches it.
    server.start("/usr/sbin/lighttpd",
                 {"-D", "-f", QString::fromStdString((dir.path() / "lighttpd.conf").string())});
    ASSERT_TRUE(server.waitForStarted());
    // Listening once a connection is accepted.
    for (;;) {
        QTcpSocket probe;
        probe.connectToHost("127.0.0.1", quint16(port));
        if (probe.waitForConnected(1000)) break;
        ASSERT_EQ(server.state(), QProcess::Running) << server.readAllStandardError().toStdString();
        std::this_thread::yield();
    }

    auto transport = std::make_shared<StudioSoundsNetworkTransport>();
    StudioSoundsCatalogClient client(transport,
                                     QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    auto all = client.allPacks(40);
    ASSERT_TRUE(all) << all.error().description();
    ASSERT_EQ(all->size(), 1u);
    EXPECT_TRUE((*all)[0].isFree);

    const fs::path vault = dir.path() / "vault";
    // The name is the slug folder, the sku, ".wav" and ".part". The bytes must be the start of the
    // served file, since the finished sound is compared with the whole of it.
    write_file(vault / "acid-loops/AL_Bass_01.wav.part", whole.substr(0, 70000));
    StudioSoundsDownloader downloader(transport, client);
    auto got = downloader.download("acid-loops", vault, std::string("k"), nullptr);
    ASSERT_TRUE(got) << got.error().description();
    ASSERT_EQ(got->outcomes.size(), 1u);
    EXPECT_EQ(got->outcomes[0].resumedFrom, 70000);  // the server's own 206
    // The size verified is that of the whole file, not of the tail fetched after byte 70000.
    EXPECT_EQ(got->outcomes[0].verification,
              StudioSoundsVerification::ok(std::int64_t(whole.size())));
    EXPECT_EQ(read_file(vault / "acid-loops/AL_Bass_01.wav"), whole);
    EXPECT_EQ(read_index(vault)->entries.at("acid-loops/AL_Bass_01.wav").key, "A min");
    EXPECT_EQ(got->summary(), "Got 1 sound from Acid Loops.");

    server.terminate();
    server.waitForFinished();
}

}  // namespace
}  // namespace velkor::studio::browser

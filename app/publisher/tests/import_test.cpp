// A published track brought back into the library: the site as a loopback
// TLS double (its certificate trusted by injection) serving audio and artwork
// by path, the real bridge over the scripted back-end double storing the
// file, and the library read back from its store and its file.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QSslCertificate>
#include <QTimeZone>

#include "publish_rig.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"
#include "velkor/testing/endpoint_double.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::testing;
using velkor::testing::EndpointDouble;
using velkor::testing::Reply;
using velkor::testing::status_reply;

namespace {

using Step = CatalogueImportState::Step;

// Scenario line for the back-end double: import_audio is answered by storing a wav, which the
// tests later find in the library as import_audio.wav, about 0.2 seconds long.
const char* const kStores = "on import_audio wav\n";
// Upper case matters here. Most checks compare it as a QUuid, but one searches the library's saved
// file for this exact text, so a lower-case spelling would not be found there.
const char* const kStudioId = "0F8FAD5B-D9CB-469F-A165-70867728950E";

// The bytes the site serves as audio: any bytes do, the back end converts them.
const std::string kAudioBytes(4096, 'a');

// Audio and artwork both go out as application/octet-stream, so the imports that complete show
// that neither download depends on a particular media type.
Reply ok(const std::string& body) {
    return status_reply(200, "OK", body, "application/octet-stream");
}

// Encodes a one-colour picture in memory, so that a test can serve the bytes and later compare
// them one for one with the stored file. JPEG is lossy: a decoded pixel is only near the colour
// asked for, so check it against a threshold.
QByteArray jpeg(QColor colour) {
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG");
    return bytes;
}

// The loopback site and the pipeline rig joined together. Members are built in the order they are
// declared, and that order is needed: the certificate is written into the folder, the site starts
// with the certificate, and the constructor then reads the site's address. Destruction runs in
// reverse, so the folder outlives the site that uses it.
struct ImportRig {
    QTemporaryDir certs;
    velkor::testing::TlsFiles tls = velkor::testing::make_certificate(certs.path().toStdString());
    EndpointDouble site{tls};
    PipelineRig rig;

    // Points the store at the loopback site before a test can start an import. The shared audio
    // folder is created because the back end stores its imports there, and the library starts
    // empty so that a test can count the tracks an import adds.
    explicit ImportRig(const std::string& scenario = kStores) : rig(scenario) {
        const QUrl base(QString::fromStdString(site.base_url()));
        // The same loopback address fills both address fields, and the double's own certificate
        // comes with them, since no system authority vouches for it.
        PublisherConfig c{base, base, QSslCertificate::fromPath(QString::fromStdString(tls.cert))};
        rig.store->setConfigForTesting(c);
        QDir().mkpath(library::FileStore::shared().audioDirectory());
        rig.setLibrary({});
    }
    std::string url(const std::string& path) const { return site.base_url() + path; }
    // The id is also part of the audio address, so the default one asks for /audio/site-7.m4a, the
    // path the tests script. Fields not set here keep their defaults, and tests that need artwork
    // or a date add them.
    CatalogueTrack track(const std::string& id = "site-7") const {
        CatalogueTrack t;
        t.trackId = id;
        t.title = "Night Drive";
        t.audioUrl = url("/audio/" + id + ".m4a");
        t.studioTrackId = kStudioId;
        return t;
    }
    // Only starts the import. The returned future finishes when the import ends, whether it
    // completes, fails or is skipped, so tests await it and then read state().
    QFuture<void> start(const CatalogueTrack& t) {
        return rig.store->importCatalogueTrack(t, rig.vm.get(), &rig.lib);
    }
    // Returns a copy, so a value taken earlier stays as it was when the store's map changes. No
    // value means the map has no entry for the id, which the tests keep apart from an entry that
    // is idle.
    std::optional<CatalogueImportState> state(const std::string& id = "site-7") const {
        const auto& s = rig.store->importStates();
        const auto it = s.find(id);
        if (it == s.end()) return std::nullopt;
        return it->second;
    }
    // Every file under the private temporary folder.
    QStringList temporaryFiles() const {
        // An absent folder gives an empty list, the same result as a folder with no files. The
        // iterator does not go into subfolders.
        QStringList out;
        if (const auto dir = PublisherStore::temporaryFolder())
            for (QDirIterator it(*dir, QDir::Files); it.hasNext();)
                out << QFileInfo(it.next()).fileName();
        return out;
    }
};

// The texts in parentheses are no real messages. They let a failed comparison show whether the
// track had no state at all or a state other than failed.
std::string failedWith(const std::optional<CatalogueImportState>& s) {
    if (!s) return "(none)";
    if (const auto* f = std::get_if<CatalogueImportState::Failed>(&s->value)) return f->message;
    return "(not failed)";
}

}  // namespace

// An import runs from no entry, idle or failed; the other states block it. The library is empty in
// each case, so the "already exists" case is stopped by the recorded state alone, not by a
// matching track.
TEST(CatalogueImport, WhichStatesLetAnImportRun) {
    struct Case {
        const char* name;
        std::optional<CatalogueImportState> before;
        bool runs;
    };
    const std::vector<Case> cases = {
        {"no entry", std::nullopt, true},
        {"idle", CatalogueImportState{Step::idle}, true},
        {"failed", CatalogueImportState{CatalogueImportState::Failed{"Download failed (HTTP 500)"}},
         true},
        {"already exists",
         CatalogueImportState{CatalogueImportState::AlreadyExists{QUuid(kStudioId), true}}, false},
        {"downloading", CatalogueImportState{Step::downloading}, false},
        {"converting", CatalogueImportState{Step::converting}, false},
        {"importing", CatalogueImportState{Step::importing}, false},
        {"completed", CatalogueImportState{Step::completed}, false},
    };
    for (const Case& c : cases) {
        ImportRig r;
        // Scripted for the blocked cases too: an import that wrongly ran would then complete and
        // show up in the request count and in the library.
        r.site.script("/audio/site-7.m4a", {ok(kAudioBytes)});
        if (c.before) r.rig.store->setImportStatesForTesting({{"site-7", *c.before}});
        // The length of the log before the import. In a blocked case the expected log is the first
        // this many lines plus the skip line, so one further line makes the comparison fail.
        const std::size_t lines = r.rig.log.lines().size();
        await(r.start(r.track()));
        EXPECT_EQ(r.site.requests().size(), c.runs ? 1u : 0u) << c.name;
        if (c.runs) {
            EXPECT_EQ(r.state(), CatalogueImportState{Step::completed}) << c.name;
        } else {
            // A skipped import leaves the entry exactly as it was, so the state of the import that
            // is really running is not overwritten.
            EXPECT_EQ(r.state(), c.before) << c.name;
            EXPECT_EQ(r.rig.log.lines(),
                      [&] {
                          auto l = r.rig.log.lines();
                          l.resize(lines);
                          l.push_back("[INFO] Skipping catalogue import of Night Drive \u2014 "
                                      "already in the library, or already importing");
                          return l;
                      }())
                << c.name << ": the line and nothing else";
            EXPECT_TRUE(r.rig.lib.tracks().empty()) << c.name;
        }
    }
}

TEST(CatalogueImport, ASecondImportWhileTheFirstDownloadsIsSkipped) {
    ImportRig r;
    Reply held = ok(kAudioBytes);
    // The site takes the request but keeps its answer back until release(), which holds the first
    // import in its download for as long as the test needs.
    held.held = true;
    r.site.script("/audio/site-7.m4a", {held});
    QFuture<void> first = r.start(r.track());
    // No event loop has run since the call, so the state is set before importCatalogueTrack
    // returns. That is what lets a second call made straight afterwards see the first.
    EXPECT_EQ(r.state(), CatalogueImportState{Step::downloading});
    // This future has to finish while the first download is still held; if the second call joined
    // the first, the test would stop here.
    await(r.start(r.track()));
    EXPECT_TRUE(r.rig.logged("[INFO] Skipping catalogue import of Night Drive"));
    r.site.release();
    await(first);
    EXPECT_EQ(r.site.requests().size(), 1u);
    EXPECT_EQ(r.rig.lib.tracks().size(), 1u);
}

TEST(CatalogueImport, EachFailureAndWhatItLeaves) {
    Reply cut = ok(kAudioBytes);
    // The first piece is 1000 of the 4096 bytes, and the connection closes after that one piece,
    // so the body ends 3096 bytes short.
    cut.pieces = {kAudioBytes.substr(0, 1000), kAudioBytes.substr(1000)};
    cut.close_after = 1;
    Reply toHttp;  // a redirect from https to http is never followed
    toHttp.head = "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:9/a.m4a\r\n"
                  "Content-Length: 0\r\n\r\n";
    // The store puts its own prefix before the bridge's wording: code -1 and this message become
    // "Conversion failed: Server error (-1): ffmpeg missing".
    const std::string backendError =
        "on import_audio error {\"code\":-1,\"message\":\"ffmpeg missing\"}\n";
    struct Case {
        const char* name;
        std::function<void(CatalogueTrack&)> shape;
        std::optional<Reply> audio;
        std::string scenario;
        std::string message;  // the failure's message, or its start when it ends in "…"
        bool asked;           // the site saw a request
    };
    // The first four cases are refused before a request is made, so their asked is false. The
    // others reach the site. An answer of 204 fails although it is a success code, since it brings
    // no audio.
    const std::vector<Case> cases = {
        {"no audio address", [](auto& t) { t.audioUrl = ""; }, std::nullopt, kStores,
         "No audio URL available", false},
        {"a local file as audio address", [](auto& t) { t.audioUrl = "file:///etc/hostname"; },
         std::nullopt, kStores, "No audio URL available", false},
        {"a resource as audio address", [](auto& t) { t.audioUrl = "qrc:/x.m4a"; }, std::nullopt,
         kStores, "No audio URL available", false},
        {"an id that is not a plain name",
         [](auto& t) {
             // Only the id changes: the audio address was already built from site-7 and stays
             // good, so the refusal can come from nothing but the id.
             t.trackId = "../x";
         },
         std::nullopt, kStores,
         "Download failed: the site gave this track an id that is not a plain file name", false},
        {"404", [](auto&) {}, status_reply(404, "Not Found", "gone"), kStores,
         "Download failed (HTTP 404)", true},
        {"204", [](auto&) {}, status_reply(204, "No Content", ""), kStores,
         "Download failed (HTTP 204)", true},
        {"cut mid-body", [](auto&) {}, cut, kStores, "Download failed: \u2026", true},
        {"a redirect to http", [](auto&) {}, toHttp, kStores, "Download failed: \u2026", true},
        {"the back end fails", [](auto&) {}, ok(kAudioBytes), backendError,
         "Conversion failed: Server error (-1): ffmpeg missing", true},
    };
    for (const Case& c : cases) {
        ImportRig r(c.scenario);
        CatalogueTrack t = r.track();
        c.shape(t);
        // Cases without a reply leave the path unscripted, because they are expected to end before
        // the site is asked.
        if (c.audio) r.site.script("/audio/site-7.m4a", {*c.audio});
        await(r.start(t));
        // Looked up under the shaped id, because the failure is recorded under whatever id the
        // track carries, "../x" included.
        const std::string got = failedWith(r.state(t.trackId));
        const std::string want = c.message;
        // The ellipsis takes three bytes in UTF-8. Cutting them off leaves "Download failed: " as
        // the start to look for; what follows is the network layer's own wording and is not fixed
        // here.
        if (want.ends_with("\u2026"))
            EXPECT_EQ(got.rfind(want.substr(0, want.size() - 3), 0), 0u) << c.name << ": " << got;
        else
            EXPECT_EQ(got, want) << c.name;
        EXPECT_EQ(!r.site.requests().empty(), c.asked) << c.name;
        // The download is kept in a temporary file until the back end has converted it, so this
        // also covers the last case, where the file was complete and only the conversion failed.
        EXPECT_TRUE(r.temporaryFiles().isEmpty()) << c.name << ": " << r.temporaryFiles().join(',').toStdString();
        EXPECT_TRUE(r.rig.lib.tracks().empty()) << c.name;
        EXPECT_TRUE(QDir(r.rig.files.artworkDirectory()).entryList(QDir::Files).isEmpty()) << c.name;
        // One level above the artwork folder is where "../x" would lead if it were used as a
        // relative path.
        EXPECT_FALSE(QFileInfo::exists(r.rig.files.artworkDirectory() + "/../x.jpg")) << c.name;
    }
}

TEST(CatalogueImport, AStalledDownloadEndsOnTheStoresClockAndAnImportAfterAFailureStartsOver) {
    ImportRig r;
    Reply held = ok(kAudioBytes);
    held.held = true;
    // Replies are used in order: the first import gets the held one, the second import the
    // complete one.
    r.site.script("/audio/site-7.m4a", {held, ok(kAudioBytes)});
    QFuture<void> stalled = r.start(r.track());
    // The clock may only move once the download is under way. Moved earlier, the advance could
    // pass before the stall is being timed, and the import would then wait for time that no longer
    // comes.
    ASSERT_TRUE(bt::wait_until([&] { return r.site.requests().size() == 1; }));
    r.rig.clock.advance(PublisherStore::kDownloadStall + 1);
    await(stalled);
    EXPECT_EQ(failedWith(r.state()).rfind("Download failed: ", 0), 0u) << failedWith(r.state());
    // Lets go of the first request's answer before the second import, which is allowed to run
    // because the first ended as failed.
    r.site.release();
    await(r.start(r.track()));
    EXPECT_EQ(r.state(), CatalogueImportState{Step::completed});
    EXPECT_EQ(r.site.requests().size(), 2u);
}

TEST(CatalogueImport, ASuccessfulImportMakesTheLibraryTrack) {
    ImportRig r;
    const QString artPath = r.rig.files.artworkDirectory() + "/catalogue-site-7.jpg";
    // An earlier picture of that name, decoded and cached before the import.
    QDir().mkpath(r.rig.files.artworkDirectory());
    {
        QFile old(artPath);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(jpeg(Qt::red));
    }
    // Decoding the red picture puts it in the cache under this path. The import writes to the same
    // path, so unless the cached entry is dropped the later read would still give red.
    ASSERT_TRUE(library::artwork::ArtworkDecodeCache::image(artPath).has_value());
    const QByteArray blue = jpeg(Qt::blue);
    r.site.script("/audio/site-7.m4a", {ok(kAudioBytes)});
    r.site.script("/art/site-7.jpg", {ok(blue.toStdString())});
    CatalogueTrack t = r.track();
    t.artworkUrl = r.url("/art/site-7.jpg");
    t.publishedAt = QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());
    t.bpm = "120";
    t.musicalKey = "A minor";
    t.artist = "Ada";
    t.genre = "Synthwave";
    t.lyrics = "la la";
    t.album = "Blue";
    t.mood = "calm";
    // Zero counts as no stated duration, so the import measures the stored file instead. A stated
    // one, such as 215 in the next test, is kept as given.
    t.duration = 0;
    std::vector<std::string> steps;
    // Reads the state at each change signal, so a short-lived step is recorded too. Failed and
    // AlreadyExists are not a Step and would leave a gap in the list.
    QObject::connect(r.rig.store.get(), &PublisherStore::importStatesChanged, [&] {
        const auto s = r.state();
        if (s)
            if (const auto* step = std::get_if<Step>(&s->value)) steps.push_back(std::to_string(int(*step)));
    });
    await(r.start(t));
    // These are the numeric values of Step, so reordering its enumerators changes what is expected
    // here. A change signalled twice for one step would also show, as a repeated number.
    EXPECT_EQ(steps, (std::vector<std::string>{"1", "2", "3", "4"}))
        << "downloading, converting, importing, completed";
    ASSERT_EQ(r.rig.lib.tracks().size(), 1u);
    const library::Track& got = r.rig.lib.tracks()[0];
    // The library track takes over the studio id. That link is how a later import finds out that
    // the library already holds the track.
    EXPECT_EQ(got.id, QUuid(kStudioId));
    EXPECT_EQ(got.title, "Night Drive");
    EXPECT_EQ(got.caption, "");
    EXPECT_EQ(got.audioFileName, "import_audio.wav");
    EXPECT_EQ(got.createdAt, library::LibraryDate::fromDateTime(*t.publishedAt));
    EXPECT_NEAR(got.duration, 0.2, 0.01) << "measured from the stored file";
    EXPECT_EQ(got.rating, 0);
    EXPECT_EQ(got.bpm, 120.0);
    EXPECT_EQ(got.key, "A minor");
    EXPECT_EQ(got.artist, "Ada");
    EXPECT_EQ(got.genre, "Synthwave");
    EXPECT_EQ(got.lyrics, "la la");
    EXPECT_FALSE(got.album.has_value()) << "the album is not carried over";
    EXPECT_FALSE(got.mood.has_value());
    EXPECT_EQ(got.customArtworkFileName, "catalogue-site-7.jpg");
    QFile art(artPath);
    ASSERT_TRUE(art.open(QIODevice::ReadOnly));
    // Equal byte for byte: the artwork is stored as the site sent it, not decoded and encoded
    // again.
    EXPECT_EQ(art.readAll(), blue);
    const auto shown = library::artwork::ArtworkDecodeCache::image(artPath);
    ASSERT_TRUE(shown.has_value());
    // The red picture would give a blue value near 0 here, while the new one gives nearly 255 with
    // a small JPEG error, so 200 separates the two clearly.
    EXPECT_GT(QColor(shown->pixel(4, 4)).blue(), 200) << "decoded afresh";
    EXPECT_TRUE(r.rig.logged("[INFO] Imported catalogue track Night Drive -> import_audio.wav"));
    EXPECT_TRUE(r.temporaryFiles().isEmpty());
    // The import sent the temporary file, from the private folder.
    const auto asked = r.rig.paramsOfAll("import_audio");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].value("file_path", ""),
              (*PublisherStore::temporaryFolder() + "/catalogue-import-site-7.m4a").toStdString());
    // Covers the audio and the artwork request alike: neither carries the sign-in to the address
    // that the track names.
    for (const auto& req : r.site.requests())
        EXPECT_FALSE(req.headers.contains("authorization")) << req.target;
    // Saved in the library's file.
    r.rig.clock.advance(5);
    r.rig.lib.waitForSaves();
    QFile json(r.rig.files.libraryURL());
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    EXPECT_NE(json.readAll().indexOf(kStudioId), -1);
}

// Each case changes one thing about the track and checks the library entry made from it. An odd
// optional field costs only that field: every import here still completes.
TEST(CatalogueImport, FieldsFromTheSiteAsTheyRead) {
    struct Case {
        const char* name;
        std::function<void(CatalogueTrack&)> shape;
        std::function<void(const library::Track&, const CatalogueTrack&)> check;
    };
    // The tempo is taken only when the whole text is a number: "120" gives 120, while "120bpm", "
    // 120" and an empty text give no value rather than a guess or a zero.
    const std::vector<Case> cases = {
        {"bpm 120bpm", [](auto& t) { t.bpm = "120bpm"; },
         [](auto& l, auto&) { EXPECT_FALSE(l.bpm.has_value()); }},
        {"bpm with a space before", [](auto& t) { t.bpm = " 120"; },
         [](auto& l, auto&) { EXPECT_FALSE(l.bpm.has_value()); }},
        {"bpm empty", [](auto& t) { t.bpm = ""; },
         [](auto& l, auto&) { EXPECT_FALSE(l.bpm.has_value()); }},
        {"a studio id that is not UUID text", [](auto& t) { t.studioTrackId = "{" + std::string(kStudioId) + "}"; },
         [](auto& l, auto&) {
             // QUuid by itself accepts text in braces, so the import has to judge the text before
             // parsing it. This id is turned down and the track gets a fresh one, which must not
             // be null.
             EXPECT_NE(l.id, QUuid(kStudioId));
             EXPECT_FALSE(l.id.isNull());
         }},
        {"no studio id", [](auto& t) { t.studioTrackId = ""; },
         [](auto& l, auto&) { EXPECT_FALSE(l.id.isNull()); }},
        {"no publishing date, a stated duration, empty texts",
         [](auto& t) { t.duration = 215; },
         [](auto& l, auto&) {
             // Without a publishing date the import time is used. The 600 seconds leave room for a
             // slow test run.
             EXPECT_LT(std::abs(l.createdAt.secondsSinceReferenceDate -
                                library::LibraryDate::now().secondsSinceReferenceDate),
                       600);
             EXPECT_EQ(l.duration, 215);
             // Texts that are empty on the site arrive as absent values, not as empty strings.
             EXPECT_FALSE(l.key || l.artist || l.genre || l.lyrics || l.customArtworkFileName);
         }},
        {"audio without a Content-Length", [](auto&) {},
         [](auto& l, auto&) { EXPECT_EQ(l.audioFileName, "import_audio.wav"); }},
        {"artwork 500", [&](auto& t) { t.artworkUrl = "/art/500"; },
         [](auto& l, auto&) { EXPECT_FALSE(l.customArtworkFileName.has_value()); }},
        {"artwork from a local file", [](auto& t) { t.artworkUrl = "file:///etc/hostname"; },
         [](auto& l, auto&) { EXPECT_FALSE(l.customArtworkFileName.has_value()); }},
    };
    Reply unsized;  // no Content-Length: the body ends with the connection
    unsized.head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    unsized.pieces = {kAudioBytes};
    // Closing after the only piece is a proper end here, because no length was promised. The cut
    // reply in the failure test closes early in the same way but fails, as its body is short.
    unsized.close_after = 1;
    for (const Case& c : cases) {
        ImportRig r;
        // The unsized reply is chosen by the case's name, so the text here and in the table must
        // stay identical.
        r.site.script("/audio/site-7.m4a", {std::string(c.name) == "audio without a Content-Length" ? unsized : ok(kAudioBytes)});
        r.site.script("/art/500", {status_reply(500, "Server Error", "no")});
        CatalogueTrack t = r.track();
        c.shape(t);
        // The table is built before the site exists, so its cases can only give a path, which is
        // completed here. An address starting with "file:" does not begin with a slash and is
        // passed on untouched.
        if (t.artworkUrl.starts_with("/")) t.artworkUrl = r.url(t.artworkUrl);
        await(r.start(t));
        EXPECT_EQ(r.state(), CatalogueImportState{Step::completed}) << c.name;
        ASSERT_EQ(r.rig.lib.tracks().size(), 1u) << c.name;
        SCOPED_TRACE(c.name);
        c.check(r.rig.lib.tracks()[0], t);
        // Also holds for the two artwork cases: missing artwork is not logged as an error and does
        // not stop the import.
        EXPECT_TRUE(r.rig.log.count("[ERROR]") == 0) << c.name;
    }
}

TEST(CatalogueImport, ATrackTheLibraryHoldsIsMarkedNotImportedAgain) {
    ImportRig r;
    library::Track held;
    // The match is made by this id. Title and file name differ from the published track on
    // purpose, so neither can be the reason it is found.
    held.id = QUuid(kStudioId);
    held.title = "Night Drive (mine)";
    held.audioFileName = "mine.wav";
    r.rig.setLibrary({held});
    await(r.start(r.track()));
    EXPECT_EQ(r.state(),
              (CatalogueImportState{CatalogueImportState::AlreadyExists{QUuid(kStudioId), true}}));
    EXPECT_TRUE(r.rig.logged("[INFO] Skipping catalogue import of Night Drive"));
    EXPECT_TRUE(r.site.requests().empty());
    // The held track keeps its own title and file; nothing from the site is merged into it.
    EXPECT_EQ(r.rig.lib.tracks(), std::vector<library::Track>{held});
}

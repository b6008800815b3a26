// The detail sheet's Lumbrel probe and generation through the real bridge
// over the back-end double (virtual time for the probe's stall): what is
// sent, where the picture lands, and every failure's line.
#include <gtest/gtest.h>

#include <QImage>
#include <QQmlContext>
#include <QQmlProperty>
#include <nlohmann/json.hpp>

#include <mutex>

#include "backend_rig.hpp"
#include "library_files_rig.hpp"
#include "sheets_qml_rig.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/backend/download_manager.hpp"
#include "velkor/engine_client/uuid.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"
#include "velkor/library/dialogs/track_detail_presenter.hpp"

namespace velkor::library::dialogs {
namespace {

namespace bt = velkor::backend::testing;

// The real bridge over the double playing the scenario.
struct LumbrelRig {
    // The members are destroyed in reverse order, so the sheet goes before the store and the
    // bridge it points at, and the bridge goes before the clock, the toasts and the download
    // manager that it was given by pointer. Keep that order when adding a member.
    bt::DoubleRig fake;
    QTemporaryDir home;
    foundation::VirtualScheduler clock;
    foundation::ToastManager toasts{foundation::random_uuid_source(), &clock};
    std::unique_ptr<backend::DownloadManager> downloads;
    std::unique_ptr<backend::BackendViewModel> vm;
    library_files_rig::LibraryRig library;
    TrackDetailPresenter sheet;
    Track track = library_files_rig::record("Night Drive", "Night Drive.wav");

    // The lambda captures `this`, so a rig has to stay where it was built; the QML test below
    // therefore builds its own in place with emplace. The scenario text goes straight to the
    // double, and the sheet gets its stores last, once a client exists for it to ask.
    explicit LumbrelRig(const std::string& scenario) : fake(scenario) {
        downloads = std::make_unique<backend::DownloadManager>(home.path().toStdString(), &clock);
        backend::BackendHost host = backend::BackendHost::system();
        // Two names are answered and anything else reads as unset, so the bridge starts the
        // double's Python on the fixture project whatever the machine's own environment holds.
        host.env = [this](std::string_view n) -> std::optional<std::string> {
            if (n == "VELKOR_PYTHON") return fake.python();
            if (n == "VELKOR_PYTHON_PROJECT_DIR")
                return std::string(VELKOR_BACKEND_FIXTURES) + "/python";
            return std::nullopt;
        };
        host.home = home.path().toStdString();
        vm = std::make_unique<backend::BackendViewModel>(
            backend::BackendViewModel::Seams{host, &clock, &toasts, downloads.get()});
        vm->start({});
        // EXPECT rather than ASSERT, because a constructor cannot use gtest's fatal assertions. A
        // back end that never comes up is recorded here and the test body still runs.
        EXPECT_TRUE(bt::wait_until([&] { return vm->hasClient(); }));
        library.start({track});
        // No publisher store is given, since nothing in these tests publishes.
        sheet.setStores(&library.store, vm.get(), nullptr);
    }
    // Parses what the double has read so far, one JSON object per line and in order of arrival. It
    // starts afresh on each call, so a later call also sees later requests; a malformed line
    // throws and fails the test.
    std::vector<nlohmann::json> requests() const {
        std::vector<nlohmann::json> out;
        for (const auto& l : fake.input())
            out.push_back(nlohmann::json::parse(l));
        return out;
    }
    // Gives the parameters of the first request with this method, however many followed. A null
    // value comes back both when no such request was sent and when it carried no parameters.
    nlohmann::json paramsOf(const std::string& method) const {
        for (const auto& r : requests())
            if (r.value("method", "") == method) return r.value("params", nlohmann::json());
        return {};
    }
    // Builds the path without looking whether the file exists; callers check that themselves.
    QString art(const std::string& name) const {
        return library.files.artworkDirectory() + "/" + QString::fromStdString(name);
    }
};

// Writes one flat colour, so that a single pixel later tells which file was copied. The format is
// named outright because one caller's path has no extension to take it from, and PNG is lossless,
// so colours compare exactly.
std::string png_at(const QString& path, QColor colour) {
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(colour);
    EXPECT_TRUE(img.save(path, "PNG"));
    return path.toStdString();
}

// Each case gets a fresh rig, so no availability carries over from the case before. Presenting the
// track is what sends the probe.
TEST(TrackDetailLumbrelBridge, TheProbeSetsAvailabilityAndAnyFailureCountsAsNotRunning) {
    struct Case {
        const char* what;
        std::string scenario;
        bool available;
        // Set for the case where the double never answers, so that the test moves the virtual
        // clock instead of waiting for a reply.
        bool stall = false;
    };
    const std::vector<Case> table{
        {"available", R"(on lumbrel_health result {"available":true,"version":"1.2"})", true},
        {"unavailable", R"(on lumbrel_health result {"available":false})", false},
        {"an error", R"(on lumbrel_health error {"code":-32000,"message":"down"})", false},
        {"a stall past 10 s", "on lumbrel_health silent", false, true},
    };
    for (const Case& c : table) {
        LumbrelRig r(c.scenario + "\n");
        r.sheet.present(r.track);
        // The request must have reached the double before the clock moves, or the ten seconds
        // could pass with no probe under way.
        ASSERT_TRUE(bt::wait_until([&] { return !r.fake.input().empty(); })) << c.what;
        if (c.stall) {
            // The two steps cross the limit: 9.9 s is still short of ten, and 0.2 more makes 10.1.
            r.clock.advance(9.9);
            QCoreApplication::processEvents();
            EXPECT_FALSE(r.sheet.lumbrelAvailable());
            r.clock.advance(0.2);
        }
        // The answer may already have come in while the request was awaited.
        if (c.available)
            ASSERT_TRUE(bt::wait_until([&] { return r.sheet.lumbrelAvailable(); })) << c.what;
        // An outcome of false gives no change to wait for, so a fixed number of event rounds lets
        // a late answer arrive before the value is checked.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(r.sheet.lumbrelAvailable(), c.available) << c.what;
    }
}

// Runs three generations on one sheet, each taking the next queued reply. All three pictures land
// under the same file name, so the colours show which one is there.
TEST(TrackDetailLumbrelBridge, AGenerationStoresThePictureUnderTheTracksName) {
    QTemporaryDir out;
    const std::string first = png_at(out.path() + "/painted.png", Qt::red);
    const std::string bare = png_at(out.path() + "/painted_no_ext", Qt::blue);
    const std::string second = png_at(out.path() + "/again.png", Qt::yellow);
    // The replies name the picture under two different keys, `local_path` and `image_path`, and
    // both have to be understood.
    LumbrelRig r("on lumbrel_health result {\"available\":true}\n"
                 "on generate_track_artwork next {\"local_path\":\"" + first + "\"}\n"
                 "on generate_track_artwork next {\"image_path\":\"" + bare + "\"}\n"
                 "on generate_track_artwork next {\"local_path\":\"" + second + "\"}\n");
    r.sheet.present(r.track);
    ASSERT_TRUE(bt::wait_until([&] { return r.sheet.lumbrelAvailable(); }));
    // The stored name is built from the track's id in upper case without braces, and not from its
    // title.
    const std::string base =
        "track-" + r.track.id.toString(QUuid::WithoutBraces).toUpper().toStdString();

    r.sheet.generateWithLumbrel();
    // The flag is already up when the call returns, before any event is processed; that is what
    // makes the second call below do nothing.
    EXPECT_TRUE(r.sheet.isGeneratingArtwork());
    r.sheet.generateWithLumbrel();  // disabled while it runs: nothing more sent
    ASSERT_TRUE(bt::wait_until([&] { return !r.sheet.isGeneratingArtwork(); }));
    EXPECT_EQ(r.sheet.editedTrack().customArtworkFileName, base + ".png");
    ASSERT_TRUE(QFileInfo::exists(r.art(base + ".png")));
    // Sent: artist "" when absent, no album, genre or prompt.
    const nlohmann::json sent = r.paramsOf("generate_track_artwork");
    // "track-" is six characters long, so substr(6) leaves the bare id. The whole object is
    // compared, so an extra key such as an album would fail as surely as a wrong title.
    EXPECT_EQ(sent, nlohmann::json::parse(
                        "{\"track_id\":\"" + base.substr(6) +
                        "\",\"title\":\"Night Drive\",\"artist\":\"\"}"))
        << sent.dump();
    // The library is not told until Save.
    EXPECT_EQ(r.library.store.tracks().front().customArtworkFileName, std::nullopt);

    // A picture without an extension: ".png".
    r.sheet.generateWithLumbrel();
    ASSERT_TRUE(bt::wait_until([&] { return !r.sheet.isGeneratingArtwork(); }));
    EXPECT_EQ(r.sheet.editedTrack().customArtworkFileName, base + ".png");
    // This read also puts the blue picture in the decode cache under this path, which sets up the
    // replacement check further down.
    const auto shown = artwork::ArtworkDecodeCache::image(r.art(base + ".png"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixelColor(5, 5), QColor(Qt::blue));

    // A second picture of the same name replaces the first, decoded anew.
    r.sheet.generateWithLumbrel();
    ASSERT_TRUE(bt::wait_until([&] { return !r.sheet.isGeneratingArtwork(); }));
    // The path is the same as in the last read, so an entry kept by path alone would still give
    // blue here.
    const auto again = artwork::ArtworkDecodeCache::image(r.art(base + ".png"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pixelColor(5, 5), QColor(Qt::yellow));
    int sends = 0;
    // Generation was called four times, but the second call came while the first was running, so
    // three requests are expected.
    for (const auto& q : r.requests())
        sends += q.value("method", "") == "generate_track_artwork";
    EXPECT_EQ(sends, 3);
}

// Every case starts from a track that already has a custom picture, and runs one generation that
// yields none.
TEST(TrackDetailLumbrelBridge, FailuresLogTheirLineAndKeepTheEarlierArtwork) {
    struct Case {
        const char* what;
        // Follows the method name in the scenario line, so it has to begin with the double's own
        // verb, `result` or `error`.
        std::string reply;
        std::string line;  // how the line begins; empty: no line
    };
    const std::vector<Case> table{
        {"an error member", R"(result {"error":"service down"})",
         "[ERROR] Lumbrel generation failed: "},
        {"an error reply", R"(error {"code":-32000,"message":"boom"})",
         "[ERROR] Lumbrel generation failed: "},
        {"no picture", "result {}", ""},
        {"a picture that is not there", R"(result {"local_path":"/nonexistent/x.png"})",
         "[ERROR] Lumbrel artwork copy failed: "},
    };
    for (const Case& c : table) {
        LumbrelRig r("on lumbrel_health result {\"available\":true}\n"
                     "on generate_track_artwork " + c.reply + "\n");
        Track t = r.track;
        // The name alone matters here; no file is made for it, as the check is that the field
        // survives the failure.
        t.customArtworkFileName = "earlier.jpg";
        r.sheet.present(t);
        ASSERT_TRUE(bt::wait_until([&] { return r.sheet.lumbrelAvailable(); })) << c.what;
        // Capture starts after the probe has answered, so that lines logged during start-up do not
        // enter the count.
        bt::LogCapture log;
        r.sheet.generateWithLumbrel();
        ASSERT_TRUE(bt::wait_until([&] { return !r.sheet.isGeneratingArtwork(); })) << c.what;
        EXPECT_EQ(r.sheet.editedTrack().customArtworkFileName, "earlier.jpg") << c.what;
        const auto lines = log.lines();
        // A reply that succeeds but names no picture ends the generation silently, without a log
        // line.
        if (c.line.empty()) {
            EXPECT_TRUE(lines.empty()) << c.what;
        } else {
            // One failure gives exactly one line. Its beginning alone is compared, because the
            // rest depends on the error.
            ASSERT_EQ(lines.size(), 1u) << c.what;
            EXPECT_TRUE(lines[0].starts_with(c.line)) << lines[0];
        }
        // The button is usable again.
        EXPECT_TRUE(r.sheet.lumbrelAvailable());
    }
}

// Uses a sheet of its own in place of the rig's, so that it can be destroyed while the rig's
// bridge and library live on.
TEST(TrackDetailLumbrelBridge, AGenerationOutlivingItsSheetStillCopiesItsPicture) {
    QTemporaryDir out;
    const std::string pic = png_at(out.path() + "/late.png", Qt::red);
    LumbrelRig r("on lumbrel_health result {\"available\":true}\n"
                 "on generate_track_artwork result {\"local_path\":\"" + pic + "\"}\n");
    auto sheet = std::make_unique<TrackDetailPresenter>();
    sheet->setStores(&r.library.store, r.vm.get(), nullptr);
    sheet->present(r.track);
    ASSERT_TRUE(bt::wait_until([&] { return sheet->lumbrelAvailable(); }));
    sheet->generateWithLumbrel();
    // The test runs no events between the request and this reset, so the answer finds the sheet
    // gone.
    sheet.reset();
    const std::string name =
        "track-" + r.track.id.toString(QUuid::WithoutBraces).toUpper().toStdString() + ".png";
    // With the sheet gone there is no flag left to watch, so the file itself is the sign that the
    // copy was made.
    ASSERT_TRUE(bt::wait_until([&] { return QFileInfo::exists(r.art(name)); }));
    // The picture is on disk but the library's record does not name it, as nobody pressed Save.
    EXPECT_EQ(r.library.store.tracks().front().customArtworkFileName, std::nullopt);
}

// The sheet offscreen over the real bridge, the generation's answer held
// until the test lets it go.
class TrackDetailLumbrelQml : public sheets_qml_rig::SheetsQml {
  protected:
    // Holds the picture that the double's reply points to, so it has to last until the copy is
    // done.
    QTemporaryDir out;
    // Optional because the scenario contains the picture's path, which is not known before the
    // test body runs.
    std::optional<LumbrelRig> r;  // outlives the window, which TearDown closes
};

TEST_F(TrackDetailLumbrelQml, WhileGeneratingTheButtonSpinsAndIsDisabledThenThePictureShows) {
    const std::string pic = png_at(out.path() + "/painted.png", Qt::red);
    // `hold` keeps the generation's reply back, which leaves time to inspect the button while the
    // generation runs.
    r.emplace("on lumbrel_health result {\"available\":true}\n"
              "on generate_track_artwork result {\"local_path\":\"" + pic + "\"}\n"
              "on generate_track_artwork hold\n");
    r->sheet.present(r->track);
    ASSERT_TRUE(show("required property TrackDetailPresenter presenter\n"
                     "TrackDetailView { id: s; presenter: win.presenter }\n"
                     "Component.onCompleted: s.open()\n",
                     {{"presenter", QVariant::fromValue(&r->sheet)}}));
    // The button is looked up anew on each turn, since it may not exist until the sheet has
    // opened, and it stays disabled until the probe answers.
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] {
        QQuickItem* b = item("lumbrelButton");
        return b && b->isEnabled();
    }));
    // The same pointer is used after the generation too, so the button must change its state in
    // place and not be rebuilt.
    QQuickItem* button = item("lumbrelButton");
    EXPECT_EQ(button->property("text").toString(), "Generate with Lumbrel");
    EXPECT_FALSE(item("lumbrelSpinner")) << "no spinner before a generation";

    click(button);
    ASSERT_TRUE(r->sheet.isGeneratingArtwork());
    QQuickItem* spinner = item("lumbrelSpinner");
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->property("running").toBool());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->property("text").toString(), "");
    // The spinner sits inside its button.
    const QRectF onButton = spinner->mapRectToItem(button, spinner->boundingRect());
    EXPECT_TRUE(button->boundingRect().contains(onButton));

    // Releases the held reply by a further request over the same bridge. The checks on the running
    // state have to come before this.
    auto released = r->vm->call("__release", std::nullopt, 30);
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return !r->sheet.isGeneratingArtwork(); }));
    // Waited for separately, because the spinner's item may go a little later than the flag that
    // drives it.
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return item("lumbrelSpinner") == nullptr; }));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->property("text").toString(), "Generate with Lumbrel");
    QQuickItem* art = item("detailArtwork");
    ASSERT_TRUE(art);
    // Accessible.name is an attached property, which plain property() does not reach; QQmlProperty
    // resolves it through the item's own context.
    EXPECT_EQ(QQmlProperty(art, "Accessible.name", qmlContext(art)).read().toString(),
              "Custom artwork for Night Drive");
}

}  // namespace
}  // namespace velkor::library::dialogs

// Extract results as a stem session: the plan by table (names, labels, the
// source track and title, the versions left out), then the workspace's
// hand-off over the real library store, coordinator and toast manager with
// sox-made stem files: the stored session with its copies, the success toast
// and the Stems tab; with no readable file, the error toast, the log line and
// no change.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "library_query_rig.hpp"
#include "velkor/create/enhanced_studio_presenter.hpp"
#include "velkor/create/extract_stem_session.hpp"
#include "velkor/engine_client/uuid.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/handoff/studio_coordinator.hpp"

using namespace velkor;
using namespace velkor::create;

namespace extract_session_test {

using generation::params::Variant;
using S = generation::params::VariantStatus;
using library_query_rig::rec;

// Builds a version from its label: "A" gives the id "vA", the label "A" and the title "Version A".
// The title is what a stem is named by when no stems were asked for. The braces fill the fields by
// position, so their order must follow the declaration of Variant.
Variant version(const char* label, S status, std::optional<std::string> path) {
    return Variant{std::string("v") + label,
                   label,
                   std::string("Version ") + label,
                   "",
                   3,
                   88,
                   "C",
                   60,
                   status,
                   std::move(path),
                   "local"};
}

// Sets just the three fields the plan is tested on: the mode, the stems asked for in the given
// order, and the source path, taken exactly as written. Everything else keeps its default.
generation::params::MusicParameters extractOf(std::vector<std::string> stems, std::string source) {
    generation::params::MusicParameters p;
    p.generationMode = generation::params::StudioGenerationMode::extract;
    p.extractStems = std::move(stems);
    p.sourceAudioPath = std::move(source);
    return p;
}

using Stems = std::vector<stem_sessions::store::StemSessionStem>;
QUrl file(const char* path) {
    return QUrl::fromLocalFile(QString::fromLatin1(path));
}

TEST(ExtractStemSession, PlanByTable) {
    library::Track song = rec("Song");
    library::Track untitled = rec("Nameless");
    // Clearing the title after the record is made leaves it findable under
    // /data/Audio/Nameless.wav. That separates a track that matches but has no title from a source
    // that matches nothing, which takes its file name instead.
    untitled.title = "";
    // An unrelated track stands first, so code that took the first track without comparing paths
    // would give the wrong id.
    const std::vector<library::Track> tracks{rec("Other"), song, untitled};
    const QString folder = "/data/Audio";
    const auto ready = [](const char* l, const char* path) {
        return version(l, S{S::ready{}}, path);
    };

    // An empty plan means that no session should be made. Comparing the optionals checks both
    // whether there is a plan and, if so, its name, stems, source track and origin text.
    struct Case {
        const char* what;
        std::vector<Variant> versions;
        generation::params::MusicParameters params;
        std::optional<ExtractStemSessionPlan> plan;
    } cases[] = {
        {"two ready versions: the label and each version's letter",
         {ready("A", "/s/a.wav"), ready("B", "/s/b.wav")},
         extractOf({"vocals", "drums"}, "/data/Audio/Song.wav"),
         ExtractStemSessionPlan{"Song \u2014 Stems",
                                Stems{{"Vocals, Drums (A)", file("/s/a.wav")},
                                      {"Vocals, Drums (B)", file("/s/b.wav")}},
                                song.id, "Extracted vocals, drums from \"Song\""}},
        {"one ready version: the label alone",
         {ready("A", "/s/a.wav")},
         extractOf({"vocals", "drums"}, "/data/Audio/Song.wav"),
         ExtractStemSessionPlan{"Song \u2014 Stems", Stems{{"Vocals, Drums", file("/s/a.wav")}},
                                song.id, "Extracted vocals, drums from \"Song\""}},
        {"no stems asked: the versions' titles and \"stems\"",
         {ready("A", "/s/a.wav")},
         extractOf({}, "/data/Audio/Song.wav"),
         ExtractStemSessionPlan{"Song \u2014 Stems", Stems{{"Version A", file("/s/a.wav")}},
                                song.id, "Extracted stems from \"Song\""}},
        {"an unmatched source: its file name without extension, no source track",
         {ready("A", "/s/a.wav")},
         extractOf({"bass"}, "/elsewhere/My Take.flac"),
         ExtractStemSessionPlan{"My Take \u2014 Stems", Stems{{"Bass", file("/s/a.wav")}},
                                std::nullopt, "Extracted bass from \"My Take\""}},
        {"the path compared as it is written: a doubled separator matches nothing",
         {ready("A", "/s/a.wav")},
         extractOf({"bass"}, "/data/Audio//Song.wav"),
         ExtractStemSessionPlan{"Song \u2014 Stems", Stems{{"Bass", file("/s/a.wav")}},
                                std::nullopt, "Extracted bass from \"Song\""}},
        {"a matched track without a title: Extracted Stems",
         {ready("A", "/s/a.wav")},
         extractOf({"vocals"}, "/data/Audio/Nameless.wav"),
         ExtractStemSessionPlan{"Extracted Stems", Stems{{"Vocals", file("/s/a.wav")}}, untitled.id,
                                "Extracted vocals from \"\""}},
        {"failed, queued, generating and path-less versions left out",
         {version("A", S{S::failed{"x"}}, "/s/a.wav"), version("B", S{S::queued{}}, "/s/b.wav"),
          version("C", S{S::generating{0.5}}, "/s/c.wav"),
          version("D", S{S::ready{}}, std::nullopt), ready("E", "/s/e.wav")},
         extractOf({"guitar", "piano"}, "/data/Audio/Song.wav"),
         ExtractStemSessionPlan{"Song \u2014 Stems", Stems{{"Guitar, Piano", file("/s/e.wav")}},
                                song.id, "Extracted guitar, piano from \"Song\""}},
        {"no ready version: no plan",
         {version("A", S{S::failed{"x"}}, "/s/a.wav"), version("B", S{S::ready{}}, std::nullopt)},
         extractOf({"vocals"}, "/data/Audio/Song.wav"),
         std::nullopt},
    };
    // The letter is added by the number of usable versions, not of all versions. Two ready ones
    // give "Vocals, Drums (A)" and "Vocals, Drums (B)", while five versions with E alone usable
    // give plain "Guitar, Piano".
    for (const auto& c : cases)
        EXPECT_EQ(extractStemSessionPlan(c.versions, c.params, tracks, folder), c.plan) << c.what;

    // The rest of each word is lowered, so "VOCALS" gives "Vocals", and spacing is kept as it was:
    // the two spaces in "a  b" are still two in "A  B".
    const std::pair<const char*, const char*> words[] = {
        {"vocals, drums", "Vocals, Drums"}, {"VOCALS", "Vocals"}, {"", ""}, {"a  b", "A  B"}};
    for (const auto& [in, out] : words)
        EXPECT_EQ(capitalizedWords(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

// The order of the members matters. The stem store is built from the library's folders and the
// toast manager from the clock's address, so those come first. The presenter holds pointers to the
// stores, the coordinator and the toasts; declared after them, it is destroyed before them.
struct HandOffRig {
    library_query_rig::QueryRig library;
    QTemporaryDir staging;
    handoff::StudioCoordinator coordinator{QStringList{}};
    foundation::VirtualScheduler clock{1000.0, 1.7e9};
    foundation::ToastManager toasts{foundation::random_uuid_source(), &clock};
    // The store's message callback is given a function that drops what it receives, so the log
    // line checked in the error test does not come through it.
    stem_sessions::store::StemSessionStore stems{library.files.stemSessionsDirectory(),
                                          library.files.stemSessionsURL(),
                                          [](const std::string&) {}};
    EnhancedStudioPresenter presenter;
    // Made once and kept, so that the id in the library and the id the tests expect on the stems
    // come from the same record.
    library::Track song = rec("Song");

    HandOffRig() {
        library.setTracks({rec("Other"), song});
        presenter.setStores(
            WorkspaceStores{.library = &library.store, .coordinator = &coordinator});
        presenter.setStemSessionStore(&stems);
        presenter.setToastManager(&toasts);
        // The source path is joined by hand from the audio folder and "/Song.wav", because the
        // match compares paths as written. A second slash here would leave the stems without a
        // source track.
        presenter.parametersModel()->setValue(extractOf(
            {"vocals", "drums"}, library.files.audioDirectory().toStdString() + "/Song.wav"));
    }
    // Writes 0.1 seconds of silence, 4800 frames at 48 kHz in stereo, into the temporary folder
    // and returns its path. The call blocks until sox ends. EXPECT is used since ASSERT cannot
    // return from a function that gives back a value.
    std::string wav(const char* name) {
        const QString path = staging.filePath(QString::fromLatin1(name));
        const int rc =
            QProcess::execute("sox", {"-n", "-r", "48000", "-c", "2", path, "trim", "0", "0.1"});
        EXPECT_EQ(rc, 0) << "sox";
        return path.toStdString();
    }
};

TEST(ExtractStemSession, ReadyVersionsBecomeASessionAndTheStemsTabOpens) {
    HandOffRig rig;
    const std::string a = rig.wav("a.wav"), b = rig.wav("b.wav");
    // The failed version points at a file that does exist, so it can be left out only because of
    // its status.
    rig.presenter.variantModel()->append({version("A", S{S::ready{}}, a),
                                          version("B", S{S::ready{}}, b),
                                          version("C", S{S::failed{"x"}}, a)});
    // Set after the rig has stored its parameters, so the stems must carry the parameters as they
    // are at the hand-off.
    rig.presenter.parametersModel()->setStyle("dark synths");
    rig.presenter.openExtractResultsAsStemSession();

    ASSERT_EQ(rig.stems.sessions().size(), 1u);
    const auto& r = rig.stems.sessions()[0];
    EXPECT_EQ(r.name, "Song \u2014 Stems");
    ASSERT_EQ(r.stems.size(), 2u);
    EXPECT_EQ(r.stems[0].displayName, "Vocals, Drums (A)");
    EXPECT_EQ(r.stems[1].displayName, "Vocals, Drums (B)");
    // Each stem is a copy of its version's file in the session's own folder.
    const std::string sources[] = {a, b};
    for (std::size_t i = 0; i < 2; ++i) {
        const QString copy = rig.stems.stemFilePath(r.stems[i]);
        // The slash is part of the prefix, so a sibling folder whose name merely begins like the
        // sessions folder does not pass.
        EXPECT_TRUE(copy.startsWith(rig.library.files.stemSessionsDirectory() + "/"));
        QFile copied(copy), source(QString::fromStdString(sources[i]));
        ASSERT_TRUE(copied.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
        EXPECT_EQ(copied.readAll(), source.readAll());
        EXPECT_EQ(r.stems[i].sourceTrackId, rig.song.id);
        ASSERT_TRUE(r.stems[i].generationParams);
        EXPECT_EQ(r.stems[i].generationParams->style, "dark synths");
        // Only the presence of a timestamp is checked, as its value depends on the run. Neither
        // the rig nor this test sets one.
        EXPECT_TRUE(r.stems[i].generationParams->timestamp);
    }
    ASSERT_FALSE(r.originOps.empty());
    EXPECT_EQ(r.originOps[0].action, "created-from-extract");
    EXPECT_EQ(r.originOps[0].detail, "Extracted vocals, drums from \"Song\"");

    EXPECT_EQ(rig.toasts.currentMessage(), "Stem session created \u2014 opening Stems tab");
    EXPECT_EQ(rig.toasts.currentStyle(), foundation::Toasts::Style::Success);
    // The tab alone is not enough: the coordinator must also hold the new session's id, so that
    // the two together name what is to be opened.
    EXPECT_EQ(rig.coordinator.pendingStemSessionID(), r.id);
    EXPECT_EQ(rig.coordinator.selectedTab(), int(velkor::foundation::AppTab::Stems));
    // The versions stay as they were.
    EXPECT_EQ(rig.presenter.variants().size(), 3u);
}

TEST(ExtractStemSession, NoReadableStemFileGivesTheErrorToastAndChangesNothing) {
    HandOffRig rig;
    // One file removed after its version was made, one a folder in a file's place.
    const std::string gone = rig.wav("gone.wav");
    // Both versions are ready and have a path, which is all the plan asks for. The hand-off
    // therefore gets past the plan and fails only when it comes to the files.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(gone)));
    // This path exists but is no file, so a mere check for existence would accept it.
    ASSERT_TRUE(QDir(rig.staging.path()).mkdir("folder.wav"));
    rig.presenter.variantModel()->append(
        {version("A", S{S::ready{}}, gone),
         version("B", S{S::ready{}}, rig.staging.filePath("folder.wav").toStdString())});
    // The coordinator starts on Chat, as the last test shows. Choosing Create first means that a
    // jump to Stems and a fall back to the starting tab would both be noticed.
    rig.coordinator.setSelectedTab(velkor::foundation::AppTab::Create);

    ::testing::internal::CaptureStderr();
    rig.presenter.openExtractResultsAsStemSession();
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(rig.toasts.currentMessage(),
              "Could not create stem session: None of the selected files could be added as "
              "stems.");
    EXPECT_EQ(rig.toasts.currentStyle(), foundation::Toasts::Style::Error);
    // The line is searched for within the captured output and not compared with the whole, so
    // other output on stderr does not matter.
    EXPECT_NE(log.find("[ERROR] Stem session from extract failed: None of the selected files "
                       "could be added as stems.\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(rig.coordinator.selectedTab(), int(velkor::foundation::AppTab::Create));
    EXPECT_FALSE(rig.coordinator.pendingStemSessionID());
    EXPECT_TRUE(rig.stems.sessions().empty());
    // Not even an empty session list may be written: the store's file must not come into being
    // through a failed attempt.
    EXPECT_FALSE(QFileInfo::exists(rig.library.files.stemSessionsURL()));
}

TEST(ExtractStemSession, NoReadyVersionDoesNothing) {
    HandOffRig rig;
    // The file is real but the version is still generating, so there is no plan. Unlike unreadable
    // files, this ends silently, without a toast.
    rig.presenter.variantModel()->append({version("A", S{S::generating{0.4}}, rig.wav("a.wav"))});
    rig.presenter.openExtractResultsAsStemSession();
    EXPECT_FALSE(rig.toasts.hasToast());
    EXPECT_TRUE(rig.stems.sessions().empty());
    EXPECT_EQ(rig.coordinator.selectedTab(), int(velkor::foundation::AppTab::Chat));
}

}  // namespace extract_session_test

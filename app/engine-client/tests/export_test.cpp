// Export, manifest and the master prepared for publishing.
#include <cstdio>
#include <filesystem>
#include <regex>

#include "canned_library.hpp"
#include "engine_fixture.hpp"

namespace velkor::engine_client {
namespace {

namespace fs = std::filesystem;
using testing::canned;
using testing::TempDir;

// Uses the canned library, so a test can choose by entry whether the engine renders for real or a
// fixed report answers.
class ExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::keep_off_audio_devices();
        // The canned state is shared by the whole process; without the reset, answers from an
        // earlier test would still apply.
        canned().reset();
        RealStudioEngineSeams seams;
        seams.library = &testing::canned_library();
        // Publishing writes below the music folder, so it is pointed into the temporary directory
        // to keep test output out of the user's own.
        seams.paths.music = (dir.path() / "Music").string();
        seams.publishingHost = "publish.example";
        auto made = RealStudioEngine::create(dir.package(), false, seams);
        ASSERT_TRUE(made) << made.error().description();
        engine = std::move(*made);
    }
    void withSine(double seconds) {
        ASSERT_TRUE(engine->send(cmd::TrackAdd{"t1", "Audio", 0}).ok);
        // The command names the track by its engine id "t1", but the import takes the client's id,
        // which exists only once a snapshot has been decoded.
        const Uuid track = engine->snapshot(std::nullopt)->tracks.at(0).id;
        ASSERT_TRUE(engine->importAudio(testing::sine_wav(dir, seconds), track, 0).ok);
    }
    // Gives the arguments of the latest call, or a null value when the command was never sent, so
    // a comparison fails plainly instead of reading past an empty list.
    Json sent(const std::string& name) {
        auto calls = canned().callsOf("command:" + name);
        return calls.empty() ? Json() : calls.back().args;
    }
    TempDir dir;
    std::unique_ptr<RealStudioEngine> engine;
};

// The request sets each field, and the comparisons of whole objects show which ones a scope passes
// on. An extra parameter fails just as a missing one does.
TEST_F(ExportTest, ParametersByScope) {
    for (auto name : {"export.master", "export.stems", "export.region"})
        canned().answers[std::string("command:") + name] = {R"({"ok":true})", {}};
    StudioExportRequest r{StudioExportScope::stems,
                          StudioExportFormat::aac,
                          StudioLoudnessTarget::club,
                          true,
                          "/out/dir",
                          10,
                          20};
    auto stems = engine->exportAudio(r);
    // Stems go out as wav even though aac was asked for, and the loudness target and tick range
    // are not sent.
    EXPECT_EQ(sent("export.stems"),
              (Json{{"format", "wav"}, {"outputDir", "/out/dir"}, {"includeManifest", true}}));
    EXPECT_EQ(stems.outputPath, "/out/dir");  // the folder when the report names none
    r.scope = StudioExportScope::region;
    r.outputPath = "/out/r.m4a";
    engine->exportAudio(r);
    EXPECT_EQ(sent("export.region"), (Json{{"format", "aac"},
                                           {"outputPath", "/out/r.m4a"},
                                           {"startTicks", 10},
                                           {"endTicks", 20},
                                           {"loudnessTarget", "club"},
                                           {"includeManifest", true}}));
    // For the master the ticks still held in the request are left out, and a loudness of none is
    // sent as the word "none", not omitted.
    r.scope = StudioExportScope::master;
    r.format = StudioExportFormat::wav;
    r.loudness = StudioLoudnessTarget::none;
    auto master = engine->exportAudio(r);
    EXPECT_EQ(sent("export.master"), (Json{{"format", "wav"},
                                           {"outputPath", "/out/r.m4a"},
                                           {"loudnessTarget", "none"},
                                           {"includeManifest", true}}));
    // For a single file the requested path is not filled in when the report names none, unlike the
    // stems folder above.
    EXPECT_FALSE(master.outputPath);
}

TEST_F(ExportTest, ReportReading) {
    const StudioExportRequest master{StudioExportScope::master,
                                     StudioExportFormat::wav,
                                     StudioLoudnessTarget::streaming,
                                     false,
                                     "/x.wav",
                                     0,
                                     0};
    // The note becomes the message only on failure, so "fine" beside ok:true is dropped. A report
    // without an ok member counts as failed. In a loudness block, a missing target reads "none"
    // and a missing gain or error reads 0, while missing measurements stay absent.
    struct Case {
        std::string report;
        StudioExportOutcome expected;
    } cases[] = {
        {R"({"ok":true,"note":"fine","outputPath":"/x.wav","format":"wav"})",
         {true, std::nullopt, "/x.wav", "wav", std::nullopt, std::nullopt, std::nullopt}},
        {R"({"ok":false,"note":"disk full"})",
         {false, "disk full", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
          std::nullopt}},
        {R"({"note":"no ok member"})",
         {false, "no ok member", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
          std::nullopt}},
        {R"({"ok":true,"loudness":{"target":"club"},"manifestPath":"/x.manifest.json",
             "provenance":{"summary":"2 clips"}})",
         {true, std::nullopt, std::nullopt, std::nullopt,
          StudioLoudnessResult{"club", std::nullopt, 0, std::nullopt, 0}, "/x.manifest.json",
          "2 clips"}},
        {R"({"ok":true,"loudness":{"integratedLufsAfter":-14.1,"appliedGainDb":3.5,
             "samplePeakDbfs":-1.2,"errorLu":0.1}})",
         {true, std::nullopt, std::nullopt, std::nullopt,
          StudioLoudnessResult{"none", -14.1, 3.5, -1.2, 0.1}, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        canned().answers["command:export.master"] = {c.report, {}};
        EXPECT_EQ(engine->exportAudio(master), c.expected) << c.report;
    }
    // An engine error comes back as a failed outcome carrying only its message, so callers handle
    // one result type.
    canned().answers["command:export.master"] = {
        "", FfiError{FfiErrorKind::Command, "schema_violation", "export.master: bad"}};
    EXPECT_EQ(engine->exportAudio(master),
              (StudioExportOutcome{false, "export.master: bad", {}, {}, {}, {}, {}}));
}

TEST_F(ExportTest, ManifestAlone) {
    canned().answers["command:export.manifest"] = {R"({"ok":true,"provenance":{"summary":"s"}})",
                                                   {}};
    auto m = engine->writeManifest("/p/m.json");
    // The report names no path, so the requested one fills both the output path and the manifest
    // path.
    EXPECT_EQ(m, (StudioExportOutcome{true, std::nullopt, "/p/m.json", "manifest", std::nullopt,
                                      "/p/m.json", "s"}));
    canned().answers["command:export.manifest"] = {R"({"ok":false,"note":"why"})", {}};
    m = engine->writeManifest("/p/m.json");
    EXPECT_FALSE(m.ok);
    // Here the note of a failed report is not passed on as a message, unlike in exportAudio.
    EXPECT_FALSE(m.message);
    // With no answers left the same call reaches the real engine, which has to write the file.
    canned().answers.clear();
    const std::string path = (dir.path() / "real.manifest.json").string();
    m = engine->writeManifest(path);
    ASSERT_TRUE(m.ok) << m.message.value_or("");
    EXPECT_EQ(m.outputPath, path);
    EXPECT_EQ(m.manifestPath, path);
    EXPECT_TRUE(fs::exists(path));
}

// Integrated loudness as ffmpeg's EBU R128 filter measures the file.
std::optional<double> measured_lufs(const std::string& path) {
    // ffmpeg prints its measurements on stderr, so 2>&1 is needed for the pipe to see them. The
    // null output decodes the file without writing one.
    const std::string cmd =
        "ffmpeg -hide_banner -nostats -i '" + path + "' -filter_complex ebur128 -f null - 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return std::nullopt;
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    pclose(p);
    // The summary's integrated line comes last.
    std::smatch m;
    // Stays empty when no line matches, so the caller can tell "not measured" from a real level.
    std::optional<double> last;
    static const std::regex kLine(R"(I:\s+(-?[0-9.]+) LUFS)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), kLine);
         it != std::sregex_iterator(); ++it)
        last = std::stod((*it)[1]);
    return last;
}

TEST_F(ExportTest, MasterAtTheStreamingTargetReportsWhatTheFileMeasures) {
    withSine(4.0);
    struct Case {
        StudioExportFormat format;
        std::string file;
        // The tolerance in LU is wider for AAC, since lossy encoding changes the signal after the
        // level was set.
        double tolerance;
    } cases[] = {{StudioExportFormat::wav, "master.wav", 0.1},
                 {StudioExportFormat::aac, "master.m4a", 0.5}};
    for (const auto& c : cases) {
        const std::string path = (dir.path() / c.file).string();
        auto out = engine->exportAudio({StudioExportScope::master, c.format,
                                        StudioLoudnessTarget::streaming, true, path, 0, 0});
        ASSERT_TRUE(out.ok) << out.message.value_or("");
        EXPECT_EQ(out.outputPath, path);
        ASSERT_TRUE(out.loudness);
        EXPECT_EQ(out.loudness->target, "streaming");
        ASSERT_TRUE(out.loudness->integratedLufsAfter);
        ASSERT_TRUE(out.manifestPath);
        EXPECT_TRUE(fs::exists(*out.manifestPath));
        auto lufs = measured_lufs(path);
        ASSERT_TRUE(lufs) << "ffmpeg could not measure " << path;
        // The measured level is compared with what the report claims and not with the target
        // itself, so the test is about an honest report.
        EXPECT_NEAR(*lufs, *out.loudness->integratedLufsAfter, c.tolerance) << c.file;
    }
}

// A slash or a NUL becomes an underscore, which keeps the title a single path component. Empty,
// "." and ".." can't name a file and turn into "Untitled", while "..." is an ordinary name and
// gives three dots plus ".wav". The explicit length of 4 keeps the NUL inside the test string.
TEST(PublishFileName, Table) {
    struct Case {
        std::string title;
        std::string file;
    } cases[] = {{"My Song", "My Song.wav"},
                 {"", "Untitled.wav"},
                 {".", "Untitled.wav"},
                 {"..", "Untitled.wav"},
                 {"a/b", "a_b.wav"},
                 {"../../etc/x", ".._.._etc_x.wav"},
                 {std::string("n\0ul", 4), "n_ul.wav"},
                 {"...", "....wav"}};
    for (const auto& c : cases)
        EXPECT_EQ(publish_file_name(c.title), c.file) << c.title;
}

TEST_F(ExportTest, PublishBouncesIntoTheExportsFolder) {
    withSine(2.0);
    const fs::path folder = dir.path() / "Music" / "Velkor Studio Exports";
    // The slash in the title must not create a subfolder "a"; the file lands directly in the
    // exports folder as a_b.wav.
    auto r = engine->publishToVelkor({"a/b", true});
    ASSERT_TRUE(r.ok) << r.message.value_or("");
    // A successful publish ends with a local file and this text, in which the host is the one set
    // through the seams.
    EXPECT_EQ(r.message,
              "Master + provenance manifest ready. publish.example publishing uses the existing "
              "publisher (server-side certificates).");
    EXPECT_TRUE(fs::exists(folder / "a_b.wav"));
    // The request gives only a title and a flag; the streaming target and the wav format are
    // chosen by publishing itself.
    const Json params = sent("export.master");
    EXPECT_EQ(params.at("loudnessTarget"), "streaming");
    EXPECT_EQ(params.at("format"), "wav");
    EXPECT_EQ(params.at("includeManifest"), true);

    ASSERT_TRUE(engine->publishToVelkor({"..", false}).ok);
    EXPECT_TRUE(fs::exists(folder / "Untitled.wav"));
    EXPECT_EQ(sent("export.master").at("outputPath"), (folder / "Untitled.wav").string());

    // Without a note the failure gets a fixed message; with one, as below, the engine's own words
    // are passed on.
    canned().answers["command:export.master"] = {R"({"ok":false})", {}};
    EXPECT_EQ(engine->publishToVelkor({"x", false}),
              (StudioCommandResult{false, "Export for publish failed."}));
    canned().answers["command:export.master"] = {R"({"ok":false,"note":"silent project"})", {}};
    EXPECT_EQ(engine->publishToVelkor({"x", false}).message, "silent project");
}

}  // namespace
}  // namespace velkor::engine_client

/*
 * Drives the export dialog over a real engine in a temporary folder and measures the files it
 * writes with external tools. Commands sent with direct() reach the engine without passing through
 * the view model, so adopt() has to follow before the dialog can see their effect. The measuring
 * helpers run ffprobe or ffmpeg through a shell and parse the printed text. Those tools and sox
 * must therefore be on the path.
 */
#include "export_fixture.hpp"

#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

namespace velkor::studio::testing {

using namespace velkor::engine_client;

// Collects standard output only, and drops the exit status. A command that could not be started
// and one that printed nothing both give an empty string.
std::string run_text(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

namespace {
// Wraps a path for the shell. A single quote inside closes the string, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
}  // namespace

AudioFacts probe(const std::string& file) {
    const auto text = run_text(
        "ffprobe -v error -select_streams a:0 -show_entries "
        "stream=codec_name,channels,sample_rate,bits_per_raw_sample,bits_per_sample:format="
        "format_name -of json " +
        quoted(file));
    // With exceptions turned off, bad or empty output parses to a discarded value, which fails
    // is_object() and leaves the default facts.
    const auto j = nlohmann::json::parse(text, nullptr, false);
    AudioFacts f;
    if (!j.is_object() || !j.contains("streams") || j["streams"].empty()) return f;
    const auto& s = j["streams"][0];
    f.codec = s.value("codec_name", "");
    f.channels = s.value("channels", 0);
    // ffprobe prints the sample rate as a JSON string, unlike the channel count, hence the text
    // conversion.
    f.rate = std::atoi(s.value("sample_rate", "0").c_str());
    f.bits = s.value("bits_per_sample", 0);
    f.container = j["format"].value("format_name", "");
    return f;
}

int64_t decoded_frames(const std::string& file) {
    const auto text = run_text("ffmpeg -v error -i " + quoted(file) +
                               " -f s16le -ac 1 -acodec pcm_s16le pipe:1 | wc -c");
    // Mono 16-bit samples take two bytes a frame, so 384000 bytes are 192000 frames, or 4 seconds
    // at 48 kHz.
    return std::atoll(text.c_str()) / 2;
}

std::optional<double> integrated_lufs(const std::string& file) {
    // The filter reports through ffmpeg's log on standard error, so that stream is merged into the
    // captured one.
    const auto text = run_text("ffmpeg -nostats -hide_banner -i " + quoted(file) +
                               " -filter_complex ebur128 -f null - 2>&1");
    // The summary's "I:" line comes last.
    static const QRegularExpression re(QStringLiteral(R"(I:\s+(-?[0-9.]+) LUFS)"));
    std::optional<double> last;
    auto it = re.globalMatch(QString::fromStdString(text));
    while (it.hasNext())
        last = it.next().captured(1).toDouble();
    return last;
}

std::optional<double> card_loudness(const StudioExportDialog& d) {
    // Anchored at the row's start, so the deviation later in the same row cannot be taken for the
    // loudness.
    static const QRegularExpression re(QStringLiteral(R"(^Loudness: (-?[0-9.]+) LUFS)"));
    for (const auto& row : d.cardRows()) {
        const auto m = re.match(row.toMap().value("text").toString());
        if (m.hasMatch()) return m.captured(1).toDouble();
    }
    return std::nullopt;
}

void ExportFixture::SetUp() {
    // Set before the engine exists, so that a JACK client library neither starts a server nor
    // finds a running one under the default name.
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_DEFAULT_SERVER", "velkor-export-no-server", 1);
    ASSERT_TRUE(dir.isValid());
    foundation::install_scheduler(&scheduler);
    RealStudioEngineSeams seams;
    seams.log = [](const std::string&) {};
    // Keeps what the engine writes to the music folder inside the temporary folder.
    seams.paths.music = music().toStdString();
    auto made =
        RealStudioEngine::create((dir.path() + "/Test.vstudio").toStdString(), false, seams);
    ASSERT_TRUE(made) << made.error().description();
    engine = std::make_shared<AsyncStudioEngine>(std::move(*made));
    StudioViewModelSeams vs;
    vs.scheduler = &scheduler;
    vs.saver = &saver;
    vm = std::make_unique<StudioViewModel>(engine, vs);
    dialog = std::make_unique<StudioExportDialog>(*vm, out());
}

void ExportFixture::TearDown() {
    // Reverse order of creation: the dialog was built on the view model, and that on the engine.
    // Work still due then runs while the scheduler is installed, and only after that is it taken
    // out.
    dialog.reset();
    vm.reset();
    engine.reset();
    scheduler.runDue();
    foundation::install_scheduler(nullptr);
}

StudioCommandResult ExportFixture::direct(const StudioEngineCommand& c) {
    auto f = engine->send(c);
    f.waitForFinished();
    // A future can finish without a result, and result() must not be called on such a one.
    if (f.resultCount() == 0) {
        ADD_FAILURE() << "no answer";
        return {};
    }
    return f.result();
}

void ExportFixture::adopt() {
    auto f = vm->adoptFresh();
    ASSERT_TRUE(turn_until([&] { return f.isFinished(); })) << "no snapshot adopted";
}

void ExportFixture::makeProject() {
    const auto made = direct(cmd::Catalog{"project.new", {{"name", "My Song"}}});
    ASSERT_TRUE(made.ok) << made.message.value_or("");
    ASSERT_TRUE(direct(cmd::ProjectSetTempo{120.0}).ok);
    const std::pair<const char*, int> tracks[] = {{"Lead", 440}, {"Bass", 110}};
    int n = 0;
    for (const auto& [name, hz] : tracks) {
        ++n;
        const std::string tid = "t" + std::to_string(n);
        const std::string wav = (dir.path() + "/src" + QString::number(n) + ".wav").toStdString();
        // 44.1 kHz sources, so the project's own rate shows in the files.
        const std::string sox = "sox -n -r 44100 -c 1 -b 16 '" + wav + "' synth 8 sine " +
                                std::to_string(hz) + " vol 0.4 2>/dev/null";
        ASSERT_EQ(std::system(sox.c_str()), 0) << "sox could not make " << wav;
        ASSERT_TRUE(direct(cmd::TrackAdd{tid, name, n - 1}).ok);
        const auto imported = direct(cmd::Catalog{"import.audio",
                                                  {{"sourcePath", wav},
                                                   {"targetTrackId", tid},
                                                   {"startTicks", 0},
                                                   {"clipId", "c" + tid}}});
        ASSERT_TRUE(imported.ok) << imported.message.value_or("");
    }
    adopt();
    ASSERT_TRUE(vm->snapshot());
    ASSERT_EQ(vm->snapshot()->name, "My Song");
    ASSERT_EQ(vm->snapshot()->tracks.size(), 2u);
}

// Only waits; the test presses the button first. With no run in flight it returns at once and
// answers for whatever outcome is already there.
bool ExportFixture::finish() {
    const bool ended = turn_until([&] { return !dialog->busy(); });
    EXPECT_TRUE(ended) << "the run did not end";
    return ended && dialog->outcome().has_value();
}

}  // namespace velkor::studio::testing

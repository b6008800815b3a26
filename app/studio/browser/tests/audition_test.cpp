// The audition player over a silent output and over one that keeps its
// completions, so a late one can be delivered by hand.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>

#include "test_support.hpp"
#include "velkor/foundation_testing/null_sink_server.hpp"
#include "velkor/media/decode.hpp"
#include "velkor/studio/browser/sound_audition.hpp"

namespace velkor::studio::browser {
namespace {

namespace fs = std::filesystem;
using foundation::AudioOutputFormat;

// Makes a real 16-bit file holding a quiet 220 Hz sine, so these tests need the sox command. Only
// id, name and path are filled in. If the command fails, the test fails with the command as its
// message but runs on.
StudioSoundAsset sox_sound(const fs::path& dir, const std::string& id, int rate, int channels,
                           double seconds) {
    const fs::path p = dir / id;
    const std::string cmd = "sox -n -r " + std::to_string(rate) + " -c " +
                            std::to_string(channels) + " -b 16 '" + p.string() + "' synth " +
                            std::to_string(seconds) + " sine 220 vol 0.3 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    StudioSoundAsset a;
    a.id = id;
    a.name = p.stem().string();
    a.path = p.string();
    return a;
}

// Plays nothing; keeps every completion for the test to call.
class KeptOutput final : public foundation::AudioOutput {
  public:
    std::optional<std::string> connect(const AudioOutputFormat&) override {
        ++connections_;
        return std::nullopt;
    }
    // Does not call ended itself. The completions pile up in the order of play, so ended_[0]
    // belongs to the first sound.
    void play(std::shared_ptr<foundation::AudioFeed>, std::function<void()> ended) override {
        ended_.push_back(std::move(ended));
        playing_ = true;
    }
    // The kept completions stay, so one can still be called for a sound that was stopped long ago.
    void stop() override { playing_ = false; }
    void suspend() override {}
    void resume() override {}
    bool playing() const override { return playing_; }
    std::vector<std::function<void()>> ended_;
    bool playing_ = false;
};

class AuditionTest : public ::testing::Test {
  protected:
    TempDir dir;
};

TEST_F(AuditionTest, ASecondSoundStopsTheFirstAndALateCompletionLeavesIt) {
    auto kept = std::make_unique<KeptOutput>();
    // The player takes over ownership, so this pointer is good only while the player lives.
    auto* out = kept.get();
    StudioSoundAuditionPlayer player(std::move(kept), nullptr);
    const auto a = sox_sound(dir.path(), "a.wav", 48000, 1, 0.1);
    const auto b = sox_sound(dir.path(), "b.wav", 48000, 1, 0.1);
    player.audition(a);
    EXPECT_EQ(player.auditioningID(), "a.wav");
    player.audition(b);
    EXPECT_EQ(player.auditioningID(), "b.wav");
    ASSERT_EQ(out->ended_.size(), 2u);
    out->ended_[0]();  // the first sound's completion, arriving late
    EXPECT_EQ(player.auditioningID(), "b.wav");
    // This completion belongs to the sound now playing, so unlike the first one it clears the id.
    out->ended_[1]();
    EXPECT_FALSE(player.auditioningID());
}

TEST_F(AuditionTest, AMissingOrUnreadableFileShowsTheDecodersText) {
    // With false the player gets a silent output, so the test needs no sound device.
    StudioSoundAuditionPlayer player(false);
    const auto good = sox_sound(dir.path(), "good.wav", 44100, 2, 0.1);
    // Shows that a start works at all, so that the failures below can be put down to the files.
    player.audition(good);
    ASSERT_EQ(player.auditioningID(), "good.wav");

    StudioSoundAsset gone{
        .id = "gone.wav", .name = "gone", .path = (dir.path() / "gone.wav").string()};
    StudioSoundAsset junk{
        .id = "junk.wav", .name = "junk", .path = (dir.path() / "junk.wav").string()};
    // Begins with the right tag but has no chunks, so the file can be opened and is turned down
    // only by its content.
    write_file(junk.path, "RIFF but nothing more");
    for (const auto& bad : {gone, junk}) {
        // A good sound runs before each bad one. Only then can the test see that a failed start
        // stops the sound before it and clears its id.
        player.audition(good);
        player.audition(bad);
        // The expected text is asked of the decoder, so the test holds whatever wording the
        // decoder uses.
        const auto why = media::probe(bad.path);
        ASSERT_FALSE(why);
        EXPECT_EQ(player.failure(), "Could not play " + bad.name + ": " + why.error().message());
        EXPECT_FALSE(player.auditioningID());
        EXPECT_FALSE(player.output().playing()) << "the sound before still plays";
    }
    player.audition(good);
    EXPECT_FALSE(player.failure()) << "a good start clears the failure";
}

TEST_F(AuditionTest, TheSameFormatReusesTheOutputAndAnotherReconnects) {
    StudioSoundAuditionPlayer player(false);
    const struct {
        // The last number is a running total of connections. A change of rate alone raises it from
        // 1 to 2, a change of channels alone from 2 to 3, and a repeated format leaves it as it
        // was.
        int rate, channels;
        int connections;
    } steps[] = {{48000, 2, 1}, {48000, 2, 1}, {44100, 2, 2}, {44100, 1, 3}, {44100, 1, 3}};
    int n = 0;
    for (const auto& s : steps) {
        // Each step plays a new file, so a reused connection can only be due to the format.
        const auto a =
            sox_sound(dir.path(), "s" + std::to_string(n++) + ".wav", s.rate, s.channels, 0.05);
        player.audition(a);
        ASSERT_EQ(player.auditioningID(), a.id);
        EXPECT_EQ(player.output().connections(), s.connections) << s.rate << " " << s.channels;
        EXPECT_EQ(player.connectedFormat(),
                  (AudioOutputFormat{uint32_t(s.rate), uint16_t(s.channels)}));
    }
}

TEST_F(AuditionTest, RenderingPastTheEndClearsTheSound) {
    StudioSoundAuditionPlayer player(false);
    // The render call used below belongs to the silent output, hence the cast.
    auto& out = static_cast<foundation::SilentAudioOutput&>(player.output());
    // A missing file leaves a failure behind on purpose; the last line then shows that the good
    // start cleared it.
    player.audition({.id = "x.wav", .name = "x", .path = (dir.path() / "x.wav").string()});
    const auto failure = player.failure();
    ASSERT_TRUE(failure);
    const auto a = sox_sound(dir.path(), "tick.wav", 8000, 1, 1.0);  // 8,000 frames
    player.audition(a);
    // Nothing renders a silent output unless pulled: the sound stays.
    QCoreApplication::processEvents();
    EXPECT_EQ(player.auditioningID(), "tick.wav");
    EXPECT_EQ(out.render(100000), 4096) << "at most 4,096 frames a call";
    EXPECT_EQ(player.auditioningID(), "tick.wav");
    // Of 8,000 frames the first call took 4,096, so 3,904 are left. Using them up ends the sound
    // within this call, with no event loop needed.
    EXPECT_EQ(out.render(4096), 8000 - 4096);
    EXPECT_FALSE(player.auditioningID());
    EXPECT_FALSE(player.failure()) << "the failure was cleared by the good start";
}

TEST_F(AuditionTest, AClickOnThePlayingRowStopsItAndOnAnotherSwitches) {
    StudioSoundAuditionPlayer player(false);
    const auto a = sox_sound(dir.path(), "a.wav", 48000, 1, 0.1);
    const auto b = sox_sound(dir.path(), "b.wav", 48000, 1, 0.1);
    int changes = 0;
    QObject::connect(&player, &StudioSoundAuditionPlayer::changed, [&] { ++changes; });
    StudioSoundsBrowserActions::audition(a, player);
    EXPECT_EQ(player.auditioningID(), "a.wav");
    StudioSoundsBrowserActions::audition(b, player);
    EXPECT_EQ(player.auditioningID(), "b.wav");
    // The same sound a second time means stop, not start again.
    StudioSoundsBrowserActions::audition(b, player);
    EXPECT_FALSE(player.auditioningID());
    EXPECT_FALSE(player.output().playing());
    // Start, switch and stop each have to signal. The exact number stays open, as a switch may
    // signal more than once.
    EXPECT_GE(changes, 3);
}

TEST_F(AuditionTest, AnAudibleAuditionPlaysToItsEndOnTheSoundServer) {
    if (QStandardPaths::findExecutable("pulseaudio").isEmpty())
        GTEST_SKIP() << "pulseaudio is not installed (scripts/install-deps.sh installs it)";
    foundation_testing::NullSinkServer server(dir.path() / "pulse");
    ASSERT_TRUE(server.ready()) << server.log().toStdString();
    // Read when the process first asks for its devices: the first audible use.
    qputenv("PULSE_SERVER", QByteArray::fromStdString("unix:" + server.socket()));
    // With true the player wants a real device, so it is made only after the variable points at
    // the test's own server.
    StudioSoundAuditionPlayer player(true);
    const auto a = sox_sound(dir.path(), "tone.wav", 44100, 2, 0.5);
    player.audition(a);
    ASSERT_FALSE(player.failure()) << *player.failure();
    EXPECT_EQ(player.auditioningID(), "tone.wav");
    ASSERT_TRUE(player.connectedFormat());
    EXPECT_EQ(player.connectedFormat()->sampleRate, 44100);
    EXPECT_EQ(player.connectedFormat()->channels, 2);
    // The completion comes only once the sink has played the whole sound.
    spin_until([&] { return !player.auditioningID(); });
    EXPECT_FALSE(player.failure());
    EXPECT_TRUE(server.log().contains("velkor_null")) << server.log().toStdString();
    // A cleared id alone would not prove that anything was heard; the server's log shows that a
    // stream was opened on it.
    EXPECT_TRUE(server.log().contains("Created input")) << "the sound reached the null sink";
}

}  // namespace
}  // namespace velkor::studio::browser

// The flow, the targets, parsing and formatting, over the real engine.

#include <cmath>

#include "studio_fixture.hpp"
#include "velkor/studio/palette/commands/palette_commands.hpp"

namespace velkor::studio {
namespace {

using studio::testing::StudioFixture;
using K = StudioPaletteStep::Kind;
namespace cmd = engine_client::cmd;

// Looks a command up by its name in the table; the tests below use it with and without the helpers
// of the fixture.
const StudioPaletteCommand& command(const char* name) {
    const auto* c = StudioPaletteCommands::find(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return *c;
}

// Checks the flow's decisions without performing any command: each step is computed from the
// command, the stage, the typed text and the context, and the tests look at what comes back. The
// engine serves only to supply snapshots.
class PaletteFlow : public StudioFixture {
  protected:
    // The piano roll and the Effects panel are null, as if closed, so commands that need them are
    // blocked in these tests.
    StudioPaletteContext context() { return {vm.get(), nullptr, nullptr}; }
    StudioPaletteStep pick(const char* name) {
        return StudioPaletteFlow::step(command(name), StudioPaletteStage::browsing(), {},
                                       context());
    }
    // Enters the argument stage directly, with no pick before it. That works because step() is
    // handed the stage by its caller each time.
    StudioPaletteStep answer(const char* name, const QString& typed) {
        return StudioPaletteFlow::step(command(name),
                                       StudioPaletteStage::argument(QString::fromLatin1(name)),
                                       typed, context());
    }
};

TEST(PaletteTable, FiftyFourUniqueNamesInTableOrder) {
    const auto& all = StudioPaletteCommands::all();
    ASSERT_EQ(all.size(), 54u);
    EXPECT_EQ(all.front().name, "project.save");
    EXPECT_EQ(all[27].name, "clip.split");
    EXPECT_EQ(all.back().name, "fx.sidechain.clear");
    std::set<QString> names;
    for (const auto& c : all) {
        // insert() reports false in `second` when the name is already there, which names the
        // duplicate in the failure.
        EXPECT_TRUE(names.insert(c.name).second) << c.name.toStdString();
        EXPECT_TRUE(c.perform) << c.name.toStdString();
        // A command asks for a value or a second Return, never both.
        EXPECT_FALSE(c.destructive && c.argument) << c.name.toStdString();
    }
    int destructive = 0;
    for (const auto& c : all)
        destructive += c.destructive ? 1 : 0;
    EXPECT_EQ(destructive, 8);
}

TEST_F(PaletteFlow, WithoutASnapshotEveryCommandIsStillLoading) {
    // The test does not start polling, and this confirms that no snapshot has arrived in some
    // other way.
    ASSERT_FALSE(vm->snapshot());
    for (const auto& c : StudioPaletteCommands::all()) {
        const auto s = StudioPaletteFlow::step(c, StudioPaletteStage::browsing(), {}, context());
        EXPECT_EQ(s.kind, K::blocked) << c.name.toStdString();
        // The loading reason comes before all others, even for commands that would also lack a
        // selection, a piano roll or an open panel.
        EXPECT_EQ(s.text, "The project is still loading.") << c.name.toStdString();
    }
}

TEST_F(PaletteFlow, SameTickClipsOnTwoTracksTargetTheEarlierTrack) {
    const auto [t1, c1] = midiTrack("One", 3840, 3840);
    const auto [t2, c2] = midiTrack("Two", 3840, 3840);
    startPolling();
    // The clip of the second track is listed first, so the order of the selection cannot decide.
    // With equal starts the track order does.
    vm->setSelection({{c2, c1}, std::nullopt});
    ASSERT_TRUE(context().targetClip());
    EXPECT_EQ(context().targetClip()->id, c1);
    EXPECT_EQ(context().targetTrack()->id, t1);
    (void)t2;
}

TEST_F(PaletteFlow, TheEarlierStartingClipWinsOverTrackOrder) {
    const auto [t1, c1] = midiTrack("One", 7680, 3840);
    const auto [t2, c2] = midiTrack("Two", 0, 3840);
    startPolling();
    vm->setSelection({{c1, c2}, std::nullopt});
    // 0 is earlier than 7680, so the second track's clip wins; the track order only breaks ties.
    EXPECT_EQ(context().targetClip()->id, c2);
    EXPECT_EQ(context().targetTrack()->id, t2);
    (void)t1;
}

TEST_F(PaletteFlow, ARegionAcrossTwoTracksHasNoTargetTrack) {
    const auto [t1, c1] = midiTrack("One", 0, 3840);
    const auto [t2, c2] = midiTrack("Two", 0, 3840);
    startPolling();
    vm->setSelection({{}, studio::StudioRegionSelection{0, 3840, {t1, t2}}});
    // With two tracks in the region neither is preferred: there is no target, and commands that
    // need one give their reason.
    EXPECT_FALSE(context().targetTrack());
    EXPECT_EQ(pick("track.mute").text, StudioPaletteReasons::needsTrack);
    // Setting the loop needs only the region's range, so the number of tracks does not matter to
    // it.
    EXPECT_EQ(pick("transport.loop.set").kind, K::commit);
    // One track in the region is a target.
    vm->setSelection({{}, studio::StudioRegionSelection{0, 3840, {t2}}});
    EXPECT_EQ(context().targetTrack()->id, t2);
    EXPECT_EQ(pick("track.mute").kind, K::commit);
    (void)c1;
    (void)c2;
}

TEST_F(PaletteFlow, TypedNumbersAreClampedAndOnlyNonNumbersRefused) {
    startPolling();
    struct Case {
        const char* typed;
        std::optional<double> commits;
        const char* message;
    };
    // The range is 20 to 300. Numbers outside it move to the nearer end, but everything that is
    // not finite becomes 20, so "inf" does not give 300. 120.1234567 is rounded to six decimals.
    // Text that is no number is quoted in the message, and an empty answer gets a wording without
    // the quote.
    const Case cases[] = {
        {"500", 300, nullptr},
        {"96", 96, nullptr},
        {"  7 ", 20, nullptr},
        {"nan", 20, nullptr},
        {"inf", 20, nullptr},
        {"-inf", 20, nullptr},
        {"120.1234567", 120.123457, nullptr},
        {"abc", std::nullopt, "abc is not a beats per minute."},
        {"fast", std::nullopt, "fast is not a beats per minute."},
        {"", std::nullopt, "That is not a beats per minute."},
    };
    for (const auto& c : cases) {
        const auto s = answer("project.setTempo", QString::fromUtf8(c.typed));
        // A case has either a value to commit or a message, and the empty optional marks the
        // second kind.
        if (c.commits) {
            ASSERT_EQ(s.kind, K::commit) << c.typed;
            EXPECT_EQ(s.value.kind, StudioPaletteValue::Kind::number);
            EXPECT_DOUBLE_EQ(s.value.number, *c.commits) << c.typed;
        } else {
            EXPECT_EQ(s.kind, K::rejected) << c.typed;
            EXPECT_EQ(s.text.toStdString(), c.message);
        }
    }
}

TEST_F(PaletteFlow, OnlyItsOwnConfirmationCommitsADestructiveCommand) {
    const auto [t, c] = midiTrack("One", 0, 3840);
    startPolling();
    vm->setSelection({{c}, std::nullopt});
    const auto& del = command("clip.remove");
    auto s = StudioPaletteFlow::step(del, StudioPaletteStage::browsing(), {}, context());
    EXPECT_EQ(s.kind, K::askForConfirmation);
    EXPECT_EQ(s.text, "Press Return again to delete the selected clip.");
    // A confirmation belongs to one command: the one given for track.remove makes clip.remove ask
    // again instead of deleting.
    s = StudioPaletteFlow::step(del, StudioPaletteStage::confirming("track.remove"), {}, context());
    EXPECT_EQ(s.kind, K::askForConfirmation);
    // The right name at the wrong stage does not confirm either.
    s = StudioPaletteFlow::step(del, StudioPaletteStage::argument("clip.remove"), {}, context());
    EXPECT_EQ(s.kind, K::askForConfirmation);
    s = StudioPaletteFlow::step(del, StudioPaletteStage::confirming("clip.remove"), {}, context());
    EXPECT_EQ(s.kind, K::commit);
    // A confirmed command has no argument, so it commits with an empty value.
    EXPECT_EQ(s.value, StudioPaletteValue{});
    // Unavailable by the time of the second Return: the reason, not the commit.
    vm->setSelection({});
    s = StudioPaletteFlow::step(del, StudioPaletteStage::confirming("clip.remove"), {}, context());
    EXPECT_EQ(s.kind, K::blocked);
    EXPECT_EQ(s.text, StudioPaletteReasons::needsClip);
    (void)t;
}

TEST_F(PaletteFlow, ATextArgumentStartsWithItsPlaceholder) {
    startPolling();
    auto s = pick("track.add");
    ASSERT_EQ(s.kind, K::askForArgument);
    EXPECT_EQ(s.text, "Track name");
    EXPECT_EQ(s.startingAnswer, "Track");
    s = answer("track.add", s.startingAnswer);
    EXPECT_EQ(s.kind, K::commit);
    EXPECT_EQ(s.value, StudioPaletteValue::ofText("Track"));
    // Spaces and line breaks around the text are removed before it is committed.
    EXPECT_EQ(answer("track.add", "  Keys \n").value, StudioPaletteValue::ofText("Keys"));
    // Blank text is refused as an empty name, but the message quotes it exactly as typed, with its
    // space and tab.
    EXPECT_EQ(answer("track.add", " \t").text, " \t is not a track name.");
}

TEST_F(PaletteFlow, SeededStartsOnlyForAnswersAndConfirmations) {
    startPolling();
    using Start = StudioPaletteFlow::Start;
    // A start bundles the stage to open, the prompt and the answer to fill in; 120 is the tempo of
    // the fixture's project.
    EXPECT_EQ(StudioPaletteFlow::seeded(u"project.setTempo", context()),
              (Start{StudioPaletteStage::argument("project.setTempo"),
                     "Set the song's speed. Beats per minute?", "120"}));
    // An unknown name gives no start, just like a command that would run at once or is blocked.
    EXPECT_FALSE(StudioPaletteFlow::seeded(u"no.such", context()));
    EXPECT_FALSE(StudioPaletteFlow::seeded(u"transport.play", context()));  // runs at once
    EXPECT_FALSE(StudioPaletteFlow::seeded(u"clip.remove", context()));     // blocked
    const auto [t, c] = midiTrack("One", 0, 3840);
    // Brings the new track into the snapshot; the selected clip could not be found as a target
    // without it.
    poll();
    vm->setSelection({{c}, std::nullopt});
    EXPECT_EQ(StudioPaletteFlow::seeded(u"clip.remove", context()),
              (Start{StudioPaletteStage::confirming("clip.remove"),
                     "Press Return again to delete the selected clip.", ""}));
    (void)t;
}

TEST_F(PaletteFlow, EveryStartingAnswerSubmittedUnchangedCommitsTheValueShown) {
    const auto [t, c] = midiTrack("One", 0, 3840);
    // Gain and pan are moved away from their defaults, so the starting answers have to come from
    // the track.
    ASSERT_TRUE(direct(cmd::MixGain{t, -6}).ok);
    ASSERT_TRUE(direct(cmd::MixPan{t, -0.3}).ok);
    startPolling();
    vm->setSelection({{c}, std::nullopt});
    int asked = 0;
    for (const auto& cm : StudioPaletteCommands::all()) {
        const auto s = StudioPaletteFlow::step(cm, StudioPaletteStage::browsing(), {}, context());
        // Commands that run at once, ask for confirmation or are blocked here have no starting
        // answer to check.
        if (s.kind != K::askForArgument) continue;
        ++asked;
        const auto committed = StudioPaletteFlow::step(cm, StudioPaletteStage::argument(cm.name),
                                                       s.startingAnswer, context());
        ASSERT_EQ(committed.kind, K::commit)
            << cm.name.toStdString() << " " << s.startingAnswer.toStdString();
        // The numbers are compared as shown text, because the formatting may have dropped decimals
        // from the stored value. The promise is that the user gets what the field displayed.
        if (cm.argument->kind == StudioPaletteArgument::Kind::number)
            EXPECT_EQ(StudioPaletteFormat::text(committed.value.number, cm.argument->unit),
                      s.startingAnswer)
                << cm.name.toStdString();
        else
            EXPECT_EQ(committed.value.text, s.startingAnswer.trimmed());
    }
    // Every argument command but the piano roll's and the Effects panel's.
    EXPECT_EQ(asked, 11);
    EXPECT_EQ(pick("mix.gain").startingAnswer, "-6.0 dB");
    EXPECT_EQ(pick("mix.pan").startingAnswer, "L30");
    EXPECT_EQ(pick("project.setTimeSig").startingAnswer, "4/4");
    // A project without a key offers one that commits, not an empty field.
    EXPECT_EQ(pick("project.setKey").startingAnswer,
              vm->snapshot()->key.empty() ? QString("C major")
                                          : QString::fromStdString(vm->snapshot()->key));
}

TEST(PaletteFormat, EachFormReadsBackAsShown) {
    struct Case {
        double value;
        StudioParamUnit unit;
        const char* shown;
        double reads;
    };
    using U = StudioParamUnit;
    // Two cases lose digits on purpose: 250.4 ms is shown without decimals and reads back as 250,
    // and a pan of 0.004 is shown as "C" and reads back as 0. "1.5 kHz" checks that the prefix is
    // multiplied out again to 1500.
    const Case cases[] = {
        {-6, U::decibels, "-6.0 dB", -6},  {1500, U::hertz, "1.5 kHz", 1500},
        {440, U::hertz, "440 Hz", 440},    {250.4, U::milliseconds, "250 ms", 250},
        {1.5, U::seconds, "1.500 s", 1.5}, {0.8, U::percent, "80%", 0.8},
        {4, U::ratio, "4.0 :1", 4},        {-0.3, U::pan, "L30", -0.3},
        {0.5, U::pan, "R50", 0.5},         {0.004, U::pan, "C", 0},
        {120, U::plain, "120", 120},       {1.5, U::plain, "1.50", 1.5},
        {-2, U::plain, "-2", -2},
    };
    for (const auto& c : cases) {
        const QString t = StudioPaletteFormat::text(c.value, c.unit);
        EXPECT_EQ(t.toStdString(), c.shown);
        // The range is wide enough that no case is clamped, so a difference can only come from the
        // text.
        const auto back = c.unit.parse(t, {-1e9, 1e9});
        ASSERT_TRUE(back) << c.shown;
        EXPECT_NEAR(*back, c.reads, 1e-9) << c.shown;
    }
}

TEST(PaletteParse, TimeSignatures) {
    struct Case {
        const char* text;
        int beats, unit;  // 0: none
    };
    // Up to 32 beats are accepted, and the unit has to be a power of two, so 3 and 6 are refused.
    // Spaces around the slash and a leading plus are allowed, a trailing line break is not. The
    // last case has more digits than an int can hold and gives no result rather than a wrapped
    // number.
    const Case cases[] = {
        {"7/8", 7, 8},
        {"6 / 8", 6, 8},
        {"12/16", 12, 16},
        {"3/4", 3, 4},
        {"+3/4", 3, 4},
        {"32/32", 32, 32},
        {"4", 0, 0},
        {"4/3", 0, 0},
        {"0/4", 0, 0},
        {"33/4", 0, 0},
        {"4/4/4", 0, 0},
        {"5/6", 0, 0},
        {"/4", 0, 0},
        {"a/4", 0, 0},
        {"4/4\n", 0, 0},
        {"-4/4", 0, 0},
        {"99999999999999999999/4", 0, 0},
    };
    for (const auto& c : cases) {
        const auto ts = StudioPaletteParse::timeSignature(QString::fromUtf8(c.text));
        // 0 beats is never a valid signature, so it can mark the cases that must not parse.
        if (c.beats == 0) {
            EXPECT_FALSE(ts) << c.text;
        } else {
            ASSERT_TRUE(ts) << c.text;
            EXPECT_EQ(ts->beatsPerBar, c.beats) << c.text;
            EXPECT_EQ(ts->beatUnit, c.unit) << c.text;
        }
    }
}

TEST(PaletteParse, EffectKinds) {
    using engine_client::StudioFxKind;
    struct Case {
        const char* text;
        std::optional<StudioFxKind> kind;
    };
    // Outer spaces and case are ignored, but the whole name has to match, so "reverbs" is none. A
    // trailing line break is not removed here, unlike in a track name.
    const Case cases[] = {
        {"  Reverb ", StudioFxKind::reverb},
        {"EQ", StudioFxKind::eq},
        {"compressor", StudioFxKind::compressor},
        {"LIMITER", StudioFxKind::limiter},
        {"reverbs", std::nullopt},
        {"fuzz", std::nullopt},
        {"", std::nullopt},
        {"delay\n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StudioPaletteParse::fxKind(QString::fromUtf8(c.text)), c.kind) << c.text;
}

}  // namespace
}  // namespace velkor::studio

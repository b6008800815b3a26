// The parameter form without a window: the value bindings' table, the card
// grid's columns, the duration maximum and the time texts, the key names and
// the task-mode table; the form presenter over the real parameter model and
// settings (the server address watch, the seed in a locale, the writes of
// the primary cards, one picker for the form's life).
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>
#include <limits>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/create/form_rules.hpp"
#include "velkor/create/parameter_form_presenter.hpp"

using namespace velkor;
using namespace velkor::create;
using generation::params::MusicParameters;

namespace {

// NaN fails every ordered comparison, so a clamp built from plain less-than tests can let it
// through. The rows that use it pin what must be stored instead: 0 for top-p and shift, 1 for the
// interval's end.
constexpr double form_nan = std::numeric_limits<double>::quiet_NaN();

// The form holds pointers to the model and the settings, so it is declared after them: members are
// destroyed in reverse order, and the form goes first.
struct FormRig {
    MusicParametersModel model;
    ai_settings::LLMProviderSettings settings;
    ParameterFormPresenter form;
    FormRig() {
        settings.setAceStepServerURL("");
        form.setParameters(&model);
        form.setSettings(&settings);
        // The locale is fixed so that number texts such as "12,345" read the same whatever the
        // machine's own locale is.
        form.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Gives a view of the live value. A test that writes `auto p = f.p()` gets a copy, and its
    // edits reach the form only once `setValue` puts the copy back.
    const MusicParameters& p() const { return model.value(); }
};

}  // namespace

TEST(FormBindings, EveryEdgeCase) {
    FormRig f;
    struct Step {
        const char* what;
        std::function<void(FormRig&)> act;
        std::function<bool(const MusicParameters&)> holds;
    };
    // The steps share one rig and run from top to bottom, so a row may start from what an earlier
    // one left. The end of 0.5 is raised to 0.7 only because the row before it stored a start of
    // 0.7; reordering or removing rows can change what later ones expect.
    const Step steps[] = {
        {"top-p 1.2", [](FormRig& x) { x.form.setLmTopP(1.2); }, [](auto& p) { return p.lmTopP == 1; }},
        {"top-p -0.1", [](FormRig& x) { x.form.setLmTopP(-0.1); }, [](auto& p) { return p.lmTopP == 0; }},
        {"top-p 0.35", [](FormRig& x) { x.form.setLmTopP(0.35); }, [](auto& p) { return p.lmTopP == 0.35; }},
        {"top-p NaN", [](FormRig& x) { x.form.setLmTopP(form_nan); }, [](auto& p) { return p.lmTopP == 0; }},
        {"shift -3", [](FormRig& x) { x.form.setShift(-3); }, [](auto& p) { return p.shift == 0; }},
        {"shift 2.5", [](FormRig& x) { x.form.setShift(2.5); }, [](auto& p) { return p.shift == 2.5; }},
        {"shift NaN", [](FormRig& x) { x.form.setShift(form_nan); }, [](auto& p) { return p.shift == 0; }},
        {"top-k -5", [](FormRig& x) { x.form.setLmTopK(-5); }, [](auto& p) { return p.lmTopK == 0; }},
        {"top-k 0", [](FormRig& x) { x.form.setLmTopK(0); }, [](auto& p) { return p.lmTopK == 0; }},
        {"top-k 40", [](FormRig& x) { x.form.setLmTopK(40); }, [](auto& p) { return p.lmTopK == 40; }},
        // The CFG interval from 0 / 1.
        {"cfg start 0.7", [](FormRig& x) { x.form.setCfgIntervalStart(0.7); },
         [](auto& p) { return p.cfgIntervalStart == 0.7 && p.cfgIntervalEnd == 1; }},
        {"cfg end 0.5 raised to the start", [](FormRig& x) { x.form.setCfgIntervalEnd(0.5); },
         [](auto& p) { return p.cfgIntervalEnd == 0.7 && p.cfgIntervalStart == 0.7; }},
        {"cfg end 2", [](FormRig& x) { x.form.setCfgIntervalEnd(2); },
         [](auto& p) { return p.cfgIntervalEnd == 1; }},
        {"cfg start -1", [](FormRig& x) { x.form.setCfgIntervalStart(-1); },
         [](auto& p) { return p.cfgIntervalStart == 0; }},
        {"cfg end NaN", [](FormRig& x) { x.form.setCfgIntervalEnd(form_nan); },
         [](auto& p) { return p.cfgIntervalEnd == 1; }},
        {"cfg 0.5 / 0.6, start 0.9", [](FormRig& x) {
             // The bound being written gives way to the one already stored. With 0.5 / 0.6 in
             // place, a start of 0.9 comes down to 0.6 and the end does not move, so start <= end
             // holds after each write.
             x.form.setCfgIntervalStart(0.5);
             x.form.setCfgIntervalEnd(0.6);
             x.form.setCfgIntervalStart(0.9);
         },
         [](auto& p) { return p.cfgIntervalStart == 0.6 && p.cfgIntervalEnd == 0.6; }},
        // Repaint to the end of the track.
        {"repaint off, start 10, duration 60", [](FormRig& x) {
             // An end of -1 stands for "to the end of the track". Switching that off needs a real
             // end, the larger of the duration and start + 1: here max(60, 11) = 60.
             auto p = x.p();
             p.repaintEnd = -1, p.repaintStart = 10, p.duration = 60;
             x.model.setValue(p);
             x.form.setRepaintToEnd(false);
         },
         [](auto& p) { return p.repaintEnd == 60; }},
        {"repaint off, start 59.5", [](FormRig& x) {
             auto p = x.p();
             // The start lies within a second of the track's end, so start + 1 wins: max(60, 60.5)
             // = 60.5, past the duration, which keeps the section one second long.
             p.repaintEnd = -1, p.repaintStart = 59.5, p.duration = 60;
             x.model.setValue(p);
             x.form.setRepaintToEnd(false);
         },
         [](auto& p) { return p.repaintEnd == 60.5; }},
        {"repaint off, start 0, duration 0", [](FormRig& x) {
             auto p = x.p();
             // With no duration to go by, the end is still start + 1 = 1, never an empty section.
             p.repaintEnd = -1, p.repaintStart = 0, p.duration = 0;
             x.model.setValue(p);
             x.form.setRepaintToEnd(false);
         },
         [](auto& p) { return p.repaintEnd == 1; }},
        {"repaint off when already an end", [](FormRig& x) {
             auto p = x.p();
             // An end other than -1 is kept as it is, even this one at 33, which lies before the
             // start at 50.
             p.repaintEnd = 33, p.repaintStart = 50, p.duration = 90;
             x.model.setValue(p);
             x.form.setRepaintToEnd(false);
         },
         [](auto& p) { return p.repaintEnd == 33; }},
        {"repaint on", [](FormRig& x) { x.form.setRepaintToEnd(true); },
         [](auto& p) { return p.repaintEnd == -1; }},
        // The extract stems.
        {"drums, vocals + bass", [](FormRig& x) {
             auto p = x.p();
             // Stored as drums, vocals, but the toggle writes the list back in the form's own
             // order, vocals, drums, bass, and not in the order of the clicks.
             p.extractStems = {"drums", "vocals"};
             x.model.setValue(p);
             x.form.setExtractStem("bass", true);
         },
         [](auto& p) { return p.extractStems == std::vector<std::string>{"vocals", "drums", "bass"}; }},
        {"drums off", [](FormRig& x) { x.form.setExtractStem("drums", false); },
         [](auto& p) { return p.extractStems == std::vector<std::string>{"vocals", "bass"}; }},
    };
    for (const auto& s : steps) {
        s.act(f);
        EXPECT_TRUE(s.holds(f.p())) << s.what;
    }
    // The "repaint on" row left -1, and the stem rows after it copy the whole value and put it
    // back, so the mark must have survived them.
    EXPECT_TRUE(f.form.repaintToEnd());

    // A capitalised "Vocals" shows off and goes at the first toggle of any box.
    auto p = f.p();
    p.extractStems = {"Vocals", "piano"};
    f.model.setValue(p);
    EXPECT_FALSE(f.form.extractStem("vocals"));
    EXPECT_TRUE(f.form.extractStem("piano"));
    f.form.setExtractStem("other", true);
    EXPECT_EQ(f.p().extractStems, (std::vector<std::string>{"piano", "other"}));
}

// Limits belong to the form's setters, not to reading. A value put into the model whole may hold a
// top-p above 1, a start past its end or a fractional tempo, and the getters must not correct it,
// or the screen would differ from what is stored.
TEST(FormBindings, GettersShowStoredValuesUnchanged) {
    FormRig f;
    auto p = f.p();
    p.lmTopP = 1.7;
    p.cfgIntervalStart = 0.9;
    p.cfgIntervalEnd = 0.2;
    p.bpm = 88.7;
    p.duration = 0;
    f.model.setValue(p);
    EXPECT_EQ(f.model.lmTopP(), 1.7);
    EXPECT_EQ(f.model.cfgIntervalStart(), 0.9);
    EXPECT_EQ(f.model.bpm(), 88.7);
    EXPECT_EQ(f.model.duration(), 0);
}

TEST(FormRules, AdaptiveColumns) {
    // Columns are at least 200 wide with 12 between them, so n columns need 212n - 12 points: 412
    // just fits two. What is left is shared out: 1000 fits four, (1000 - 36) / 4 = 241. Below 200
    // there is still one column of 200, wider than the space given.
    const std::tuple<double, int, double> table[] = {
        {199, 1, 200},    {200, 1, 200},   {412, 2, 200},
        {1000, 4, 241},   {2000, 9, (2000 - 8 * 12) / 9.0},
        {150, 1, 200},    {800, 3, (800 - 24) / 3.0},
    };
    for (const auto& [w, count, each] : table) {
        const GridColumns c = adaptiveColumns(w);
        EXPECT_EQ(c.count, count) << w;
        EXPECT_DOUBLE_EQ(c.width, each) << w;
    }
    // Wider than 400 a column never grows: 1 column of 400 in 420.
    EXPECT_EQ(adaptiveColumns(420), (GridColumns{2, 204}));
    // One point short of the 412 that two columns need, so a single column, which stops at 400 and
    // leaves 11 points unused.
    EXPECT_EQ(adaptiveColumns(411), (GridColumns{1, 400}));
}

TEST(FormRules, DurationsAndTimes) {
    EXPECT_EQ(maxDuration(""), 180);
    EXPECT_EQ(maxDuration(" "), 480);
    EXPECT_EQ(maxDurationFormatted(180), "3:00");
    EXPECT_EQ(maxDurationFormatted(480), "8:00");
    // Whole seconds are cut, not rounded: 75.9 is one minute and 15.9 seconds and shows 15,
    // whereas `formatSeconds` rounds to the nearest tenth.
    EXPECT_EQ(maxDurationFormatted(75.9), "1:15");
    const std::pair<double, const char*> times[] = {
        {0, "0:00.0"},      {600, "10:00.0"}, {75.5, "1:15.5"}, {5, "0:05.0"},
        // Rounded to tenths before the split: never "0:60.0".
        {59.96, "1:00.0"},  {119.97, "2:00.0"}, {59.94, "0:59.9"},
    };
    for (const auto& [t, text] : times) EXPECT_EQ(formatSeconds(t), text) << t;
}

TEST(FormRules, KeysAndTaskModes) {
    const auto& keys = keyOptions();
    ASSERT_EQ(keys.size(), 24u);
    EXPECT_EQ(keys[0], "C major");
    EXPECT_EQ(keys[9], "B\u266D major");
    EXPECT_EQ(keys[23], "E\u266D minor");
    const auto& modes = taskModes();
    const auto cases = generation::params::allCases<generation::params::StudioGenerationMode>();
    // The mode table runs parallel to the enum, so a new mode needs its row at the same position.
    // The sizes are asserted first because the loop indexes both lists by one counter.
    ASSERT_EQ(cases.size(), modes.size());
    for (std::size_t i = 0; i < modes.size(); ++i) EXPECT_EQ(modes[i].mode, cases[i]);
    EXPECT_STREQ(modes[1].menuTitle, "Cover / Style Transfer");
    EXPECT_STREQ(modes[6].segmentTitle, "Auto");
    EXPECT_TRUE(taskModePickerIsMenu(999.5));
    EXPECT_FALSE(taskModePickerIsMenu(1000));
}

TEST(ParameterForm, ServerAddressSetsTheMaximumAndLowersOnlyALongerDuration) {
    FormRig f;
    EXPECT_EQ(f.form.maxDuration(), 180);
    EXPECT_EQ(f.form.maxDurationFormatted(), "3:00");
    // Attached after the rig is set up, so it counts only the change from 180 to 480.
    QSignalSpy max(&f.form, &ParameterFormPresenter::maxDurationChanged);
    f.settings.setAceStepServerURL(" ");
    EXPECT_EQ(f.form.maxDuration(), 480);
    EXPECT_EQ(f.form.maxDurationFormatted(), "8:00");
    EXPECT_EQ(max.count(), 1);
    f.form.setDuration(300);
    EXPECT_EQ(f.p().duration, 300);
    f.settings.setAceStepServerURL("");
    EXPECT_EQ(f.p().duration, 180);
    f.settings.setAceStepServerURL("http://gen.local");
    f.form.setDuration(120);
    f.settings.setAceStepServerURL("");
    EXPECT_EQ(f.p().duration, 120);
    // A stored 0 stays until the slider moves; the slider stores at least 10, in steps of 10.
    f.model.setDuration(0);
    // Raising and lowering the maximum makes the form check the duration again. The 0 was written
    // straight to the model, past the slider's minimum, and being under 180 it is left alone.
    f.settings.setAceStepServerURL("x");
    f.settings.setAceStepServerURL("");
    EXPECT_EQ(f.p().duration, 0);
    f.form.setDuration(3);
    EXPECT_EQ(f.p().duration, 10);
    // Rounded to the nearest step: 177 is 17.7 steps of ten, so 18 steps, 180.
    f.form.setDuration(177);
    EXPECT_EQ(f.p().duration, 180);
}

TEST(ParameterForm, SeedInTheUsersNumberFormat) {
    FormRig f;
    EXPECT_EQ(f.form.seedText(), "");
    EXPECT_TRUE(f.form.commitSeed("42"));
    EXPECT_EQ(f.p().seed, 42);
    EXPECT_TRUE(f.form.commitSeed("12,345"));
    EXPECT_EQ(f.p().seed, 12345);
    EXPECT_EQ(f.form.seedText(), "12,345");
    // Not an integer, or beyond 64 bits: not committed, the stored seed shows again.
    QSignalSpy shown(&f.form, &ParameterFormPresenter::seedTextChanged);
    // A fraction, no number at all, twenty digits where a signed 64-bit integer holds at most
    // nineteen, and a sign without digits.
    for (const char* bad : {"4.5", "abc", "99999999999999999999", "-"}) {
        EXPECT_FALSE(f.form.commitSeed(bad)) << bad;
        EXPECT_EQ(f.p().seed, 12345) << bad;
    }
    // One signal for each refused text, though the seed itself never changed: a field bound to
    // `seedText` needs it to drop what was typed and show "12,345" again.
    EXPECT_EQ(shown.count(), 4);
    EXPECT_EQ(f.form.seedText(), "12,345");
    // The lowest 64-bit value must be accepted. Its magnitude is one more than the highest
    // positive value, so reading the digits first and negating afterwards would overflow.
    EXPECT_TRUE(f.form.commitSeed("-9223372036854775808"));
    EXPECT_EQ(f.p().seed, std::numeric_limits<std::int64_t>::min());
    // Blank text is a valid commit that removes the seed, unlike the refused texts above, which
    // keep it.
    EXPECT_TRUE(f.form.commitSeed("  "));
    EXPECT_FALSE(f.p().seed);
    f.form.commitSeed("7");
    f.form.clearSeed();
    EXPECT_FALSE(f.p().seed);
    EXPECT_EQ(f.form.seedText(), "");
}

TEST(ParameterForm, PrimaryWritesAndFlags) {
    FormRig f;
    // The tempo is stored as a whole number, 91.6 as 92, and is held to a maximum of 160.
    f.form.setBpm(91.6);
    EXPECT_EQ(f.p().bpm, 92);
    f.form.setBpm(200);
    EXPECT_EQ(f.p().bpm, 160);
    f.form.setKey("B\u266D minor");
    EXPECT_EQ(f.p().key, "B\u266D minor");
    f.form.setStyle(" ");
    EXPECT_EQ(f.p().style, " ");
    f.form.setGenerationMode("cover");
    EXPECT_EQ(f.p().generationMode, generation::params::StudioGenerationMode::cover);
    auto p = f.p();
    p.referenceAudioPath = "/music/ref.wav";
    f.model.setValue(p);
    // Changing the mode must leave the other modes' inputs alone, so the reference path set under
    // cover is still there on return.
    f.form.setGenerationMode("text2music");
    EXPECT_EQ(f.p().referenceAudioPath, "/music/ref.wav");
    EXPECT_FALSE(f.form.showAdvanced());
    EXPECT_TRUE(f.form.showDiffusionControls());
    EXPECT_TRUE(f.form.showLanguageModelControls());
    // Opening and closing the advanced part must not reset the groups inside it.
    f.form.setShowAdvanced(true);
    f.form.setShowAdvanced(false);
    EXPECT_TRUE(f.form.showDiffusionControls());
    // One picker for the form's whole life.
    auto* picker = f.form.picker();
    // Detaching and reattaching the parameters must keep the same picker object, since whoever
    // holds the pointer would otherwise be left with an old one.
    f.form.setParameters(nullptr);
    f.form.setParameters(&f.model);
    EXPECT_EQ(f.form.picker(), picker);
    f.form.setAvailableWidth(999.5);
    EXPECT_TRUE(f.form.modePickerIsMenu());
    f.form.setAvailableWidth(1000);
    EXPECT_FALSE(f.form.modePickerIsMenu());
}

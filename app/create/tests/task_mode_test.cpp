// The task-mode groups without a window: which cards each mode shows with its
// Browse label and hint, the stems' labels, the cover strength's texts and
// the repaint sliders' range; then the presenter over the real parameter
// model and the form's one audio picker (Browse, cancel, clear, the sliders,
// the presets), and Generate refusing each mode's missing input through the
// real workspace presenter with nothing queued.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QUrl>

#include <cmath>
#include <functional>

#include "velkor/create/parameter_form_presenter.hpp"
#include "velkor/create/task_mode_presenter.hpp"
#include "velkor/create/task_mode_rules.hpp"
#include "workspace_rig.hpp"

using namespace velkor;
using namespace velkor::create;
using namespace velkor::create::testing;
using generation::params::StudioGenerationMode;

TEST(TaskModeRules, EachModesGroupAndTexts) {
    struct Case {
        StudioGenerationMode mode;
        std::vector<std::string> cards;
        const char* browse;
    };
    const Case cases[] = {
        {StudioGenerationMode::cover, {"referenceAudioCard", "coverStrengthCard"},
         "Choose reference audio file"},
        {StudioGenerationMode::continuation, {"sourceAudioCard"}, "Choose source audio file to continue"},
        {StudioGenerationMode::repaint, {"sourceAudioCard", "repaintRangeCard"},
         "Choose source audio file to repaint"},
        {StudioGenerationMode::extract, {"sourceAudioCard", "extractStemsCard"},
         "Choose source audio file to extract stems from"},
        {StudioGenerationMode::lego, {"sourceAudioCard", "legoStemCard"}, "Choose source audio file for Lego"},
        {StudioGenerationMode::autoComplete, {"sourceAudioCard"},
         "Choose source audio file to auto-complete"},
    };
    for (const Case& c : cases) {
        const auto g = modeGroup(c.mode);
        ASSERT_TRUE(g) << generation::params::rawValue(c.mode);
        EXPECT_EQ(g->cards, c.cards);
        EXPECT_EQ(g->browseLabel, c.browse);
        EXPECT_FALSE(g->fileHint.empty());
    }
    EXPECT_EQ(modeGroup(StudioGenerationMode::textToMusic), std::nullopt);
    EXPECT_EQ(modeGroup(StudioGenerationMode::lego)->fileHint,
              "Existing track the new stem should fit. Duration 0 matches the source length.");

    EXPECT_EQ(stemLabel("vocals"), "Vocals");
    EXPECT_EQ(stemLabel("sax lead"), "Sax Lead");
    EXPECT_EQ(coverStrengthText(0.5), "50%");
    EXPECT_EQ(coverStrengthText(0), "0%");
    EXPECT_EQ(coverStrengthText(1), "100%");
    EXPECT_EQ(coverStrengthSpoken(0.35), "35 percent");
    // Duration 0 or 0.5: sliders to 1 second; otherwise to the duration.
    EXPECT_EQ(repaintRange(0).high, 1.0);
    EXPECT_EQ(repaintRange(0.5).high, 1.0);
    EXPECT_EQ(repaintRange(60).high, 60.0);
    // Cover strength reaches only whole 5-point steps, with both ends exact.
    for (int i = 0; i <= 1000; ++i) {
        const double v = snapToSlider(i / 1000.0, kCoverStrengthRange);
        // The double nearest its two-place decimal, a whole multiple of 5 points.
        const double points = std::round(v * 100);
        EXPECT_EQ(v, points / 100) << i;
        EXPECT_EQ(int(points) % 5, 0) << i;
    }
    EXPECT_EQ(snapToSlider(1.0, kCoverStrengthRange), 1.0);
    EXPECT_EQ(snapToSlider(0.0, kCoverStrengthRange), 0.0);
}

namespace {

struct TaskRig : WorkspaceRig {
    ParameterFormPresenter form;
    TaskRig() { form.setParameters(presenter->parametersModel()); }
    TaskModePresenter& mode() { return *form.taskMode(); }
    MusicParametersModel& params() { return *presenter->parametersModel(); }
    // Browse on a card, then the dialog's answer: a file, or null for a cancel.
    void browse(const char* target, const char* file) {
        mode().browse(QString::fromLatin1(target));
        ASSERT_TRUE(form.audioFilePicker()->presented());
        if (file)
            form.audioFilePicker()->accept(QUrl::fromLocalFile(QString::fromLatin1(file)));
        else
            form.audioFilePicker()->cancel();
        EXPECT_FALSE(form.audioFilePicker()->presented());
    }
};

}  // namespace

TEST(TaskMode, BrowseCancelClearAndTheSharedSource) {
    TaskRig rig;
    rig.params().setGenerationMode("repaint");
    EXPECT_EQ(rig.mode().cards(), (QStringList{"sourceAudioCard", "repaintRangeCard"}));
    EXPECT_EQ(rig.mode().sourceFileName(), "");
    rig.browse("source", nullptr);  // cancelled: still none
    EXPECT_EQ(rig.params().value().sourceAudioPath, "");
    rig.browse("source", "/music/a long name of a mix.wav");
    EXPECT_EQ(rig.mode().sourceFileName(), "a long name of a mix.wav");
    rig.browse("source", nullptr);  // cancelled: the earlier file stays
    EXPECT_EQ(rig.params().value().sourceAudioPath, "/music/a long name of a mix.wav");

    // Reference, then Source: each file lands in the card pressed last.
    rig.browse("reference", "/music/ref.flac");
    rig.browse("source", "/music/src.wav");
    EXPECT_EQ(rig.params().value().referenceAudioPath, "/music/ref.flac");
    EXPECT_EQ(rig.params().value().sourceAudioPath, "/music/src.wav");

    // The repaint source stays through the other source modes; cover shows its own reference.
    for (const char* m : {"extract", "lego", "complete", "auto_complete"}) {
        rig.params().setGenerationMode(m);
        EXPECT_EQ(rig.mode().sourceFileName(), "src.wav") << m;
        EXPECT_TRUE(rig.mode().cards().contains("sourceAudioCard")) << m;
    }
    rig.params().setGenerationMode("cover");
    EXPECT_EQ(rig.mode().referenceFileName(), "ref.flac");
    EXPECT_FALSE(rig.mode().cards().contains("sourceAudioCard"));
    QSignalSpy cleared(&rig.mode(), &TaskModePresenter::referenceChanged);
    rig.mode().clearReference();
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(rig.mode().referenceFileName(), "");
    rig.mode().clearSource();
    EXPECT_EQ(rig.params().value().sourceAudioPath, "");
    rig.params().setGenerationMode("text2music");
    EXPECT_TRUE(rig.mode().cards().isEmpty());
}

TEST(TaskMode, SlidersRangeAndTexts) {
    TaskRig rig;
    rig.mode().moveCoverStrength(0.33);
    EXPECT_EQ(rig.params().value().coverStrength, 0.35);
    EXPECT_EQ(rig.mode().coverStrengthText(), "35%");
    EXPECT_EQ(rig.mode().coverStrengthSpoken(), "35 percent");

    rig.params().setDuration(0);
    EXPECT_EQ(rig.mode().repaintMax(), 1.0);
    QSignalSpy max(&rig.mode(), &TaskModePresenter::repaintMaxChanged);
    rig.params().setDuration(0.5);
    EXPECT_EQ(max.count(), 0);  // still 1 second
    rig.params().setDuration(60);
    EXPECT_EQ(max.count(), 1);
    EXPECT_EQ(rig.mode().repaintMax(), 60.0);

    // Start 50 with "To end of track" turned off: the end is 60.
    rig.mode().moveRepaintStart(50);
    rig.params().setRepaintEnd(-1);
    rig.form.setRepaintToEnd(false);
    EXPECT_EQ(rig.params().value().repaintEnd, 60);
    // Start 59.5, then off and on again: the end is recomputed as 60.5, past the slider.
    rig.mode().moveRepaintStart(59.5);
    rig.form.setRepaintToEnd(true);
    EXPECT_EQ(rig.params().value().repaintEnd, -1);
    rig.form.setRepaintToEnd(false);
    EXPECT_EQ(rig.params().value().repaintEnd, 60.5);
    EXPECT_EQ(rig.mode().repaintEndText(), "1:00.5");
    EXPECT_EQ(rig.mode().repaintStartText(), "0:59.5");
    rig.mode().moveRepaintEnd(12.34);
    EXPECT_EQ(rig.params().value().repaintEnd, 12.3);
    rig.mode().moveRepaintEnd(80);
    EXPECT_EQ(rig.params().value().repaintEnd, 60.0);

    // Stems in the list's order whatever the clicks' order; a preset replaces typed text.
    rig.form.setExtractStem("drums", true);
    rig.form.setExtractStem("vocals", true);
    EXPECT_EQ(rig.params().value().extractStems, (std::vector<std::string>{"vocals", "drums"}));
    rig.params().setLegoInstruction("my own sax");
    rig.mode().setLegoInstruction(rig.mode().legoPresets().at(3));
    EXPECT_EQ(rig.params().value().legoInstruction, "keys");
    EXPECT_EQ(rig.mode().stemOptions().at(4).toMap()["label"], "Piano");
}

// One table drives Generate through each mode with its missing input: the
// alert shows the record's message and nothing is queued.
TEST(TaskMode, GenerateRefusesEachModesMissingInput) {
    struct Case {
        const char* mode;
        std::function<void(MusicParametersModel&)> input;
        const char* message;
    };
    const Case cases[] = {
        {"cover", {}, "Please select a reference audio file for cover/style transfer mode."},
        {"complete", {}, "Please select a source audio file for continuation mode."},
        {"repaint", {}, "Please select a source audio file for repaint mode."},
        {"repaint",
         [](MusicParametersModel& p) {
             p.setSourceAudioPath("/m/s.wav");
             p.setRepaintStart(30);
             p.setRepaintEnd(20);  // an end dragged below the start
         },
         "Repaint end must be after the start time, or set to the end of the track."},
        {"extract", {}, "Please select a source audio file for extract mode."},
        {"extract", [](MusicParametersModel& p) { p.setSourceAudioPath("/m/s.wav"); },
         "Please choose at least one stem to extract."},
        {"lego", {},
         "Please select a source audio file for Lego mode. Lego generates a new stem that fits "
         "this track."},
        {"lego",
         [](MusicParametersModel& p) {
             p.setSourceAudioPath("/m/s.wav");
             p.setLegoInstruction("  \n ");
         },
         "Please say what stem to generate (for example: bass, guitar, sax lead)."},
        {"auto_complete", {}, "Please select a source audio file for auto-complete mode."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + ": " + c.message);
        TaskRig rig;
        rig.params().setStyle("warm synth pop");
        rig.params().setGenerationMode(c.mode);
        if (c.input) c.input(rig.params());
        rig.presenter->generateVariants();
        ASSERT_TRUE(rig.drive([&] { return rig.presenter->showGenerationError(); }, 60000));
        EXPECT_EQ(rig.alert(), c.message);
        EXPECT_EQ(rig.queue.jobs().count(), 0);
        EXPECT_TRUE(rig.presenter->variants().empty());
    }
    // Unchecking every stem again is refused the same way.
    TaskRig rig;
    rig.params().setStyle("warm synth pop");
    rig.params().setGenerationMode("extract");
    rig.params().setSourceAudioPath("/m/s.wav");
    rig.form.setExtractStem("bass", true);
    rig.form.setExtractStem("bass", false);
    rig.presenter->generateVariants();
    ASSERT_TRUE(rig.drive([&] { return rig.presenter->showGenerationError(); }, 60000));
    EXPECT_EQ(rig.alert(), "Please choose at least one stem to extract.");
}

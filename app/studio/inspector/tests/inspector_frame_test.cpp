// The inspector's presenter without Quick: which panel shows, the project and
// lineage rows, the revise form's settings and texts, the audition's rows and
// the per-stem mix, over a view model of the real engine.
#include "studio_fixture.hpp"
#include "velkor/studio/inspector/inspector_presenter.hpp"

namespace velkor::studio {
namespace {

using namespace testing;
using engine_client::StudioClipOrigin;

// Builds a fixed id from a small non-negative number, so that two calls with the same n name the
// same clip. The number is padded to twelve decimal digits: 77 ends the id in 000000000077. The
// text is 36 characters plus the terminator and fits the buffer, and the parse result is
// dereferenced unchecked, so n has to keep the string a well-formed UUID.
Uuid inspector_uuid(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return *Uuid::parse(text);
}

// Sets only the identity and the place on the timeline. The flags and the engine's origin keep
// their defaults, and a test that depends on them sets them on the returned copy.
StudioClipSnapshot inspector_clip(int n, std::string name, int64_t start, int64_t length) {
    StudioClipSnapshot c;
    c.id = inspector_uuid(n);
    c.name = std::move(name);
    c.startTicks = start;
    c.lengthTicks = length;
    return c;
}

// Reads the toast manager shared by the whole process and gives an empty string when no toast is
// current. Call it right after the action under test, since a later toast would be read instead.
std::string toast_text() {
    const auto& t = foundation::ToastManager::shared().currentToast();
    return t ? t->message.toStdString() : std::string();
}

class InspectorFrameTest : public StudioFixture {
  protected:
    void SetUp() override {
        StudioFixture::SetUp();
        // The presenter gets a raw pointer out of vm, so it is attached only after the base
        // fixture has been set up.
        presenter.setModel(vm.get());
    }
    void TearDown() override {
        // The presenter is a member and outlives TearDown, so it lets go of the model before the
        // base fixture is torn down. In the other order it could still point at a view model that
        // is gone.
        presenter.setModel(nullptr);
        StudioFixture::TearDown();
    }
    // Hands out the presenter's current frame by reference. The tests call it again after each
    // change instead of keeping an older result.
    const StudioInspectorFrame& frame() const { return presenter.frame(); }
    // A snapshot of one track holding `clips`, adopted as is.
    void adoptClips(std::vector<StudioClipSnapshot> clips) {
        StudioProjectSnapshot s;
        s.name = "Song";
        StudioTrackSnapshot t;
        // The track's number is far from the clip numbers used in the tests (1, 5 and 77), so a
        // track id can't be mistaken for a clip id.
        t.id = inspector_uuid(900);
        t.name = "Keys";
        t.clips = std::move(clips);
        s.tracks.push_back(std::move(t));
        vm->setSnapshot(std::move(s));
    }
    // Replaces the whole selection, clips included: called without clips, it drops the clips
    // selected before.
    void selectRegion(int64_t start, int64_t end, std::set<Uuid> clips = {}) {
        vm->setSelection(StudioSelection{std::move(clips), StudioRegionSelection{start, end, {}}});
    }
    StudioInspectorPresenter presenter;
};

TEST_F(InspectorFrameTest, WithoutASnapshotTheProjectPanelShowsItsBlanks) {
    EXPECT_EQ(frame().panel, StudioInspectorPanel::project);
    // The whole list is compared, so the order and the number of rows are checked along with their
    // texts. The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(frame().projectRows, (std::vector<StudioInspectorRow>{{"Name", "-"},
                                                                    {"Tempo", "0.0 BPM"},
                                                                    {"Key", "-"},
                                                                    {"Length", "0 bars"},
                                                                    {"Tracks", "0"}}));
    EXPECT_EQ(frame().provenanceRows,
              (std::vector<StudioInspectorRow>{{"Audio", "-"}, {"Manifest", "builds on export"}}));
    // The presenter also gives the panel as a string, which has to agree with the enum in the
    // frame.
    EXPECT_EQ(presenter.panel(), "project");
}

TEST_F(InspectorFrameTest, TheRegionWinsOverClipsAndAStaleClipShowsTheProject) {
    adoptClips({inspector_clip(1, "loop.wav", 0, 3840)});
    // Only clip 1 is in the adopted snapshot. Id 77 can be selected but not found, which is what
    // makes it stale.
    const Uuid clip = inspector_uuid(1), stale = inspector_uuid(77);
    StudioAuditionState a;
    a.variants = {StudioReviseVariant{0, 1, {}}};
    a.loop = {0, 3840};
    // The bars decide first: with them the panel is setup, or audition if one is open. Without
    // bars an open audition is ignored, and a clip found in the snapshot gives lineage. Whatever
    // is left falls back to the project.
    const struct {
        const char* what;
        StudioSelection selection;
        bool audition;
        StudioInspectorPanel panel;
    } rows[] = {
        {"nothing", {}, false, StudioInspectorPanel::project},
        {"a clip", {{clip}, std::nullopt}, false, StudioInspectorPanel::lineage},
        {"a stale clip", {{stale}, std::nullopt}, false, StudioInspectorPanel::project},
        {"bars and a clip",
         {{clip}, StudioRegionSelection{0, 3840, {}}},
         false,
         StudioInspectorPanel::setup},
        {"bars with an audition",
         {{}, StudioRegionSelection{0, 3840, {}}},
         true,
         StudioInspectorPanel::audition},
        {"an audition without bars", {{clip}, std::nullopt}, true, StudioInspectorPanel::lineage},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Both the audition and the selection are written in every round, so no row inherits state
        // from the one before it.
        vm->setAudition(r.audition ? std::optional(a) : std::nullopt);
        vm->setSelection(r.selection);
        EXPECT_EQ(frame().panel, r.panel);
    }
}

TEST_F(InspectorFrameTest, LineageRowsFollowTheOrigin) {
    using O = StudioClipOrigin;
    const std::string later = "wires in P2";
    // When the engine names an origin, it wins over the clip's flags: both flags are true in the
    // imported case and the rows still say Imported. Without one, generative gives Generated,
    // isMidi gives Authored and neither gives Imported.
    const struct {
        const char* what;
        bool generative, isMidi;
        std::optional<O> origin;
        std::vector<StudioInspectorRow> rows;  // before Start and Length
    } cases[] = {
        {"generative",
         true,
         false,
         std::nullopt,
         {{"Origin", "Generated"},
          {"Model", later},
          {"Seed", later},
          {"Engine", later},
          {"Journal", later}}},
        {"midi", false, true, std::nullopt, {{"Origin", "Authored"}, {"Journal", later}}},
        {"audio",
         false,
         false,
         std::nullopt,
         {{"Origin", "Imported"}, {"File", "beat.wav"}, {"Fingerprint", later}}},
        {"recorded", false, false, O::recorded, {{"Origin", "Recorded"}, {"Journal", later}}},
        {"engine says generated",
         false,
         false,
         O::generated,
         {{"Origin", "Generated"},
          {"Model", later},
          {"Seed", later},
          {"Engine", later},
          {"Journal", later}}},
        {"engine says imported",
         true,
         true,
         O::imported,
         {{"Origin", "Imported"}, {"File", "beat.wav"}, {"Fingerprint", later}}},
        {"engine says authored",
         false,
         false,
         O::authored,
         {{"Origin", "Authored"}, {"Journal", later}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto clip = inspector_clip(5, "beat.wav", 3840, 3840);
        clip.generative = c.generative;
        clip.isMidi = c.isMidi;
        clip.engineOrigin = c.origin;
        // The snapshot comes before the selection's check, because the clip has to be found in it
        // for the lineage panel to show. Each round replaces the track, so the reused id 5 always
        // means the current case's clip.
        adoptClips({clip});
        vm->setSelection(StudioSelection{{clip.id}, std::nullopt});
        auto rows = c.rows;
        // A one-bar 4/4 clip at 3840 starts in bar 2 and lasts to bar 2.
        rows.push_back({"Start", "2.1.1"});
        // A length is written like a position counted from 1, so 3840 ticks, one full bar, read
        // 2.1.1. It is not the clip's end, which lies at 7680 and would be in bar 3.
        rows.push_back({"Length", "2.1.1"});
        EXPECT_EQ(frame().lineageRows, rows);
        EXPECT_EQ(frame().lineageHint, "Keys");
        // The tree and its buttons only for generative clips.
        EXPECT_EQ(frame().generative, c.generative);
    }
    presenter.retake();
    EXPECT_EQ(toast_text(), "Retake wires into generation in a later build.");
    // A copy, not a reference, so the comparison below would notice if the prompt action changed
    // the selection.
    const auto before = vm->selection();
    presenter.moreLikeThis();
    EXPECT_EQ(toast_text(), "Prompt prefill wires into generation in a later build.");
    EXPECT_EQ(vm->selection(), before);
}

TEST_F(InspectorFrameTest, AFreshFormOffersItsDefaultsAndBoundsItsControls) {
    selectRegion(0, 3840);
    EXPECT_EQ(frame().panel, StudioInspectorPanel::setup);
    std::vector<std::pair<std::string, bool>> chips;
    for (const auto& c : frame().chips)
        chips.push_back({c.label, c.on});
    EXPECT_EQ(chips, (std::vector<std::pair<std::string, bool>>{
                         {"Vocals", false}, {"Drums", true}, {"Bass", false}, {"Other", true}}));
    // Chip positions follow the list checked above: 0 is Vocals and 1 is Drums. The accessible
    // texts carry the on or off state in words.
    EXPECT_EQ(frame().chips[1].accessibleName, "drums scope");
    EXPECT_EQ(frame().chips[1].accessibleValue, "in scope");
    EXPECT_EQ(frame().chips[0].accessibleValue, "out of scope");
    EXPECT_EQ(frame().generateTitle, "Generate 3 takes");
    EXPECT_EQ(frame().seedText, "");
    EXPECT_EQ(frame().instruction, "");
    EXPECT_EQ(frame().footnote,
              "Unscoped stems stay untouched. Commit crossfades 20 ms at both edges.");
    EXPECT_FALSE(frame().keepLyricsShown);

    // Keep lyrics shows only while Vocals is in scope and keeps its value.
    presenter.toggleScope("vocals");
    EXPECT_TRUE(frame().keepLyricsShown);
    // The value is changed while the control is visible, then Vocals goes out of scope and comes
    // back. Hiding the control must not restore the default, so false has to survive both toggles.
    presenter.setKeepLyrics(false);
    presenter.toggleScope("vocals");
    EXPECT_FALSE(frame().keepLyricsShown);
    EXPECT_FALSE(vm->reviseKeepLyrics);
    presenter.toggleScope("vocals");
    EXPECT_TRUE(frame().keepLyricsShown);
    EXPECT_FALSE(frame().keepLyrics);
    // This is a valid stem kind but has no chip, so toggling it must leave the scope as it was.
    presenter.toggleScope("imported");
    EXPECT_FALSE(vm->reviseScope.contains(StudioStemKind::imported));

    // The variant count runs 1 to the engine's 5 (8 would promise takes that never come).
    const struct { int asked, shown; } counts[] = {{0, 1}, {1, 1}, {5, 5}, {8, 5}, {-3, 1}};
    for (const auto& c : counts) {
        presenter.setVariantCount(c.asked);
        EXPECT_EQ(vm->reviseVariantCount, c.shown) << c.asked;
        EXPECT_EQ(frame().generateTitle, "Generate " + std::to_string(c.shown) + " takes");
    }
    // The last row above left the count at its lower bound, so this step down has nowhere to go.
    // The same is then tried upward from 5.
    presenter.stepVariants(-1);
    EXPECT_EQ(vm->reviseVariantCount, 1);
    presenter.setVariantCount(5);
    presenter.stepVariants(1);
    EXPECT_EQ(vm->reviseVariantCount, 5);

    // The crossfade stops at 5 and 50, in steps of 5.
    const struct {
        double asked, kept;
    } fades[] = {{0, 5}, {5, 5}, {51, 50}, {200, 50}, {23, 25}, {35, 35}};
    for (const auto& f : fades) {
        presenter.setCrossfadeMs(f.asked);
        EXPECT_EQ(vm->reviseCrossfadeMs, f.kept) << f.asked;
        // The cast to int matters, as std::to_string on a double would print 25.000000.
        EXPECT_EQ(frame().crossfadeText, std::to_string(static_cast<int>(f.kept)) + " ms");
    }
    presenter.setCrossfadeMs(50);
    EXPECT_EQ(frame().footnote,
              "Unscoped stems stay untouched. Commit crossfades 50 ms at both edges.");
}

TEST_F(InspectorFrameTest, TitlesCountTheBarsTheRegionCovers) {
    // The end tick is exclusive, so the last bar is the one holding end - 1. A region from 15360
    // to 19200 ends with tick 19199, still in bar 5, while 0 to 3841 holds tick 3840, the first of
    // bar 2.
    const struct {
        int64_t start, end;
        const char* title;
    } rows[] = {
        {4 * 3840, 5 * 3840, "Revise bars 5-5"},  // bar 5, ending on bar 6's line
        {4 * 3840, 8 * 3840, "Revise bars 5-8"},  // ending on bar 9's line
        {4 * 3840, 4 * 3840 + 1, "Revise bars 5-5"},
        {0, 3841, "Revise bars 1-2"},
    };
    for (const auto& r : rows) {
        selectRegion(r.start, r.end);
        EXPECT_EQ(frame().setupTitle, r.title);
    }
}

TEST_F(InspectorFrameTest, CancelEmptiesTheSelectionAndDisarms) {
    adoptClips({inspector_clip(1, "a", 0, 3840)});
    // Bars and a clip are selected together so that cancel has to clear both. If only the bars
    // went, the clip would bring up the lineage panel instead of the project.
    selectRegion(0, 3840, {inspector_uuid(1)});
    vm->setReviseArmed(true);
    presenter.cancel();
    settle();
    EXPECT_EQ(vm->selection(), StudioSelection::empty);
    EXPECT_FALSE(vm->reviseArmed());
    EXPECT_EQ(frame().panel, StudioInspectorPanel::project);
}

TEST_F(InspectorFrameTest, AuditionRowsFollowTheHeardVariantAndTheStems) {
    const Uuid v = inspector_uuid(1), d = inspector_uuid(2);
    // Makes a take with one vocals and one drums promotion, named after its index, such as v1 and
    // d1. Two distinct stems are what makes the per-stem block appear.
    auto variant = [&](int i) {
        return StudioReviseVariant{
            i,
            0,
            {StudioPromotion{"v" + std::to_string(i), v, StudioStemKind::vocals},
             StudioPromotion{"d" + std::to_string(i), d, StudioStemKind::drums}}};
    };
    StudioAuditionState a;
    a.variants = {variant(0), variant(1), variant(2)};
    a.loop = {0, 7680};
    a.region = {0, 7680, {}};
    a.auditioningVariant = 0;
    selectRegion(0, 7680);
    vm->setAudition(a);
    EXPECT_EQ(frame().auditionTitle, "Audition bars 1-2");
    EXPECT_EQ(frame().auditionHint, "1-9 pick, A original");
    EXPECT_EQ(frame().statusNote,
              "Commit writes the take in place with a 20 ms crossfade, as one undo step.");
    // Collects every picked label, so comparing with a one-element list also proves that no second
    // row is marked.
    auto picked = [&] {
        std::vector<std::string> out;
        for (const auto& r : frame().takeRows)
            if (r.picked) out.push_back(r.label);
        return out;
    };
    // An assertion rather than an expectation, since the lines below index up to 3. The list is
    // the original followed by the three takes, so variant index 2 is row 3, labelled Take 3.
    ASSERT_EQ(frame().takeRows.size(), 4u);
    EXPECT_EQ(frame().takeRows[0].label, "Original");
    EXPECT_EQ(frame().takeRows[0].key, "A");
    EXPECT_EQ(frame().takeRows[3].label, "Take 3");
    EXPECT_EQ(frame().takeRows[3].accessibleName, "Take 3, key 3");
    EXPECT_EQ(picked(), std::vector<std::string>{"Take 1"});
    EXPECT_EQ(frame().takeRows[1].accessibleValue, "auditioning");
    EXPECT_EQ(frame().takeRows[0].accessibleValue, "");
    presenter.pickOriginal();
    EXPECT_EQ(picked(), std::vector<std::string>{"Original"});
    presenter.pickVariant(9);  // no such variant
    EXPECT_EQ(picked(), std::vector<std::string>{"Original"});

    // Two stems, three buttons each, none lit while the original plays.
    ASSERT_EQ(frame().stemRows.size(), 2u);
    EXPECT_EQ(frame().stemRows[0].name, "Vocals");
    EXPECT_EQ(frame().stemRows[1].name, "Drums");
    // Returns the numbers of the lit buttons in one stem's row. They count from 1 while the pick
    // calls take an index from 0, so picking variant 1 lights button 2.
    auto lit = [&](size_t row) {
        std::vector<std::string> out;
        for (const auto& b : frame().stemRows[row].buttons)
            if (b.lit) out.push_back(b.number);
        return out;
    };
    EXPECT_EQ(frame().stemRows[1].buttons.size(), 3u);
    EXPECT_TRUE(lit(0).empty());
    presenter.pickVariant(0);
    EXPECT_EQ(lit(0), std::vector<std::string>{"1"});
    presenter.pickStemVariant("drums", 1);
    settle();
    EXPECT_EQ(lit(0), std::vector<std::string>{"1"});
    EXPECT_EQ(lit(1), std::vector<std::string>{"2"});
    EXPECT_EQ(frame().stemRows[1].buttons[1].accessibleName, "drums take 2");
    EXPECT_EQ(frame().stemRows[1].buttons[1].accessibleValue, "selected");
    // The choice stays while the heard take moves.
    presenter.pickVariant(2);
    EXPECT_EQ(lit(0), std::vector<std::string>{"3"});
    EXPECT_EQ(lit(1), std::vector<std::string>{"2"});

    // One stem: no block.
    a.variants = {StudioReviseVariant{0, 0, {StudioPromotion{"v0", v, StudioStemKind::vocals}}}};
    vm->setAudition(a);
    EXPECT_TRUE(frame().stemRows.empty());
}

TEST_F(InspectorFrameTest, ACommitFinalizingUnderANewAuditionSaysSo) {
    audioTrack("Drums", 4.0);
    startPolling();
    selectRegion(0, 3840);
    vm->reviseVariantCount = 2;
    vm->generateRevise();
    settle();
    // The toast text is printed on failure, because it may tell why no audition opened.
    ASSERT_TRUE(vm->audition()) << toast_text();
    // A second audition opened while the first commit finalizes.
    std::vector<std::pair<std::string, std::string>> seen;
    // Copied before the commit, so the handler can put the audition back whatever the commit does
    // to the view model's own.
    const auto audition = *vm->audition();
    QObject::connect(vm.get(), &StudioViewModel::finalizingChanged, vm.get(), [&] {
        // The signal comes for both edges of the flag. Only the rising one is of interest, and the
        // texts have to be read in the handler because the flag is down again once settle returns.
        if (!vm->finalizing()) return;
        // The audition panel needs bars as well as an audition, so both are set before the frame
        // is read.
        selectRegion(0, 3840);
        vm->setAudition(audition);
        seen.push_back({frame().auditionHint, frame().statusNote});
    });
    presenter.commit();
    settle();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "finalizing");
    EXPECT_EQ(seen[0].second, "Re-rendering the committed take at full quality.");
    EXPECT_FALSE(frame().finalizing);
    // The reopened audition is still there after finalizing ends, so its usual hint returns.
    EXPECT_EQ(frame().auditionHint, "1-9 pick, A original");
}

}  // namespace
}  // namespace velkor::studio

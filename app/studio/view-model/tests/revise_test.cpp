// Landing a song, region revise with its audition, extend, layer and
// building around a clip, through the engine's own region generators.
#include "studio_fixture.hpp"
#include "velkor/studio/view_model/revise_rules.hpp"

namespace velkor::studio {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Crossings are process-wide records of calls into the engine, and the tracks a test builds leave
// theirs too. A test that counts calls therefore clears the record right before the step it
// measures. Positions are in ticks, 3840 to a bar of four beats.
class ReviseTest : public StudioFixture {
  protected:
    // Keeps the order in which the calls crossed, and is empty when none of that name did. The
    // entries are copies, so a later clear_crossed() leaves them intact.
    std::vector<Crossed> namedCrossed(const std::string& name) {
        std::vector<Crossed> out;
        for (const auto& c : crossed())
            if (c.name == name) out.push_back(c);
        return out;
    }
    // Empty when no toast is showing, so a test can tell silence from a message.
    std::string toastNow() {
        const auto& t = foundation::ToastManager::shared().currentToast();
        return t ? t->message.toStdString() : std::string();
    }
    // Replaces the whole selection: clips selected before are dropped, and the region names no
    // tracks.
    void selectRegion(int64_t start, int64_t end) {
        vm->setSelection(StudioSelection{{}, StudioRegionSelection{start, end, {}}});
    }
    // A revise over the selected region, answered and auditioned.
    void generate() {
        // Cleared here so that what a test reads after generate() belongs to this one revise and
        // not to the setup or to an earlier round.
        clear_crossed();
        vm->generateRevise();
        settle();
    }
    // Needs an audition to be present, since it is dereferenced unchecked. It matches on the
    // variant's own index, not its place in the list, and a missing stem fails the test instead of
    // passing an empty take on.
    StudioPromotion promotionOf(int variant, StudioStemKind stem) {
        for (const auto& v : vm->audition()->variants)
            if (v.index == variant)
                for (const auto& p : v.promotions)
                    if (p.stem == stem) return p;
        ADD_FAILURE() << "no promotion";
        return {};
    }
};

// The stem comes from the track's name: Drums A and Drums B are both drums, Keys falls under
// other. When several clips lie under the region, each stem in scope gives one clip, so the second
// drums clip is left out.
TEST_F(ReviseTest, TheRevisedClipsFollowTheRegionAndTheScope) {
    midiTrack("Vocals", 0, 3840);
    midiTrack("Bass", 0, 3840);
    auto [d1, dc1] = midiTrack("Drums A", 7680, 3840);
    auto [d2, dc2] = midiTrack("Drums B", 7680, 3840);
    auto [k, kc] = midiTrack("Keys", 7680, 3840);
    auto [i, ic] = midiTrack("Imported vo ", 15360, 3840);
    startPolling();
    using K = StudioStemKind;
    // A clip counts only if it overlaps the region by more than an edge. Region 3840 to 7680
    // touches the clips that end at 3840 and those that start at 7680, and finds none. A lone clip
    // is revised whole, with all stems and an empty scope, whatever its track is called.
    const struct {
        const char* what;
        int64_t start, end;
        std::vector<Uuid> clips;
        std::vector<K> scope;
        bool allStems;
    } rows[] = {
        {"one clip of any kind", 15360, 19200, {ic}, {}, true},
        {"vocals and bass are out of scope", 0, 3840, {}, {}, false},
        {"first drums clip and the other", 7680, 11520, {dc1, kc}, {K::drums, K::other}, false},
        {"touching ends are not under", 3840, 7680, {}, {}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const auto got = vm->reviseTargets(StudioRegionSelection{r.start, r.end, {}});
        EXPECT_EQ(got.clipIDs, r.clips);
        EXPECT_EQ(got.scope, r.scope);
        EXPECT_EQ(got.allStems, r.allStems);
    }
    // Only vocals and bass lie here, so there is no target. The refusal happens before the engine
    // is asked: the record must be entirely empty, not just free of a revise.
    selectRegion(0, 3840);
    generate();
    EXPECT_EQ(toastNow(), "Select bars over some audio first.");
    EXPECT_TRUE(crossed().empty());
    EXPECT_FALSE(vm->revising());
}

// Spaces and tabs around the number are dropped and one leading plus is taken, but a newline, an
// inner space or a minus makes it no seed. The last two rows sit on the edge of 64 bits:
// 18446744073709551615 is the largest value that fits, and one more gives none instead of wrapping
// to 0.
TEST_F(ReviseTest, SeedsAreUnsignedDecimalsOrNone) {
    const struct {
        const char* text;
        std::optional<uint64_t> seed;
    } rows[] = {
        {" 42 ", 42},
        {"\t7\t", 7},
        {"+7", 7},
        {"-1", std::nullopt},
        {"seven", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"4 2", std::nullopt},
        {"42\n", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"18446744073709551615", 18446744073709551615ull},
    };
    for (const auto& r : rows)
        EXPECT_EQ(parse_revise_seed(r.text), r.seed) << "'" << r.text << "'";
}

TEST_F(ReviseTest, AReviseAsksTheEngineAndAuditionsTheFirstVariantAtOnce) {
    // Four seconds at 120 BPM are two bars, 7680 ticks, so the region from 1920 to 3840 lies well
    // inside the clip.
    auto [t, c] = audioTrack("Drums", 4.0);
    startPolling();
    selectRegion(1920, 3840);
    vm->reviseSeedText = " 42 ";
    vm->reviseInstruction = "tighter";
    const struct {
        int asked;
        int sent;
    } counts[] = {{0, 1}, {12, 5}, {3, 3}};
    // The count asked for is held between 1 and 5: 0 is sent as 1, 12 as 5, and 3 goes through
    // unchanged. Each round must end its audition before the next can start.
    for (const auto& row : counts) {
        SCOPED_TRACE(row.asked);
        vm->reviseVariantCount = row.asked;
        generate();
        const auto sent = namedCrossed("revise");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].params["variants"], row.sent);
        // The seed typed as " 42 " reaches the engine as a number, not as text.
        EXPECT_EQ(sent[0].params["seed"], 42u);
        // One clip under the region means all stems, as in the target table above.
        EXPECT_EQ(sent[0].params["scope"], "all-stems");
        EXPECT_EQ(sent[0].params["keepLyrics"], true);  // all stems keep the words
        EXPECT_EQ(sent[0].params["instruction"], "tighter");
        // The engine takes every count sent: up to five variants come back.
        ASSERT_TRUE(vm->audition()) << toastNow();
        EXPECT_EQ(vm->audition()->variants.size(), static_cast<size_t>(row.sent));
        // Compared with the first variant's own index, because the auditioned value is an index
        // and not a position.
        EXPECT_EQ(vm->audition()->auditioningVariant, vm->audition()->variants[0].index);
        EXPECT_TRUE(vm->reviseArmed());
        // The loop is set once per audition and follows the audition's own bounds, which are read
        // back here and not assumed equal to the selected region.
        const auto loops = namedCrossed("transport.loop.set");
        ASSERT_EQ(loops.size(), 1u);
        EXPECT_EQ(loops[0].params["startTicks"], vm->audition()->loop.lower);
        EXPECT_EQ(loops[0].params["endTicks"], vm->audition()->loop.upper);
        // While one is auditioned, another revise does nothing.
        clear_crossed();
        vm->generateRevise();
        settle();
        EXPECT_TRUE(namedCrossed("revise").empty());
        // Without this the next row's generate() would be ignored, since an audition would still
        // be open.
        vm->discardAudition();
        settle();
        EXPECT_FALSE(vm->audition());
        // Discarding also empties the selection, so the region has to be chosen again for the next
        // row.
        selectRegion(1920, 3840);
    }
}

TEST_F(ReviseTest, DigitsPickVariantsAndTheOriginalCannotBeCommitted) {
    auto [t, c] = audioTrack("Drums", 4.0);
    startPolling();
    selectRegion(0, 3840);
    vm->reviseVariantCount = 3;
    generate();
    ASSERT_TRUE(vm->audition());
    // Key n picks index n - 1. The rows run in order on one audition and build on each other: 2
    // hears index 1, then 0 and 4 name no variant and leave 1 playing, 3 moves to index 2 and 1
    // goes back to index 0.
    const struct {
        int key;
        std::optional<int> auditioned;
    } rows[] = {{2, 1}, {0, 1}, {4, 1}, {3, 2}, {1, 0}};
    for (const auto& r : rows) {
        vm->auditionKey(r.key);
        EXPECT_EQ(vm->audition()->auditioningVariant, r.auditioned) << r.key;
    }
    // The original is the absence of a variant, not an index of its own. A commit then has nothing
    // to promote: it shows the hint, sends nothing and leaves the audition open for another pick.
    vm->auditionOriginal();
    EXPECT_EQ(vm->audition()->auditioningVariant, std::nullopt);
    clear_crossed();
    vm->commitAudition();
    settle();
    EXPECT_EQ(toastNow(), "Pick a take (1-9), or press A for the original.");
    EXPECT_TRUE(namedCrossed("commit").empty());
    EXPECT_TRUE(vm->audition());
}

TEST_F(ReviseTest, ACommitOfBarsOneToFourFinalizesThenAdopts) {
    auto [t, c] = audioTrack("Drums", 10.0);  // five bars at 120 BPM
    startPolling();
    // 15360 ticks are four bars of 3840, which the reason and the toast must show as bars 1-4,
    // counted from one with the last bar included. The clip's fifth bar stays outside.
    selectRegion(0, 15360);
    vm->reviseVariantCount = 2;
    generate();
    ASSERT_TRUE(vm->audition());
    vm->auditionKey(2);
    // Copied before the commit, because a successful commit ends the audition and takes the
    // variants with it.
    const auto chosen = vm->audition()->variants[1].promotions;
    std::vector<std::pair<bool, size_t>> finalizing;
    // Each change of the flag is stored with the number of finalize calls that had crossed by
    // then, which gives the order of the two without any timing. {true, 0} means the flag rose
    // before the engine was asked, {false, 1} that it fell after.
    QObject::connect(vm.get(), &StudioViewModel::finalizingChanged, vm.get(), [&] {
        finalizing.push_back({vm->finalizing(), namedCrossed("finalize").size()});
    });
    clear_crossed();
    vm->commitAudition();
    settle();
    const auto commits = namedCrossed("commit");
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].params["reason"], "revise bars 1-4");
    // The commit carries the promotions of the variant picked with key 2, which is variants[1],
    // and not those of the first variant that was playing at the start.
    ASSERT_EQ(commits[0].params["promotions"].size(), chosen.size());
    EXPECT_EQ(commits[0].params["promotions"][0]["takeId"], chosen[0].takeID);
    // Success clears all the revise state together: the audition, the selection, the armed panel
    // and the loop.
    EXPECT_FALSE(vm->audition());
    EXPECT_EQ(vm->selection(), StudioSelection{});
    EXPECT_FALSE(vm->reviseArmed());
    EXPECT_FALSE(namedCrossed("transport.loop.clear").empty());
    // Finalizing from before the splice is asked for until it has answered.
    ASSERT_EQ(finalizing.size(), 2u);
    EXPECT_EQ(finalizing[0], (std::pair<bool, size_t>{true, 0}));
    EXPECT_EQ(finalizing[1], (std::pair<bool, size_t>{false, 1}));
    const auto fin = namedCrossed("finalize");
    ASSERT_EQ(fin.size(), 1u);
    // The spliced result was adopted after the finalize.
    EXPECT_EQ(vm->lastAdoptedRevision(), current().revision);
    EXPECT_EQ(toastNow(), "Committed. Revised bars 1-4.");
}

TEST_F(ReviseTest, PerStemChoicesShapeTheCommit) {
    // Two clips under the region give a scope by stem, drums and other, where a single clip would
    // give all stems. That is what makes choices per stem possible here.
    auto [dt, dc] = audioTrack("Drums", 4.0);
    auto [kt, kc] = audioTrack("Keys", 4.0);
    startPolling();
    selectRegion(0, 3840);
    vm->reviseVariantCount = 3;
    vm->reviseKeepLyrics = true;
    generate();
    ASSERT_TRUE(vm->audition()) << toastNow();
    const auto revised = namedCrossed("revise");
    ASSERT_EQ(revised.size(), 1u);
    EXPECT_EQ(revised[0].params["keepLyrics"], false);  // no vocals in scope
    EXPECT_EQ(revised[0].params["scope"], (Json{"drums", "other"}));
    EXPECT_EQ(vm->auditionStems(),
              (std::vector<StudioStemKind>{StudioStemKind::drums, StudioStemKind::other}));

    // Drums from the third variant while the second is heard.
    vm->auditionKey(2);
    clear_crossed();
    vm->auditionStemVariant(StudioStemKind::drums, 2);
    settle();
    EXPECT_EQ(vm->audition()->auditioningVariant, 1);
    // A stem without a choice of its own follows the variant being heard, so other reports 1 while
    // drums keeps its 2.
    EXPECT_EQ(vm->stemMixVariant(StudioStemKind::drums), 2);
    EXPECT_EQ(vm->stemMixVariant(StudioStemKind::other), 1);
    // No promotion of vocals in any variant: recorded, nothing sent.
    vm->auditionStemVariant(StudioStemKind::vocals, 0);
    settle();
    EXPECT_EQ(vm->stemMixVariant(StudioStemKind::vocals), 0);
    // The count is still one after both choices: the drums choice asked for a mix, the vocals one
    // did not.
    EXPECT_EQ(engine->calls("auditionMix"), 1);

    // Both takes are looked up before the commit, while the audition still holds its variants.
    const std::string drums = promotionOf(2, StudioStemKind::drums).takeID;
    const std::string other = promotionOf(1, StudioStemKind::other).takeID;
    clear_crossed();
    vm->commitAudition();
    settle();
    const auto commits = namedCrossed("commit");
    ASSERT_EQ(commits.size(), 1u);
    const Json& sent = commits[0].params["promotions"];
    // Two promotions from two different variants. The vocals choice recorded above has no take
    // behind it and adds no third.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["takeId"], drums);
    EXPECT_EQ(sent[1]["takeId"], other);
}

TEST_F(ReviseTest, AStemChoiceWhileTheOriginalPlaysMakesThatVariantHeard) {
    auto [dt, dc] = audioTrack("Drums", 4.0);
    auto [kt, kc] = audioTrack("Keys", 4.0);
    startPolling();
    selectRegion(0, 3840);
    vm->reviseVariantCount = 2;
    generate();
    ASSERT_TRUE(vm->audition());
    // The original leaves no variant index. The stem choice that follows then has no variant to
    // mix into, so the chosen index 1 becomes the one heard.
    vm->auditionOriginal();
    vm->auditionStemVariant(StudioStemKind::drums, 1);
    settle();
    EXPECT_EQ(vm->audition()->auditioningVariant, 1);
    // An index no variant has changes nothing.
    vm->auditionStemVariant(StudioStemKind::other, 9);
    EXPECT_FALSE(vm->perStemMix().contains(StudioStemKind::other));
}

TEST_F(ReviseTest, ARefusedCommitKeepsTheAuditionAndDiscardEndsItAnyway) {
    auto [t, c] = audioTrack("Drums", 4.0);
    startPolling();
    // Built by hand around a take the engine never made, so that the engine itself refuses the
    // commit.
    StudioAuditionState a;
    a.variants = {
        StudioReviseVariant{0, 1, {StudioPromotion{"take_gone", c, StudioStemKind::drums}}}};
    a.loop = {0, 3840};
    a.region = {0, 3840, {}};
    a.auditioningVariant = 0;
    vm->setAudition(a);
    selectRegion(0, 3840);
    vm->commitAudition();
    settle();
    // The whole state is compared, so a refused commit may not change even the loop or the variant
    // playing.
    EXPECT_EQ(vm->audition(), a);
    EXPECT_FALSE(toastNow().empty());
    // The refusal is in the engine's words, so only its presence is checked, and that it is not
    // the success message, which for 0 to 3840 would read bars 1-1.
    EXPECT_NE(toastNow(), "Committed. Revised bars 1-1.");

    clear_crossed();
    vm->discardAudition();
    settle();
    // The discard goes to the engine once, and the audition, selection and loop are cleared even
    // though its take does not exist there.
    EXPECT_EQ(namedCrossed("discard").size(), 1u);
    EXPECT_FALSE(vm->audition());
    EXPECT_EQ(vm->selection(), StudioSelection{});
    EXPECT_EQ(namedCrossed("transport.loop.clear").size(), 1u);
}

TEST_F(ReviseTest, ExtendAsksForFourBeatsOfTheClip) {
    auto [t, c] = audioTrack("Drums", 2.0);
    // Set before polling starts, so that the first adopted snapshot already has 90 BPM. Four beats
    // then last 60 / 90 * 4, about 2.667 seconds, and not the 2 seconds of 120 BPM.
    ASSERT_TRUE(direct(cmd::ProjectSetTempo{90}).ok);
    startPolling();
    vm->setSelection(StudioSelection{{c}, std::nullopt});
    clear_crossed();
    vm->extendSelection();
    settle();
    auto sent = namedCrossed("extend");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NEAR(sent[0].params["addedDurationSeconds"].get<double>(), 60.0 / 90.0 * 4.0, 1e-9);
    EXPECT_EQ(sent[0].params["variants"], 1);
    EXPECT_EQ(toastNow(), "Extended.");
    // The extension arrives as a second clip on the same track; the first is not lengthened.
    EXPECT_EQ(vm->snapshot()->tracks.at(0).clips.size(), 2u);

    // Again at the same seam: the span after the clip is taken, so the
    // commit is refused in the engine's words.
    vm->extendSelection();
    settle();
    EXPECT_NE(toastNow(), "Extended.");
    EXPECT_FALSE(toastNow().empty());
    EXPECT_EQ(vm->snapshot()->tracks.at(0).clips.size(), 2u);

    // No clip and no region: the hint, nothing sent.
    vm->setSelection(StudioSelection{});
    clear_crossed();
    vm->extendSelection();
    settle();
    EXPECT_EQ(toastNow(), "Select a clip or a region, then press E to extend.");
    EXPECT_TRUE(crossed().empty());
}

TEST_F(ReviseTest, ExtendAtNoTempoAsksFor240SecondsAndTwoClipsMakeOneRequest) {
    auto [t1, c1] = audioTrack("Drums", 2.0);
    auto [t2, c2] = audioTrack("Keys", 2.0);
    startPolling();
    // The tempo is changed in the view model's copy only; the engine keeps its own. No poll runs
    // between here and the extend, so the copy with 0 is what the extend reads.
    StudioProjectSnapshot s = *vm->snapshot();
    s.tempoBPM = 0;
    vm->setSnapshot(s);
    vm->setSelection(StudioSelection{{c1, c2}, std::nullopt});
    clear_crossed();
    vm->extendSelection();
    settle();
    const auto sent = namedCrossed("extend");
    ASSERT_EQ(sent.size(), 1u);
    // Dividing by a tempo of 0 would give no finite length. The request uses 240 seconds, which is
    // what 60 / 1 * 4 gives at one beat per minute.
    EXPECT_EQ(sent[0].params["addedDurationSeconds"], 240.0);
}

TEST_F(ReviseTest, ALayerGoesOnANewTrackOfItsOwn) {
    auto [t, c] = audioTrack("Drums", 4.0);
    startPolling();
    // Nothing is selected yet, so only the hint appears.
    vm->addLayerForSelection();
    EXPECT_EQ(toastNow(), "Select bars, then Shift+R to add a layer.");
    selectRegion(1920, 3840);
    // A layer has a higher limit than a revise: 20 is sent as 8, where a revise stops at 5.
    vm->reviseVariantCount = 20;
    clear_crossed();
    vm->addLayerForSelection();
    settle();
    const auto sent = namedCrossed("layer");
    ASSERT_EQ(sent.size(), 1u);
    // No instruction was typed, so this default goes out in its place.
    EXPECT_EQ(sent[0].params["instruction"], "new layer");
    EXPECT_EQ(sent[0].params["variants"], 8);
    EXPECT_EQ(sent[0].params["stem"], "other");
    ASSERT_EQ(namedCrossed("commit_layer").size(), 1u);
    ASSERT_EQ(vm->snapshot()->tracks.size(), 2u);
    // Read from the snapshot, because the toast must name the track as it really ended up. The
    // text promises two undo steps, first the layer and then its track.
    const std::string made = vm->snapshot()->tracks[1].name;
    EXPECT_EQ(toastNow(),
              "Added a layer, on a new track called " + made +
                  ". It has its own row in the arrangement, so you can mute it or delete it "
                  "without touching what was already there. Ctrl+Z takes the layer off; Ctrl+Z "
                  "again takes the track back.");
}

TEST_F(ReviseTest, BuildingAroundAClipSelectsItsSpan) {
    auto [t, c] = midiTrack("Keys", 1920, 3840);
    startPolling();
    // A short region that does not match the clip, so the test can tell a replaced region from one
    // left alone.
    vm->setSelection(StudioSelection{{}, StudioRegionSelection{0, 100, {}}});
    // An id that no clip has. Building around it must not arm the revise.
    Uuid unknown;
    unknown.bytes.fill(0x11);
    vm->buildAround(unknown);
    EXPECT_FALSE(vm->reviseArmed());
    vm->buildAround(c);
    // The clip starts at 1920 and is 3840 long, so the region ends at 5760, start plus length. The
    // clip stays selected beside it.
    EXPECT_EQ(vm->selection(), (StudioSelection{{c}, StudioRegionSelection{1920, 5760, {}}}));
    EXPECT_TRUE(vm->reviseArmed());
}

}  // namespace
}  // namespace velkor::studio

// The takes model's texts and the browser's filter: titles, labels, the four
// tests of the filter and the newest-first order.
#include <gtest/gtest.h>

#include "velkor/studio/view_model/studio_state.hpp"

namespace velkor::studio {
namespace {

using engine_client::StudioTakeBrowserItem;

// Builds a take that passes a default filter, so that a test changes just the field it is about.
// The defaults matter: no prompt makes the label stand in for the title, and the stem "drums" is
// itself searchable text.
StudioTakeBrowserItem take_item(std::string id, StudioTakeKind kind = StudioTakeKind::revise,
                                std::optional<std::string> prompt = std::nullopt,
                                std::string stem = "drums") {
    StudioTakeBrowserItem t;
    t.takeID = std::move(id);
    t.kind = kind;
    t.lineage.prompt = std::move(prompt);
    t.stemName = std::move(stem);
    // A default filter keeps auditionable takes only, so without this flag the search and region
    // tests would get empty results.
    t.auditionable = true;
    return t;
}

// Keeps the order of the input, so comparing its result checks which takes were kept and also how
// they were sorted.
std::vector<std::string> ids_of(const std::vector<StudioTakeBrowserItem>& items) {
    std::vector<std::string> out;
    for (const auto& t : items)
        out.push_back(t.takeID);
    return out;
}

TEST(TakesModelTest, KindsHaveTheirLabelsAndRawValuesAreLowerCase) {
    const struct {
        StudioTakeKind kind;
        const char* label;
    } rows[] = {
        {StudioTakeKind::revise, "Revise"},       {StudioTakeKind::extend, "Extend"},
        {StudioTakeKind::layer, "Layer"},         {StudioTakeKind::retake, "Retake"},
        {StudioTakeKind::landing, "Landed song"}, {StudioTakeKind::finalize, "Finalize"},
        {StudioTakeKind::cover, "Cover"},         {StudioTakeKind::autocomplete, "Autocomplete"},
        {StudioTakeKind::other, "Other"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(label(r.kind), r.label);
    // Raw values are matched with their case: the label "Revise" is no raw value, although it
    // differs from "revise" by one letter.
    EXPECT_EQ(engine_client::from_raw<StudioTakeKind>("Revise"), std::nullopt);
    EXPECT_EQ(engine_client::from_raw<StudioTakeKind>("revise"), StudioTakeKind::revise);
}

TEST(TakesModelTest, TitlesKeepThePromptAsStoredOrFallBackToTheLabel) {
    const struct {
        StudioTakeKind kind;
        std::optional<std::string> prompt;
        const char* title;
    } rows[] = {
        {StudioTakeKind::revise, "  heavier drums  ", "  heavier drums  "},
        {StudioTakeKind::retake, "   ", "Retake"},
        {StudioTakeKind::retake, std::nullopt, "Retake"},
        {StudioTakeKind::landing, std::nullopt, "Landed song"},
        // A tab and a no-break space (a Unicode space separator) are blanks too.
        {StudioTakeKind::layer, "\t\u00a0\u2003", "Layer"},
        // A line break is not a blank.
        {StudioTakeKind::extend, "\n", "\n"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(title(take_item("t", r.kind, r.prompt)), r.title) << r.title;
}

TEST(TakesModelTest, SearchLooksAtPromptLabelAndStemInAnyCase) {
    const std::vector<StudioTakeBrowserItem> items{
        take_item("stem", StudioTakeKind::revise, std::nullopt, "vocals"),
        take_item("prompt", StudioTakeKind::extend, "More VoCaLs please", "drums"),
        take_item("land", StudioTakeKind::landing, std::nullopt, "mix"),
        take_item("landPrompt", StudioTakeKind::landing, "landing gear", "mix"),
        take_item("id-vocals", StudioTakeKind::layer, std::nullopt, "bass"),
    };
    // The search text is trimmed, and a blank one keeps everything. "landed" and "song" find both
    // landing takes through the label "Landed song", while "landing" finds just the take with that
    // word in its prompt, so the raw kind is not searched. "VOCALS" skips "id-vocals", so the id
    // is not searched either.
    const struct {
        const char* search;
        std::vector<std::string> kept;
    } rows[] = {
        {"VOCALS", {"stem", "prompt"}},
        {"  ", {"stem", "prompt", "land", "landPrompt", "id-vocals"}},
        {" landed ", {"land", "landPrompt"}},
        {"song", {"land", "landPrompt"}},
        {"landing", {"landPrompt"}},
        {"ÉTÉ", {}},
    };
    for (const auto& r : rows) {
        StudioTakesFilter f;
        f.search = r.search;
        EXPECT_EQ(ids_of(f.apply(items)), r.kept) << "'" << r.search << "'";
    }
    // Unicode lower case, not only ASCII.
    StudioTakesFilter f;
    // "ÉTÉ" folds to "été", which is part of the prompt "un été". Folding ASCII letters alone
    // would leave the É as it is and find nothing.
    f.search = "ÉTÉ";
    EXPECT_EQ(ids_of(f.apply({take_item("summer", StudioTakeKind::revise, "un été")})),
              std::vector<std::string>{"summer"});
}

TEST(TakesModelTest, RegionsOverlapStrictlyAndTakesWithoutBoundsAreDropped) {
    auto ranged = [](std::string id, std::optional<int64_t> s, std::optional<int64_t> e) {
        auto t = take_item(std::move(id));
        t.lineage.regionStartTicks = s;
        t.lineage.regionEndTicks = e;
        return t;
    };
    // Against the region 3840 to 7680, "before" ends exactly at the start and "after" begins
    // exactly at the end, so both are out. "straddles" reaches one tick past the start (3841 >
    // 3840) and is kept.
    const std::vector<StudioTakeBrowserItem> items{
        ranged("before", 0, 3840), ranged("straddles", 3839, 3841), ranged("none", {}, {}),
        ranged("after", 7680, 9000), ranged("inside", 4000, 5000)};
    StudioTakesFilter f;
    f.region = StudioRegionSelection{3840, 7680, {}};
    EXPECT_EQ(ids_of(f.apply(items)), (std::vector<std::string>{"straddles", "inside"}));
    // With no region set the bounds are not looked at, so the take without any comes back as well.
    f.region.reset();
    EXPECT_EQ(f.apply(items).size(), items.size());
}

TEST(TakesModelTest, AuditionableAndKindNarrowAndTheOrderIsNewestFirst) {
    auto seq = [](std::string id, std::optional<int64_t> s) {
        auto t = take_item(std::move(id));
        t.createdSeq = s;
        return t;
    };
    // 5, absent, 9, 5 in, then a negative one.
    const std::vector<StudioTakeBrowserItem> items{
        seq("five-a", 5), seq("absent", {}), seq("nine", 9), seq("five-b", 5), seq("negative", -2)};
    StudioTakesFilter f;
    // A missing sequence number sorts where 0 would: below 5 and above -2. The two takes with 5
    // keep their input order, so the sort has to be stable.
    EXPECT_EQ(ids_of(f.apply(items)),
              (std::vector<std::string>{"nine", "five-a", "five-b", "absent", "negative"}));

    auto quiet = take_item("quiet", StudioTakeKind::layer);
    quiet.auditionable = false;
    const std::vector<StudioTakeBrowserItem> mixed{quiet, take_item("loud")};
    EXPECT_EQ(ids_of(f.apply(mixed)), std::vector<std::string>{"loud"});
    f.auditionableOnly = false;
    EXPECT_EQ(ids_of(f.apply(mixed)), (std::vector<std::string>{"quiet", "loud"}));
    // auditionableOnly is still false here. The tests of the filter are combined, so with it on
    // the quiet layer take would be dropped and the result would be empty.
    f.kind = StudioTakeKind::layer;
    EXPECT_EQ(ids_of(f.apply(mixed)), std::vector<std::string>{"quiet"});
    EXPECT_TRUE(f.apply({}).empty());
    // The input is not changed.
    EXPECT_EQ(mixed[0], quiet);
}

}  // namespace
}  // namespace velkor::studio

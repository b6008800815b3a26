// The workspace's pure rules: labels, notes, staging titles (cut by
// user-perceived characters), staging file names (a path test, not a text
// prefix), the target table, the width rule, the result values.
#include <gtest/gtest.h>

#include "velkor/create/workspace_rules.hpp"

using namespace velkor;
using namespace velkor::create;
using ai_settings::GenerationMode;
using generation::GenerationTarget;

// Positions 0 to 25 take a letter; from 26 on the label is the position plus one, so 25 gives "Z"
// and 26 gives "27", and the label "26" does not occur.
TEST(WorkspaceRules, VersionLabelsAreLettersThenNumbers) {
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "A"}, {3, "D"}, {4, "E"}, {25, "Z"}, {26, "27"}, {27, "28"}, {99, "100"}};
    for (const auto& [position, label] : cases)
        EXPECT_EQ(versionLabel(position), label) << position;
    EXPECT_EQ(versionTitle("D"), "Version D");
}

TEST(WorkspaceRules, NotesFollowThePositionOnly) {
    // Positions 4 and 5 expect the same text: after the four named notes the last one is reused
    // instead of the list running out.
    const char* notes[] = {"Original parameters", "Slightly faster tempo",
                           "Alternative arrangement", "Different mood", "Experimental variation",
                           "Experimental variation"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(generateVariantNote(i), notes[i]) << i;
}

TEST(WorkspaceRules, StagingTitles) {
    // Fifty and fifty-one sit on either side of the limit: 50 characters are used whole, 51 are
    // cut to the first 40 and gain "...".
    const std::string fifty(50, 'a');
    const std::string fiftyOne(51, 'a');
    const std::string sixtyNoSpace(60, 'b');
    // 40 characters with a space at 30, then 20 more.
    const std::string spaced = std::string(30, 'c') + " " + std::string(29, 'd');
    // The spaced row is 60 characters long. Its first 40 are 30 c, a space and 9 d; the cut then
    // moves back to that space, which leaves the 30 c, and here no "..." is added.
    struct Case {
        std::string style, label, title;
    } cases[] = {
        {"", "A", "Untitled Track A"},
        {"Lo-fi beats", "B", "Lo-fi beats (B)"},
        {fifty, "C", fifty + " (C)"},
        {fiftyOne, "D", std::string(40, 'a') + "... (D)"},
        {sixtyNoSpace, "27", std::string(40, 'b') + "... (27)"},
        {spaced, "E", std::string(30, 'c') + " (E)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stagingTitle(c.style, c.label), c.title) << c.style;
}

TEST(WorkspaceRules, StagingTitleCountsAndCutsWholeCharacters) {
    // "e" + combining acute is one character of two code points; a flag is one of two.
    const std::string accented = "e\u0301";
    const std::string flag = "\U0001F1EB\U0001F1F7";
    std::string fifty;
    // Each pass adds two characters made of four code points, so a limit counted in code points or
    // bytes would cut this text, though it is only 50 characters long.
    for (int i = 0; i < 25; ++i)
        fifty += accented + flag;
    // Fifty characters (a hundred code points) are used whole.
    EXPECT_EQ(stagingTitle(fifty, "A"), fifty + " (A)");
    // Fifty-one are cut after forty whole characters, never inside one.
    std::string forty;
    for (int i = 0; i < 20; ++i)
        forty += accented + flag;
    EXPECT_EQ(stagingTitle(fifty + "x", "B"), forty + "... (B)");
}

TEST(WorkspaceRules, StagingFileNameIsAPathTest) {
    const QUuid session = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    // Inside the staging folder the name is the path relative to it, with or without a trailing
    // slash on the folder; outside, it is the session id in upper case plus the last path part.
    struct Case {
        QString path, staging;
        std::string name;
    } cases[] = {
        {"/d/Audio/Staging/S1/v1/out.wav", "/d/Audio/Staging", "S1/v1/out.wav"},
        {"/d/Audio/Staging/S1/v1/out.wav", "/d/Audio/Staging/", "S1/v1/out.wav"},
        // A sibling folder whose name starts with the staging folder's is not inside it.
        {"/d/Audio/Staging2/v1/out.wav", "/d/Audio/Staging",
         "0F8FAD5B-D9CB-469F-A165-70867728950E/out.wav"},
        {"/tmp/elsewhere/take.wav", "/d/Audio/Staging",
         "0F8FAD5B-D9CB-469F-A165-70867728950E/take.wav"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stagingFileName(c.path, c.staging, session), c.name) << c.path.toStdString();
}

TEST(WorkspaceRules, TargetsByMode) {
    using T = GenerationTarget;
    const T L = T::local, R = T::remote, C = T::cloud;
    // The two mixed modes alternate: even positions are local, odd ones go to the other target.
    // The localOnly row passes remote as autoChoice to show that a fixed mode ignores it, while
    // autoMode hands it to each position.
    struct Case {
        GenerationMode mode;
        T autoChoice;
        std::vector<T> targets;
    } cases[] = {
        {GenerationMode::both, L, {L, R, L}},
        {GenerationMode::localAndCloud, L, {L, C, L}},
        {GenerationMode::localOnly, R, {L, L, L}},
        {GenerationMode::remoteOnly, L, {R, R, R}},
        {GenerationMode::cloudOnly, L, {C, C, C}},
        {GenerationMode::autoMode, R, {R, R, R}},
        {GenerationMode::autoMode, C, {C, C, C}},
    };
    for (const auto& c : cases)
        for (std::size_t i = 0; i < c.targets.size(); ++i)
            EXPECT_EQ(targetOf(c.mode, std::int64_t(i), c.autoChoice), c.targets[i])
                << int(c.mode) << " " << i;
    // Only the single server address counts for auto, then the cloud key.
    EXPECT_EQ(autoTarget("http://gpu:8000", "sk"), R);
    EXPECT_EQ(autoTarget("", "sk"), C);
    EXPECT_EQ(autoTarget("", ""), L);
}

TEST(WorkspaceRules, AvailableWidth) {
    // The width is the container less 48, but at least 320: 1000 gives 952, 369 gives 321, 368
    // lands exactly on the floor, and 300 would give 252, so it is raised.
    const std::pair<double, double> cases[] = {{300, 320}, {1000, 952}, {368, 320}, {369, 321}, {0, 320}};
    for (const auto& [container, width] : cases)
        EXPECT_EQ(availableWidth(container), width) << container;
}

TEST(WorkspaceRules, ResultValuesTakeOnlyTheirOwnKinds) {
    using J = foundation::JSONValue;
    const auto full = resultValues(J(J::Object{{"bpm", 120.0}, {"key", "A minor"}, {"duration", 33.5}}));
    EXPECT_EQ(full.bpm, 120.0);
    EXPECT_EQ(full.key, "A minor");
    EXPECT_EQ(full.duration, 33.5);
    // No conversion is tried: the text "120" does not become a tempo, nor 5.0 a key, nor true a
    // duration.
    const auto wrong = resultValues(J(J::Object{{"bpm", "120"}, {"key", 5.0}, {"duration", true}}));
    EXPECT_FALSE(wrong.bpm);
    EXPECT_FALSE(wrong.key);
    EXPECT_FALSE(wrong.duration);
    EXPECT_FALSE(resultValues(J(J::Array{J(1.0)})).bpm);
    EXPECT_FALSE(resultValues(J()).key);
}

TEST(WorkspaceRules, DefaultSectionsAreTheDemonstrationSong) {
    const auto s = defaultSections();
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(s[0], (generation::params::Section{"intro", "Intro", 0, 20, "intro"}));
    EXPECT_EQ(s[2], (generation::params::Section{"hook1", "Hook", 60, 90, "hook"}));
    EXPECT_EQ(s[5], (generation::params::Section{"outro", "Outro", 160, 170, "outro"}));
    // The sections must join without gap or overlap, so moving one end means moving the next start
    // as well.
    for (std::size_t i = 1; i < s.size(); ++i)
        EXPECT_EQ(s[i].start, s[i - 1].end);
}

// The keyboard's arithmetic: key geometry and hit tests, the typing map, span
// clamping and fitting, click velocity.
#include <gtest/gtest.h>

#include <cmath>

#include "velkor/studio/keyboard/keyboard_math.hpp"

namespace velkor::studio {
namespace {

// Keeps the order of the list, so a comparison checks the order of the keys as well as their
// pitches.
std::vector<int> pitches_of(const std::vector<StudioKeyboardKey>& keys) {
    std::vector<int> out;
    for (const auto& k : keys)
        out.push_back(k.pitch);
    return out;
}

// The two empty cases differ. No octaves gives no keys at all, while no width still lists the
// keys, each with a rectangle of zero width.
TEST(KeyboardLayout, NoKeysForNoOctavesOrNoWidth) {
    const StudioKeyboardLayout none{48, 0, QSizeF(420, 120)};
    EXPECT_TRUE(none.whiteKeys().empty());
    EXPECT_TRUE(none.blackKeys().empty());
    EXPECT_EQ(none.pitch(QPointF(10, 10)), std::nullopt);

    const StudioKeyboardLayout narrow{48, 3, QSizeF(0, 120)};
    ASSERT_EQ(narrow.whiteKeys().size(), 21u);
    for (const auto& k : narrow.whiteKeys()) {
        EXPECT_EQ(k.rect.x(), 0);
        EXPECT_EQ(k.rect.width(), 0);
    }
    for (const auto& k : narrow.blackKeys()) {
        EXPECT_EQ(k.rect.x(), 0);
        EXPECT_EQ(k.rect.width(), 0);
    }
    // A rectangle of zero width holds no point, not even its own corner, since x must be less than
    // x + 0.
    for (QPointF p : {QPointF(0, 0), QPointF(0, 50), QPointF(-1, 10)})
        EXPECT_EQ(narrow.pitch(p), std::nullopt);
}

TEST(KeyboardLayout, ThreeOctavesFromC2) {
    const StudioKeyboardLayout l{48, 3, QSizeF(420, 120)};
    const auto whites = l.whiteKeys();
    // Stops the test on a wrong count, before the loop and the indexed checks rely on it.
    ASSERT_EQ(whites.size(), 21u);
    for (size_t i = 0; i < whites.size(); ++i) {
        EXPECT_DOUBLE_EQ(whites[i].rect.width(), 20);
        EXPECT_DOUBLE_EQ(whites[i].rect.height(), 120);
        EXPECT_DOUBLE_EQ(whites[i].rect.x(), 20.0 * static_cast<double>(i));
    }
    const auto blacks = l.blackKeys();
    ASSERT_EQ(blacks.size(), 15u);
    EXPECT_EQ(blacks[0].pitch, 49);
    // The black key is 0.62 of a white key's width and of the height: 12.4 and 74.4. It is centred
    // on x = 20, hence 20 - 6.2. Such fractions are not exact in binary, so a small tolerance is
    // allowed.
    EXPECT_NEAR(blacks[0].rect.x(), 13.8, 1e-9);
    EXPECT_NEAR(blacks[0].rect.width(), 12.4, 1e-9);
    EXPECT_NEAR(blacks[0].rect.height(), 74.4, 1e-9);
    // The last one is ten semitones into the third octave: 48 + 24 + 10.
    EXPECT_EQ(pitches_of(blacks).back(), 82);
}

TEST(KeyboardLayout, TopOctaveLeavesSlotsPast127Empty) {
    const StudioKeyboardLayout l{120, 1, QSizeF(700, 100)};
    const auto whites = l.whiteKeys();
    EXPECT_EQ(pitches_of(whites), (std::vector<int>{120, 122, 124, 125, 127}));
    for (size_t j = 0; j < whites.size(); ++j)
        EXPECT_DOUBLE_EQ(whites[j].rect.x(), 100.0 * static_cast<double>(j));  // slots 0 to 4
    // 128 and 130 would follow and are dropped, as 129 and 131 are among the white keys.
    EXPECT_EQ(pitches_of(l.blackKeys()), (std::vector<int>{121, 123, 126}));
    // Slots 5 and 6 are blank: nothing plays there.
    EXPECT_EQ(l.pitch(QPointF(550, 90)), std::nullopt);
    EXPECT_EQ(l.pitch(QPointF(650, 90)), std::nullopt);
}

TEST(KeyboardLayout, HitTestEdges) {
    // White keys are 20 wide. The first black key covers x from 13.8 up to 26.2 and y from 0 up to
    // 74.4, with the far edges left out.
    const StudioKeyboardLayout l{48, 3, QSizeF(420, 120)};
    struct Case {
        QPointF at;
        std::optional<int> pitch;
    };
    const Case cases[] = {
        {{0, 119.9}, 48},
        {{20, 100}, 50},  // the shared edge belongs to the right key
        {{19.999, 100}, 48},
        {{10, 120}, std::nullopt},  // the bottom edge to none
        {{15, 10}, 49},             // over both: the black key
        {{15, 74.5}, 48},           // just under the black key: the white one beneath
        {{13.8, 10}, 49},
        {{26.3, 10}, 50},  // the black key's right edge is outside it
        {{-0.1, 10}, std::nullopt},
        {{420, 10}, std::nullopt},
        {{10, -1}, std::nullopt},
        {{419.9, 60}, 83},
    };
    for (const auto& c : cases)
        EXPECT_EQ(l.pitch(c.at), c.pitch) << c.at.x() << "," << c.at.y();
}

// Letters give semitones above the base, a being 0 and the apostrophe 17, so a base of 110 reaches
// exactly 127 and 111 reaches nothing. The octave keys have no pitch of their own and must be
// asked for separately.
TEST(MusicalTyping, MapAndOctaveKeys) {
    struct Case {
        QChar key;
        int base;
        std::optional<int> pitch;
    };
    const Case cases[] = {
        {'a', 48, 48},
        {'A', 48, 48},
        {'w', 48, 49},
        {'j', 48, 59},
        {'k', 48, 60},
        {';', 48, 64},
        {'\'', 48, 65},
        {'\'', 110, 127},
        {'\'', 111, std::nullopt},
        {'q', 48, std::nullopt},
        {'z', 48, std::nullopt},
        {'c', 48, std::nullopt},
        {'E', 0, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StudioMusicalTyping::pitch(c.key, c.base), c.pitch)
            << QString(c.key).toStdString() << " at " << c.base;
    EXPECT_TRUE(StudioMusicalTyping::isOctaveShift('z'));
    EXPECT_TRUE(StudioMusicalTyping::isOctaveShift('Z'));
    EXPECT_TRUE(StudioMusicalTyping::isOctaveShift('x'));
    EXPECT_FALSE(StudioMusicalTyping::isOctaveShift('c'));
    EXPECT_FALSE(StudioMusicalTyping::isOctaveShift('a'));
}

// Covers snapping, clamping and odd octave counts together. 100 snaps to 96 but three octaves fit
// no higher than 84; 0 octaves counts as 1 and 12 as 9.
TEST(KeyboardSpan, ClampBase) {
    struct Case {
        int base, octaves, want;
    };
    const Case cases[] = {{-5, 3, 0},    {59, 3, 48},   {100, 3, 84}, {50, 0, 48},
                          {119, 12, 12}, {127, 1, 108}, {-12, 3, 0},  {200, 9, 12}};
    for (const auto& c : cases)
        EXPECT_EQ(StudioKeyboardSpan::clampBase(c.base, c.octaves), c.want)
            << c.base << ", " << c.octaves;
    // The highest base drops by 12 for each added octave: 120 - 12 * n.
    const int highest[] = {108, 96, 84, 72, 60, 48, 36, 24, 12};
    for (int n = 1; n <= 9; ++n)
        EXPECT_EQ(StudioKeyboardSpan::clampBase(127, n), highest[n - 1]) << n;
}

// Each window starts on a C and has one to nine octaves. The last two cases mark the step: 0 to 11
// spans 11 and fits one octave, while 0 to 12 needs a second for its top note.
TEST(KeyboardSpan, WindowAroundARange) {
    struct Case {
        int lo, hi;
        StudioKeyboardSpan::Window want;
    };
    // For 0 to 127 eleven octaves would be needed, so nine are used. The candidate becomes (31 /
    // 12) * 12 = 24, and clampBase lowers it to 12.
    const Case cases[] = {{60, 60, {60, 1}}, {40, 72, {36, 4}},   {21, 108, {12, 9}},
                          {0, 127, {12, 9}}, {100, 127, {84, 3}}, {36, 40, {36, 1}},
                          {36, 96, {36, 6}}, {0, 11, {0, 1}},     {0, 12, {0, 2}}};
    for (const auto& c : cases)
        EXPECT_EQ(StudioKeyboardSpan::window(c.lo, c.hi), c.want) << c.lo << "..." << c.hi;
}

// Velocity grows from 32 at the top edge to 118 at the bottom, and clicks beyond either edge take
// that edge's value. A height that is not positive gives the fixed 100, whatever y is.
TEST(KeyboardVelocity, FromClickHeight) {
    struct Case {
        double y, height;
        int want;
    };
    // 25 of 100 lands on a half: 86 * 0.25 = 21.5 rounds up to 22, giving 54. The NaN case checks
    // that a position without a value counts as the top edge.
    const Case cases[] = {{0, 100, 32},    {50, 100, 75},  {100, 100, 118},
                          {250, 100, 118}, {-10, 100, 32}, {30, 0, 100},
                          {30, -5, 100},   {25, 100, 54},  {std::nan(""), 100, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(StudioKeyboardVelocity::from(c.y, c.height), c.want) << c.y << "/" << c.height;
}

}  // namespace
}  // namespace velkor::studio

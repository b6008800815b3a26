/*
 * Checks how studio sessions and their tracks are read and written, how the session types compare,
 * and when the audio picker signals a change. The sessions come from one JSON fixture; failure
 * cases edit a fresh copy of its first entry and compare the complete error string, path included.
 * Dates go through a codec defined here, so these tests do not depend on the form that
 * sessionDateCodec writes. SixteenGiB pins the memory size where default parameters are compared.
 */
#include <gtest/gtest.h>
#include <QSignalSpy>

#include <fstream>
#include <sstream>

#include "velkor/foundation/json_read.hpp"
#include "velkor/foundation/system_memory.hpp"
#include "velkor/generation/params/session_records.hpp"

using namespace velkor::generation::params;

namespace {

// ISO 8601 both ways: the form the session store will fix.
DateCodec isoDates() {
    // Keeps milliseconds in both directions, so a date that is read, written and read again
    // compares equal.
    return {[](const QDateTime& d) { return d.toString(Qt::ISODateWithMs).toStdString(); },
            [](std::string_view s) -> std::optional<QDateTime> {
                auto d = QDateTime::fromString(QString::fromUtf8(s.data(), qsizetype(s.size())),
                                               Qt::ISODateWithMs);
                // An empty result is how a codec refuses text; the decoder turns it into "expected
                // a date".
                if (!d.isValid()) return std::nullopt;
                return d;
            }};
}

nlohmann::json sessionsFixture() {
    std::ifstream in(std::string(VELKOR_TEST_DATA_DIR) + "/sessions.json");
    std::stringstream text;
    text << in.rdbuf();
    auto j = velkor::foundation::read_json(text.str());
    EXPECT_TRUE(j.has_value());
    return j ? *j : nlohmann::json::array();
}

// 16ULL << 30 is 16 GiB, which keeps the default language model from varying with the machine that
// runs the test. The destructor clears the override on early exits too.
struct SixteenGiB {
    SixteenGiB() { velkor::foundation::setPhysicalMemoryBytesForTesting(16ULL << 30); }
    ~SixteenGiB() { velkor::foundation::setPhysicalMemoryBytesForTesting(std::nullopt); }
};

}  // namespace

TEST(StudioSessionRecords, TheStoredSessionsReadAndWriteBack) {
    SixteenGiB mem;
    const auto doc = sessionsFixture();
    const DateCodec dates = isoDates();

    // No path is given, so errors begin directly with the key.
    auto first = decodeStudioSession(doc[0], dates);
    ASSERT_TRUE(first.has_value()) << first.error().describe();
    // A lower-case id reads; it is written in upper case.
    EXPECT_EQ(first->id, QUuid::fromString(QStringLiteral("6F1C2A9E-3B7D-4C21-9A55-0E4B8D2F7A10")));
    // Asserted, not merely expected, because the lines below index both tracks.
    ASSERT_EQ(first->stagingTracks.size(), 2u);
    EXPECT_EQ(first->markedForKeepCount(), 1);
    EXPECT_EQ(first->parameters.style, "Cool jazz trio");
    EXPECT_EQ(first->parameters.seed, 7);
    EXPECT_TRUE(first->conversationId.has_value());
    const auto& full = first->stagingTracks[0];
    EXPECT_EQ(full.rating, 4);
    EXPECT_EQ(full.bpm, 92.0);
    EXPECT_EQ(full.extendedMetadata, (std::map<std::string, std::string>{{"engine", "local"}}));
    const auto& bare = first->stagingTracks[1];
    EXPECT_FALSE(bare.genre || bare.topicTags || bare.extendedMetadata || bare.bpm || bare.key ||
                 bare.generatedBy);

    const auto written = encodeStudioSession(*first, dates);
    EXPECT_EQ(written["id"], "6F1C2A9E-3B7D-4C21-9A55-0E4B8D2F7A10");
    const auto& bareOut = written["stagingTracks"][1];
    // Absent optionals must have no key at all; a null would read back the same but would change
    // the stored file.
    for (const char* key : {"genre", "topicTags", "extendedMetadata", "bpm", "key", "generatedBy"})
        EXPECT_FALSE(bareOut.contains(key)) << key;
    EXPECT_EQ(written["stagingTracks"][0]["topicTags"], nlohmann::ordered_json::array({"rain"}));
    // Passes through text, as a stored session would, and the comparison below then covers the
    // nested tracks and parameters as well.
    auto back = decodeStudioSession(nlohmann::json::parse(written.dump()), dates);
    ASSERT_TRUE(back.has_value()) << back.error().describe();
    EXPECT_EQ(*back, *first);

    auto second = decodeStudioSession(doc[1], dates);
    ASSERT_TRUE(second.has_value()) << second.error().describe();
    EXPECT_FALSE(second->conversationId.has_value());
    EXPECT_EQ(second->parameters, MusicParameters{});
    const auto secondOut = encodeStudioSession(*second, dates);
    EXPECT_FALSE(secondOut.contains("conversationId"));
    // Shows the order of the keys, and that leaving out conversationId moves none of the others.
    std::vector<std::string> keys;
    for (auto it = secondOut.begin(); it != secondOut.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "stagingTracks", "parameters",
                                              "createdAt", "updatedAt"}));
}

TEST(StudioSessionRecords, AMissingOrMistypedRequiredKeyFailsTheWholeSession) {
    const DateCodec dates = isoDates();
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        const char* error;
    };
    // Paths join object keys with dots and list positions with brackets, down to a single entry of
    // the metadata map. The first malformed id lacks its last group. The braced one is a form that
    // QUuid itself reads, so the decoder has to be stricter than Qt. An optional key may be
    // missing, but a value of the wrong type in it still fails the session.
    const std::vector<Case> cases{
        {"no parameters", [](nlohmann::json& s) { s.erase("parameters"); }, "parameters: missing"},
        {"track without note", [](nlohmann::json& s) { s["stagingTracks"][1].erase("note"); },
         "stagingTracks[1].note: missing"},
        {"track without rating", [](nlohmann::json& s) { s["stagingTracks"][0].erase("rating"); },
         "stagingTracks[0].rating: missing"},
        {"malformed date", [](nlohmann::json& s) { s["updatedAt"] = "yesterday"; },
         "updatedAt: expected a date"},
        {"track date of the wrong type",
         [](nlohmann::json& s) { s["stagingTracks"][0]["createdAt"] = 17; },
         "stagingTracks[0].createdAt: expected a date"},
        {"malformed id", [](nlohmann::json& s) { s["id"] = "6f1c2a9e-3b7d-4c21-9a55"; },
         "id: expected a UUID"},
        {"braced id", [](nlohmann::json& s) { s["id"] = "{6f1c2a9e-3b7d-4c21-9a55-0e4b8d2f7a10}"; },
         "id: expected a UUID"},
        {"bad conversation id", [](nlohmann::json& s) { s["conversationId"] = 5; },
         "conversationId: expected a UUID"},
        {"optional of the wrong type",
         [](nlohmann::json& s) { s["stagingTracks"][0]["genre"] = false; },
         "stagingTracks[0].genre: expected a string"},
        {"metadata value not text",
         [](nlohmann::json& s) { s["stagingTracks"][0]["extendedMetadata"]["n"] = 1; },
         "stagingTracks[0].extendedMetadata.n: expected a string"},
        {"parameters of the wrong type",
         [](nlohmann::json& s) { s["parameters"]["numInferenceSteps"] = 8.5; },
         "parameters.numInferenceSteps: expected an integer"},
        {"tracks not a list",
         [](nlohmann::json& s) { s["stagingTracks"] = nlohmann::json::object(); },
         "stagingTracks: expected an array"},
    };
    for (const auto& c : cases) {
        // Read anew for each case, so one edit cannot leak into the next.
        auto session = sessionsFixture()[0];
        c.change(session);
        auto read = decodeStudioSession(session, dates);
        ASSERT_FALSE(read.has_value()) << c.name;
        EXPECT_EQ(read.error().describe(), c.error) << c.name;
    }
    // A null optional reads as absent.
    auto session = sessionsFixture()[0];
    session["conversationId"] = nullptr;
    // Null is tried at both levels, in the session and in a track, since each has its own decoder.
    session["stagingTracks"][0]["genre"] = nullptr;
    auto read = decodeStudioSession(session, dates);
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->conversationId.has_value());
    EXPECT_FALSE(read->stagingTracks[0].genre.has_value());
}

TEST(StudioSessionRecords, EqualityIsFieldByField) {
    using S = VariantStatus;
    // A status compares its content as well as its kind: two failures with different messages are
    // unequal.
    EXPECT_NE(S{S::failed{"out of memory"}}, S{S::failed{"timed out"}});
    EXPECT_EQ(S{S::ready{}}, S{S::ready{}});
    EXPECT_NE(S{S::ready{}}, S{S::queued{}});
    // 0.5 and 0.25 are exact in binary, so comparing them directly is reliable.
    EXPECT_EQ(S{S::generating{0.5}}, S{S::generating{0.5}});
    EXPECT_NE(S{S::generating{0.5}}, S{S::generating{0.25}});

    auto a = decodeStudioSession(sessionsFixture()[0], isoDates());
    ASSERT_TRUE(a.has_value());
    // A copy with its own tracks, so the edit below changes only b. The difference sits inside a
    // nested list, which shows that the comparison descends into the tracks.
    auto b = *a;
    EXPECT_EQ(*a, b);
    b.stagingTracks[1].note = "changed my mind";
    EXPECT_NE(*a, b);

    // Filled by position, so moving or inserting a field in the type means changing this line.
    // Only the status differs between v and w.
    const Variant v{"v-1", "A", "Take", "", 0, 90, "C", 60, S{S::queued{}}, std::nullopt, "local"};
    Variant w = v;
    w.status = S{S::ready{}};
    EXPECT_NE(v, w);
    EXPECT_EQ((Section{"s1", "Verse", 0, 12.5, "calm"}), (Section{"s1", "Verse", 0, 12.5, "calm"}));
    EXPECT_NE((GPUQueueStatus{0.1, 0, true, "diffusion"}),
              (GPUQueueStatus{0.1, 0, false, "diffusion"}));
}

TEST(StudioAudioPickerState, StartsClosedOnTheSourceAndNotifiesOnlyRealChanges) {
    StudioAudioPicker picker;
    EXPECT_FALSE(picker.isPresented());
    EXPECT_EQ(picker.target, StudioAudioPickTarget::source);
    // Attached before the first call, so its count covers every emission in this test.
    QSignalSpy spy(&picker, &StudioAudioPicker::isPresentedChanged);
    // The picker is already closed, so the setter returns before it emits.
    picker.setIsPresented(false);
    EXPECT_EQ(spy.count(), 0);
    // Changing the target does not raise this signal: the count after opening is 1, not 2.
    picker.target = StudioAudioPickTarget::reference;
    picker.setIsPresented(true);
    EXPECT_EQ(spy.count(), 1);
    // The count adds up over the test, so staying at 1 means that the repeated call was silent.
    picker.setIsPresented(true);
    EXPECT_EQ(spy.count(), 1);
    // Reads through Qt's property system by name, as QML does, which needs the declared property
    // as well as the C++ getter.
    EXPECT_TRUE(picker.property("isPresented").toBool());
}

// The plain functions: names, search, texts, verification, wire mapping and
// the index file's bytes.
#include <gtest/gtest.h>

#include <fstream>

#include "test_support.hpp"
#include "velkor/studio/browser/sound_name_metadata.hpp"
#include "velkor/studio/browser/sounds_client.hpp"
#include "velkor/studio/browser/sounds_downloader.hpp"
#include "velkor/studio/browser/sounds_index.hpp"
#include "velkor/studio/browser/sounds_vault.hpp"
#include "velkor/studio/browser/sounds_verifier.hpp"

namespace velkor::studio::browser {
namespace {

namespace fs = std::filesystem;
using V = StudioSoundsVerification;

// A number counts as a tempo only when it stands next to "bpm", before or after it, with at most a
// separator between. One that is out of range or too large to convert is passed over and the
// search goes on, which is how "20bpm_120bpm" gives 120. The upper bound of 300 is inclusive, 30
// is too low and 40 is accepted. Digits outside ASCII are not read as numbers.
TEST(SoundNames, TemposFromNames) {
    const std::vector<std::pair<std::string, std::optional<double>>> cases{
        {"Loop 124 BPM", 124},
        {"bpm-128_loop", 128},
        {"808_bass_140bpm", 140},
        {"20bpm_120bpm", 120},
        {"30bpm", std::nullopt},
        {"300bpm", 300},
        {"301bpm", std::nullopt},
        {"40 bpm", 40},
        {"Kick_01", std::nullopt},
        {"BPM", std::nullopt},
        {"99999999999999999999bpm_90bpm", 90},
        {"99999999999999999999bpm", std::nullopt},
        {"loop_\u0661\u0662\u0660bpm", std::nullopt},
        {"Caf\xC3\xA9 BPM 128", 128}};
    for (const auto& [name, want] : cases)
        EXPECT_EQ(StudioSoundNameMetadata::bpm(name), want) << name;
}

// The note and its mode must together fill one word between separators. "Bb" and "C#" have no
// mode, "Pad_C_minor" splits the two, and "Ebmaj7" has something left over, so none of them gives
// a key. Results use one spelling: a capital note, its accidental, then "min" or "maj".
TEST(SoundNames, KeysFromNames) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"Am_pad", "A min"},      {"f#minor_lead", "F# min"},
        {"Dbmajor", "Db maj"},    {"Cmaj", "C maj"},
        {"Bbm", "Bb min"},        {"Bb", std::nullopt},
        {"C#", std::nullopt},     {"Pad_C_minor", std::nullopt},
        {"Ebmaj7", std::nullopt}, {"Dub", std::nullopt},
        {"Am.loop", "A min"},     {"lead-gm", "G min"}};
    for (const auto& [name, want] : cases)
        EXPECT_EQ(StudioSoundNameMetadata::key(name), want) << name;
}

// Builds an asset as the search and text functions expect it, with the name taken from the id's
// file stem. The metadata source defaults to index, so tempo and key count as recorded and not
// guessed.
StudioSoundAsset sound(std::string id, StudioSoundKind kind, std::optional<double> bpm,
                       std::optional<std::string> key, std::string pack = {},
                       StudioSoundMetadataSource meta = StudioSoundMetadataSource::index) {
    StudioSoundAsset a;
    a.id = id;
    a.name = fs::path(id).stem().string();
    a.pack = std::move(pack);
    a.kind = kind;
    a.bpm = bpm;
    a.key = std::move(key);
    a.metadata = meta;
    // Reads a.pack and a.key and not the parameters, which have been moved from by now. The text
    // has to be normalized the same way as a query, or typed words would not match it.
    a.haystack = StudioSoundsSearch::normalize(a.name + " " + a.pack + " " + kind_word(kind) + " " +
                                               a.key.value_or(""));
    return a;
}

// Normalizing lowers the case, also beyond ASCII, and turns each run of other characters into one
// space with none at the ends. Letters keep their accents.
TEST(SoundsSearch, NormalizeAndWords) {
    EXPECT_EQ(StudioSoundsSearch::normalize("Kick_01 (Dry)"), "kick 01 dry");
    // The sharp sign is lost here, so "C# min" and "C min" look the same in the search text.
    // Comparing keys therefore needs its own function, keysAgree.
    EXPECT_EQ(StudioSoundsSearch::normalize("  C# min  "), "c min");
    EXPECT_EQ(StudioSoundsSearch::normalize("Caf\xC3\x89_Dry--01"), "caf\xC3\xA9 dry 01");
    EXPECT_EQ(StudioSoundsSearch::normalize("__"), "");
    EXPECT_EQ(StudioSoundsSearch::tokens("kick  DRY"), (std::vector<std::string>{"kick", "dry"}));
}

// Compares keys without regard to case, spaces or the long and short forms of the mode. The sharp
// still counts, and so does an accent. "Am" is not expanded, so it does not agree with "A min";
// names have to go through the metadata parser first.
TEST(SoundsSearch, KeysAgreeKeepsTheSharp) {
    struct Case {
        const char* a;
        const char* b;
        bool agree;
    };
    const Case cases[] = {{"A minor", "A min", true},  {"a MIN", "A min", true},
                          {"Am", "A min", false},      {"C# min", "C min", false},
                          {"C# minor", "c#min", true}, {"F major", "F maj", true},
                          // Beyond ASCII the same rules hold, and mixed forms meet.
                          {"\xC3\x89 minor", "\xC3\xA9 min", true},
                          {"E\xC2\xA0MAJOR", "e maj", true},
                          {"\xC3\x89 min", "E min", false}};
    for (const auto& c : cases)
        EXPECT_EQ(StudioSoundsSearch::keysAgree(c.a, c.b), c.agree) << c.a << " / " << c.b;
}

// The five sounds sit on either side of each rule at a song tempo of 120: loops at 114 and 126 on
// the two limits, one at 113.9 just outside, one loop without a tempo, and a one-shot that has
// none either.
TEST(SoundsSearch, FilterByWordsKindTempoAndKey) {
    auto dry =
        sound("Drums/Dry kicks.wav", StudioSoundKind::oneShot, std::nullopt, std::nullopt, "Drums");
    auto l114 = sound("a/l114.wav", StudioSoundKind::loop, 114, "C# min");
    auto l126 = sound("a/l126.wav", StudioSoundKind::loop, 126, "C min");
    auto l1139 = sound("a/l1139.wav", StudioSoundKind::loop, 113.9, std::nullopt);
    auto noTempo = sound("a/notempo.wav", StudioSoundKind::loop, std::nullopt, std::nullopt);
    const std::vector<StudioSoundAsset> all{dry, l114, l126, l1139, noTempo};
    auto ids = [](const std::vector<StudioSoundAsset>& v) {
        std::vector<std::string> out;
        for (auto& s : v)
            out.push_back(s.id);
        return out;
    };
    StudioSoundFilter f;
    // An empty filter lets everything through in the original order.
    EXPECT_EQ(StudioSoundsSearch::filter(all, f, 120, std::nullopt), all);
    // Each word may match anywhere in the text, in any order and inside longer words: "kick" is
    // found in "kicks". The double space adds no empty word.
    f.query = "kick  DRY";
    EXPECT_EQ(ids(StudioSoundsSearch::filter(all, f, 120, std::nullopt)),
              (std::vector<std::string>{dry.id}));
    // Every word must match; "kick" alone would find the sound, but "snare" is nowhere in it.
    f.query = "kick snare";
    EXPECT_TRUE(StudioSoundsSearch::filter(all, f, 120, std::nullopt).empty());
    f = {};
    // The limits are inclusive, 6 BPM either side of 120. The one-shot passes although it has no
    // tempo, because the tempo rule does not apply to it.
    f.inTempo = true;
    EXPECT_EQ(ids(StudioSoundsSearch::filter(all, f, 120, std::nullopt)),
              (std::vector<std::string>{dry.id, l114.id, l126.id}));
    // Counts only the loop without a tempo. The one at 113.9 is left out as well, but for a known
    // tempo, so the message about missing data must not include it.
    EXPECT_EQ(StudioSoundsSearch::hiddenForUnknownTempo(all, f), 1);
    f = {};
    f.kind = StudioSoundKind::loop;
    EXPECT_EQ(StudioSoundsSearch::filter(all, f, 120, std::nullopt).size(), 4u);
    f = {};
    // With no song key nothing can match, so the list is empty instead of unfiltered; the vault's
    // empty message explains this to the user.
    f.inKey = true;
    EXPECT_TRUE(StudioSoundsSearch::filter(all, f, 120, std::nullopt).empty());
    EXPECT_EQ(ids(StudioSoundsSearch::filter(all, f, 120, std::string("C min"))),
              (std::vector<std::string>{l126.id}));
    // The long form from the song meets the short form on the sound, and the loop in C min stays
    // out because the sharp is compared.
    EXPECT_EQ(ids(StudioSoundsSearch::filter(all, f, 120, std::string("C# minor"))),
              (std::vector<std::string>{l114.id}));
}

// Parts that are missing are left out together with their separator. A question mark follows a
// tempo or key that was guessed from the file name.
TEST(SoundsVaultTexts, MetaLines) {
    EXPECT_EQ(sound("k/x.wav", StudioSoundKind::loop, 92.5, "A min", "Keys").metaLine(),
              "loop · 92.5 BPM · A min · Keys");
    EXPECT_EQ(sound("x.wav", StudioSoundKind::unknown, 120, std::nullopt, "",
                    StudioSoundMetadataSource::filename)
                  .metaLine(),
              "sound · 120 BPM?");
    EXPECT_EQ(
        sound("x.wav", StudioSoundKind::oneShot, std::nullopt, std::nullopt, "Drums").metaLine(),
        "one-shot · Drums");
    // Tempos are rounded to one decimal and a final ".0" is dropped: 119.96 becomes 120.0 and
    // shows as 120, while 119.9 stays as it is.
    EXPECT_EQ(sound("x.wav", StudioSoundKind::loop, 119.96, std::nullopt).metaLine(),
              "loop · 120 BPM");
    EXPECT_EQ(sound("x.wav", StudioSoundKind::loop, 119.9, std::nullopt).metaLine(),
              "loop · 119.9 BPM");
    // A stem without a tempo says so, while the one-shot above simply omits it. The key is printed
    // as given, with no change to "Am".
    EXPECT_EQ(sound("x.wav", StudioSoundKind::stem, std::nullopt, "Am", "",
                    StudioSoundMetadataSource::filename)
                  .metaLine(),
              "stem · tempo unknown · Am?");
}

// The summary is empty while a scan runs and when there are no sounds, since the empty message
// speaks in those cases.
TEST(SoundsVaultTexts, SummaryAndEmptyMessages) {
    using P = StudioSoundsVaultPhase;
    // When a filter hides some sounds, the line gives the visible count out of the total and says
    // nothing more.
    EXPECT_EQ(vault_summary(P::ready, 40, 12, std::nullopt, 5), "12 of 40");
    // A last argument of 0 adds the note about tempo data; with 3 in the next check the note is
    // gone and the cap is mentioned instead.
    EXPECT_EQ(vault_summary(P::ready, 1, 1, std::nullopt, 0), "1 sound · no tempo data");
    EXPECT_EQ(vault_summary(P::ready, 60000, 60000, 60000, 3), "60000 sounds (first 60000 found)");
    EXPECT_EQ(vault_summary(P::scanning, 4, 4, std::nullopt, 1), "");
    EXPECT_EQ(vault_summary(P::ready, 0, 0, std::nullopt, 0), "");

    // Two of the messages name the service by the host of the shared base, so it is set to a known
    // value first.
    StudioSoundsEndpoint::set_base(QUrl("https://sounds.example.test"));
    // Used for its text only: its last part, "Velkor Sounds", appears in the message for an empty
    // folder. Nothing is read from disk.
    const fs::path root = "/home/u/Music/Velkor Sounds";
    StudioSoundFilter none, key;
    key.inKey = true;
    struct Case {
        P phase;
        long long all, visible;
        StudioSoundFilter f;
        std::optional<std::string> songKey;
        long long hidden;
        std::optional<std::string> want;
    };
    // The rows follow the order of decisions: the phase first, then whether there are any sounds,
    // then the reason why none is visible. An empty song key is treated like a missing one. The
    // last row has the key filter on and no song key, yet gives no message, because one sound is
    // visible.
    const Case cases[] = {
        {P::idle, 0, 0, none, {}, 0, "Sounds you have downloaded appear here."},
        {P::scanning, 0, 0, none, {}, 0, "Looking through your sounds…"},
        {P::missingRoot,
         0,
         0,
         none,
         {},
         0,
         "No sounds folder yet. Choose one below, then download packs from sounds.example.test "
         "into it."},
        {P::ready,
         0,
         0,
         none,
         {},
         0,
         "That folder has no audio in it yet. Download packs from sounds.example.test into Velkor "
         "Sounds."},
        {P::ready, 3, 0, key, std::string(""), 0,
         "In key is on, but this song has no key yet — so nothing can match it. Type one into KEY "
         "in the transport "
         "bar, or turn In key off."},
        {P::ready, 3, 0, none, {}, 0, "No sounds match. Try fewer words, or turn a filter off."},
        {P::ready,
         3,
         0,
         none,
         {},
         1,
         "Nothing matches. 1 sound was left out because nobody has recorded their tempo."},
        {P::ready,
         3,
         0,
         none,
         {},
         2,
         "Nothing matches. 2 sounds were left out because nobody has recorded their tempo."},
        {P::ready, 3, 1, key, {}, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vault_empty_message(c.phase, c.all, c.visible, c.f, c.songKey, c.hidden, root),
                  c.want);
}

// The checks run from cheap to detailed: the file exists, it is not empty, it has the declared
// length, and then, for a ".wav" name, its RIFF structure holds. The first one to fail gives the
// verdict.
TEST(SoundsVerifier, FilesOnDisk) {
    TempDir dir;
    const auto p = [&](const char* n) { return dir.path() / n; };
    write_file(p("empty.wav"), "");
    // One byte less than the 12 that "RIFF", the size field and "WAVE" take up.
    write_file(p("eleven.wav"), std::string(11, 'x'));
    write_file(p("tiny.WAV"), riff_head(4));  // R + 8 = 12: fits
    // Sixteen bytes with a name that does not end in ".wav", so the content is not examined and
    // only the length rules below apply.
    write_file(p("notes.part"), "not audio at all");
    write_file(p("bad.wav"), "RIFX0000WAVEfmt ");
    write_file(p("notwave.wav"), std::string("RIFF") + le32s(4) + "AVI ");
    const std::string good = wav_bytes(1000);
    write_file(p("good.wav"), good);
    write_file(p("good.wav.part"), good.substr(0, 300));

    EXPECT_EQ(StudioSoundsVerifier::verify(p("missing.wav"), std::nullopt),
              V::notAudio("it is not on disk"));
    // The file is also shorter than the declared 100, but empty is reported because it is the more
    // exact reason.
    EXPECT_EQ(StudioSoundsVerifier::verify(p("empty.wav"), 100), V::empty());
    EXPECT_EQ(StudioSoundsVerifier::verify(p("eleven.wav"), std::nullopt),
              V::notAudio("it is too small to be a WAV"));
    EXPECT_EQ(StudioSoundsVerifier::verify(p("tiny.WAV"), std::nullopt), V::ok(12));
    // A declared length of 0 or less is taken as no declaration.
    EXPECT_EQ(StudioSoundsVerifier::verify(p("notes.part"), 0), V::ok(16));
    EXPECT_EQ(StudioSoundsVerifier::verify(p("notes.part"), -5), V::ok(16));
    // A file longer than declared is accepted; only missing bytes count as a fault, as the next
    // line shows with 17 against 16.
    EXPECT_EQ(StudioSoundsVerifier::verify(p("notes.part"), 10), V::ok(16));
    EXPECT_EQ(StudioSoundsVerifier::verify(p("notes.part"), 17), V::shortOfDeclaredLength(17, 16));
    EXPECT_EQ(StudioSoundsVerifier::verify(p("bad.wav"), std::nullopt),
              V::notAudio("it does not start with RIFF"));
    EXPECT_EQ(StudioSoundsVerifier::verify(p("notwave.wav"), std::nullopt),
              V::notAudio("it is a RIFF file but not WAVE"));
    EXPECT_EQ(StudioSoundsVerifier::verify(p("good.wav"), std::int64_t(good.size())),
              V::ok(std::int64_t(good.size())));
    // A partial file is tested as the ".wav" it becomes when asked.
    EXPECT_EQ(StudioSoundsVerifier::verify(p("good.wav.part"), std::nullopt), V::ok(300));
    // The third argument gives the name the file will have. Its ".wav" ending turns on the RIFF
    // check, which finds the sizes for 1000 bytes of sound in a file of 300. Without it the same
    // bytes passed above.
    EXPECT_EQ(StudioSoundsVerifier::verify(p("good.wav.part"), std::nullopt, p("good.wav")).what,
              V::Case::truncatedAudio);
}

// checkRIFF gets the first bytes of a file and the file's size separately, so it can judge a large
// file from its head alone. These cases use that to declare file sizes with no file behind them.
TEST(SoundsVerifier, RiffChunks) {
    // Goes through unsigned bytes, so values above 127 stay as they are instead of turning
    // negative.
    auto bytes = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    // RIFF size 1,000 in a file of 500 bytes.
    EXPECT_EQ(StudioSoundsVerifier::checkRIFF(bytes(riff_head(1000)), 500),
              V::truncatedAudio(1008, 500));
    // A data chunk at 36 declaring 10,000 bytes in a file of 4,044.
    std::string head =
        riff_head(4036) + "fmt " + le32s(16) + std::string(16, '\0') + "data" + le32s(10000);
    // The RIFF size passes, as 4036 + 8 = 4044. The data tag is at 12 + 8 + 16 = 36 and its
    // content starts at 44, which leaves 4044 - 44 = 4000 bytes for the 10000 declared.
    EXPECT_EQ(StudioSoundsVerifier::checkRIFF(bytes(head), 4044), V::truncatedAudio(10000, 4000));
    // An odd chunk is followed by a pad byte.
    std::string odd =
        riff_head(100) + "LIST" + le32s(3) + "abc" + std::string(1, '\0') + "data" + le32s(500);
    // The LIST chunk starts at 12, and its 3 bytes end at 23. The pad byte moves the data tag to
    // 24 and its content to 32, so 200 - 32 = 168 bytes are there.
    EXPECT_EQ(StudioSoundsVerifier::checkRIFF(bytes(odd), 200), V::truncatedAudio(500, 168));
    // Without the pad byte the tag read at the padded offset is no "data".
    std::string unpadded = riff_head(100) + "LIST" + le32s(3) + "abc" + "data" + le32s(500) + "x";
    // Here the data tag is at 23, but the walk looks at 24 and reads "ata" plus one more byte. It
    // finds no data chunk, and a file without one is accepted if its RIFF size fits.
    EXPECT_EQ(StudioSoundsVerifier::checkRIFF(bytes(unpadded), 200), V::ok(200));
    // A tag with a byte above 127 matches nothing.
    EXPECT_EQ(
        StudioSoundsVerifier::checkRIFF(bytes(std::string("RIF\xC6") + le32s(4) + "WAVE"), 12),
        V::notAudio("it does not start with RIFF"));
    // A data header beyond the head is not examined.
    std::string far = riff_head(200000) + "JUNK" + le32s(70000);
    // The next header would be at 12 + 8 + 70000 = 70020, while only 20 bytes were passed in. The
    // walk stops there, and the verdict rests on the RIFF size: 200000 + 8 = 200008 fits exactly.
    EXPECT_EQ(StudioSoundsVerifier::checkRIFF(bytes(far), 200008), V::ok(200008));
}

// Quarantine moves the partial file to the same relative path below its own folder, under the
// final name without ".part". A second file for that path replaces the first, so repeated failures
// do not pile up copies.
TEST(SoundsVerifier, QuarantineKeepsTheNewerCopy) {
    TempDir dir;
    write_file(dir.path() / "Drums/Kick.wav.part", "first");
    const auto at = quarantine(dir.path(), "Drums/Kick.wav", dir.path() / "Drums/Kick.wav.part");
    EXPECT_EQ(at, (dir.path() / ".velkor-quarantine/Drums/Kick.wav").string());
    write_file(dir.path() / "Drums/Kick.wav.part", "second");
    quarantine(dir.path(), "Drums/Kick.wav", dir.path() / "Drums/Kick.wav.part");
    EXPECT_EQ(read_file(at), "second");
    EXPECT_FALSE(fs::exists(dir.path() / "Drums/Kick.wav.part"));
}

// Shows how gaps in the service's data are filled. Only missing or empty optional fields get a
// default; a field of the wrong type is an error, as the next test shows.
TEST(SoundsWire, MappingRules) {
    const QByteArray list = R"({"data":{"page":1,"packs":[
        {"id":"p1","slug":"drums","title":"","access":{"type":"free"}},
        {"id":"p2","slug":"keys","title":"Keys","assetCount":4,"access":{"type":"Free"}},
        {"id":"p3","slug":"bass","title":null}]}})";
    auto packs = StudioSoundsCatalogDecoder::packs(list);
    ASSERT_TRUE(packs);
    ASSERT_EQ(packs->size(), 3u);
    // An empty title falls back to the slug, so a pack has a name to show.
    EXPECT_EQ((*packs)[0].title, "drums");
    EXPECT_TRUE((*packs)[0].isFree);
    EXPECT_EQ((*packs)[0].assetCount, 0);
    // The access type is compared with its case, so "Free" does not make a pack free. A missing
    // access object does not either.
    EXPECT_FALSE((*packs)[1].isFree);
    EXPECT_EQ((*packs)[1].assetCount, 4);
    EXPECT_FALSE((*packs)[2].isFree);

    const QByteArray detail =
        R"({"data":{"pack":{"id":"p1","slug":"drums","title":"Drums"},"assets":[
        {"id":"a1","sku":"K1","title":"","kind":"Loop","bpm":92.5,"musicalKey":"a min","fileName":"","access":{"type":"free"}},
        {"id":"a2","sku":"K2","kind":"one_shot","durationSeconds":-1,"fileName":"k2.wav"},
        {"id":"a3","sku":"K3","kind":"drum"}]}})";
    auto pack = StudioSoundsCatalogDecoder::packDetail(detail);
    ASSERT_TRUE(pack);
    // The pack record has no assetCount here, so the number of assets is used.
    EXPECT_EQ(pack->assetCount, 3);
    ASSERT_EQ(pack->assets.size(), 3u);
    EXPECT_EQ(pack->assets[0].title, "K1");
    // Kinds are matched with their case too: "Loop" is unknown and "one_shot" is recognised. An
    // unfamiliar word such as "drum" also becomes unknown and does not fail the record.
    EXPECT_EQ(pack->assets[0].kind, StudioSoundKind::unknown);
    EXPECT_EQ(pack->assets[0].bpm, 92.5);
    // The key keeps the service's spelling; differences in form are left to keysAgree.
    EXPECT_EQ(pack->assets[0].key, "a min");
    // An empty file name counts as absent, unlike the negative duration below, which passes
    // through unchanged.
    EXPECT_EQ(pack->assets[0].fileName, std::nullopt);
    EXPECT_TRUE(pack->assets[0].isFree);
    EXPECT_EQ(pack->assets[1].kind, StudioSoundKind::oneShot);
    EXPECT_EQ(pack->assets[1].durationSeconds, -1);
    EXPECT_EQ(pack->assets[1].fileName, "k2.wav");
    EXPECT_EQ(pack->assets[2].kind, StudioSoundKind::unknown);
}

// One bad element rejects the whole reply, and all cases give the same reason. An access object
// without a type is an error although leaving access out is allowed, and numbers and strings are
// not converted into each other: an id of 1 and an assetCount of "3" both fail.
TEST(SoundsWire, WrongShapesAreBadResponses) {
    const auto bad = StudioSoundsError::badResponse(kNotTheExpectedReply);
    const char* lists[] = {"{",
                           "[]",
                           R"({"packs":[]})",
                           R"({"data":{"packs":{}}})",
                           R"({"data":{"packs":[{"id":"x"}]}})",
                           R"({"data":{"packs":[{"id":1,"slug":"s"}]}})",
                           R"({"data":{"packs":[{"id":"x","slug":"s","access":{}}]}})",
                           R"({"data":{"packs":[{"id":"x","slug":"s","assetCount":"3"}]}})"};
    for (const char* body : lists)
        EXPECT_EQ(StudioSoundsCatalogDecoder::packs(body).error(), bad) << body;
    // The assets array is required in a pack detail, even if the pack itself is well formed.
    EXPECT_EQ(StudioSoundsCatalogDecoder::packDetail(R"({"data":{"pack":{"id":"x","slug":"s"}}})")
                  .error(),
              bad);
    EXPECT_EQ(
        StudioSoundsCatalogDecoder::packDetail(
            R"({"data":{"pack":{"id":"x","slug":"s"},"assets":[{"id":"a","sku":"b","bpm":"fast"}]}})")
            .error(),
        bad);
}

TEST(SoundsWire, ErrorSentences) {
    // Sets the host that the missing-key sentence names, as the base is shared between tests.
    StudioSoundsEndpoint::set_base(QUrl("https://sounds.example.test"));
    EXPECT_EQ(StudioSoundsError::notEntitled("That sound").description(),
              "That sound is not included with your account.");
    EXPECT_EQ(StudioSoundsError::http(500).description(), "The sounds service answered 500.");
    EXPECT_EQ(StudioSoundsError::notSignedIn().description(),
              "Add your sounds.example.test key before downloading sounds.");
    EXPECT_EQ(StudioSoundsError::badResponse("not an HTTP response").description(),
              "The sounds service sent something unexpected (not an HTTP response).");
    // check sees nothing but the response, so a 403 gets the general "That sound"; the downloader
    // puts the pack's title there when it refuses a pack itself.
    StudioSoundsResponse r;
    for (auto [status, want] : std::vector<std::pair<int, std::optional<StudioSoundsError>>>{
             {200, std::nullopt},
             {299, std::nullopt},
             {403, StudioSoundsError::notEntitled("That sound")},
             {401, StudioSoundsError::notSignedIn()},
             {500, StudioSoundsError::http(500)},
             {304, StudioSoundsError::http(304)}}) {
        r.status = status;
        auto c = StudioSoundsCatalogClient::check(r);
        // Turns the result round so that success compares as no error. Success means 200 to 299; a
        // redirect-class status such as 304 is an error like 500.
        EXPECT_EQ(c ? std::nullopt : std::optional(c.error()), want) << status;
    }
}

// The assembler keeps what does not fill a chunk until more arrives. 1000 + 70000 gives one chunk
// and leaves 5464; 4000 and 50000 bring that to 59464; 25000 makes 84464, which gives the second
// chunk and leaves 18928.
TEST(SoundsWire, ChunksOf65536) {
    ChunkAssembler a;
    std::vector<qsizetype> sizes;
    // 150,000 bytes arriving in uneven pieces.
    for (qsizetype piece : {1000, 70000, 4000, 50000, 25000})
        for (auto& c : a.add(QByteArray(piece, 'x')))
            sizes.push_back(c.size());
    // The remainder comes out only through finish, so a caller that forgets it would lose the end
    // of the file.
    if (auto last = a.finish()) sizes.push_back(last->size());
    EXPECT_EQ(sizes, (std::vector<qsizetype>{65536, 65536, 18928}));
    ChunkAssembler none;
    EXPECT_TRUE(none.add(QByteArray()).empty());
    // With nothing added there is no last chunk, so an empty body does not produce an empty one.
    EXPECT_FALSE(none.finish());
}

// One sign is allowed and the rest must be digits, so a trailing space or a lone "+" gives no
// length. A negative number is returned as read; the verifier is what ignores lengths below 1.
TEST(SoundsNames, DeclaredLengths) {
    EXPECT_EQ(declared_length("+12"), 12);
    EXPECT_EQ(declared_length("-3"), -3);
    EXPECT_EQ(declared_length("12 "), std::nullopt);
    EXPECT_EQ(declared_length(""), std::nullopt);
    EXPECT_EQ(declared_length("+"), std::nullopt);
}

// The sentence depends on how many outcomes are good and whether any failed. It gives "of 4" only
// when some failed, and when none succeeded it says the pack could not be fetched.
TEST(SoundsOutcome, Summaries) {
    StudioSoundsPackOutcome o;
    o.packTitle = "Drums";
    // No outcomes is not a failure, so the plain sentence is used with a count of 0.
    EXPECT_EQ(o.summary(), "Got 0 sounds from Drums.");
    StudioSoundsAssetOutcome good{"a", "d/a.wav", 10, 0, V::ok(10), std::nullopt};
    StudioSoundsAssetOutcome bad{"b", "d/b.wav", 5, 0, V::shortOfDeclaredLength(10, 5), "q"};
    o.outcomes = {good};
    EXPECT_EQ(o.summary(), "Got 1 sound from Drums.");
    o.outcomes = {good, good, good, bad};
    EXPECT_EQ(o.summary(), "Got 3 of 4 sounds from Drums. 1 failed and was set aside.");
    o.outcomes = {bad, bad};
    EXPECT_EQ(o.summary(), "Could not get Drums. 2 files failed.");
    // Verified ok but quarantined still counts as failed.
    StudioSoundsAssetOutcome odd{"c", "d/c.wav", 5, 0, V::ok(5), "q"};
    // A sound counts as obtained only if it was verified and is not in quarantine, since a
    // quarantined file is not where the user would find it.
    o.outcomes = {good, odd};
    EXPECT_EQ(o.summary(), "Got 1 of 2 sounds from Drums. 1 failed and was set aside.");
}

}  // namespace
}  // namespace velkor::studio::browser

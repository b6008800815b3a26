// A bounce made a library track: the copy in "StemBounces", the track's
// fields and the provenance texts, over a temporary library folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "stem_test_audio.hpp"
#include "velkor/stem_sessions/store/stem_session_library_export.hpp"

namespace velkor::stem_sessions::store {
namespace {

namespace Export = StemSessionLibraryExport;

// The id is new on every call. No file exists under the "X/" path, and the exports below succeed
// without one, since what they copy is the bounce.
SessionStem stem(const QString& name) {
    SessionStem s;
    s.id = QUuid::createUuid();
    s.fileName = "X/" + name + ".wav";
    s.displayName = name;
    return s;
}

// Two calls with the same arguments still differ in their ids, so a test that compares against the
// session has to keep the one it exported.
StemSessionDocument session(const QString& name, int stems) {
    StemSessionDocument d;
    d.id = QUuid::createUuid();
    d.name = name;
    for (int i = 0; i < stems; ++i)
        d.stems.push_back(stem("stem" + QString::number(i)));
    return d;
}

// A file that cannot be opened reads as empty, the same as a file with no bytes.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// dir must stay declared before audio, whose initializer uses it. audio is only a path at first:
// the folder does not exist until an export or a test makes it. The fixed UTC time keeps createdAt
// the same on every run and in every time zone.
struct ExportFixture : ::testing::Test {
    QTemporaryDir dir;
    QString audio = dir.filePath("Audio");
    QDateTime now = QDateTime(QDate(2025, 3, 1), QTime(18, 0), Qt::UTC);
    // The 24,000 values are frames, written to both channels: at 48 kHz they last the 0.5 seconds
    // that the duration checks expect.
    QString bounce(const QString& name) {
        return stem_testing::sox_file(dir, name, 48000, 2, std::vector<float>(24000, 0.25f));
    }
};

TEST_F(ExportFixture, TheCopyAndTheTrackOfABounce) {
    const QString wav = bounce("mix.wav");
    const auto d = session("Night Drive", 1);
    auto track = Export::makeTrack(d, wav, audio, now);
    ASSERT_TRUE(track) << track.error().description().toStdString();
    // The file name starts with the first eight characters of the track's id in lower case, while
    // uuidText gives upper case; the space in the session's name becomes an underscore.
    const QString id8 = uuidText(track->id).left(8).toLower();
    EXPECT_EQ(track->audioFileName, ("StemBounces/" + id8 + "_Night_Drive.wav").toStdString());
    EXPECT_EQ(contents(audio + "/" + QString::fromStdString(track->audioFileName)), contents(wav));
    EXPECT_EQ(track->title, "Night Drive");
    EXPECT_EQ(track->caption, "Bounced from stem session \"Night Drive\" (1 stem)");
    EXPECT_EQ(track->createdAt, library::LibraryDate::fromDateTime(now));
    EXPECT_DOUBLE_EQ(track->duration, 0.5);
    EXPECT_EQ(track->rating, 0);
    // One check that all four optional fields are unset: a bounce has no values for them.
    EXPECT_FALSE(track->bpm || track->artist || track->generationParams || track->sessionId);
    EXPECT_EQ(track->extendedMetadata, Export::provenanceMetadata(d));

    // Again: another id, another file; the first is kept.
    auto second = Export::makeTrack(d, wav, audio, now);
    // Session, bounce and time are the same as before, so the new id alone keeps the two file
    // names apart; the count of 2 shows that nothing was overwritten.
    ASSERT_TRUE(second);
    EXPECT_NE(second->id, track->id);
    EXPECT_NE(second->audioFileName, track->audioFileName);
    EXPECT_EQ(QDir(audio + "/StemBounces").entryList(QDir::Files).size(), 2);
}

TEST_F(ExportFixture, CaptionsCountTheStemsAndNamesFallBack) {
    const QString wav = bounce("mix.wav");
    // Only a count of 1 takes the singular, so 0 reads "0 stems". A name with no character usable
    // in a file name falls back to "stem" there, while the caption keeps it as typed.
    const std::tuple<QString, int, std::string, std::string> cases[] = {
        {"Solo", 1, "Bounced from stem session \"Solo\" (1 stem)", "_Solo.wav"},
        {"Three", 3, "Bounced from stem session \"Three\" (3 stems)", "_Three.wav"},
        {"None", 0, "Bounced from stem session \"None\" (0 stems)", "_None.wav"},
        {"?!*", 2, "Bounced from stem session \"?!*\" (2 stems)", "_stem.wav"},
    };
    for (const auto& [name, count, caption, ending] : cases) {
        auto track = Export::makeTrack(session(name, count), wav, audio, now);
        ASSERT_TRUE(track) << name.toStdString();
        EXPECT_EQ(track->caption, caption);
        EXPECT_TRUE(track->audioFileName.ends_with(ending)) << track->audioFileName;
    }
    // A session without stems still gets the key, holding an empty JSON array; at() would throw if
    // it were left out.
    EXPECT_EQ(Export::provenanceMetadata(session("None", 0)).at("stemSessionStems"), "[]");
}

TEST_F(ExportFixture, ABounceWithoutExtensionIsAWavAndAnUnreadableOneLastsZero) {
    // The content is still WAV, so the duration can be read from the copy, which gets the
    // extension the source lacks.
    const QString bare = dir.filePath("mixdown");
    ASSERT_TRUE(QFile::copy(bounce("mix.wav"), bare));
    auto track = Export::makeTrack(session("S", 1), bare, audio, now);
    ASSERT_TRUE(track);
    EXPECT_TRUE(track->audioFileName.ends_with("_S.wav")) << track->audioFileName;
    EXPECT_DOUBLE_EQ(track->duration, 0.5);

    const QString junk = dir.filePath("junk.m4a");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not audio at all");
    // Closing flushes the buffered text to disk before the export copies the file.
    f.close();
    track = Export::makeTrack(session("S", 1), junk, audio, now);
    ASSERT_TRUE(track) << "an unreadable copy is no error";
    // The extension comes from the source's name, not from its content.
    EXPECT_TRUE(track->audioFileName.ends_with("_S.m4a"));
    EXPECT_EQ(track->duration, 0.0);
}

TEST_F(ExportFixture, AMissingBounceMakesNothingAndAFolderThatCannotBeMadeIsTold) {
    auto track = Export::makeTrack(session("S", 1), dir.filePath("gone.wav"), audio, now);
    ASSERT_FALSE(track);
    EXPECT_EQ(track.error().description(), "The bounced audio file could not be found.");
    // The bounce is looked for before any folder is created, so a failed export leaves nothing
    // behind.
    EXPECT_FALSE(QFileInfo::exists(audio)) << "no folder made";

    // A file where the folder would be.
    ASSERT_TRUE(QDir().mkpath(audio));
    QFile blocker(audio + "/StemBounces");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    track = Export::makeTrack(session("S", 1), bounce("mix.wav"), audio, now);
    ASSERT_FALSE(track);
    EXPECT_EQ(track.error().kind, StemSessionLibraryExportError::Kind::fileSystem);
    EXPECT_FALSE(track.error().description().isEmpty());
}

TEST(StemProvenanceText, KeysSortedOptionalsLeftOutAndReadBack) {
    StemSessionDocument d = session("Mix", 2);
    // The first stem carries both optional fields and the second neither, so one export shows them
    // written and left out.
    d.stems[0].gainDB = -3.5;
    d.stems[0].muted = true;
    d.stems[0].pan = 0.25;
    // Given in lower case here, expected in upper case in the text below.
    d.stems[0].sourceTrackId = QUuid("{0f6ad3a2-5f7e-4a8b-9c1d-2e3f4a5b6c7d}");
    library::GenerationParams params;
    params.bpm = 120;
    params.timestamp =
        library::LibraryDate::fromDateTime(QDateTime(QDate(2025, 3, 1), QTime(18, 0), Qt::UTC));
    d.stems[0].generationParams = params;
    StemOriginOp op{QUuid::createUuid(), QDateTime(QDate(2025, 3, 1), QTime(18, 0), Qt::UTC),
                    "split", "4 stems"};
    d.originOps = {op};

    const library::TextMap map = Export::provenanceMetadata(d);
    EXPECT_EQ(map.at("stemSessionId"), uuidText(d.id).toStdString());
    EXPECT_EQ(map.at("stemSessionId"),
              QString::fromStdString(map.at("stemSessionId")).toUpper().toStdString());
    EXPECT_EQ(map.at("stemSessionName"), "Mix");
    EXPECT_EQ(map.at("stemSessionStemCount"), "2");
    // The expected text is exact: keys in alphabetical order, no spaces, and the time in UTC to
    // the second with a closing Z.
    EXPECT_EQ(map.at("stemSessionOriginOps"),
              "[{\"action\":\"split\",\"detail\":\"4 stems\",\"id\":\"" +
                  uuidText(op.id).toStdString() + "\",\"timestamp\":\"2025-03-01T18:00:00Z\"}]");
    const std::string stems = map.at("stemSessionStems");
    // Cuts at the border between the two stems. The nested generationParams object does not end
    // the cut early, because its closing brace is followed by a comma and the next key, not by an
    // opening brace.
    const std::string first = stems.substr(0, stems.find("},{"));
    size_t at = 0;
    for (const char* key : {"\"displayName\"", "\"gainDB\"", "\"generationParams\"", "\"muted\"",
                            "\"pan\"", "\"solo\"", "\"sourceTrackId\""}) {
        // Each search starts where the last key was found, so a key that comes too early in the
        // text is missed and the test stops.
        const size_t found = first.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " in order in " << first;
        at = found;
    }
    EXPECT_NE(first.find("\"sourceTrackId\":\"0F6AD3A2-5F7E-4A8B-9C1D-2E3F4A5B6C7D\""),
              std::string::npos);
    EXPECT_NE(first.find("\"timestamp\":\"2025-03-01T18:00:00Z\""), std::string::npos);
    // The quotes around the key matter: "sourceTrackId" ends in the same letters but does not
    // match.
    EXPECT_EQ(first.find("\"id\""), std::string::npos) << "the stem's id is not kept";
    EXPECT_EQ(first.find("fileName"), std::string::npos);
    const std::string second = stems.substr(stems.find("},{"));
    EXPECT_EQ(second.find("sourceTrackId"), std::string::npos);
    EXPECT_EQ(second.find("generationParams"), std::string::npos);

    const auto parsed = nlohmann::json::parse(stems);
    ASSERT_EQ(parsed.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        auto back = decodeStemProvenance(parsed[i]);
        ASSERT_TRUE(back);
        // Compared with the provenance of the stem and not the stem itself, since its id and file
        // name are not in the text. The second stem checks that absent optionals come back absent.
        EXPECT_EQ(*back, StemProvenance::of(d.stems[i]));
    }
}

}  // namespace
}  // namespace velkor::stem_sessions::store

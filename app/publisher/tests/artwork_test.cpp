// The cover a publish sends: the library's pictures in their order, found by
// the queued track's own artist and album as stored, else a generated JPEG in
// the publisher's private temporary folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <memory>

#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/publisher/publisher_store.hpp"

using namespace velkor::publisher;
namespace foundation = velkor::foundation;
namespace library = velkor::library;

namespace {

// Members are built top to bottom and torn down in reverse. The folder therefore comes first,
// since settings and files take their paths from it, and the store last. The library and the store
// run on the same clock.
struct ArtworkRig {
    QTemporaryDir tmp;
    QByteArray realCache = qgetenv("XDG_CACHE_HOME");
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    foundation::InMemorySecretStore keys;
    foundation::VirtualScheduler clock{1000.0, 1.7e9};
    library::FileStore files{defaults, tmp.path() + "/Data", [](const std::string&) {}};
    library::LibraryStore lib{files, clock, [](const std::string&) {}};
    std::vector<std::string> log;
    std::unique_ptr<PublisherStore> store;

    ArtworkRig() {
        // Generated covers are written under the cache folder, so the variable must point into the
        // test's folder before a cover is rendered. The member initialiser of realCache has
        // already saved the old value by now.
        qputenv("XDG_CACHE_HOME", (tmp.path() + "/cache").toUtf8());
        foundation::install_defaults(&defaults);
        foundation::KeychainStore::install(&keys);
        foundation::install_log_sink([this](const std::string& line) { log.push_back(line); });
        const QUrl base("https://127.0.0.1:9");
        store = std::make_unique<PublisherStore>(PublisherConfig{base, base, {}}, &clock);
        // QImage::save() does not create folders, so ownArtwork() needs this one to exist.
        QDir().mkpath(files.artworkDirectory());
    }
    ~ArtworkRig() {
        // The store goes while the log sink, key store and defaults are still installed. Those
        // refer to members of this rig, so they are taken out next, before the members themselves
        // are destroyed.
        store.reset();
        foundation::install_log_sink({});
        foundation::KeychainStore::install(nullptr);
        foundation::install_defaults(nullptr);
        // A null array means the variable was not set at all, so it is removed again; setting it
        // to an empty value would leave the environment different from before.
        if (realCache.isNull())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", realCache);
    }
    // A small picture outside the library, to be taken in.
    QUrl picture(const QString& name, QRgb colour) const {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = tmp.path() + "/" + name;
        EXPECT_TRUE(image.save(path, "PNG"));
        return QUrl::fromLocalFile(path);
    }
    // The track's own picture, written into the artwork folder under `name`.
    std::string ownArtwork(const QString& name) const {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(inArtwork(name), "PNG"));
        // Returns the bare name, not a path, because customArtworkFileName is looked up inside the
        // artwork folder.
        return name.toStdString();
    }
    QString inArtwork(const QString& name) const {
        return QDir(files.artworkDirectory()).filePath(name);
    }
    static PublishCandidate candidate(std::optional<std::string> artist,
                                      std::optional<std::string> album) {
        // Artist and album go on sourceTrack, not on the candidate's own editable fields, because
        // the lookup reads the track as queued. The fresh id gives each candidate its own
        // generated name.
        PublishCandidate c;
        c.sourceTrack.id = QUuid::createUuid();
        c.sourceTrack.title = "Night Drive";
        c.sourceTrack.artist = std::move(artist);
        c.sourceTrack.album = std::move(album);
        return c;
    }
    // QUuid writes its hex digits in lower case, so toUpper() is needed to match the file name;
    // the log lines use the same form.
    std::string generatedName(const PublishCandidate& c) const {
        return "velkor-art-" +
               c.sourceTrack.id.toString(QUuid::WithoutBraces).toUpper().toStdString() + ".jpg";
    }
    std::string resolve(const PublishCandidate& c) const {
        return store->resolveArtworkPath(c, lib).value_or("<none>");
    }
    bool logged(const std::string& text) const {
        for (const auto& l : log)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

std::string fileName(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).fileName().toStdString();
}

}  // namespace

TEST(PublisherArtwork, TakesTheTracksTheAlbumsThenTheArtistsPictureWhileItsFileExists) {
    ArtworkRig rig;
    rig.lib.setAlbumArtwork("Ada", "Blue", rig.picture("album.png", qRgb(0, 0, 255)));
    rig.lib.setArtistPhoto("Ada", rig.picture("artist.png", qRgb(0, 255, 0)));
    const auto& albumFile =
        rig.lib.albumMetadata().at(library::LibraryStore::albumKey("Ada", "Blue"));
    const auto& photoFile = rig.lib.artistMetadata().at("Ada");
    // Both names are optional and are dereferenced below, so the test stops here if the library
    // took in either picture without naming it.
    ASSERT_TRUE(albumFile.artworkFileName && photoFile.photoFileName);
    PublishCandidate c = ArtworkRig::candidate("Ada", "Blue");
    c.sourceTrack.customArtworkFileName = rig.ownArtwork("track-own.png");
    // The queue's edits do not move the artwork: it follows the track as queued.
    c.artist = "Someone Else";
    c.album = "Another";

    EXPECT_EQ(rig.resolve(c), rig.inArtwork("track-own.png").toStdString());
    // The track still names this file, yet removing it from disk is enough to move the answer to
    // the album's picture. Each later removal takes away one more level, until the generated cover
    // is left.
    QFile::remove(rig.inArtwork("track-own.png"));
    EXPECT_EQ(rig.resolve(c),
              rig.inArtwork(QString::fromStdString(*albumFile.artworkFileName)).toStdString());
    QFile::remove(rig.inArtwork(QString::fromStdString(*albumFile.artworkFileName)));
    EXPECT_EQ(rig.resolve(c),
              rig.inArtwork(QString::fromStdString(*photoFile.photoFileName)).toStdString());
    QFile::remove(rig.inArtwork(QString::fromStdString(*photoFile.photoFileName)));
    EXPECT_EQ(fileName(rig.resolve(c)), rig.generatedName(c));
}

TEST(PublisherArtwork, WhoseMetadataCountsIsDecidedByTheTracksArtistAndAlbumAsStored) {
    struct Case {
        const char* what;
        std::optional<std::string> artist, album;
        bool photo;  // the artist's photo, else a generated cover
    };
    // Only "Ada" holds a photo, so "Ada " with "Blue" finds neither album nor photo and gets a
    // generated cover, while "Ada" with "Red" misses the album and still finds the photo.
    const Case cases[] = {
        {"an album without an artist looks at no metadata", std::nullopt, "Blue", false},
        {"an artist without an album has the photo", "Ada", std::nullopt, true},
        {"keys are not trimmed", "Ada ", "Blue", false},
        {"keys are not case-folded", "ada", "Blue", false},
        {"another album of the artist falls to the photo", "Ada", "Red", true},
    };
    for (const Case& k : cases) {
        ArtworkRig rig;
        rig.lib.setArtistPhoto("Ada", rig.picture("artist.png", qRgb(0, 255, 0)));
        // An album stored under an empty artist, which a track without one must not find.
        rig.lib.setAlbumArtwork("", "Blue", rig.picture("album.png", qRgb(0, 0, 255)));
        const PublishCandidate c = ArtworkRig::candidate(k.artist, k.album);
        const std::string got = rig.resolve(c);
        if (k.photo)
            EXPECT_EQ(fileName(got), *rig.lib.artistMetadata().at("Ada").photoFileName) << k.what;
        else
            EXPECT_EQ(fileName(got), rig.generatedName(c)) << k.what;
    }
}

TEST(PublisherArtwork, TheGeneratedCoverIsA1024SquareJpegOfOneNamePerTrackInAPrivateFolder) {
    ArtworkRig rig;
    // With neither artist nor album nothing in the library can match, so resolve() has to render a
    // cover.
    const PublishCandidate c = ArtworkRig::candidate(std::nullopt, std::nullopt);
    const std::string first = rig.resolve(c);
    ASSERT_NE(first, "<none>");
    EXPECT_EQ(fileName(first), rig.generatedName(c));
    const QFileInfo folder(QFileInfo(QString::fromStdString(first)).path());
    EXPECT_EQ(folder.fileName(), "tmp");
    EXPECT_TRUE(folder.absoluteFilePath().startsWith(rig.tmp.path() + "/cache/"));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // The mask keeps the group and other bits, so a single one left set on the folder fails the
    // check.
    EXPECT_FALSE(folder.permissions() & others) << "only its user enters the folder";
    EXPECT_TRUE(folder.permissions() & QFile::WriteOwner);
    QImageReader reader(QString::fromStdString(first));
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage image = reader.read();
    EXPECT_EQ(image.size(), QSize(1024, 1024));
    // Not one flat colour: the placeholder was painted.
    EXPECT_NE(image.pixel(10, 10), image.pixel(1000, 1000)) << "a painted cover";
    EXPECT_TRUE(rig.logged("[INFO] Rendered procedural artwork for track " +
                           c.sourceTrack.id.toString(QUuid::WithoutBraces).toUpper().toStdString() +
                           " -> " + first));

    // This static call gets just the track id, without store or candidate. The path still matches
    // because the name is built from the id, and the single file counted below shows that the
    // second render added none.
    const auto second = PublisherStore::renderProceduralArtwork(c.sourceTrack.id);
    EXPECT_EQ(second, first) << "a later render replaces the earlier file";
    EXPECT_EQ(QDir(folder.absoluteFilePath()).entryList(QDir::Files).size(), 1);
}

TEST(PublisherArtwork, ACoverThatCannotBeWrittenIsLoggedAndNoneIsSent) {
    ArtworkRig rig;
    // This fresh library holds no photo for Ada, so the lookup falls through to the generated
    // cover, whose writing is made to fail below.
    const PublishCandidate c = ArtworkRig::candidate("Ada", std::nullopt);
    const auto folder = PublisherStore::temporaryFolder();
    ASSERT_TRUE(folder);
    // A folder where the file would go: the rename over it fails.
    ASSERT_TRUE(QDir().mkpath(*folder + "/" + QString::fromStdString(rig.generatedName(c))));
    EXPECT_EQ(rig.store->resolveArtworkPath(c, rig.lib), std::nullopt);
    // The expected text ends at the colon and logged() looks for a substring, so the reason that
    // follows may vary.
    EXPECT_TRUE(
        rig.logged("[ERROR] Procedural artwork render failed: could not write JPEG for track " +
                   c.sourceTrack.id.toString(QUuid::WithoutBraces).toUpper().toStdString() + ": "));
    EXPECT_FALSE(rig.logged("Rendered procedural artwork"));
}

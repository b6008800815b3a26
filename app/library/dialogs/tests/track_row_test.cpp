// The library track row's faces without Quick: every text, chip, menu entry
// and page address of the row's presenter as tables, and its artwork choice
// over a real data folder (a JPEG written by QImage, a truncated file, a name
// with no file) through the real existence probe and decode cache.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDesktopServices>
#include <QImage>
#include <QMetaProperty>
#include <QTimeZone>

#include <cmath>
#include <functional>
#include <limits>

#include "library_files_rig.hpp"
#include "sheets_qml_rig.hpp"
#include "url_open_recorder.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"
#include "velkor/library/dialogs/library_track_row_presenter.hpp"
#include "velkor/library/file_existence_probe.hpp"

namespace velkor::library::dialogs {
namespace {

// NaN fails every ordinary ordering comparison, so a check that only rejects values below zero or
// above a limit lets it through. The face table feeds it in as both tempo and length.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The fields left alone here matter as much as the ones set: the tables rely on the artist, album,
// tempo and key starting out absent. The id is written in lower case so that the upper-case text
// expected later proves a conversion.
Track row_track() {
    Track t;
    t.id = QUuid::fromString(QStringLiteral("{6f1c0a3e-9b2d-4c1e-8f00-0123456789ab}"));
    t.title = "Night Drive";
    t.audioFileName = "Night Drive.wav";
    t.duration = 185;
    t.rating = 3;
    return t;
}

// The publishing site's host for one test, put back afterwards.
struct HostSetting {
    // The initializer runs before the constructor body, so this holds the value from before the
    // new host is written. An invalid variant records that the key was not set at all.
    QVariant before = velkor::foundation::app_defaults().value("velkor_publishing_host");
    explicit HostSetting(const QString& host) { velkor::foundation::app_defaults().setValue("velkor_publishing_host", host); }
    ~HostSetting() {
        // A key that was absent is removed rather than written back as an empty value, so later
        // tests again see it as unset.
        if (before.isValid())
            velkor::foundation::app_defaults().setValue("velkor_publishing_host", before);
        else
            velkor::foundation::app_defaults().remove("velkor_publishing_host");
    }
};

TEST(TrackRowFaces, EveryShownValueFollowsTheTrackAsTheTableSays) {
    using Opt = std::optional<std::string>;
    struct Case {
        const char* what;
        // Absent and empty are different inputs. Two empty strings still lay the line out, with no
        // items in it, while two absent values give no line at all.
        Opt artist, album;
        // The tempo is cut toward zero, not rounded: 123.9 reads "123 BPM" and -0.5 reads "0 BPM".
        // NaN, either infinity and 1e300 give no chip.
        std::optional<double> bpm;
        Opt key;
        // Seconds are cut to whole ones and minutes never roll over into hours: 59.9 reads "0:59",
        // and 3725 is 62 * 60 + 5, so "62:05". Negative, non-finite and oversized lengths read
        // "--:--".
        double duration;
        bool line;
        // The dash is an item of its own and stands only between two texts that are both there; an
        // artist or album alone comes without it.
        QStringList items;
        QString tempo;  // empty: no chip
        QString duration_text;
    };
    // The 1e300 row is finite, so a check for NaN and infinity alone would not catch it.
    // Converting such a double to a 64-bit integer is undefined in C++, so the range has to be
    // tested before the cast.
    const std::vector<Case> table{
        {"artist and album", "Nova", "Live", 123.9, "C minor", 0, true, {"Nova", "—", "Live"},
         "123 BPM", "0:00"},
        {"empty artist: the album alone", "", "Live", std::nullopt, std::nullopt, 59.9, true,
         {"Live"}, "", "0:59"},
        {"artist only", "Nova", std::nullopt, 90.0, "", 3725, true, {"Nova"}, "90 BPM", "62:05"},
        {"both empty: the line laid out without items", "", "", std::nullopt, std::nullopt, 60,
         true, {}, "", "1:00"},
        {"neither: no line", std::nullopt, std::nullopt, -0.5, std::nullopt, 185.7, false, {},
         "0 BPM", "3:05"},
        {"NaN", std::nullopt, std::nullopt, kNaN, std::nullopt, kNaN, false, {}, "", "--:--"},
        {"infinity", std::nullopt, std::nullopt, kInf, std::nullopt, kInf, false, {}, "", "--:--"},
        {"beyond 64 bits", std::nullopt, std::nullopt, 1e300, std::nullopt, 1e300, false, {}, "",
         "--:--"},
        {"negative length", std::nullopt, std::nullopt, -kInf, std::nullopt, -5, false, {}, "",
         "--:--"},
    };
    for (const Case& c : table) {
        Track t = row_track();
        t.artist = c.artist;
        t.album = c.album;
        t.bpm = c.bpm;
        t.key = c.key;
        t.duration = c.duration;
        // A new presenter for each row keeps one row's faces from standing in for the next one's.
        LibraryTrackRowPresenter p;
        p.setTrack(rowTrackMap(t));
        const TrackRowFaces& f = p.faces();
        EXPECT_EQ(f.hasArtistAlbumLine, c.line) << c.what;
        EXPECT_EQ(f.artistAlbumItems, c.items) << c.what;
        EXPECT_EQ(f.hasTempoChip, !c.tempo.isEmpty()) << c.what;
        EXPECT_EQ(f.tempoText, c.tempo) << c.what;
        // A present key shows its chip, an empty one the symbol only.
        EXPECT_EQ(f.hasKeyChip, c.key.has_value()) << c.what;
        EXPECT_EQ(f.keyText, c.key ? QString::fromStdString(*c.key) : QString()) << c.what;
        EXPECT_EQ(f.durationText, c.duration_text) << c.what;
        // QUuid's own text is lower case and in braces; the face shows it in upper case without
        // them.
        EXPECT_EQ(f.idText, "6F1C0A3E-9B2D-4C1E-8F00-0123456789AB") << c.what;
    }
}

// A row rebuilt for another track tells each face that changed, and only
// those: a binding on a face it leaves unsaid would show the last track's.
TEST(TrackRowFaces, ARebuildSignalsExactlyTheFacesThatChanged) {
    struct Case {
        const char* what;
        // Edits the track the presenter has already shown, so the second map differs from the
        // first in just what this function touches.
        std::function<void(Track&)> change;
        bool published;
        QStringList changed;  // the face properties whose notifications fire
    };
    // Faces derived from one field are expected together. Giving an artist to a track with neither
    // artist nor album both turns the line on and fills its items, so two names must fire.
    const std::vector<Case> table{
        {"the rating", [](Track& t) { t.rating = 5; }, false, {"rating"}},
        {"the title", [](Track& t) { t.title = "Day Drive"; }, false, {"title"}},
        {"the artist", [](Track& t) { t.artist = "Nova"; }, false,
         {"hasArtistAlbumLine", "artistAlbumItems"}},
        {"the tempo", [](Track& t) { t.bpm = 120; }, false, {"hasTempoChip", "tempoText"}},
        {"the key", [](Track& t) { t.key = "A minor"; }, false, {"hasKeyChip", "keyText"}},
        {"the length", [](Track& t) { t.duration = 61; }, false, {"durationText"}},
        {"the date", [](Track& t) { t.createdAt = {7.0e8}; }, false, {"dateText"}},
        {"the audio file", [](Track& t) { t.audioFileName = "Other.wav"; }, false,
         {"audioFileUrl", "audioFileUri"}},
        {"another id", [](Track& t) { t.id = QUuid::fromString(QStringLiteral("{00000000-0000-4000-8000-000000000001}")); },
         false, {"idText"}},
        {"published", [](Track&) {}, true, {"menuEntries"}},
        {"nothing", [](Track&) {}, false, {}},
    };
    for (const Case& c : table) {
        Track t = row_track();
        // A fixed date, so that the row that sets 7.0e8 is a real change and the other rows keep
        // the same date in both maps.
        t.createdAt = {7.5e8};
        LibraryTrackRowPresenter p;
        // The first build comes before any listener is attached, so its own notifications are not
        // counted.
        p.setTrack(rowTrackMap(t));
        QStringList fired;
        const QMetaObject* mo = p.metaObject();
        std::vector<QMetaObject::Connection> links;
        // Starting at the offset leaves out properties inherited from base classes, such as
        // objectName.
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
            const QMetaProperty prop = mo->property(i);
            // Writable properties are skipped, so the test's own setter calls do not add names of
            // their own to the list; what remains is the read-only faces that can notify.
            if (prop.isWritable() || !prop.hasNotifySignal()) continue;
            const QString name = QString::fromLatin1(prop.name());
            // Each face's own notification, heard through the meta-object as QML hears it.
            auto* ear = new QObject(&p);
            ear->setObjectName(name);
            // The signal is known only at run time as a QMetaMethod, so it has to be connected to
            // another QMetaMethod and not to a lambda. deleteLater serves as that slot, and the
            // listener's destruction becomes the record that the signal fired. A listener dies
            // once, so a face that notifies twice is still listed once.
            links.push_back(QObject::connect(&p, prop.notifySignal(), ear,
                                             ear->metaObject()->method(ear->metaObject()->indexOfMethod("deleteLater()"))));
            // The presenter as context object matters at the end of the loop body. The list is
            // destroyed before the presenter, whose destructor then deletes the listeners that
            // never fired; by then its incoming connections are gone, so this lambda does not
            // write to the dead list.
            QObject::connect(ear, &QObject::destroyed, &p, [&fired, name] { fired << name; });
        }
        c.change(t);
        p.setTrack(rowTrackMap(t));
        // Setting false on a new presenter must stay silent, since the rows that pass false do not
        // expect menuEntries.
        p.setIsPublished(c.published);
        // No event loop runs here, so the deletions asked for by deleteLater must be delivered by
        // hand. Without this call the list would still be empty when it is compared.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Both lists are sorted because the test fixes which faces notify, not the order in which
        // they do.
        fired.sort();
        QStringList want = c.changed;
        want.sort();
        EXPECT_EQ(fired, want) << c.what;
    }
}

TEST(TrackRowFaces, TheDatesReadInTheAbbreviatedAndMediumStyles) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // The time is built in the system's zone, so 15:07 stays 3:07 PM on any machine even if the
    // text is made in local time. The locale is passed in for the same reason.
    const QDateTime at(QDate(2026, 12, 14), QTime(15, 7), QTimeZone::systemTimeZone());
    EXPECT_EQ(rowDateText(at, us), "Dec 14, 2026, 3:07 PM");
    EXPECT_EQ(publishedDateText(at, us), "Dec 14, 2026");
    EXPECT_EQ(rowDateText(QDateTime(), us), "");
}

TEST(TrackRowMenu, TheEntriesStandInTheirOrderWithTheConfiguredHost) {
    using E = TrackMenuEntry;
    const E sep{true, {}, {}, false, {}, {}};
    // Entries are filled by position. This helper sets the fifth field and leaves the sixth empty,
    // while the next one does the reverse, so an entry carries one of the two names and never
    // both.
    auto call = [](QString l, QString s, QString a, bool d = false) {
        return E{false, l, s, d, a, {}};
    };
    auto post = [](QString l, QString s, QString n, bool d = false) {
        return E{false, l, s, d, {}, n};
    };
    // The part shared by published and unpublished tracks. It holds 14 entries, separators
    // included, at indexes 0 to 13, and its closing separator sets off the publishing entries.
    const std::vector<E> head{
        call("Edit Track Info", "pencil", "edit"),
        call("Open in Studio", "slider.horizontal.below.rectangle", "openInStudio"),
        call("Split into Stems", "wand.and.rays", "separateIntoStems"),
        call("Send to Studio", "waveform.badge.plus", "sendToStudio"),
        call("Move to Artist/Album", "folder", "moveTrack"),
        call("Auto-name Track", "sparkles", "autoName"),
        post("Analyze with Engineer", "tuningfork", "AnalyzeWithEngineer"),
        call("Duplicate Track", "doc.on.doc", "copy"),
        sep,
        call("Export Audio File", "square.and.arrow.down", "exportAudio"),
        call("Show in Files", "folder", "reveal"),
        sep,
        call("Delete Track", "trash", "deleteTrack", true),
        sep,
    };
    auto with = [&](std::vector<E> tail) {
        std::vector<E> all = head;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    EXPECT_EQ(trackMenuEntries(true, "music.example"),
              with({post("Update on music.example", "arrow.triangle.2.circlepath",
                         "UpdatePublishedTrack"),
                    post("Unpublish", "icloud.slash", "UnpublishTrack", true)}));
    EXPECT_EQ(trackMenuEntries(false, "music.example"),
              with({post("Publish to music.example", "icloud.and.arrow.up", "PublishTrack"),
                    post("Add to Publish Queue", "text.badge.plus", "StageForPublish")}));

    // The presenter names the configured host.
    HostSetting host("tunes.example");
    LibraryTrackRowPresenter p;
    p.setTrack(rowTrackMap(row_track()));
    p.setIsPublished(true);
    EXPECT_EQ(p.faces().host, "tunes.example");
    // Index 14 is the first entry after the shared head. Adding or removing a head entry moves it,
    // and this number has to follow.
    EXPECT_EQ(p.menuEntries().at(14).toMap().value("label"), "Update on tunes.example");
}

TEST(TrackRowPage, OnlyAWebAddressOpensAndASlugStaysOneSegment) {
    const QUrl site("https://velkor.studio");
    struct Case {
        QString pageUrl, slug;
        QString opened;  // empty: nothing
    };
    const std::vector<Case> table{
        {"", "night-drive", "https://velkor.studio/track/night-drive"},
        {"https://velkor.studio/t/42?from=app", "ignored", "https://velkor.studio/t/42?from=app"},
        {"http://mirror.example/t/1", "", "http://mirror.example/t/1"},
        // The site's own address must never open a local file or a program.
        {"file:///etc/passwd", "x", ""},
        {"javascript:x", "x", ""},
        {"velkor://x", "x", ""},
        {"https://", "x", ""},
        {"/track/relative", "x", ""},
        {"ht tp://bad url", "x", ""},
        // A slug holding "/", "..", "?" and "#" stays one path segment.
        {"", "a/../b?x#y", "https://velkor.studio/track/a%2F..%2Fb%3Fx%23y"},
        // A URL reads ".." (even as "%2E%2E") as a step up: such a slug opens nothing.
        {"", "..", ""},
        {"", ".", ""},
        {"", "...", "https://velkor.studio/track/..."},
        {"", "naïve song", "https://velkor.studio/track/na%C3%AFve%20song"},
    };
    for (const Case& c : table) {
        const auto got = trackPageAddress(c.pageUrl, c.slug, site);
        // The fully encoded form is compared because QUrl's default text decodes some escapes,
        // which would hide whether "ï" and the space were really encoded. No address turns into
        // the empty string the table uses for "opens nothing".
        EXPECT_EQ(got ? got->toString(QUrl::FullyEncoded) : QString(), c.opened)
            << c.pageUrl.toStdString() << " " << c.slug.toStdString();
    }
    // The encoded slug's ".." never climbs out of "/track/".
    const auto mixed = trackPageAddress("", "a/../b?x#y", site);
    ASSERT_TRUE(mixed);
    // Normalizing resolves "." and ".." segments. An unchanged address shows that the dots sit
    // inside one encoded segment; with a plain "/" the path would shrink to "/track/b".
    EXPECT_EQ(mixed->adjusted(QUrl::NormalizePathSegments), *mixed);
    EXPECT_EQ(mixed->query(), "");
    EXPECT_EQ(mixed->fragment(), "");
    EXPECT_EQ(publisherSiteUrl("velkor.studio"), QUrl("https://velkor.studio"));
}

TEST(TrackRowPage, TheOpenButtonHandsTheAddressToTheDesktopOrNothing) {
    // The schemes that must not be opened are listed too, so that opening one would show up in the
    // recorded addresses and fail its row.
    UrlOpenRecorder desktop({"http", "https", "file", "javascript", "velkor"});
    struct Case {
        QString pageUrl, slug;
        std::vector<QUrl> opened;
    };
    const std::vector<Case> table{
        {"", "night-drive", {QUrl("https://velkor.studio/track/night-drive")}},
        {"https://velkor.studio/t/7", "", {QUrl("https://velkor.studio/t/7")}},
        {"file:///etc/passwd", "", {}},
        {"javascript:x", "", {}},
        {"velkor://x", "", {}},
    };
    // A bare host is enough: the first row expects the https scheme and the "/track/" path to be
    // built around it.
    HostSetting host("velkor.studio");
    for (const Case& c : table) {
        // One recorder serves the whole table, so the addresses of the row before must be dropped
        // first.
        desktop.opened.clear();
        LibraryTrackRowPresenter p;
        p.setTrack(rowTrackMap(row_track()));
        p.setIsPublished(true);
        p.setPublishedTrack(rowPublishedTrackMap(std::nullopt, 12, c.pageUrl, c.slug));
        p.openTrackPage();
        EXPECT_EQ(desktop.opened, c.opened) << c.pageUrl.toStdString();
    }
}

TEST(TrackRowPopover, WithoutAPublishedRecordOnlyTheHeaderHasValues) {
    const QDateTime at(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);
    struct Case {
        const char* what;
        // A null and an unset value reach the presenter as different variants: the first is a
        // valid QVariant holding nullptr, the second is invalid. Both must count as no record.
        QVariant published;
        bool has, hasAt;
        // No record gives an empty text, while a record with no plays gives "0". The count has no
        // group separators: 1234 stays "1234".
        QString plays;
    };
    const std::vector<Case> table{
        {"none", QVariant::fromValue(nullptr), false, false, ""},
        {"unset", QVariant(), false, false, ""},
        {"with a date", rowPublishedTrackMap(at, 1234, "", "s"), true, true, "1234"},
        {"without a date", rowPublishedTrackMap(std::nullopt, 0, "", "s"), true, false, "0"},
    };
    for (const Case& c : table) {
        LibraryTrackRowPresenter p;
        p.setTrack(rowTrackMap(row_track()));
        p.setIsPublished(true);
        p.setPublishedTrack(c.published);
        EXPECT_EQ(p.hasPublishedTrack(), c.has) << c.what;
        EXPECT_EQ(p.hasPublishedAt(), c.hasAt) << c.what;
        EXPECT_EQ(p.playCountText(), c.plays) << c.what;
        // Only the presence of the date text is checked, as its wording depends on the machine's
        // locale.
        EXPECT_EQ(p.publishedAtText().isEmpty(), !c.hasAt) << c.what;
    }
}

// GoogleTest builds a new fixture for each test, so the library folder object and the decode
// counter start afresh, but the decode cache is shared by the process and has to be emptied by
// hand on both sides of a test.
struct TrackRowArtwork : ::testing::Test {
    library_files_rig::LibraryRig rig;
    int decodes = 0;
    void SetUp() override {
        artwork::ArtworkDecodeCache::clearForTesting();
        // Counts and then hands over to the real decoder, so results stay real. The lambda holds
        // the fixture's address, which is why TearDown must take it out before the fixture is
        // destroyed.
        artwork::ArtworkDecodeCache::setDecoderForTesting([this](const QString& path) {
            ++decodes;
            return artwork::ArtworkDecodeCache::decodeFile(path);
        });
        // QImage::save does not create missing folders, so the pictures could not be written
        // without this.
        QDir().mkpath(rig.files.artworkDirectory());
    }
    void TearDown() override {
        artwork::ArtworkDecodeCache::setDecoderForTesting({});
        artwork::ArtworkDecodeCache::clearForTesting();
    }
    QString art(const QString& name) const { return rig.files.artworkDirectory() + "/" + name; }
    // The ASSERT macros need a function that returns void, and a failure leaves only this helper,
    // not the test that called it.
    void writeJpeg(const QString& name) {
        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(QColor(200, 40, 40));
        ASSERT_TRUE(img.save(art(name), "JPEG"));
    }
};

TEST_F(TrackRowArtwork, ADecodableFileIsDecodedOnceHoweverOftenTheRowIsBuilt) {
    writeJpeg("track-a.jpg");
    Track t = row_track();
    t.customArtworkFileName = "track-a.jpg";
    // The probe is shared by the whole process and may already have counted calls, so the test
    // compares the difference and not the total.
    const auto probesBefore = FileExistenceProbe::shared().count();
    for (int i = 0; i < 100; ++i) {
        // Each round uses a new presenter, so a single decode over 100 builds can only come from
        // the shared cache. The file's existence is still probed once per build.
        LibraryTrackRowPresenter p;
        p.setLibrary(&rig.store);
        p.setTrack(rowTrackMap(t));
        ASSERT_EQ(p.artworkPath(), art("track-a.jpg"));
    }
    EXPECT_EQ(FileExistenceProbe::shared().count() - probesBefore, 100u);
    EXPECT_EQ(decodes, 1);
}

TEST_F(TrackRowArtwork, AMissingOrUndecodablePictureShowsThePlaceholderOfTheUpperCaseId) {
    writeJpeg("whole.jpg");
    QFile whole(art("whole.jpg"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    // Forty bytes reach no further than the start of a JPEG's headers, so this file passes an
    // existence check and fails only when it is decoded.
    library_files_rig::writeText(art("truncated.jpg"), bytes.left(40));
    library_files_rig::writeText(art("not-an-image.jpg"), "plain text");
    struct Case {
        std::optional<std::string> name;
    };
    // The names cover each way to have no picture: no name at all, a name without a file, a
    // cut-off file and a file that is not an image.
    for (const auto& name : std::vector<std::optional<std::string>>{
             std::nullopt, "missing.jpg", "truncated.jpg", "not-an-image.jpg"}) {
        Track t = row_track();
        t.customArtworkFileName = name;
        LibraryTrackRowPresenter p;
        p.setLibrary(&rig.store);
        p.setTrack(rowTrackMap(t));
        EXPECT_EQ(p.artworkPath(), "") << name.value_or("(none)");
        EXPECT_EQ(p.idText(), "6F1C0A3E-9B2D-4C1E-8F00-0123456789AB");
    }
    // A picture that turns up later is shown at the next build.
    Track t = row_track();
    t.customArtworkFileName = "late.jpg";
    LibraryTrackRowPresenter p;
    p.setLibrary(&rig.store);
    p.setTrack(rowTrackMap(t));
    // This first build also gives a cache the chance to remember the failure, which the second
    // build must not see.
    EXPECT_EQ(p.artworkPath(), "");
    writeJpeg("late.jpg");
    // The map is equal to the one already set, yet the artwork must be looked up again; skipping
    // the work for an unchanged track would keep the placeholder.
    p.setTrack(rowTrackMap(t));
    EXPECT_EQ(p.artworkPath(), art("late.jpg"));
    // The audio file's address is the library's audio folder's.
    EXPECT_EQ(p.audioFileUrl(), QUrl::fromLocalFile(rig.audio() + "/Night Drive.wav"));
}

}  // namespace
}  // namespace velkor::library::dialogs

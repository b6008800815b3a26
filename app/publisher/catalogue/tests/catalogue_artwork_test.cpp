// The catalogue's artwork square against a loopback site: the cache file's
// name by kind, the failures that leave the placeholder and write nothing,
// the stored file and the decoded-image cache that spare the network, two
// downloads of one track at once, ids that are no plain name, addresses that
// are no web page, and the drawing itself rendered into images.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include "velkor/foundation_testing/qml_test_wait.hpp"
#include "velkor/library/artwork/album_art.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"
#include "velkor/publisher/catalogue/catalogue_artwork_view.hpp"
#include "velkor/testing/endpoint_double.hpp"

using namespace velkor::publisher::catalogue;
using velkor::foundation_testing::spin_until;
namespace lib = velkor::library;
namespace vt = velkor::testing;

namespace {

// Runs real artwork views against a scripted loopback site and a temporary folder, then checks
// pictures, files and request counts. The rig points the view class's process-wide folder and
// network at its own, and its destructor undoes this, so one rig may live at a time. Each test
// scripts the replies first, shows a view, lets its download settle, and then reads the view, the
// folder and the site's request list. The last test needs no rig: it paints frames straight into
// images and compares pixels.
QByteArray artReadAll(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty bytes, so a missing file fails a comparison with
    // a real picture instead of stopping the test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A 64 x 64 picture of one colour made by ffmpeg in `format` ("jpg", "png").
QByteArray ffmpegPicture(const QString& dir, const char* colour, const char* format) {
    // The colour doubles as the file's base name, so "red" and "jpg" give red.jpg in the rig's
    // folder. The last test of ids relies on these names when it lists that folder.
    const QString path = dir + "/" + colour + "." + format;
    const std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i color=c=" + std::string(colour) +
                            ":s=64x64 -frames:v 1 '" + path.toStdString() + "'";
    // An EXPECT and not an ASSERT, since gtest's fatal checks cannot be used in a function that
    // returns a value. When ffmpeg is missing the test goes on with empty bytes, and the command
    // is in the message.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return artReadAll(path);
}

QColor artCentre(const QImage& img) {
    // For the 64 x 64 pictures this is pixel (32, 32), far from any edge. A null image has no
    // valid pixel, so check that the view shows something where that is in doubt.
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

// Compares channel by channel, without alpha. The slack is there because JPEG is lossy and a red
// of 255 may come back a little off: with 40, a red of 215 still passes and 214 does not.
bool artNear(QColor a, QColor b, int slack = 40) {
    return std::abs(a.red() - b.red()) <= slack && std::abs(a.green() - b.green()) <= slack &&
           std::abs(a.blue() - b.blue()) <= slack;
}

// Holds the site, window and views of one test. Member order matters: the folder's path is built
// from the temporary directory, and views is declared last so that it could never outlive the
// window or the network it uses.
struct ArtworkRig {
    QTemporaryDir dir;
    QString folder = dir.path() + "/Artwork";
    vt::EndpointDouble site;
    QNetworkAccessManager network;
    QQuickWindow window;
    QByteArray red, blue, png;
    std::vector<std::unique_ptr<CatalogueArtworkView>> views;

    ArtworkRig() {
        // The decoded-image cache is static and outlives a rig, so it is emptied here and again in
        // the destructor. Otherwise a picture decoded by an earlier test could answer where this
        // one expects a request.
        lib::artwork::ArtworkDecodeCache::clearForTesting();
        CatalogueArtworkView::setArtworkFolderForTesting(folder);
        // The class keeps a pointer to this rig's member, which is why the destructor has to take
        // it back.
        CatalogueArtworkView::setNetworkForTesting(&network);
        red = ffmpegPicture(dir.path(), "red", "jpg");
        blue = ffmpegPicture(dir.path(), "blue", "jpg");
        png = ffmpegPicture(dir.path(), "lime", "png");
        window.resize(200, 200);
        // Views load when they appear, and an item is visible only inside a visible window's scene
        // as far as the tests are concerned, so the window is shown before the first view is
        // added.
        window.show();
    }
    ~ArtworkRig() {
        // The views go first, while the network manager and the window they were using still
        // exist. Only then is the static pointer reset.
        views.clear();
        CatalogueArtworkView::setNetworkForTesting(nullptr);
        CatalogueArtworkView::setArtworkFolderForTesting(std::nullopt);
        lib::artwork::ArtworkDecodeCache::clearForTesting();
    }
    std::string url(const std::string& path) const { return site.base_url() + path; }
    // A view shown in the window: its first appearance loads.
    CatalogueArtworkView* show(const QString& id, const std::string& full, const std::string& thumb = {}) {
        // The id, addresses and size are set before the view gets its parent. The parent puts it
        // in the window and starts the load, so a value set later would miss the first appearance.
        auto v = std::make_unique<CatalogueArtworkView>();
        v->setTrackId(id);
        v->setArtworkUrl(QString::fromStdString(full));
        v->setThumbUrl(QString::fromStdString(thumb));
        v->setSize(56);
        // This sets the visual parent only. The unique_ptr in the list stays the owner, and the
        // view leaves the window when it is destroyed.
        v->setParentItem(window.contentItem());
        views.push_back(std::move(v));
        // The returned pointer stays good while more views are added: a growing vector moves the
        // unique_ptrs, not the views they own.
        return views.back().get();
    }
    // Hidden and shown again: the next appearance.
    static void reappear(CatalogueArtworkView* v) {
        v->setVisible(false);
        v->setVisible(true);
    }
    static bool settle(CatalogueArtworkView* v) {
        // False means the wait ran out. A view that never began a download settles too, so a test
        // that needs proof of a download must also look at the request count or the picture.
        return spin_until([&] { return !v->downloading(); });
    }
    // Hidden files are listed as well, so a temporary file left with a leading dot would be
    // noticed. A folder that was never created lists as empty, and QDir sorts by name, which lets
    // tests compare with a fixed list.
    QStringList files() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }
    static vt::Reply picture(const QByteArray& body, const char* type = "image/jpeg") {
        // The body goes over as a std::string with its length, so zero bytes inside a JPEG or PNG
        // survive.
        return vt::status_reply(200, "OK", body.toStdString(), type);
    }
};

}  // namespace

TEST(CatalogueArtwork, NoAddressMeansThePlaceholderAndNoRequest) {
    ArtworkRig rig;
    CatalogueArtworkView* v = rig.show("t1", "", "");
    // The second appearance matters too: a view without an address must not start asking when it
    // is shown again.
    ArtworkRig::reappear(v);
    EXPECT_FALSE(v->downloading());
    EXPECT_FALSE(v->showsImage());
    EXPECT_TRUE(rig.site.requests().empty());
    EXPECT_TRUE(rig.files().isEmpty());
}

TEST(CatalogueArtwork, EachKindWritesAndReadsItsOwnFile) {
    ArtworkRig rig;
    // One reply per address is enough here, because the later views are expected to find the
    // files.
    rig.site.script("/thumb/t1", {ArtworkRig::picture(rig.red)});
    rig.site.script("/full/t1", {ArtworkRig::picture(rig.png, "image/png")});
    // Both views have the same id and the same full address. The thumb address alone decides that
    // the first one loads and stores the thumb kind.
    CatalogueArtworkView* thumb = rig.show("t1", rig.url("/full/t1"), rig.url("/thumb/t1"));
    CatalogueArtworkView* full = rig.show("t1", rig.url("/full/t1"));
    ASSERT_TRUE(ArtworkRig::settle(thumb));
    ASSERT_TRUE(ArtworkRig::settle(full));
    EXPECT_EQ(rig.files(), (QStringList{"catalogue-t1.jpg", "catalogue-thumb-t1.jpg"}));
    EXPECT_EQ(artReadAll(rig.folder + "/catalogue-thumb-t1.jpg"), rig.red) << "the bytes as sent";
    // The name ends in .jpg whatever was sent, and the bytes are stored without re-encoding. A
    // reader therefore has to tell the format from the content, not from the name.
    EXPECT_EQ(artReadAll(rig.folder + "/catalogue-t1.jpg"), rig.png) << "a PNG under .jpg";
    EXPECT_EQ(rig.site.requests().size(), 2u);
    // New views of each read their own file, with no request.
    CatalogueArtworkView* thumb2 = rig.show("t1", rig.url("/full/t1"), rig.url("/thumb/t1"));
    CatalogueArtworkView* full2 = rig.show("t1", rig.url("/full/t1"));
    // Checked right after show, with no wait: a stored file has to be read within the appearance
    // itself.
    EXPECT_FALSE(thumb2->downloading());
    EXPECT_FALSE(full2->downloading());
    // The two colours prove that neither kind read the other's file, which the request count alone
    // would not show.
    EXPECT_TRUE(artNear(artCentre(thumb2->image()), Qt::red));
    EXPECT_TRUE(artNear(artCentre(full2->image()), QColor(0, 255, 0)));
    EXPECT_EQ(rig.site.requests().size(), 2u);
}

TEST(CatalogueArtwork, FailuresLeaveThePlaceholderWriteNothingAndAskAgain) {
    // Builds a reply whose Content-Length names the full size while only half the body is sent.
    // For 801 bytes the head says 801 and 400 follow, so the client can see that the picture is
    // incomplete.
    const auto cut = [](const QByteArray& body) {
        vt::Reply r;
        r.head = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\n\r\n";
        r.pieces = {body.left(body.size() / 2).toStdString()};
        r.close_after = 1;
        return r;
    };
    ArtworkRig rig;
    struct Case {
        const char* name;
        vt::Reply reply;
    };
    // The 500 and the 201 carry a whole, decodable picture. They can only be refused for their
    // status, so a check that merely tries to decode the body would fail these two cases.
    const std::vector<Case> cases = {
        {"404", vt::status_reply(404, "Not Found", "no such picture")},
        {"an HTML page", vt::status_reply(200, "OK", "<html><body>hello</body></html>", "text/html")},
        {"500", vt::status_reply(500, "Internal Server Error", rig.red.toStdString(), "image/jpeg")},
        {"201 with a picture", vt::status_reply(201, "Created", rig.red.toStdString(), "image/jpeg")},
        {"a body cut short", cut(rig.red)},
    };
    for (const Case& c : cases) {
        // The case's index comes from its address within the vector, giving /fail/0 to /fail/4.
        // This works only while the loop variable is a reference; a copy would have an unrelated
        // address.
        const std::string path = std::string("/fail/") + std::to_string(&c - cases.data());
        // Two replies, one for the first appearance and one for the repeated one.
        rig.site.script(path, {c.reply, c.reply});
        // The site counts across the whole loop, so each case measures from its own start: the
        // first goes from 0 to 2, the last from 8 to 10.
        const std::size_t before = rig.site.requests().size();
        // Every case uses the id "f". A file wrongly stored by one case would be found by the
        // next, which is why the folder is checked after each attempt.
        CatalogueArtworkView* v = rig.show("f", rig.url(path));
        ASSERT_TRUE(ArtworkRig::settle(v)) << c.name;
        EXPECT_FALSE(v->showsImage()) << c.name;
        EXPECT_TRUE(rig.files().isEmpty()) << c.name << ": " << rig.files().join(",").toStdString();
        ArtworkRig::reappear(v);
        ASSERT_TRUE(ArtworkRig::settle(v)) << c.name;
        EXPECT_EQ(rig.site.requests().size(), before + 2) << c.name << ": asked again";
        EXPECT_TRUE(rig.files().isEmpty()) << c.name;
    }
}

TEST(CatalogueArtwork, AStoredFileShowsAtOnceAndABrokenOneIsReplaced) {
    ArtworkRig rig;
    // QFile does not create missing directories, so the folder has to exist before the test plants
    // its own file in it.
    QDir().mkpath(rig.folder);
    QFile stored(rig.folder + "/catalogue-s.jpg");
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
    stored.write(rig.blue);
    // Closing writes out the buffered bytes. The view is shown only after that, or it might read
    // an incomplete file.
    stored.close();
    CatalogueArtworkView* v = rig.show("s", rig.url("/never"));
    EXPECT_TRUE(v->showsImage()) << "in the same step";
    EXPECT_FALSE(v->downloading());
    EXPECT_TRUE(rig.site.requests().empty());

    // A file that does not decode: downloaded again, and the good bytes replace it.
    QFile broken(rig.folder + "/catalogue-b.jpg");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    // Only this address is scripted; the stored picture above must never lead to a request.
    rig.site.script("/b", {ArtworkRig::picture(rig.red)});
    CatalogueArtworkView* b = rig.show("b", rig.url("/b"));
    ASSERT_TRUE(ArtworkRig::settle(b));
    EXPECT_TRUE(b->showsImage());
    EXPECT_EQ(artReadAll(rig.folder + "/catalogue-b.jpg"), rig.red);
    // Since hidden files are listed too, this also shows that the replacement left no temporary or
    // backup file.
    EXPECT_EQ(rig.files(), (QStringList{"catalogue-b.jpg", "catalogue-s.jpg"})) << "nothing left beside";
}

TEST(CatalogueArtwork, TwoDownloadsOfOneTrackLeaveOneWholeFileAndTheCacheOutlivesIt) {
    ArtworkRig rig;
    rig.site.script("/two", {ArtworkRig::picture(rig.red), ArtworkRig::picture(rig.red)});
    CatalogueArtworkView* a = rig.show("two", rig.url("/two"));
    CatalogueArtworkView* b = rig.show("two", rig.url("/two"));
    // Both must be under way at this point. If the first had already finished, the second would
    // read its file and the test would no longer cover two writers of one name.
    ASSERT_TRUE(a->downloading());
    ASSERT_TRUE(b->downloading());
    ASSERT_TRUE(ArtworkRig::settle(a));
    ASSERT_TRUE(ArtworkRig::settle(b));
    EXPECT_TRUE(a->showsImage());
    EXPECT_TRUE(b->showsImage());
    EXPECT_EQ(rig.files(), QStringList{"catalogue-two.jpg"});
    const QString path = rig.folder + "/catalogue-two.jpg";
    EXPECT_EQ(artReadAll(path), rig.red);
    EXPECT_FALSE(QImage(path).isNull());
    // The next view decodes the file into the decoded-image cache; once it is
    // deleted, a new view still shows the picture without asking.
    CatalogueArtworkView* c = rig.show("two", rig.url("/two"));
    EXPECT_TRUE(c->showsImage());
    // The cache is looked up by the file's path. Checking it before the deletion tells a missing
    // cache entry apart from a view that ignores the cache.
    ASSERT_TRUE(lib::artwork::ArtworkDecodeCache::cached(path).has_value());
    ASSERT_TRUE(QFile::remove(path));
    CatalogueArtworkView* d = rig.show("two", rig.url("/two"));
    EXPECT_TRUE(d->showsImage());
    EXPECT_FALSE(d->downloading());
    // Still the two requests of the first pair: neither the file nor the cache led to another one.
    EXPECT_EQ(rig.site.requests().size(), 2u);
}

TEST(CatalogueArtwork, OnlyPlainIdsNameAFileAndOnlyWebAddressesAreFetched) {
    ArtworkRig rig;
    // An id that would name a file elsewhere: the picture shows, nothing is kept.
    for (const char* id : {"../escape", "a/b", ".hidden", "..", ""}) {
        // The request count makes the path unique without a counter. Each id asks twice, so the
        // paths are /odd/0, /odd/2 and so on up to /odd/8.
        const std::string path = "/odd/" + std::to_string(rig.site.requests().size());
        rig.site.script(path, {ArtworkRig::picture(rig.red), ArtworkRig::picture(rig.red)});
        CatalogueArtworkView* v = rig.show(QString::fromUtf8(id), rig.url(path));
        // Without a path there is nothing to read or write, but the download still goes ahead and
        // is drawn from memory.
        EXPECT_FALSE(v->cachePath().has_value()) << id;
        ASSERT_TRUE(ArtworkRig::settle(v)) << id;
        EXPECT_TRUE(v->showsImage()) << id;
        const std::size_t asked = rig.site.requests().size();
        // With nothing stored, the next appearance has to ask again, which uses the second
        // scripted reply.
        ArtworkRig::reappear(v);
        ASSERT_TRUE(ArtworkRig::settle(v)) << id;
        EXPECT_EQ(rig.site.requests().size(), asked + 1) << id << ": as after a failed write";
    }
    EXPECT_TRUE(rig.files().isEmpty());
    // Looks one level up, where "../escape" would have landed. Only the rig's three source
    // pictures may be there.
    EXPECT_EQ(QDir(rig.dir.path()).entryList(QDir::Files),
              (QStringList{"blue.jpg", "lime.png", "red.jpg"}))
        << "nothing written beside the folder";
    // Addresses that are no web page are never asked for.
    QFile local(rig.dir.path() + "/red.jpg");
    for (const QString& address :
         {QUrl::fromLocalFile(local.fileName()).toString(), QString("data:image/png;base64,AAAA"),
          QString("ftp://127.0.0.1/x.jpg"), QString("not an address")}) {
        CatalogueArtworkView* v = rig.show("web", address.toStdString());
        // No wait is needed, as a refused address must not start a download in the first place.
        EXPECT_FALSE(v->downloading()) << address.toStdString();
        EXPECT_FALSE(v->showsImage()) << address.toStdString();
    }
}

TEST(CatalogueArtwork, DrawingCropsTheCentreRoundsTheCornersAndRepeatsThePlaceholder) {
    // Wide: red, green in the middle third, red.
    QImage wide(300, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    // The temporary painter ends with this statement, so nothing is still painting on the image
    // when it is copied into a frame below.
    QPainter(&wide).fillRect(100, 0, 100, 100, Qt::green);
    const auto render = [](const CatalogueArtworkFrame& f) {
        QImage out(100, 100, QImage::Format_ARGB32_Premultiplied);
        // Starting from full transparency means that an alpha of 0 later proves a pixel was left
        // unpainted.
        out.fill(Qt::transparent);
        QPainter p(&out);
        drawCatalogueArtwork(p, f);
        return out;
    };
    // At 100 x 100 the picture already fits in height, so 100 columns are cut from each side and
    // just the green third, x from 100 to 199, remains. Red near an edge would mean squeezing or
    // an off-centre crop.
    const QImage drawn = render({wide, "x", 100});
    for (QPoint edge : {QPoint(1, 50), QPoint(98, 50), QPoint(50, 1), QPoint(50, 98)})
        EXPECT_TRUE(artNear(drawn.pixelColor(edge), Qt::green, 10)) << edge.x() << "," << edge.y();
    for (QPoint corner : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 99), QPoint(99, 99)})
        EXPECT_EQ(drawn.pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
    // Halfway down the side the rounding has no effect. In the corner, the centre of pixel (0, 0)
    // lies about 7.8 from the arc's centre at (6, 6), outside the radius, and so stays clear.
    EXPECT_EQ(drawn.pixelColor(3, 50).alpha(), 255) << "inside the radius of 6 only";
    // The placeholder: the same for one id and size, another for an id whose
    // colours differ. Ids are hashed with the process's own key, so two given
    // ids share their colours and pattern now and then: the other id is one
    // that this run gives other colours.
    const QImage one = render({{}, "track-1", 100});
    EXPECT_EQ(one, render({{}, "track-1", 100}));
    const int colours = lib::artwork::AlbumArtGenerator::choose(u"track-1").palette;
    QString other;
    // Starts at 2 because "track-1" is the reference, and stops at the first id with another
    // palette. Comparing with that one keeps the check below from depending on the run's hash key.
    for (int n = 2; other.isEmpty(); ++n) {
        const QString id = QStringLiteral("track-%1").arg(n);
        if (lib::artwork::AlbumArtGenerator::choose(id).palette != colours) other = id;
    }
    EXPECT_NE(one, render({{}, other, 100})) << other.toStdString();
    // The placeholder is clipped to the same rounded shape as a picture: clear in the corner,
    // opaque in the middle.
    EXPECT_EQ(one.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(one.pixelColor(50, 50).alpha(), 255);
}

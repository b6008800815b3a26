// The shared displays: The Engineer's picture found step by step with its log
// lines (the real decode cache and file probe over temporary folders), the
// logo and the avatars offscreen with every QML warning a failure, and the
// assistant's picture item.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>

#include <memory>

#include "chat_test_support.hpp"
#include "velkor/chat/chat_agent.hpp"
#include "velkor/chat/chat_stores.hpp"
#include "velkor/chat/view/engineer_logo.hpp"
#include "velkor/chat/view/vantorel_avatar_image.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"
#include "velkor/library/file_existence_probe.hpp"

namespace velkor::chat::view {
namespace {

using testing::findNamed;

// This one path gives both the valid PNG bytes for the test files and the text expected in the
// bundled log line, so the lookup has to log exactly this spelling.
const QString kPicture =
    QStringLiteral(":/qt-project.org/imports/Velkor/Chat/View/the-engineer-128.png");

// Creates the parent folders first, since the development location starts out without its
// assets/icons folder. The file is closed when f goes out of scope, so the bytes are on disk
// before the caller looks them up. A failed open ends only this helper; the calling test goes on
// with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Uses EXPECT because the ASSERT macros return without a value and can't be used in a function
// that returns bytes. If the open fails, the result is empty.
QByteArray pictureBytes() {
    QFile f(kPicture);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Gives each test its own temporary resource folder. The image sources and the decode cache are
// shared by the whole process, so SetUp and TearDown reset them to keep one test's picture from
// answering another's lookup.
class EngineerLookup : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        // Five folders deep, so the development path lands back in the temporary folder.
        folder = temp.path() + "/app/Contents/Resources/share/velkor";
        // The folders have to exist on disk: the development path climbs through them with "..",
        // and the file system resolves that only through real folders.
        QDir().mkpath(folder);
        library::artwork::ArtworkDecodeCache::clearForTesting();
    }
    void TearDown() override {
        // Withdraws the override, so tests that run later in this process don't look in a
        // temporary folder that is gone.
        setEngineerImageSourcesForTesting(std::nullopt);
        library::artwork::ArtworkDecodeCache::clearForTesting();
    }
    // Starts from the installed sources and takes away what a case should lack: the bundled URL is
    // cleared, or the folder lookup answers nullopt. The lambda holds its own copy of the folder,
    // so it doesn't depend on the fixture.
    EngineerImageSources sources(bool bundled, bool withFolder) {
        EngineerImageSources s = installedEngineerImageSources();
        if (!bundled) s.bundledURL.clear();
        const QString f = folder;
        s.resourceFolder = [f, withFolder]() -> std::optional<QString> {
            if (!withFolder) return std::nullopt;
            return f;
        };
        return s;
    }
    QString direct() const { return folder + "/the-engineer-128.png"; }
    // Five steps up from app/Contents/Resources/share/velkor reach the temporary folder, so this
    // names assets/icons there. The ".." parts stay in the string because the log lines are
    // compared with it literally.
    QString development() const {
        return folder + "/../../../../../assets/icons/the-engineer-128.png";
    }

    QTemporaryDir temp;
    QString folder;
    testing::ChatClock clock;
};

// Runs the lookup once per row and checks four things together: whether a picture came back, its
// size, how many file probes it cost, and the exact log lines in order.
TEST_F(EngineerLookup, EachStepInTurnWithItsLogLines) {
    enum class File { none, picture, corrupt };
    struct Case {
        const char* what;
        bool bundled;
        bool withFolder;
        File directFile;
        File developmentFile;
        bool found;
        // How often the shared file probe may be asked: 0 when the resource answers or there is no
        // folder, 1 when the direct file decodes, 2 when the lookup goes on to the development
        // path.
        int probes;
        std::vector<std::string> lines;
    };
    const std::string d = direct().toStdString(), dev = development().toStdString(),
                      f = folder.toStdString(), res = kPicture.toStdString();
    // Some rows leave a good file in place to prove it is not used: the first has a valid direct
    // file, yet the resource wins without a probe, and the last has both files, yet without a
    // resource folder neither is probed. A corrupt direct file gets its own log line, while a
    // corrupt development file shows only in the final fallback line.
    const Case cases[] = {
        {"the module's resource", true, true, File::picture, File::none, true, 0,
         {"[EngineerLogo] Loaded via Bundle.main.url: " + res}},
        {"the resource folder", false, true, File::picture, File::none, true, 1,
         {"[EngineerLogo] Loaded via direct path: " + d}},
        {"a corrupt file there, nothing beside it", false, true, File::corrupt, File::none, false,
         2,
         {"[EngineerLogo] File exists but QImage failed: " + d,
          "[EngineerLogo] All paths failed, using fallback. Bundle: " + f}},
        {"nothing anywhere", false, true, File::none, File::none, false, 2,
         {"[EngineerLogo] File not found: " + d,
          "[EngineerLogo] All paths failed, using fallback. Bundle: " + f}},
        {"the development location", false, true, File::none, File::picture, true, 2,
         {"[EngineerLogo] File not found: " + d, "[EngineerLogo] Loaded via dev path: " + dev}},
        {"a corrupt development file", false, true, File::corrupt, File::corrupt, false, 2,
         {"[EngineerLogo] File exists but QImage failed: " + d,
          "[EngineerLogo] All paths failed, using fallback. Bundle: " + f}},
        {"no resource folder", false, false, File::picture, File::picture, false, 0,
         {"[EngineerLogo] All paths failed, using fallback. Bundle: nil"}},
    };
    for (const auto& c : cases) {
        // Every row uses the same two paths, so files, cached pictures and log lines from the row
        // before must go. Otherwise the picture decoded in the second row could answer for the
        // corrupt file in the third.
        QFile::remove(direct());
        QFile::remove(development());
        library::artwork::ArtworkDecodeCache::clearForTesting();
        clock.lines.clear();
        if (c.directFile != File::none)
            writeFile(direct(), c.directFile == File::picture ? pictureBytes() : "not a PNG");
        if (c.developmentFile != File::none)
            writeFile(development(),
                      c.developmentFile == File::picture ? pictureBytes() : QByteArray(64, 'x'));
        // The probe counts for the whole process, so only the difference across the call belongs
        // to this row.
        const uint64_t before = library::FileExistenceProbe::shared().count();
        const auto image = loadEngineerImage(sources(c.bundled, c.withFolder));
        EXPECT_EQ(image.has_value(), c.found) << c.what;
        if (image) EXPECT_EQ(image->size(), QSize(128, 128)) << c.what;
        EXPECT_EQ(library::FileExistenceProbe::shared().count() - before, uint64_t(c.probes))
            << c.what;
        EXPECT_EQ(clock.lines, c.lines) << c.what;
    }
}

// The first lookup fills the cache under the direct path, and the second has to return that entry
// without decoding.
TEST_F(EngineerLookup, ThePictureStaysInTheDecodeCache) {
    writeFile(direct(), pictureBytes());
    ASSERT_TRUE(loadEngineerImage(sources(false, true)));
    const auto kept = library::artwork::ArtworkDecodeCache::cached(direct());
    ASSERT_TRUE(kept);
    // A second lookup is answered by the cache even after the file went.
    QFile::remove(development());
    // From here on any decode is reported as a failure, so the second lookup can succeed only from
    // the cache.
    library::artwork::ArtworkDecodeCache::setDecoderForTesting([](const QString&) {
        ADD_FAILURE() << "decoded again";
        return QImage();
    });
    const auto again = loadEngineerImage(sources(false, true));
    // Reset before the assertion below, which would leave the test on failure and let the failing
    // decoder reach later tests.
    library::artwork::ArtworkDecodeCache::setDecoderForTesting(nullptr);
    ASSERT_TRUE(again);
    // Equal cache keys mean the two images share the same pixel data; a fresh decode of the same
    // file would have another key.
    EXPECT_EQ(again->cacheKey(), kept->cacheKey());
}

// Adds a QML engine to the lookup fixture. The engine is a member, so it outlives the items that
// the tests hold in local variables.
class ChatQml : public EngineerLookup {
  protected:
    // Builds the root item from inline QML. The initial properties are set during creation, which
    // required properties need. The result is null when creation fails or the root is not a
    // QQuickItem, so callers assert on it before use.
    std::unique_ptr<QQuickItem> make(const QByteArray& qml, const QVariantMap& initial = {}) {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl("qrc:/chat_test.qml"));
        std::unique_ptr<QObject> object(component.createWithInitialProperties(initial));
        EXPECT_TRUE(object) << component.errorString().toStdString();
        return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem*>(object.release()));
    }
    QQmlEngine engine;
};

// The sources must be set before make(), because the logo looks its picture up while it is being
// created.
TEST_F(ChatQml, TheLogoShowsThePictureOrTheOrangeGear) {
    setEngineerImageSourcesForTesting(sources(true, true));
    auto withPicture = make("import Velkor.Chat.View\nEngineerLogo { size: 96 }");
    ASSERT_TRUE(withPicture);
    EXPECT_EQ(withPicture->implicitWidth(), 96);
    EXPECT_TRUE(findNamed(withPicture.get(), "engineerPicture")->isVisible());
    EXPECT_FALSE(findNamed(withPicture.get(), "engineerLogoBackground")->isVisible());
    ASSERT_EQ(clock.lines.size(), 1u);  // looked up once, when the logo was made

    clock.lines.clear();
    setEngineerImageSourcesForTesting(sources(false, true));
    auto gear = make("import Velkor.Chat.View\nEngineerLogo { size: 50 }");
    ASSERT_TRUE(gear);
    EXPECT_FALSE(findNamed(gear.get(), "engineerPicture")->isVisible());
    auto* tile = findNamed(gear.get(), "engineerLogoBackground");
    ASSERT_TRUE(tile && tile->isVisible());
    // The corner radius is 0.2 of the size: 50 * 0.2 = 10.
    EXPECT_DOUBLE_EQ(tile->property("radius").toDouble(), 10.0);
    const QColor tint = tile->property("color").value<QColor>();
    // The tolerance covers rounding to 8-bit alpha: 0.14 * 255 is 35.7, and 36 / 255 is about
    // 0.141.
    EXPECT_NEAR(tint.alphaF(), 0.14, 0.005);
    // The mask leaves only red, green and blue, since the opacity was checked on its own above.
    EXPECT_EQ(tint.rgb() & 0xFFFFFF, QColor("#FF9500").rgb() & 0xFFFFFF);
    auto* symbol = findNamed(gear.get(), "engineerLogoSymbol");
    EXPECT_EQ(symbol->property("symbol").toString(), "gearshape.2.fill");
    EXPECT_TRUE(symbol->property("known").toBool());
    EXPECT_DOUBLE_EQ(symbol->property("size").toDouble(), 50 * 0.55);
    EXPECT_EQ(symbol->property("color").value<QColor>(), QColor("#FF9500"));
    EXPECT_EQ(clock.lines,
              (std::vector<std::string>{"[EngineerLogo] File not found: " + direct().toStdString(),
                                        "[EngineerLogo] All paths failed, using fallback. "
                                        "Bundle: " + folder.toStdString()}));
    // A repaint runs no lookup.
    gear->setWidth(60);
    gear->update();
    EXPECT_EQ(clock.lines.size(), 2u);
}

// Paints the item straight onto a transparent image, without a window, so the alpha of a pixel
// tells whether the picture reached it.
TEST_F(ChatQml, ThePictureIsFittedAndClippedToRoundedCorners) {
    setEngineerImageSourcesForTesting(sources(true, false));
    EngineerLogoImage item;
    ASSERT_TRUE(item.available());
    item.setSize(QSizeF(100, 60));  // wider than tall: fitted to the height, centred
    QImage canvas(100, 60, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    item.paint(&p);
    p.end();
    EXPECT_EQ(qAlpha(canvas.pixel(50, 30)), 255);
    // The square picture is scaled to 60 by 60 and centred in a width of 100, so it covers x from
    // 20 to 80 and leaves x = 5 empty.
    EXPECT_EQ(qAlpha(canvas.pixel(5, 30)), 0);    // outside the fitted picture
    EXPECT_EQ(qAlpha(canvas.pixel(50, 1)), 255);
    // In its square the corners are cut at 0.2 of the side.
    item.setSize(QSizeF(60, 60));
    QImage square(60, 60, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter q(&square);
    item.paint(&q);
    q.end();
    EXPECT_EQ(qAlpha(square.pixel(0, 0)), 0);
    // The radius is 0.2 * 60 = 12. The middle of this pixel is about 13.4 from the corner's centre
    // at (12, 12), so it lies outside the curve, while the middles of the edges below stay opaque.
    EXPECT_EQ(qAlpha(square.pixel(2, 2)), 0);
    EXPECT_EQ(qAlpha(square.pixel(30, 0)), 255);
    EXPECT_EQ(qAlpha(square.pixel(59, 30)), 255);
    EXPECT_EQ(qAlpha(square.pixel(59, 59)), 0);
}

TEST_F(ChatQml, AvatarsOfTheProducerAndOfOtherAgents) {
    const QByteArray qml = "import Velkor.Chat.View\nAgentAvatarView {}";
    struct Case {
        const char* what;
        ChatAgent agent;
        bool producer;
        QString symbol;
    };
    ChatAgent producer = ChatAgent::builtIns()[0];
    // Icon, colour and name all differ from the built-in, yet the face is still expected: the
    // choice must not rest on fields a user can edit.
    ChatAgent editedProducer = producer;
    editedProducer.iconSystemName = "music.mic";
    editedProducer.accentColorHex = "#E11D48";
    editedProducer.name = "Renamed";
    ChatAgent custom = ChatAgent::blankTemplate();
    custom.iconSystemName = "music.mic";
    custom.accentColorHex = "#E11D48";
    ChatAgent unknownIcon = ChatAgent::blankTemplate();
    unknownIcon.iconSystemName = "no.such.symbol";
    // Not a readable colour. The tile and symbol are compared with whatever accentColor() returns
    // for it, so the view has to use that same result.
    unknownIcon.accentColorHex = "oops";
    const Case cases[] = {
        {"the producer", producer, true, {}},
        {"the producer after its icon and colour were edited", editedProducer, true, {}},
        {"The Engineer", ChatAgent::builtIns()[1], false, "waveform.and.magnifyingglass"},
        {"a custom agent", custom, false, "music.mic"},
        {"an icon the set lacks: the bare tile", unknownIcon, false, ""},
    };
    for (const auto& c : cases) {
        for (double size : {24.0, 48.0, 96.0}) {
            auto avatar = make(qml, {{"agent", QVariant::fromValue(c.agent)}, {"size", size}});
            ASSERT_TRUE(avatar) << c.what;
            EXPECT_EQ(avatar->implicitWidth(), size);
            // The assistant's face is made only for the producer.
            QQuickItem* face = findNamed(avatar.get(), "producerAvatar");
            // For other agents the face must be absent from the item tree, not merely hidden.
            EXPECT_EQ(face != nullptr, c.producer) << c.what;
            EXPECT_EQ(face && face->isVisible(), c.producer) << c.what;
            auto* tile = findNamed(avatar.get(), "agentTile");
            EXPECT_EQ(tile->isVisible(), !c.producer) << c.what;
            if (c.producer) {
                EXPECT_EQ(face->property("size").toDouble(), size);
                // The tile is hidden for the producer, so its colours and symbol are checked only
                // for the other agents.
                continue;
            }
            EXPECT_DOUBLE_EQ(tile->property("radius").toDouble(), size * 0.22) << c.what;
            const QColor accent = c.agent.accentColor();
            const QColor tint = tile->property("color").value<QColor>();
            EXPECT_NEAR(tint.alphaF(), 0.14, 0.005) << c.what;
            EXPECT_EQ(tint.rgb() & 0xFFFFFF, accent.rgb() & 0xFFFFFF) << c.what;
            auto* symbol = findNamed(avatar.get(), "agentSymbol");
            EXPECT_EQ(symbol->property("symbol").toString(), c.symbol) << c.what;
            EXPECT_DOUBLE_EQ(symbol->property("size").toDouble(), size * 0.5) << c.what;
            EXPECT_EQ(symbol->property("color").value<QColor>(), accent) << c.what;
        }
    }
}

// Checks that a store passes through a typed required property, that QML bindings follow its
// changes, and that QML can't create a store itself.
TEST_F(ChatQml, QmlReadsTheStoresTypedAndCannotMakeThem) {
    foundation::SettingsDefaults defaults(temp.path() + "/defaults.ini");
    AgentStore agents(defaults, nullptr, [](const std::string&) {});
    agents.load();
    agents.selectAgent(ChatAgent::engineerAgentID);
    const QByteArray qml = R"(import QtQuick
import Velkor.Chat.View
Item {
    required property AgentStore agents
    readonly property string selected: agents.selectedAgentID
    readonly property int count: agents.agentList.rowCount()
})";
    auto item = make(qml, {{"agents", QVariant::fromValue(static_cast<QObject*>(&agents))}});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->property("selected").toString(), "5927DAA4-0808-4922-BC1D-A588FA8A4A03");
    EXPECT_EQ(item->property("count").toInt(), 2);
    // The item already exists, so the new ID reaches "selected" only if the store announces the
    // change to the binding.
    agents.selectAgent(ChatAgent::velkorAgentID);
    EXPECT_EQ(item->property("selected").toString(), "7C701E35-39C2-4A03-84E7-E7A8D8F3B201");
    // Made by the shell only.
    QQmlComponent component(&engine);
    component.setData("import Velkor.Chat.View\nConversationStore {}",
                      QUrl("qrc:/uncreatable.qml"));
    // The error has to appear when the QML is compiled; no object is ever requested from this
    // component.
    EXPECT_TRUE(component.isError());
}

TEST(VantorelAvatarImageTest, DrawsThePersonaPictureAndNothingWithoutOne) {
    VantorelAvatarImage item;
    item.setSize(QSizeF(22, 22));
    ASSERT_TRUE(item.available());  // the embedded picture decodes
    // Paints onto a fresh transparent canvas each time and counts the pixels with any alpha, so
    // the two calls don't influence each other.
    auto painted = [&] {
        QImage canvas(22, 22, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        item.paint(&p);
        p.end();
        int covered = 0;
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < 22; ++x)
                covered += qAlpha(canvas.pixel(x, y)) > 0;
        return covered;
    };
    // More than half of the 484 pixels, that is over 242, must be covered, which leaves room for
    // transparent edges.
    EXPECT_GT(painted(), 22 * 22 / 2);
    item.setPicture(std::nullopt);
    EXPECT_FALSE(item.available());
    // Without a picture the item must leave the canvas untouched, with no placeholder drawn.
    EXPECT_EQ(painted(), 0);
}

}  // namespace
}  // namespace velkor::chat::view

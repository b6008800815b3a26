// The file reveal: which folder a missing path falls back to, what the file
// browser is asked for, and (Live, on a private session bus) the real D-Bus
// request to a FileManager1 double and the fallback when no browser owns it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <filesystem>
#include <optional>

#include "velkor/foundation/file_reveal.hpp"
#include "velkor/foundation_testing/file_manager_double.hpp"

namespace velkor::foundation {
namespace {

namespace fs = std::filesystem;

// The root is made canonical because the tests compare paths and URIs as text, and a temporary
// folder reached through a symbolic link would differ. It is computed from dir, so dir stays
// declared first.
struct RevealScratch {
    QTemporaryDir dir;
    fs::path root = fs::canonical(dir.path().toStdString());
};

// Turns the event loop until the condition holds, or gives up after 60 s. It does not sleep
// waiting for an event, so conditions that no event announces, such as a line in a log file, are
// looked at again on each pass. A condition that already holds returns true without handling
// events.
template <class P>
bool reveal_pump_until(P done) {
    QDeadlineTimer deadline(60'000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Plays both the file browser and the URL opener and keeps what each was given; an empty optional
// means it was not called. The lambdas hold this, so the record must outlive the seam. The answer
// is given inside the call, so tests can check right after reveal().
struct RevealRecord {
    std::optional<QStringList> asked;
    std::optional<QUrl> opened;
    bool browserTakes = true;
    FileRevealSeam seam() {
        FileRevealSeam s;
        s.showItems = [this](const QStringList& uris, std::function<void(bool)> done) {
            asked = uris;
            done(browserTakes);
        };
        s.openUrl = [this](const QUrl& u) { opened = u; };
        return s;
    }
};

TEST(FileReveal, NearestExistingFolderOfAPath) {
    RevealScratch s;
    fs::create_directories(s.root / "a/b");
    struct Case {
        fs::path path;
        fs::path expected;
    };
    // An existing path is its own answer; otherwise the climb goes up until something exists, so
    // a/gone/deeper/still ends at a. In a/b/../gone the dots are resolved as well, giving a and
    // not a/b. The top folder ends every climb.
    const Case cases[] = {
        {s.root / "a/b", s.root / "a/b"},
        {s.root / "a/b/gone", s.root / "a/b"},
        {s.root / "a/gone/deeper/still", s.root / "a"},
        {s.root / "a/b/../gone", s.root / "a"},
        {"/no-such-top-folder-velkor/x/y", "/"},
        {"/", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileReveal::nearestExisting(c.path), c.expected) << c.path;
}

TEST(FileReveal, AnExistingFolderIsShownSelectedAndNothingElseOpens) {
    RevealScratch s;
    const fs::path turbo = s.root / "checkpoints/acestep-v15-turbo";
    fs::create_directories(turbo);
    RevealRecord r;
    FileReveal::reveal(turbo, r.seam());
    ASSERT_TRUE(r.asked);
    EXPECT_EQ(*r.asked, QStringList{"file://" + QString::fromStdString(turbo.string())});
    EXPECT_FALSE(r.opened);
    // A trailing separator names the same folder.
    r.asked.reset();
    // In std::filesystem a path ending in a separator has an empty file name, and its parent is
    // the folder itself, so this spelling needs its own check.
    FileReveal::reveal(turbo.string() + "/", r.seam());
    ASSERT_TRUE(r.asked);
    EXPECT_EQ(*r.asked, QStringList{"file://" + QString::fromStdString(turbo.string())});
}

TEST(FileReveal, WithoutABrowserTheParentFolderOpens) {
    RevealScratch s;
    const fs::path file = s.root / "weights/x.th";
    fs::create_directories(file.parent_path());
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(QString::fromStdString(file.string())).open(QIODevice::WriteOnly);
    RevealRecord r;
    // The browser is still asked but declines, and that answer is what leads to the folder being
    // opened: weights, not x.th.
    r.browserTakes = false;
    FileReveal::reveal(file, r.seam());
    ASSERT_TRUE(r.asked);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(*r.opened, QUrl::fromLocalFile(QString::fromStdString((s.root / "weights").string())));
}

TEST(FileReveal, AMissingPathOpensItsNearestExistingAncestorWithoutAskingTheBrowser) {
    RevealScratch s;
    fs::create_directories(s.root / "checkpoints");
    RevealRecord r;
    // Both acestep-v15-base and sub are missing, so the climb takes two steps to reach
    // checkpoints.
    FileReveal::reveal(s.root / "checkpoints/acestep-v15-base/sub", r.seam());
    EXPECT_FALSE(r.asked);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(*r.opened,
              QUrl::fromLocalFile(QString::fromStdString((s.root / "checkpoints").string())));
    // Cleared so that the next check cannot pass on the URL left from the first reveal.
    r.opened.reset();
    FileReveal::reveal("/no-such-top-folder-velkor/x", r.seam());
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(*r.opened, QUrl::fromLocalFile("/"));
}

// On the private session bus of the live run (see CMakeLists).
class LiveFileReveal : public ::testing::Test {
  protected:
    // A failed assertion here keeps the test body from running. With another owner on the bus, the
    // requests would go to it and the fallback would not be reached.
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus";
        ASSERT_FALSE(owned()) << "another file browser owns the name on this bus";
    }
    static bool owned() { return foundation_testing::file_manager_double_owned(); }
    RevealScratch s;
    QString log = QString::fromStdString((s.root / "calls.log").string());
    QString calls() { return foundation_testing::file_manager_double_calls(log); }
};

TEST_F(LiveFileReveal, TheFileBrowserIsAskedToShowTheFolderOverDBus) {
    QProcess browser;
    browser.start(VELKOR_FILE_MANAGER_DOUBLE, {log});
    ASSERT_TRUE(browser.waitForStarted());
    // A started process does not yet own the bus name. A reveal sent before it does could take the
    // fallback for a missing browser.
    ASSERT_TRUE(reveal_pump_until([&] { return owned(); }));
    const fs::path turbo = s.root / "ACE-Step/checkpoints/acestep-v15-turbo";
    fs::create_directories(turbo);
    std::optional<QUrl> opened;
    // Only the opener is replaced; showItems keeps its default, so the request really travels over
    // the bus.
    FileRevealSeam seam;
    seam.openUrl = [&](const QUrl& u) { opened = u; };
    FileReveal::reveal(turbo, seam);
    ASSERT_TRUE(reveal_pump_until([&] { return !calls().isEmpty(); }));
    // One line means one call. The empty quotes at the end are the startup id, the second argument
    // of ShowItems.
    EXPECT_EQ(calls(), QStringLiteral("ShowItems [\"file://%1\"] \"\"\n")
                           .arg(QString::fromStdString(turbo.string())));
    // Once the reply is in, the browser having taken it, nothing else opened.
    ASSERT_TRUE(foundation_testing::file_manager_double_caught_up());
    EXPECT_FALSE(opened);
    browser.closeWriteChannel();
    ASSERT_TRUE(browser.waitForFinished(30'000));
    // The process ending and the bus freeing its name are separate events. Waiting for the second
    // lets a following test find the name unowned in SetUp.
    ASSERT_TRUE(reveal_pump_until([&] { return !owned(); }));
}

TEST_F(LiveFileReveal, WithNoBrowserOnTheBusTheParentFolderOpens) {
    const fs::path turbo = s.root / "ACE-Step/checkpoints/acestep-v15-turbo";
    fs::create_directories(turbo);
    std::optional<QUrl> opened;
    FileRevealSeam seam;
    seam.openUrl = [&](const QUrl& u) { opened = u; };
    FileReveal::reveal(turbo, seam);
    // The refusal comes back over the bus, so the opener is waited for here, unlike with the
    // recorded seam. The folder itself exists, yet its parent opens, as for a file.
    ASSERT_TRUE(reveal_pump_until([&] { return opened.has_value(); }));
    EXPECT_EQ(*opened, QUrl::fromLocalFile(
                           QString::fromStdString((s.root / "ACE-Step/checkpoints").string())));
}

}  // namespace
}  // namespace velkor::foundation

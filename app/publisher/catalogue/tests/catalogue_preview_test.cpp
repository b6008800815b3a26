// The stream preview over a loopback site and the real player: one download
// then plays from the file, pause and play again from the start, an existing
// file without a request, the failures that write nothing and ask again, an
// error page that is no preview, a 2xx page that the player cannot open, two
// downloads at once, a download outliving its row, and the private folder.

#include <gtest/gtest.h>

#include <QFileInfo>

#include <sys/stat.h>

#include "preview_rig.hpp"

using namespace velkor::publisher::catalogue;
using namespace velkor::publisher::catalogue::testing;
namespace vt = velkor::testing;
using velkor::foundation_testing::spin_until;

namespace {

// Clicks the preview button's toggle against a rig and reads the outcome from the requests the
// site saw, the files left in the folder, the player's state and the log. A click returns a task;
// settle runs it to its end before its results are read, unless a test is about what holds as soon
// as the click returns. A held reply stops a download halfway until release, which lets a test fix
// the order in which two downloads end. The text below starts each download failure's log line,
// and the reason follows it.
const std::string kFailed = "[ERROR] [CatalogueRow] Stream download failed: ";

}  // namespace

TEST(CataloguePreview, DownloadsOncePlaysPausesAndPlaysAgainFromTheStart) {
    PreviewRig rig;
    rig.site.script("/a/t1.m4a", {previewAudio()});
    const CatalogueTrack t = previewTrack("t1", rig.url("/a/t1.m4a"));
    CatalogueRowState state;
    int streamingSeen = 0;
    // Adding the bool counts only the signals that arrive while the state is streaming. The signal
    // at the start of a download adds 1 and the one at its end adds 0, so 1 means a single
    // download, and the same 1 after the third click shows that no other began.
    QObject::connect(&state, &CatalogueRowState::changed, [&] { streamingSeen += state.isStreaming(); });

    auto first = toggleCataloguePlayback(t, &rig.player, &state, "CatalogueRow");
    // Holds before any event is processed: the click runs up to its first wait by itself, and the
    // row already shows the download when the call returns.
    EXPECT_TRUE(state.isStreaming());
    ASSERT_TRUE(PreviewRig::settle(first));
    EXPECT_FALSE(state.isStreaming());
    EXPECT_EQ(streamingSeen, 1);
    EXPECT_EQ(rig.site.requests().size(), 1u);
    EXPECT_EQ(rig.site.requests()[0].method, "GET");
    // The whole list is compared, so a second file left in the folder would fail here as well as a
    // wrong name.
    EXPECT_EQ(rig.files(), QStringList{"catalogue-t1.m4a"});
    EXPECT_EQ(QFile(rig.previewFile("t1")).size(), previewTone().size());
    ASSERT_TRUE(rig.player.currentURL());
    EXPECT_EQ(rig.player.currentURL()->toLocalFile(), rig.previewFile("t1"));
    EXPECT_TRUE(rig.player.isPlaying());
    EXPECT_TRUE(isPlayingCataloguePreview(&rig.player, "t1"));
    ASSERT_TRUE(rig.player.nowPlaying());
    const auto& np = *rig.player.nowPlaying();
    EXPECT_EQ(np.title, "Song t1");
    EXPECT_EQ(np.artist, "Ada");
    EXPECT_EQ(np.album, "First Light");
    EXPECT_EQ(np.duration, 2.5);
    EXPECT_FALSE(np.artworkURL);

    // The second click pauses.
    auto second = toggleCataloguePlayback(t, &rig.player, &state, "CatalogueRow");
    // Pausing has nothing to wait for, so the task is finished on return and no settle is needed.
    EXPECT_TRUE(second.done());
    EXPECT_FALSE(rig.player.isPlaying());
    EXPECT_FALSE(isPlayingCataloguePreview(&rig.player, "t1"));

    // Moved on a little, then played again: from the start, with no request.
    rig.player.seek(1.0);
    auto third = toggleCataloguePlayback(t, &rig.player, &state, "CatalogueRow");
    ASSERT_TRUE(PreviewRig::settle(third));
    EXPECT_TRUE(rig.player.isPlaying());
    EXPECT_EQ(rig.player.currentTime(), 0);
    // Still the one request of the first click: the kept file serves the third.
    EXPECT_EQ(rig.site.requests().size(), 1u);
    EXPECT_EQ(streamingSeen, 1);
    EXPECT_EQ(rig.errorLines(), 0);
}

TEST(CataloguePreview, AnExistingFilePlaysAtOnceWithoutARequest) {
    PreviewRig rig;
    QFile f(rig.previewFile("t2"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(previewTone());
    // QFile buffers what is written, so the file is closed before the click; otherwise the player
    // could open it while the bytes are not yet on disk.
    f.close();
    CatalogueRowState state;
    // The or-assignment keeps a true once seen, so even a streaming state that came and went
    // within the click would be caught.
    bool everStreaming = false;
    QObject::connect(&state, &CatalogueRowState::changed, [&] { everStreaming |= state.isStreaming(); });
    auto task = toggleCataloguePlayback(previewTrack("t2", rig.url("/a/t2.m4a")), &rig.player,
                                        &state, "CatalogueRow");
    // No suspension: playing when the click returns.
    EXPECT_TRUE(task.done());
    EXPECT_TRUE(rig.player.isPlaying());
    EXPECT_TRUE(isPlayingCataloguePreview(&rig.player, "t2"));
    EXPECT_FALSE(everStreaming);
    EXPECT_TRUE(rig.site.requests().empty());
}

// Every way a download fails: the one line, nothing written, nothing loaded,
// no notice, and the next click asks again.
TEST(CataloguePreview, AFailedDownloadWritesTheLineKeepsNothingAndAsksAgain) {
    // One way to fail. A filled path is served by the rig's site; an empty one means that the
    // address is used instead, with "@" replaced by a loopback port that refuses connections.
    struct Case {
        const char* name;
        std::function<void(PreviewRig&)> script;
        std::string path;        // "" : the address below
        std::string address;     // used when `path` is empty ("@" : a refused port)
        std::string why;         // the line's end; "" : any transport text
        bool asks;               // the site sees each click
    };
    // The head promises 100000 bytes while the body holds the 13 of "only a little". The status is
    // a success, so this failure can only be noticed from the missing bytes.
    const std::string cutHead =
        "HTTP/1.1 200 OK\r\nContent-Type: audio/mp4\r\nContent-Length: 100000\r\n\r\n";
    // The reason is left empty for the cut body because its wording belongs to the network layer.
    // The last three cases never reach the rig's site: one goes to another port, and two are
    // turned down for their scheme.
    const std::vector<Case> cases = {
        {"not found", [](PreviewRig& r) { r.site.set_fallback(vt::status_reply(404, "Not Found", "<html>gone</html>", "text/html")); },
         "/a/x.m4a", "", "HTTP 404", true},
        {"unavailable", [](PreviewRig& r) { r.site.set_fallback(vt::status_reply(503, "Service Unavailable", "busy")); },
         "/a/x.m4a", "", "HTTP 503", true},
        {"cut short", [&](PreviewRig& r) { r.site.set_fallback({cutHead, {"only a little"}, false, 1}); },
         "/a/x.m4a", "", "", true},
        {"refused", [](PreviewRig&) {}, "", "@", "Connection refused", false},
        {"a file address", [](PreviewRig&) {}, "", "file:///etc/hostname", "not an http or https address", false},
        {"a data address", [](PreviewRig&) {}, "", "data:audio/mp4;base64,AAAA", "not an http or https address", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig for each case starts the log, the folder and the site's request list anew,
        // which lets the error count below be compared with the click number itself.
        PreviewRig rig;
        c.script(rig);
        // Picks the address in order: the path if there is one, then the refused port for "@",
        // else the address as written. For "refused" the path is empty and the address is "@", so
        // the middle branch builds it.
        const std::string address =
            !c.path.empty() ? rig.url(c.path)
            : c.address == "@" ? "http://127.0.0.1:" + std::to_string(vt::refused_port()) + "/a.m4a"
                               : c.address;
        const CatalogueTrack t = previewTrack("t3", address);
        CatalogueRowState state;
        // Taken as a baseline and compared at the end, so the check holds whatever notices the
        // list already has.
        const std::size_t toastsBefore = rig.toasts.size();
        // The second click shows that the first left nothing behind that would stop a new attempt:
        // the error lines go 1, then 2, and so do the requests where the site is asked.
        for (int click = 1; click <= 2; ++click) {
            auto task = toggleCataloguePlayback(t, &rig.player, &state, "CatalogueRow");
            ASSERT_TRUE(PreviewRig::settle(task));
            EXPECT_FALSE(state.isStreaming());
            EXPECT_EQ(rig.errorLines(), click);
            const std::string last = rig.log.lines().back();
            // A known reason must match in full. Otherwise the line must start with the prefix and
            // go on for more than one character after it, so that an empty reason, or a lone
            // character, does not pass.
            if (!c.why.empty())
                EXPECT_TRUE(rig.logged(kFailed + c.why)) << last;
            else
                EXPECT_TRUE(last.starts_with(kFailed) && last.size() > kFailed.size() + 1) << last;
            if (c.asks) EXPECT_EQ(rig.site.requests().size(), std::size_t(click));
        }
        EXPECT_TRUE(rig.files().isEmpty());
        EXPECT_FALSE(rig.player.currentURL());
        EXPECT_FALSE(rig.player.nowPlaying());
        EXPECT_FALSE(rig.player.isPlaying());
        EXPECT_EQ(rig.toasts.size(), toastsBefore);
    }
}

TEST(CataloguePreview, AnIdThatIsNoPlainNameGetsNoFile) {
    // Each id would spoil the file name in its own way: a climb out of the folder, a separator
    // inside the name, a leading dot, and nothing at all.
    for (const std::string id : {"../evil", "a/b", ".hidden", ""}) {
        SCOPED_TRACE(id);
        PreviewRig rig;
        // The site would answer any path with playable audio. An empty request list therefore
        // shows that the id is turned down before the download, not that the download failed.
        rig.site.set_fallback(previewAudio());
        // No row state is passed: the toggle must work without one, here on the way to a failure
        // and in later tests through to playing.
        auto task = toggleCataloguePlayback(previewTrack(id, rig.url("/a/x.m4a")), &rig.player,
                                            nullptr, "CatalogueRow");
        ASSERT_TRUE(PreviewRig::settle(task));
        EXPECT_TRUE(rig.logged(kFailed + "the track id is not a plain file name"));
        EXPECT_TRUE(rig.site.requests().empty());
        EXPECT_TRUE(rig.files().isEmpty());
        EXPECT_FALSE(rig.player.currentURL());
    }
}

TEST(CataloguePreview, APageAnsweredWithSuccessIsKeptAndThePlayerSaysItCannotPlayIt) {
    PreviewRig rig;
    // The status alone decides whether the body is kept; neither the HTML type nor the content
    // stops it. The mistake comes to light only when the player tries to open the file.
    rig.site.set_fallback(vt::status_reply(200, "OK", "<html>sign in</html>", "text/html"));
    const CatalogueTrack t = previewTrack("t4", rig.url("/a/t4.m4a"));
    // Both clicks must end alike: the first after a download, the second from the kept file, which
    // is loaded and refused again.
    for (int click = 1; click <= 2; ++click) {
        auto task = toggleCataloguePlayback(t, &rig.player, nullptr, "CatalogueRow");
        ASSERT_TRUE(PreviewRig::settle(task));
        EXPECT_FALSE(rig.player.isPlaying());
        EXPECT_FALSE(rig.player.currentURL());
        EXPECT_TRUE(rig.player.loadFailed());
        ASSERT_TRUE(rig.player.nowPlaying()) << "set also when the load failed";
        EXPECT_EQ(rig.player.nowPlaying()->title, "Song t4");
        ASSERT_FALSE(rig.toasts.empty());
        EXPECT_EQ(rig.toasts.back().text, "Could not play: catalogue-t4.m4a");
    }
    EXPECT_EQ(rig.site.requests().size(), 1u) << "the second click reused the file";
    EXPECT_EQ(rig.files(), QStringList{"catalogue-t4.m4a"});
    // The download itself succeeded, so its failure line must not appear; the user learns of the
    // trouble from the player's notice.
    EXPECT_EQ(rig.errorLines(), 0);
}

// Two downloads at once: each plays its own file when it ends, so the last
// to end is heard; the other's symbol is play again.
TEST(CataloguePreview, TwoDownloadsAtOnceTheLastToEndIsHeard) {
    PreviewRig rig;
    vt::Reply held = previewAudio();
    // The reply is withheld until the site's release, which keeps this download open for as long
    // as the test needs.
    held.held = true;
    rig.site.script("/a/slow.m4a", {held});
    rig.site.script("/a/fast.m4a", {previewAudio()});
    CatalogueRowState slowState, fastState;
    auto slow = toggleCataloguePlayback(previewTrack("slow", rig.url("/a/slow.m4a")), &rig.player,
                                        &slowState, "CatalogueRow");
    // Waits until the slow request has reached the site before the fast one starts, so both are
    // truly under way together.
    rig.site.wait_requests(1);
    auto fast = toggleCataloguePlayback(previewTrack("fast", rig.url("/a/fast.m4a")), &rig.player,
                                        &fastState, "CatalogueRow");
    ASSERT_TRUE(PreviewRig::settle(fast));
    EXPECT_TRUE(isPlayingCataloguePreview(&rig.player, "fast"));
    // Each row has its own state: the end of the fast download must not free the button of the
    // slow one.
    EXPECT_TRUE(slowState.isStreaming());
    EXPECT_FALSE(fastState.isStreaming());
    rig.site.release();
    ASSERT_TRUE(PreviewRig::settle(slow));
    // The slow download takes the player over although the other file is already playing, because
    // a finished download plays without asking what is on.
    EXPECT_TRUE(isPlayingCataloguePreview(&rig.player, "slow"));
    EXPECT_FALSE(isPlayingCataloguePreview(&rig.player, "fast"));
    EXPECT_FALSE(slowState.isStreaming());
}

// The row goes while its download hangs: the task runs to its end and plays.
TEST(CataloguePreview, ADownloadOutlivesItsRowState) {
    PreviewRig rig;
    vt::Reply held = previewAudio();
    held.held = true;
    rig.site.script("/a/t5.m4a", {held});
    // Held by a pointer so that the test can destroy the state in the middle of the download, as
    // happens when a row's record is dropped.
    auto state = std::make_unique<CatalogueRowState>();
    auto task = toggleCataloguePlayback(previewTrack("t5", rig.url("/a/t5.m4a")), &rig.player,
                                        state.get(), "CatalogueRow");
    rig.site.wait_requests(1);
    EXPECT_TRUE(state->isStreaming());
    // The task was given only a raw pointer to this object. From here on it must notice that the
    // state is gone and not write to it when the download ends.
    state.reset();
    // Proves that the state went while the task was still waiting; had the task been done already,
    // the test would show nothing.
    EXPECT_FALSE(task.done());
    rig.site.release();
    ASSERT_TRUE(PreviewRig::settle(task));
    EXPECT_TRUE(isPlayingCataloguePreview(&rig.player, "t5"));
}

TEST(CataloguePreview, AnotherPlaybackThroughThePlayerIsNotThisPreview) {
    PreviewRig rig;
    for (const char* id : {"t6", "t7"}) {
        // The file object goes out of scope at the end of each turn, which flushes and closes it
        // before the player reads it.
        QFile f(rig.previewFile(id));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(previewTone());
    }
    // The file is already there, so this click plays at once and the address is never asked.
    auto a = toggleCataloguePlayback(previewTrack("t6", rig.url("/x")), &rig.player, nullptr, "CatalogueRow");
    EXPECT_TRUE(isPlayingCataloguePreview(&rig.player, "t6"));
    // Another file through the player: this preview no longer plays.
    rig.player.load(QUrl::fromLocalFile(rig.previewFile("t7")));
    rig.player.play();
    EXPECT_FALSE(isPlayingCataloguePreview(&rig.player, "t6"));
    EXPECT_TRUE(isPlayingCataloguePreview(&rig.player, "t7"));
    rig.player.stop();
    EXPECT_FALSE(isPlayingCataloguePreview(&rig.player, "t7"));
    // Without a player nothing can be playing: the question is answered with false and the pointer
    // is not followed.
    EXPECT_FALSE(isPlayingCataloguePreview(nullptr, "t7"));
}

TEST(CataloguePreview, FilesLiveInThePublishersPrivateFolder) {
    // Takes away any folder set for tests, so the paths below come from the publisher store's own
    // temporary folder.
    setCataloguePreviewFolderForTesting(std::nullopt);
    const auto folder = velkor::publisher::PublisherStore::temporaryFolder();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->endsWith("/tmp"));
    EXPECT_EQ(cataloguePreviewPath("t8"), *folder + "/catalogue-t8.m4a");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(*folder).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions; 0700 lets the owner read,
    // write and enter, and gives group and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // An id that would leave the folder yields no path at all rather than a repaired one.
    EXPECT_EQ(cataloguePreviewPath("../t8"), std::nullopt);
    EXPECT_EQ(cataloguePreviewFileName("t8"), "catalogue-t8.m4a");
}

// A list row and an album row fetching one track at once: each write replaces
// the file whole, so what is kept and played is one whole body.
TEST(CataloguePreview, OneTrackFetchedTwiceAtOnceKeepsOneWholeFile) {
    PreviewRig rig;
    vt::Reply held = previewAudio();
    held.held = true;
    // Replies are used in the order given: the first request gets the held one, the second the one
    // sent at once. The wait after the first click makes sure they are not swapped.
    rig.site.script("/a/t9.m4a", {held, previewAudio()});
    const CatalogueTrack t = previewTrack("t9", rig.url("/a/t9.m4a"));
    CatalogueRowState listRow, albumRow;
    auto first = toggleCataloguePlayback(t, &rig.player, &listRow, "CatalogueRow");
    rig.site.wait_requests(1);
    auto second = toggleCataloguePlayback(t, &rig.player, &albumRow, "AlbumTrackRow");
    ASSERT_TRUE(PreviewRig::settle(second));
    EXPECT_TRUE(isPlayingCataloguePreview(&rig.player, "t9"));
    rig.site.release();
    // The first download ends last and writes over the file that is playing by now; the preview
    // must still count as playing afterwards.
    ASSERT_TRUE(PreviewRig::settle(first));
    // Two requests: rows do not share a download that is under way, and the file serves only
    // clicks made after it was written.
    EXPECT_EQ(rig.site.requests().size(), 2u);
    EXPECT_EQ(rig.files(), QStringList{"catalogue-t9.m4a"}) << "no temporary left beside it";
    QFile f(rig.previewFile("t9"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared byte for byte, so a mix of the two bodies or a doubled one would fail even if its
    // name and place were right.
    EXPECT_EQ(f.readAll(), previewTone());
    EXPECT_TRUE(isPlayingCataloguePreview(&rig.player, "t9"));
    EXPECT_EQ(rig.errorLines(), 0);
}

// A body that stops coming ends on the network manager's transfer time-out:
// the line, no file, the button free again.
TEST(CataloguePreview, AStalledDownloadEndsAsAFailure) {
    PreviewRig rig;
    // In milliseconds, and set before the click so that the request runs under it. The stalled
    // transfer then ends after a fifth of a second.
    rig.network.setTransferTimeout(200);
    vt::Reply held = previewAudio();
    held.held = true;
    rig.site.script("/a/t10.m4a", {held});
    CatalogueRowState state;
    auto task = toggleCataloguePlayback(previewTrack("t10", rig.url("/a/t10.m4a")), &rig.player,
                                        &state, "CatalogueRow");
    EXPECT_TRUE(state.isStreaming());
    ASSERT_TRUE(PreviewRig::settle(task));
    EXPECT_FALSE(state.isStreaming());
    ASSERT_EQ(rig.errorLines(), 1);
    const std::string last = rig.log.lines().back();
    EXPECT_TRUE(last.starts_with(kFailed) && last.size() > kFailed.size() + 1) << last;
    EXPECT_TRUE(rig.files().isEmpty());
    EXPECT_FALSE(rig.player.currentURL());
    // The held reply is let go only after the checks, so the failure above cannot be owed to
    // anything the site sent late.
    rig.site.release();
}

// One version card's presenter over the real session store (a temporary data
// folder), the real player over sox-made files, and the list it edits.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>

#include "player_test_support.hpp"
#include "velkor/backend/rpc_models.hpp"
#include "velkor/create/variant_card_presenter.hpp"
#include "velkor/generation/params/music_parameters.hpp"
#include "velkor/generation/session_store.hpp"

using namespace velkor;
using namespace velkor::create;
using generation::params::StagingTrack;
using generation::params::Variant;
using generation::params::VariantStatus;

namespace {

// Drives card presenters against a real session store, player and row list, and checks what lands
// in each. The rig owns all three, and every presenter it makes points at those same objects, so
// an edit through a card is read back from the list or the session, and two cards see the same
// player. Order matters: the store and the presenters hold pointers into the audio rig, so it is
// declared first and goes last. The tests append their rows before they make a presenter, which is
// told its row by id.
struct CardRig {
    player::player_testing::PlayerRig audio;
    std::unique_ptr<generation::SessionStore> sessions = makeStore();
    VariantListModel variants;

    // Each call makes a new store over the same files and clock. Putting it in place of the old
    // one therefore acts as a restart: the new store can only know what was written to the files.
    std::unique_ptr<generation::SessionStore> makeStore() {
        return std::make_unique<generation::SessionStore>(generation::SessionStore::Seams{
            .files = &audio.files, .scheduler = &audio.clock, .print = [](const std::string&) {}, .creationTime = {}});
    }

    // The path decides what the card can do: without one, play is ignored and export answers that
    // there is no audio.
    Variant card(const std::string& id, const std::string& label,
                 std::optional<std::string> path) {
        return Variant{id, label, "Version " + label, "note", 3, 120.7, "C major", 125,
                       VariantStatus{VariantStatus::ready{}}, std::move(path), "local"};
    }
    // The variantId ties a track to its card, and several tracks may share one. The keep mark
    // starts true, so a test that later reads false knows the card wrote it.
    StagingTrack track(const std::string& variantId, const std::string& title) {
        StagingTrack t{};
        t.id = QUuid::createUuid();
        t.variantId = variantId;
        t.title = title;
        t.audioFileName = variantId + ".wav";
        t.isMarkedForKeep = true;
        t.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        return t;
    }
    void session() { sessions->createNewSession(generation::params::MusicParameters{}); }

    // The back end is null, which is what sends an export with a path down the not-running branch.
    // The presenter keeps the raw pointers given here, so it must not outlive the rig.
    std::unique_ptr<VariantCardPresenter> presenter(const std::string& id) {
        auto p = std::make_unique<VariantCardPresenter>(VariantCardPresenter::Stores{
            .sessions = sessions.get(), .player = &audio.player, .backend = nullptr,
            .files = &audio.files, .scheduler = &audio.clock, .reveal = {}});
        p->setVariants(&variants);
        p->setVariantId(QString::fromStdString(id));
        return p;
    }
    std::string path(const QString& name) { return audio.audio(name).toStdString(); }
};

TEST(VariantCardPresenter, TitleEditsTheRowAtOnceAndTheFirstTrackOnReturn) {
    CardRig rig;
    rig.variants.append({rig.card("v1", "A", std::nullopt), rig.card("v2", "B", std::nullopt)});
    rig.session();
    // The other version's track goes in first, which puts v1's tracks at 1 and 2. A commit by
    // position would show at 0, and a commit to every match would show at 2.
    rig.sessions->addStagingTrack(rig.track("v2", "other"));
    rig.sessions->addStagingTrack(rig.track("v1", "first"));
    rig.sessions->addStagingTrack(rig.track("v1", "second"));
    auto card = rig.presenter("v1");

    QSignalSpy rows(&rig.variants, &QAbstractItemModel::dataChanged);
    card->startEditingTitle();
    EXPECT_TRUE(card->isEditingTitle());
    card->setTitle("Night");
    card->setTitle("Night Drive");
    // One signal for each setTitle, and both ends of its range are row 0, so the row of v2 is not
    // announced as changed.
    ASSERT_EQ(rows.size(), 2);
    for (const auto& signal : rows) {
        EXPECT_EQ(signal[0].toModelIndex().row(), 0);
        EXPECT_EQ(signal[1].toModelIndex().row(), 0);
    }
    EXPECT_EQ(rig.variants.at(0).title, "Night Drive");
    EXPECT_EQ(rig.variants.at(1).title, "Version B");
    // Not yet on the track: only Return commits.
    EXPECT_EQ(rig.sessions->currentSession()->stagingTracks[1].title, "first");

    card->finishEditingTitle();
    EXPECT_FALSE(card->isEditingTitle());
    const auto& tracks = rig.sessions->currentSession()->stagingTracks;
    EXPECT_EQ(tracks[0].title, "other");
    EXPECT_EQ(tracks[1].title, "Night Drive");
    EXPECT_EQ(tracks[2].title, "second");

    // An empty title is stored as typed.
    card->startEditingTitle();
    card->setTitle("");
    card->finishEditingTitle();
    EXPECT_EQ(rig.variants.at(0).title, "");
    EXPECT_EQ(rig.sessions->currentSession()->stagingTracks[1].title, "");
}

TEST(VariantCardPresenter, KeepReadsAndWritesTheStagingTrackAndSurvivesARestart) {
    CardRig rig;
    rig.variants.append({rig.card("v1", "A", std::nullopt)});
    auto card = rig.presenter("v1");
    // No session, no track: disabled and on; a write changes nothing.
    EXPECT_FALSE(card->hasStagingTrack());
    EXPECT_TRUE(card->keep());
    card->setKeep(false);
    EXPECT_TRUE(card->keep());

    rig.session();
    QSignalSpy keepSpy(card.get(), &VariantCardPresenter::keepChanged);
    rig.sessions->addStagingTrack(rig.track("v1", "Version A"));
    EXPECT_TRUE(card->hasStagingTrack());
    // The signal comes although keep() reads true before and after: what changed is that there is
    // now a track behind the switch.
    EXPECT_EQ(keepSpy.size(), 1);
    card->setKeep(false);
    EXPECT_FALSE(card->keep());
    EXPECT_EQ(keepSpy.size(), 2);

    // The sessions file read again by a new store.
    const QUuid sessionId = rig.sessions->currentSession()->id;
    // The mark has to come back from the files, since nothing is handed from one store to the
    // other.
    rig.sessions = rig.makeStore();
    ASSERT_FALSE(rig.sessions->recentSessions().empty());
    const auto reread = rig.sessions->recentSessions().front();
    EXPECT_EQ(reread.id, sessionId);
    ASSERT_EQ(reread.stagingTracks.size(), 1u);
    EXPECT_FALSE(reread.stagingTracks[0].isMarkedForKeep);

    // A track that leaves the session (saved to the library) disables the switch again.
    rig.sessions->setCurrentSession(reread);
    // A presenter is bound to the store it was made with, so the new store needs a new presenter.
    auto again = rig.presenter("v1");
    EXPECT_TRUE(again->hasStagingTrack());
    rig.sessions->deleteTrack(reread.stagingTracks[0].id);
    EXPECT_FALSE(again->hasStagingTrack());
    EXPECT_TRUE(again->keep());
}

TEST(VariantCardPresenter, PlaybackThroughTheOnePlayer) {
    CardRig rig;
    rig.audio.make("a.wav", 2);
    rig.audio.make("b.wav", 2);
    rig.audio.make("library.wav", 2);
    rig.variants.append({rig.card("a", "A", rig.path("a.wav")), rig.card("b", "B", rig.path("b.wav")),
                         rig.card("none", "C", std::nullopt)});
    auto a = rig.presenter("a");
    auto b = rig.presenter("b");
    auto none = rig.presenter("none");

    a->togglePlay();
    EXPECT_TRUE(a->isCurrentlyPlaying());
    EXPECT_EQ(rig.audio.player.nowPlaying()->title, "Version A");
    b->togglePlay();
    EXPECT_FALSE(a->isCurrentlyPlaying());
    EXPECT_TRUE(b->isCurrentlyPlaying());

    // Pause, then play again: from 0, not resumed.
    rig.audio.pull(4000);
    // Playback has to leave 0 first. Otherwise the later check for 0 would also pass if the second
    // toggle resumed.
    rig.audio.clock.advance(0.5);
    b->togglePlay();
    EXPECT_FALSE(b->isCurrentlyPlaying());
    EXPECT_FALSE(rig.audio.player.isPlaying());
    EXPECT_EQ(rig.audio.player.currentURL(), rig.audio.url("b.wav"));  // paused, same path
    b->togglePlay();
    EXPECT_TRUE(b->isCurrentlyPlaying());
    EXPECT_EQ(rig.audio.player.currentTime(), 0);

    // No audio path: play does nothing; stop stops whatever plays.
    none->togglePlay();
    EXPECT_TRUE(b->isCurrentlyPlaying());
    // This goes straight to the player, past the cards. Card b has to see from the player that
    // something else is playing now.
    rig.audio.player.load(rig.audio.url("library.wav"));
    rig.audio.player.play();
    EXPECT_FALSE(b->isCurrentlyPlaying());
    none->stop();
    EXPECT_FALSE(rig.audio.player.isPlaying());
    for (auto* c : {a.get(), b.get(), none.get()}) EXPECT_FALSE(c->isCurrentlyPlaying());
}

TEST(VariantCardPresenter, AFileThatDoesNotOpenNamesNothing) {
    CardRig rig;
    rig.audio.make("gone.wav", 1);
    rig.variants.append({rig.card("a", "A", rig.path("gone.wav"))});
    // The row keeps its path while the file goes, so the failure comes from opening the file and
    // not from a missing path.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(rig.path("gone.wav"))));
    auto a = rig.presenter("a");
    a->togglePlay();
    EXPECT_FALSE(rig.audio.player.isPlaying());
    EXPECT_FALSE(rig.audio.player.hasNowPlaying());
    EXPECT_FALSE(a->isCurrentlyPlaying());
    ASSERT_FALSE(rig.audio.toastLog.shown.empty());
}

TEST(VariantCardPresenter, ExportWithoutAudioOrBridge) {
    CardRig rig;
    rig.variants.append({rig.card("a", "A", std::nullopt), rig.card("b", "B", rig.path("b.wav"))});
    auto a = rig.presenter("a");
    a->exportVariant("WAV");
    EXPECT_TRUE(a->showExportAlert());
    EXPECT_EQ(a->exportAlertMessage(), "No audio available to export");
    a->dismissExportAlert();
    EXPECT_FALSE(a->showExportAlert());

    // b.wav is named but never made in this test. Having a path is enough to get past the no-audio
    // answer, and the missing bridge is what gets reported.
    auto b = rig.presenter("b");
    b->exportVariant("FLAC");
    // No bridge: the not-running failure, at once.
    EXPECT_TRUE(b->showExportAlert());
    EXPECT_TRUE(b->exportAlertMessage().startsWith("Export failed: "));
    // The expected tail is taken from the error itself, so a change to its wording does not break
    // this check.
    EXPECT_EQ(b->exportAlertMessage(),
              "Export failed: " + QString::fromStdString(
                                      backend::BackendError(backend::RPCClientError::notRunning())
                                          .description()));
    EXPECT_FALSE(b->hasExportedFile());
}

}  // namespace

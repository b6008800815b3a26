// The "Models" page's presenter over a real installation, home folder and
// download manager: the scan and its process-wide result, the rows, the
// confirmations and their messages, removals, downloads through the
// downloader double and reveal.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "models_page_rig.hpp"

namespace velkor::generation::view {
namespace {

using namespace models_page_test;
using Rows = ManageModelsRows;

// These ids serve both as keys of genSizes and genInstalled and as folder names under
// rig.checkpoints.
const char* const kTurbo = "acestep-v15-turbo";
const char* const kBase = "acestep-v15-base";
const char* const kSft = "acestep-v15-sft";

// Finds a row by its model id. An id with no row throws, which ends the test as a failure instead
// of handing back an empty face. The reference points into the list that faces() gives, so look
// the row up again after a scan or a download has changed the rows.
const Rows::Face& row_of(ManageModelsPresenter& p, const std::string& id) {
    for (const auto& f : p.rows()->faces())
        if (f.modelId.toStdString() == id) return f;
    throw std::runtime_error("no row " + id);
}

// The rig is declared before the page, so the page is destroyed first, while the seams and
// settings it was given still exist.
struct ModelsPage : ::testing::Test {
    Rig rig;
    std::unique_ptr<ManageModelsPresenter> page;

    // Makes a new page and shows it as the view would. With no kept scan for the current path this
    // only queues a scan in rig.executor; nothing is measured until the test runs the queue. With
    // a kept one the page is loaded on return.
    ManageModelsPresenter& open() {
        page = std::make_unique<ManageModelsPresenter>(rig.seams);
        page->setSettings(&rig.settings);
        page->refresh(false);
        return *page;
    }
    // Fits only a test in which no kept scan matches the path, since exactly one queued scan is
    // expected. The checks are EXPECT because a function that returns a value cannot use ASSERT.
    ManageModelsPresenter& openAndScan() {
        open();
        EXPECT_EQ(rig.executor.pending(), 1u);
        rig.executor.runAll();
        EXPECT_TRUE(page->loaded());
        return *page;
    }
    QString path(const fs::path& p) { return QString::fromStdString(p.string()); }
};

// Units are decimal and carry at most one decimal place, with a trailing zero dropped: 12,340,000
// / 1,000,000 = 12.34 gives "12.3 MB", while 3,000,000 gives "3 MB". The unit changes exactly at
// 1000, and one byte still reads "bytes".
TEST(ModelsPageTexts, ByteFiguresEstimatesAndShortenedPaths) {
    struct Case {
        int64_t bytes;
        const char* text;
    };
    for (const Case& c : {Case{0, "0 bytes"}, Case{1, "1 bytes"}, Case{999, "999 bytes"},
                          Case{1000, "1 kB"}, Case{1'500'000'000, "1.5 GB"},
                          Case{3'000'000, "3 MB"}, Case{4'600'000'000, "4.6 GB"},
                          Case{12'340'000, "12.3 MB"}, Case{2'000'000'000'000, "2 TB"}})
        EXPECT_EQ(modelBytesText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    // Each tilde becomes "about ", not just the first, and an estimate without one passes through
    // unchanged.
    EXPECT_EQ(aboutEstimate("~1.5 GB"), "about 1.5 GB");
    EXPECT_EQ(aboutEstimate("~3 GB or ~4 GB"), "about 3 GB or about 4 GB");
    EXPECT_EQ(aboutEstimate("80 MB"), "80 MB");
    // The limit includes the ellipsis: 7 leaves three characters on each side of it. A limit of 6
    // leaves five characters, which cannot be split evenly, so there only the total length is
    // checked.
    EXPECT_EQ(elideMiddle("/short/path", 20), "/short/path");
    EXPECT_EQ(elideMiddle("abcdefghij", 7), QStringLiteral("abc\u2026hij"));
    EXPECT_EQ(elideMiddle("abcdefghij", 6).size(), 6);
}

TEST_F(ModelsPage, FirstShowingScansInTheBackgroundThenShowsFiguresAndTotal) {
    rig.standardInstall();
    auto& p = open();
    EXPECT_FALSE(p.loaded());
    EXPECT_TRUE(p.isScanning());
    // The token counts the scans started: 1 after the first showing, 2 after a forced refresh or a
    // removal.
    EXPECT_EQ(p.scanToken(), 1);
    EXPECT_EQ(p.usageText(), "");
    rig.executor.runAll();
    EXPECT_TRUE(p.loaded());
    EXPECT_FALSE(p.isScanning());
    EXPECT_EQ(p.genSizes().at(kTurbo), 1'500'000'000);
    // Base is installed and yet measures 0 bytes. Presence and size are separate facts, so a size
    // of 0 must not be read as "not installed".
    EXPECT_TRUE(p.genInstalled().at(kBase));
    EXPECT_EQ(p.genSizes().at(kBase), 0);
    EXPECT_FALSE(p.genInstalled().at(kSft));
    // Both maps hold an entry for each of the six models, installed or not, which is why at() can
    // be used on SFT without throwing.
    EXPECT_EQ(p.genInstalled().size(), 6u);
    EXPECT_EQ(p.genSizes().size(), 6u);
    EXPECT_TRUE(p.stemInstalled());
    EXPECT_EQ(p.stemSize(), 3'000'000);
    EXPECT_EQ(p.stemFileCount(), 2);
    // 1,500,000,000 for Turbo plus 0 for Base plus 3,000,000 for the weights. The text below
    // rounds the sum 1.503 GB to one decimal, so the weights do not show in it.
    EXPECT_EQ(p.totalManagedBytes(), 1'503'000'000);
    EXPECT_EQ(p.usageText(), "Using 1.5 GB on disk");
    EXPECT_EQ(p.stemOnDisk(), "On disk: 3 MB across 2 file(s)");
    EXPECT_EQ(p.stemSizeEstimate(), "about 80 MB");
    EXPECT_EQ(p.stemPath(), path(rig.weights));

    const auto& turbo = row_of(p, kTurbo);
    EXPECT_EQ(turbo.status, "installed");
    EXPECT_EQ(turbo.action, "installed");
    EXPECT_TRUE(turbo.actionEnabled);
    EXPECT_TRUE(turbo.isDefault);
    EXPECT_EQ(turbo.sizeEstimate, "about 1.5 GB");
    EXPECT_EQ(turbo.onDisk, "On disk: 1.5 GB");
    EXPECT_EQ(turbo.folderPath, path(rig.checkpoints / kTurbo));
    const auto& sft = row_of(p, kSft);
    EXPECT_EQ(sft.status, "idle");
    EXPECT_EQ(sft.action, "download");
    // A model that is not installed has no folder to reveal, and its path is empty.
    EXPECT_EQ(sft.folderPath, "");
    EXPECT_EQ(row_of(p, "acestep-v15-xl-sft").sizeEstimate, "about 3 GB");
}

// The scan result outlives the page that asked for it. Turbo is deleted behind the page's back, so
// its still reading as installed proves that the old figures were served and the disk was not read
// again.
TEST_F(ModelsPage, TheKeptScanServesAnotherShowingAndANewPageWhileThePathStays) {
    rig.standardInstall();
    openAndScan();
    // Files change on disk: only a scan would see it.
    fs::remove_all(rig.checkpoints / kTurbo);
    // The first pass shows the existing page again; the second destroys it and opens a new one.
    // Neither may queue a scan.
    for (int reopen = 0; reopen < 2; ++reopen) {
        if (reopen) page.reset();  // the page itself made anew
        auto& p = page ? *page : open();
        p.refresh(false);
        EXPECT_EQ(rig.executor.pending(), 0u);
        EXPECT_TRUE(p.loaded());
        EXPECT_FALSE(p.isScanning());
        EXPECT_TRUE(p.genInstalled().at(kTurbo));
        EXPECT_EQ(p.usageText(), "Using 1.5 GB on disk");
    }
}

// A kept result is good only for the path it was measured at. Going from the first folder to the
// other and back takes three scans, because the result for the first is not held beside the newer
// one.
TEST_F(ModelsPage, AnotherPathScansAgain) {
    rig.standardInstall();
    openAndScan();
    page.reset();
    const fs::path other = rig.s / "Other";
    sized_file(other / kSft / "w.bin", 7'000);
    rig.settings.setAceStepPath(path(other));
    auto& p = open();
    // The figures of the former path must not flash up here: the new page stays unloaded until its
    // own scan ends.
    EXPECT_FALSE(p.loaded());
    ASSERT_EQ(rig.executor.pending(), 1u);
    rig.executor.runAll();
    EXPECT_TRUE(p.genInstalled().at(kSft));
    EXPECT_FALSE(p.genInstalled().at(kTurbo));
    EXPECT_EQ(p.genSizes().at(kSft), 7'000);
    // And back: the path changed again, so the earlier figures are not reused.
    page.reset();
    rig.settings.setAceStepPath(path(rig.ace));
    open();
    EXPECT_EQ(rig.executor.pending(), 1u);
}

// Two scans are queued, an unforced one and then a forced one, and are run in both orders. The
// result of the later request must stand in the page and in the kept result, whichever scan
// finishes last.
TEST_F(ModelsPage, ARefreshDuringAScanWinsWhicheverScanEndsFirst) {
    for (const bool olderEndsFirst : {true, false}) {
        SCOPED_TRACE(olderEndsFirst ? "older ends first" : "older ends last");
        // Each pass needs folders and a queue of its own, since it deletes Turbo and leaves a kept
        // scan behind.
        Rig fresh;
        fresh.standardInstall();
        ManageModelsPresenter p(fresh.seams);
        p.setSettings(&fresh.settings);
        p.refresh(false);
        p.refresh(true);
        EXPECT_EQ(p.scanToken(), 2);
        ASSERT_EQ(fresh.executor.pending(), 2u);
        if (olderEndsFirst) {
            // The older scan sees Turbo; the newer, run after it is removed, does not.
            fresh.executor.runAt(0);
            // The older scan has finished, but its result is dropped because a newer one was asked
            // for. The page therefore still waits.
            EXPECT_FALSE(p.loaded());
            EXPECT_TRUE(p.isScanning());
            // The finished scan has left the queue, so the newer one is now at index 0.
            fs::remove_all(fresh.checkpoints / kTurbo);
            fresh.executor.runAt(0);
        } else {
            // Index 1 is the newer scan. It runs first and finds no Turbo.
            fs::remove_all(fresh.checkpoints / kTurbo);
            fresh.executor.runAt(1);
            EXPECT_TRUE(p.loaded());
            EXPECT_FALSE(p.isScanning());
            // Turbo comes back with 9 bytes, so the older scan, run last, would report it as
            // installed if its result were applied.
            sized_file(fresh.checkpoints / kTurbo / "late.bin", 9);
            fresh.executor.runAt(0);
        }
        EXPECT_TRUE(p.loaded());
        EXPECT_FALSE(p.isScanning());
        EXPECT_FALSE(p.genInstalled().at(kTurbo));
        // Only the weights count now: Turbo is gone and Base holds 0 bytes.
        EXPECT_EQ(p.usageText(), "Using 3 MB on disk");
        // What was kept is the newer scan's as well.
        ManageModelsPresenter again(fresh.seams);
        again.setSettings(&fresh.settings);
        again.refresh(false);
        EXPECT_EQ(fresh.executor.pending(), 0u);
        EXPECT_FALSE(again.genInstalled().at(kTurbo));
    }
}

// With open() included, three unforced refreshes are made while the first scan is still queued.
// They share that scan, and the token stays at 1. Only a forced refresh starts a second one.
TEST_F(ModelsPage, AnUnforcedRefreshDuringAScanStartsNone) {
    auto& p = open();
    p.refresh(false);
    p.refresh(false);
    EXPECT_EQ(rig.executor.pending(), 1u);
    EXPECT_EQ(p.scanToken(), 1);
}

// A model counts as installed by its folder and the weights by their files, even when they hold no
// bytes. The "On disk" text is left out at 0, whereas the total and the confirmation do spell out
// "0 bytes".
TEST_F(ModelsPage, ZeroByteModelAndWeightsShowInstalledWithoutOnDisk) {
    fs::create_directories(rig.checkpoints / kBase);
    sized_file(rig.weights / "x.th", 0);
    auto& p = openAndScan();
    const auto& base = row_of(p, kBase);
    EXPECT_TRUE(base.installed);
    EXPECT_EQ(base.action, "installed");
    EXPECT_EQ(base.onDisk, "");
    EXPECT_TRUE(p.stemInstalled());
    EXPECT_EQ(p.stemFileCount(), 1);
    EXPECT_EQ(p.stemOnDisk(), "");
    EXPECT_EQ(p.usageText(), "Using 0 bytes on disk");
    p.requestGenRemove(kBase);
    EXPECT_TRUE(p.genConfirmMessage().contains("\n\nThis reclaims about 0 bytes. You can"));
}

TEST_F(ModelsPage, BothConfirmationTextsExactly) {
    rig.standardInstall();
    auto& p = openAndScan();
    EXPECT_FALSE(p.genConfirmShown());
    p.requestGenRemove(kTurbo);
    EXPECT_TRUE(p.showGenRemoveConfirm());
    EXPECT_TRUE(p.genConfirmShown());
    EXPECT_EQ(p.pendingGenRemoveId(), kTurbo);
    EXPECT_EQ(p.genConfirmMessage(),
              "This deletes the weights for Turbo from:\n\n" + path(rig.checkpoints / kTurbo) +
                  "\n\nThis reclaims about 1.5 GB. You can download the model again later.");
    p.requestStemRemove();
    EXPECT_TRUE(p.showStemRemoveConfirm());
    EXPECT_EQ(p.stemConfirmMessage(),
              "This deletes 2 cached demucs weight file(s) (3 MB) from:\n\n" + path(rig.weights) +
                  "\n\nThe stem model downloads again automatically the next time you separate "
                  "stems.");
}

// The confirmation mixes two sources. The folder is looked up when removal is requested, so a
// deleted one gives the words "the model directory"; the size comes from the last scan and still
// reads 1.5 GB.
TEST_F(ModelsPage, AModelWhoseFolderIsGoneReadsTheModelDirectory) {
    rig.standardInstall();
    auto& p = openAndScan();
    fs::remove_all(rig.checkpoints / kTurbo);
    p.requestGenRemove(kTurbo);
    EXPECT_EQ(p.genConfirmMessage(),
              "This deletes the weights for Turbo from:\n\nthe model directory\n\nThis reclaims "
              "about 1.5 GB. You can download the model again later.");
    // A model never scanned reads 0 bytes.
    p.requestGenRemove(kSft);
    EXPECT_TRUE(p.genConfirmMessage().contains("the model directory\n\nThis reclaims about 0 bytes."));
}

TEST_F(ModelsPage, CancelDeletesNothingAndClearsThePendingModel) {
    rig.standardInstall();
    auto& p = openAndScan();
    p.requestGenRemove(kTurbo);
    p.cancelGenRemove();
    EXPECT_FALSE(p.pendingGenRemove());
    EXPECT_FALSE(p.showGenRemoveConfirm());
    EXPECT_FALSE(p.genConfirmShown());
    EXPECT_TRUE(fs::exists(rig.checkpoints / kTurbo / "model.safetensors"));
    EXPECT_FALSE(p.hasActionMessage());
    // A cancelled removal changes nothing on disk, so no rescan is queued either.
    EXPECT_EQ(rig.executor.pending(), 0u);
    p.requestStemRemove();
    p.cancelStemRemove();
    EXPECT_FALSE(p.showStemRemoveConfirm());
    EXPECT_TRUE(fs::exists(rig.weights / "x.th"));
}

TEST_F(ModelsPage, RemoveDeletesReportsTheReclaimedSizeAndRescans) {
    rig.standardInstall();
    // Puts Turbo in the manager's set of downloaded models, so that the removal has an entry to
    // take out there as well as a folder to delete. Moving the clock on by 5 s lets the manager's
    // completion text expire first.
    rig.downloads.startDiTDownload(kTurbo);
    rig.downloads.completeDiTDownload(kTurbo, true, std::nullopt);
    rig.clock.advance(5);
    ASSERT_TRUE(rig.downloads.dit().downloaded.contains(kTurbo));
    auto& p = openAndScan();
    p.requestGenRemove(kTurbo);
    p.confirmGenRemove();
    EXPECT_FALSE(fs::exists(rig.checkpoints / kTurbo));
    EXPECT_TRUE(fs::exists(rig.checkpoints / kBase));
    EXPECT_FALSE(p.pendingGenRemove());
    EXPECT_FALSE(p.showGenRemoveConfirm());
    EXPECT_FALSE(p.actionIsError());
    EXPECT_EQ(p.actionMessageText(), "Removed Turbo. Reclaimed 1.5 GB.");
    EXPECT_FALSE(rig.downloads.dit().downloaded.contains(kTurbo));
    // Rescanned: the placeholder until the new figures land; the banner stays.
    EXPECT_FALSE(p.loaded());
    EXPECT_EQ(p.scanToken(), 2);
    ASSERT_EQ(rig.executor.pending(), 1u);
    rig.executor.runAll();
    EXPECT_FALSE(row_of(p, kTurbo).installed);
    EXPECT_EQ(row_of(p, kTurbo).action, "download");
    // The 1.5 GB is gone from the total, leaving 0 bytes for Base and 3 MB for the weights.
    EXPECT_EQ(p.usageText(), "Using 3 MB on disk");
    EXPECT_EQ(p.actionMessageText(), "Removed Turbo. Reclaimed 1.5 GB.");

    p.requestStemRemove();
    p.confirmStemRemove();
    EXPECT_FALSE(p.showStemRemoveConfirm());
    EXPECT_EQ(p.actionMessageText(), "Removed stem model weights. Reclaimed 3 MB.");
    // Both spellings of the extension, .th and .TH, count as weight files and are deleted.
    EXPECT_FALSE(fs::exists(rig.weights / "x.th"));
    EXPECT_FALSE(fs::exists(rig.weights / "Y.TH"));
    rig.executor.runAll();
    EXPECT_FALSE(p.stemInstalled());
    EXPECT_EQ(p.usageText(), "Using 0 bytes on disk");
}

TEST_F(ModelsPage, ARefusedRemovalShowsTheRedBannerWithItsReasonAndDeletesNothing) {
    // The model folder is a link to a folder outside the installation.
    const fs::path outside = rig.s / "elsewhere/acestep-v15-turbo";
    // The real file lies outside the checkpoints, where only the link is placed. The scan follows
    // the link and offers the model for removal, so the refusal has to come from the removal
    // itself.
    sized_file(outside / "model.safetensors", 5'000);
    fs::create_directories(rig.checkpoints);
    fs::create_symlink(outside, rig.checkpoints / kTurbo);
    auto& p = openAndScan();
    p.requestGenRemove(kTurbo);
    p.confirmGenRemove();
    EXPECT_TRUE(p.actionIsError());
    EXPECT_EQ(p.actionMessageText(), "Refused to remove a path outside the model directory: " +
                                         path(rig.checkpoints / kTurbo));
    // Neither the target's file nor the link is touched, and the message above names the link's
    // path, not the target's.
    EXPECT_TRUE(fs::exists(outside / "model.safetensors"));
    EXPECT_TRUE(fs::is_symlink(rig.checkpoints / kTurbo));
    EXPECT_EQ(rig.executor.pending(), 1u);  // rescanned all the same

    // Nothing to remove for the stems: the store's reason, in red.
    rig.executor.runAll();
    // This test made no weight files. The request and its confirmation still go through, and the
    // reason comes back as an error banner.
    p.requestStemRemove();
    p.confirmStemRemove();
    EXPECT_TRUE(p.actionIsError());
    EXPECT_EQ(p.actionMessageText(), "There is nothing to remove.");
}

TEST_F(ModelsPage, WhileAModelDownloadsNoGenerationButtonIsEnabledButStemRemoveIs) {
    rig.standardInstall();
    auto& p = openAndScan();
    // Started elsewhere: Turbo (installed) again.
    rig.downloads.startDiTDownload(kTurbo);
    // A single download disables the button of every row, not just of the model being fetched,
    // because one generation model downloads at a time.
    for (const auto& f : p.rows()->faces())
        EXPECT_FALSE(f.actionEnabled) << f.modelId.toStdString();
    const auto& turbo = row_of(p, kTurbo);
    EXPECT_EQ(turbo.status, "installed");  // green dot
    EXPECT_EQ(turbo.action, "downloading");
    EXPECT_EQ(row_of(p, kSft).status, "idle");
    EXPECT_TRUE(p.showsProgress());
    EXPECT_TRUE(p.progressSpinning());
    EXPECT_EQ(p.progressText(), "Starting download...");
    // A row's Remove and Download do nothing meanwhile; the stems' Remove asks.
    p.requestGenRemove(kBase);
    // The presenter itself ignores these calls; it does not rely on the view having disabled the
    // buttons.
    EXPECT_FALSE(p.genConfirmShown());
    p.download(kSft);
    EXPECT_EQ(rig.downloads.dit().downloading, std::optional<std::string>(kTurbo));
    p.requestStemRemove();
    EXPECT_TRUE(p.showStemRemoveConfirm());

    // A model not installed shows the yellow dot while it downloads.
    rig.downloads.completeDiTDownload(kTurbo, false, "stopped");
    // Turbo's download has to be ended first, as only one can run.
    rig.downloads.startDiTDownload(kSft);
    EXPECT_EQ(row_of(p, kSft).status, "downloading");
    EXPECT_EQ(row_of(p, kSft).action, "downloading");
}

TEST_F(ModelsPage, AScanOrADownloadRedrawsOnlyTheRowsItChanges) {
    rig.standardInstall();
    auto& p = open();
    // The spies are attached after open(), so they count what the scan's result changes and not
    // the signals of the first showing.
    QSignalSpy rowsChanged(p.rows(), &QAbstractItemModel::dataChanged);
    QSignalSpy pageChanged(&p, &ManageModelsPresenter::changed);
    rig.executor.runAll();
    // Turbo and Base are now installed; the other four rows are as they were.
    ASSERT_EQ(rowsChanged.count(), 2);
    // The first argument of dataChanged is the top left index, so its row tells which face was
    // redrawn. Turbo is row 0 and Base row 1.
    EXPECT_EQ(rowsChanged.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(rowsChanged.at(1).at(0).toModelIndex().row(), 1);
    // One signal covers the whole result, however many rows it changed.
    EXPECT_EQ(pageChanged.count(), 1);
    rowsChanged.clear();
    pageChanged.clear();
    // A progress text of its own changes the strip only.
    rig.downloads.setDitDownloadProgress(std::string("Halfway"));
    EXPECT_EQ(rowsChanged.count(), 0);
    EXPECT_EQ(pageChanged.count(), 1);
    // An unchanged state signals nothing.
    rig.downloads.setDitDownloadProgress(std::string("Halfway"));
    p.refresh(false);
    EXPECT_EQ(pageChanged.count(), 1);
    EXPECT_EQ(rowsChanged.count(), 0);
    // A download redraws every row: each one's button is disabled.
    rig.downloads.startDiTDownload(kSft);
    EXPECT_EQ(rowsChanged.count(), 6);
}

// The installation is still on disk, but with an empty path its 1.5 GB no longer counts and the
// total is the weights' 3,000,000 bytes alone. The rows stay in the model and read as not
// installed; showsModelRows() is what hides them.
TEST_F(ModelsPage, WithNoACEStepFolderTheTotalCountsOnlyTheWeightsAndTheCardShows) {
    rig.standardInstall();
    rig.settings.setAceStepPath("");
    auto& p = openAndScan();
    EXPECT_FALSE(p.showsModelRows());
    EXPECT_EQ(p.totalManagedBytes(), 3'000'000);
    EXPECT_EQ(p.usageText(), "Using 3 MB on disk");
    for (const auto& f : p.rows()->faces())
        EXPECT_FALSE(f.installed);
    EXPECT_TRUE(p.stemInstalled());
    // Setting the folder brings the rows back at once; the figures wait for a scan.
    rig.settings.setAceStepPath(path(rig.ace));
    EXPECT_TRUE(p.showsModelRows());
}

TEST_F(ModelsPage, RevealShowsTheFolderOrOpensTheNearestFolderThatIsLeft) {
    rig.standardInstall();
    auto& p = openAndScan();
    const QString turbo = row_of(p, kTurbo).folderPath;
    p.revealInFinder(turbo);
    ASSERT_EQ(rig.shown.size(), 1u);
    EXPECT_EQ(rig.shown[0], QStringList{"file://" + path(rig.checkpoints / kTurbo)});
    EXPECT_TRUE(rig.opened.empty());
    // Without a browser: the parent folder opens.
    rig.browserPresent = false;
    // The file browser is asked first, and only its refusal makes the opener run, with the parent
    // and not the folder itself.
    p.revealInFinder(turbo);
    ASSERT_EQ(rig.opened.size(), 1u);
    EXPECT_EQ(rig.opened[0], QUrl::fromLocalFile(path(rig.checkpoints)));
    // Deleted after the scan: its nearest existing parent opens.
    rig.opened.clear();
    rig.shown.clear();
    fs::remove_all(rig.checkpoints);
    // The folder and its parent are both gone, so the search climbs one level further, to rig.ace.
    // The file browser is not asked to show a path that does not exist.
    p.revealInFinder(turbo);
    EXPECT_TRUE(rig.shown.empty());
    ASSERT_EQ(rig.opened.size(), 1u);
    EXPECT_EQ(rig.opened[0], QUrl::fromLocalFile(path(rig.ace)));
    // The weight folder that was never made: its nearest parent, the home folder.
    rig.opened.clear();
    // Removes the folder two levels above the weights, which leaves .cache as the nearest one that
    // exists. stemPath() still names the full path, unlike a model's folderPath, which is empty
    // when nothing is installed.
    fs::remove_all(rig.weights.parent_path().parent_path());
    p.revealInFinder(p.stemPath());
    ASSERT_EQ(rig.opened.size(), 1u);
    EXPECT_EQ(rig.opened[0], QUrl::fromLocalFile(path(rig.home / ".cache")));
}

struct ModelsPageDownload : ModelsPage {
    std::vector<QString> progress;  // every progress text the page showed, in order
    // Call this before the action under test, as texts shown earlier are not recorded. The changed
    // signal also fires for other reasons, so a text equal to the last recorded one is skipped;
    // the list then holds one entry for each step.
    void follow(ManageModelsPresenter& p) {
        QObject::connect(&p, &ManageModelsPresenter::changed, [this, &p] {
            if (p.showsProgress() && (progress.empty() || progress.back() != p.progressText()))
                progress.push_back(p.progressText());
        });
    }
};

TEST_F(ModelsPageDownload, FromThePageThroughTheDownloaderThenTheForcedRefresh) {
    rig.standardInstall();
    rig.placeDownloader("ok");
    auto& p = openAndScan();
    follow(p);
    p.download(kSft);
    EXPECT_EQ(row_of(p, kSft).action, "downloading");
    EXPECT_FALSE(row_of(p, kBase).actionEnabled);
    // The downloader runs as a process, so the event loop must turn until the manager reports its
    // end. The page's forced refresh is awaited separately, as a scan appearing in the queue.
    ASSERT_TRUE(pump_until([&] { return !rig.downloads.dit().downloading; }));
    ASSERT_TRUE(pump_until([&] { return rig.executor.pending() == 1; }));
    EXPECT_EQ(progress, (std::vector<QString>{"Starting download...",
                                              "Downloading SFT (Highest Quality 2B)...",
                                              "acestep-v15-sft downloaded successfully!"}));
    EXPECT_FALSE(p.progressSpinning());
    EXPECT_FALSE(p.loaded());  // the forced refresh
    rig.executor.runAll();
    const auto& sft = row_of(p, kSft);
    EXPECT_EQ(sft.action, "installed");
    // The size of what the double wrote is measured, not assumed. It must be above 0, or the row
    // would show no "On disk" text to compare.
    const int64_t measured = models::GenerationModelStore::directorySize(rig.checkpoints / kSft);
    ASSERT_GT(measured, 0);
    EXPECT_EQ(sft.onDisk, "On disk: " + modelBytesText(measured));
    // The manager clears its text after 5 s: the strip goes.
    rig.clock.advance(5);
    EXPECT_FALSE(p.showsProgress());
}

TEST_F(ModelsPageDownload, AFailedDownloadEndsWithTheLastLineOfTheDownloader) {
    rig.standardInstall();
    rig.placeDownloader("fail");
    auto& p = openAndScan();
    // A download clears an earlier result banner.
    p.requestStemRemove();
    p.confirmStemRemove();
    // Runs the rescan that the stem removal queued. Left in the queue, it would be counted in the
    // wait for pending() == 1 further down.
    rig.executor.runAll();
    ASSERT_TRUE(p.hasActionMessage());
    follow(p);
    p.download(kSft);
    EXPECT_FALSE(p.hasActionMessage());
    ASSERT_TRUE(pump_until([&] { return !rig.downloads.dit().downloading; }));
    EXPECT_EQ(p.progressText(), "Download failed: Repository Not Found for url");
    EXPECT_EQ(progress.back(), "Download failed: Repository Not Found for url");
    // A failed download forces a rescan too, since it may have left files behind.
    ASSERT_TRUE(pump_until([&] { return rig.executor.pending() == 1; }));
    rig.executor.runAll();
    EXPECT_FALSE(row_of(p, kSft).installed);
    // The failure is told in the progress strip only; the result banner stays empty.
    EXPECT_FALSE(p.hasActionMessage());
}

// The queued scan outlives its page. Running it must not touch the destroyed page, and its result
// is not kept, so the next page has to queue a scan of its own.
TEST_F(ModelsPage, APageGoneBeforeItsScanEndsIsLeftAlone) {
    rig.standardInstall();
    open();
    page.reset();
    rig.executor.runAll();
    // Nothing was applied to anything; the next page finds no kept result either.
    auto& p = open();
    EXPECT_FALSE(p.loaded());
    EXPECT_EQ(rig.executor.pending(), 1u);
}

}  // namespace
}  // namespace velkor::generation::view

/*
 * Checks the state DownloadManager holds for three model families (mlx, ace and dit): the set of
 * downloaded ids, the id being fetched, the progress line and the last error. A test builds a rig
 * whose home is a temporary folder, calls the start, complete, insert or remove methods, and reads
 * the family's state back. Delayed clean-ups run on a virtual clock, so they happen when a test
 * advances it and no real time is spent. One test instead asks a QML engine for its singleton and
 * compares it with the shared C++ instance.
 */
#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <filesystem>

#include "velkor/backend/download_manager.hpp"

using namespace velkor;
using velkor::backend::DownloadManager;

namespace {

// Member order matters: the manager is declared last, so it is destroyed before the clock it
// points to and before the temporary folder is deleted.
struct DownloadRig {
    QTemporaryDir home;
    foundation::VirtualScheduler clock;
    std::unique_ptr<DownloadManager> manager;

    explicit DownloadRig(std::vector<std::string> cacheItems = {}) {
        const std::string hub = home.path().toStdString() + "/.cache/huggingface/hub";
        std::filesystem::create_directories(hub);
        // The folders must exist before the manager is built, because the tests expect the scan's
        // findings straight after construction. They stay empty: the folder name alone makes a
        // model count as downloaded.
        for (const auto& item : cacheItems)
            std::filesystem::create_directories(hub + "/" + item);
        manager = std::make_unique<DownloadManager>(home.path().toStdString(), &clock);
    }
};

// The trailing space belongs to the expected text. The mlx and ace families put these marks before
// their closing lines; dit uses the same wording without them.
const std::string kCheck = "\u2705 ";
const std::string kCross = "\u274C ";

}  // namespace

TEST(DownloadState, TheCacheScanFindsOnlyKnownModelsByFolderName) {
    DownloadRig rig({"models--mlx-community--Qwen3.5-4B-4bit", "models--someone--Unknown-4bit",
                     "models--lmstudio-community--granite-4.0-h-small-MLX-4bit-extra"});
    // A folder is "models--" plus the id with "/" written as "--". The whole name has to match:
    // the granite folder ending in "-extra" is passed over, while the same name without that
    // ending is found further down.
    EXPECT_EQ(rig.manager->mlx().downloaded,
              std::set<std::string>{"mlx-community/Qwen3.5-4B-4bit"});
    EXPECT_TRUE(rig.manager->ace().downloaded.empty());
    EXPECT_TRUE(rig.manager->dit().downloaded.empty());
    EXPECT_FALSE(rig.manager->isDownloading());

    DownloadRig every({"models--lmstudio-community--granite-4.0-h-small-MLX-4bit",
                       "models--mlx-community--GLM-4.7-Flash-4bit"});
    EXPECT_EQ(every.manager->mlx().downloaded,
              (std::set<std::string>{"lmstudio-community/granite-4.0-h-small-MLX-4bit",
                                     "mlx-community/GLM-4.7-Flash-4bit"}));
}

TEST(DownloadState, DisplayNames) {
    struct Case {
        const char* id;
        const char* name;
    };
    // Special names apply to certain mlx-community ids. Others from that owner only lose the owner
    // prefix, as "glm-4.7" shows, and an id from another owner comes back whole, even for a
    // granite model.
    for (Case c : {Case{"mlx-community/gpt-oss-20b-MXFP4-Q8", "GPT OSS 20B"},
                   Case{"mlx-community/granite-3.3-8b-instruct-4bit", "Granite 3.3 8B"},
                   Case{"mlx-community/granite-4.0-h-micro-4bit", "Granite 4.0 Micro"},
                   Case{"mlx-community/GLM-4.7-Flash-4bit", "GLM 4.7 Flash"},
                   Case{"mlx-community/Qwen3.5-4B-4bit", "Qwen3.5-4B-4bit"},
                   Case{"lmstudio-community/granite-4.0-h-small-MLX-4bit",
                        "lmstudio-community/granite-4.0-h-small-MLX-4bit"},
                   Case{"mlx-community/glm-4.7", "glm-4.7"}}) {
        EXPECT_EQ(DownloadManager::modelDisplayName(c.id), c.name) << c.id;
    }
}

TEST(DownloadState, StartAndCompleteTextsPerFamily) {
    DownloadRig rig;
    auto& m = *rig.manager;
    QSignalSpy changed(&m, &DownloadManager::changed);

    m.startMLXDownload("mlx-community/Qwen3.5-4B-4bit");
    EXPECT_EQ(m.mlx().progress, "Downloading Qwen3.5-4B-4bit...");
    EXPECT_EQ(m.mlx().downloading, "mlx-community/Qwen3.5-4B-4bit");
    EXPECT_TRUE(m.isDownloading());
    // The model completed here is not the one started. Completion still clears `downloading`, and
    // both the text and the new set entry come from the id passed in, not from the one remembered
    // at the start.
    m.completeMLXDownload("mlx-community/gpt-oss-20b-MXFP4-Q8", true, std::nullopt);
    EXPECT_EQ(m.mlx().progress, kCheck + "GPT OSS 20B downloaded successfully!");
    EXPECT_TRUE(m.mlx().downloaded.count("mlx-community/gpt-oss-20b-MXFP4-Q8"));
    EXPECT_FALSE(m.mlx().downloading.has_value());

    m.startACEDownload("base");
    EXPECT_EQ(m.ace().progress, "Starting download...");
    m.completeACEDownload("base", false, std::nullopt);
    EXPECT_EQ(m.ace().progress, kCross + "Download failed: Unknown error");
    // Without a reason the line says "Unknown error", but `error` stays empty, so a reader of
    // `error` alone cannot tell that this download failed.
    EXPECT_FALSE(m.ace().error.has_value());
    m.completeACEDownload("base", false, "disk full");
    EXPECT_EQ(m.ace().progress, kCross + "Download failed: disk full");
    EXPECT_EQ(m.ace().error, "disk full");
    // A success leaves the earlier error where it was.
    m.completeACEDownload("base", true, std::nullopt);
    EXPECT_EQ(m.ace().progress, kCheck + "base downloaded successfully!");
    EXPECT_EQ(m.ace().error, "disk full");

    m.startDiTDownload("turbo");
    m.completeDiTDownload("turbo", false, "no space");
    EXPECT_EQ(m.dit().progress, "Download failed: no space");
    m.completeDiTDownload("turbo", true, std::nullopt);
    EXPECT_EQ(m.dit().progress, "turbo downloaded successfully!");
    m.removeDownloadedDiTModel("turbo");
    EXPECT_TRUE(m.dit().downloaded.empty());
    // Ten calls above change state: two for mlx, four for ace and four for dit. The clock is never
    // advanced, so no clean-up adds to the count.
    EXPECT_GE(changed.count(), 10);
}

TEST(DownloadState, CleanUpsKeepALineStartedMeanwhileExceptForDiT) {
    DownloadRig rig;
    auto& m = *rig.manager;
    m.completeACEDownload("a", true, std::nullopt);
    // The line is cleared exactly three seconds after completion: it is still there at 2.9 and
    // gone at 3.0.
    rig.clock.advance(2.9);
    EXPECT_TRUE(m.ace().progress.has_value());
    rig.clock.advance(0.1);
    EXPECT_FALSE(m.ace().progress.has_value());

    m.completeACEDownload("a", false, "x");
    rig.clock.advance(1);
    m.startACEDownload("b");
    // Now 1 + 2 = 3 seconds have passed since the failure of "a", so its clean-up is due. It must
    // not wipe the line that "b" has put up in the meantime.
    rig.clock.advance(2);
    EXPECT_EQ(m.ace().progress, "Starting download...");

    m.completeMLXDownload("mlx-community/Qwen3.5-4B-4bit", false, "gone");
    // After a failure the clean-up takes the error away together with the line, provided nothing
    // new was started.
    rig.clock.advance(3);
    EXPECT_FALSE(m.mlx().progress.has_value());
    EXPECT_FALSE(m.mlx().error.has_value());

    m.completeDiTDownload("t", false, "e");
    rig.clock.advance(2);
    m.startDiTDownload("u");
    // A dit failure is cleaned up after five seconds, not three: 2 + 2.9 = 4.9 leaves the line
    // standing and the last 0.1 removes it. This clean-up also wipes the line of "u", started in
    // between, yet leaves "u" marked as downloading.
    rig.clock.advance(2.9);
    EXPECT_EQ(m.dit().progress, "Starting download...");
    rig.clock.advance(0.1);
    EXPECT_FALSE(m.dit().progress.has_value());
    EXPECT_FALSE(m.dit().error.has_value());
    EXPECT_EQ(m.dit().downloading, "u");
}

// What the module's plugin runs when QML first imports it.
void qml_register_types_Velkor_Backend();

TEST(DownloadState, QMLSeesTheSharedManager) {
    qml_register_types_Velkor_Backend();
    QQmlEngine engine;
    const int id = qmlTypeId("Velkor.Backend", 1, 0, "DownloadManager");
    // A negative id means the type is not registered under this module, version and name, and the
    // engine could not be asked for it.
    ASSERT_GE(id, 0);
    EXPECT_EQ(engine.singletonInstance<DownloadManager*>(id), &DownloadManager::shared());
}

TEST(DownloadState, FoundModelsJoinTheSetWithOneSignalAndNoneLeaves) {
    DownloadRig rig({"models--mlx-community--Qwen3.5-4B-4bit"});
    QSignalSpy changed(rig.manager.get(), &DownloadManager::changed);
    rig.manager->insertDownloadedMLXModels(
        {"mlx-community/GLM-4.7-Flash-4bit", "mlx-community/Qwen3.5-4B-4bit",
         "mlx-community/Qwen3.5-9B-4bit"});
    // Two of the three ids are new, yet the signal comes once for the whole batch and not once for
    // each id.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(rig.manager->mlx().downloaded,
              (std::set<std::string>{"mlx-community/GLM-4.7-Flash-4bit",
                                     "mlx-community/Qwen3.5-4B-4bit",
                                     "mlx-community/Qwen3.5-9B-4bit"}));
    // Nothing new (or nothing at all): no signal, nothing removed.
    rig.manager->insertDownloadedMLXModels({"mlx-community/Qwen3.5-4B-4bit"});
    rig.manager->insertDownloadedMLXModels({});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(rig.manager->mlx().downloaded.size(), 3u);
    // Inserting found models is not a download, so no progress line appears.
    EXPECT_FALSE(rig.manager->mlx().progress.has_value());
}

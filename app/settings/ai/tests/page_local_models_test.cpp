// The page's local models and route card over the real store (temporary INI,
// temporary home whose model cache the tests fill), the real download manager
// on the virtual clock, the real bridge over the recording double and the
// assistant's real router.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include "page_rig.hpp"

namespace ai_settings_page_test {
namespace {

using velkor::settings::ai::MlxModelRowFace;
using Status = MlxModelRowFace::Status;

// These ids are all in the fixed list: rows 0, 7, 3, 6 and 9 of kTable, in the order declared
// here. Tests that check a row number depend on that position, so moving an entry in the list
// means changing them too.
const std::string kQwen30 = "mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit";
const std::string kMicro = "mlx-community/granite-4.0-h-micro-4bit";
const std::string kLlama3B = "mlx-community/Llama-3.2-3B-Instruct-4bit";
const std::string kGptOss = "mlx-community/gpt-oss-20b-MXFP4-Q8";
const std::string kGranite33 = "mlx-community/granite-3.3-8b-instruct-4bit";
// 24 * 2^30 bytes, the exact amount of memory at which the recommendation switches to the large
// model; one case below uses this value and the next uses one byte less.
constexpr std::uint64_t k24GiBytes = 25769803776ull;
const std::string kChatOnly = "Chat only \u2014 cannot operate the Studio";

// Turns interface text into UTF-8 so it can be compared with plain literals and printed legibly by
// a failed expectation.
std::string lm(const QString& q) {
    return q.toStdString();
}

// Finds a row by its id, so a test need not know its position. The cast drops const only to reach
// mlx(); nothing is changed through it. The result refers to an element of the rows, so read it
// before the next action that may change them.
const MlxModelRowFace& rowOf(const LLMSettingsPresenter& p, const std::string& id) {
    for (const auto& r : const_cast<LLMSettingsPresenter&>(p).mlx()->mlxModelRows()->rows())
        if (r.id.toStdString() == id) return r;
    // A missing id is recorded as a non-fatal failure and an empty face is returned. The calling
    // test then goes on to its other checks; the static lifetime keeps the returned reference
    // valid.
    static const MlxModelRowFace none;
    ADD_FAILURE() << "no row " << id;
    return none;
}

// ---- the texts of the eleven rows

struct RowText {
    // The full id, prefix included. It doubles as the trace label when a row fails.
    const char* id;
    const char* name;
    const char* description;
    const char* size;
};

// The order matters, because the test below compares by index. Rows 1 and 2 match no text
// fragment, so they show their id without "mlx-community/" and the two generic texts.
const RowText kTable[] = {
    {"mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit", "Qwen3 30B A3B",
     "Strong local MoE (30B/~3B active): best local chat, reasoning & tool use", "~17GB download"},
    {"mlx-community/Qwen3.5-4B-4bit", "Qwen3.5-4B-4bit", "MLX-optimized model", "Size varies"},
    {"mlx-community/Qwen3.5-9B-4bit", "Qwen3.5-9B-4bit", "MLX-optimized model", "Size varies"},
    {"mlx-community/Llama-3.2-3B-Instruct-4bit", "Llama 3.2 3B",
     "Best creative quality for chat (recommended)", "~2GB download"},
    {"mlx-community/Meta-Llama-3.1-8B-Instruct-4bit", "Llama 3.1 8B",
     "Balanced quality and speed with stronger reasoning", "~5GB download"},
    {"mlx-community/numind-NuExtract-1.5-MLX-4bit", "NuExtract 1.5",
     "The Engineer default: 100% accurate structured extraction", "~1GB download"},
    {"mlx-community/gpt-oss-20b-MXFP4-Q8", "GPT OSS 20B",
     "20B params, high quality, best for complex tasks", "~11GB download"},
    {"mlx-community/granite-4.0-h-micro-4bit", "Granite 4.0 Micro",
     "Fast hybrid model, good for chat", "~2GB download"},
    {"lmstudio-community/granite-4.0-h-small-MLX-4bit", "Granite 4.0 H-Small",
     "Larger capacity hybrid model", "~5GB download"},
    {"mlx-community/granite-3.3-8b-instruct-4bit", "Granite 3.3 8B",
     "8B params, balanced quality and speed", "~4GB download"},
    {"mlx-community/GLM-4.7-Flash-4bit", "GLM 4.7 Flash", "Multilingual, fast generation",
     "~16GB download"},
};

TEST(PageMlxModels, TheElevenRowsReadAsTheTableAndOnlyTheFirstOperatesTheStudio) {
    PageRig rig;
    const auto& rows = rig.page->mlx()->mlxModelRows()->rows();
    // This has to be an ASSERT: the loop indexes kTable by the row number, and a longer list would
    // read past its end.
    ASSERT_EQ(rows.size(), std::size(kTable));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(kTable[i].id);
        EXPECT_EQ(lm(rows[i].id), kTable[i].id);
        EXPECT_EQ(lm(rows[i].name), kTable[i].name);
        EXPECT_EQ(lm(rows[i].description), kTable[i].description);
        EXPECT_EQ(lm(rows[i].size), kTable[i].size);
        EXPECT_EQ(lm(rows[i].capability), i == 0 ? "Operates the Studio" : kChatOnly);
        EXPECT_EQ(rows[i].operatesStudio, i == 0);
        // The rig's temporary home starts with no cached model and nothing has been started, so
        // every row offers its download.
        EXPECT_EQ(rows[i].status, Status::download);
    }
    // The list model hands QML the same texts.
    auto* model = rig.page->mlx()->mlxModelRows();
    const QModelIndex first = model->index(0);
    EXPECT_EQ(model->data(first, velkor::settings::ai::MlxModelRows::NameRole).toString(),
              "Qwen3 30B A3B");
    // Row 3 is the Llama 3.2 3B entry. The role gives the status as the word "download", not as
    // the enum's number, so QML can compare it as text.
    EXPECT_EQ(
        model->data(model->index(3), velkor::settings::ai::MlxModelRows::StatusRole).toString(),
        "download");
}

// The text functions on ids outside the fixed list.
TEST(PageMlxModels, TheTextFunctionsDecideByTheFirstCaseSensitiveFragment) {
    using namespace velkor::ai_settings;
    using namespace velkor::settings::ai;
    // Each case gives one id and the three texts worked out from it. Name and size are looked up
    // separately, so one id may match different fragments in each: the last case takes its name
    // from "NuExtract" but its size, "~4GB download", from "granite-3.3-8b".
    struct Case {
        const char* id;
        const char* name;
        const char* description;
        const char* size;
    } cases[] = {
        // Under "mlx-community/", no fragment: its own name, the plain texts.
        {"mlx-community/Mistral-7B-Instruct-v0.3-4bit", "Mistral-7B-Instruct-v0.3-4bit",
         "MLX-optimized model", "Size varies"},
        // Another organisation: the fragment decides, the prefix stays unshown.
        {"someorg/granite-4.0-h-small-8bit", "Granite 4.0 H-Small", "Larger capacity hybrid model",
         "~5GB download"},
        // Letter case differs: nothing matches.
        {"mlx-community/qwen3-30b-a3b-instruct", "qwen3-30b-a3b-instruct", "MLX-optimized model",
         "Size varies"},
        // The prefix goes wherever it stands; the name is looked for in the rest.
        {"x/mlx-community/GLM-4.7-Air", "GLM 4.7 Flash", "Multilingual, fast generation",
         "~16GB download"},
        // NuExtract's size comes after every other fragment of the size table.
        {"org/NuExtract-granite-3.3-8b", "NuExtract 1.5",
         "The Engineer default: 100% accurate structured extraction", "~4GB download"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(lm(mlxModelDisplayName(c.id)), c.name);
        EXPECT_EQ(lm(mlxModelDescription(c.id)), c.description);
        EXPECT_EQ(lm(mlxModelSize(c.id)), c.size);
    }
    // One decimal, rounded and always written: 3.456 becomes "3.5GB" and a whole 11 becomes
    // "11.0GB".
    EXPECT_EQ(lm(modelSizeText(3.456)), "3.5GB");
    EXPECT_EQ(lm(modelSizeText(11)), "11.0GB");
}

// A model counts as downloaded when the hub holds an entry named "models--" plus the id with each
// slash turned into "--", so "org/name" is looked for as "models--org--name".
TEST(PageMlxModels, TheOnDiskCheckLooksForTheFolderOfTheIdAlone) {
    QTemporaryDir home;
    const QString hub = home.path() + "/.cache/huggingface/hub/";
    using velkor::settings::ai::checkMLXModelDownloaded;
    // At this point not even the hub folder exists; a missing parent must read as not downloaded.
    EXPECT_FALSE(checkMLXModelDownloaded("org/name", home.path()));
    // An empty folder counts; nothing inside it is looked at.
    ASSERT_TRUE(QDir().mkpath(hub + "models--org--name"));
    EXPECT_TRUE(checkMLXModelDownloaded("org/name", home.path()));
    // A plain file of that name counts too.
    QFile f(hub + "models--a--b--c");
    // Opening for writing creates the file. The hub folder it needs was made by the mkpath above,
    // so this step cannot come first.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(checkMLXModelDownloaded("a/b/c", home.path()));
    // Only the letter case differs from the folder made above, and that must not count. On a file
    // system that ignores case, a bare existence test would answer true here.
    EXPECT_FALSE(checkMLXModelDownloaded("org/Name", home.path()));
}

// ---- the section's states

struct SectionCase {
    // One complete state of the section, set up from the first group of fields and checked against
    // the rest. The name is the trace label.
    const char* name;
    // Physical memory in bytes as the store reports it; it alone decides which row is recommended
    // in these cases.
    std::uint64_t memory;
    std::vector<std::string> cached;      // folders made in the hub cache
    std::string tracked;                  // started, not finished
    // When this is nullopt, the text the manager sets at the start stays in place.
    std::optional<std::string> progress;  // the progress text set after the start
    std::string finished;                 // a completed download
    // The id of the single row that must carry the recommendation.
    std::string recommended;
    // Expected rows: id, status, progress line.
    std::vector<std::tuple<std::string, Status, std::string>> rows;
    // The banner shows the manager's text unaltered, even where the tracked row replaces it with
    // its own wording.
    std::string banner;  // "" for none
    // Follows the mark the banner opens with: "success" for a check mark, "failure" for a cross,
    // and "plain" for other text or no banner.
    std::string tone;
};

TEST(PageMlxModels, EachRowFollowsTheCacheTheManagerAndTheMemory) {
    // Only the rows a case lists are checked for status and line, while the recommendation is
    // checked on every row. The substr(14) below removes "mlx-community/", which is 14 characters
    // long, because the start's text for that model is its bare id, whereas GPT OSS 20B appears
    // under its display name.
    const SectionCase cases[] = {
        {"24 GiB recommends the large model",
         k24GiBytes,
         {},
         "",
         {},
         "",
         kQwen30,
         {{kQwen30, Status::download, ""}},
         "",
         "plain"},
        {"one byte less recommends the micro model",
         k24GiBytes - 1,
         {},
         "",
         {},
         "",
         kMicro,
         {{kMicro, Status::download, ""}},
         "",
         "plain"},
        {"16 GiB recommends the micro model", 16ull << 30, {}, "", {}, "", kMicro, {}, "", "plain"},
        {"a cached model is downloaded even while tracked",
         k24GiBytes,
         {kLlama3B},
         kLlama3B,
         {},
         "",
         kQwen30,
         {{kLlama3B, Status::downloaded, ""}},
         "Downloading " + kLlama3B.substr(14) + "...",
         "plain"},
        {"the start's text stands in the tracked row",
         k24GiBytes,
         {},
         kGptOss,
         {},
         "",
         kQwen30,
         {{kGptOss, Status::downloading, "Downloading GPT OSS 20B..."},
          {kGranite33, Status::download, ""}},
         "Downloading GPT OSS 20B...",
         "plain"},
        {"back-end progress stands in the tracked row",
         k24GiBytes,
         {},
         kGptOss,
         "Downloading shards (42%)",
         "",
         kQwen30,
         {{kGptOss, Status::downloading, "Downloading shards (42%)"}},
         "Downloading shards (42%)",
         "plain"},
        {"a success text is not shown in a row still tracked",
         k24GiBytes,
         {},
         kGptOss,
         "\u2705 done",
         "",
         kQwen30,
         {{kGptOss, Status::downloading, "Downloading..."}},
         "\u2705 done",
         "success"},
        {"nor is a failure text",
         k24GiBytes,
         {},
         kGptOss,
         "\u274C Download failed: x",
         "",
         kQwen30,
         {{kGptOss, Status::downloading, "Downloading..."}},
         "\u274C Download failed: x",
         "failure"},
        {"a finished download is downloaded without its folder",
         k24GiBytes,
         {},
         "",
         {},
         kGranite33,
         kQwen30,
         {{kGranite33, Status::downloaded, ""}, {kGptOss, Status::download, ""}},
         "\u2705 Granite 3.3 8B downloaded successfully!",
         "success"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, since the cache folders, the tracked download and the finished
        // set would otherwise carry over into the next one.
        PageRig rig;
        // The page is already built when the memory changes, which is why the refresh further down
        // is needed before the rows are read.
        rig.store.memory = c.memory;
        for (const auto& id : c.cached)
            rig.store.download(id);
        // Started on the manager itself, without a request to a back end, so no answer can arrive
        // and the model stays tracked for the rest of the case.
        if (!c.tracked.empty()) rig.downloads.startMLXDownload(c.tracked);
        // Must follow the start, because starting a download sets a progress text of its own and
        // would overwrite this one.
        if (c.progress) rig.downloads.setMlxDownloadProgress(c.progress);
        // Start and successful completion with no folder made in the cache, so the "downloaded"
        // status can come only from the manager's record. The virtual clock does not move, so the
        // success banner is still up when it is checked.
        if (!c.finished.empty()) {
            rig.downloads.startMLXDownload(c.finished);
            rig.downloads.completeMLXDownload(c.finished, true, std::nullopt);
        }
        // A redraw: the cache probed and the memory read again.
        rig.page->mlx()->refreshLocalModels();
        // Adding up the flags catches both no recommendation and two of them.
        int recommended = 0;
        for (const auto& r : rig.page->mlx()->mlxModelRows()->rows()) {
            recommended += r.recommended;
            EXPECT_EQ(r.recommended, lm(r.id) == c.recommended) << lm(r.id);
        }
        EXPECT_EQ(recommended, 1);
        for (const auto& [id, status, line] : c.rows) {
            const auto& r = rowOf(*rig.page, id);
            EXPECT_EQ(r.status, status) << id;
            EXPECT_EQ(lm(r.progressLine), line) << id;
            // The flag separates a real progress text from the generic "Downloading..." that a
            // tracked row falls back to. With "Downloading shards (42%)" it is true; with a
            // success or failure text the row shows the fallback and the flag is false.
            EXPECT_EQ(r.progressIsText, status == Status::downloading && line != "Downloading...")
                << id;
        }
        // This follows the tracked download and not the rows: in the cached case the row already
        // reads downloaded while this is still true.
        EXPECT_EQ(rig.page->mlx()->mlxDownloading(), !c.tracked.empty());
        EXPECT_EQ(rig.page->mlx()->hasMlxProgress(), !c.banner.empty());
        EXPECT_EQ(lm(rig.page->mlx()->mlxProgress()), c.banner);
        EXPECT_EQ(lm(rig.page->mlx()->mlxProgressTone()), c.tone);
    }
}

// Guards the views against needless redraws: a refresh compares the new faces with the old ones
// and announces only the rows that differ.
TEST(PageMlxModels, OnlyRowsWhoseFaceMovedAreSignalled) {
    PageRig rig;
    auto* model = rig.page->mlx()->mlxModelRows();
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    // Cache, memory and downloads are as they were when the page was built, so every face comes
    // out equal and no signal may be sent.
    rig.page->mlx()->refreshLocalModels();
    EXPECT_EQ(changed.count(), 0);
    rig.downloads.startMLXDownload(kGptOss);
    ASSERT_EQ(changed.count(), 1);
    // The first argument of dataChanged is the top left index. GPT OSS 20B stands seventh in the
    // list, hence row 6.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 6);
    EXPECT_EQ(reset.count(), 0);
}

// The Download buttons stay enabled, so two downloads overlap; the manager
// tracks the later one and each completion names its own model.
TEST(PageMlxModels, TwoDownloadsAtOnceEachCompleteUnderTheirOwnId) {
    // The hold keeps both answers back until rig.release(), which gives the checks in between a
    // stable moment with two downloads pending.
    PageRig rig("on download_mlx_model result {\"status\":\"done\"}\non download_mlx_model hold\n");
    rig.connect();
    std::vector<std::string> progress;
    // The second completion replaces the text of the first, so the final value cannot show that
    // both were announced. Every value is collected as the manager changes.
    QObject::connect(&rig.downloads, &backend::DownloadManager::changed,
                     [&] { progress.push_back(rig.downloads.mlx().progress.value_or("")); });
    // Connecting may already have sent lines of its own, so the two requests are counted from
    // here.
    const size_t before = rig.fake.input().size();
    rig.page->mlx()->downloadMLXModel(QString::fromStdString(kGptOss));
    rig.page->mlx()->downloadMLXModel(QString::fromStdString(kGranite33));
    EXPECT_EQ(rig.downloads.mlx().downloading, kGranite33);
    EXPECT_EQ(rowOf(*rig.page, kGranite33).status, Status::downloading);
    // The earlier one is no longer the tracked download: its button is back.
    EXPECT_EQ(rowOf(*rig.page, kGptOss).status, Status::download);
    ASSERT_TRUE(rig.requestsRead(before + 2));
    const auto input = rig.fake.input();
    // The requests must arrive in the order of the two calls, each with its full id, prefix
    // included.
    EXPECT_NE(input[before].find(R"("model":")" + kGptOss + "\""), std::string::npos);
    EXPECT_NE(input[before + 1].find(R"("model":")" + kGranite33 + "\""), std::string::npos);
    rig.release();
    // Waits for both ids in the finished set. Waiting until nothing is tracked would not prove
    // that the earlier download had ended.
    ASSERT_TRUE(wait_until([&] { return rig.downloads.mlx().downloaded.size() == 2; }));
    EXPECT_FALSE(rig.downloads.mlx().downloading);
    // The first text may be anywhere in the history, but the last one standing must name the
    // second model.
    EXPECT_NE(
        std::find(progress.begin(), progress.end(), "\u2705 GPT OSS 20B downloaded successfully!"),
        progress.end());
    EXPECT_EQ(progress.back(), "\u2705 Granite 3.3 8B downloaded successfully!");
    EXPECT_EQ(rowOf(*rig.page, kGptOss).status, Status::downloaded);
    EXPECT_EQ(rowOf(*rig.page, kGranite33).status, Status::downloaded);
}

// The three ways a download can fail: the back end refuses it, answers in a shape that is not
// understood, or is not there at all. Each ends in the same state and differs only in the reason
// after "Download failed: ".
TEST(PageMlxModels, AFailedDownloadLeavesTheRedBannerAndTheButton) {
    struct Case {
        const char* name;
        std::string scenario;
        // When false the bridge is never connected, and the request has to fail by itself instead
        // of staying pending.
        bool connect;
        std::string banner;
    } cases[] = {
        {"an error answer", R"(on download_mlx_model error {"code":-32000,"message":"disk full"})",
         true, "\u274C Download failed: Server error (-32000): disk full"},
        {"a result without a status", R"(on download_mlx_model result {"ok":true})", true,
         "\u274C Download failed: Invalid response from backend."},
        {"no back end", "", false, "\u274C Download failed: Python backend is not running."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageRig rig(c.scenario);
        if (c.connect) rig.connect();
        // Opened after connecting, so that only log lines written from the download onwards are
        // counted.
        LogCapture log;
        rig.page->mlx()->downloadMLXModel(QString::fromStdString(kGptOss));
        ASSERT_TRUE(wait_until([&] { return !rig.downloads.mlx().downloading; }));
        EXPECT_EQ(lm(rig.page->mlx()->mlxProgress()), c.banner);
        EXPECT_EQ(lm(rig.page->mlx()->mlxProgressTone()), "failure");
        // The model is neither tracked nor finished after the failure, so the row offers the
        // download again.
        EXPECT_EQ(rowOf(*rig.page, kGptOss).status, Status::download);
        // Only the manager tells of it.
        EXPECT_FALSE(rig.page->languageModels()->hasModelLoadError());
        EXPECT_EQ(log.count("[Settings]"), 0);
        // Failure texts expire like success texts, three seconds after the end. The virtual clock
        // makes the step immediate.
        rig.clock.advance(3.0);
        EXPECT_FALSE(rig.page->mlx()->hasMlxProgress());
    }
}

TEST(PageMlxModels, BackEndProgressReachesTheTrackedRow) {
    // The percentage is cut off, not rounded: 42.7 gives "(42%)" and 99.99 gives "(99%)", so
    // unfinished work never reads as 100%. A progress report is taken over only when both its
    // stage and its message fit; otherwise the line is expected to stay as the start left it.
    struct Case {
        const char* progress;
        const char* line;
    } cases[] = {
        {R"({"id":"d","stage":"download","percent":42.7,"message":"Downloading shards"})",
         "Downloading shards (42%)"},
        {R"({"id":"d","stage":"loading","percent":99.99,"message":"Loading weights"})",
         "Loading weights (99%)"},
        // Another stage, or a message without either word, leaves the start's text.
        {R"({"id":"d","stage":"generate","percent":10,"message":"Downloading shards"})",
         "Downloading GPT OSS 20B..."},
        {R"({"id":"d","stage":"download","percent":10,"message":"Fetching"})",
         "Downloading GPT OSS 20B..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        // After its progress line the scripted download stays silent, so it never completes and
        // the row is still tracked when it is read.
        PageRig rig(std::string("on download_mlx_model progress ") + c.progress +
                    "\non download_mlx_model silent\non get_system_info result {}\n");
        rig.connect();
        rig.page->mlx()->downloadMLXModel(QString::fromStdString(kGptOss));
        // A later request's answer shows the progress line was read before it.
        const auto info = rig.bridge->getSystemInfo();
        ASSERT_TRUE(wait_until([&] { return info.isFinished(); }));
        // Runs events still waiting in the queue, so progress already received has reached the
        // rows before they are compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(lm(rowOf(*rig.page, kGptOss).progressLine), c.line);
        EXPECT_EQ(lm(rig.page->mlx()->mlxProgress()), c.line);
    }
}

// ---- the generation engine's language models

const std::string kListABC =
    R"(on list_available_models result {"b":{"name":"Model B","size_gb":11,"description":"bee","installed":true,"path":"/m/b"},)"
    R"("a":{"name":"Model A","size_gb":3.456,"description":"ay","installed":false},)"
    R"("c":{"name":"Model C","size_gb":0.04,"description":"sea","installed":false},)"
    R"("d":{"name":"No flag","size_gb":1,"description":"dee"},)"
    R"("e":"not an object","f":{"name":"Bad size","size_gb":"2","description":"x","installed":true}})";

// The answer lists b before a, and three entries are malformed: "d" has no installed flag, "e" is
// a string and "f" gives its size as text. Each is dropped alone without failing the load. A
// missing path is allowed, since a and c have none and are kept.
TEST(PageModelList, TheListIsSortedByIdAndEntriesOfTheWrongShapeAreLeftOut) {
    PageRig rig(kListABC + "\n");
    rig.connect();
    rig.page->languageModels()->loadAvailableModels();
    // Loading is reported as soon as the call returns, before any answer can arrive; this also
    // makes the wait below meaningful.
    EXPECT_TRUE(rig.page->languageModels()->loadingModels());
    ASSERT_TRUE(wait_until([&] { return !rig.page->languageModels()->loadingModels(); }));
    EXPECT_EQ(rig.page->languageModels()->availableModelIds(), QStringList({"a", "b", "c"}));
    const auto& rows = rig.page->languageModels()->availableModelRows()->rows();
    ASSERT_EQ(rows.size(), 3u);
    // The rows follow the sorted ids, so row 0 is a, with 3.456 shown as "3.5GB". Row 2 is c,
    // whose 0.04 rounds down to "0.0GB" and is still listed.
    EXPECT_EQ(lm(rows[0].size), "3.5GB");
    EXPECT_EQ(lm(rows[1].size), "11.0GB");
    EXPECT_EQ(lm(rows[2].size), "0.0GB");
    EXPECT_EQ(lm(rows[0].name), "Model A");
    EXPECT_EQ(lm(rows[1].description), "bee");
    EXPECT_FALSE(rows[0].installed);
    EXPECT_TRUE(rows[1].installed);
    EXPECT_EQ(rig.page->languageModels()->availableModels().at("b").path, "/m/b");
    EXPECT_FALSE(rig.page->languageModels()->hasModelLoadError());
}

// All four ids share the same entry, so the order is the only thing that can differ.
TEST(PageModelList, IdsSortInThePlainOrderOfTheInterfacesText) {
    // Upper case before lower case; U+FF21 after a character beyond U+FFFF,
    // whose first UTF-16 unit is smaller (its UTF-8 bytes are larger).
    const std::string entry = R"({"name":"n","size_gb":1,"description":"d","installed":false})";
    PageRig rig("on list_available_models result {\"a\":" + entry + ",\"B\":" + entry +
                ",\"\uFF21\":" + entry + ",\"\U0001F600\":" + entry + "}\n");
    rig.connect();
    rig.page->languageModels()->loadAvailableModels();
    ASSERT_TRUE(wait_until([&] { return !rig.page->languageModels()->loadingModels(); }));
    // Compared by UTF-16 units the order is 0x42, 0x61, 0xD83D, 0xFF21. Sorting the UTF-8 bytes
    // would swap the last two, because 0xEF comes before 0xF0.
    EXPECT_EQ(rig.page->languageModels()->availableModelIds(), QStringList({"B", "a", QString::fromUtf8("\U0001F600"),
                                                          QString::fromUtf8("\uFF21")}));
}

// A failed load changes the error text and leaves the rows alone: they stay empty if nothing was
// loaded before, and keep the previous list if something was.
TEST(PageModelList, AFailingListKeepsTheOldRowsAndSaysWhy) {
    struct Case {
        const char* name;
        std::string scenario;
        std::string error;
    } cases[] = {
        {"a result that is not an object", "on list_available_models result []\n",
         "Failed to load models: Invalid response from backend."},
        {"an error answer",
         R"(on list_available_models error {"code":-32000,"message":"boom"})"
         "\n",
         "Failed to load models: Server error (-32000): boom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageRig rig(c.scenario);
        rig.connect();
        LogCapture log;
        rig.page->languageModels()->loadAvailableModels();
        ASSERT_TRUE(wait_until([&] { return !rig.page->languageModels()->loadingModels(); }));
        EXPECT_EQ(lm(rig.page->languageModels()->modelLoadError()), c.error);
        // The log carries the same text as the page, written exactly once for one failed load.
        EXPECT_EQ(log.count("[Settings] " + c.error), 1);
        EXPECT_TRUE(rig.page->languageModels()->availableModelIds().isEmpty());
    }
    // Loaded once, then the back end went: the rows stay, the error shows.
    PageRig rig(kListABC + "\n");
    rig.connect();
    rig.page->languageModels()->loadAvailableModels();
    ASSERT_TRUE(wait_until([&] { return !rig.page->languageModels()->loadingModels(); }));
    ASSERT_EQ(rig.page->languageModels()->availableModelIds().size(), 3);
    rig.bridge->stop();
    rig.page->languageModels()->loadAvailableModels();
    // Waits for the error itself, the one sign that this second load has been dealt with; the ids
    // are already filled from the first load and would prove nothing.
    ASSERT_TRUE(wait_until([&] { return rig.page->languageModels()->hasModelLoadError(); }));
    EXPECT_FALSE(rig.page->languageModels()->loadingModels());
    EXPECT_EQ(lm(rig.page->languageModels()->modelLoadError()),
              "Failed to load models: Python backend is not running.");
    EXPECT_EQ(rig.page->languageModels()->availableModelIds(), QStringList({"a", "b", "c"}));
    // The next load clears it at once, and its answer lands.
    rig.connect(2);
    rig.page->languageModels()->loadAvailableModels();
    // Checked before any event is processed, so the old error must be cleared by the call itself
    // and not by the answer that follows.
    EXPECT_FALSE(rig.page->languageModels()->hasModelLoadError());
    ASSERT_TRUE(wait_until([&] { return !rig.page->languageModels()->loadingModels(); }));
    EXPECT_FALSE(rig.page->languageModels()->hasModelLoadError());
}

// Counts how often the list was requested, as recorded by the rig, so that a reload can be told
// apart from a list that merely looks unchanged.
int listCalls(const PageRig& rig) {
    const auto m = rig.methods();
    return int(std::count(m.begin(), m.end(), "list_available_models"));
}

// A successful download changes what is installed, so the list is fetched again; after a failure
// nothing has changed and the request is spared.
TEST(PageModelList, ASuccessfulDownloadReloadsTheListOnceAndAFailedOneDoesNot) {
    const std::string list =
        R"(on list_available_models result {"a":{"name":"A","size_gb":1,"description":"d","installed":true}})";
    {
        PageRig rig(list + "\n" +
                    R"(on download_model result {"status":"ok","size":3.5,"done":true})" + "\n");
        rig.connect();
        LogCapture log;
        rig.page->languageModels()->downloadModel("a");
        EXPECT_EQ(rig.downloads.ace().downloading, "a");
        EXPECT_EQ(rig.downloads.ace().progress, "Starting download...");
        // No list has been loaded in this rig, so any row that appears later comes from the reload
        // after the download.
        EXPECT_TRUE(rig.page->languageModels()->availableModelRows()->rows().empty());
        // Both conditions are needed. Loading is also false before the reload starts, and the call
        // is counted before its answer has landed.
        ASSERT_TRUE(wait_until([&] { return listCalls(rig) == 1 && !rig.page->languageModels()->loadingModels(); }));
        // The result is logged with its keys in alphabetical order, not in the order the back end
        // sent them.
        EXPECT_EQ(
            log.count(R"([Settings] Download result: {"done":true,"size":3.5,"status":"ok"})"), 1);
        EXPECT_EQ(rig.downloads.ace().progress, "\u2705 a downloaded successfully!");
        EXPECT_EQ(rig.page->languageModels()->availableModelIds(), QStringList({"a"}));
        EXPECT_TRUE(rig.page->languageModels()->availableModelRows()->rows()[0].installed);
        // Nothing more is asked for.
        const auto info = rig.bridge->getSystemInfo();
        // An extra request serves as a marker: once it is answered, a second list request made
        // before it would already be in the record, so the count below is final.
        ASSERT_TRUE(wait_until([&] { return info.isFinished(); }));
        EXPECT_EQ(listCalls(rig), 1);
    }
    {
        PageRig rig(list + "\n" + R"(on download_model error {"code":-1,"message":"nope"})" + "\n");
        rig.connect();
        LogCapture log;
        rig.page->languageModels()->downloadModel("a");
        ASSERT_TRUE(wait_until([&] { return !rig.downloads.ace().downloading; }));
        // Lets anything queued by the failure run first, so that a reload wrongly started from
        // there would still be noticed.
        QCoreApplication::processEvents();
        EXPECT_EQ(log.count("[Settings] Download failed: Server error (-1): nope"), 1);
        EXPECT_EQ(rig.downloads.ace().progress, "\u274C Download failed: Server error (-1): nope");
        // Failures of these downloads do appear in the list's error text, without the "Failed to
        // load models: " lead. Downloads from the MLX section leave that text untouched.
        EXPECT_EQ(lm(rig.page->languageModels()->modelLoadError()), "Download failed: Server error (-1): nope");
        EXPECT_FALSE(rig.page->languageModels()->loadingModels());
        const auto info = rig.bridge->getSystemInfo();
        ASSERT_TRUE(wait_until([&] { return info.isFinished(); }));
        EXPECT_EQ(listCalls(rig), 0);
    }
}

TEST(PageModelList, TheFinishedTextGoesAfterThreeSecondsUnlessANewDownloadStands) {
    const std::string scenario =
        R"(on download_model next {"status":"ok"})"
        "\n"
        R"(on download_model next {"status":"ok"})"
        "\n"
        R"(on list_available_models result {"a":{"name":"A","size_gb":1,"description":"d","installed":false},"b":{"name":"B","size_gb":1,"description":"d","installed":false}})"
        "\n";
    {
        PageRig rig(scenario);
        rig.connect();
        rig.page->languageModels()->downloadModel("a");
        // Waits for the success text itself, because the three seconds run from the moment it is
        // set.
        ASSERT_TRUE(wait_until([&] {
            return rig.downloads.ace().progress &&
                   rig.downloads.ace().progress->starts_with("\u2705");
        }));
        rig.clock.advance(2.9);
        EXPECT_TRUE(rig.downloads.ace().progress);
        // 2.9 + 0.1 makes the full three seconds: the text must survive the first step and be gone
        // after the second.
        rig.clock.advance(0.1);
        EXPECT_FALSE(rig.downloads.ace().progress);
    }
    {
        PageRig rig(scenario);
        rig.connect();
        rig.page->languageModels()->downloadModel("a");
        ASSERT_TRUE(wait_until([&] { return !rig.downloads.ace().downloading; }));
        rig.clock.advance(1.0);
        // The second one's reply is held back by nothing; its start is what counts.
        rig.downloads.startACEDownload("b");
        // 1.0 + 2.0 reaches the moment when the first download's text is due to go. By then the
        // text belongs to b, so the expiry must leave it alone.
        rig.clock.advance(2.0);
        EXPECT_EQ(rig.downloads.ace().progress, "Starting download...");
        // The row of the tracked model says so.
        rig.page->languageModels()->loadAvailableModels();
        ASSERT_TRUE(wait_until([&] { return rig.page->languageModels()->availableModelIds().size() == 2; }));
        // Sorted by id, row 0 is a, which has finished, and row 1 is b, which is still tracked.
        EXPECT_FALSE(rig.page->languageModels()->availableModelRows()->rows()[0].isDownloading);
        EXPECT_TRUE(rig.page->languageModels()->availableModelRows()->rows()[1].isDownloading);
    }
}

// Applying a list must change the model in steps and never reset it, so that a view keeps its
// scroll position and its delegates for rows that stay.
TEST(PageModelList, ANewListLandsAsRemovalsInsertionsAndChangedRows) {
    velkor::settings::ai::AvailableModelRows rows;
    using Face = velkor::settings::ai::AvailableModelRowFace;
    rows.apply({Face{"a", "A"}, Face{"c", "C"}, Face{"d", "D"}});
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    // Against a, c, d this drops a, puts b in front, renames c, keeps d and appends e.
    rows.apply({Face{"b", "B"}, Face{"c", "C2"}, Face{"d", "D"}, Face{"e", "E"}});
    EXPECT_EQ(rows.ids(), QStringList({"b", "c", "d", "e"}));
    EXPECT_EQ(removed.count(), 1);
    // b goes in at the front and e at the end. With c and d between them they cannot share one
    // insertion, hence two signals.
    EXPECT_EQ(inserted.count(), 2);
    ASSERT_EQ(changed.count(), 1);
    // Row 1 is c, counted in the new list. d is equal in both lists and must not be signalled.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(reset.count(), 0);
    rows.apply({});
    EXPECT_EQ(rows.rowCount(), 0);
}

// ---- the route card

struct RouteCase {
    // One setting of the assistant's keys, the chat provider and the cache, with the card it must
    // produce. Accepted routes fill only the text; refused ones leave it empty and fill headline
    // and middle instead.
    const char* name;
    const char* endpoint;  // "vantorel.endpoint", nullptr for none
    const char* model;     // "vantorel.model"
    LLMProvider provider;
    const char* chatModel;
    const char* openrouterKey;
    // Ids whose folders are made in the hub cache before the card is read.
    std::vector<std::string> downloaded;
    bool refused;
    std::string text;  // remote and local
    std::string headline;
    std::string middle;  // of the refusal's detail
};

const std::string kConnectDetail =
    "Settings \u203a Vantorel. Any OpenAI-compatible endpoint works: your own server, a gateway, "
    "or a cloud key. It uses no memory on this computer.";
const std::string kDownloadDetail =
    "Settings \u203a LLM & Models, under MLX Models. About 17 GB to download and roughly 20 GB of "
    "memory while it runs, so it needs a computer with room for it. Nothing is fetched until you "
    "press it.";

// Builds the whole refusal around the one phrase that varies. The phrase starts a sentence and is
// followed by a comma, so it is passed capitalised and without a full stop: "No model is selected"
// gives "... in this app. No model is selected, and a chat model ...".
std::string refusalDetail(const std::string& middle) {
    return "Vantorel drives every tool and every undoable action in this app. " + middle +
           ", and a chat model handed that surface invents tool names instead of running them "
           "\u2014 so the Studio would look broken rather than tell you why. Either route below "
           "fixes it.";
}

TEST(PageRouteCard, EachRouteReadsAsTheRouterDecides) {
    const std::string headline = "Vantorel cannot operate the Studio";
    // A complete endpoint wins over everything, then the chat provider decides. With a local
    // provider the operator model is used if it is cached, even when a chat-only model is
    // selected. A cloud provider without its key is refused although the operator model is cached,
    // so there is no fallback from cloud to local. A model of blanks only counts as unset.
    // Refusals shorten the id to the part after the last slash, while an accepted cloud route
    // shows it whole.
    const RouteCase cases[] = {
        {"the assistant's endpoint, whatever the chat provider",
         "http://127.0.0.1:9/v1",
         "tool-model",
         LLMProvider::openrouter,
         "anthropic/claude-3.5-haiku",
         "",
         {},
         false,
         "Runs on tool-model, from Settings \u203a Vantorel. It uses no memory on this computer."},
        {"a cloud provider with its key",
         nullptr,
         nullptr,
         LLMProvider::openrouter,
         "anthropic/claude-3.5-haiku",
         "sk-or",
         {},
         false,
         "Runs on anthropic/claude-3.5-haiku, from Settings \u203a LLM & Models. It uses no memory "
         "on this computer."},
        {"the same with an empty model",
         nullptr,
         nullptr,
         LLMProvider::openrouter,
         "",
         "sk-or",
         {},
         false,
         "Runs on the configured endpoint, from Settings \u203a LLM & Models. It uses no memory on "
         "this computer."},
        {"the operator model downloaded",
         nullptr,
         nullptr,
         LLMProvider::mlxLocal,
         kQwen30.c_str(),
         "",
         {kQwen30},
         false,
         "Runs on Qwen3-30B-A3B-Instruct-2507-4bit on this computer. It needs roughly 20 GB of "
         "memory while it is loaded."},
        {"a chat-only model with the operator model downloaded",
         nullptr,
         nullptr,
         LLMProvider::mlxLocal,
         kLlama3B.c_str(),
         "",
         {kQwen30, kLlama3B},
         false,
         "Runs on Qwen3-30B-A3B-Instruct-2507-4bit on this computer. It needs roughly 20 GB of "
         "memory while it is loaded."},
        {"nothing usable",
         nullptr,
         nullptr,
         LLMProvider::mlxLocal,
         kLlama3B.c_str(),
         "",
         {kLlama3B},
         true,
         "",
         headline,
         "Llama-3.2-3B-Instruct-4bit is a chat model"},
        {"a cloud provider without its key",
         nullptr,
         nullptr,
         LLMProvider::openrouter,
         "anthropic/claude-3.5-haiku",
         "",
         {kQwen30},
         true,
         "",
         headline,
         "claude-3.5-haiku is a chat model"},
        {"an endpoint half set counts as none",
         "http://127.0.0.1:9/v1",
         " \t",
         LLMProvider::mlxLocal,
         "",
         "",
         {},
         true,
         "",
         headline,
         "No model is selected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageRig rig;
        // With nullptr the key is left out altogether, which is a different state from storing an
        // empty or blank value.
        if (c.endpoint) rig.store.store("vantorel.endpoint", c.endpoint);
        if (c.model) rig.store.store("vantorel.model", c.model);
        for (const auto& id : c.downloaded)
            rig.store.download(id);
        rig.settings->setOpenrouterAPIKey(c.openrouterKey);
        rig.settings->setPrimaryProvider(c.provider);
        rig.settings->setPrimaryModel(c.chatModel);
        // A redraw: folders made behind the store's back are looked for again.
        rig.page->route()->refreshRoute();
        const auto& face = rig.page->route()->routeFace();
        EXPECT_EQ(rig.page->route()->routeRefused(), c.refused);
        EXPECT_EQ(lm(rig.page->route()->routeText()), c.text);
        EXPECT_EQ(lm(rig.page->route()->routeHeadline()), c.headline);
        // A usable route has nothing to offer, and the refusal texts checked below do not apply to
        // it.
        if (!c.refused) {
            EXPECT_TRUE(face.offers.isEmpty());
            continue;
        }
        EXPECT_EQ(lm(rig.page->route()->routeDetail()), refusalDetail(c.middle));
        const QVariantList offers = rig.page->route()->routeOffers();
        // The offers are indexed next, so a wrong number must stop the test here. Their order is
        // part of the expectation: the remote endpoint first, the download second.
        ASSERT_EQ(offers.size(), 2);
        EXPECT_EQ(lm(offers[0].toMap()["title"].toString()), "Connect a remote endpoint");
        EXPECT_EQ(lm(offers[0].toMap()["detail"].toString()), kConnectDetail);
        EXPECT_EQ(lm(offers[1].toMap()["title"].toString()), "Download Qwen3 30B A3B");
        EXPECT_EQ(lm(offers[1].toMap()["detail"].toString()), kDownloadDetail);
    }
}

// The card reads again when the store, the download manager or the
// assistant's keys change, each on its own signal.
TEST(PageRouteCard, TheCardFollowsEachOfItsThreeSources) {
    PageRig rig("on download_mlx_model result {\"status\":\"done\"}\n");
    rig.settings->setPrimaryProvider(LLMProvider::mlxLocal);
    rig.settings->setPrimaryModel(QString::fromStdString(kLlama3B));
    ASSERT_TRUE(rig.page->route()->routeRefused());
    QSignalSpy changed(rig.page->route(),
                       &velkor::settings::ai::VantorelRouteCardPresenter::routeChanged);

    // The download manager: a finished download, its folder now in the cache.
    rig.connect();
    rig.page->mlx()->downloadMLXModel(QString::fromStdString(kQwen30));
    // The folder is made before the wait lets the answer in. The card looks in the cache when the
    // manager reports the end, and without the folder it would still find no usable model.
    rig.store.download(kQwen30);
    ASSERT_TRUE(wait_until([&] { return !rig.page->route()->routeRefused(); }));
    EXPECT_EQ(
        lm(rig.page->route()->routeText()),
        "Runs on Qwen3-30B-A3B-Instruct-2507-4bit on this computer. It needs roughly 20 GB of "
        "memory while it is loaded.");

    // The store: a cloud provider with its key.
    rig.settings->setAnthropicAPIKey("sk-ant");
    // The local operator model stays cached, yet the card must switch to the cloud model, since
    // the selected provider decides. No wait is needed: the text is right as soon as the setters
    // return.
    rig.settings->setPrimaryProvider(LLMProvider::anthropic);
    rig.settings->setPrimaryModel("claude-3-5-haiku-20241022");
    EXPECT_EQ(lm(rig.page->route()->routeText()),
              "Runs on claude-3-5-haiku-20241022, from Settings \u203a LLM & Models. It uses no "
              "memory on this computer.");

    // The assistant's keys in the user defaults.
    rig.store.store("vantorel.endpoint", "http://127.0.0.1:9/v1");
    // With the first key alone the endpoint is only half set and counts as none; the second
    // completes it, and it then takes precedence over the cloud provider.
    rig.store.store("vantorel.model", "op");
    EXPECT_EQ(lm(rig.page->route()->routeText()),
              "Runs on op, from Settings \u203a Vantorel. It uses no memory on this computer.");
    // The count so far is taken as the baseline, because the steps above may signal any number of
    // times.
    const int seen = changed.count();
    // A key the card does not read, and a store field that moves nothing.
    rig.store.store("velkor_other", 1);
    rig.settings->setGeminiModel("gemini-pro");
    // Neither change affects what the card shows, so it must stay quiet: the first key is not one
    // of the assistant's, and the Gemini model is not in use while the endpoint decides the route.
    EXPECT_EQ(changed.count(), seen);
}

}  // namespace
}  // namespace ai_settings_page_test

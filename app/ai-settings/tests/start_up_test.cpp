// The start-up configuration and the two detections over temporary resource
// and home folders.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <filesystem>

#include "settings_rig.hpp"

namespace ai_settings_test {
namespace {

// Runs the settings store's start-up configuration and its two detection calls against temporary
// resource and home folders, and checks what the store chose, what it logged and what it saved.
// Each test lays out files, stored settings and environment entries in a rig. It then calls
// start(), which reopens the INI file and builds a store that loads at once, so all preparation
// must come before that call. Results are read from the store, the captured log, the INI file and
// MLX_MODELS_PATH. That last one belongs to the whole process, so the rig clears it before and
// after its life.
const QString kGptOss = "mlx-community/gpt-oss-20b-MXFP4-Q8";
const QString kMicro = "mlx-community/granite-4.0-h-micro-4bit";
const QString kQwen30 = QString::fromStdString(kOperatorModel);

// Creates the parent folders first, since opening a file for writing does not create them. With
// the default content the file is zero bytes long, which is enough wherever only its name matters.
// A failed ASSERT_TRUE returns from this helper alone, so the calling test records the failure and
// goes on.
void put(const QString& path, const QByteArray& content = {}) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Also succeeds when the folder is already there. As in put(), a failed assertion leaves only this
// helper.
void folder(const QString& path) {
    ASSERT_TRUE(QDir().mkpath(path));
}

// A start with the configuration running over its own resource and home folders.
struct StartUpRig : SettingsRig {
    // The folder exists from the start, but the store learns of it only once a test assigns res to
    // resources.
    QTemporaryDir resourceDir;
    // Members are initialised in the order they are declared, so this must stay below resourceDir.
    // The home folder belongs to the base, which is complete by the time homePath reads it.
    QString res = resourceDir.path();
    QString homePath = home.path();

    // Clearing holdStartUp stops world() from adding an empty LLM_PROVIDER, which would keep the
    // configuration from running. The migration markers go into the INI file, where start() finds
    // them after reopening it, so a migration cannot change the models a test expects.
    StartUpRig() {
        holdStartUp = false;
        markMigrated();
        qunsetenv("MLX_MODELS_PATH");
    }
    // A detected models folder is published in the process environment, which outlives the rig.
    // Left set, it would break the next test that expects the variable to be absent.
    ~StartUpRig() { qunsetenv("MLX_MODELS_PATH"); }

    // Takes its argument by value because replace() edits the string in place. Text without a
    // placeholder comes back unchanged, so an empty expected path stays empty.
    QString expand(QString s) const { return s.replace("$RES", res).replace("$HOME", homePath); }
    // The start-up configuration's lines: the log without the load's own.
    std::vector<std::string> startUpLines() const {
        std::vector<std::string> out;
        // Comparing find() with 0 drops a line only when it begins with the prefix. The same words
        // further along in a line would not remove it. The line about using stored provider
        // settings is kept, and the table expects it.
        for (const auto& l : lines)
            if (l.find("[LLMSettings] Migration ") != 0 &&
                l.find("[LLMSettings] Using provider from environment") != 0)
                out.push_back(l);
        return out;
    }
};

// One row of the table. The temporary paths are known only at run time, so aceStepPath, modelsPath
// and lines may hold $RES and $HOME, which the loop expands. The two model names are compared as
// written.
struct StartUpCase {
    const char* name;
    bool resources;  // whether the application has its resource folder
    // Runs after resources is set and before the store is made, so it can still override anything
    // the load reads.
    std::function<void(StartUpRig&)> setup;
    LLMProvider provider;
    QString primaryModel;
    QString mlxModel;
    QString aceStepPath;
    // An empty optional means the variable must not be set at all, which differs from being set to
    // an empty string.
    std::optional<QString> modelsPath;  // MLX_MODELS_PATH afterwards
    // The complete start-up log in order, not a selection from it.
    std::vector<QString> lines;
    // Further checks of what was stored, before the next start.
    std::function<void(StartUpRig&)> stored = {};
};

// The expected lines show the order of the search: the bundled model first, then ACE-Step, then
// the OpenRouter default. A bundled model ends the search, so those rows have no ACE-Step line. An
// empty resource folder fails both searches and logs noModels, noAce and openRouter in turn.
TEST(StartUp, DetectionAndFirstStartTable) {
    const QString none = "[LLMSettings] Could not find app bundle resource path";
    const QString noModels = "[LLMSettings] No bundled MLX models found";
    const QString noAce = "[LLMSettings] ACE-Step not found in bundle or common locations";
    const QString openRouter = "[LLMSettings] No local models found, defaulting to OpenRouter";
    const QString bundled = "[LLMSettings] Auto-configured for bundled MLX model (zero setup!)";
    const QString local = "[LLMSettings] Auto-configured for local MLX models";
    const QString stored = "[LLMSettings] Using stored provider settings";
    const QString found = "[LLMSettings] \u2705 Found bundled MLX model at: $RES/mlx_models";
    const QString configuredGpt =
        "[LLMSettings] \U0001F916 Configured for bundled " + kGptOss + " - Zero setup required!";
    const QString configuredMicro =
        "[LLMSettings] \U0001F916 Configured for bundled " + kMicro + " - Zero setup required!";
    const QString haiku = "anthropic/claude-3.5-haiku";
    // The rig reports 48 GiB of memory unless a row changes it, which is why rows without a
    // bundled model expect kQwen30 as the local model even when a cloud provider is primary.
    const StartUpCase cases[] = {
        {"a first start with nothing local: OpenRouter",
         false,
         [](StartUpRig&) {},
         LLMProvider::openrouter,
         haiku,
         kQwen30,
         "",
         std::nullopt,
         {none, noAce, openRouter},
         [](StartUpRig& r) {
             // Reads the stored values directly, so this checks the save itself and not a default
             // that a later load might fill in.
             EXPECT_EQ(r.defaults->stringValue("velkor_primary_provider"), "openrouter");
             EXPECT_EQ(r.defaults->stringValue("velkor_primary_model"),
                       "anthropic/claude-3.5-haiku");
         }},
        {"an empty resource folder",
         true,
         [](StartUpRig&) {},
         LLMProvider::openrouter,
         haiku,
         kQwen30,
         "",
         std::nullopt,
         {noModels, noAce, openRouter}},
        {"only a text file is no model",
         true,
         [](StartUpRig& r) { put(r.res + "/mlx_models/README.md", "weights elsewhere"); },
         LLMProvider::openrouter,
         haiku,
         kQwen30,
         "",
         std::nullopt,
         {"[LLMSettings] MLX models directory exists but contains no model files", noAce,
          openRouter}},
        {"a dangling link is no models folder",
         true,
         [](StartUpRig& r) {
             // The link itself exists but its target was never created. The expected line is the
             // one for no models at all, not the one for a directory without model files.
             std::filesystem::create_symlink((r.res + "/gone").toStdString(),
                                             (r.res + "/mlx_models").toStdString());
         },
         LLMProvider::openrouter,
         haiku,
         kQwen30,
         "",
         std::nullopt,
         {noModels, noAce, openRouter}},
        {"only config.json is a model: GPT-OSS by default",
         true,
         [](StartUpRig& r) { put(r.res + "/mlx_models/config.json", "{}"); },
         LLMProvider::mlxLocal,
         kGptOss,
         kGptOss,
         "",
         "$RES/mlx_models",
         {found, configuredGpt, bundled}},
        {"a hidden weights file counts",
         true,
         [](StartUpRig& r) { put(r.res + "/mlx_models/.w.npz"); },
         LLMProvider::mlxLocal,
         kGptOss,
         kGptOss,
         "",
         "$RES/mlx_models",
         {found, configuredGpt, bundled}},
        {"MODEL_INFO.txt naming both models gives Granite",
         true,
         [](StartUpRig& r) {
             // An empty file will do, because the name marks it as a model. The info text names
             // both models, with GPT-OSS first, so the Granite result shows that position in the
             // text does not decide.
             put(r.res + "/mlx_models/model.safetensors");
             put(r.res + "/mlx_models/MODEL_INFO.txt",
                 "Shipped: GPT-OSS-20B (best) and Granite 4.0 H-Micro (fast)\n");
         },
         LLMProvider::mlxLocal,
         kMicro,
         kMicro,
         "",
         "$RES/mlx_models",
         {found, "[LLMSettings] Detected bundled model: Granite 4.0 H-Micro (fast!)",
          configuredMicro, bundled}},
        {"MODEL_INFO.txt naming GPT-OSS",
         true,
         [](StartUpRig& r) {
             put(r.res + "/mlx_models/weights.npz");
             // Written in lower case, unlike the row above. GPT-OSS is also the default, so only
             // the "Detected bundled model" line tells a match from a fallback.
             put(r.res + "/mlx_models/MODEL_INFO.txt", "gpt-oss-20b, MXFP4");
         },
         LLMProvider::mlxLocal,
         kGptOss,
         kGptOss,
         "",
         "$RES/mlx_models",
         {found, "[LLMSettings] Detected bundled model: GPT-OSS-20B (best quality)", configuredGpt,
          bundled}},
        {"a MODEL_INFO.txt that is no text keeps the default silently",
         true,
         [](StartUpRig& r) {
             put(r.res + "/mlx_models/config.json");
             // The last two bytes are not valid UTF-8. The Granite name in front of them is
             // readable, so a lenient decoder would pick Granite; the row expects the default and
             // no "Detected" line.
             put(r.res + "/mlx_models/MODEL_INFO.txt", "granite-4.0-h-micro \xff\xfe");
         },
         LLMProvider::mlxLocal,
         kGptOss,
         kGptOss,
         "",
         "$RES/mlx_models",
         {found, configuredGpt, bundled}},
        {"a MODEL_INFO.txt that is a folder keeps the default silently",
         true,
         [](StartUpRig& r) {
             put(r.res + "/mlx_models/config.json");
             // The name exists but cannot be read as a file, and the expected log is the same as
             // when there is no info file.
             folder(r.res + "/mlx_models/MODEL_INFO.txt");
         },
         LLMProvider::mlxLocal,
         kGptOss,
         kGptOss,
         "",
         "$RES/mlx_models",
         {found, configuredGpt, bundled}},
        {"a local model stored earlier is kept and made the primary",
         true,
         [](StartUpRig& r) {
             put(r.res + "/mlx_models/config.json");
             put(r.res + "/mlx_models/MODEL_INFO.txt", "granite-4.0-h-micro");
             // The shipped Granite is still detected and logged as configured, yet both model
             // fields must show this stored name. The log alone therefore does not tell which
             // model is in use.
             r.store("velkor_mlx_model", "mlx-community/Qwen3.5-9B-4bit");
         },
         LLMProvider::mlxLocal,
         "mlx-community/Qwen3.5-9B-4bit",
         "mlx-community/Qwen3.5-9B-4bit",
         "",
         "$RES/mlx_models",
         {found, "[LLMSettings] Detected bundled model: Granite 4.0 H-Micro (fast!)",
          configuredMicro, bundled}},
        {"a local model named by the environment is kept",
         true,
         [](StartUpRig& r) {
             put(r.res + "/mlx_models/config.json");
             // Only the environment names this model; nothing is stored under velkor_mlx_model. It
             // still wins over the bundled default.
             r.env["MLX_MODEL"] = "mlx-community/Qwen3.5-4B-4bit";
         },
         LLMProvider::mlxLocal,
         "mlx-community/Qwen3.5-4B-4bit",
         "mlx-community/Qwen3.5-4B-4bit",
         "",
         "$RES/mlx_models",
         {found, configuredGpt, bundled}},
        {"a models folder that is a file cannot be listed",
         true,
         [](StartUpRig& r) { put(r.res + "/mlx_models", "not a folder"); },
         LLMProvider::openrouter,
         haiku,
         kQwen30,
         "",
         std::nullopt,
         {"[LLMSettings] Error checking bundled MLX models: cannot list $RES/mlx_models: Not a "
          "directory",
          noAce, openRouter}},
        {"ACE-Step-1.5 before ACE-Step",
         false,
         [](StartUpRig& r) {
             // Both folders hold a marker and would qualify alone, so the result depends only on
             // the order of the search.
             folder(r.homePath + "/ACE-Step-1.5/vae");
             folder(r.homePath + "/ACE-Step/checkpoints");
         },
         LLMProvider::mlxLocal,
         kQwen30,
         kQwen30,
         "$HOME/ACE-Step-1.5",
         std::nullopt,
         {none, "[LLMSettings] Found external ACE-Step at: $HOME/ACE-Step-1.5", local}},
        {"a folder without a marker does not qualify",
         false,
         [](StartUpRig& r) {
             // This folder comes earlier in the search but holds only a README, so the search has
             // to pass over it and go on to the next candidate.
             put(r.homePath + "/ACE-Step-1.5/README.md");
             folder(r.homePath + "/ACE-Step/acestep-v15-turbo");
         },
         LLMProvider::mlxLocal,
         kQwen30,
         kQwen30,
         "$HOME/ACE-Step",
         std::nullopt,
         {none, "[LLMSettings] Found external ACE-Step at: $HOME/ACE-Step", local}},
        {".venv/bin/python alone qualifies",
         false,
         [](StartUpRig& r) { put(r.homePath + "/ACE-Step-1.5/.venv/bin/python"); },
         LLMProvider::mlxLocal,
         kQwen30,
         kQwen30,
         "$HOME/ACE-Step-1.5",
         std::nullopt,
         {none, "[LLMSettings] Found external ACE-Step at: $HOME/ACE-Step-1.5", local}},
        {"Projects before Developer",
         false,
         [](StartUpRig& r) {
             // Both installations qualify, which leaves the order of the parent folders to decide.
             folder(r.homePath + "/Projects/ACE-Step-1.5/checkpoints");
             folder(r.homePath + "/Developer/ACE-Step-1.5/vae");
         },
         LLMProvider::mlxLocal,
         kQwen30,
         kQwen30,
         "$HOME/Projects/ACE-Step-1.5",
         std::nullopt,
         {none, "[LLMSettings] Found external ACE-Step at: $HOME/Projects/ACE-Step-1.5", local}},
        {"Developer last",
         false,
         [](StartUpRig& r) { folder(r.homePath + "/Developer/ACE-Step-1.5/acestep-v15-turbo"); },
         LLMProvider::mlxLocal,
         kQwen30,
         kQwen30,
         "$HOME/Developer/ACE-Step-1.5",
         std::nullopt,
         {none, "[LLMSettings] Found external ACE-Step at: $HOME/Developer/ACE-Step-1.5", local}},
        {"the packaged installation before both",
         true,
         [](StartUpRig& r) {
             // All three candidates qualify, so the row fails if either home folder is tried
             // before the packaged one.
             folder(r.res + "/ACE-Step/checkpoints");
             folder(r.homePath + "/ACE-Step-1.5/vae");
             folder(r.homePath + "/ACE-Step/vae");
         },
         LLMProvider::mlxLocal,
         kQwen30,
         kQwen30,
         "$RES/ACE-Step",
         std::nullopt,
         {noModels, "[LLMSettings] \u2705 Found BUNDLED ACE-Step at: $RES/ACE-Step", local}},
        {"a packaged ACE-Step without checkpoints is no installation",
         true,
         [](StartUpRig& r) {
             // The vae folder is enough for the copy in the home folder, as the next line relies
             // on, but a packaged copy needs checkpoints.
             folder(r.res + "/ACE-Step/vae");
             folder(r.homePath + "/ACE-Step/vae");
         },
         LLMProvider::mlxLocal,
         kQwen30,
         kQwen30,
         "$HOME/ACE-Step",
         std::nullopt,
         {noModels, "[LLMSettings] Found external ACE-Step at: $HOME/ACE-Step", local}},
        {"the smaller machine gets the smaller local model",
         false,
         [](StartUpRig& r) {
             // One byte less than 24 GiB, or 25769803775 bytes. That gives kMicro, where the rig's
             // usual 48 GiB gives kQwen30.
             r.memory = k24GiB - 1;
             folder(r.homePath + "/ACE-Step/vae");
         },
         LLMProvider::mlxLocal,
         kMicro,
         kMicro,
         "$HOME/ACE-Step",
         std::nullopt,
         {none, "[LLMSettings] Found external ACE-Step at: $HOME/ACE-Step", local}},
        // A choice the user saved stays; what was found is still recorded.
        {"a stored cloud provider and ACE-Step on disk",
         false,
         [](StartUpRig& r) {
             // The provider and model must stay as saved although the log also says local models
             // were configured. The ACE-Step path is recorded all the same.
             r.store("velkor_primary_provider", "anthropic");
             r.store("velkor_primary_model", "claude-3-5-sonnet-20241022");
             folder(r.homePath + "/ACE-Step-1.5/vae");
         },
         LLMProvider::anthropic,
         "claude-3-5-sonnet-20241022",
         kQwen30,
         "$HOME/ACE-Step-1.5",
         std::nullopt,
         {none, "[LLMSettings] Found external ACE-Step at: $HOME/ACE-Step-1.5", local, stored}},
        {"a stored cloud provider and a shipped model",
         true,
         [](StartUpRig& r) {
             // No model is stored beside the provider, so the primary model comes out as
             // gpt-4o-mini. The shipped model sets MLX_MODELS_PATH but does not replace the local
             // model, which stays kQwen30.
             r.store("velkor_primary_provider", "openai");
             put(r.res + "/mlx_models/config.json");
         },
         LLMProvider::openai,
         "gpt-4o-mini",
         kQwen30,
         "",
         "$RES/mlx_models",
         {found, configuredGpt, bundled, stored}},
        {"a stored provider with nothing local",
         true,
         [](StartUpRig& r) { r.store("velkor_primary_provider", "deepseek"); },
         LLMProvider::deepseek,
         "deepseek-chat",
         kQwen30,
         "",
         std::nullopt,
         {noModels, noAce, stored}},
    };
    // Every row gets a rig of its own, so files, settings and log lines cannot carry over. The
    // trace puts the row's name into any failure message.
    for (const StartUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartUpRig rig;
        // Without this the store is given no resource folder, and the log begins with the line
        // about the missing bundle path.
        if (c.resources) rig.resources = rig.res;
        c.setup(rig);
        auto s = rig.start();
        EXPECT_EQ(s->primaryProvider(), c.provider);
        EXPECT_EQ(s->primaryModel(), c.primaryModel);
        EXPECT_EQ(s->mlxModel(), c.mlxModel);
        EXPECT_EQ(s->aceStepPath(), rig.expand(c.aceStepPath));
        // The variable is read from the real process environment, not from the rig's env map,
        // because that is where the store puts it.
        if (c.modelsPath)
            EXPECT_EQ(qgetenv("MLX_MODELS_PATH"), rig.expand(*c.modelsPath).toUtf8());
        else
            EXPECT_FALSE(qEnvironmentVariableIsSet("MLX_MODELS_PATH"));
        std::vector<std::string> expected;
        for (const QString& l : c.lines)
            expected.push_back(rig.expand(l).toStdString());
        // Comparing whole vectors makes an extra, missing or reordered line fail the row.
        EXPECT_EQ(rig.startUpLines(), expected);
        // An empty std::function tests false, and calling one would throw, so rows without further
        // checks skip this.
        if (c.stored) c.stored(rig);
        // What the configuration chose was saved: the next start reads it back.
        auto again = rig.start();
        // The second start() replaced the defaults object that s was built over, so from here on
        // only the new store is read.
        EXPECT_EQ(again->primaryProvider(), c.provider);
        EXPECT_EQ(again->primaryModel(), c.primaryModel);
        EXPECT_EQ(again->aceStepPath(), rig.expand(c.aceStepPath));
    }
}

// The presence of LLM_PROVIDER is what holds detection off, not whether its value is valid. The
// three values are an empty one, an unknown one and a real provider, and none of them may change
// the file.
TEST(StartUp, AProviderNamedByTheEnvironmentRunsNoDetectionAndWritesNothing) {
    for (const char* value : {"", "no-such-provider", "openrouter"}) {
        SCOPED_TRACE(value);
        StartUpRig rig;
        rig.resources = rig.res;
        // A shipped model and both kinds of ACE-Step are in place, so an empty log means detection
        // did not run, not that it found nothing.
        put(rig.res + "/mlx_models/config.json");
        folder(rig.res + "/ACE-Step/checkpoints");
        folder(rig.homePath + "/ACE-Step-1.5/vae");
        rig.env["LLM_PROVIDER"] = value;
        rig.store("velkor_primary_provider", "gemini");
        // iniBytes() syncs first, so the markers and the stored provider are already in these
        // bytes and cannot show up later as a difference.
        const QByteArray before = rig.iniBytes();
        auto s = rig.start();
        EXPECT_EQ(rig.iniBytes(), before);
        EXPECT_EQ(rig.startUpLines(), std::vector<std::string>{});
        EXPECT_FALSE(qEnvironmentVariableIsSet("MLX_MODELS_PATH"));
        EXPECT_EQ(s->aceStepPath(), "");
        // A valid name wins for this run without being saved. The empty and the unknown name fall
        // back to the stored gemini.
        EXPECT_EQ(s->primaryProvider(), std::string(value) == "openrouter" ? LLMProvider::openrouter
                                                                           : LLMProvider::gemini);
    }
}

// At start-up a saved cloud provider survives a detection. Called on demand, a successful
// detection replaces it, while a failed one must leave the store and the file as they were.
TEST(StartUp, OnDemandDetectionTakesTheChoiceOverAndAFailedOneChangesNothing) {
    StartUpRig rig;
    rig.store("velkor_primary_provider", "anthropic");
    auto s = rig.start();
    ASSERT_EQ(s->primaryProvider(), LLMProvider::anthropic);

    // Nothing to find: false, and neither the store nor the file changes.
    rig.lines.clear();
    const QByteArray before = rig.iniBytes();
    // The order of these two calls fixes the order of the two log lines expected below.
    EXPECT_FALSE(s->autoDetectACEStep());
    EXPECT_FALSE(s->autoDetectBundledMLXModel());
    EXPECT_EQ(rig.iniBytes(), before);
    EXPECT_EQ(s->primaryProvider(), LLMProvider::anthropic);
    // Reads the raw log, since no load has happened since it was cleared and there is nothing to
    // filter out.
    EXPECT_EQ(rig.lines, (std::vector<std::string>{
                             "[LLMSettings] ACE-Step not found in bundle or common locations",
                             "[LLMSettings] Could not find app bundle resource path"}));

    // The settings page and the setup wizard ask on purpose: the full effect.
    folder(rig.homePath + "/ACE-Step/checkpoints");
    // The folder was made after the store, so the search has to look at the disk at the time of
    // the call.
    EXPECT_TRUE(s->autoDetectACEStep());
    EXPECT_EQ(s->primaryProvider(), LLMProvider::mlxLocal);
    EXPECT_EQ(s->primaryModel(), kQwen30);
    EXPECT_EQ(s->aceStepPath(), rig.homePath + "/ACE-Step");
    // Read from the defaults rather than from the store, to show that the new choice was saved and
    // not just held in memory.
    EXPECT_EQ(rig.defaults->stringValue("velkor_primary_provider"), "mlx_local");

    // The world's resourceFolder callback reads this member on each call, so the existing store
    // sees the change without a new start.
    rig.resources = rig.res;
    put(rig.res + "/mlx_models/a.safetensors");
    EXPECT_TRUE(s->autoDetectBundledMLXModel());
    // The local model was stored by the save above, so it stays.
    EXPECT_EQ(s->mlxModel(), kQwen30);
    // The folder is published even though the stored model name was kept.
    EXPECT_EQ(qgetenv("MLX_MODELS_PATH"), (rig.res + "/mlx_models").toUtf8());
}

// Root, or a process with the capability to override file modes, reads any
// file and lists any folder: asked of the system, not of the user id, since
// the test command runs these as root with that capability dropped.
bool readsAnyFile() {
    QTemporaryDir dir;
    const QString probe = dir.path() + "/probe";
    put(probe, "x");
    // Done after writing, with every mode bit removed. If the open below still succeeds, file
    // modes do not bind this process and the tests that rely on them are skipped.
    std::filesystem::permissions(probe.toStdString(), std::filesystem::perms::none);
    QFile f(probe);
    return f.open(QIODevice::ReadOnly);
}

TEST(StartUp, AnUnreadableModelsFolderLogsTheListingError) {
    if (readsAnyFile()) GTEST_SKIP() << "this process lists any folder";
    StartUpRig rig;
    rig.resources = rig.res;
    put(rig.res + "/mlx_models/config.json");
    const std::string models = (rig.res + "/mlx_models").toStdString();
    // The model file has to be written first, because nothing can be created in the folder once
    // its permissions are gone.
    std::filesystem::permissions(models, std::filesystem::perms::none);
    auto s = rig.start();
    const std::string error = "[LLMSettings] Error checking bundled MLX models: cannot list " +
                              models + ": Permission denied";
    // Only the first line is compared, as the search goes on to ACE-Step and the OpenRouter
    // default after the listing error.
    EXPECT_EQ(rig.startUpLines().at(0), error);
    EXPECT_EQ(s->primaryProvider(), LLMProvider::openrouter);
    EXPECT_FALSE(qEnvironmentVariableIsSet("MLX_MODELS_PATH"));
    // Asked on demand: false, the same line, and the store and the file untouched.
    rig.lines.clear();
    const QByteArray before = rig.iniBytes();
    EXPECT_FALSE(s->autoDetectBundledMLXModel());
    // Restored as soon as the last detection has run, so that the temporary folder can be emptied
    // and removed when the rig ends.
    std::filesystem::permissions(models, std::filesystem::perms::owner_all);
    EXPECT_EQ(rig.lines, std::vector<std::string>{error});
    EXPECT_EQ(s->primaryProvider(), LLMProvider::openrouter);
    EXPECT_EQ(rig.iniBytes(), before);
    EXPECT_FALSE(qEnvironmentVariableIsSet("MLX_MODELS_PATH"));
}

// The info file names Granite, so getting GPT-OSS shows that its text was not used. Only the file
// loses its permissions; its folder stays accessible, so cleanup needs no restoring step.
TEST(StartUp, AnUnreadableModelInfoKeepsTheDefault) {
    if (readsAnyFile()) GTEST_SKIP() << "this process reads any file";
    StartUpRig rig;
    rig.resources = rig.res;
    put(rig.res + "/mlx_models/config.json");
    put(rig.res + "/mlx_models/MODEL_INFO.txt", "granite-4.0-h-micro");
    const std::string info = (rig.res + "/mlx_models/MODEL_INFO.txt").toStdString();
    std::filesystem::permissions(info, std::filesystem::perms::none);
    auto s = rig.start();
    EXPECT_EQ(s->mlxModel(), kGptOss);
}

}  // namespace
}  // namespace ai_settings_test

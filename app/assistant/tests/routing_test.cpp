// The operator model routing over a temporary home whose hub cache holds
// the model folders each case makes: the decision, its words, the inputs of
// an agent, and the file checks each computation costs.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "assistant_test_support.hpp"
#include "velkor/library/file_existence_probe.hpp"
#include "velkor/assistant/copilot_backend.hpp"
#include "velkor/assistant/vantorel_routing.hpp"

namespace velkor::assistant {
namespace {

using namespace testing;
using ai_settings::LLMProviderSettings;
using Route = VantorelOperatorRoute;
using Source = VantorelRouteSource;
namespace Inventory = VantorelLocalModelInventory;

// Exercises the router in its two steps: inputs() collects the provider, the chat model, the
// assistant's endpoint state and the downloaded models, and route() turns them into a remote,
// local or refused route with its summary. Model folders are made under a temporary home that is
// passed in as a path. The cost of collecting is measured as the difference between two readings
// of a shared probe counter, so the first reading has to come after the folders are made and right
// before inputs() is called.
const std::string kOperator(VantorelCapabilities::kDefaultOperatorModel);
// Classed as chat-only, so it can be selected and present on disk without ever giving a local
// route in these cases.
const std::string kChatOnly = "mlx-community/Llama-3.2-3B-Instruct-4bit";

// GoogleTest builds a new fixture for each test, so the home and the settings start fresh there,
// but the rows of one table share them.
class Routing : public AssistantEnv {
  protected:
    // A model folder (or, with `asFile`, a plain file) in the home's hub cache.
    void download(const std::string& id, bool asFile = false) {
        const QString path = Inventory::cachePath(id, home.path());
        // The parent folders are made first because opening a QFile for writing does not create
        // them.
        QDir().mkpath(QFileInfo(path).path());
        if (asFile) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        } else {
            // The folder stays empty: the inventory goes by the path's existence, not by its
            // contents.
            ASSERT_TRUE(QDir().mkpath(path));
        }
    }
    // Clears the downloads but keeps the home itself, so one test can go through several sets of
    // downloads.
    void wipe() { QDir(home.path() + "/.cache").removeRecursively(); }
    // The counter belongs to a shared probe and is not reset here, so only differences between
    // readings mean anything.
    uint64_t checks() const { return library::FileExistenceProbe::shared().count(); }

    QTemporaryDir home;
    LLMProviderSettings settings;
};

TEST_F(Routing, CachePathAndInventory) {
    // The slash in the model id becomes "--" and the folder gets the prefix "models--". The path
    // "/h" need not exist, as nothing is looked up here.
    EXPECT_EQ(Inventory::cachePath(kOperator, "/h"),
              "/h/.cache/huggingface/hub/models--mlx-community--Qwen3-30B-A3B-Instruct-2507-4bit");
    EXPECT_FALSE(Inventory::isDownloaded(kOperator, home.path()));
    download(kOperator, true);  // a file counts as much as a folder
    EXPECT_TRUE(Inventory::isDownloaded(kOperator, home.path()));
    download(kChatOnly);
    // The selected id is trimmed before the lookup, and the operator is reported although it was
    // not the one asked about.
    EXPECT_EQ(Inventory::routableDownloads("  " + kChatOnly + "\n", home.path()),
              (std::set<std::string>{kOperator, kChatOnly}));
    EXPECT_EQ(Inventory::routableDownloads("", home.path()), (std::set<std::string>{kOperator}));
    // A selected model with no folder is left out, while the operator stays in the set.
    EXPECT_EQ(Inventory::routableDownloads("not/there", home.path()),
              (std::set<std::string>{kOperator}));
    // The capability lookup trims too; otherwise a pasted id with a stray newline would no longer
    // count as the operator.
    EXPECT_EQ(VantorelCapabilities::capability(" " + kOperator + "\n"),
              VantorelCapabilities::Capability::operatesTheApp);
    EXPECT_EQ(VantorelCapabilities::capability(kChatOnly),
              VantorelCapabilities::Capability::chatOnly);
}

// Each row sets up settings and downloads, then checks the route, its summary and the number of
// file checks. The assistant's own endpoint comes first, then a usable remote chat provider, then
// a downloaded operator model under the local provider; anything else is refused.
TEST_F(Routing, DecisionTable) {
    struct Row {
        const char* name;
        LLMProvider provider;
        std::string chatModel;
        std::string endpointURL;
        // Passed straight to inputs() as a flag, together with the fixed model name "gpt-op"; no
        // endpoint is stored for these rows.
        bool copilotConfigured;
        std::vector<std::string> downloads;
        Route route;
        std::string summary;
        // Counts the checks made by inputs() alone: one for the operator under the local provider,
        // one more for a selected model that is neither blank nor the operator, and none under the
        // other providers.
        std::size_t checks;
    };
    const std::string refusedLine = "Vantorel cannot operate the Studio";
    // Builds the expected refusal from the chat model alone and leaves the provider at its
    // default, so a matching row also shows that the wording does not depend on the provider.
    const auto refusedFor = [&](const std::string& model) {
        VantorelRoutingInputs in;
        in.chatModel = model;
        return Route::refused(VantorelRouter::refusal(in));
    };
    // The first row costs two checks even though the endpoint wins, because inputs are collected
    // before anything is decided. In the OpenRouter row the operator is on disk but does not help,
    // since downloads count only under the local provider. A URL of spaces and tabs counts as
    // none. An endpoint URL does not make the local provider remote: without the operator on disk
    // it is still refused, even if the chat-only model is there.
    const std::vector<Row> rows = {
        {"assistant endpoint wins over a bare local provider",
         LLMProvider::mlxLocal,
         kChatOnly,
         "",
         true,
         {},
         Route::remote("gpt-op", Source::copilotEndpoint()),
         "gpt-op \u2014 Settings \u203a Vantorel",
         2},
        {"assistant endpoint wins over a reachable provider",
         LLMProvider::ollama,
         "llama3",
         "http://x",
         true,
         {},
         Route::remote("gpt-op", Source::copilotEndpoint()),
         "gpt-op \u2014 Settings \u203a Vantorel",
         0},
        {"openrouter without a key",
         LLMProvider::openrouter,
         "meta-llama/llama-3.1-8b-instruct",
         "",
         false,
         {kOperator},
         refusedFor("meta-llama/llama-3.1-8b-instruct"),
         refusedLine,
         0},
        {"ollama with an endpoint URL",
         LLMProvider::ollama,
         "llama3.1",
         " http://127.0.0.1:11434 ",
         false,
         {},
         Route::remote("llama3.1", Source::chat(LLMProvider::ollama)),
         "llama3.1 \u2014 Settings \u203a LLM & Models",
         0},
        {"custom server with an endpoint URL",
         LLMProvider::customOpenAI,
         "m",
         "http://h/v1",
         false,
         {},
         Route::remote("m", Source::chat(LLMProvider::customOpenAI)),
         "m \u2014 Settings \u203a LLM & Models",
         0},
        {"LM Studio whose URL is only spaces and tabs",
         LLMProvider::lmStudio,
         "qwen",
         " \t ",
         false,
         {},
         refusedFor("qwen"),
         refusedLine,
         0},
        {"local: chat-only selected, operator downloaded",
         LLMProvider::mlxLocal,
         kChatOnly,
         "",
         false,
         {kOperator, kChatOnly},
         Route::local(kOperator),
         kOperator + " \u2014 on this computer",
         2},
        {"local: the operator selected and downloaded",
         LLMProvider::mlxLocal,
         kOperator,
         "",
         false,
         {kOperator},
         Route::local(kOperator),
         kOperator + " \u2014 on this computer",
         1},
        {"local: the operator selected with white space",
         LLMProvider::mlxLocal,
         " " + kOperator,
         "",
         false,
         {kOperator},
         Route::local(kOperator),
         kOperator + " \u2014 on this computer",
         1},
        {"local: nothing downloaded",
         LLMProvider::mlxLocal,
         kChatOnly,
         "",
         false,
         {},
         refusedFor(kChatOnly),
         refusedLine,
         2},
        {"local: only the chat-only model downloaded",
         LLMProvider::mlxLocal,
         kChatOnly,
         "",
         false,
         {kChatOnly},
         refusedFor(kChatOnly),
         refusedLine,
         2},
        {"local: no model selected",
         LLMProvider::mlxLocal,
         "  ",
         "",
         false,
         {},
         refusedFor(""),
         refusedLine,
         1},
        {"local provider with an endpoint URL still needs a download",
         LLMProvider::mlxLocal,
         kChatOnly,
         "http://127.0.0.1:8080",
         false,
         {},
         refusedFor(kChatOnly),
         refusedLine,
         2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Downloads from the row before would change both the route and the inventory, so each row
        // starts with an empty cache. The three settings below are overwritten for every row for
        // the same reason.
        wipe();
        for (const auto& d : r.downloads)
            download(d);
        settings.setPrimaryProvider(r.provider);
        settings.setPrimaryModel(QString::fromStdString(r.chatModel));
        settings.setPrimaryEndpointURL(QString::fromStdString(r.endpointURL));
        // Read after the downloads are made and just before inputs(), so nothing but the
        // collecting step is counted.
        const uint64_t before = checks();
        const auto in =
            VantorelRouter::inputs(settings, r.copilotConfigured, "gpt-op", home.path());
        EXPECT_EQ(checks() - before, r.checks);
        const auto route = VantorelRouter::route(in);
        // EXPECT lets the remaining rows run after a mismatch, and the trace above names the row
        // that failed.
        EXPECT_EQ(route, r.route) << route.summary();
        EXPECT_EQ(route.summary(), r.summary);
    }
}

TEST_F(Routing, RefusalWords) {
    VantorelRoutingInputs in;
    in.chatProvider = LLMProvider::openrouter;
    // The refusal trims the id and keeps the part after the slash, so this becomes
    // "llama-3.1-8b-instruct" in the detail.
    in.chatModel = " meta-llama/llama-3.1-8b-instruct\n";
    const auto r = VantorelRouter::refusal(in);
    EXPECT_EQ(r.headline, "Vantorel cannot operate the Studio");
    EXPECT_EQ(r.detail,
              "Vantorel drives every tool and every undoable action in this app. "
              "llama-3.1-8b-instruct is a chat model, and a chat model handed that surface "
              "invents tool names instead of running them \u2014 so the Studio would look broken "
              "rather than tell you why. Either route below fixes it.");
    ASSERT_EQ(r.offers.size(), 2u);
    EXPECT_EQ(r.offers[0].kind, VantorelOperatorOffer::Kind::connectARemoteEndpoint);
    EXPECT_EQ(r.offers[0].title(), "Connect a remote endpoint");
    EXPECT_EQ(r.offers[0].detail(),
              "Settings \u203a Vantorel. Any OpenAI-compatible endpoint works: your own server, "
              "a gateway, or a cloud key. It uses no memory on this computer.");
    // The 17 is the download size in gigabytes that the offer's detail prints as "About 17 GB".
    EXPECT_EQ(r.offers[1], (VantorelOperatorOffer{
                               VantorelOperatorOffer::Kind::downloadTheLocalModel, kOperator, 17}));
    EXPECT_EQ(r.offers[1].title(), "Download Qwen3 30B A3B");
    EXPECT_EQ(r.offers[1].detail(),
              "Settings \u203a LLM & Models, under MLX Models. About 17 GB to download and "
              "roughly 20 GB of memory while it runs, so it needs a computer with room for it. "
              "Nothing is fetched until you press it.");
    in.chatModel = "plain";
    // An id without a slash is used whole. The leading space and the trailing comma in the search
    // text make sure nothing else is attached to the name.
    EXPECT_NE(VantorelRouter::refusal(in).detail.find(" plain is a chat model,"),
              std::string::npos);
    // A lone newline trims to nothing, so the sentence says that no model is selected instead of
    // printing an empty name.
    in.chatModel = "\n";
    EXPECT_NE(VantorelRouter::refusal(in).detail.find(" No model is selected,"), std::string::npos);
}

TEST_F(Routing, AgentInputs) {
    // The agent overload takes no operator model argument, so the name has to come from the stored
    // settings. It matches the "gpt-op" passed for the global inputs, or the equality below would
    // fail.
    defaults->setValue(VantorelConfig::kModelKey, "gpt-op");
    settings.setPrimaryProvider(LLMProvider::mlxLocal);
    settings.setPrimaryModel(QString::fromStdString(kChatOnly));
    download(kOperator);
    download(kChatOnly);
    const auto global = VantorelRouter::inputs(settings, false, "gpt-op", home.path());

    // No provider, the same model: the global inputs as they are.
    chat::ChatAgent same;
    // The spaces show that the ids are compared after trimming; an untrimmed comparison would
    // treat this as another model and collect the downloads again.
    same.modelID = " " + kChatOnly + " ";
    uint64_t before = checks();
    EXPECT_EQ(VantorelRouter::inputs(same, settings, home.path()), global);
    // Two checks, the operator and the chat model, mean that the global inputs were computed once
    // and reused.
    EXPECT_EQ(checks() - before, 2u);

    // No provider, another model under the local provider: the downloads again for it.
    chat::ChatAgent other;
    other.modelID = "mlx-community/Other-1B";
    before = checks();
    auto in = VantorelRouter::inputs(other, settings, home.path());
    // Two checks for the operator and the global chat model, then two for the operator and
    // "Other-1B".
    EXPECT_EQ(checks() - before, 4u);  // the global computation, then the agent's
    EXPECT_EQ(in.chatProvider, LLMProvider::mlxLocal);
    EXPECT_EQ(in.chatModel, "mlx-community/Other-1B");
    // The chat-only model is on disk too, but it is neither the operator nor this agent's model,
    // so it is not listed.
    EXPECT_EQ(in.downloadedLocalModels, (std::set<std::string>{kOperator}));
    // The agent's own model is not downloaded, yet the route is local because the operator is.
    EXPECT_EQ(VantorelRouter::route(in), Route::local(kOperator));

    // Its own provider: Ollama reached through the primary endpoint URL.
    chat::ChatAgent own;
    own.provider = LLMProvider::ollama;
    own.modelID = "llama3.1";
    // The primary provider is still the local one; the agent's Ollama borrows only the URL.
    settings.setPrimaryEndpointURL("http://127.0.0.1:11434");
    in = VantorelRouter::inputs(own, settings, home.path());
    EXPECT_EQ(in.chatProvider, LLMProvider::ollama);
    EXPECT_EQ(in.chatModel, "llama3.1");
    // For Ollama the URL alone counts as the credential. The downloads stay empty although two
    // folders exist, because the agent's provider is not the local one.
    EXPECT_TRUE(in.chatProviderHasCredential);
    EXPECT_TRUE(in.downloadedLocalModels.empty());
    EXPECT_EQ(VantorelRouter::route(in),
              Route::remote("llama3.1", Source::chat(LLMProvider::ollama)));

    // Its own provider without a model: that provider's default model; no key yet.
    chat::ChatAgent keyed;
    keyed.provider = LLMProvider::anthropic;
    in = VantorelRouter::inputs(keyed, settings, home.path());
    EXPECT_EQ(in.chatModel, ai_settings::default_model(LLMProvider::anthropic));
    // The primary URL set above is still there, but it does not stand in for a key with this
    // provider.
    EXPECT_FALSE(in.chatProviderHasCredential);
    EXPECT_EQ(VantorelRouter::route(in).kind, Route::Kind::refused);

    // The assistant's own endpoint, set in the settings, wins for every agent.
    defaults->setValue(VantorelConfig::kEndpointKey, "https://gw.example/v1");
    in = VantorelRouter::inputs(keyed, settings, home.path());
    EXPECT_TRUE(in.copilotEndpointConfigured);
    // The agent refused a moment ago now gets a remote route, with the assistant's stored model
    // "gpt-op" and not its own provider's default.
    EXPECT_EQ(VantorelRouter::route(in), Route::remote("gpt-op", Source::copilotEndpoint()));
}

}  // namespace
}  // namespace velkor::assistant

// The MCP client configuration (exact bytes against golden files, escapes,
// the clipboard) and the generation language models' section state over the
// real store and the real bridge with the recording double.
// VELKOR_REGENERATE_GOLDEN=1 rewrites the golden files on purpose.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

#include "page_rig.hpp"
#include "velkor/settings/ai/mcp_client_config.hpp"

namespace ai_settings_page_test {
namespace {

using velkor::settings::ai::mcpClientConfigText;

// Returns the bytes stored in the named golden file. With the regenerate variable set, `made` is
// written there first and then read back, so the caller's comparison no longer tests anything in
// that run. A file that cannot be opened gives an empty array, which fails against any real text,
// so a missing golden file is not passed over.
QByteArray goldenBytes(const QString& name, const QByteArray& made) {
    const QString path = QStringLiteral(VELKOR_PAGE_TEST_DATA) + "/" + name;
    if (qEnvironmentVariableIsSet("VELKOR_REGENERATE_GOLDEN")) {
        QFile out(path);
        // `out` closes when this block ends, so its bytes are on disk before the file is opened
        // again for reading.
        if (out.open(QIODevice::WriteOnly)) out.write(made);
    }
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs one case with an empty address and key and one with both filled in. The golden files fix
// the layout, and the parsed checks after them fix the set of keys.
TEST(PageMcpConfig, TheTextIsTheThirteenLinesByteForByte) {
    struct Case {
        const char* golden;
        const char* provider;
        const char* url;
        const char* key;
    } cases[] = {
        {"mcp_config_mlx_local.json", "mlx_local", "", ""},
        {"mcp_config_openrouter.json", "openrouter", "https://gen.example.net:8001/", "sk-srv-42"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        const QByteArray made = mcpClientConfigText(c.provider, c.url, c.key).toUtf8();
        EXPECT_EQ(made, goldenBytes(c.golden, made));
        // Twelve line feeds with none at the end make thirteen lines.
        EXPECT_EQ(made.count('\n'), 12);
        EXPECT_FALSE(made.endsWith('\n'));
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(made, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError);
        // Exactly the keys of the configuration: no model, no chat key.
        const QJsonObject root = doc.object();
        // QJsonObject returns its keys sorted, so the expected lists here are alphabetical and say
        // nothing about the order in the text. Only the golden comparison holds that order.
        EXPECT_EQ(root.keys(), QStringList({"mcpServers"}));
        const QJsonObject server = root["mcpServers"].toObject()["velkor-music-studio"].toObject();
        EXPECT_EQ(root["mcpServers"].toObject().keys(), QStringList({"velkor-music-studio"}));
        EXPECT_EQ(server.keys(), QStringList({"args", "command", "env"}));
        EXPECT_EQ(server["env"].toObject().keys(),
                  QStringList({"ACE_STEP_SERVER_API_KEY", "ACE_STEP_SERVER_URL", "LLM_PROVIDER"}));
        // An absent key would also read as an empty string in the case with no key. The key list
        // checked just before is what proves that the entry is there.
        EXPECT_EQ(server["env"].toObject()["ACE_STEP_SERVER_API_KEY"].toString(), c.key);
    }
}

TEST(PageMcpConfig, EveryCharacterIsEscapedWhereJsonNeedsItAndOnlyThere) {
    struct Case {
        QString value;
        QString literal;
    } cases[] = {
        {"say \"hi\"", R"("say \"hi\"")"},
        {"a\\b", R"("a\\b")"},
        {QString("tab\tlf\ncr\rbs\bff\f"), R"("tab\tlf\ncr\rbs\bff\f")"},
        {QString(QChar(0x01)) + QChar(0x1F), R"("\u0001\u001f")"},
        {QString::fromUtf8("é/ü€😀"), QString::fromUtf8("\"é/ü€😀\"")},
        {"", "\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        // The exact spelling is compared because a parser accepts several spellings of one
        // character. Reading the value back could not show that something was escaped without
        // need.
        EXPECT_EQ(velkor::settings::ai::jsonStringLiteral(c.value), c.literal);
        // Inside the whole text it still reads back as typed.
        const QString text = mcpClientConfigText("openrouter", c.value, c.value);
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        // A failed parse would yield empty strings below, which the empty case would accept, so
        // the test stops here first.
        ASSERT_TRUE(doc.isObject()) << text.toStdString();
        const QJsonObject env = doc["mcpServers"]["velkor-music-studio"]["env"].toObject();
        EXPECT_EQ(env["ACE_STEP_SERVER_URL"].toString(), c.value);
        EXPECT_EQ(env["ACE_STEP_SERVER_API_KEY"].toString(), c.value);
    }
}

TEST(PageMcpConfig, CopyReplacesTheClipboardWithOneTextAndSavesNothing) {
    PageRig rig;
    rig.settings->setPrimaryProvider(LLMProvider::openrouter);
    rig.settings->setAceStepServerURL("http://gen.local:8001");
    rig.settings->setAceStepServerAPIKey("sk-\"quoted\"");
    QGuiApplication::clipboard()->setText("something else");
    // The snapshot is taken after the setters have run, so a later difference in the store could
    // come only from copying.
    const QByteArray before = rig.store.iniBytes();
    LogCapture log;
    rig.page->mcp()->copyMcpConfig();
    // The second copy must leave the same single text, not add to the first.
    rig.page->mcp()->copyMcpConfig();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied, mcpClientConfigText("openrouter", "http://gen.local:8001", "sk-\"quoted\""));
    EXPECT_TRUE(QJsonDocument::fromJson(copied.toUtf8()).isObject());
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), QStringList({"text/plain"}));
    EXPECT_EQ(rig.store.iniBytes(), before);
    // The copied text holds the server key, so an empty log also shows that the key was not
    // written there.
    EXPECT_TRUE(log.lines().empty());
}

// ---- the section's one-of

const std::string kEntryA =
    R"("a-model":{"name":"A","size_gb":1.5,"description":"ay","installed":false})";
// Both entries are bare object members without outer braces, so a test can join them with commas
// inside one pair of braces.
const std::string kEntryB =
    R"("b-model":{"name":"B","size_gb":2,"description":"bee","installed":true})";

TEST(PageAceSection, ExactlyOneOfTheErrorTheRowsOrTheLoadButton) {
    {
        PageRig rig("on list_available_models result {}\n");
        EXPECT_EQ(rig.page->languageModels()->aceSectionState().toStdString(), "load");
        rig.connect();
        rig.page->languageModels()->loadAvailableModels();
        ASSERT_TRUE(wait_until([&] { return !rig.page->languageModels()->loadingModels(); }));
        // A good answer with no models leads back to the load button, not to an empty list of
        // rows.
        EXPECT_EQ(rig.page->languageModels()->aceSectionState().toStdString(), "load");
    }
    {
        // The reply names b-model first, while the ids are expected in alphabetical order.
        PageRig rig("on list_available_models result {" + kEntryB + "," + kEntryA + "}\n");
        rig.connect();
        rig.page->languageModels()->loadAvailableModels();
        ASSERT_TRUE(wait_until([&] { return !rig.page->languageModels()->loadingModels(); }));
        EXPECT_EQ(rig.page->languageModels()->aceSectionState().toStdString(), "rows");
        EXPECT_EQ(rig.page->languageModels()->availableModelIds(), QStringList({"a-model", "b-model"}));
    }
    {
        // An error hides the list until Retry brings a good answer.
        PageRig rig("on list_available_models result {" + kEntryA + "}\n");
        rig.connect();
        rig.page->languageModels()->loadAvailableModels();
        ASSERT_TRUE(wait_until([&] { return !rig.page->languageModels()->loadingModels(); }));
        rig.bridge->stop();
        // The spy starts after the first load, so it counts only changes from the failing one. At
        // least one is required, and the exact number is left open.
        QSignalSpy state(rig.page->languageModels(),
                         &velkor::settings::ai::LanguageModelsSectionPresenter::aceSectionChanged);
        rig.page->languageModels()->loadAvailableModels();
        ASSERT_TRUE(wait_until([&] { return rig.page->languageModels()->hasModelLoadError(); }));
        EXPECT_EQ(rig.page->languageModels()->aceSectionState().toStdString(), "error");
        EXPECT_GE(state.count(), 1);
        EXPECT_EQ(rig.page->languageModels()->modelLoadError().toStdString(),
                  "Failed to load models: Python backend is not running.");
        rig.connect(2);
        rig.page->languageModels()->loadAvailableModels();  // Retry
        // Checked before waiting for the answer: starting the retry already clears the error, and
        // the rows from the first load show again.
        EXPECT_EQ(rig.page->languageModels()->aceSectionState().toStdString(), "rows");
        ASSERT_TRUE(wait_until([&] { return !rig.page->languageModels()->loadingModels(); }));
        EXPECT_EQ(rig.page->languageModels()->availableModelIds().size(), 1);
    }
}

TEST(PageAceSection, DownloadsShowTheirBannerBoxAndRows) {
    {
        // Held: "Starting download..." stands until completion; a second one
        // overlaps and is the one tracked; each completion names its own id.
        PageRig rig("on list_available_models result {" + kEntryA + "," + kEntryB +
                    "}\non download_model result {\"status\":\"ok\"}\non download_model hold\n");
        rig.connect();
        rig.page->languageModels()->loadAvailableModels();
        ASSERT_TRUE(wait_until([&] { return rig.page->languageModels()->availableModelIds().size() == 2; }));
        // Records the progress text at each change, because the banner of one completion can be
        // replaced by the next before the test looks at it.
        std::vector<std::string> seen;
        QObject::connect(&rig.downloads, &backend::DownloadManager::changed,
                         [&] { seen.push_back(rig.downloads.ace().progress.value_or("")); });
        const size_t before = rig.fake.input().size();
        rig.page->languageModels()->downloadModel("a-model");
        EXPECT_EQ(rig.page->languageModels()->aceProgress().toStdString(), "Starting download...");
        EXPECT_TRUE(rig.page->languageModels()->aceDownloading());
        EXPECT_EQ(rig.page->languageModels()->aceProgressTone().toStdString(), "plain");
        EXPECT_TRUE(rig.page->languageModels()->availableModelRows()->rows()[0].isDownloading);
        rig.page->languageModels()->downloadModel("b-model");
        // The manager tracks one id, so the second download takes the mark away from the first row
        // although that request is still unanswered.
        EXPECT_EQ(rig.downloads.ace().downloading, "b-model");
        EXPECT_FALSE(rig.page->languageModels()->availableModelRows()->rows()[0].isDownloading);
        // Both requests must have reached the fake before the hold is released.
        ASSERT_TRUE(rig.requestsRead(before + 2));
        rig.clock.advance(10.0);
        // Ten seconds on the rig's clock do not clear the starting text, whereas the failure text
        // further down is gone after three.
        EXPECT_EQ(rig.page->languageModels()->aceProgress().toStdString(), "Starting download...");
        rig.release();
        ASSERT_TRUE(wait_until([&] { return rig.downloads.ace().downloaded.size() == 2; }));
        // The messages are searched for, not matched by position, since other progress texts are
        // recorded too and the order of completion is not fixed.
        EXPECT_NE(std::find(seen.begin(), seen.end(), "\u2705 a-model downloaded successfully!"),
                  seen.end());
        EXPECT_NE(std::find(seen.begin(), seen.end(), "\u2705 b-model downloaded successfully!"),
                  seen.end());
        // The reload still reports a-model not installed: Download again.
        ASSERT_TRUE(wait_until([&] { return !rig.page->languageModels()->loadingModels(); }));
        // The installed flag follows the list reply, even though a-model is already among the
        // downloaded ids.
        EXPECT_FALSE(rig.page->languageModels()->availableModelRows()->rows()[0].installed);
        EXPECT_FALSE(rig.page->languageModels()->availableModelRows()->rows()[0].isDownloading);
    }
    {
        PageRig rig("on list_available_models result {" + kEntryA + "}\n" +
                    R"(on download_model error {"code":-1,"message":"no space"})"
                    "\n");
        rig.connect();
        rig.page->languageModels()->loadAvailableModels();
        ASSERT_TRUE(wait_until([&] { return rig.page->languageModels()->availableModelIds().size() == 1; }));
        rig.page->languageModels()->downloadModel("a-model");
        ASSERT_TRUE(wait_until([&] { return rig.page->languageModels()->hasModelLoadError(); }));
        // The reply's code -1 and message "no space" are both built into the text. The banner puts
        // a cross mark in front, and the section error carries the same words without it.
        EXPECT_EQ(rig.page->languageModels()->aceProgress().toStdString(),
                  "\u274C Download failed: Server error (-1): no space");
        EXPECT_EQ(rig.page->languageModels()->aceProgressTone().toStdString(), "failure");
        EXPECT_EQ(rig.page->languageModels()->aceSectionState().toStdString(), "error");
        EXPECT_EQ(rig.page->languageModels()->modelLoadError().toStdString(),
                  "Download failed: Server error (-1): no space");
        // Three seconds remove only the banner. The section error has no such timeout and stays
        // until the next load.
        rig.clock.advance(3.0);
        EXPECT_FALSE(rig.page->languageModels()->hasAceProgress());
        EXPECT_EQ(rig.page->languageModels()->aceSectionState().toStdString(), "error");
        // Retry shows the row with Download again.
        rig.page->languageModels()->loadAvailableModels();
        ASSERT_TRUE(wait_until([&] { return !rig.page->languageModels()->loadingModels(); }));
        EXPECT_EQ(rig.page->languageModels()->aceSectionState().toStdString(), "rows");
        EXPECT_FALSE(rig.page->languageModels()->availableModelRows()->rows()[0].installed);
    }
}

}  // namespace
}  // namespace ai_settings_page_test

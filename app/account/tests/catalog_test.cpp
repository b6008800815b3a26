// The gateway's model list: the request, rows, prices and order, the
// refresh states, and the verdict on the configured model.

#include <nlohmann/json.hpp>

#include "assistant_test_support.hpp"
#include "velkor/account/vantorel_model_catalog.hpp"

namespace velkor::account {
namespace {

using namespace assistant::testing;
using nlohmann::json;

class CatalogTest : public AssistantEnv {
  protected:
    void SetUp() override {
        AssistantEnv::SetUp();
        catalog = std::make_unique<VantorelModelCatalog>(seam());
    }
    // The task stays in a local while the loop spins, because its completion is the only sign that
    // the catalog's state has settled.
    void refresh(const std::string& endpoint, std::optional<std::string> key = {}) {
        auto t = catalog->refresh(endpoint, std::move(key));
        spin_until([&] { return t.done(); });
    }
    // Same waiting as above, but the catalog may decide that no request is needed; the task must
    // still finish then, or the loop would not end.
    void refreshIfNeeded(const std::string& endpoint) {
        auto t = catalog->refreshIfNeeded(endpoint, std::nullopt);
        spin_until([&] { return t.done(); });
    }
    // Wraps the rows in the object form of the list, under "data". The bare array form is covered
    // by its own test.
    static Reply page(const json& rows) { return json_reply(json{{"data", rows}}.dump()); }

    // Declared before the catalog, so it is destroyed after it and outlives any client still
    // pointing at its URL.
    EndpointDouble gateway;
    std::unique_ptr<VantorelModelCatalog> catalog;
};

TEST_F(CatalogTest, RequestTrimsBlanksKeepsSlashesInLoadedEndpointAndSendsTheKey) {
    gateway.script("/models", {page(json::array({{{"id", "a"}}}))});
    // The blanks sit outside the slashes. Trimming must remove only the blanks from the remembered
    // endpoint, while the request URL also loses the slashes: the target has a single slash before
    // "models".
    const std::string endpoint = "  " + gateway.base_url() + "//  ";
    refresh(endpoint, "  sk-key \n");
    auto r = gateway.requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].method, "GET");
    EXPECT_EQ(r[0].target, "/v1/models?limit=1000");
    EXPECT_EQ(r[0].headers["authorization"], "Bearer sk-key");
    EXPECT_EQ(r[0].headers["accept"], "application/json");
    EXPECT_EQ(catalog->loadedEndpoint(), gateway.base_url() + "//");
    ASSERT_EQ(catalog->models().size(), 1u);
    EXPECT_FALSE(catalog->error());
    EXPECT_FALSE(catalog->loading());
}

TEST_F(CatalogTest, BlankKeySendsNoAuthorization) {
    // The second reply is an empty list, which is enough here since only the request headers are
    // compared.
    gateway.script("/models", {page(json::array({{{"id", "a"}}})), page(json::array())});
    refresh(gateway.base_url(), " \t ");
    refresh(gateway.base_url(), std::nullopt);
    auto r = gateway.requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_FALSE(r[0].headers.count("authorization"));
    EXPECT_FALSE(r[1].headers.count("authorization"));
}

TEST_F(CatalogTest, ModelsURLTable) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    } cases[] = {
        {"http://10.0.0.5:4000/v1", "http://10.0.0.5:4000/v1/models?limit=1000"},
        {"http://h/v1///", "http://h/v1/models?limit=1000"},
        {"///", std::nullopt},
        {"", std::nullopt},
        {"not a url", std::nullopt},
    };
    for (const auto& c : cases) {
        auto u = VantorelModelCatalog::modelsURL(c.in);
        // Turns the optional URL into an optional string, so a missing URL and a wrong one are
        // both caught by a single comparison.
        EXPECT_EQ(u ? std::optional(u->toString().toStdString()) : std::nullopt, c.out) << c.in;
    }
}

TEST_F(CatalogTest, RowsPricingAndOrder) {
    // Eleven rows go in and eight come out: the second "paid/b", the numeric id and the empty id
    // are dropped. The "m-only" row has no "id" and is taken by its "model" field. Prices appear
    // both as flat fields and inside "pricing", as numbers and as strings.
    const json rows = json::array({
        {{"id", "paid/b"},
         {"name", "beta"},
         {"price_input_per_m", 0.5},
         {"price_output_per_m", 0.005}},
        {{"id", "paid/b"}, {"name", "duplicate"}},
        {{"id", 42}},
        {{"id", ""}},
        {{"model", "m-only"}, {"display_name", "Alpha"}},
        {{"id", "zero"}, {"pricing", {{"prompt", "0"}, {"completion", "0"}}}},
        {{"id", "x:free"}, {"price_input_per_m", 3}, {"price_output_per_m", 4}},
        {{"id", "half"}, {"pricing", {{"input", 1.25}}}},
        {{"id", "mix"}, {"pricing", {{"input", "0.005"}, {"output", 0.6}}}},
        {{"id", "bad"}, {"pricing", {{"input", "cheap"}, {"output", 1}}}},
        {{"id", "noname"}, {"display_name", ""}},
    });
    auto models = VantorelModelCatalog::parse(QByteArray::fromStdString(rows.dump()));
    std::vector<std::string> ids;
    for (const auto& m : models)
        ids.push_back(m.id);
    // Free first, then by display name without regard to case.
    EXPECT_EQ(ids, (std::vector<std::string>{"x:free", "zero", "noname", "m-only", "bad", "paid/b",
                                             "half", "mix"}));
    // Returns a copy of the row. The id must be one that the order check above expects, as the
    // search result is dereferenced directly.
    auto find = [&](const std::string& id) {
        return *std::find_if(models.begin(), models.end(), [&](auto& m) { return m.id == id; });
    };
    // 0.5 is shown with two decimals, but 0.005 gets four, since two could not show its value.
    EXPECT_EQ(find("paid/b").priceLabel, "$0.50 in / $0.0050 out /1M");
    EXPECT_EQ(find("paid/b").displayName, "beta");
    EXPECT_EQ(find("zero").priceLabel, "FREE");
    EXPECT_TRUE(find("zero").isFree);
    // The ":free" ending wins over the prices of 3 and 4 given in the row.
    EXPECT_TRUE(find("x:free").isFree);
    EXPECT_EQ(find("x:free").priceLabel, "FREE");
    EXPECT_FALSE(find("half").isFree);
    // With only an input price there is no label at all, and the missing output price does not
    // count as zero.
    EXPECT_EQ(find("half").priceLabel, std::nullopt);
    EXPECT_EQ(find("mix").priceLabel, "$0.0050 in / $0.60 out /1M");
    // "cheap" is not a number, so the valid output price of 1 is not shown alone either.
    EXPECT_EQ(find("bad").priceLabel, std::nullopt);
    EXPECT_EQ(find("m-only").displayName, "Alpha");
    // An empty display name that is present is kept and not replaced by the id, which is why this
    // row sorts first among the paid ones.
    EXPECT_EQ(find("noname").displayName, "");
}

TEST_F(CatalogTest, TheSortedPageFollowsTheDisplayNameComparison) {
    // Names whose order depends on the collation (case, accents, digits, ties kept in order).
    const std::vector<std::string> names = {"b", "B", "\u00e9cho", "echo", "Zed", "a10", "a9",
                                            "\u00c4rger", "", "stra\u00dfe", "strasse", "b", "Echo"};
    json rows = json::array();
    // The id carries the row's index, so the result can be compared by position even where names
    // repeat. Every third row is free, which mixes both groups through the input.
    for (size_t i = 0; i < names.size(); ++i)
        rows.push_back({{"id", "m" + std::to_string(i)}, {"display_name", names[i]},
                        {"price_input_per_m", i % 3 == 0 ? 0 : 1}, {"price_output_per_m", i % 3 == 0 ? 0 : 2}});
    const auto models = VantorelModelCatalog::parse(QByteArray::fromStdString(rows.dump()));
    std::vector<size_t> expected(names.size());
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = i;
    // Builds the expected order independently: free rows first, then the shared name comparison.
    // The sort must be stable, so if "B" at 1 and "b" at 11 compare equal, m1 stays ahead of m11.
    std::stable_sort(expected.begin(), expected.end(), [&](size_t a, size_t b) {
        const bool fa = a % 3 == 0, fb = b % 3 == 0;
        if (fa != fb) return fa;
        return compare_display_names(names[a], names[b]) < 0;
    });
    std::vector<std::string> want, got;
    for (size_t i : expected) want.push_back("m" + std::to_string(i));
    for (const auto& m : models) got.push_back(m.id);
    EXPECT_EQ(got, want);
}

TEST_F(CatalogTest, BareArrayIsAcceptedAndOtherShapesGiveNoRows) {
    EXPECT_EQ(VantorelModelCatalog::parse(R"([{"id":"a"}])").size(), 1u);
    // Covers broken JSON, "data" that is not an array, rows that are not objects, a bare number
    // and an empty array. Each gives an empty list, not an exception.
    for (const char* body : {"{", R"({"data":{"id":"a"}})", R"({"data":[1,2]})", "42", "[]"})
        EXPECT_TRUE(VantorelModelCatalog::parse(body).empty()) << body;
}

TEST_F(CatalogTest, ThousandRowsWithInvalidOnesAreTruncated) {
    json rows = json::array();
    // Every tenth row has a numeric id and is dropped, leaving 900 models. The page must still
    // count as truncated, so fullness is judged on the 1000 rows received, not on those kept.
    for (int i = 0; i < 1000; ++i)
        rows.push_back(i % 10 == 0 ? json{{"id", i}} : json{{"id", "m" + std::to_string(i)}});
    gateway.script("/models", {page(rows)});
    auto f = VantorelModelCatalog::fetchPage(gateway.base_url(), std::nullopt, seam());
    auto r = await_result(f);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->truncated);
    EXPECT_EQ(r->models.size(), 900u);
    auto small = VantorelModelCatalog::page(
        QByteArray::fromStdString(json{{"data", json::array({{{"id", "a"}}})}}.dump()));
    EXPECT_FALSE(small.truncated);
}

// One catalog goes through all the steps in order, and each step relies on the state the one
// before it left behind.
TEST_F(CatalogTest, RefreshStateTable) {
    refresh("   ");
    EXPECT_EQ(catalog->error(), "Set an endpoint in Vantorel settings to list models.");
    refresh("no url at all");
    EXPECT_EQ(catalog->error(), "That endpoint is not a valid URL.");
    // Both bad endpoints are turned down before anything is sent.
    EXPECT_TRUE(gateway.requests().empty());

    // Three replies for three fetches: an HTTP error, a body that is not JSON, and a page with one
    // model.
    gateway.script("/models", {status_reply(401, "Unauthorized", "no"), json_reply("not json"),
                               page(json::array({{{"id", "a"}}}))});
    refresh(gateway.base_url());
    EXPECT_EQ(catalog->error(), "Gateway returned HTTP 401.");
    EXPECT_FALSE(catalog->loadedEndpoint());
    // After a failure the same endpoint is fetched again.
    refreshIfNeeded(gateway.base_url());
    // An unreadable body in a successful reply is treated as an empty list: there is an error
    // text, yet the endpoint counts as loaded, unlike after the 401.
    EXPECT_EQ(catalog->error(), "No models returned by the gateway.");
    EXPECT_EQ(catalog->loadedEndpoint(), gateway.base_url());
    EXPECT_TRUE(catalog->models().empty());
    // An empty list is fetched again too.
    refreshIfNeeded(gateway.base_url());
    EXPECT_EQ(catalog->models().size(), 1u);
    EXPECT_FALSE(catalog->error());
    // After a success with models, nothing is asked.
    refreshIfNeeded("  " + gateway.base_url() + "\n");
    // The surrounding blanks are trimmed before the endpoint is compared with the loaded one, so
    // the count stays at three.
    EXPECT_EQ(gateway.requests().size(), 3u);

    // A refused connection also has to clear the model and the endpoint that the earlier success
    // left in place.
    const std::string refused = "http://127.0.0.1:" + std::to_string(refused_port());
    refresh(refused);
    ASSERT_TRUE(catalog->error());
    EXPECT_TRUE(catalog->error()->starts_with("Could not reach the gateway: "))
        << *catalog->error();
    EXPECT_TRUE(catalog->models().empty());
    EXPECT_FALSE(catalog->loadedEndpoint());
}

TEST_F(CatalogTest, RefreshKeepsOldModelsWhileLoading) {
    gateway.script("/models", {page(json::array({{{"id", "a"}}}))});
    refresh(gateway.base_url());
    Reply held = page(json::array({{{"id", "b"}}}));
    held.held = true;
    gateway.script("/models", {held});
    // The reply is held back, so the state between request and answer can be seen. Loading must
    // already be set when the call returns, as nothing has spun the event loop yet.
    auto t = catalog->refresh(gateway.base_url(), std::nullopt);
    EXPECT_TRUE(catalog->loading());
    EXPECT_FALSE(catalog->error());
    ASSERT_EQ(catalog->models().size(), 1u);
    EXPECT_EQ(catalog->models()[0].id, "a");
    gateway.release(1);
    spin_until([&] { return t.done(); });
    EXPECT_FALSE(catalog->loading());
    EXPECT_EQ(catalog->models()[0].id, "b");
}

TEST_F(CatalogTest, AGatewayThatSaysNothingForTwelveSecondsIsUnreachable) {
    // Declared before the catalog that uses it, so it outlives that catalog. Time moves only when
    // the test advances it.
    foundation::VirtualScheduler clock;
    VantorelModelCatalog timed(seam(&clock));
    Reply held = page(json::array({{{"id", "a"}}}));
    held.held = true;
    gateway.script("/models", {held});
    auto t = timed.refresh(gateway.base_url(), std::nullopt);
    // The request must have arrived before time moves, so that the timeout is put down to a silent
    // gateway.
    spin_until([&] { return gateway.requests().size() == 1; });
    clock.advance(11.9);
    // Lets a timer that fired too early take effect, so the check at 11.9 seconds means something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(timed.loading());
    // Steps on by a tenth of a second and handles events each round, since the timeout reaches the
    // task through the event loop.
    spin_until([&] {
        clock.advance(0.1);
        QCoreApplication::processEvents();
        return t.done();
    });
    EXPECT_FALSE(timed.loading());
    ASSERT_TRUE(timed.error());
    EXPECT_TRUE(timed.error()->starts_with("Could not reach the gateway: ")) << *timed.error();
    gateway.release(1);
}

// Builds a row without a price label; an empty name falls back to the id.
VantorelGatewayModel m(std::string id, std::string name = {}, bool isFree = false) {
    return {id, name.empty() ? id : name, isFree, std::nullopt};
}

TEST(ReconcilerTest, ResolveCases) {
    using R = VantorelModelResolution;
    VantorelCatalogPage prefixed{{m("openai/gpt-4o")}, false};
    // The part after the slash is matched without regard to case or outer blanks. The result keeps
    // the configured text untouched, trailing blank included, next to the gateway's id.
    EXPECT_EQ(VantorelModelReconciler::resolve("GPT-4o ", prefixed),
              (R{R::Adopted{"GPT-4o ", "openai/gpt-4o"}}));
    VantorelCatalogPage two{{m("openai/gpt-4o"), m("azure/gpt-4o")}, false};
    EXPECT_EQ(VantorelModelReconciler::resolve("gpt-4o", two),
              (R{R::Ambiguous{"gpt-4o", two.models}}));
    VantorelCatalogPage plain{{m("gpt-4o")}, false};
    // A match that differs only in case is served, and reports the gateway's spelling.
    EXPECT_EQ(VantorelModelReconciler::resolve("GPT-4O", plain), (R{R::Served{"gpt-4o"}}));
    // Prefixes are bridged in one direction only: a configured "openai/gpt-4o" does not adopt a
    // plain "gpt-4o", which is merely suggested.
    EXPECT_EQ(VantorelModelReconciler::resolve("openai/gpt-4o", plain),
              (R{R::NotServed{"openai/gpt-4o", {m("gpt-4o")}}}));
    // An empty list is decided before an empty name, so this is undetermined and not unset.
    EXPECT_EQ(VantorelModelReconciler::resolve("", VantorelCatalogPage{}),
              (R{R::Undetermined{"The gateway did not return a model list."}}));
    VantorelCatalogPage many;
    for (int i = 0; i < 8; ++i)
        many.models.push_back(m("m" + std::to_string(i)));
    // Eight models are offered but suggestions stop at six, in page order when the name gives
    // nothing to rank by, as with blanks or "?!".
    auto first6 = std::vector(many.models.begin(), many.models.begin() + 6);
    EXPECT_EQ(VantorelModelReconciler::resolve("  ", many), (R{R::Unset{first6}}));
    EXPECT_EQ(VantorelModelReconciler::resolve("?!", many), (R{R::NotServed{"?!", first6}}));
    // A name missing from a cut-off list proves nothing, so the verdict changes from not served to
    // undetermined.
    many.truncated = true;
    EXPECT_EQ(VantorelModelReconciler::resolve("other", many),
              (R{R::Undetermined{"The gateway's model list came back truncated, so Vantorel "
                                 "cannot tell whether it serves \"other\"."}}));
    // A match still counts on a truncated page.
    EXPECT_EQ(VantorelModelReconciler::resolve("m3", many), (R{R::Served{"m3"}}));
}

TEST(ReconcilerTest, TokensAndSuggestions) {
    EXPECT_EQ(VantorelModelReconciler::tokens("openai/GPT-4o-mini"),
              (std::set<std::string>{"openai", "gpt", "4o", "mini"}));
    std::vector<VantorelGatewayModel> models{m("x/llama-3", "Llama 3"), m("q/qwen-mini", "b"),
                                             m("q/qwen-mini:free", "c", true),
                                             m("gpt-4o-mini", "a"), m("none", "z")};
    // "gpt-4o-mini" shares three tokens and leads. Both qwen rows share only "mini", and the free
    // one goes first although its name "c" sorts after "b". Rows sharing no token are left out,
    // even with room under the limit of six.
    auto s = VantorelModelReconciler::suggestions("openai/gpt-4o-mini", models, 6);
    std::vector<std::string> ids;
    for (auto& x : s)
        ids.push_back(x.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"gpt-4o-mini", "q/qwen-mini:free", "q/qwen-mini"}));
    EXPECT_EQ(VantorelModelReconciler::suggestions("openai/gpt-4o-mini", models, 1).size(), 1u);
}

}  // namespace
}  // namespace velkor::account

// Diagnoses of failed connections and the connection test against the
// loopback endpoint.

#include <gtest/gtest.h>

#include <QFile>

#include "assistant_test_support.hpp"
#include "velkor/assistant/vantorel_diagnostics.hpp"

using namespace velkor::assistant;
using namespace velkor::assistant::testing;
using DiagKind = VantorelDiagnostic::Kind;

namespace {

// One row of the classification table. An absent detail and an empty one are different
// expectations: only the general HTTP failure turns an empty body into none.
struct ClassifyCase {
    const char* name;
    int status;
    std::string body;
    std::optional<std::string> key;
    std::string model;
    DiagKind kind;
    std::string headline;  // after "host:4000"
    std::optional<std::string> detail;
};

}  // namespace

// Covers each branch of classify() and, above all, their order. Several rows put "model not found"
// under a status that must win over it: 403, 402 and 429 keep their own kinds, while 404 and 500
// give way to the missing model.
TEST(VantorelDiagnostic, ClassifiesByStatusThenBody) {
    const std::string mismatch = R"({"error":"key expected to start with 'oc_'"})";
    const std::vector<ClassifyCase> cases = {
        {"401 asking for the gateway prefix", 401, mismatch, "sk-abcdef", "m",
         DiagKind::keyFamilyMismatch, " rejected Vantorel's key: it is the wrong kind of key.",
         mismatch},
        {"the prefix outside quotation marks, a key stored", 401, "key expected to start with oc_",
         "sk-abcdef", "m", DiagKind::keyRejected, " refused Vantorel's stored key.",
         "key expected to start with oc_"},
        {"401 without a key", 401, "", std::nullopt, "m", DiagKind::missingKey,
         " requires an API key and Vantorel is not sending one.", ""},
        {"a blank key sends none", 401, "", "   ", "m", DiagKind::missingKey,
         " requires an API key and Vantorel is not sending one.", ""},
        {"403 saying no key was passed", 403, "  No API key passed  ", "k1234567", "m",
         DiagKind::missingKey, " requires an API key and Vantorel is not sending one.",
         "No API key passed"},
        {"403 naming a missing model is still the key", 403, "model not found", "k1234567", "m",
         DiagKind::keyRejected, " refused Vantorel's stored key.", "model not found"},
        {"402", 402, "model not found", "k", "m", DiagKind::paymentRequired,
         " refused the request on billing.", "model not found"},
        {"404 empty", 404, "", "k", "m", DiagKind::pathNotFound,
         " answered, but nothing is served at that path.", ""},
        {"404 naming the model", 404, "The model `x` does not exist", "k", "llama",
         DiagKind::modelNotFound, " does not serve \"llama\".", "The model `x` does not exist"},
        {"404 naming the model, no model set", 404, "unknown model", "k", "", DiagKind::modelNotFound,
         " does not serve the configured model.", "unknown model"},
        {"429 naming the model", 429, "model not found", "k", "m", DiagKind::rateLimited,
         " is rate-limiting Vantorel.", "model not found"},
        {"500 naming the model", 500, "no such model here", "k", "m", DiagKind::modelNotFound,
         " does not serve \"m\".", "no such model here"},
        {"500 empty", 500, " \n", "k", "m", DiagKind::other, " returned HTTP 500.", std::nullopt},
        {"500 with a body", 500, "\n boom \n", "k", "m", DiagKind::other, " returned HTTP 500.",
         "boom"},
    };
    for (const auto& c : cases) {
        // Adds the row's name to a failure message, since all rows share the same expectations
        // below.
        SCOPED_TRACE(c.name);
        // Every row uses this endpoint, so each headline starts with its label, "host:4000".
        const VantorelEndpointContext ctx("http://host:4000/v1", c.model, c.key);
        const auto d = VantorelDiagnostic::classify(c.status, c.body, ctx);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.headline, "host:4000" + c.headline);
        EXPECT_EQ(d.detail, c.detail);
    }
}

// The key is padded to show that its family is read after trimming. The guidance must name both
// the stored prefix and the expected one, without the rest of the key.
TEST(VantorelDiagnostic, KeyFamilyGuidanceNamesBothPrefixes) {
    const VantorelEndpointContext ctx("http://host:4000/v1", "m", " sk-abcdef ");
    EXPECT_EQ(ctx.keyFamily, std::optional<std::string>("sk-"));
    // Double quotes here, single ones in the table above: both forms are accepted.
    const auto d = VantorelDiagnostic::classify(401, R"(expected to start with "oc_")", ctx);
    ASSERT_EQ(d.kind, DiagKind::keyFamilyMismatch);
    EXPECT_EQ(d.expectedPrefix, "oc_");
    EXPECT_EQ(d.guidance,
              "The key stored for Vantorel begins `sk-`, not `oc_`. Paste a key that starts `oc_` "
              "in Settings › Vantorel, or use Sign in with Orbanth Commander, which sets up its "
              "own endpoint and key for you.");
    // The phrase is matched without regard to case, but the prefix keeps its capital letter.
    EXPECT_EQ(VantorelDiagnostic::expectedKeyPrefix("EXPECTED TO START WITH 'Ab' x"),
              std::optional<std::string>("Ab"));
    // An empty quotation and one that is never closed both yield no prefix, so a 401 with such a
    // body falls through to the other key diagnoses.
    EXPECT_EQ(VantorelDiagnostic::expectedKeyPrefix("expected to start with ''"), std::nullopt);
    EXPECT_EQ(VantorelDiagnostic::expectedKeyPrefix("expected to start with 'oc_"), std::nullopt);
}

TEST(VantorelEndpointContext, LabelsAndCompletionsURLs) {
    EXPECT_EQ(VantorelEndpointContext("http://host:4000/v1", "", std::nullopt).endpointLabel(),
              "host:4000");
    EXPECT_EQ(
        VantorelEndpointContext("https://api.example.org/v1", "", std::nullopt).endpointLabel(),
        "api.example.org");
    // Text that is no URL serves as its own label.
    EXPECT_EQ(VantorelEndpointContext("not a url", "", std::nullopt).endpointLabel(), "not a url");
    // Spaces go first and trailing slashes second; in the other order the slashes, hidden behind
    // the spaces, would stay.
    EXPECT_EQ(VantorelConnectionProbe::completionsURL("  http://host:4000/v1//  ")->toString(),
              "http://host:4000/v1/chat/completions");
    // A lone slash is empty once stripped, so it is refused before a URL is built.
    EXPECT_EQ(VantorelConnectionProbe::completionsURL("/"), std::nullopt);
    EXPECT_EQ(VantorelConnectionProbe::completionsURL("not a url"), std::nullopt);
}

// One message for each path through fromEngineMessage(): an HTTP answer, text that only resembles
// one, a blank message and a broken stream.
TEST(VantorelDiagnostic, EngineMessagesOfEachForm) {
    const VantorelEndpointContext ctx("http://host:4000/v1", "m", "k1234567");
    // The reason phrase after the code is skipped, and the colon inside the JSON does not split
    // the body again.
    auto d = VantorelDiagnostic::fromEngineMessage(
        "endpoint returned 401 Unauthorized: {\"error\":\"bad key\"}", ctx);
    EXPECT_EQ(d.kind, DiagKind::keyRejected);
    EXPECT_EQ(d.detail, std::optional<std::string>("{\"error\":\"bad key\"}"));
    // Without three leading digits there is no status to classify, so the whole message becomes
    // the detail.
    d = VantorelDiagnostic::fromEngineMessage("endpoint returned abc: body", ctx);
    EXPECT_EQ(d.kind, DiagKind::other);
    EXPECT_EQ(d.headline, "Vantorel's turn failed.");
    EXPECT_EQ(d.detail, std::optional<std::string>("endpoint returned abc: body"));
    d = VantorelDiagnostic::fromEngineMessage("  \n", ctx);
    EXPECT_EQ(d.kind, DiagKind::other);
    EXPECT_EQ(d.detail, std::nullopt);
    d = VantorelDiagnostic::fromEngineMessage("stream read failed: cut", ctx);
    EXPECT_EQ(d.kind, DiagKind::unreachable);
    EXPECT_EQ(d.headline, "Vantorel could not reach host:4000.");
    EXPECT_EQ(VantorelDiagnostic::parseEndpointReturned("endpoint returned 401: x")->status, 401);
    // No ": " follows the status, so the text does not count as the HTTP form.
    EXPECT_EQ(VantorelDiagnostic::parseEndpointReturned("endpoint returned 401"), std::nullopt);
}

// Pins the limit from both sides: six characters are masked at each occurrence, five are left as
// they are.
TEST(VantorelDiagnostic, EchoedKeysAreMaskedOnlyPastFiveCharacters) {
    EXPECT_EQ(mask_echoed_key("bad key abcdef, abcdef", std::string("abcdef")), "bad key •••, •••");
    EXPECT_EQ(mask_echoed_key("bad key abcde", std::string("abcde")), "bad key abcde");
    EXPECT_EQ(mask_echoed_key("x", std::nullopt), "x");
}

namespace {

// Adds nothing to the shared environment; it gives these tests a suite name of their own and
// probe() a type to take.
class ProbeTest : public AssistantEnv {};

// Runs the connection test to its end, keeping the event loop turning meanwhile, because the
// network manager needs that loop to make progress.
VantorelProbeOutcome probe(ProbeTest& t, const std::string& endpoint, const std::string& model,
                           std::optional<std::string> key, HttpSeam seam) {
    (void)t;
    return await_result(VantorelConnectionProbe::run(endpoint, model, key, seam));
}

}  // namespace

// Settings that cannot work must be refused locally. The endpoint double is there to prove it: its
// list of requests is still empty at the end.
TEST_F(ProbeTest, RefusalsBeforeSendingSendNothing) {
    EndpointDouble endpoint;
    // Endpoint and model are both blank here, and the endpoint is the one reported, which fixes
    // the order of the checks.
    auto d = probe(*this, "  ", "", std::nullopt, seam());
    ASSERT_FALSE(d.ok());
    EXPECT_EQ(d.diagnostic()->kind, DiagKind::badEndpointURL);
    EXPECT_EQ(d.diagnostic()->headline, "No endpoint is set.");
    d = probe(*this, endpoint.base_url(), " ", std::nullopt, seam());
    EXPECT_EQ(d.diagnostic()->headline, "No model is set.");
    d = probe(*this, "/", "m", std::nullopt, seam());
    EXPECT_EQ(d.diagnostic()->headline, "That endpoint is not a valid URL.");
    d = probe(*this, "not a url", "m", std::nullopt, seam());
    EXPECT_EQ(d.diagnostic()->kind, DiagKind::badEndpointURL);
    EXPECT_TRUE(endpoint.requests().empty());
}

// Checks the request as the server receives it, with untidy input on purpose: extra slashes after
// the base and spaces around the key must both be gone.
TEST_F(ProbeTest, SendsOneSmallCompletionAndReadsTheAnswer) {
    EndpointDouble endpoint;
    // An empty "choices" list is the least that counts as a completion.
    endpoint.script("/chat/completions", {json_reply(R"({"choices":[]})")});
    const auto out = probe(*this, endpoint.base_url() + "//", "llama", " sk-abcdef ", seam());
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(*out.summary(),
              "Reached 127.0.0.1:" + std::to_string(endpoint.port()) + " and \"llama\" answered.");
    const auto req = endpoint.requests().at(0);
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, "/v1/chat/completions");
    EXPECT_EQ(req.headers.at("authorization"), "Bearer sk-abcdef");
    // Compares the whole body, so an added or changed member would fail here.
    EXPECT_EQ(req.json(), (nlohmann::json{{"model", "llama"},
                                          {"messages", {{{"role", "user"}, {"content", "ping"}}}},
                                          {"max_tokens", 1},
                                          {"stream", false}}));
}

// Runs answers through the real request path, so masking, classification and the cut of long pages
// are tested together.
TEST_F(ProbeTest, AnswersAndEchoedKeys) {
    struct Case {
        const char* name;
        Reply reply;
        std::optional<std::string> key;
        DiagKind kind;
        std::optional<std::string> detail;
    };
    // The page has 6 + 500 + 7 = 513 characters, more than the 400 that a detail keeps.
    const std::string page = "<html>" + std::string(500, 'x') + "</html>";
    std::vector<Case> cases;
    // The server repeats the key in its answer, and the bullets show that masking came before the
    // diagnosis.
    cases.push_back({"a 6-character echoed key",
                     status_reply(401, "Unauthorized", "bad key abcdef"), "abcdef",
                     DiagKind::keyRejected, "bad key •••"});
    cases.push_back({"a 5-character key kept", status_reply(401, "Unauthorized", "bad key abcde"),
                     "abcde", DiagKind::keyRejected, "bad key abcde"});
    cases.push_back(
        {"no key, 401", status_reply(401, "Unauthorized", ""), "  ", DiagKind::missingKey, ""});
    // A null error still counts as an error, because only the member's presence is tested.
    cases.push_back({"200 with an error member", json_reply(R"({"error":null})"), std::nullopt,
                     DiagKind::other, R"({"error":null})"});
    // "choices" is present but is an object, so the answer is valid JSON and still no completion.
    cases.push_back({"choices not a list", json_reply(R"({"choices":{}})"), std::nullopt,
                     DiagKind::notACompletion, R"({"choices":{}})"});
    cases.push_back({"a sign-in page", status_reply(200, "OK", page, "text/html"), std::nullopt,
                     DiagKind::notACompletion, page.substr(0, 400)});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new endpoint for each case, so its first request belongs to that case.
        EndpointDouble endpoint;
        endpoint.script({c.reply});
        const auto out = probe(*this, endpoint.base_url(), "m", c.key, seam());
        ASSERT_FALSE(out.ok());
        EXPECT_EQ(out.diagnostic()->kind, c.kind);
        EXPECT_EQ(out.diagnostic()->detail, c.detail);
        // The name is a C string; wrapping the literal in std::string compares the text and not
        // two pointers.
        if (c.name == std::string("no key, 401"))
            EXPECT_EQ(endpoint.requests().at(0).headers.count("authorization"), 0u);
    }
}

// Two ways to get no answer: a port that refuses the connection, and a server that accepts the
// request and stays silent.
TEST_F(ProbeTest, TransportFailuresAreUnreachable) {
    auto out = probe(*this, "http://127.0.0.1:" + std::to_string(refused_port()) + "/v1", "m",
                     std::nullopt, seam());
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.diagnostic()->kind, DiagKind::unreachable);

    // A stall: the request arrives, nothing comes back; 20 s on the scheduler abort it.
    velkor::foundation::VirtualScheduler clock;
    EndpointDouble stalled;
    Reply held = json_reply(R"({"choices":[]})");
    // The reply is held back with its head cleared, so not even a status line reaches the client.
    held.held = true;
    held.head.clear();
    stalled.script({held});
    auto f = VantorelConnectionProbe::run(stalled.base_url(), "m", std::nullopt, seam(&clock));
    // The clock must not move before the request has arrived, or the test would measure a
    // connection still being made instead of a stalled answer.
    spin_until([&] { return !stalled.requests().empty(); });
    // Stops just short of the 20 s limit. Events are processed before the check, so an early abort
    // would have had the chance to show; another 0.2 s makes 20.1 and crosses the limit.
    clock.advance(19.9);
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.isFinished());
    clock.advance(0.2);
    out = await_result(f);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.diagnostic()->kind, DiagKind::unreachable);
    stalled.release(10);
}

// The same server is asked twice, first without its certificate being trusted and then with it.
// Only the second may succeed, so a refused certificate must surface as unreachable and not as an
// HTTP diagnosis.
TEST_F(ProbeTest, TlsIsVerifiedAndTrustedOnlyByInjection) {
    const auto files = make_certificate((dir.path() + "/tls").toStdString());
    EndpointDouble endpoint(files);
    // A fallback reply rather than a scripted one, so a valid completion is ready whichever
    // attempt gets through.
    endpoint.set_fallback(json_reply(R"({"choices":[]})"));
    auto out = probe(*this, endpoint.base_url(), "m", std::nullopt, seam());
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.diagnostic()->kind, DiagKind::unreachable);
    // A manager of its own: Qt keeps the refused connection of the first one.
    QNetworkAccessManager fresh;
    HttpSeam trusting = seam();
    trusting.manager = &fresh;
    QFile cert(QString::fromStdString(files.cert));
    ASSERT_TRUE(cert.open(QIODevice::ReadOnly));
    // The trust is given through this seam alone, so it applies to the one probe that receives it.
    trusting.trusted = QSslCertificate::fromData(cert.readAll());
    out = probe(*this, endpoint.base_url(), "m", std::nullopt, trusting);
    // GoogleTest evaluates the streamed part only on failure, so the diagnostic is not
    // dereferenced when the probe succeeds.
    EXPECT_TRUE(out.ok()) << out.diagnostic()->detail.value_or("");
}

// The maker-account sign-in: the answers it reads, the sentences it shows,
// the whole device flow against the identity service and the account API
// over TLS on the virtual clock, its failures, the status refresh, the model
// reconciliation, the connection test and signing out.

#include "account_flow_fixture.hpp"

namespace velkor::account {
namespace {

// ---- pure tables ----

TEST(AccountParsing, DeviceAuthTable) {
    // One row: the HTTP status and body of a device-authorization answer, and the whole result
    // expected from it. The result is either a parsed value or an AccountError, so one comparison
    // covers success and failure alike.
    struct Case {
        const char* name;
        int status;
        std::string body;
        AccountResult<DeviceAuth> want;
    };
    // What an unchanged device_body() parses to. Its interval of 5 and lifetime of 600 double as
    // the defaults, which is why the rows with a missing or unusable number also expect this
    // value.
    const DeviceAuth full{kDeviceCode.toStdString(), "WDJB-MJHT", "https://id.example/device",
                          "https://id.example/device?user_code=WDJB-MJHT", 5, 600};
    // Copies the full answer and lets the row change it, so each expectation names just the fields
    // in which it differs. The shared value is const and stays the same for the later rows.
    auto with = [&](auto change) {
        DeviceAuth d = full;
        change(d);
        return d;
    };
    const AccountError unexpected{"The sign-in service returned an unexpected response."};
    // Any 2xx counts as success (see the 201 row), and then the codes and the page must be
    // strings, or the whole answer is refused. The two numbers are forgiving: text such as "9", or
    // values like 1e300 and -3e9 that do not fit 32 bits, fall back to 5 and 600. Zero is a real
    // value and is kept here; the polling code deals with it later.
    const Case cases[] = {
        {"complete", 200, device_body(), full},
        {"no complete link", 200, device_body({{"verification_uri_complete", nullptr}}),
         with([](DeviceAuth& d) { d.verificationURIComplete.reset(); })},
        {"no interval", 200, device_body({{"interval", nullptr}}), full},
        {"interval 0", 200, device_body({{"interval", 0}}),
         with([](DeviceAuth& d) { d.interval = 0; })},
        {"interval cut", 201, device_body({{"interval", 7.9}, {"expires_in", 90.5}}),
         with([](DeviceAuth& d) {
             // Fractions are cut, not rounded: 7.9 becomes 7 and 90.5 becomes 90.
             d.interval = 7;
             d.expiresIn = 90;
         })},
        {"interval as text", 200, device_body({{"interval", "9"}, {"expires_in", "60"}}), full},
        {"interval past 2^31", 200, device_body({{"interval", 1e300}, {"expires_in", -3e9}}),
         full},
        {"expires 90", 200, device_body({{"expires_in", 90}}),
         with([](DeviceAuth& d) { d.expiresIn = 90; })},
        {"no user code", 200, device_body({{"user_code", nullptr}}), std::unexpected(unexpected)},
        {"user code a number", 200, device_body({{"user_code", 12}}),
         std::unexpected(unexpected)},
        {"no device code", 200, device_body({{"device_code", nullptr}}),
         std::unexpected(unexpected)},
        {"no page", 200, device_body({{"verification_uri", nullptr}}),
         std::unexpected(unexpected)},
        {"not json", 200, "<html>", std::unexpected(unexpected)},
        {"503 html", 503, "<html><body>Service Unavailable</body></html>",
         std::unexpected(AccountError{"Sign-in failed (HTTP 503)."})},
        {"307", 307, "", std::unexpected(AccountError{"Sign-in failed (HTTP 307)."})},
        {"400 named", 400, R"({"error":"invalid_scope","error_description":"no email"})",
         std::unexpected(AccountError{"The sign-in server does not offer the permissions this "
                                      "app asked for. A server configuration problem. (no email)"})},
        {"too deep", 200, std::string(200, '[') + std::string(200, ']'),
         std::unexpected(unexpected)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseDeviceAuth(c.status, QByteArray::fromStdString(c.body)), c.want) << c.name;
}

// Checks how one token answer steers the polling loop: stop with a token, wait on, slow down, or
// end. A token wins over everything else, even over status 400 with an error beside it.
TEST(AccountParsing, TokenResponseTable) {
    struct Case {
        int status;
        std::string body;
        AccountResult<PollResult> want;
    };
    // Built with the production function, so this table checks the routing of the error and its
    // description. The wording itself is pinned in FailureSentences.
    const std::string notEnabled = signInFailureMessage(400, "invalid_client", "client disabled");
    // An empty access_token is no token, and a 200 without one counts as pending, even when it
    // carries an unknown error. Error codes are matched by exact case, so "Slow_Down" is a failure
    // and not a pace change. An error that is not a string, like 7, is ignored and the status
    // gives the sentence.
    const Case cases[] = {
        {200, R"({"access_token":"t1"})", PollResult{Kind::token, "t1"}},
        {400, R"({"access_token":"t2","error":"slow_down"})", PollResult{Kind::token, "t2"}},
        {200, R"({"access_token":""})", PollResult{Kind::pending, {}}},
        {400, R"({"error":"authorization_pending"})", PollResult{Kind::pending, {}}},
        {400, R"({"error":"slow_down"})", PollResult{Kind::slowDown, {}}},
        {400, R"({"error":"access_denied"})", PollResult{Kind::denied, {}}},
        {400, R"({"error":"expired_token"})", PollResult{Kind::expired, {}}},
        {400, R"({"error":"Slow_Down"})",
         std::unexpected(AccountError{"Sign-in failed: Slow_Down."})},
        {400, R"({"error":"invalid_client","error_description":"client disabled"})",
         std::unexpected(AccountError{notEnabled})},
        {200, R"({})", PollResult{Kind::pending, {}}},
        {200, R"({"error":"something_new"})", PollResult{Kind::pending, {}}},
        {500, "oops", std::unexpected(AccountError{"Sign-in failed (HTTP 500)."})},
        {401, R"({"error":7})", std::unexpected(AccountError{"Sign-in failed (HTTP 401)."})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classifyTokenResponse(c.status, QByteArray::fromStdString(c.body)), c.want)
            << c.status << " " << c.body;
}

// Pins the user-visible sentence for each error code. Without a code, or with an empty one, the
// HTTP status is named; an unknown code is quoted as it came.
TEST(AccountParsing, FailureSentences) {
    const std::string notEnabled =
        "Sign-in is not enabled for this app on the Orbanth Commander server, so it never got as "
        "far as your account. The `velkor-music-studio` client in the ochub realm has to be a "
        "public client with the device-authorization grant turned on. Nothing you can fix from "
        "here; the Advanced endpoint below still works.";
    // The expected message is the sentence without any detail; the loop below adds the detail
    // itself.
    struct Case {
        std::optional<std::string> error;
        std::string message;
    } cases[] = {
        {std::nullopt, "Sign-in failed (HTTP 418)."},
        {"", "Sign-in failed (HTTP 418)."},
        {"unauthorized_client", notEnabled},
        {"invalid_client", notEnabled},
        {"invalid_request",
         "The sign-in server rejected the request as malformed. This is an app or server "
         "configuration problem, not your account."},
        {"invalid_scope",
         "The sign-in server does not offer the permissions this app asked for. A server "
         "configuration problem."},
        {"server_error", "The sign-in server is having trouble right now. Try again shortly."},
        {"temporarily_unavailable",
         "The sign-in server is having trouble right now. Try again shortly."},
        {"invalid_grant", "Sign-in failed: invalid_grant."},
    };
    for (const auto& c : cases) {
        // A missing and an empty description must give the same text, so no empty pair of brackets
        // is ever shown. A real one follows after a space: "Sign-in failed: invalid_grant. (the
        // detail)".
        EXPECT_EQ(signInFailureMessage(418, c.error, std::nullopt), c.message);
        EXPECT_EQ(signInFailureMessage(418, c.error, ""), c.message);
        EXPECT_EQ(signInFailureMessage(418, c.error, "the detail"), c.message + " (the detail)");
    }
    // A status that is no HTTP code is still printed as it stands, sign included.
    EXPECT_EQ(signInFailureMessage(-1, std::nullopt, std::nullopt), "Sign-in failed (HTTP -1).");
}

// Pins the encoding of form bodies. A space becomes %20 and not "+", and a literal "+" becomes
// %2B, so the two cannot be confused when decoded. The euro sign is escaped byte by byte in UTF-8,
// as %E2%82%AC, while the letter é passes through as its two raw bytes.
TEST(AccountParsing, FormEncodingKeepsLettersDigitsAndFourMarks) {
    struct Case {
        std::string value;
        QByteArray encoded;
    } cases[] = {
        {"a b", "a%20b"},
        {"x&y", "x%26y"},
        {"k=v", "k%3Dv"},
        {"é", "\xC3\xA9"},
        {"-._~", "-._~"},
        {"A9z", "A9z"},
        {"a+b/c:d", "a%2Bb%2Fc%3Ad"},
        {"€", "%E2%82%AC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formEncode({{"f", c.value}}), "f=" + c.encoded) << c.value;
    // Names are encoded as well as values: "client id" turns into client%20id. The separators "="
    // and "&" between the pairs stay bare.
    const QByteArray both = formEncode({{"client id", "v 1"}, {"scope", "openid email"}});
    // The pairs come in no promised order.
    EXPECT_TRUE(both == "client%20id=v%201&scope=openid%20email" ||
                both == "scope=openid%20email&client%20id=v%201")
        << both.toStdString();
}

// Covers two small decisions: whether a configured endpoint is the account's own gateway, and
// whether a link from the sign-in service may be handed to the browser.
TEST(AccountParsing, GatewayComparisonAndOpenableLinks) {
    const std::string gw = "https://acct.example/api/v1/llm";
    // Surrounding whitespace, trailing slashes and letter case do not matter, even in the path.
    // Beyond that the whole address must match, so a shorter path or another host is a different
    // endpoint, and so is an empty one.
    struct Case {
        std::string endpoint;
        bool same;
    } cases[] = {
        {gw, true},
        {gw + "///", true},
        {"  " + gw + "/ \n", true},
        {"HTTPS://ACCT.example/API/v1/LLM", true},
        {"https://acct.example/api/v1", false},
        {"https://other.example/api/v1/llm", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSignedInGateway(c.endpoint, gw), c.same) << c.endpoint;

    struct Link {
        std::string text;
        bool opens;
    } links[] = {
        {"https://id.example/device?user_code=AB", true},
        {"http://id.example/device", false},
        {"file:///etc/passwd", false},
        {"orbanth://approve", false},
        {"https:///nohost", false},
        {"not a url at all", false},
        {"", false},
    };
    for (const auto& l : links) EXPECT_EQ(isOpenableVerificationURL(l.text), l.opens) << l.text;
}

// Checks the mint request as built, without sending it. TheRequestsCarryTheirHeadersAndFields
// checks the same request again as it arrives at the server.
TEST(AccountParsing, MintRequestCarriesTheBearerAndThreeMembers) {
    const OrbanthServiceURLs urls{"https://id.example", "https://acct.example"};
    const AccountRequest r = mintRequest("tok-1", urls);
    EXPECT_EQ(r.request.url().toString(),
              "https://acct.example/api/v1/account/oc-api-keys/mint-via-token");
    EXPECT_EQ(r.request.rawHeader("Authorization"), "Bearer tok-1");
    EXPECT_EQ(r.request.rawHeader("Content-Type"), "application/json");
    EXPECT_EQ(r.request.rawHeader("Accept"), "application/json");
    // In seconds. TheMintWaitsThirtySecondsOfSilence shows this value at work in the flow.
    EXPECT_EQ(r.timeout, 30);
    // Compared as parsed JSON, so neither member order nor whitespace in the body matters, but an
    // extra or missing member fails.
    EXPECT_EQ(json::parse(r.body.toStdString()),
              (json{{"name", "velkor-music-studio"},
                    {"expires_in_days", 90},
                    {"permissions", {"llm:inference", "llm:models"}}}));
    EXPECT_EQ(urls.gatewayEndpoint(), "https://acct.example/api/v1/llm");
}

// Only api_key is required in the mint answer. The other members are optional, and one of the
// wrong type is dropped instead of failing the sign-in.
TEST(AccountParsing, MintedKeyAndCredits) {
    auto obj = [](const char* text) { return QJsonDocument::fromJson(text).object(); };
    EXPECT_EQ(parseMintedKey(obj(R"({"api_key":"oc_1","email":"e","tier":"t","credits_remaining":2})")),
              (MintedKey{"oc_1", "e", "t", 2.0}));
    // A number as email and text as credits both read as absent; "2" is not converted to 2.
    EXPECT_EQ(parseMintedKey(obj(R"({"api_key":"oc_1","email":5,"credits_remaining":"2"})")),
              (MintedKey{"oc_1", std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(parseMintedKey(obj(R"({"key":"oc_1"})")),
              std::unexpected(AccountError{"The gateway did not return a key."}));
    EXPECT_EQ(parseMintedKey(obj(R"({"api_key":12})")),
              std::unexpected(AccountError{"The gateway did not return a key."}));
    // Zero credits is a figure of its own and must stay distinct from no figure at all, which the
    // next two checks expect for an error body and for text that is not JSON.
    EXPECT_EQ(parseCredits(R"({"credits_remaining":0,"tier":"free"})"),
              (AccountCredits{0.0, "free"}));
    EXPECT_EQ(parseCredits(R"({"error":"unauthorized"})"), AccountCredits{});
    EXPECT_EQ(parseCredits("not json"), AccountCredits{});
}

// Follows a successful sign-in from end to end: device code, one pending poll, token, mint,
// storing, then model reconciliation and the connection test. The checks on call order matter
// most, because each step uses what the one before it produced.
TEST_F(AccountFlow, SignInStoresTheKeyPointsAtTheGatewayThenReconcilesAndTests) {
    // A model without its vendor prefix, so that the reconciliation has something to correct.
    defaults->setValue("vantorel.model", "m1");
    identity->script(kDevicePath, {json_reply(device_body())});
    identity->script(kTokenPath, {token_error("authorization_pending"), token_ok()});
    api->script(kMintPath, {minted()});
    scriptGateway();
    auto& m = make();
    // What had happened when the flow said it was done.
    std::size_t requestsWhenDone = 0;
    bool probedWhenDone = false;
    // Takes a snapshot at the moment busy falls; the rise at the start is skipped by the early
    // return. It shows that reconciliation and connection test belong to the busy span and do not
    // trail after it.
    QObject::connect(&m, &OrbanthAccountModel::busyChanged, [&] {
        if (m.busy()) return;
        requestsWhenDone = api->requests().size();
        probedWhenDone = m.probeOutcome().has_value();
    });

    m.startSignIn();
    // Busy is already set when startSignIn returns, before any reply has come, so a caller can
    // block a second start at once.
    EXPECT_TRUE(m.busy());
    // By now the device answer has been read and the flow waits for its first interval on the
    // virtual clock. Code, link and browser page must therefore be in place before any poll.
    untilSleeping(5);
    EXPECT_EQ(m.userCode(), "WDJB-MJHT");
    EXPECT_EQ(m.verificationURL(), "https://id.example/device?user_code=WDJB-MJHT");
    EXPECT_EQ(opened, std::vector<std::string>{"https://id.example/device?user_code=WDJB-MJHT"});
    // The first poll comes one interval after the code, not at once.
    EXPECT_FALSE(sleeping(4.99));
    // With the check above, this shows that the flow is waiting and has not already polled.
    EXPECT_EQ(count(*identity, kTokenPath), 0u);
    drive();

    EXPECT_FALSE(m.error()) << *m.error();
    EXPECT_EQ(storedKey(), kKey);
    EXPECT_EQ(defaults->utf8Value("vantorel.endpoint"), gateway());
    EXPECT_TRUE(defaults->boolValue(OrbanthAccountModel::kSignedInKey));
    EXPECT_EQ(defaults->utf8Value(OrbanthAccountModel::kEmailKey), "ada@example.com");
    EXPECT_EQ(defaults->utf8Value(OrbanthAccountModel::kTierKey), "pro");
    EXPECT_TRUE(m.signedIn());
    EXPECT_EQ(m.email(), "ada@example.com");
    EXPECT_EQ(m.tier(), "pro");
    EXPECT_EQ(m.credits(), 12.5);
    // Success clears the code and the link. After a failure they stay, as FailureTable checks.
    EXPECT_FALSE(m.userCode());
    EXPECT_FALSE(m.verificationURL());
    EXPECT_FALSE(m.manualEndpointOverridesAccount());
    // The configured "m1" is served as "vendor/m1": adopted and written.
    ASSERT_TRUE(m.modelResolution());
    // The variants inside are compared, so both the kind of outcome and the names it carries must
    // match.
    EXPECT_EQ(m.modelResolution()->value,
              (VantorelModelResolution{VantorelModelResolution::Adopted{"m1", "vendor/m1"}}).value);
    EXPECT_EQ(defaults->utf8Value("vantorel.model"), "vendor/m1");
    ASSERT_EQ(m.servedModels().size(), 1u);
    ASSERT_TRUE(m.probeOutcome());
    EXPECT_TRUE(m.probeOutcome()->ok());

    const auto calls = api->requests();
    // An ASSERT, because the lines below index into the list and must not run on a shorter one.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].target, kMintPath);
    // The model list is asked for with a query, so only the path part is compared.
    EXPECT_EQ(calls[1].target.substr(0, calls[1].target.find('?')), kModelsPath);
    EXPECT_EQ(calls[2].target, kChatPath);
    // From here on the minted key is sent and no longer the access token, which served just for
    // the mint.
    EXPECT_EQ(calls[1].headers.at("authorization"), "Bearer " + kKey);
    // The connection test names the adopted model, not "m1". That holds only if the reconciliation
    // has finished and written its result before the test reads the setting.
    EXPECT_EQ(calls[2].json()["model"], "vendor/m1");
    // Mint, model list and chat had all reached the server before busy fell.
    EXPECT_EQ(requestsWhenDone, 3u);
    EXPECT_TRUE(probedWhenDone);
    EXPECT_FALSE(m.busy());
}

// Checks the requests as the servers received them, after encoding and transport. The first poll
// succeeds here, which keeps the list at one request per step.
TEST_F(AccountFlow, TheRequestsCarryTheirHeadersAndFields) {
    identity->script(kDevicePath, {json_reply(device_body())});
    identity->script(kTokenPath, {token_ok()});
    api->script(kMintPath, {minted()});
    scriptGateway();
    make().startSignIn();
    drive();

    const auto sent = identity->requests();
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& r : sent) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.headers.at("content-type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(r.headers.at("accept"), "application/json");
        // The app signs in as a public client: it names itself by client_id in the form and sends
        // no credentials in a header.
        EXPECT_FALSE(r.headers.count("authorization"));
    }
    EXPECT_EQ(sent[0].target, kDevicePath);
    // Compared as decoded name and value pairs, since formEncode promises no order.
    EXPECT_EQ(form_of(sent[0].body),
              (std::map<std::string, std::string>{{"client_id", "velkor-music-studio"},
                                                  {"scope", "openid profile email"}}));
    EXPECT_EQ(sent[1].target, kTokenPath);
    // The grant type is the one that RFC 8628 defines for the device flow, and the device code
    // ties the poll to the first answer.
    EXPECT_EQ(form_of(sent[1].body),
              (std::map<std::string, std::string>{
                  {"client_id", "velkor-music-studio"},
                  {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                  {"device_code", kDeviceCode.toStdString()}}));

    // The mint is the first call to the account API; the model list and the connection test follow
    // it.
    const auto mint = api->requests().at(0);
    EXPECT_EQ(mint.method, "POST");
    EXPECT_EQ(mint.headers.at("authorization"), "Bearer " + kAccessToken);
    EXPECT_EQ(mint.headers.at("content-type"), "application/json");
    EXPECT_EQ(mint.headers.at("accept"), "application/json");
    // Both sides go through a JSON parser, so only the content counts and not how either one was
    // written out.
    EXPECT_EQ(mint.json(), json::parse(QJsonDocument(mintRequestBody()).toJson().toStdString()));
    EXPECT_EQ(mint.json().size(), 3u);
}

// Checks the waiting time before each poll on the virtual clock. Each row gives the device answer,
// the scripted polls and the exact gaps.
TEST_F(AccountFlow, PollingPaceTable) {
    struct Case {
        const char* name;
        json device;
        std::vector<Reply> polls;
        std::vector<double> gaps;  // seconds before each poll
    };
    // An interval of 0 or -4 is raised to one second, so the server is not flooded. One that is
    // missing or too large, like 1e300, becomes 5. Each slow_down adds five seconds for good: from
    // 2 the waits go to 7 and then 12, and the pending answer after them leaves the pace at 12.
    const Case cases[] = {
        {"interval 5", json::object(), {token_error("authorization_pending")}, {5, 5}},
        {"no interval", {{"interval", nullptr}}, {token_error("authorization_pending")}, {5, 5}},
        {"interval 0", {{"interval", 0}}, {token_error("authorization_pending")}, {1, 1}},
        {"interval -4", {{"interval", -4}}, {token_error("authorization_pending")}, {1}},
        {"interval 1e300", {{"interval", 1e300}}, {token_error("authorization_pending")}, {5}},
        {"two slow_down", {{"interval", 2}},
         {token_error("slow_down"), token_error("slow_down"), token_error("authorization_pending")},
         {2, 7, 12, 12}},
        {"pending as 200 without a token", json::object(), {json_reply("{}")}, {5, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per row, so its poll count starts at zero. It must exist before make(),
        // which builds the model that will talk to it.
        identity = std::make_unique<EndpointDouble>(files);
        identity->script(kDevicePath, {json_reply(device_body(c.device))});
        identity->script(kTokenPath, std::vector<Reply>(c.polls));
        // Answers the polls beyond the scripted ones, so a row may list more gaps than replies.
        identity->set_fallback(token_error("authorization_pending"));
        auto& m = make();
        m.startSignIn();
        for (std::size_t i = 0; i < c.gaps.size(); ++i) {
            untilSleeping(c.gaps[i]);
            // If the flow has ended early the row stops here and prints the error, instead of
            // waiting for a poll that will not come.
            ASSERT_TRUE(m.busy()) << m.error().value_or("");
            // Due exactly after the gap: not a moment sooner.
            EXPECT_FALSE(sleeping(c.gaps[i] - 0.01)) << "poll " << i;
            // Moves by exactly the gap, and the next line waits until the poll has arrived. Gap i
            // is thus measured from the poll before it, and the count shows that just one was
            // sent.
            clock.advance(c.gaps[i]);
            spin_until([&] { return count(*identity, kTokenPath) == i + 1; });
        }
        // The poll in flight is aborted before its double goes.
        const foundation::MainTask flow = m.flow();
        m.cancel();
        spin_until([&] { return flow.done(); });
        model.reset();
    }
}

// Two ways in which a code can run out: the local deadline taken from expires_in, and
// expired_token from the server. Each has its own sentence.
TEST_F(AccountFlow, TheDeadlineEndsPollingWithItsMinutes) {
    // lastPollAt is the lifetime in seconds, 600 where the server gives none. With polls every 5
    // seconds that makes 90 / 5 = 18 polls, or 120. The minutes in the message are whole ones: 90
    // seconds read as 1.
    struct Case {
        json device;
        double lastPollAt;
        std::string message;
    } cases[] = {
        {{{"expires_in", 90}}, 90,
         "Sign-in timed out after 1 minutes without approval. Start again and approve the code "
         "in the browser."},
        {{{"expires_in", nullptr}}, 600,
         "Sign-in timed out after 10 minutes without approval. Start again and approve the code "
         "in the browser."},
    };
    for (const auto& c : cases) {
        identity = std::make_unique<EndpointDouble>(files);
        identity->script(kDevicePath, {json_reply(device_body(c.device))});
        identity->set_fallback(token_error("authorization_pending"));
        auto& m = make();
        const double start = clock.uptime();
        m.startSignIn();
        drive();
        EXPECT_EQ(m.error(), c.message);
        // Polled every 5 s up to the deadline (a poll right at it still goes), none after.
        EXPECT_EQ(count(*identity, kTokenPath), std::size_t(c.lastPollAt / 5));
        // The flow ends one interval after the last poll: it polls at 90, sleeps 5 more, and finds
        // at 95 that the deadline has passed. These are small whole numbers, so the doubles
        // compare exactly.
        EXPECT_EQ(clock.uptime() - start, c.lastPollAt + 5);
        // The code stays on show beside the timeout message until the user cancels or starts
        // again.
        EXPECT_EQ(m.userCode(), "WDJB-MJHT");
    }
    // Here the server ends the flow at the first poll, long before the local deadline of 600
    // seconds.
    identity = std::make_unique<EndpointDouble>(files);
    identity->script(kDevicePath, {json_reply(device_body())});
    identity->script(kTokenPath, {token_error("expired_token")});
    make().startSignIn();
    drive();
    EXPECT_EQ(model->error(),
              "The sign-in code expired before it was approved. Start again and approve it within "
              "10 minutes.");
}

// Breaks the flow at each step in turn and checks that nothing is left behind: no key, no setting,
// not signed in. It also counts the requests, to show that the flow stopped where it failed.
TEST_F(AccountFlow, FailureTable) {
    // One sentence serves both invalid_client rows although their statuses differ, 401 and 400,
    // because a named error does not mention its status.
    const std::string notEnabled =
        signInFailureMessage(400, "invalid_client", "Client not allowed for device grant");
    // The three lists script the servers step by step. An empty list means that the flow must not
    // get as far as that step, and the request counts below rely on this.
    struct Case {
        const char* name;
        std::vector<Reply> device;
        std::vector<Reply> token;
        std::vector<Reply> mint;
        std::string message;
        // True in the rows where the device answer was good and a later step failed, since the
        // code was already on show by then.
        bool codeShown;
        bool failKeychain = false;
    };
    // The redirects point at the other test server, and for a path the flow really uses. If one
    // were followed, form data or a bearer token would arrive there and the counts would be off.
    const Case cases[] = {
        {"device 503 html", {status_reply(503, "Unavailable", "<html>down</html>", "text/html")},
         {}, {}, "Sign-in failed (HTTP 503).", false},
        {"device without user code", {json_reply(device_body({{"user_code", nullptr}}))}, {}, {},
         "The sign-in service returned an unexpected response.", false},
        {"device redirected", {redirect_to(origin_of(*api) + kDevicePath)}, {}, {},
         "Sign-in failed (HTTP 307).", false},
        {"device invalid_client",
         {json_reply(R"({"error":"invalid_client","error_description":"Client not allowed for device grant"})",
                     401)},
         {}, {}, notEnabled, false},
        {"declined", {json_reply(device_body())}, {token_error("access_denied")}, {},
         "The sign-in was declined in the browser. Nothing changed here.", true},
        {"token invalid_client",
         {json_reply(device_body())},
         {json_reply(R"({"error":"invalid_client","error_description":"Client not allowed for device grant"})",
                     400)},
         {}, notEnabled, true},
        {"token redirected", {json_reply(device_body())},
         {redirect_to(origin_of(*api) + kTokenPath)}, {}, "Sign-in failed (HTTP 307).", true},
        {"mint 401", {json_reply(device_body())}, {token_ok()},
         {json_reply(R"({"detail":"bad token"})", 401)}, "Request failed (HTTP 401).", true},
        {"mint redirected", {json_reply(device_body())}, {token_ok()},
         {redirect_to(origin_of(*identity) + kMintPath)}, "Request failed (HTTP 307).", true},
        {"mint without key", {json_reply(device_body())}, {token_ok()},
         {json_reply(R"({"email":"ada@example.com"})")}, "The gateway did not return a key.",
         true},
        {"key without prefix", {json_reply(device_body())}, {token_ok()},
         {minted({{"api_key", "sk-live-abc"}})}, "The gateway returned an unexpected key.", true},
        {"keyring refuses", {json_reply(device_body())}, {token_ok()}, {minted()},
         "The key could not be stored in the keyring. Nothing changed here.", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The script takes over a list of replies while the rows are const, so each one hands over
        // a copy.
        identity->script(kDevicePath, std::vector<Reply>(c.device));
        identity->script(kTokenPath, std::vector<Reply>(c.token));
        api->script(kMintPath, std::vector<Reply>(c.mint));
        api->script(kRevokePath, {json_reply("{}")});
        if (c.failKeychain) secrets.failWrites = 1;
        // Both servers live through the whole table and their request lists keep growing, so each
        // row counts from where it began.
        const std::size_t identitySent = identity->requests().size();
        const std::size_t apiSent = api->requests().size();
        auto& m = make();
        m.startSignIn();
        drive();
        // Disarmed before the next row, whether or not the write took place.
        secrets.failWrites.reset();
        EXPECT_EQ(m.error(), c.message);
        EXPECT_FALSE(m.busy());
        EXPECT_FALSE(m.signedIn());
        EXPECT_EQ(m.userCode().has_value(), c.codeShown);
        EXPECT_EQ(m.verificationURL().has_value(), c.codeShown);
        EXPECT_FALSE(storedKey());
        EXPECT_FALSE(anyAccountSetting());
        if (c.failKeychain) {
            // The key live at the service is revoked at once.
            spin_until([&] { return count(*api, kRevokePath) == 1; });
            // The revocation uses the new key itself, which the app still has in hand although the
            // keyring refused it.
            EXPECT_EQ(api->requests().back().headers.at("authorization"), "Bearer " + kKey);
        }
        // No redirect was followed: the other origin heard nothing but what
        // the flow itself sent there.
        const auto toApi = api->requests().size() - apiSent;
        const auto toIdentity = identity->requests().size() - identitySent;
        const bool minting = !c.mint.empty();
        // One request for the device code, and a second one if the row got as far as polling.
        EXPECT_EQ(toIdentity, c.token.empty() ? 1u : 2u);
        // None unless the row reaches the mint, then one, or two when the refused keyring adds a
        // revocation.
        EXPECT_EQ(toApi, minting ? (c.failKeychain ? 2u : 1u) : 0u);
        // The code and the link stay with the error until Cancel.
        m.cancel();
        EXPECT_FALSE(m.userCode());
        EXPECT_FALSE(m.verificationURL());
        // Cancel clears the code and the link but leaves the sentence, so the reason does not
        // vanish with them.
        EXPECT_EQ(m.error(), c.message);
        model.reset();
    }
}

// When no HTTP answer comes at all, the model must show the transport's own text and not a
// sentence with a status.
TEST_F(AccountFlow, ATransportFailureShowsTheExchangesOwnDescription) {
    // A changed copy of the seams: the identity address points to a local port that refuses
    // connections. The model is then built directly, because the address has to be in place at
    // construction.
    auto s = seams();
    s.urls.identity = QStringLiteral("https://127.0.0.1:%1").arg(refused_port());
    model = std::make_unique<OrbanthAccountModel>(s);
    model->startSignIn();
    drive();
    // Makes the same failing exchange without the model to learn the expected text, so the test
    // does not depend on how Qt words a refused connection.
    const auto direct = await_result(exchange(
        formRequest(s.urls.deviceURL(), "x=1", std::nullopt, s.http), s.http));
    // Without this, two absent errors would compare as equal below and the test would pass with no
    // failure at all.
    ASSERT_TRUE(direct.transportError);
    EXPECT_EQ(model->error(), direct.transportError);
    EXPECT_FALSE(model->userCode());
}

// The link comes from the server, so it is shown to the user as text in any case but goes to the
// browser only if isOpenableVerificationURL accepts it.
TEST_F(AccountFlow, OnlyAnHttpsPageOpensAndTheCodeShowsEither) {
    // The complete link takes precedence when there is one. In the row with the custom scheme
    // nothing opens, although the plain page beside it is an https address: there is no falling
    // back.
    struct Case {
        json device;
        std::string shown;
        bool opens;
    } cases[] = {
        {{{"verification_uri_complete", nullptr}}, "https://id.example/device", true},
        {{{"verification_uri_complete", nullptr}, {"verification_uri", "file:///etc/passwd"}},
         "file:///etc/passwd", false},
        {{{"verification_uri_complete", "orbanth-helper://approve?code=1"}},
         "orbanth-helper://approve?code=1", false},
        {{{"verification_uri_complete", nullptr}, {"verification_uri", "::not a url"}},
         "::not a url", false},
    };
    for (const auto& c : cases) {
        // The list of opened pages belongs to the fixture and would otherwise carry over from one
        // row to the next.
        opened.clear();
        identity->script(kDevicePath, {json_reply(device_body(c.device))});
        auto& m = make();
        m.startSignIn();
        untilSleeping(5);
        EXPECT_EQ(m.userCode(), "WDJB-MJHT");
        EXPECT_EQ(m.verificationURL(), c.shown);
        EXPECT_EQ(opened, c.opens ? std::vector<std::string>{c.shown} : std::vector<std::string>{});
        // The flow is asleep at this point, so cancel ends it at once and the model can go right
        // after.
        m.cancel();
        model.reset();
    }
}

TEST_F(AccountFlow, CancelDuringTheSleepEndsAtOnceAndSendsNothingMore) {
    identity->script(kDevicePath, {json_reply(device_body())});
    identity->set_fallback(token_error("authorization_pending"));
    auto& m = make();
    m.startSignIn();
    untilSleeping(5);
    // A second start while busy sends nothing and changes nothing.
    m.startSignIn();
    QCoreApplication::processEvents();
    // Still just the device request, so the second start did not ask for a new code that would
    // replace the one on show.
    EXPECT_EQ(identity->requests().size(), 1u);
    EXPECT_EQ(m.userCode(), "WDJB-MJHT");

    const foundation::MainTask flow = m.flow();
    m.cancel();
    // No event loop turn lies between cancel and this check: a flow that is asleep ends inside the
    // cancel call.
    EXPECT_TRUE(flow.done());
    EXPECT_FALSE(m.busy());
    EXPECT_FALSE(m.userCode());
    EXPECT_FALSE(m.error());
    // The timer of the sleep is gone too, so nothing is left to wake the flow later.
    EXPECT_EQ(clock.pendingTimers(), 0u);
    // Twelve intervals pass, enough for any poll that had survived to show itself.
    clock.advance(60);
    QCoreApplication::processEvents();
    EXPECT_EQ(identity->requests().size(), 1u);
}

// Cancel comes here while the server holds its answer, and that answer would be a valid token. It
// must not lead to a key after the user has given up.
TEST_F(AccountFlow, CancelAbortsThePollInFlight) {
    identity->script(kDevicePath, {json_reply(device_body())});
    Reply held = token_ok();
    // The server takes the request but keeps the reply back until release is called.
    held.held = true;
    identity->script(kTokenPath, {held});
    // Scripted although it must stay unused: if the flow went on, the mint would succeed and the
    // checks at the end would catch it.
    api->script(kMintPath, {minted()});
    auto& m = make();
    m.startSignIn();
    untilSleeping(5);
    clock.advance(5);
    spin_until([&] { return count(*identity, kTokenPath) == 1; });
    const foundation::MainTask flow = m.flow();
    m.cancel();
    // Busy falls with the cancel itself, while the task may still need a few turns to wind down.
    // The screen does not wait for the abort.
    EXPECT_FALSE(m.busy());
    // The reply is aborted, so the flow ends without its answer.
    for (int turns = 0; turns < 1000 && !flow.done(); ++turns)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(flow.done());
    // The token is let go only now, and the turns after it give a late answer every chance to do
    // harm.
    identity->release(10);
    for (int turns = 0; turns < 20; ++turns)
        QCoreApplication::processEvents();
    EXPECT_TRUE(api->requests().empty());
    EXPECT_FALSE(m.error());
    EXPECT_FALSE(storedKey());
}

// The server accepts the mint and then stays silent, so only the request's own timeout can end the
// wait.
TEST_F(AccountFlow, TheMintWaitsThirtySecondsOfSilence) {
    identity->script(kDevicePath, {json_reply(device_body())});
    identity->script(kTokenPath, {token_ok()});
    Reply held = minted();
    held.held = true;
    api->script(kMintPath, {held});
    auto& m = make();
    m.startSignIn();
    untilSleeping(5);
    clock.advance(5);
    // Checked from both sides: a timer is due within 30.01 seconds but none within 29.99, which
    // places the timeout at 30 without comparing fractions exactly.
    spin_until([&] { return count(*api, kMintPath) == 1 && sleeping(30.01); });
    EXPECT_FALSE(sleeping(29.99));
    clock.advance(30);
    spin_until([&] { return !m.busy(); });
    EXPECT_EQ(m.error(), "The request timed out (no answer arrived in time).");
    // A mint without an answer counts as failed, and no key is stored.
    EXPECT_FALSE(storedKey());
}

// Email and tier live in the settings, and a new sign-in replaces them only if the answer names
// them. Credits are not remembered, so without a figure there is none to show.
TEST_F(AccountFlow, AnAbsentEmailOrTierKeepsTheStoredOnes) {
    defaults->setValue(OrbanthAccountModel::kEmailKey, "kept@example.com");
    defaults->setValue(OrbanthAccountModel::kTierKey, "starter");
    identity->script(kDevicePath, {json_reply(device_body())});
    identity->script(kTokenPath, {token_ok()});
    api->script(kMintPath, {minted({{"email", nullptr}, {"tier", nullptr},
                                    {"credits_remaining", nullptr}})});
    scriptGateway();
    auto& m = make();
    m.startSignIn();
    drive();
    EXPECT_TRUE(m.signedIn());
    EXPECT_EQ(m.email(), "kept@example.com");
    EXPECT_EQ(m.tier(), "starter");
    EXPECT_FALSE(m.credits());
    EXPECT_EQ(defaults->utf8Value(OrbanthAccountModel::kEmailKey), "kept@example.com");
}

// Runs a full sign-in and then searches each place where text could leak: standard output and
// error, the log, the settings file and the model's properties.
TEST_F(AccountFlow, NoSecretReachesSettingsOutputOrPublishedText) {
    identity->script(kDevicePath, {json_reply(device_body())});
    identity->script(kTokenPath, {token_ok()});
    api->script(kMintPath, {minted()});
    scriptGateway();
    std::vector<std::string> logged;
    foundation::install_log_sink([&](const std::string& l) { logged.push_back(l); });
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The model is made after the captures and the log sink are in place, so whatever its
    // constructor writes is searched as well.
    auto& m = make();
    m.startSignIn();
    drive();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The sink writes into a local list. It is removed before the first ASSERT, which could leave
    // the test and destroy that list.
    foundation::install_log_sink({});
    ASSERT_TRUE(m.signedIn());
    // The file is read directly below, so pending settings have to be written out first.
    defaults->sync();
    QFile ini(dir.filePath("defaults.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const std::string settings = ini.readAll().toStdString();
    // A counter-check: the email is in this file, so the searches below run on the real settings
    // and not on an empty file.
    EXPECT_NE(settings.find("ada@example.com"), std::string::npos);
    std::string published;
    // Walks the properties through Qt's meta-object, so one added later is covered without
    // touching the test. It starts at propertyOffset, which skips those inherited from the base
    // class.
    for (int i = m.metaObject()->propertyOffset(); i < m.metaObject()->propertyCount(); ++i)
        published += m.metaObject()->property(i).read(&m).toString().toStdString() + "\n";
    for (const std::string& secret : {kAccessToken, kDeviceCode.toStdString(), kKey}) {
        EXPECT_EQ(settings.find(secret), std::string::npos) << secret;
        EXPECT_EQ(out.find(secret), std::string::npos) << secret;
        EXPECT_EQ(err.find(secret), std::string::npos) << secret;
        EXPECT_EQ(published.find(secret), std::string::npos) << secret;
        for (const auto& l : logged) EXPECT_EQ(l.find(secret), std::string::npos) << l;
    }
    // The secrets did exist during the run: the key is in the keyring, the one place where it
    // belongs.
    EXPECT_EQ(storedKey(), kKey);
}

// After a restart the signed-in state is put together from the flag in the settings and the key in
// the keyring. Either one alone is not enough.
TEST_F(AccountFlow, RestoringNeedsTheFlagAndAKey) {
    struct Case {
        bool flag;
        bool key;
        bool signedIn;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false},
                 {false, false, false}};
    for (const auto& c : cases) {
        // Each row starts from an empty keyring, or a key from the row before would decide the
        // result.
        item().deleteItem();
        if (c.key) ASSERT_TRUE(item().set(kKey));
        defaults->setValue(OrbanthAccountModel::kSignedInKey, c.flag);
        defaults->setValue(OrbanthAccountModel::kEmailKey, "ada@example.com");
        auto& m = make();
        EXPECT_EQ(m.signedIn(), c.signedIn) << c.flag << c.key;
        // The stored email is shown in the signed-out rows too; it depends on neither the flag nor
        // the key.
        EXPECT_EQ(m.email(), "ada@example.com");
        EXPECT_FALSE(m.tier());
        EXPECT_FALSE(m.credits());
    }
    // Building a model sends nothing, so starting the app does not contact the services by itself.
    EXPECT_TRUE(api->requests().empty());
    EXPECT_TRUE(identity->requests().empty());
}

TEST_F(AccountFlow, StatusRefreshTable) {
    struct Case {
        const char* name;
        bool signedIn;
        std::optional<Reply> answer;
        std::optional<double> credits;
        std::string tier;
    };
    // An answer without figures, here a 401, leaves the credits empty and the stored tier
    // "starter" in place, and it does not sign the user out.
    const Case cases[] = {
        {"figures", true, json_reply(R"({"credits_remaining":3.25,"tier":"max"})"), 3.25, "max"},
        {"401 without figures", true, json_reply(R"({"error":"unauthorized"})", 401),
         std::nullopt, "starter"},
        {"signed out", false, std::nullopt, std::nullopt, "starter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signedInBefore();
        // Only the key is removed while the flag stays set, which is enough to count as signed
        // out. The refresh then ends without a request.
        if (!c.signedIn) item().deleteItem();
        if (c.answer) api->script("/api/v1/llm/credits/me", {*c.answer});
        const std::size_t before = api->requests().size();
        auto& m = make();
        auto t = m.refreshStatus();
        spin_until([&] { return t.done(); });
        EXPECT_EQ(m.signedIn(), c.signedIn);
        EXPECT_EQ(m.credits(), c.credits);
        EXPECT_EQ(m.tier(), c.tier);
        // A new tier is saved as well as shown, so the next model starts with it.
        EXPECT_EQ(defaults->utf8Value(OrbanthAccountModel::kTierKey), c.tier);
        EXPECT_EQ(api->requests().size() - before, c.answer ? 1u : 0u);
        if (c.answer) {
            const auto r = api->requests().back();
            EXPECT_EQ(r.method, "GET");
            EXPECT_EQ(r.headers.at("authorization"), "Bearer " + kKey);
        }
    }
}

// A locked keyring: the model list, the connection test and the credits
// each show they are under way (or nothing yet) without holding the window,
// ask nothing keyless, and go out with the key when the keyring answers; a
// key stored meanwhile (a new sign-in) is the one sent.
TEST_F(AccountFlow, ALockedKeyringHoldsEachAccountCallUntilItAnswers) {
    // Names an account call, the path it should reach and the sign by which the model shows that
    // it is waiting. With storedMeanwhile set, a new key is stored while the old read is still
    // open.
    struct Case {
        const char* what;
        const char* path;
        std::function<foundation::MainTask(OrbanthAccountModel&)> call;
        std::function<bool(const OrbanthAccountModel&)> waitingShows;
        std::optional<std::string> storedMeanwhile;
    };
    const auto credits = [](OrbanthAccountModel& m) { return m.refreshStatus(); };
    const auto list = [](OrbanthAccountModel& m) { return m.reconcileModel(); };
    const auto test = [](OrbanthAccountModel& m) { return m.runProbe(); };
    // The credits have no progress flag of their own, so an absent figure stands for the waiting
    // state.
    const auto noFigures = [](const OrbanthAccountModel& m) { return !m.credits().has_value(); };
    const auto reading = [](const OrbanthAccountModel& m) { return m.reconcilingModel(); };
    const auto probing = [](const OrbanthAccountModel& m) { return m.probing(); };
    const Case cases[] = {
        {"the credits", "/api/v1/llm/credits/me", credits, noFigures, std::nullopt},
        {"the model list", kModelsPath, list, reading, std::nullopt},
        {"the connection test", kChatPath, test, probing, std::nullopt},
        {"the credits, a key stored meanwhile", "/api/v1/llm/credits/me", credits, noFigures, "oc_live_new"},
        {"the model list, a key stored meanwhile", kModelsPath, list, reading, "oc_live_new"},
        {"the connection test, a key stored meanwhile", kChatPath, test, probing, "oc_live_new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        signedInBefore();
        // Puts the key in the keyring without the item having read it yet, so the call below has
        // to ask the keyring first.
        storedButUnread(item(), kKey);
        scriptGateway();
        api->script("/api/v1/llm/credits/me", {json_reply(R"({"credits_remaining":3.25,"tier":"max"})")});
        secrets.holdReads = true;
        auto& m = make();
        const std::size_t before = count(*api, c.path);
        auto t = c.call(m);
        // Turns pass; nothing goes out while the keyring is silent.
        spin_until([&] { return secrets.heldReads() > 0; });
        QCoreApplication::processEvents();
        // The call has handed back its task although the keyring has not answered, so the window
        // stays usable in the meantime.
        EXPECT_FALSE(t.done());
        EXPECT_TRUE(c.waitingShows(m));
        EXPECT_EQ(count(*api, c.path), before);
        if (c.storedMeanwhile) ASSERT_TRUE(item().set(*c.storedMeanwhile));
        // The open reads are answered after the new key was stored. Their result must not win over
        // it, which the check of the sent header shows.
        secrets.answerHeldReads();
        secrets.holdReads = false;
        spin_until([&] { return t.done(); });
        // One request and no more: nothing went out without a key, and the wait did not cause a
        // repeat.
        ASSERT_EQ(count(*api, c.path), before + 1);
        // The loop keeps the last match, because the list still holds requests from earlier rows.
        // Matching by prefix allows for a query after the path.
        std::string sent;
        for (const auto& r : api->requests())
            if (r.target.starts_with(c.path)) sent = r.headers.at("authorization");
        EXPECT_EQ(sent, "Bearer " + c.storedMeanwhile.value_or(kKey));
        EXPECT_FALSE(c.waitingShows(m)) << "the answer replaces the waiting";
        model.reset();
    }
}

// Covers a model list that fails and the guards against running the same call twice.
TEST_F(AccountFlow, ReconcileFailureAndGuards) {
    signedInBefore();
    // The good second answer is there for a second request that must not happen. If the guard
    // failed, the model would be adopted from it and the count would be two.
    api->script(kModelsPath, {status_reply(500, "Oops", "down"),
                              json_reply(json{{"data", json::array({json{{"id", "vendor/m1"}}})}}.dump())});
    Reply heldChat = json_reply(R"({"choices":[{"message":{"content":"pong"}}]})");
    heldChat.held = true;
    api->script(kChatPath, {heldChat});
    auto& m = make();
    // The second call comes while the first is still running. Its task also finishes, but just one
    // request goes out.
    auto first = m.reconcileModel();
    auto second = m.reconcileModel();
    EXPECT_TRUE(m.reconcilingModel());
    spin_until([&] { return first.done() && second.done(); });
    EXPECT_EQ(count(*api, kModelsPath), 1u);
    EXPECT_FALSE(m.reconcilingModel());
    ASSERT_TRUE(m.modelResolution());
    // A failed list says nothing about the model, so the outcome is neither adopted nor served but
    // undetermined, with the reason in words.
    EXPECT_EQ(m.modelResolution()->value,
              (VantorelModelResolution{VantorelModelResolution::Undetermined{
                   "Vantorel could not read the model list from your account (the gateway "
                   "answered HTTP 500)."}})
                  .value);
    EXPECT_TRUE(m.servedModels().empty());

    // selectModel writes and decides before its test has answered; a second
    // test while one runs is a no-op.
    auto pick = m.selectModel("vendor/m2");
    EXPECT_EQ(defaults->utf8Value("vantorel.model"), "vendor/m2");
    // The user's choice counts as served at once, although the list is empty after the failure
    // above.
    EXPECT_EQ(m.modelResolution()->value,
              (VantorelModelResolution{VantorelModelResolution::Served{"vendor/m2"}}).value);
    EXPECT_TRUE(m.probing());
    // No result is shown while the new test runs, so an old one cannot be mistaken for the chosen
    // model's.
    EXPECT_FALSE(m.probeOutcome());
    auto again = m.runProbe();
    spin_until([&] { return count(*api, kChatPath) == 1; });
    EXPECT_FALSE(pick.done());
    api->release(10);
    spin_until([&] { return pick.done() && again.done(); });
    EXPECT_EQ(count(*api, kChatPath), 1u);
    EXPECT_FALSE(m.probing());
    ASSERT_TRUE(m.probeOutcome());
    EXPECT_TRUE(m.probeOutcome()->ok());
    // The test that ran used the model just chosen, so the setting was written before the request
    // was built.
    EXPECT_EQ(api->requests().back().json()["model"], "vendor/m2");
}

// Starts with a key in place but an endpoint set by hand that points elsewhere. Going back to the
// account's gateway must also check the model and the connection again.
TEST_F(AccountFlow, UseAccountGatewayPointsBackReconcilesAndTests) {
    signedInBefore();
    defaults->setValue("vantorel.endpoint", "https://elsewhere.example/v1");
    defaults->setValue("vantorel.model", "vendor/m1");
    scriptGateway();
    auto& m = make();
    EXPECT_TRUE(m.manualEndpointOverridesAccount());
    auto t = m.useAccountGateway();
    spin_until([&] { return t.done(); });
    EXPECT_EQ(defaults->utf8Value("vantorel.endpoint"), gateway());
    EXPECT_FALSE(m.manualEndpointOverridesAccount());
    EXPECT_EQ(count(*api, kModelsPath), 1u);
    EXPECT_EQ(count(*api, kChatPath), 1u);
    // "vendor/m1" already is the full served name, so it is reported as served and the setting
    // needs no change, unlike "m1" in the full sign-in test.
    EXPECT_EQ(m.modelResolution()->value,
              (VantorelModelResolution{VantorelModelResolution::Served{"vendor/m1"}}).value);
    // Letter case, spaces and trailing slashes are no override.
    defaults->setValue("vantorel.endpoint", QString::fromStdString(" " + gateway() + "// "));
    EXPECT_FALSE(m.manualEndpointOverridesAccount());
}

// Signing out takes effect locally at once, and the key is revoked at the service on the side. The
// revocation must not delay the user and must outlive the model.
TEST_F(AccountFlow, SignOutForgetsHereAndRevokesWithoutWaiting) {
    // An earlier failure's sentence survives the sign-out.
    signedInBefore();
    // A new sign-in is started while the old one is still valid, and fails. This leaves an error
    // on show with the account still signed in.
    identity->script(kDevicePath, {status_reply(503, "Unavailable", "<html/>", "text/html")});
    Reply heldRevoke = json_reply("{}");
    heldRevoke.held = true;
    api->script(kRevokePath, {heldRevoke});
    auto& m = make();
    ASSERT_TRUE(m.signedIn());
    m.startSignIn();
    drive();
    ASSERT_EQ(m.error(), "Sign-in failed (HTTP 503).");

    m.signOut();
    EXPECT_FALSE(m.signedIn());
    EXPECT_FALSE(m.email());
    EXPECT_FALSE(m.tier());
    EXPECT_FALSE(m.credits());
    EXPECT_FALSE(m.busy());
    EXPECT_FALSE(m.modelResolution());
    EXPECT_FALSE(m.probeOutcome());
    EXPECT_EQ(m.error(), "Sign-in failed (HTTP 503).");
    EXPECT_FALSE(storedKey());
    // Read with a default of true, so a missing flag would fail here. Sign-out writes false
    // instead of removing the entry, while email and tier are removed.
    EXPECT_FALSE(defaults->boolValue(OrbanthAccountModel::kSignedInKey, true));
    EXPECT_TRUE(defaults->contains(OrbanthAccountModel::kSignedInKey));
    EXPECT_FALSE(defaults->contains(OrbanthAccountModel::kEmailKey));
    EXPECT_FALSE(defaults->contains(OrbanthAccountModel::kTierKey));
    // Endpoint and model are choices of the user and not part of the account, so they stay.
    EXPECT_EQ(defaults->utf8Value("vantorel.endpoint"), gateway());
    EXPECT_EQ(defaults->utf8Value("vantorel.model"), "vendor/m1");
    // The model goes before the service answers; the revocation still goes out once.
    model.reset();
    spin_until([&] { return count(*api, kRevokePath) == 1; });
    const auto r = api->requests().back();
    EXPECT_EQ(r.method, "POST");
    // The key is already gone from the keyring, so the request must have taken it along before it
    // was deleted.
    EXPECT_EQ(r.headers.at("authorization"), "Bearer " + kKey);
    EXPECT_EQ(r.json(), json::object());
    api->release(10);

    // Without a key nothing is sent.
    auto& again = make();
    // Signing out again is harmless: there is no key left to revoke, so the count stays at one.
    again.signOut();
    for (int turns = 0; turns < 20; ++turns)
        QCoreApplication::processEvents();
    EXPECT_EQ(count(*api, kRevokePath), 1u);
}

// A model made without seams, as the assistant pane makes it in QML, talks
// to the services a test installed for the process, and to the build's once
// they are taken away.
TEST_F(AccountFlow, AModelMadeWithoutSeamsUsesTheInstalledOnes) {
    identity->script(kDevicePath, {json_reply(device_body())});
    // Must come before the model is made, since the default constructor picks up the installed
    // seams.
    installAccountSeams(seams());
    auto made = std::make_unique<OrbanthAccountModel>();
    EXPECT_EQ(made->urls().identity, QString::fromStdString(origin_of(*identity)));
    EXPECT_EQ(made->urls().accountApi, QString::fromStdString(origin_of(*api)));
    made->startSignIn();
    // Also ends if the sign-in fails, and the message of the next check then prints the error
    // instead of leaving the test waiting.
    spin_until([&] { return made->userCode().has_value() || !made->busy(); });
    EXPECT_EQ(made->userCode(), "WDJB-MJHT") << made->error().value_or("");
    EXPECT_EQ(count(*identity, kDevicePath), 1u);
    made->cancel();
    made.reset();

    // Taken away before the next model is made, and so that later tests in this process do not
    // inherit them.
    installAccountSeams(std::nullopt);
    const OrbanthServiceURLs build = OrbanthServiceURLs::fromBuild();
    OrbanthAccountModel plain;
    EXPECT_EQ(plain.urls().identity, build.identity);
    EXPECT_EQ(plain.urls().accountApi, build.accountApi);
    // Guards the two checks above: it shows that the build's address differs from the test
    // server's.
    EXPECT_NE(plain.urls().identity, QString::fromStdString(origin_of(*identity)));
}

}  // namespace
}  // namespace velkor::account

namespace velkor::account {
namespace {

// Reads the key with the desktop's command-line tool in a separate process, so the check does not
// lean on the code it tests.
std::string secret_tool_lookup() {
    QProcess lookup;
    lookup.start("secret-tool", {"lookup", "server", assistant::VantorelKeychain::kService,
                                 "user", assistant::VantorelKeychain::kAccount});
    // On a timeout or a failed start the text returned is neither a key nor empty, so both uses
    // below fail instead of passing by accident.
    if (!lookup.waitForFinished(30000)) return "<secret-tool did not finish>";
    return lookup.readAllStandardOutput().toStdString();
}

// The desktop's keyring on a private session bus (see CMakeLists).
class LiveAccountKeyring : public AccountFlow {
  protected:
    void SetUp() override {
        AccountFlow::SetUp();
        // Comes after the base SetUp so that it has the last word: from here on the key item works
        // on the desktop's keyring and not on the test's own store.
        foundation::KeychainStore::install(nullptr);
        // The keyring may outlive a single run, so a leftover key is removed before the test as
        // well as after it.
        item().deleteItem();
    }
    void TearDown() override {
        // Deleted before the base class tears down, while the item still reaches the same keyring.
        item().deleteItem();
        AccountFlow::TearDown();
    }
};

TEST_F(LiveAccountKeyring, TheKeyIsInTheKeyringOnlyUntilSignOut) {
    // Without a session bus the keyring cannot be reached, and the test is reported as skipped
    // instead of failed.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
    identity->script(kDevicePath, {json_reply(device_body())});
    identity->script(kTokenPath, {token_ok()});
    api->script(kMintPath, {minted()});
    api->script(kRevokePath, {json_reply("{}")});
    scriptGateway();
    auto& m = make();
    m.startSignIn();
    drive();
    ASSERT_TRUE(m.signedIn()) << m.error().value_or("");
    // The other tests see the key through the app's own item; here another program finds it under
    // the same service and account names.
    EXPECT_EQ(secret_tool_lookup(), kKey);
    defaults->sync();
    QFile ini(dir.filePath("defaults.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(ini.readAll().toStdString().find(kKey), std::string::npos);
    // A new model finds the key where the sign-in left it.
    model = std::make_unique<OrbanthAccountModel>(seams());
    // The desktop's keyring answers asynchronously, so the new model does not know its key at
    // once. The extra turn after this lets the model take note of the answer.
    spin_until([&] { return !item().isPending(); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->signedIn());
    model->signOut();
    // Checked with no wait in between: the key must have left the keyring by the time signOut
    // returns.
    EXPECT_EQ(secret_tool_lookup(), "");
    spin_until([&] { return count(*api, kRevokePath) == 1; });
}

}  // namespace
}  // namespace velkor::account

// The model list, the converter's failures and TLS with an injected authority.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QUrl>

#include "cloud_support.hpp"

using namespace cloud_test;
using velkor::foundation::VirtualScheduler;
using velkor::testing::json_reply;
using velkor::testing::status_reply;

TEST(CloudModelList, ReadsIdsFromDataThenModels) {
    EndpointDouble service;
    VirtualScheduler sched;
    VIRIdiziDovevIzuveza c("", origin(service), {.scheduler = &sched});
    // An entry whose id is missing or not a string is skipped on its own, but one that is not an
    // object, like the 3 in the third row, rules out the whole data list and models is read
    // instead. When data is usable, models is ignored. Bad JSON and an error status both give an
    // empty list, not a failure.
    struct Case {
        Reply reply;
        std::vector<std::string> ids;
    } cases[] = {
        {json_reply(R"([{"id":"a"}])"), {}},
        {json_reply(
             R"({"data":[{"id":"d1"},{"id":2},{"name":"x"},{"id":"d2"}],"models":[{"id":"m"}]})"),
         {"d1", "d2"}},
        {json_reply(R"({"data":[{"id":"d"},3],"models":[{"id":"m"}]})"), {"m"}},
        {json_reply(R"({"models":[{"id":"m1"}]})"), {"m1"}},
        {json_reply(R"({"data":"none"})"), {}},
        {json_reply("not json"), {}},
        {status_reply(500, "Oops", R"({"data":[{"id":"x"}]})"), {}},
    };
    for (auto& k : cases) {
        service.script("/v1/models", {k.reply});
        EXPECT_EQ(await(c.listModelIds()), k.ids);
    }
    for (const auto& q : service.requests()) {
        EXPECT_EQ(q.method, "GET");
        EXPECT_EQ(q.target, "/v1/models");
        // An empty key leaves the header out instead of sending a blank one, and a GET has no body
        // to describe.
        EXPECT_EQ(q.headers.count("authorization"), 0u);
        EXPECT_EQ(q.headers.count("content-type"), 0u);
    }
    // listModels hands back the whole objects, so fields other than id remain readable.
    service.script("/v1/models", {json_reply(R"({"data":[{"id":"a","owned_by":"x"}]})")});
    auto models = await(c.listModels());
    ASSERT_TRUE(models.has_value());
    ASSERT_EQ(models->size(), 1u);
    EXPECT_EQ((*models)[0]["owned_by"], "x");

    // The same kind of broken reply that listModelIds turns into an empty list is reported as an
    // error here.
    service.script("/v1/models", {json_reply("[")});
    auto bad = await(c.listModels());
    ASSERT_FALSE(bad.has_value());
    EXPECT_NE(bad.error().platform(), nullptr);

    // Nothing listens on this port, so the two calls show the same contrast for a connection
    // failure.
    VIRIdiziDovevIzuveza refused(
        "k", "http://127.0.0.1:" + std::to_string(velkor::testing::refused_port()),
        {.scheduler = &sched});
    EXPECT_TRUE(await(refused.listModelIds()).empty());
    auto r = await(refused.listModels());
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().platform(), nullptr);
}

TEST(CloudModelList, AReplyWithoutHttpIsRefused) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("v1"));
    // The content is a valid model list, so the refusal can only come from the missing HTTP status
    // of a file URL. The unnamed stream closes at the end of the statement, which puts the data on
    // disk before the request.
    std::ofstream(dir.filePath("v1/models").toStdString()) << R"({"data":[{"id":"file"}]})";
    VIRIdiziDovevIzuveza c("", QUrl::fromLocalFile(dir.path()).toString().toStdString(), {});
    auto r = await(c.listModels());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().description(), "Invalid response: Not an HTTP response");
}

TEST(CloudModelList, TrustsOnlyTheInjectedCertificate) {
    QTemporaryDir dir;
    const auto tls = velkor::testing::make_certificate(dir.path().toStdString());
    EndpointDouble service(tls);
    service.set_fallback(json_reply(R"({"data":[{"id":"secure"}]})"));
    VirtualScheduler sched;
    const std::string base = "https://127.0.0.1:" + std::to_string(service.port());
    // The generated certificate is passed in as an additional authority; without it the system's
    // own list would reject the double.
    VIRIdiziDovevIzuveza trusted(
        "sk-tls-000000", base,
        {.extraCaCertificates = QSslCertificate::fromPath(QString::fromStdString(tls.cert)),
         .scheduler = &sched});
    EXPECT_EQ(await(trusted.listModelIds()), std::vector<std::string>{"secure"});
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].headers.at("authorization"), "Bearer sk-tls-000000");

    // Same address and key but no added authority, so the certificate is the only difference
    // between the two clients.
    VIRIdiziDovevIzuveza stranger("sk-tls-000000", base, {.scheduler = &sched});
    auto r = await(stranger.listModels());
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().platform(), nullptr);
    EXPECT_EQ(service.requests().size(), 1u);  // the handshake failed before any request
}

TEST(CloudConversion, ReportsTheConvertersFailuresInItsOwnWords) {
    QTemporaryDir tools, work;
    const std::string in = work.filePath("in.mp3").toStdString();
    const std::string out = work.filePath("out.wav").toStdString();
    std::ofstream(in) << Audio::get().mp3;
    // Exit code 0 is not enough; the output file must exist too. Error output that is not valid
    // UTF-8 becomes "Unknown error", standard output is ignored, and the trailing newline of
    // standard error is kept.
    struct Case {
        std::string script, description;
    } cases[] = {
        {"exit 1", "Audio conversion failed: afconvert failed (1): "},
        {"exit 0", "Audio conversion failed: afconvert produced no output file"},
        {"printf '\\377\\376bad' >&2; exit 3",
         "Audio conversion failed: afconvert failed (3): Unknown error"},
        {"echo 'bad input' >&2; echo 'to stdout'; exit 2",
         "Audio conversion failed: afconvert failed (2): bad input\n"},
    };
    int n = 0;
    for (const auto& k : cases) {
        VIRIdiziDovevIzuveza c(
            "", "http://127.0.0.1:1",
            {.converterPath = writeScript(tools, "c" + std::to_string(n++), k.script)});
        auto r = c.convertToWAV(in, out);
        ASSERT_FALSE(r.has_value()) << k.script;
        EXPECT_EQ(r.error().description(), k.description);
    }
    // A program that cannot be started yields a platform error, as opposed to one that runs and
    // fails.
    VIRIdiziDovevIzuveza missing("", "http://127.0.0.1:1",
                                 {.converterPath = "/nonexistent/ffmpeg"});
    auto r = missing.convertToWAV(in, out);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().platform(), nullptr);

    // With no path set, the client falls back to its default converter, so this part needs a
    // working one installed. It runs last because it creates out.wav, which the "exit 0" row must
    // not find.
    VIRIdiziDovevIzuveza real("", "http://127.0.0.1:1", {});
    ASSERT_TRUE(real.convertToWAV(in, out).has_value());
    EXPECT_EQ(soxi("-b", out), "16");
    EXPECT_EQ(soxi("-e", out), "Signed Integer PCM");
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(in)));  // the caller removes the input
}

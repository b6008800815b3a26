// The catalogue client and the pack downloader against the loopback double.
#include <gtest/gtest.h>

#include <thread>

#include "network_support.hpp"
#include "velkor/studio/browser/sounds_index.hpp"

namespace velkor::studio::browser {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using velkor::testing::status_reply;
using V = StudioSoundsVerification;

// Makes a catalogue page whose ids, slugs and titles are numbered from the given start, so two
// pages with separate ranges share no pack. The page field stays 1 whatever the range, so paging
// tests rest on the number of packs and not on that field.
json page_of(int from, int count) {
    json packs = json::array();
    for (int i = 0; i < count; ++i)
        packs.push_back({{"id", "p" + std::to_string(from + i)},
                         {"slug", "s" + std::to_string(from + i)},
                         {"title", "T" + std::to_string(from + i)}});
    return {{"data", {{"packs", packs}, {"page", 1}}}};
}

// Page numbers below 1 are raised to 1, so 0 and -3 must give the same request. The catalogue is
// read without a key, hence the checks that no credential or range header goes out.
TEST(SoundsClient, PageNumbersAndNoHeaders) {
    SoundsService s;
    s.server.set_fallback(json_ok(page_of(0, 1)));
    ASSERT_TRUE(s.client.packs(0));
    ASSERT_TRUE(s.client.packs(-3));
    const auto reqs = s.server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    for (const auto& r : reqs) {
        EXPECT_EQ(r.target, "/api/sounds/packs?page=1&limit=200");
        EXPECT_FALSE(r.headers.contains("authorization"));
        EXPECT_FALSE(r.headers.contains("range"));
        EXPECT_FALSE(r.headers.contains("cookie"));
    }
}

// A page with 200 packs, the requested limit, means there may be more; a shorter one ends the
// walk. Here 200 and then 199 packs arrive, so reading stops after two requests although the limit
// allows 40 pages.
TEST(SoundsClient, AllPacksFollowsFullPages) {
    SoundsService s;
    json second = page_of(200, 199);
    // Repeats the id p0 under another slug, which shows that duplicates are found by id. 200 + 199
    // records less this one leave 398.
    second["data"]["packs"][0] = {{"id", "p0"}, {"slug", "dup"}, {"title", "Second copy"}};
    s.server.script({json_ok(page_of(0, 200)), json_ok(second)});
    auto all = s.client.allPacks(40);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 398u);
    EXPECT_EQ((*all)[0].slug, "s0");  // the first copy wins
    EXPECT_EQ(s.server.requests().size(), 2u);
    EXPECT_EQ(s.server.requests()[1].target, "/api/sounds/packs?page=2&limit=200");
}

// A limit of 0 still reads one page. The fallback gives a full page to each request, so nothing in
// the replies would end the walk and only the limit can.
TEST(SoundsClient, PageLimitsOneAndZeroReadOnePage) {
    for (long long limit : {1LL, 0LL}) {
        SoundsService s;
        s.server.set_fallback(json_ok(page_of(0, 200)));
        auto all = s.client.allPacks(limit);
        ASSERT_TRUE(all);
        EXPECT_EQ(all->size(), 200u);
        EXPECT_EQ(s.server.requests().size(), 1u) << limit;
    }
}

TEST(SoundsClient, StatusesAndBadReplies) {
    // The base is shared static state, and the 401 sentence takes its host name from it. Setting
    // it here keeps that text independent of which test ran before.
    StudioSoundsEndpoint::set_base(QUrl("https://127.0.0.1"));
    struct Case {
        Reply reply;
        std::string text;
    };
    // The first line is not an HTTP status line, so the reply fails before there is a status or a
    // body to look at.
    Reply notHttp;
    notHttp.head = "SSH-2.0-OpenSSH_9.2\r\n\r\n";
    const Case cases[] = {
        {status_reply(403, "Forbidden", "no"), "That sound is not included with your account."},
        {status_reply(401, "Unauthorized", "no"),
         "Add your 127.0.0.1 key before downloading sounds."},
        {status_reply(500, "Internal Server Error", "boom"), "The sounds service answered 500."},
        {velkor::testing::json_reply("{not json"),
         "The sounds service sent something unexpected (" + std::string(kNotTheExpectedReply) +
             ")."},
        {json_ok({{"data", {{"packs", "none"}}}}),
         "The sounds service sent something unexpected (" + std::string(kNotTheExpectedReply) +
             ")."},
        {notHttp, "The sounds service sent something unexpected (not an HTTP response)."},
    };
    for (const auto& c : cases) {
        SoundsService s;
        s.server.set_fallback(c.reply);  // the network layer may retry once on the same terms
        auto got = s.client.packs(1);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().description(), c.text);
    }
}

// The fixture's detail record carries no assetCount, so the count of 1 has to come from the length
// of the assets array.
TEST(SoundsClient, DetailPathAndStreamChunks) {
    SoundsService s;
    s.server.script("/api/sounds/packs/acid-loops",
                    {json_ok(detail("acid-loops", "Acid", json::array({wire_asset("a1", "AL")})))});
    auto pack = s.client.pack("acid-loops");
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->assetCount, 1);
    EXPECT_EQ(s.server.requests()[0].target, "/api/sounds/packs/acid-loops");

    // The server sends pieces of at most 21429 bytes, yet the stream must hand out chunks of
    // 65536: 2 * 65536 = 131072, and the last chunk holds the remaining 18928. Chunk sizes thus do
    // not depend on how the network cut the data.
    const std::string body(150000, 'z');
    s.server.script({file_reply(200, body, true, "", 7)});
    auto opened = s.transport->stream({sounds_url(s.base, {"x"}), {}, 60}, nullptr);
    ASSERT_TRUE(opened);
    std::vector<qsizetype> sizes;
    // Each step has two layers: the outer result is false on a transfer error, while an empty
    // inner value marks the normal end.
    for (;;) {
        auto c = opened->second->next();
        ASSERT_TRUE(c);
        if (!*c) break;
        sizes.push_back((*c)->size());
    }
    EXPECT_EQ(sizes, (std::vector<qsizetype>{65536, 65536, 18928}));
}

// Gives each test its own server and folder. The vault path is only named here and not created, so
// a test can tell from its absence that a refused download left nothing behind. dir must stay
// above vault, whose initializer reads it.
struct Downloads : ::testing::Test {
    SoundsService s;
    TempDir dir;
    fs::path vault = dir.path() / "Velkor Sounds";
    std::vector<StudioSoundsProgress> progress;
    std::function<void(const StudioSoundsProgress&)> record =
        [this](const StudioSoundsProgress& p) { progress.push_back(p); };
    // Keeps the asset requests only, so that reading a pack record does not count as a file
    // transfer in the checks.
    std::vector<velkor::testing::Recorded> downloads() const {
        std::vector<velkor::testing::Recorded> out;
        for (auto& r : s.server.requests())
            if (r.target.find("/api/sounds/assets/") == 0) out.push_back(r);
        return out;
    }
};

// The pack's one asset is not free, so there is nothing to fetch even with a key. The error names
// the pack by its title, and it comes before any folder is made.
TEST_F(Downloads, NotEntitledMakesNoFolderAndNoIndex) {
    s.server.script(
        "/api/sounds/packs/drums",
        {json_ok(detail("drums", "Drums", json::array({wire_asset("a", "A", false)})))});
    auto got = s.downloader.download("drums", vault, std::string("key-123"), record);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), StudioSoundsError::notEntitled("Drums"));
    EXPECT_FALSE(fs::exists(vault));
}

// Covers three depths of failure: text that is not JSON, JSON in which pack is a number, and bytes
// that are not HTTP. All end in badResponse before the vault is touched.
TEST_F(Downloads, ABadPackRecordChangesNoFile) {
    Reply notHttp;
    notHttp.head = "SSH-2.0-OpenSSH_9.2\r\n\r\n";
    const Reply replies[] = {velkor::testing::json_reply("{oops"),
                             json_ok({{"data", {{"pack", 3}}}}), notHttp};
    for (const auto& reply : replies) {
        s.server.set_fallback(reply);
        auto got = s.downloader.download("drums", vault, std::string("key-123"), record);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().what, StudioSoundsError::Case::badResponse);
        EXPECT_FALSE(fs::exists(vault));
    }
}

// A missing key and an empty one are treated alike. The key is looked at after the pack record has
// been read, so each round costs one request, and the total of 2 proves that no asset was asked
// for.
TEST_F(Downloads, NoKeyAfterThePackRecord) {
    for (std::optional<std::string> key :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        s.server.script("/api/sounds/packs/drums",
                        {json_ok(detail("drums", "Drums", json::array({wire_asset("a", "A")})))});
        auto got = s.downloader.download("drums", vault, key, record);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), StudioSoundsError::notSignedIn());
    }
    EXPECT_EQ(s.server.requests().size(), 2u);
    EXPECT_FALSE(fs::exists(vault));
}

// Walks the whole path: read the record, leave out the paid asset, fetch the others in order,
// verify them, move them into place and index them. The pack record is scripted twice because the
// second run reads it again before it can skip the files.
TEST_F(Downloads, FetchesVerifiesIndexesThenSkips) {
    const std::string a = wav_bytes(5000, 1), b = wav_bytes(3000, 2);
    const json assets = json::array(
        {wire_asset("a1", "Kick"), wire_asset("n", "Paid", false), wire_asset("b2", "Snare")});
    s.server.script("/api/sounds/packs/drums", {json_ok(detail("drums", "Drums", assets)),
                                                json_ok(detail("drums", "Drums", assets))});
    s.server.script("/api/sounds/assets/a1/download", {file_reply(200, a, true, "", 3)});
    s.server.script("/api/sounds/assets/b2/download", {file_reply(200, b, true)});
    auto got = s.downloader.download("drums", vault, std::string("key-123"), record);
    ASSERT_TRUE(got) << got.error().description();
    EXPECT_EQ(got->summary(), "Got 2 sounds from Drums.");
    // Files are named after the sku, not the id, and sit in a folder named after the pack's slug.
    EXPECT_EQ(read_file(vault / "drums/Kick.wav"), a);
    EXPECT_EQ(read_file(vault / "drums/Snare.wav"), b);
    EXPECT_EQ(got->indexedCount, 2);
    // Index keys are paths relative to the vault, and the entry holds the pack's title and not its
    // slug.
    EXPECT_EQ(read_index(vault)->entries.at("drums/Kick.wav").pack, "Drums");
    for (const auto& r : downloads()) {
        EXPECT_EQ(r.headers.at("authorization"), "Bearer key-123");
        EXPECT_FALSE(r.headers.contains("range"));
    }
    // One report comes before the first file and one after each file. The total is 2 because the
    // paid asset is not counted, and the byte count adds up over the files.
    EXPECT_EQ(progress, (std::vector<StudioSoundsProgress>{
                            {"Drums", 0, 2, 0, std::nullopt},
                            {"Drums", 1, 2, std::int64_t(a.size()), std::nullopt},
                            {"Drums", 2, 2, std::int64_t(a.size() + b.size()), std::nullopt}}));
    // A second run skips both files without a request.
    const auto before = downloads().size();
    auto again = s.downloader.download("drums", vault, std::string("key-123"), nullptr);
    ASSERT_TRUE(again);
    EXPECT_EQ(downloads().size(), before);
    ASSERT_EQ(again->outcomes.size(), 2u);
    // For a skipped file both figures equal its full size: all of it was already there and nothing
    // was transferred.
    EXPECT_EQ(again->outcomes[0].bytes, std::int64_t(a.size()));
    EXPECT_EQ(again->outcomes[0].resumedFrom, std::int64_t(a.size()));
    EXPECT_EQ(again->indexedCount, 2);
    // The key is in no file of the folder.
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        if (e.is_regular_file())
            EXPECT_EQ(read_file(e.path()).find("key-123"), std::string::npos) << e.path();
}

// Puts a partial file of 1000 bytes on disk before each call and varies the server's answer to the
// range request. The answer's status, not the request, decides whether the bytes are appended,
// replace the old ones or are refused.
TEST_F(Downloads, RangesAndTheirAnswers) {
    const std::string whole = wav_bytes(4000, 3);
    const std::string part = whole.substr(0, 1000);
    // Calls downloadOne directly, without a pack record or an index. write_file comes first each
    // time because a successful call turns the partial file into S.wav.
    auto one = [&](Reply reply) {
        write_file(vault / "p/S.wav.part", part);
        s.server.script("/api/sounds/assets/s/download", {std::move(reply)});
        StudioSoundsCatalogAsset asset{"s", "S", "S", StudioSoundKind::loop, {}, {}, {}, true, {}};
        return s.downloader.downloadOne(asset, "p", vault, "k");
    };
    // 206 appends from the offset.
    auto resumed =
        one(file_reply(206, whole.substr(1000), true, "Content-Range: bytes 1000-4043/4044\r\n"));
    EXPECT_EQ(resumed.resumedFrom, 1000);
    // The verified size is that of the joined file, 4044 bytes, not the 3044 that this reply
    // carried.
    EXPECT_EQ(resumed.verification, V::ok(std::int64_t(whole.size())));
    EXPECT_EQ(read_file(vault / "p/S.wav"), whole);
    EXPECT_EQ(downloads().back().headers.at("range"), "bytes=1000-");
    // Without this the finished file would still be there for the next case, whose content check
    // it could satisfy by itself.
    fs::remove(vault / "p/S.wav");
    // 200 for a range starts over.
    auto restarted = one(file_reply(200, whole));
    // The 1000 old bytes are dropped, so nothing counts as resumed; appending a full body to them
    // would give 5044 bytes and a broken file.
    EXPECT_EQ(restarted.resumedFrom, 0);
    EXPECT_EQ(restarted.verification, V::ok(std::int64_t(whole.size())));
    EXPECT_EQ(read_file(vault / "p/S.wav"), whole);
    // The 416 case ends by checking that S.wav does not exist, so the last result has to go.
    fs::remove(vault / "p/S.wav");
    // 416 leaves the partial file as it is.
    auto refused = one(status_reply(416, "Range Not Satisfiable", ""));
    EXPECT_EQ(refused.verification, V::notAudio("the service answered 416"));
    // The offset that was asked for is still reported, although no byte was added.
    EXPECT_EQ(refused.resumedFrom, 1000);
    EXPECT_EQ(read_file(vault / "p/S.wav.part"), part);
    EXPECT_FALSE(fs::exists(vault / "p/S.wav"));
}

// Separates two kinds of failure. A transfer that finished but gave a bad file is moved to
// quarantine; one that broke off keeps its partial file so that it can be resumed. In neither case
// may the file appear under its final name.
TEST_F(Downloads, BadFilesAreSetAside) {
    const std::string whole = wav_bytes(4000, 4);
    StudioSoundsCatalogAsset asset{"s", "S", "S", StudioSoundKind::loop, {}, {}, {}, true, {}};
    struct Case {
        const char* what;
        Reply reply;
        V::Case want;
        bool quarantined;
    };
    // Chunked framing decides where the body ends, so the transfer completes normally. The
    // Content-Length of 9000 then disagrees with the 4044 bytes received, which only the verifier
    // can notice.
    Reply chunkedShort;
    chunkedShort.head =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 9000\r\nConnection: "
        "close\r\n\r\n";
    {
        char size[16];
        // A chunk starts with its size in hexadecimal: 4044 bytes give "fcc" and a line break. The
        // final "0" chunk ends the body.
        std::snprintf(size, sizeof size, "%zx\r\n", whole.size());
        chunkedShort.pieces = {size + whole + "\r\n0\r\n\r\n"};
    }
    Reply cutWithLength = file_reply(200, whole, true, "", 2);
    // Sends the first of two pieces and closes, so the client sees a broken transfer instead of a
    // finished one.
    cutWithLength.close_after = 1;
    const Case cases[] = {
        {"declared longer than sent", chunkedShort, V::Case::shortOfDeclaredLength, true},
        {"cut without a length", file_reply(200, whole.substr(0, 2000), false),
         V::Case::truncatedAudio, true},
        {"an error page with 200", file_reply(200, "<html>oops</html>", false), V::Case::notAudio,
         true},
        {"cut with a length", cutWithLength, V::Case::shortOfDeclaredLength, false},
    };
    for (const auto& c : cases) {
        // Starts each case from an empty pack folder, since a partial or quarantined file from the
        // case before would change the result.
        fs::remove_all(vault);
        fs::create_directories(vault / "p");
        s.server.script("/api/sounds/assets/s/download", {c.reply});
        auto out = s.downloader.downloadOne(asset, "p", vault, "k");
        EXPECT_EQ(out.verification.what, c.want) << c.what;
        EXPECT_EQ(out.quarantinedAt.has_value(), c.quarantined) << c.what;
        EXPECT_FALSE(fs::exists(vault / "p/S.wav")) << c.what;
        // Together with the next check this shows that the bytes are kept in exactly one place,
        // either in quarantine or as the partial file.
        EXPECT_EQ(fs::exists(vault / ".velkor-quarantine/p/S.wav"), c.quarantined) << c.what;
        EXPECT_EQ(fs::exists(vault / "p/S.wav.part"), !c.quarantined) << c.what;
    }
}

// Stops a download at a known byte and resumes it. The server holds back the second piece, so the
// stop is sure to fall after 131072 bytes however fast either side runs.
TEST_F(Downloads, StopMidFileThenResumeByteIdentical) {
    const std::string whole = wav_bytes(400000, 5);
    const json assets = json::array({wire_asset("big", "Big")});
    s.server.script("/api/sounds/packs/p",
                    {json_ok(detail("p", "P", assets)), json_ok(detail("p", "P", assets))});
    Reply held = file_reply(200, whole.substr(0, 131072), false);
    // The head has to declare the full size, not the 131072 bytes of the first piece, or the
    // stopped file would look complete.
    held.head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(whole.size()) +
                "\r\nConnection: close\r\n\r\n";
    held.pieces.push_back(whole.substr(131072));
    held.held = true;
    s.server.script("/api/sounds/assets/big/download",
                    {held, file_reply(206, whole.substr(131072), true,
                                      "Content-Range: bytes 131072-/*\r\n", 4)});
    auto cancel = std::make_shared<StudioSoundsCancel>();
    // Written by the job thread and read here only after join, so it needs no lock.
    std::optional<SoundsResult<StudioSoundsPackOutcome>> first;
    std::thread job(
        [&] { first = s.downloader.download("p", vault, std::string("k"), nullptr, cancel); });
    // Lets out one piece of 131072 bytes, which is exactly two chunks of 65536. No smaller
    // remainder is left waiting in memory, so the size on disk can be compared exactly.
    s.server.release(1);
    // Wait for the first two chunks on disk, then stop while the rest is held back.
    const fs::path partial = vault / "p/Big.wav.part";
    // The file may not exist yet when first polled; the overloads taking an error code report that
    // without throwing.
    for (std::error_code ec; !(fs::exists(partial, ec) && fs::file_size(partial, ec) == 131072);)
        std::this_thread::yield();
    cancel->cancel();
    job.join();
    ASSERT_TRUE(first->has_value());  // the last sound was under way: the download ends normally
    EXPECT_EQ((*first)->outcomes[0].verification,
              V::shortOfDeclaredLength(std::int64_t(whole.size()), 131072));
    EXPECT_EQ((*first)->summary(), "Could not get P. 1 file failed.");
    EXPECT_EQ(read_file(partial), whole.substr(0, 131072));
    auto second = s.downloader.download("p", vault, std::string("k"), nullptr);
    ASSERT_TRUE(second);
    // The offset comes from the size of the partial file, as the first run left no other record
    // for the second to use.
    EXPECT_EQ(downloads().back().headers.at("range"), "bytes=131072-");
    EXPECT_EQ(second->outcomes[0].resumedFrom, 131072);
    EXPECT_EQ(read_file(vault / "p/Big.wav"), whole);
    EXPECT_FALSE(fs::exists(partial));
}

// Both the pack's slug and each asset's sku become parts of a path, so both are checked. A bad
// slug fails the whole download, while a bad sku fails only its own asset.
TEST_F(Downloads, NamesFromTheServiceStayInsideTheFolder) {
    s.server.script("/api/sounds/packs/evil",
                    {json_ok(detail("..", "Evil", json::array({wire_asset("a", "A")})))});
    auto got = s.downloader.download("evil", vault, std::string("k"), nullptr);
    ASSERT_FALSE(got);
    // The request asked for "evil", but the folder name comes from the slug in the record, which
    // is "..".
    EXPECT_EQ(got.error(),
              StudioSoundsError::badResponse("a pack name that is not a plain folder name"));
    EXPECT_FALSE(fs::exists(vault));

    s.server.script(
        "/api/sounds/packs/p",
        {json_ok(detail("p", "P",
                        json::array({wire_asset("x", "../../x"), wire_asset("h", ".hidden")})))});
    auto skus = s.downloader.download("p", vault, std::string("k"), nullptr);
    ASSERT_TRUE(skus);
    for (const auto& o : skus->outcomes)
        EXPECT_EQ(o.verification, V::notAudio("its name is not a plain file name"));
    // The names are rejected before any request is made for the assets.
    EXPECT_TRUE(downloads().empty());
    // From the pack folder, "../../x" leads to the folder above the vault, which is where a stray
    // file would land.
    EXPECT_FALSE(fs::exists(dir.path() / "x.wav"));
    // No sound was stored, so no index file is written either.
    EXPECT_FALSE(fs::exists(vault / kIndexFileName));
}

// Covers two levels of file trouble. If the pack folder cannot be made, the whole download fails
// with fileSystem; if one sound cannot be written, downloadOne returns an outcome that says so.
TEST_F(Downloads, FilesThatCannotBeWritten) {
    write_file(vault / "p", "a file where the pack folder goes");
    s.server.script("/api/sounds/packs/p",
                    {json_ok(detail("p", "P", json::array({wire_asset("a", "A")})))});
    auto got = s.downloader.download("p", vault, std::string("k"), nullptr);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().what, StudioSoundsError::Case::fileSystem);
    EXPECT_EQ(read_file(vault / "p"), "a file where the pack folder goes");

    fs::create_directories(vault / "q/A.wav.part/inside");  // the partial name is taken by a folder
    s.server.script("/api/sounds/assets/a/download", {file_reply(200, wav_bytes(100))});
    StudioSoundsCatalogAsset asset{"a", "A", "A", StudioSoundKind::loop, {}, {}, {}, true, {}};
    auto out = s.downloader.downloadOne(asset, "q", vault, "k");
    EXPECT_EQ(out.verification, V::notAudio("a file could not be written"));
    // The folder in the way is not empty, and its content must survive the failed write.
    EXPECT_TRUE(fs::exists(vault / "q/A.wav.part/inside"));
}

TEST_F(Downloads, AStalledTransferKeepsItsPartialFile) {
    // Nothing more arrives after the head and two chunks: the inactivity time-out ends it.
    auto transport = std::make_shared<StudioSoundsNetworkTransport>(
        QSslCertificate::fromPath(QString::fromStdString(test_certificate().cert)), 3600, 0.3);
    // Needs its own downloader because the fixture's transport has the default time-out; the base
    // is still the fixture's server.
    StudioSoundsDownloader d(transport, StudioSoundsCatalogClient(transport, s.base));
    const std::string whole = wav_bytes(300000, 6);
    Reply stall = file_reply(200, whole.substr(0, 131072));
    // Replaces the head that file_reply made, which declared only the first piece's length. With
    // the full size declared, the client goes on waiting after 131072 bytes.
    stall.head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(whole.size()) +
                 "\r\nConnection: close\r\n\r\n";
    stall.pieces.push_back(whole.substr(131072));
    stall.close_after = 1;  // and then the connection is never closed either
    stall.held = true;
    s.server.script("/api/sounds/packs/p",
                    {json_ok(detail("p", "P", json::array({wire_asset("a", "A")})))});
    s.server.script("/api/sounds/assets/a/download", {stall});
    // Called before the download starts, so the first piece can go out at once and the second
    // stays held.
    s.server.release(1);
    auto got = d.download("p", vault, std::string("k"), nullptr);
    // A stalled sound does not fail the pack: the call returns a value, and the failure is in that
    // asset's outcome.
    ASSERT_TRUE(got);
    EXPECT_EQ(got->outcomes[0].verification,
              V::shortOfDeclaredLength(std::int64_t(whole.size()), 131072));
    EXPECT_EQ(got->summary(), "Could not get P. 1 file failed.");
    EXPECT_EQ(read_file(vault / "p/A.wav.part"), whole.substr(0, 131072));
    // The bytes received so far may be good, so a stall counts as a broken transfer and nothing is
    // set aside.
    EXPECT_FALSE(fs::exists(vault / ".velkor-quarantine"));
    EXPECT_EQ(got->indexedCount, 0);
}

// With no server listening, downloadOne reports the failure in its outcome, whereas the client
// returns a transport error.
TEST_F(Downloads, RefusedConnectionCannotStart) {
    auto transport = std::make_shared<StudioSoundsNetworkTransport>();
    StudioSoundsCatalogClient client(
        transport,
        QUrl(QStringLiteral("https://127.0.0.1:%1").arg(velkor::testing::refused_port())));
    StudioSoundsDownloader d(transport, client);
    StudioSoundsCatalogAsset asset{"a", "A", "A", StudioSoundKind::loop, {}, {}, {}, true, {}};
    write_file(vault / "p/A.wav.part", "abc");
    auto out = d.downloadOne(asset, "p", vault, "secret-key");
    EXPECT_EQ(out.verification, V::notAudio("the download could not start"));
    // The offset is the size of the waiting "abc" file, known before the connection is tried.
    EXPECT_EQ(out.resumedFrom, 3);
    auto pack = client.pack("p");
    ASSERT_FALSE(pack);
    EXPECT_EQ(pack.error().what, StudioSoundsError::Case::transport);
    // Error texts can reach the screen, so the key must not be part of them.
    EXPECT_EQ(pack.error().description().find("secret-key"), std::string::npos);
}

}  // namespace
}  // namespace velkor::studio::browser

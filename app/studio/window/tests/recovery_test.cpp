// Recovery notices from packages the real engine wrote and a crash damaged.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/studio/window/notices.hpp"

namespace velkor::studio {
namespace {

namespace fs = std::filesystem;
using engine_client::RealStudioEngine;

// Reads the whole file into memory. A file that cannot be opened gives an empty string, which the
// searches in the damage step then report as not found.
std::string read_all(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A package with a few journaled tempo changes, the engine closed after.
void write_package(const std::string& package, int edits, bool checkpoint) {
    // Keeps the JACK client library from starting a server of its own, so the package is written
    // without live audio.
    setenv("JACK_NO_START_SERVER", "1", 1);
    auto made = RealStudioEngine::create(package, false);
    ASSERT_TRUE(made) << made.error().description();
    // The engine belongs to made and is closed when this function returns. The damage is thus done
    // to files that nobody is still writing.
    auto& engine = **made;
    // The checkpoint is saved ahead of the edits, so the tempo changes come after it in the
    // history.
    if (checkpoint)
        ASSERT_TRUE(
            engine.send(engine_client::cmd::Catalog{"project.save", nlohmann::json::object()}).ok);
    // Three edits set 100, 101 and 102 bpm; the damaged-line case looks for the text of the first.
    for (int i = 0; i < edits; ++i)
        ASSERT_TRUE(engine
                        .send(engine_client::cmd::Catalog{"project.setTempo",
                                                          nlohmann::json{{"bpm", 100.0 + i}}})
                        .ok);
}

std::optional<StudioProjectRecoveryFacts> reopen(const std::string& package) {
    auto made = RealStudioEngine::create(package, false);
    // An expectation with an explicit return, because the fatal assertions of GoogleTest cannot be
    // used in a function that returns a value.
    EXPECT_TRUE(made) << made.error().description();
    if (!made) return std::nullopt;
    return (*made)->openRecovery();
}

// Each row writes a sound package, harms it in one way and reopens it. Only the start of the text
// is compared, since the counts that follow depend on what the engine wrote.
TEST(StudioRecoveryOnEngine, DamagedPackagesGiveTheirNotices) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        std::optional<QString> startsWith;
    } cases[] = {
        {"clean", [](const fs::path&) {}, std::nullopt},
        {"torn tail",
         [](const fs::path& p) {
             // Appends an object that breaks off before its closing brace and line end, as a write
             // cut short would leave it.
             std::ofstream(p / "journal.jsonl", std::ios::app) << "{\"seq\":9";
         },
         "The app closed unexpectedly last time"},
        {"damaged line",
         [](const fs::path& p) {
             std::string j = read_all(p / "journal.jsonl");
             // The search begins at the first line break, so the first journal line stays whole
             // and the damage falls after it.
             const size_t first = j.find('\n');
             ASSERT_NE(first, std::string::npos);
             const size_t at = j.find("100", first);
             ASSERT_NE(at, std::string::npos);
             // Three characters replace three, so the length of the line and the position of
             // everything behind it stay as they were.
             j.replace(at, 3, "xyz");
             std::ofstream(p / "journal.jsonl", std::ios::trunc) << j;
         },
         "Part of this project's saved history was damaged. "},
        {"no checkpoint", [](const fs::path& p) { fs::remove(p / "project.json"); },
         "This project was rebuilt from its saved history \u2014 "},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Every case has a package of its own, from p0.vstudio upward, so the damage of one case
        // cannot reach the next.
        const std::string package = dir.filePath(QString("p%1.vstudio").arg(n++)).toStdString();
        write_package(package, 3, true);
        c.damage(package);
        const auto facts = reopen(package);
        ASSERT_TRUE(facts) << c.name;
        const auto notice = StudioProjectRecovery::notice(*facts);
        // Stops the test if just one side has a value, which makes the dereference of c.startsWith
        // below valid.
        ASSERT_EQ(notice.has_value(), c.startsWith.has_value()) << c.name;
        if (notice)
            EXPECT_TRUE(notice->startsWith(*c.startsWith))
                << c.name << ": " << notice->toStdString();
    }
}

}  // namespace
}  // namespace velkor::studio

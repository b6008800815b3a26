/*
 * Checks how a MapRegistry is built from a data folder, how it picks a map for a port, and how its
 * settings reach the disk and come back. Several cases load once so that the midi-maps folder is
 * filled with the built-in texts, change files there, then judge the registry that a second load
 * returns. Two result conventions meet here: write_map_file is false on failure and carries
 * error(), while save_overrides is true on failure, so ASSERT_FALSE around a save means that it
 * worked.
 */
#include <gtest/gtest.h>

#include "builtin_maps.hpp"
#include "midi_fixtures.hpp"
#include "velkor/midi/registry.hpp"

namespace velkor::midi {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::read_file;
using test::TempDir;
using test::write_file;

// The arguments are spliced in as they are, without JSON escaping, so a quote or backslash in them
// would break the text. The extra text lands between the device object and the bindings and must
// bring its own leading comma.
std::string user_map(const std::string& name, const std::string& pattern,
                     const std::string& extra = "") {
    return R"({"version": 1, "name": ")" + name + R"(", "device": {"namePatterns": [")" + pattern +
           R"("]})" + extra + R"(, "bindings": []})";
}

TEST(MapRegistry, WithoutADataDirOnlyBuiltins) {
    auto reg = MapRegistry::load(std::nullopt);
    EXPECT_EQ(reg.maps.size(), 2u);
    EXPECT_EQ(reg.maps.at("sx-kc211").source, "bundled");
    auto w = reg.write_map_file("x", MidiMap{});
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error(), "no data dir; maps cannot be written in memory");
    // False means no error: saving without a data dir is quietly accepted, whereas writing a map
    // is refused above.
    EXPECT_FALSE(reg.save_overrides());
}

TEST(MapRegistry, SeedsKeepsEditsAndRestoresDeletedCopies) {
    TempDir dir;
    MapRegistry::load(dir.path());
    const fs::path sx = dir.path() / "midi-maps" / "sx-kc211.json";
    const fs::path generic = dir.path() / "midi-maps" / "generic-controller.json";
    EXPECT_EQ(read_file(sx), kSxKc211Text);
    EXPECT_EQ(read_file(generic), kGenericControllerText);

    const std::string edited = user_map("Edited", "mine");
    // One copy is edited and the other deleted, so a single reload shows both rules: an existing
    // file is kept, a missing one is written again.
    write_file(sx, edited);
    fs::remove(generic);
    auto reg = MapRegistry::load(dir.path());
    EXPECT_EQ(read_file(sx), edited);
    EXPECT_EQ(read_file(generic), kGenericControllerText);
    // The valid edited file replaces the compiled-in map, still "bundled".
    EXPECT_EQ(reg.maps.at("sx-kc211").map.name, "Edited");
    EXPECT_EQ(reg.maps.at("sx-kc211").source, "bundled");
    // The edited file lists only the pattern "mine", so the port name that the compiled-in map
    // fitted now has no map at all.
    EXPECT_EQ(reg.resolve("USB MIDI Interface"), nullptr);
}

TEST(MapRegistry, BrokenFilesArePlaceholdersAndUpperCaseExtensionsAreIgnored) {
    TempDir dir;
    MapRegistry::load(dir.path());
    write_file(dir.path() / "midi-maps" / "sx-kc211.json", "{ not json");
    write_file(dir.path() / "midi-maps" / "invalid.json",
               user_map("Bad", "bad", R"(, "version": 2)"));
    write_file(dir.path() / "midi-maps" / "upper.JSON", user_map("Upper", "upper"));
    auto reg = MapRegistry::load(dir.path());
    const auto& sx = reg.maps.at("sx-kc211");
    ASSERT_TRUE(sx.load_error);
    EXPECT_EQ(sx.map.bindings.size(), 0u);
    // The placeholder keeps its key but takes no part in matching, and the compiled-in map does
    // not step in for the unreadable file.
    EXPECT_EQ(reg.resolve("USB MIDI Interface"), nullptr);
    EXPECT_FALSE(reg.maps.contains("upper"));
    // The duplicate "version" is the reader's refusal.
    ASSERT_TRUE(reg.maps.at("invalid").load_error);

    // Without this flag the loop would pass unnoticed if the list had no sx-kc211 entry.
    bool listed = false;
    for (const auto& e : reg.json())
        if (e["key"] == "sx-kc211") {
            listed = true;
            EXPECT_EQ(e["bindingCount"], 0);
            EXPECT_TRUE(e["loadError"].is_string());
        }
    EXPECT_TRUE(listed);
}

TEST(MapRegistry, ResolveTable) {
    TempDir dir;
    MapRegistry::load(dir.path());
    // The key comes from the file name, here "mine". The lower-case pattern still has to fit the
    // upper-case port name, so matching ignores letter case.
    write_file(dir.path() / "midi-maps" / "mine.json", user_map("Mine", "usb midi interface"));
    write_file(dir.path() / "midi-maps" / "broken-kit.json",
               user_map("Broken", "iac", R"(, "unsupportedReason": "sends no notes")"));
    auto reg = MapRegistry::load(dir.path());

    struct Case {
        const char* port;
        const char* override_key;  // nullptr: none set
        const char* expect;        // nullptr: no map
    } cases[] = {
        {"USB MIDI Interface", nullptr, "mine"},  // user beats bundled at equal fit
        {"SX KC211", nullptr, "sx-kc211"},
        {"USB MIDI Interface", "none", nullptr},
        {"USB MIDI Interface", "generic-controller", "generic-controller"},
        {"USB MIDI Interface", "auto", "mine"},
        {"USB MIDI Interface", "broken-kit", "mine"},  // an unsupported override is ignored
        {"USB MIDI Interface", "missing", "mine"},
        {"IAC Bus 1", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row keeps an override set by one case from deciding the next.
        MapRegistry r = reg;
        if (c.override_key) r.set_override(c.port, c.override_key);
        const LoadedMap* m = r.resolve(c.port);
        if (!c.expect)
            EXPECT_EQ(m, nullptr) << c.port;
        else
            EXPECT_TRUE(m && m->key == c.expect)
                << c.port << " " << (c.override_key ? c.override_key : "");
    }
    // resolve gives no map for this port, and this call tells why: the map that fits it is marked
    // unsupported.
    EXPECT_EQ(reg.unsupported_reason_for("IAC Bus 1"),
              std::optional<std::string>("sends no notes"));
    EXPECT_EQ(reg.unsupported_reason_for("USB MIDI Interface"), std::nullopt);
    MapRegistry r = reg;
    // Setting "auto" erases the entry instead of storing the word, so the port goes back to
    // automatic choice.
    r.set_override("P", "none");
    r.set_override("P", "auto");
    EXPECT_FALSE(r.overrides.contains("P"));
}

TEST(MapRegistry, FindByKeyThenName) {
    auto reg = MapRegistry::bundled();
    ASSERT_TRUE(reg.find("generic-controller"));
    ASSERT_TRUE(reg.find("Generic MIDI Controller"));
    EXPECT_EQ(reg.find("Generic MIDI Controller")->key, "generic-controller");
    // Part of a key or name is not enough; a lookup needs the whole of one.
    EXPECT_EQ(reg.find("generic"), nullptr);
}

TEST(MapRegistry, SettingsAreSortedByPortAndReadBack) {
    TempDir dir;
    auto reg = MapRegistry::load(dir.path());
    // Ports are set out of alphabetical order so that the sorting in the file can be seen.
    reg.set_override("zeta", "sx-kc211");
    reg.set_override("alpha", "none");
    reg.port_roles["mid"] = PortRole::Control;
    reg.port_roles["beta"] = PortRole::Instrument;
    ASSERT_FALSE(reg.save_overrides());
    const std::string text = read_file(dir.path() / "midi-settings.json");
    // Order has to be checked on the raw text, because comparing parsed JSON objects ignores the
    // order of their keys.
    EXPECT_LT(text.find("alpha"), text.find("zeta"));
    EXPECT_LT(text.find("beta"), text.find("mid"));
    EXPECT_EQ(json::parse(text), json::parse(R"({"overrides": {"alpha": "none", "zeta": "sx-kc211"},
                              "portRoles": {"beta": "instrument", "mid": "control"}})"));

    // Bad entries are dropped one at a time: "b" is not a string and goes while "a" stays.
    // "Control" is not the exact lower-case spelling, so "c" gets the default role, Instrument,
    // while "d" is read.
    write_file(
        dir.path() / "midi-settings.json",
        R"({"overrides": {"a": "x", "b": 3}, "portRoles": {"c": "Control", "d": "control"}})");
    auto back = MapRegistry::load(dir.path());
    EXPECT_EQ(back.overrides.size(), 1u);
    EXPECT_EQ(back.role_of("c"), PortRole::Instrument);
    EXPECT_EQ(back.role_of("d"), PortRole::Control);
    // An unreadable settings file does not make the load fail; it counts as having no overrides.
    write_file(dir.path() / "midi-settings.json", "garbage");
    EXPECT_TRUE(MapRegistry::load(dir.path()).overrides.empty());
}

// A settings file or map that is a link stays a link; the write replaces the
// file it points to, through a temporary file, so a failure leaves no torn file.
TEST(MapRegistry, WritesReplaceThroughATemporaryFileAndKeepLinks) {
    TempDir dir;
    TempDir elsewhere;
    const fs::path real = elsewhere.path() / "settings.json";
    write_file(real, "{}");
    fs::create_symlink(real, dir.path() / "midi-settings.json");
    auto reg = MapRegistry::load(dir.path());
    reg.set_override("p", "none");
    ASSERT_FALSE(reg.save_overrides());
    EXPECT_TRUE(fs::is_symlink(dir.path() / "midi-settings.json"));
    // The new text must show up at the link's target, which proves that the write went through the
    // link.
    EXPECT_NE(read_file(real).find("\"p\": \"none\""), std::string::npos);

    // A folder in the file's place: the write fails and nothing is left beside it.
    fs::remove(dir.path() / "midi-settings.json");
    // A file cannot be renamed over a folder, so this makes the last step of the save fail.
    fs::create_directories(dir.path() / "midi-settings.json");
    EXPECT_TRUE(reg.save_overrides());
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path()))
        ++entries;
    // A temporary file left behind would make this three.
    EXPECT_EQ(entries, 2u);  // the maps folder and the settings folder only
}

// Each character outside the accepted set becomes one underscore and runs are not merged, so ": "
// gives two. The count goes by character, not byte: the two bytes C3 A9 give a single underscore.
// An empty name becomes "untitled", so the result can still serve as a name.
TEST(MapRegistry, Sanitize) {
    EXPECT_EQ(sanitize("My Keys: 49 (v2)"), "My_Keys__49__v2_");
    EXPECT_EQ(sanitize("a-b_9"), "a-b_9");
    EXPECT_EQ(sanitize("Caf\xC3\xA9"), "Caf_");
    EXPECT_EQ(sanitize(""), "untitled");
}

}  // namespace
}  // namespace velkor::midi

// The map registry and the MIDI settings file.
#include "velkor/midi/registry.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "builtin_maps.hpp"
#include "velkor/timeline_core/file_replace.hpp"

namespace velkor::midi {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// An empty file yields an empty string; nullopt means that it couldn't be opened or that reading
// broke off.
std::optional<std::string> read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

// Parsed once, on first use; the language makes that initialization thread-safe. bundled() hands
// out copies, so callers can change theirs freely.
const MapRegistry& bundled_once() {
    static const MapRegistry reg = [] {
        MapRegistry r;
        for (auto key : {kSxKc211Key, kGenericKey}) {
            // The lookup is dereferenced unchecked, so each key here must be known to
            // builtin_text(). A new bundled map has to be added there, here, in is_bundled_key()
            // and in install().
            auto map = read_map(*builtin_text(key));
            if (!map) continue;  // a defect of the build; the map is left out
            r.maps.emplace(std::string(key),
                           LoadedMap{std::string(key), std::move(*map), "bundled", std::nullopt});
        }
        return r;
    }();
    return reg;
}

// Entries that failed to load stay in the registry for listing, so code that picks a map for a
// port must test this first.
bool usable(const LoadedMap& m) {
    return !m.load_error && !m.map.unsupported_reason;
}

}  // namespace

std::string_view port_role_name(PortRole role) noexcept {
    return role == PortRole::Control ? "control" : "instrument";
}

std::optional<std::string_view> builtin_text(std::string_view key) noexcept {
    if (key == kSxKc211Key) return kSxKc211Text;
    if (key == kGenericKey) return kGenericControllerText;
    return std::nullopt;
}

MapRegistry MapRegistry::bundled() {
    return bundled_once();
}

bool MapRegistry::is_bundled_key(std::string_view key) noexcept {
    return key == kSxKc211Key || key == kGenericKey;
}

std::optional<std::string> MapRegistry::install(const fs::path& data_dir) {
    const fs::path folder = data_dir / kMapsFolder;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return ec.message();
    for (auto key : {kSxKc211Key, kGenericKey}) {
        const fs::path file = folder / fmt::format("{}.json", key);
        // symlink_status doesn't follow links, so even a dangling link counts as present. Existing
        // files are never overwritten, which preserves a user's edits to a bundled map.
        if (fs::exists(fs::symlink_status(file, ec))) continue;
        if (auto e = replace_file(file, *builtin_text(key))) return e;
    }
    return std::nullopt;
}

// Builds in layers: the compiled-in maps, then the files in the maps folder, then the settings.
// Failure is never fatal: if the folder can't be written or read, the bundled maps remain, and
// unreadable settings leave overrides and roles empty.
MapRegistry MapRegistry::load(const std::optional<fs::path>& data_dir) {
    MapRegistry reg = bundled();
    reg.data_dir = data_dir;
    if (!data_dir) return reg;
    (void)install(*data_dir);

    std::error_code ec;
    fs::directory_iterator it(*data_dir / kMapsFolder, ec);
    if (!ec) {
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            const fs::path& path = it->path();
            // This also passes over the temporary files of replace_file(), which end in .tmp.
            if (path.extension() != ".json") continue;
            auto text = read_text(path);
            if (!text) continue;
            // The key comes from the file name, not from the name inside the map. A file named
            // after a bundled key replaces the compiled-in entry, and its source stays "bundled"
            // even when its contents were edited.
            const std::string key = path.stem().string();
            const std::string source = is_bundled_key(key) ? "bundled" : "user";
            auto map = read_map(*text);
            if (!map) {
                reg.invalid(key, source, map.error());
                continue;
            }
            if (auto bad = validate_map(*map)) {
                reg.invalid(key, source, *bad);
                continue;
            }
            reg.maps.insert_or_assign(key, LoadedMap{key, std::move(*map), source, std::nullopt});
        }
    }

    auto settings_text = read_text(*data_dir / kSettingsFile);
    if (!settings_text) return reg;
    // With exceptions turned off, bad JSON comes back as a discarded value.
    Json settings = Json::parse(*settings_text, nullptr, false);
    if (settings.is_discarded() || !settings.is_object()) return reg;
    if (auto o = settings.find("overrides"); o != settings.end() && o->is_object()) {
        for (const auto& [port, key] : o->items())
            if (key.is_string()) reg.overrides.insert_or_assign(port, key.get<std::string>());
    }
    if (auto r = settings.find("portRoles"); r != settings.end() && r->is_object()) {
        for (const auto& [port, role] : r->items()) {
            // An unknown role is skipped, so the port falls back to Instrument in role_of().
            if (role == "control")
                reg.port_roles.insert_or_assign(port, PortRole::Control);
            else if (role == "instrument")
                reg.port_roles.insert_or_assign(port, PortRole::Instrument);
        }
    }
    return reg;
}

// Keeps a broken file visible under its key, with the error attached. It replaces an existing
// entry of that key, so a damaged copy of a bundled map hides the compiled-in one.
void MapRegistry::invalid(const std::string& key, std::string source, std::string error) {
    MidiMap placeholder;
    placeholder.name = key;
    maps.insert_or_assign(
        key, LoadedMap{key, std::move(placeholder), std::move(source), std::move(error)});
}

// An exact key wins over a display name. The result may be an entry that failed to load, since
// usable() isn't checked here.
const LoadedMap* MapRegistry::find(std::string_view text) const {
    if (auto it = maps.find(std::string(text)); it != maps.end()) return &it->second;
    for (const auto& [key, m] : maps)
        if (m.map.name == text) return &m;
    return nullptr;
}

// An override comes first, and "none" means no map even if a pattern would match. An override
// naming a missing or unusable map is passed over in favour of pattern matching. The pointer
// refers into maps, so callers must keep the registry from changing while they use it.
const LoadedMap* MapRegistry::resolve(std::string_view port) const {
    if (!overrides.empty()) {
        if (auto o = overrides.find(std::string(port)); o != overrides.end()) {
            if (o->second == "none") return nullptr;
            if (auto m = maps.find(o->second); m != maps.end() && usable(m->second))
                return &m->second;
        }
    }
    const LoadedMap* best = nullptr;
    std::size_t best_fit = 0;
    for (const auto& [key, m] : maps) {
        if (!usable(m)) continue;
        const std::size_t fit = match_specificity(port, m.map.device.name_patterns);
        if (fit == 0) continue;
        // The more specific match wins, and a tie goes to a user map over one that isn't. With a
        // bundled and a user map both at fit 5 the user's is taken; a bundled fit of 6 beats it.
        // best can't be null in the tie test, because zero fits were skipped above.
        if (fit > best_fit || (fit == best_fit && m.source == "user" && best->source != "user")) {
            best = &m;
            best_fit = fit;
        }
    }
    return best;
}

// Looks only at the maps that resolve() rejects for being unsupported, so a caller can explain why
// a port has none. Starting from zero keeps maps that don't match out.
std::optional<std::string> MapRegistry::unsupported_reason_for(std::string_view port) const {
    const LoadedMap* best = nullptr;
    std::size_t best_fit = 0;
    for (const auto& [key, m] : maps) {
        if (!m.map.unsupported_reason) continue;
        const std::size_t fit = match_specificity(port, m.map.device.name_patterns);
        if (fit > best_fit) {
            best = &m;
            best_fit = fit;
        }
    }
    if (!best) return std::nullopt;
    return best->map.unsupported_reason;
}

PortRole MapRegistry::role_of(std::string_view port) const {
    auto it = port_roles.find(std::string(port));
    return it == port_roles.end() ? PortRole::Instrument : it->second;
}

// "auto" removes the entry and so restores pattern matching. Other keys are stored unchecked, and
// nothing reaches the disk until save_overrides().
void MapRegistry::set_override(const std::string& port, const std::string& key) {
    if (key == "auto")
        overrides.erase(port);
    else
        overrides.insert_or_assign(port, key);
}

// Returns an error text, or nullopt on success and also when there is no data dir. The file is
// rewritten whole from the overrides and port roles, so other members aren't kept.
std::optional<std::string> MapRegistry::save_overrides() const {
    if (!data_dir) return std::nullopt;
    std::error_code ec;
    fs::create_directories(*data_dir, ec);
    if (ec) return ec.message();
    // nlohmann objects keep their members sorted by the bytes of the key.
    Json doc{{"overrides", Json::object()}, {"portRoles", Json::object()}};
    for (const auto& [port, key] : overrides)
        doc["overrides"][port] = key;
    for (const auto& [port, role] : port_roles)
        doc["portRoles"][port] = port_role_name(role);
    std::string text;
    try {
        // dump() throws on strings that aren't valid UTF-8. Serializing before any write leaves
        // the existing file untouched in that case.
        text = doc.dump(2);
    } catch (const Json::exception& e) {
        return std::string(e.what());
    }
    return replace_file(*data_dir / kSettingsFile, text);
}

// Writes the file only; the registry in memory doesn't change. The key becomes the file name as
// given, and load() later reads it back as the key.
std::expected<fs::path, std::string> MapRegistry::write_map_file(const std::string& key,
                                                                 const MidiMap& map) const {
    if (!data_dir) return std::unexpected("no data dir; maps cannot be written in memory");
    const fs::path folder = *data_dir / kMapsFolder;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(ec.message());
    auto text = write_map(map);
    if (!text) return std::unexpected(text.error());
    const fs::path path = folder / fmt::format("{}.json", key);
    if (auto e = replace_file(path, *text)) return std::unexpected(*e);
    return path;
}

Json MapRegistry::json() const {
    std::vector<const LoadedMap*> sorted;
    for (const auto& [key, m] : maps)
        sorted.push_back(&m);
    std::sort(sorted.begin(), sorted.end(),
              [](const LoadedMap* a, const LoadedMap* b) { return a->key < b->key; });
    nlohmann::json out = nlohmann::json::array();
    for (const LoadedMap* m : sorted) {
        out.push_back({{"bindingCount", m->map.bindings.size()},
                       {"key", m->key},
                       {"loadError", m->load_error ? nlohmann::json(*m->load_error) : nullptr},
                       {"name", m->map.name},
                       {"source", m->source},
                       {"tested", m->map.tested}});
    }
    return out;
}

// Each multi-byte UTF-8 character becomes one underscore, because its continuation bytes are
// skipped: "Größe 1" gives "Gr__e_1". Dots and slashes are replaced as well. Different names can
// end up equal.
std::string sanitize(std::string_view name) {
    std::string out;
    for (const char ch : name) {
        const auto byte = static_cast<unsigned char>(ch);
        if ((byte & 0xC0) == 0x80) continue;  // continues the character already written
        const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= '0' && byte <= '9') || byte == '-';
        out.push_back(keep ? ch : '_');
    }
    return out.empty() ? std::string("untitled") : out;
}

// Returns an error text, or nullopt on success. A symlink is resolved first so that the file
// behind it is replaced and the link survives.
std::optional<std::string> replace_file(const fs::path& target, std::string_view bytes) {
    std::error_code ec;
    fs::path real = target;
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        real = fs::weakly_canonical(target, ec);
        if (ec) return ec.message();
    }
    static std::atomic<unsigned> counter{0};
    // The temporary file sits beside the real one. Process id and counter keep concurrent calls
    // apart: process 4211 writing a.json uses .a.json.4211-0.tmp, then .a.json.4211-1.tmp.
    const fs::path tmp = real.parent_path() / fmt::format(".{}.{}-{}.tmp", real.filename().string(),
                                                          ::getpid(), counter.fetch_add(1));
    auto done =
        timeline_core::replace_file_via(real, tmp, bytes, timeline_core::TempMode::Exclusive);
    if (!done) return done.error().error.message();
    return std::nullopt;
}

}  // namespace velkor::midi

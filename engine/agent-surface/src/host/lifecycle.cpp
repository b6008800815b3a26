// Project lifecycle: opening or creating the package, project.new/open/save,
// package names, the asset cache and the recovery report.
#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <system_error>

#include "velkor/agent_surface/host/file_access.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/media/decode.hpp"

namespace velkor::agent_surface {

namespace fs = std::filesystem;
namespace tc = velkor::timeline_core;
using nlohmann::json;

namespace {

// Shared by unique_package_path and resolve_open_path, so that a name given without the suffix
// leads to the folder name a new package gets.
constexpr std::string_view kPackageSuffix = ".vstudio";
// Sample rate given to new projects. Opened packages decode their audio at the rate stored in
// their own project.
constexpr std::uint32_t kProjectRate = 48000;

// A bare relative path such as "song.vstudio" has no parent and gives nullopt, which leaves
// data_dir unset instead of holding an empty path.
std::optional<fs::path> parent_of(const fs::path& path) {
    if (!path.has_parent_path()) return std::nullopt;
    return path.parent_path();
}

json package_json(const std::optional<fs::path>& dir) {
    return dir ? json(dir->string()) : json(nullptr);
}

// The fields a fresh host takes from where its package lives.
StudioHost host_over(tc::Session session, const fs::path& path) {
    StudioHost host(std::move(session));
    // Lookups by name follow the open package: after opening one in another folder, relative names
    // resolve there and new projects are created beside it.
    host.data_dir = parent_of(path);
    host.package_dir = path;
    return host;
}

}  // namespace

AssetLoader default_asset_loader() {
    return [](const fs::path& path, std::uint32_t rate)
               -> std::expected<std::shared_ptr<const render::AudioBuf>, std::string> {
        auto decoded = media::decode_to_stereo(path, rate);
        if (!decoded) return std::unexpected(decoded.error().message());
        auto buf = std::make_shared<render::AudioBuf>();
        // Moving a vector keeps its capacity, so spare room left by decoding would otherwise stay
        // allocated for as long as the buffer is cached.
        decoded->frames.shrink_to_fit();
        buf->frames = std::move(decoded->frames);
        buf->source = path.string();
        // This is the rate asked of the decoder; the two source fields below describe the file as
        // it was before conversion.
        buf->sample_rate = rate;
        buf->source_sample_rate = decoded->source_sample_rate;
        buf->source_channels = decoded->source_channels;
        return std::shared_ptr<const render::AudioBuf>(std::move(buf));
    };
}

// A folder counts as a project when it has a non-empty journal or a checkpoint. An existing folder
// with an empty journal and no checkpoint is therefore free for create_at.
bool has_project_on_disk(const fs::path& path) {
    std::error_code ec;
    const fs::path journal = path / tc::kJournalFile;
    if (fs::exists(journal, ec)) {
        const auto size = fs::file_size(journal, ec);
        if (!ec && size != 0) return true;
    }
    ec.clear();
    return fs::exists(path / tc::kCheckpointFile, ec);
}

// Writes one character per code point, not per byte: "Señor 1" becomes "Se_or_1", since the second
// byte of ñ is skipped. Dots and slashes also turn into underscores, so "../a" gives "___a" and
// the result is a single folder name.
std::string sanitize_name(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if ((byte & 0xC0) == 0x80) continue;  // continues the code point already written
        const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= '0' && byte <= '9') || byte == '-';
        out.push_back(keep ? ch : '_');
    }
    return out.empty() ? std::string("untitled") : out;
}

// Numbering starts at 2: if "Song.vstudio" holds a project, "Song 2.vstudio" is tried next. A
// folder without a project in it does not block a name.
fs::path unique_package_path(const fs::path& dir, std::string_view name) {
    fs::path first = dir / fmt::format("{}{}", name, kPackageSuffix);
    if (!has_project_on_disk(first)) return first;
    for (int n = 2; n <= 9999; ++n) {
        fs::path candidate = dir / fmt::format("{} {}{}", name, n, kPackageSuffix);
        if (!has_project_on_disk(candidate)) return candidate;
    }
    return first;
}

tc::Project default_project(std::optional<std::string> name) {
    // 120 is always a valid tempo.
    const tc::Bpm bpm = tc::Bpm::from_int(120).value_or(tc::Bpm{});
    tc::Project project = tc::Project::create(kProjectRate, tc::TempoMap::single(bpm));
    project.project_id = new_ulid();
    if (name) project.name = std::move(*name);
    return project;
}

std::expected<StudioHost, StudioError> StudioHost::create_at(const fs::path& path,
                                                             std::optional<std::string> name) {
    std::error_code ec;
    // A directory that already exists is not an error here, so a package can be created in an
    // empty folder made beforehand.
    fs::create_directories(path, ec);
    if (ec) return std::unexpected(StudioError::io(ec));
    auto session = tc::Package::create(path, default_project(std::move(name)));
    if (!session) return std::unexpected(StudioError(session.error()));
    return host_over(std::move(*session), path);
}

// Best effort: a file that cannot be decoded is simply absent from the cache. Callers compare the
// cache keys with the project through mark_offline_by to learn which clips lack audio.
AssetCache load_assets(const fs::path& package, const AssetLoader& loader, std::uint32_t rate) {
    AssetCache cache;
    std::error_code ec;
    fs::directory_iterator it(package / tc::kAudioFolder, ec);
    if (ec) return cache;  // a package without stored audio is valid
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        // A separate error code keeps a failed type query on one entry from being taken for a
        // failure of the iteration.
        std::error_code type_ec;
        if (!entry.is_regular_file(type_ec)) continue;
        const std::string file_name = entry.path().filename().string();
        // Cuts at the first dot, so "abc.orig.wav" gives "abc"; a name without a dot is used
        // whole. The hash test below then drops unrelated files.
        const std::string stem = file_name.substr(0, file_name.find('.'));
        if (!tc::is_asset_hash(stem)) continue;
        auto buf = loader(entry.path(), rate);
        if (!buf) {
            // Its clips stay offline; the rest of the project still opens.
            std::fputs(fmt::format("[host] asset {} left offline: {}\n", stem, buf.error()).c_str(),
                       stderr);
            continue;
        }
        // Files that share a stem but differ in extension map to one key, and the one visited last
        // wins. Directory order is unspecified.
        cache.insert_or_assign(stem, std::move(*buf));
    }
    return cache;
}

// Replaces the whole cache instead of merging into it, then marks offline state from the hashes
// that decoded. prepare_open does the same for a session that has no host yet.
void StudioHost::load_audio_dir(const fs::path& package, const AssetLoader& loader) {
    asset_cache = load_assets(package, loader, session.project().sample_rate);
    std::set<std::string> decoded;
    for (const auto& [hash, buf] : asset_cache)
        decoded.insert(hash);
    session.mark_offline_by(decoded);
}

// Does the work that can fail without touching a host, so the project now open is unaffected by an
// error. The session has to be opened first because its project supplies the rate for decoding the
// assets.
std::expected<OpenedPackage, StudioError> StudioHost::prepare_open(const fs::path& path,
                                                                   const AssetLoader& loader) {
    auto opened = tc::Package::open_reporting(path);
    if (!opened) return std::unexpected(StudioError(opened.error()));
    OpenedPackage out{path, std::move(opened->first), std::move(opened->second), {}};
    out.assets = load_assets(path, loader, out.session.project().sample_rate);
    std::set<std::string> decoded;
    for (const auto& [hash, buf] : out.assets)
        decoded.insert(hash);
    out.session.mark_offline_by(decoded);
    return out;
}

StudioHost StudioHost::from_opened(OpenedPackage opened) {
    StudioHost host = host_over(std::move(opened.session), opened.path);
    host.open_report = std::move(opened.report);
    host.asset_cache = std::move(opened.assets);
    return host;
}

std::expected<StudioHost, StudioError> StudioHost::open_package(const fs::path& path) {
    auto opened = prepare_open(path);
    if (!opened) return std::unexpected(std::move(opened.error()));
    return from_opened(std::move(*opened));
}

// The name is used only when a package is created; an existing project keeps its own.
std::expected<StudioHost, StudioError> StudioHost::open_or_create(const fs::path& path,
                                                                  std::optional<std::string> name) {
    if (has_project_on_disk(path)) return open_package(path);
    return create_at(path, std::move(name));
}

// With data_dir "/data", "a.vstudio" gives "/data/a.vstudio" and "My Song" gives
// "/data/My_Song.vstudio". Names with the suffix are not sanitized, so a numbered package must be
// given as "Song 2.vstudio"; "Song 2" alone leads to "Song_2.vstudio". Absolute paths are returned
// unchanged, as is any path while data_dir is unset.
fs::path StudioHost::resolve_open_path(std::string_view s) const {
    const fs::path given(s);
    if (given.is_absolute() || !data_dir) return given;
    if (s.ends_with(kPackageSuffix)) return *data_dir / given;
    return *data_dir / fmt::format("{}{}", sanitize_name(s), kPackageSuffix);
}

void StudioHost::replace_with(StudioHost next) {
    // What was recorded lands in the project it was recorded for.
    if (record) {
        // Must run before the assignment below, while this host still holds the old project and
        // its session.
        record->leave_project(*this);
        next.record = std::move(record);
    }
    // Like the recorder, midi belongs to the running host and not to a package; without this move
    // the assignment would discard it.
    next.midi = std::move(midi);
    *this = std::move(next);
}

bool StudioHost::is_open_package(const fs::path& path) const {
    if (!package_dir) return false;
    std::error_code ec;
    // Compares file identity, not spelling, so a symlink or a relative form of the same folder
    // matches. A path that does not exist sets the error code and counts as not open.
    return fs::equivalent(path, *package_dir, ec) && !ec;
}

std::expected<void, StudioError> StudioHost::host_project_open(std::string_view name_or_path) {
    const fs::path path = resolve_open_path(name_or_path);
    // Every acknowledged command of the open package is in its journal
    // already, so the project in memory is what a reopen would read.
    if (is_open_package(path)) return {};
    // The next package is fully opened before anything is replaced, so a failure leaves the
    // current project in place.
    auto next = open_package(path);
    if (!next) return std::unexpected(std::move(next.error()));
    replace_with(std::move(*next));
    return {};
}

std::expected<fs::path, StudioError> StudioHost::checked_open_path(
    const PathCaller& caller, std::string_view name_or_path) const {
    fs::path path = resolve_open_path(name_or_path);
    // Paths from a person skip the read check. For other origins the resolved path is checked, not
    // the text as given.
    if (caller.origin == PathOrigin::Person) return path;
    if (auto checked = checked_read_path(*this, caller, path.string()); !checked)
        return std::unexpected(std::move(checked.error()));
    return path;
}

std::expected<json, StudioError> StudioHost::project_open(const PathCaller& caller,
                                                          const json& params) {
    auto path = str_param(params, "path");
    if (!path) return std::unexpected(std::move(path.error()));
    if (auto checked = checked_open_path(caller, *path); !checked)
        return std::unexpected(std::move(checked.error()));
    // Resolves the same string again; data_dir has not changed since the check, so both steps
    // arrive at the same path.
    if (auto ok = host_project_open(*path); !ok) return std::unexpected(std::move(ok.error()));
    return json{{"ok", true}, {"package", package_json(package_dir)}, {"seq", session.seq()}};
}

std::expected<json, StudioError> StudioHost::project_new(const PathCaller& caller,
                                                         const json& params) {
    auto name = str_param(params, "name");
    if (!name) return std::unexpected(std::move(name.error()));
    if (!data_dir) {
        return std::unexpected(StudioError::not_initialized("no data dir; initialize first"));
    }
    // Only the folder name is sanitized. The project itself gets the name as typed, which is why
    // it is moved from only later, in create_at.
    const fs::path path = unique_package_path(*data_dir, sanitize_name(*name));
    if (auto checked = checked_write_dir(*this, caller, path.string()); !checked)
        return std::unexpected(std::move(checked.error()));
    auto next = create_at(path, std::move(*name));
    if (!next) return std::unexpected(std::move(next.error()));
    replace_with(std::move(*next));
    return json{{"ok", true}, {"package", package_json(package_dir)}, {"seq", session.seq()}};
}

std::expected<void, StudioError> StudioHost::save() {
    if (!package_dir) {
        return std::unexpected(StudioError::not_initialized("no open package to save"));
    }
    if (auto ok = tc::Package::save(*package_dir, session); !ok)
        return std::unexpected(StudioError(ok.error()));
    return {};
}

json StudioHost::open_recovery_json() const {
    return open_report.to_json();
}

void StudioHost::set_tempo_confidence(double value) {
    // JSON has no form for NaN or infinity, so such values are stored as 0.0 and the field stays a
    // number.
    session.set_project_extra("tempoConfidence", std::isfinite(value) ? json(value) : json(0.0));
}

}  // namespace velkor::agent_surface

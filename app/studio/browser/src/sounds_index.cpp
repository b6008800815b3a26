/*
 * Keeps the JSON index in the vault, which maps a sound's relative path to its tempo, key, kind,
 * pack and title. Encoding writes keys in a fixed order, so equal indexes give equal bytes, and
 * decoding accepts a document whole or not at all. New entries come from a catalogue pack in two
 * ways: by the path a download gives a sound, or by matching base names of files already present.
 * Either set goes through merge, which reads the old index, lays the new entries over it and
 * writes the full file again.
 */
#include "velkor/studio/browser/sounds_index.hpp"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "velkor/foundation/file_write.hpp"

namespace velkor::studio::browser {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Bytes from 0x80 up pass through unchanged, so UTF-8 text stays readable. The slash is escaped
// too, which JSON allows and a parser turns back into a plain slash.
void put_string(std::string& out, const std::string& s) {
    out += '"';
    // The loop variable has to be unsigned: where char is signed, a UTF-8 byte such as 0xC3 would
    // be negative and land in the control-character branch.
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += "\\/";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += char(c);
                }
        }
    }
    out += '"';
}

// to_chars ignores the locale, so the decimal point is not turned into a comma, and gives the
// shortest text that reads back as the same double: 120.0 becomes "120". It writes no terminator,
// hence the append up to r.ptr.
void put_number(std::string& out, double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Fields in code-point order of their keys: bpm, key, kind, pack, title.
void put_entry(std::string& out, const StudioSoundsIndexEntry& e) {
    out += '{';
    bool first = true;
    auto field = [&](const char* name) {
        if (!first) out += ',';
        first = false;
        put_string(out, name);
        out += ':';
    };
    // The comma operator keeps both calls under the if, so an absent value leaves out its key
    // instead of writing null. With just a tempo and a title the result looks like
    // {"bpm":120,"title":"Kick"}.
    if (e.bpm) field("bpm"), put_number(out, *e.bpm);
    if (e.key) field("key"), put_string(out, *e.key);
    if (e.kind) field("kind"), put_string(out, *e.kind);
    if (e.pack) field("pack"), put_string(out, *e.pack);
    if (e.title) field("title"), put_string(out, *e.title);
    out += '}';
}

// Absent and null both mean no value. Another type throws, which decode_index catches to reject
// the entire index.
std::optional<std::string> text_field(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw std::invalid_argument(key);
    return it->get<std::string>();
}

StudioSoundsIndexEntry index_entry(const StudioSoundsCatalogPack& pack,
                                   const StudioSoundsCatalogAsset& asset) {
    // Positional initialisation: the values must follow the order in which StudioSoundsIndexEntry
    // declares its members, and that differs from the order in which they are written out.
    return {raw_text(asset.kind), asset.bpm, asset.key, pack.title, asset.title};
}

std::string plain(long long n) {
    return std::to_string(n);
}

}  // namespace

// The top-level keys follow the same ordering as the entry fields: entries, generated, version.
// Without entries and a generated time, version 1 encodes as {"entries":{},"version":1}.
std::string encode_index(const StudioSoundsIndex& index) {
    std::string out = "{\"entries\":{";
    bool first = true;
    for (const auto& [path, entry] :
         index.entries) {  // std::map: byte order of UTF-8 = code-point order
        if (!first) out += ',';
        first = false;
        put_string(out, path);
        out += ':';
        put_entry(out, entry);
    }
    out += '}';
    if (index.generated) out += ",\"generated\":", put_string(out, *index.generated);
    out += ",\"version\":";
    out += std::to_string(index.version);
    out += '}';
    return out;
}

// One malformed entry rejects the whole document, so a caller does not see half an index. Unknown
// keys are ignored.
std::optional<StudioSoundsIndex> decode_index(const std::string& bytes) {
    // The false argument turns off parse exceptions; bad text yields a discarded value, tested on
    // the next line.
    json doc = json::parse(bytes, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    try {
        auto v = doc.find("version");
        // The version must be written as an integer: 1.0 parses as a float and is refused.
        if (v == doc.end() || !v->is_number_integer() || v->get<long long>() != 1)
            return std::nullopt;
        auto e = doc.find("entries");
        if (e == doc.end() || !e->is_object()) return std::nullopt;
        StudioSoundsIndex index;
        index.generated = text_field(doc, "generated");
        for (const auto& [path, o] : e->items()) {
            if (!o.is_object()) return std::nullopt;
            StudioSoundsIndexEntry entry;
            entry.kind = text_field(o, "kind");
            entry.key = text_field(o, "key");
            entry.pack = text_field(o, "pack");
            entry.title = text_field(o, "title");
            auto b = o.find("bpm");
            if (b != o.end() && !b->is_null()) {
                if (!b->is_number()) return std::nullopt;
                // Whole tempos are written without a decimal point, so integers must be accepted
                // here as well as floats.
                entry.bpm = b->get<double>();
            }
            index.entries[path] = std::move(entry);
        }
        return index;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A missing file, a read error and rejected content all give nullopt, so callers cannot tell them
// apart.
std::optional<StudioSoundsIndex> read_index(const fs::path& vault) {
    std::ifstream in(vault / kIndexFileName, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return decode_index(bytes);
}

// Fractions are cut toward the past: 1.9 seconds after the epoch gives "1970-01-01T00:00:01Z".
// gmtime_r fills the local tm, where gmtime would share a static one between threads.
std::string iso_moment(std::chrono::system_clock::time_point at) {
    const std::time_t t =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(at));
    std::tm utc{};
    gmtime_r(&t, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buf;
}

std::string StudioSoundsIndexReport::summary() const {
    const long long total = matched + (long long)unmatched.size() + (long long)refused.size();
    if (total == 0) return "No sounds to look up.";
    std::string out;
    if (matched > 0) {
        out = plain(matched) + " of " + plain(total) + " sound" + (total == 1 ? "" : "s") +
              " matched";
        if (!unmatched.empty())
            out += ", " + plain((long long)unmatched.size()) + " not in the catalogue";
        if (!refused.empty())
            out += ", " + plain((long long)refused.size()) +
                   " skipped because the catalogue names " + (refused.size() == 1 ? "it" : "them") +
                   " twice";
        out += ".";
    } else {
        out = "The catalogue knows nothing about ";
        out += total == 1 ? std::string("that sound.") : "those " + plain(total) + " sounds.";
    }
    if (!foldersNotInCatalogue.empty()) {
        // Sorted in a copy because the method is const. At most two folders are named: five of
        // them read as "a, b and 3 more".
        std::vector<std::string> folders = foldersNotInCatalogue;
        std::sort(folders.begin(), folders.end());
        out += " No pack called " + folders[0];
        if (folders.size() > 1) out += ", " + folders[1];
        if (folders.size() > 2) out += " and " + plain((long long)folders.size() - 2) + " more";
        out += " on " + StudioSoundsEndpoint::host() + ".";
    }
    return out;
}

namespace StudioSoundsBasenameMatcher {

// Matching ignores case and the last extension, so "Kick.WAV" and "kick.wav" both give "kick".
// QString lowers letters beyond ASCII too.
std::string basename_of(const std::string& name) {
    return QString::fromStdString(fs::path(name).stem().string()).toLower().toStdString();
}

// Indexes a pack by base name, taking both the file name and the sku of an asset. A name claimed
// by two different assets ends up in ambiguousBasenames and not in the map, since choosing either
// one would be a guess.
Lookup lookup(const StudioSoundsCatalogPack& pack) {
    Lookup out;
    std::map<std::string, std::string> claimedBy;
    for (const auto& asset : pack.assets) {
        std::vector<std::string> names;
        if (asset.fileName) names.push_back(*asset.fileName);
        names.push_back(asset.sku);
        for (const auto& name : names) {
            const std::string base = basename_of(name);
            if (base.empty()) continue;
            auto claimed = claimedBy.find(base);
            // If asset A claims "kick" and asset B does too, the name becomes ambiguous and A's
            // entry is erased. claimedBy still says A, so when A offers "kick" again the next
            // branch keeps it from returning. A file name and sku of one asset that share a base
            // name do not conflict, as the ids are equal.
            if (claimed != claimedBy.end() && claimed->second != asset.id) {
                out.ambiguousBasenames.insert(base);
                out.assetsByBasename.erase(base);
            } else if (out.ambiguousBasenames.contains(base)) {
                continue;
            } else {
                claimedBy.emplace(base, asset.id);
                out.assetsByBasename.insert_or_assign(base, asset);
            }
        }
    }
    return out;
}

}  // namespace StudioSoundsBasenameMatcher

namespace StudioSoundsIndexExporter {

SoundsResult<void> write(const StudioSoundsIndex& index, const fs::path& vault) {
    std::error_code ec;
    fs::create_directories(vault, ec);
    // An error is ignored if the folder is there all the same.
    if (ec && !fs::is_directory(vault))
        return std::unexpected(StudioSoundsError::fileSystem(
            "The sounds folder could not be made (" + ec.message() + ")."));
    const std::string bytes = encode_index(index);
    // The returned value tests true on failure, the reverse of SoundsResult.
    const auto failed = foundation::writeFileAtomically(
        QFile::decodeName(QByteArray::fromStdString((vault / kIndexFileName).native())),
        QByteArray::fromStdString(bytes));
    if (failed)
        return std::unexpected(
            StudioSoundsError::fileSystem("The sounds index could not be written."));
    return {};
}

// Fresh entries win over old ones with the same path and all other old entries stay; nothing is
// removed. If read_index gives nothing, the new file holds just the fresh entries.
SoundsResult<StudioSoundsIndex> merge(const StudioSoundsIndexEntries& fresh, const fs::path& vault,
                                      std::chrono::system_clock::time_point now) {
    StudioSoundsIndex index;
    if (auto old = read_index(vault)) index.entries = std::move(old->entries);
    for (const auto& [path, entry] : fresh)
        index.entries.insert_or_assign(path, entry);
    index.generated = iso_moment(now);
    if (auto w = write(index, vault); !w) return std::unexpected(w.error());
    return index;
}

// No limitedTo means the whole pack, while an empty set means no entries at all.
StudioSoundsIndexEntries entries(const StudioSoundsCatalogPack& pack,
                                 const std::optional<std::set<std::string>>& limitedTo) {
    StudioSoundsIndexEntries out;
    for (const auto& asset : pack.assets) {
        const std::string key = pack.slug + "/" + asset.sku + ".wav";
        if (limitedTo && !limitedTo->contains(key)) continue;
        out.insert_or_assign(key, index_entry(pack, asset));
    }
    return out;
}

// A path from present lands in exactly one group: refused, matched or unmatched. The report is
// added to and not reset, so refresh can pass the same one for several packs.
StudioSoundsIndexEntries entriesByBasename(const StudioSoundsCatalogPack& pack,
                                           const std::vector<std::string>& present,
                                           StudioSoundsIndexReport& report) {
    const auto lookup = StudioSoundsBasenameMatcher::lookup(pack);
    StudioSoundsIndexEntries out;
    for (const auto& path : present) {
        // "drums/sub/Kick.wav" is looked up by "Kick.wav", and a path without a slash is used
        // whole. The entry is still stored under the full path on disk.
        const auto slash = path.rfind('/');
        const std::string base = StudioSoundsBasenameMatcher::basename_of(
            slash == std::string::npos ? path : path.substr(slash + 1));
        if (lookup.ambiguousBasenames.contains(base)) {
            report.refused.push_back(path);
        } else if (auto it = lookup.assetsByBasename.find(base);
                   it != lookup.assetsByBasename.end()) {
            ++report.matched;
            out.insert_or_assign(path, index_entry(pack, it->second));
        } else {
            report.unmatched.push_back(path);
        }
    }
    return out;
}

// Treats the first folder of a path as a pack slug, reads one pack per folder and writes the index
// once at the end. A cancellation seen before a pack is read therefore leaves the index untouched.
SoundsResult<RefreshResult> refresh(const fs::path& vault, const std::set<std::string>& present,
                                    const PackReader& readPack,
                                    std::chrono::system_clock::time_point now,
                                    const StudioSoundsCancel* cancel) {
    RefreshResult result;
    result.ranOnMainThread = on_main_thread();
    StudioSoundsIndexReport& report = result.report;
    StudioSoundsIndexEntries fresh;
    std::map<std::string, std::vector<std::string>> folders;  // ordered by name, byte order
    for (const auto& path : present) {
        std::vector<std::string> pieces;
        std::stringstream in(path);
        for (std::string piece; std::getline(in, piece, '/');)
            if (!piece.empty()) pieces.push_back(piece);
        // "drums/sub/kick.wav" belongs to "drums". A bare "kick.wav" names no pack, so it counts
        // as unmatched without a lookup. Empty pieces, as in "drums//kick.wav", were dropped
        // above.
        if (pieces.size() >= 2)
            folders[pieces.front()].push_back(path);
        else
            report.unmatched.push_back(path);
    }
    for (auto& [folder, paths] : folders) {
        if (cancel && cancel->cancelled()) return std::unexpected(StudioSoundsError::cancelled());
        result.ranOnMainThread = result.ranOnMainThread || on_main_thread();
        auto pack = readPack(folder);
        if (!pack) {
            report.foldersNotInCatalogue.push_back(folder);
            report.unmatched.insert(report.unmatched.end(), paths.begin(), paths.end());
            continue;
        }
        ++report.packsConsulted;
        std::sort(paths.begin(), paths.end());
        for (auto& [p, e] : entriesByBasename(*pack, paths, report))
            fresh.insert_or_assign(p, e);
    }
    // Paths were gathered loose files first and then folder by folder, so sorting gives the report
    // one order throughout.
    std::sort(report.unmatched.begin(), report.unmatched.end());
    std::sort(report.refused.begin(), report.refused.end());
    std::sort(report.foldersNotInCatalogue.begin(), report.foldersNotInCatalogue.end());
    result.packsConsulted = report.packsConsulted;
    // Without a match the index file, including its generated time, is not rewritten.
    if (!fresh.empty()) {
        if (auto m = merge(fresh, vault, now); !m) return std::unexpected(m.error());
        // Counts the entries found in this run, not the size of the merged index.
        result.entriesWritten = int(fresh.size());
    }
    return result;
}

}  // namespace StudioSoundsIndexExporter

}  // namespace velkor::studio::browser

/*
 * Turns a folder of audio files into a sorted, searchable list of sounds and words what the
 * browser says about it. The scan walks the folder, labels the files it accepts from the index or
 * else from their names, and stores a normalized haystack with them. A search normalizes its query
 * in the same way, so a plain substring test is enough to compare the two. The chosen root lives
 * in the user defaults, and the two closing functions build their texts from counts and a phase
 * that the caller passes in.
 */
#include "velkor/studio/browser/sounds_vault.hpp"

#include <QChar>
#include <QCollator>
#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <unordered_map>

#include "velkor/foundation/user_defaults.hpp"
#include "velkor/studio/browser/sound_name_metadata.hpp"
#include "velkor/studio/browser/sounds_cancel.hpp"
#include "velkor/studio/browser/sounds_index.hpp"

namespace velkor::studio::browser {

namespace fs = std::filesystem;

namespace StudioSoundsVaultLocation {

// Only builds a path; nothing is created on disk. Qt may report no music location, and then Music
// under the home folder takes its place.
fs::path fallback() {
    QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (music.isEmpty()) music = QDir::homePath() + QStringLiteral("/Music");
    return fs::path(music.toStdString()) / "Velkor Sounds";
}

// An empty stored string counts as no choice, so it leads to the fallback and not to an empty
// path.
fs::path resolved(const foundation::UserDefaults& defaults) {
    const auto chosen = defaults.stringValue(QString::fromLatin1(settingsKey));
    if (chosen && !chosen->isEmpty()) return fs::path(chosen->toStdString());
    return fallback();
}

// Without a root the setting is removed, so resolved goes back to the fallback. A path is stored
// as given, with no test that it exists.
void set(const std::optional<fs::path>& root, foundation::UserDefaults& defaults) {
    if (!root)
        defaults.remove(QString::fromLatin1(settingsKey));
    else
        defaults.setValue(QString::fromLatin1(settingsKey), QString::fromStdString(root->string()));
}

}  // namespace StudioSoundsVaultLocation

namespace StudioSoundsSearch {

// Lower-cases, keeps letters and digits, and turns each run of anything else into one space, with
// none at either end: "Kick_01 (Hard)" becomes "kick 01 hard". The haystack and the query both
// pass through here, and changing the rule for one alone would break matching.
std::string normalize(const std::string& text) {
    // ASCII text takes a byte loop without QString. Both branches follow the same rule, so a
    // change to one has to be made in the other.
    if (std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; })) {
        std::string out;
        out.reserve(text.size());
        for (char c : text) {
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) {
                out += c;
            } else if (c >= 'A' && c <= 'Z') {
                out += char(c - 'A' + 'a');
            } else if (!out.empty() && out.back() != ' ') {
                out += ' ';
            }
        }
        if (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    }
    const QString lower = QString::fromStdString(text).toLower();
    QString out;
    out.reserve(lower.size());
    for (QChar c : lower) {
        // Combining marks are kept, or a decomposed accent would end its word early: "e" plus
        // U+0301 would turn into "e" and a space.
        if (c.isLetterOrNumber() || c.isMark()) {
            out += c;
        } else if (!out.isEmpty() && !out.endsWith(u' ')) {
            out += u' ';
        }
    }
    if (out.endsWith(u' ')) out.chop(1);
    return out.toStdString();
}

// Splits at the single spaces that normalize leaves. Blank text, or text of punctuation alone,
// gives no words, which select reads as no query.
std::vector<std::string> tokens(const std::string& text) {
    std::vector<std::string> out;
    const std::string n = normalize(text);
    std::size_t at = 0;
    while (at < n.size()) {
        const auto space = n.find(' ', at);
        const auto end = space == std::string::npos ? n.size() : space;
        if (end > at) out.push_back(n.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

namespace {
// Like normalize, but "#" is kept: a sharp is part of the key.
std::string key_form(const std::string& key) {
    std::string out;
    if (std::all_of(key.begin(), key.end(), [](char c) { return (unsigned char)c < 0x80; })) {
        // Plain ASCII (nearly every key): no detour through QString per sound.
        out.reserve(key.size());
        for (char c : key) {
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '#')
                out += c;
            else if (c >= 'A' && c <= 'Z')
                out += char(c - 'A' + 'a');
            else
                out += ' ';
        }
    } else {
        const QString lower = QString::fromStdString(key).toLower();
        QString q;
        for (QChar c : lower)
            if (c.isLetterOrNumber() || c == u'#')
                q += c;
            else
                q += u' ';
        out = q.toStdString();
    }
    // The search goes on behind the inserted text, so a replacement is not itself searched again.
    auto replace_all = [&out](std::string_view from, std::string_view to) {
        for (auto at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
            out.replace(at, from.size(), to);
    };
    // Long and short mode words meet here: "F# Minor" has become "f# minor", turns into "f# min"
    // and, once the spaces go, "f#min". Spaces are erased last, so spacing makes no difference to
    // the comparison.
    replace_all("minor", "min");
    replace_all("major", "maj");
    std::erase(out, ' ');
    return out;
}
}  // namespace

// Compares spelling, not pitch: "A Minor" agrees with "a min", but "C#" does not agree with "Db".
bool keysAgree(const std::string& a, const std::string& b) {
    return key_form(a) == key_form(b);
}

// Returns pointers into sounds, in its order. They dangle once that vector is destroyed or
// reallocated, so a caller that outlives it should use filter. The conditions add up: a sound has
// to pass each filter that is on and contain all the query's words, in any order.
std::vector<const StudioSoundAsset*> select(const std::vector<StudioSoundAsset>& sounds,
                                            const StudioSoundFilter& f, double projectBPM,
                                            const std::optional<std::string>& projectKey) {
    const auto words = tokens(f.query);
    std::vector<const StudioSoundAsset*> out;
    // With nothing to test, every sound passes, so the checks per sound are skipped.
    if (words.empty() && !f.kind && !f.inTempo && !f.inKey) {
        out.reserve(sounds.size());
        for (const auto& s : sounds) out.push_back(&s);
        return out;
    }
    // The project's key is brought to its compared form once, not once per sound.
    const bool keyed = projectKey && !projectKey->empty();
    const std::string projectForm = keyed ? key_form(*projectKey) : std::string();
    for (const auto& s : sounds) {
        if (f.kind && s.kind != *f.kind) continue;
        // One-shots pass whatever their tempo. Other kinds need a known tempo at most 6 BPM away:
        // with the project at 120, 114 and 126 stay and 126.5 goes.
        if (f.inTempo && s.kind != StudioSoundKind::oneShot) {
            if (!s.bpm || std::abs(*s.bpm - projectBPM) > 6) continue;
        }
        // Without a project key nothing can match, so this filter then drops every sound;
        // vault_empty_message has a text for that case.
        if (f.inKey) {
            if (!keyed || !s.key || key_form(*s.key) != projectForm) continue;
        }
        bool all = true;
        // A word may match inside a longer one: "ick" finds "kick".
        for (const auto& w : words)
            if (s.haystack.find(w) == std::string::npos) {
                all = false;
                break;
            }
        if (all) out.push_back(&s);
    }
    return out;
}

// Copies what select finds, so the result no longer depends on the lifetime of sounds.
std::vector<StudioSoundAsset> filter(const std::vector<StudioSoundAsset>& sounds,
                                     const StudioSoundFilter& f, double projectBPM,
                                     const std::optional<std::string>& projectKey) {
    std::vector<StudioSoundAsset> out;
    for (const auto* s : select(sounds, f, projectBPM, projectKey)) out.push_back(*s);
    return out;
}

// Counts the sounds that the tempo filter drops merely because no tempo is known. The query and
// the other filters play no part in the number.
long long hiddenForUnknownTempo(const std::vector<StudioSoundAsset>& sounds,
                                const StudioSoundFilter& f) {
    if (!f.inTempo) return 0;
    return std::count_if(sounds.begin(), sounds.end(), [](const StudioSoundAsset& s) {
        return s.kind != StudioSoundKind::oneShot && !s.bpm;
    });
}

}  // namespace StudioSoundsSearch

// Kind first, then tempo, key and pack where there are any. A question mark shows that a value was
// read from the file name and not from the index, as in "90 BPM?" or "A min?".
std::string StudioSoundAsset::metaLine() const {
    std::vector<std::string> parts{kind_word(kind)};
    const bool guessed = metadata == StudioSoundMetadataSource::filename;
    if (bpm) {
        char buf[32];
        const double whole = std::round(*bpm);
        // A tempo within 0.05 of a whole number is shown without decimals: 119.97 prints as "120",
        // 92.5 as "92.5".
        if (std::abs(*bpm - whole) <= 0.05)
            std::snprintf(buf, sizeof buf, "%.0f", whole);
        else
            std::snprintf(buf, sizeof buf, "%.1f", *bpm);
        parts.push_back(std::string(buf) + (guessed ? " BPM?" : " BPM"));
    } else if (kind != StudioSoundKind::oneShot) {
        parts.push_back("tempo unknown");
    }
    if (key) parts.push_back(*key + (guessed ? "?" : ""));
    if (!pack.empty()) parts.push_back(pack);
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : " · ") + p;
    return out;
}

namespace StudioVaultScanner {

// Entries are lower case and have no dot, the form scan gives an extension before looking it up.
const std::set<std::string>& audioExtensions() {
    static const std::set<std::string> set{"wav", "aiff", "aif", "aifc", "mp3",
                                           "m4a", "flac", "caf", "ogg"};
    return set;
}

namespace {
// Brings composed and decomposed spellings to one form, so é as one code point equals e plus a
// combining accent. Index keys and ids both need this before they are compared.
QString nfc(const std::string& s) {
    return QString::fromStdString(s).normalized(QString::NormalizationForm_C);
}

// Title, pack and kind fall back one by one: to the file stem, to the first folder of the id, and
// to unknown. A file directly in the root has no folder, so its pack may stay empty.
StudioSoundAsset labelled(const std::string& id, const fs::path& file,
                          const StudioSoundsIndexEntry* entry) {
    StudioSoundAsset a;
    a.id = id;
    a.path = file.string();
    const std::string stem = file.stem().string();
    a.name = entry && entry->title && !entry->title->empty() ? *entry->title : stem;
    if (entry && entry->pack && !entry->pack->empty()) {
        a.pack = *entry->pack;
    } else if (const auto slash = id.find('/'); slash != std::string::npos) {
        a.pack = id.substr(0, slash);
    }
    a.kind = entry && entry->kind ? kind_from_raw(*entry->kind) : StudioSoundKind::unknown;
    // Tempo and key are taken as a pair from one source, since metadata can name only one. An
    // entry with tempo 100 and no key therefore leaves "Pad Am" without a key, although its name
    // holds one.
    if (entry && (entry->bpm || entry->key)) {
        a.bpm = entry->bpm;
        a.key = entry->key;
        a.metadata = StudioSoundMetadataSource::index;
    } else {
        a.bpm = StudioSoundNameMetadata::bpm(stem);
        a.key = StudioSoundNameMetadata::key(stem);
        a.metadata = a.bpm || a.key ? StudioSoundMetadataSource::filename
                                    : StudioSoundMetadataSource::absent;
    }
    // Tempo is not searchable. normalize drops "#", so the key "F# min" is stored as "f min", and
    // a query for "F#" is reduced to "f" in the same way.
    a.haystack = StudioSoundsSearch::normalize(a.name + " " + a.pack + " " + kind_word(a.kind) +
                                               " " + a.key.value_or(""));
    return a;
}
}  // namespace

// Works on the calling thread until it is done. A missing root is told through rootMissing; if the
// walk cannot start for another reason, the result just has no assets.
StudioVaultScanResult scan(const fs::path& rootIn, long long limit) {
    const auto started = std::chrono::steady_clock::now();
    StudioVaultScanResult result;
    result.root = rootIn;
    // Each return goes through here, so early exits carry a duration too.
    auto finish = [&] {
        result.duration =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return result;
    };
    std::error_code ec;
    // A plain file at this path counts as a missing root as well.
    if (!fs::is_directory(rootIn, ec)) {
        result.rootMissing = true;
        result.ranOnMainThread = on_main_thread();
        return finish();
    }
    const fs::path root = rootIn.lexically_normal();
    const std::string rootText = root.string();
    // Length of the root plus one separator, cut off a full path to get the id. For /a/b that is 4
    // + 1 = 5, so /a/b/c/x.wav becomes c/x.wav. A root that ends in a slash already includes the
    // separator.
    const std::size_t rootLen = rootText.size() + (rootText.ends_with('/') ? 0 : 1);

    // The values point into index, which has to outlive the walk. If two keys normalize to the
    // same text, emplace keeps the first.
    std::unordered_map<std::string, const StudioSoundsIndexEntry*> byKey;
    const auto index = read_index(root);
    if (index)
        for (const auto& [key, entry] : index->entries)
            byKey.emplace(nfc(key).toStdString(), &entry);

    // A negative limit reserves nothing, and a large one is capped so that it does not claim
    // memory before any file is found.
    result.assets.reserve(std::size_t(std::min<long long>(std::max(0LL, limit), 16384)));
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    if (ec) return finish();
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) {
            ec.clear();
            continue;
        }
        result.ranOnMainThread = result.ranOnMainThread || on_main_thread();
        const fs::directory_entry& e = *it;
        const std::string name = e.path().filename().string();
        // Names with a leading dot are passed over. Hidden folders are not entered either, which
        // keeps the contents of a folder such as .velkor-quarantine out of the list.
        if (name.starts_with('.')) {
            if (e.is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        // is_regular_file follows links and would let them through, so links are ruled out first.
        if (e.is_symlink(ec) || !e.is_regular_file(ec)) continue;
        std::string ext = e.path().extension().string();
        if (ext.empty()) continue;
        ext.erase(0, 1);
        for (char& c : ext)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (!audioExtensions().contains(ext)) continue;
        // Tested only when one more audio file has turned up, so a folder with exactly limit
        // sounds is not called truncated. The sounds kept are the first ones walked, not the first
        // in sorted order.
        if ((long long)result.assets.size() >= limit) {
            result.truncatedAt = limit;
            break;
        }
        const std::string full = e.path().string();
        const std::string id = full.size() > rootLen ? full.substr(rootLen) : name;
        const StudioSoundsIndexEntry* entry = nullptr;
        // The id keeps the spelling found on disk; only the lookup uses the composed form. Without
        // index entries that conversion is saved.
        if (!byKey.empty())
            if (auto found = byKey.find(nfc(id).toStdString()); found != byKey.end())
                entry = found->second;
        if (entry) ++result.indexed;
        result.assets.push_back(labelled(id, e.path(), entry));
    }

    // The file browser's order: case-blind, digit runs by value, stable.
    // The "C" locale's collation ignores both settings; English stands in for it.
    const QLocale system = QLocale::system();
    QCollator collator(system.language() == QLocale::C
                           ? QLocale(QLocale::English, QLocale::UnitedStates)
                           : system);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Collation keys are made once per sound, because the sort compares each of them repeatedly.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(result.assets.size());
    for (const auto& a : result.assets)
        keys.push_back(collator.sortKey(QString::fromStdString(a.id)));
    std::vector<std::size_t> order(result.assets.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorting indices keeps keys and assets in step; the assets are moved just once, afterwards.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t l, std::size_t r) { return keys[l].compare(keys[r]) < 0; });
    std::vector<StudioSoundAsset> sorted;
    sorted.reserve(order.size());
    for (auto i : order)
        sorted.push_back(std::move(result.assets[i]));
    result.assets = std::move(sorted);
    return finish();
}

}  // namespace StudioVaultScanner

// Empty unless the scan is ready and found something. With 3 of 60000 visible after a scan cut at
// 60000, the text begins "3 of 60000 (first 60000 found)".
std::string vault_summary(StudioSoundsVaultPhase phase, long long all, long long visible,
                          std::optional<long long> truncatedAt, long long indexedCount) {
    if (phase != StudioSoundsVaultPhase::ready || all == 0) return {};
    std::string out = visible == all ? std::to_string(all) + " sound" + (all == 1 ? "" : "s")
                                     : std::to_string(visible) + " of " + std::to_string(all);
    if (truncatedAt) out += " (first " + std::to_string(*truncatedAt) + " found)";
    if (indexedCount == 0) out += " · no tempo data";
    return out;
}

// No message while there are rows to show. Otherwise the most basic reason wins: the phase, then
// an empty folder, then a missing project key, and unknown tempos last.
std::optional<std::string> vault_empty_message(StudioSoundsVaultPhase phase, long long all,
                                               long long visible, const StudioSoundFilter& filter,
                                               const std::optional<std::string>& projectKey,
                                               long long hidden, const fs::path& root) {
    if (visible > 0) return std::nullopt;
    const std::string host = StudioSoundsEndpoint::host();
    switch (phase) {
        case StudioSoundsVaultPhase::idle:
            return "Sounds you have downloaded appear here.";
        case StudioSoundsVaultPhase::scanning:
            return "Looking through your sounds…";
        case StudioSoundsVaultPhase::missingRoot:
            return "No sounds folder yet. Choose one below, then download packs from " + host +
                   " into it.";
        case StudioSoundsVaultPhase::ready:
            break;
    }
    if (all == 0) {
        // A path that ends in a slash has no filename, so its parent supplies the name: /a/Sounds/
        // gives "Sounds".
        const fs::path trimmed = root.has_filename() ? root : root.parent_path();
        return "That folder has no audio in it yet. Download packs from " + host + " into " +
               trimmed.filename().string() + ".";
    }
    if (filter.inKey && (!projectKey || projectKey->empty()))
        return "In key is on, but this song has no key yet — so nothing can match it. Type one "
               "into KEY in the "
               "transport bar, or turn In key off.";
    if (hidden == 0) return "No sounds match. Try fewer words, or turn a filter off.";
    return "Nothing matches. " + std::to_string(hidden) + " " +
           (hidden == 1 ? "sound was" : "sounds were") +
           " left out because nobody has recorded their tempo.";
}

}  // namespace velkor::studio::browser

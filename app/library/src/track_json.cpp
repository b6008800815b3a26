/*
 * Turns the library's JSON text into tracks and back. Reading parses the text and hands it to
 * readEach<Track>; decodeRecord fills a record key by key through read_required, read_optional and
 * the read_value overloads, and keeps the first DecodeError. Writing goes from encodeLibrary
 * through encodeRun and encodeTrack to Writer, and ends in escapeSlashes. Both directions may
 * split a large list into runs on helper threads, each filling its own slot, and join them before
 * the slots are read. The visit functions supply the optional keys to both, so the two stay in
 * step.
 */
#include "velkor/library/track_json.hpp"

#include <QString>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "velkor/foundation/id_text.hpp"
#include "velkor/foundation/json_read.hpp"

namespace velkor::library {

namespace {

using Json = nlohmann::json;

// Builds the place an error names: "credits[2]" and "role" give "credits[2].role", while at the
// top level, where the path is empty, the key stands alone.
std::string member_path(std::string_view path, std::string_view key) {
    if (path.empty()) return std::string(key);
    return std::string(path) + "." + std::string(key);
}

std::unexpected<DecodeError> rejected(std::string path, std::string message) {
    return std::unexpected(DecodeError{std::move(path), std::move(message)});
}

// Reads one present, non-null value into `out`; the message names what was expected.
std::optional<DecodeError> read_value(const Json& v, std::string& out, const std::string& at) {
    if (!v.is_string()) return DecodeError{at, "expected a string"};
    out = v.get<std::string>();
    return std::nullopt;
}

std::optional<DecodeError> read_value(const Json& v, double& out, const std::string& at) {
    // Integers pass too: 3 is read as 3.0.
    if (!v.is_number()) return DecodeError{at, "expected a number"};
    out = v.get<double>();
    return std::nullopt;
}

// A whole number within 64 bits; 3.0 counts, 3.5 does not.
std::optional<DecodeError> read_value(const Json& v, std::int64_t& out, const std::string& at) {
    // Tested first because is_number_integer() is also true for unsigned values. One above the
    // signed maximum thus ends in the error below instead of wrapping to a negative number.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
            out = std::int64_t(u);
            return std::nullopt;
        }
    } else if (v.is_number_integer()) {
        out = v.get<std::int64_t>();
        return std::nullopt;
    } else if (v.is_number_float()) {
        const double d = v.get<double>();
        // The range is -2^63 inclusive to 2^63 exclusive. The largest 64-bit integer has no exact
        // double and would round up to 2^63, so the upper test has to be a strict one against that
        // power. NaN and infinity are turned away before the cast.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 &&
            d < 9223372036854775808.0) {
            out = std::int64_t(d);
            return std::nullopt;
        }
    }
    return DecodeError{at, "expected an integer"};
}

std::optional<DecodeError> read_value(const Json& v, bool& out, const std::string& at) {
    if (!v.is_boolean()) return DecodeError{at, "expected a boolean"};
    out = v.get<bool>();
    return std::nullopt;
}

std::optional<DecodeError> read_value(const Json& v, LibraryDate& out, const std::string& at) {
    if (!v.is_number()) return DecodeError{at, "expected a date in seconds"};
    out.secondsSinceReferenceDate = v.get<double>();
    return std::nullopt;
}

// 36 characters, hyphenated, either case.
std::optional<DecodeError> read_value(const Json& v, QUuid& out, const std::string& at) {
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        // The length is tested first, which keeps the four index reads in range. It also shuts out
        // the other spellings QUuid::fromString takes, such as the one in braces.
        if (s.size() == 36 && s[8] == '-' && s[13] == '-' && s[18] == '-' && s[23] == '-') {
            const QUuid id = QUuid::fromString(QLatin1StringView(s.data(), qsizetype(s.size())));
            // fromString answers a null id for text it cannot read, so a null result counts only
            // when the text spells that id out.
            if (!id.isNull() || s == "00000000-0000-0000-0000-000000000000") {
                out = id;
                return std::nullopt;
            }
        }
    }
    return DecodeError{at, "expected a UUID"};
}

std::optional<DecodeError> read_value(const Json& v, TextMap& out, const std::string& at) {
    if (!v.is_object()) return DecodeError{at, "expected an object of strings"};
    for (auto it = v.begin(); it != v.end(); ++it) {
        // The error points at the entry, not the map. Entries read before it stay in `out`, so a
        // caller has to drop `out` on an error, as read_optional does with its local value.
        if (!it.value().is_string())
            return DecodeError{member_path(at, it.key()), "expected a string"};
        out.emplace(it.key(), it.value().get<std::string>());
    }
    return std::nullopt;
}

std::optional<DecodeError> read_value(const Json& v, Credit& out, const std::string& at) {
    // `at` is handed down as the path, so an error inside the credit already carries its full
    // place and is passed on as it is.
    auto c = decodeRecord<Credit>(v, at);
    if (!c) return c.error();
    out = std::move(*c);
    return std::nullopt;
}

std::optional<DecodeError> read_value(const Json& v, GenerationParams& out, const std::string& at) {
    auto g = decodeRecord<GenerationParams>(v, at);
    if (!g) return g.error();
    out = std::move(*g);
    return std::nullopt;
}

// Reads the elements in order and gives up at the first bad one, so one wrong element rejects the
// whole list. The index goes into the path: the second element of "credits" is reported at
// "credits[1]".
template <class T>
std::optional<DecodeError> read_value(const Json& v, std::vector<T>& out, const std::string& at) {
    if (!v.is_array()) return DecodeError{at, "expected an array"};
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        T e{};
        if (auto err = read_value(v[i], e, at + "[" + std::to_string(i) + "]")) return err;
        out.push_back(std::move(e));
    }
    return std::nullopt;
}

// Treats an explicit null like a missing key. The pointer leads into `object`, so it holds only
// while that value lives and is not changed.
const Json* present(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// A key that is null is reported as "missing", the same as one that is not there; a value of the
// wrong type gets the message of its read_value.
template <class T>
std::optional<DecodeError> read_required(const Json& j, std::string_view path, const char* key,
                                         T& out) {
    const Json* v = present(j, key);
    if (!v) return DecodeError{member_path(path, key), "missing"};
    return read_value(*v, out, member_path(path, key));
}

// An absent or null key is no error and leaves `out` as it was. A present value of the wrong type
// is an error, not an absence.
template <class T>
std::optional<DecodeError> read_optional(const Json& j, std::string_view path, const char* key,
                                         std::optional<T>& out) {
    const Json* v = present(j, key);
    if (!v) return std::nullopt;
    // Read into a local first, so `out` is set only by a value that was read in full.
    T value{};
    if (auto err = read_value(*v, value, member_path(path, key))) return err;
    out = std::move(value);
    return std::nullopt;
}

// Writing. `Writer` replaces what JSON cannot hold and says so once per field.
struct Writer {
    // Both members are references: the warning callback and the owner text must outlive the
    // Writer, which is why encodeTrack holds the id text in a local of its own.
    const WriteWarning& warn;
    const std::string& owner;

    // Tells the callback, or standard output when the callback is empty. There the line and its
    // newline go out in one write and are flushed at once.
    void replaced(const std::string& field, const char* as) const {
        const std::string line = "[LibraryStore] Track " + owner + ": " + field +
                                 " is not a finite number; written as " + as;
        if (warn)
            warn(line);
        else {
            const std::string text = line + "\n";
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
        }
    }

    static Json json_of(const std::string& s) { return s; }
    static Json json_of(std::int64_t i) { return i; }
    static Json json_of(bool b) { return b; }
    static Json json_of(double d) { return d; }
    static Json json_of(const LibraryDate& d) { return d.secondsSinceReferenceDate; }
    static Json json_of(const QUuid& id) {
        return foundation::idText(id).toStdString();
    }
    static Json json_of(const TextMap& m) {
        // Started as an object so that an empty map is written as {}; a default Json value would
        // be null, which the reader takes for absent.
        Json o = Json::object();
        for (const auto& [k, v] : m)
            o[k] = v;
        return o;
    }
    static Json json_of(const Credit& c) { return encodeCredit(c); }
    // Not static, unlike the plain conversions: the nested fields need `warn` and `owner` for
    // warnings of their own.
    Json json_of(const GenerationParams& p) const { return encodeGenerationParams(p, warn, owner); }
    template <class T>
    Json json_of(const std::vector<T>& v) const {
        // Started as an array for the same reason as the map: an empty list is written as [] and
        // not as null.
        Json a = Json::array();
        for (const auto& e : v)
            a.push_back(json_of(e));
        return a;
    }

    static bool finite(double d) { return std::isfinite(d); }
    static bool finite(const LibraryDate& d) { return std::isfinite(d.secondsSinceReferenceDate); }

    // An absent field leaves its key out altogether, which read_optional turns back into absent.
    template <class T>
    void optional(Json& o, const std::string& prefix, const char* key,
                  const std::optional<T>& field) const {
        if (!field) return;
        if constexpr (std::is_same_v<T, double> || std::is_same_v<T, LibraryDate>) {
            // Leaving the key out lets the field read back as absent. The prefix serves only the
            // warning, where a nested field is named like "generationParams.bpm"; the key itself
            // is written bare.
            if (!finite(*field)) {
                replaced(prefix + key, "absent");
                return;
            }
        }
        o[key] = json_of(*field);
    }
};

}  // namespace

template <>
std::expected<Credit, DecodeError> decodeRecord<Credit>(const Json& j, std::string_view path) {
    if (!j.is_object()) return rejected(std::string(path), "expected an object");
    Credit c;
    if (auto e = read_required(j, path, "id", c.id)) return std::unexpected(*e);
    if (auto e = read_required(j, path, "name", c.name)) return std::unexpected(*e);
    if (auto e = read_required(j, path, "role", c.role)) return std::unexpected(*e);
    std::optional<std::string> display;
    if (auto e = read_optional(j, path, "displayName", display)) return std::unexpected(*e);
    // A missing displayName and an empty one read the same, so the difference is not kept;
    // encodeCredit writes the key even when it is empty.
    c.displayName = display.value_or("");
    return c;
}

template <>
std::expected<GenerationParams, DecodeError> decodeRecord<GenerationParams>(const Json& j,
                                                                            std::string_view path) {
    if (!j.is_object()) return rejected(std::string(path), "expected an object");
    GenerationParams g;
    std::optional<DecodeError> error;
    GenerationParams::visit(g, [&](const char* key, auto& field) {
        // visit cannot be stopped part way, so after an error the remaining fields are passed over
        // and the first error is the one returned.
        if (!error) error = read_optional(j, path, key, field);
    });
    if (error) return std::unexpected(*error);
    return g;
}

template <>
std::expected<Track, DecodeError> decodeRecord<Track>(const Json& j, std::string_view path) {
    if (!j.is_object()) return rejected(std::string(path), "expected an object");
    Track t;
    std::optional<DecodeError> e;
    // Each step runs only while there is no error, so the order of these lines decides which of
    // several bad fields is reported.
    if (!e) e = read_required(j, path, "id", t.id);
    if (!e) e = read_required(j, path, "title", t.title);
    if (!e) e = read_required(j, path, "caption", t.caption);
    if (!e) e = read_required(j, path, "audioFileName", t.audioFileName);
    if (!e) e = read_required(j, path, "createdAt", t.createdAt);
    if (!e) e = read_required(j, path, "duration", t.duration);
    if (!e) e = read_required(j, path, "rating", t.rating);
    Track::visitOptional(t, [&](const char* key, auto& field) {
        if (!e) e = read_optional(j, path, key, field);
    });
    if (e) return std::unexpected(*e);
    return t;
}

nlohmann::json encodeCredit(const Credit& c) {
    return Json{{"id", Writer::json_of(c.id)},
                {"name", c.name},
                {"role", c.role},
                {"displayName", c.displayName}};
}

nlohmann::json encodeGenerationParams(const GenerationParams& p, const WriteWarning& warn,
                                      const std::string& owner) {
    const Writer w{warn, owner};
    Json o = Json::object();
    GenerationParams::visit(p, [&](const char* key, const auto& field) {
        w.optional(o, "generationParams.", key, field);
    });
    return o;
}

// Writes the required fields by name and the optional ones through visitOptional. A required
// number that is not finite cannot be left out, as an optional one can: decodeRecord<Track> would
// then reject the whole track as missing a key. It is written as 0 instead, with a warning.
nlohmann::json encodeTrack(const Track& t, const WriteWarning& warn) {
    const std::string owner = foundation::idText(t.id).toStdString();
    const Writer w{warn, owner};
    Json o = Json::object();
    o["id"] = owner;
    o["title"] = t.title;
    o["caption"] = t.caption;
    o["audioFileName"] = t.audioFileName;
    if (Writer::finite(t.createdAt)) {
        o["createdAt"] = t.createdAt.secondsSinceReferenceDate;
    } else {
        w.replaced("createdAt", "0");
        o["createdAt"] = 0.0;
    }
    if (std::isfinite(t.duration)) {
        o["duration"] = t.duration;
    } else {
        w.replaced("duration", "0");
        o["duration"] = 0.0;
    }
    o["rating"] = t.rating;
    Track::visitOptional(
        t, [&](const char* key, const auto& field) { w.optional(o, "", key, field); });
    return o;
}

namespace {

bool isJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The spans of the top-level array's elements, when `text` is one array
// followed by nothing but white space and no element is empty; none for
// anything else, which the one-piece reading then judges. Only brackets and
// commas outside strings count, so the spans are exact for JSON text.
std::optional<std::vector<std::string_view>> topLevelElements(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isJsonSpace(text[i]))
        ++i;
    if (i == text.size() || text[i] != '[') return std::nullopt;
    std::vector<std::string_view> out;
    // Depth 1 is the inside of the outer array, so only commas at that depth part elements. In
    // [{"a":1},{"b":[2,3]}] the comma between 2 and 3 stands at depth 3 and is passed over, which
    // leaves two spans.
    std::size_t depth = 1, start = ++i;
    bool inString = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Brackets and braces share one counter and are not matched by kind; a mismatch is
            // left for the parser to find.
            ++depth;
        } else if (c == ']' || c == '}') {
            if (--depth == 0) break;
        } else if (c == ',' && depth == 1) {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (i == text.size() || text[i] != ']') return std::nullopt;
    const std::string_view last = text.substr(start, i - start);
    const bool lastEmpty =
        std::all_of(last.begin(), last.end(), [](char c) { return isJsonSpace(c); });
    // Tells an empty array from a trailing comma: [] has no span before the blank end and gives an
    // empty list, while [1,] has one, so the blank is added and the check below turns the text
    // away.
    if (!lastEmpty || !out.empty()) out.push_back(last);
    for (++i; i < text.size(); ++i)
        if (!isJsonSpace(text[i])) return std::nullopt;
    for (std::string_view e : out)
        if (std::all_of(e.begin(), e.end(), [](char c) { return isJsonSpace(c); }))
            return std::nullopt;
    return out;
}

// The cores this process may run on (a launch pinned to a few of a large
// machine's), at most eight: more helpers than that only wait for a core.
std::size_t helperThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // hardware_concurrency() may answer 0, and the affinity call may fail; the lower bound of the
    // clamp still leaves one thread then.
    std::size_t cores = std::thread::hardware_concurrency();
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        cores = std::size_t(CPU_COUNT(&set));
    return std::clamp<std::size_t>(cores, 1, 8);
}

// Elements [from, to) read as one array of their own; none when that text
// does not read or does not hold exactly them.
std::optional<ReadEach<Track>> decodeElements(const std::vector<std::string_view>& elements,
                                              std::size_t from, std::size_t to) {
    // The brackets and commas are put back because the parser needs a whole JSON document; the
    // spans alone are just pieces of one.
    std::string text = "[";
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) text += ',';
        text += elements[i];
    }
    text += ']';
    auto parsed = foundation::read_json(text);
    if (!parsed || !parsed->is_array() || parsed->size() != to - from) return std::nullopt;
    auto each = readEach<Track>(*parsed);
    if (!each) return std::nullopt;
    return std::move(*each);
}

}  // namespace

// A large library's elements are read in runs on several threads (the one
// piece took seconds); whatever does not split cleanly, or a run that does
// not read, goes through the one-piece reading, which gives the same records
// for JSON text and the error for anything else.
std::expected<ReadEach<Track>, LibraryFileError> decodeLibrary(std::string_view text) {
    constexpr std::size_t kRunElements = 2'000;
    if (text.size() >= 1'000'000) {
        if (auto elements = topLevelElements(text)) {
            // One thread for each full 2,000 elements, up to what helperThreads() allows: 9,000
            // elements on eight cores use four. Below 4,000 the result is 1, and the text is read
            // in one piece.
            const std::size_t threads = std::clamp<std::size_t>(
                helperThreads(), 1, std::max<std::size_t>(elements->size() / kRunElements, 1));
            if (threads > 1) {
                std::vector<std::optional<ReadEach<Track>>> runs(threads);
                // Neighbouring runs share a bound, so no element is lost or read twice: 9,001
                // elements over four threads split at 0, 2250, 4500, 6750 and 9001.
                auto bounds = [&](std::size_t k) { return elements->size() * k / threads; };
                {
                    // The inner block matters: leaving it destroys the jthreads, which joins them,
                    // so every slot of `runs` is filled before it is looked at. Each thread writes
                    // only its own slot, so no lock is needed.
                    std::vector<std::jthread> helpers;
                    for (std::size_t k = 1; k < threads; ++k)
                        helpers.emplace_back([&, k] {
                            pthread_setname_np(pthread_self(), "library-decode");
                            runs[k] = decodeElements(*elements, bounds(k), bounds(k + 1));
                        });
                    // The calling thread takes the first run itself, so one helper fewer than
                    // `threads` is started.
                    runs[0] = decodeElements(*elements, bounds(0), bounds(1));
                }
                // A single failed run throws away the others as well, and the whole text is then
                // read again below. Errors thus come from one place and speak of the whole text.
                if (std::all_of(runs.begin(), runs.end(),
                                [](const auto& r) { return r.has_value(); })) {
                    ReadEach<Track> out;
                    out.values.reserve(elements->size());
                    // Taken in run order, which keeps the tracks in the order of the file whatever
                    // thread finished first.
                    for (auto& r : runs) {
                        out.skipped += r->skipped;
                        std::move(r->values.begin(), r->values.end(),
                                  std::back_inserter(out.values));
                    }
                    return out;
                }
            }
        }
    }
    auto parsed = foundation::read_json(text);
    if (!parsed)
        return std::unexpected(
            LibraryFileError{"library.json is not JSON: " + parsed.error().message});
    auto tracks = readEach<Track>(*parsed);
    if (!tracks)
        return std::unexpected(LibraryFileError{"library.json does not hold an array of tracks"});
    return std::move(*tracks);
}

namespace {

// The compact text of tracks [from, to) as array elements joined by ",", and
// the warnings their encoding gave, in order.
struct EncodedRun {
    std::string text;
    std::vector<std::string> warnings;
};

// Keeps the warnings instead of passing them on, since this may run on a helper thread and the
// caller's callback is to be called only on its own.
EncodedRun encodeRun(const std::vector<Track>& tracks, std::size_t from, std::size_t to) {
    EncodedRun out;
    const WriteWarning keep = [&](const std::string& w) { out.warnings.push_back(w); };
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) out.text += ',';
        // Invalid UTF-8 in a text is replaced rather than failing the whole save.
        out.text +=
            encodeTrack(tracks[i], keep).dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    return out;
}

}  // namespace

// A compact array's text is its elements' texts joined by ",", so a large
// library is encoded in runs on several threads (most of a save's time went
// here) and joined: the same bytes, the warnings in track order, on the
// calling thread.
std::string encodeLibrary(const std::vector<Track>& tracks, const WriteWarning& warn) {
    constexpr std::size_t kRunTracks = 2'000;
    // Below 4,000 tracks this is 1: no helper starts, and the calling thread encodes everything as
    // run 0.
    const std::size_t threads =
        std::clamp<std::size_t>(helperThreads(), 1, std::max<std::size_t>(tracks.size() / kRunTracks, 1));
    std::vector<EncodedRun> runs(threads);
    auto bounds = [&](std::size_t k) { return tracks.size() * k / threads; };
    {
        // The helpers read `tracks` by reference, so it must not change until this block ends and
        // joins them.
        std::vector<std::jthread> helpers;
        for (std::size_t k = 1; k < threads; ++k)
            helpers.emplace_back([&, k] {
                pthread_setname_np(pthread_self(), "library-encode");
                runs[k] = encodeRun(tracks, bounds(k), bounds(k + 1));
            });
        runs[0] = encodeRun(tracks, bounds(0), bounds(1));
    }
    // Two brackets and one comma per run. The last run needs no comma, so this is slightly more
    // than enough and the joining does not reallocate.
    std::size_t size = 2;
    for (const EncodedRun& r : runs)
        size += r.text.size() + 1;
    std::string joined;
    joined.reserve(size);
    joined += '[';
    bool first = true;
    for (const EncodedRun& r : runs) {
        // Only an empty library gives an empty run, as with several threads each has at least
        // 2,000 tracks. The result is then "[]".
        if (r.text.empty()) continue;
        if (!first) joined += ',';
        joined += r.text;
        first = false;
    }
    joined += ']';
    // Reported only after the join, run by run.
    for (const EncodedRun& r : runs)
        for (const std::string& w : r.warnings) {
            if (warn) {
                warn(w);
            } else {
                const std::string text = w + "\n";
                std::fwrite(text.data(), 1, text.size(), stdout);
                std::fflush(stdout);
            }
        }
    return escapeSlashes(joined);
}

// Writes "a/b" as "a\/b", which JSON reads as the same text. To be applied once only: in "\/" a
// second pass would put another backslash before the slash, and the pair would then read as a real
// backslash.
std::string escapeSlashes(std::string_view json) {
    // "/" can only stand inside strings in JSON text, so escaping it over the
    // finished text touches nothing else.
    std::string out;
    // The extra thirty-second is room for the added backslashes; with more slashes than that, the
    // string simply grows.
    out.reserve(json.size() + json.size() / 32);
    for (char ch : json) {
        if (ch == '/') out += '\\';
        out += ch;
    }
    return out;
}

}  // namespace velkor::library

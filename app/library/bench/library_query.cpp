// The Library tab's track list and artist list over 50,000 tracks, beside
// sqlite3 on the same rows. The library is generated here (titles, artists,
// albums, genres and lyrics drawn from word lists; ratings, durations and
// dates varied, seeded so every run sees the same library), written as
// "library.json" and loaded by the store; sqlite3 loads the same file into a
// table before anything is timed.
//
// Ours: the first query after a change (the search texts built, the search
// "love", newest first), the same query again (the remembered answer copied
// out, and shared as the Library tab reads it), and `getAllArtists()`, each
// in wall time and in this thread's CPU time. The peer's times are its own
// `.timer on` figures (real, and user + sys) for
//   select id from tracks where lower(title) like '%love%' or ... order by created_at desc
//   select distinct artist from tracks order by artist
// so its process start and table load are left out. One run each.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/track_json.hpp"
#include "velkor/library/track_query.hpp"

using namespace velkor::library;
using velkor::library::TrackListChoices;

namespace {

const std::vector<std::string> kWords = {
    "midnight", "river",  "glass",  "neon",   "echo",    "silver",  "summer", "shadow",
    "fire",     "ocean",  "dream",  "city",   "rain",    "golden",  "wild",   "heart",
    "electric", "velvet", "winter", "paper",  "lonely",  "broken",  "distant", "northern",
    "static",   "hollow", "crystal", "desert", "morning", "falling", "signal", "orbit"};
const std::vector<std::string> kLyricWords = {
    "the",   "night",  "is",    "young",  "we",     "run",   "through", "streets",
    "of",    "light",  "and",   "never",  "look",   "back",  "your",    "voice",
    "calls", "me",     "home",  "close",  "again",  "slow",  "down",    "hold",
    "on",    "to",     "what",  "remains", "burning", "bright", "fading", "away"};
const std::vector<std::string> kFirstNames = {"Nova",  "Echo",  "Luna",  "Atlas", "Iris",
                                              "Orion", "Vega",  "Juno",  "Kai",   "Mira",
                                              "Sol",   "Ember", "Rhea",  "Zed",   "Aria"};
const std::vector<std::string> kLastNames = {"Band",   "Collective", "Sound", "Project",
                                             "Hearts", "Machine",    "Lights", "Drive",
                                             "Avenue", "Static",     "Trio",   "Ensemble"};
const std::vector<std::string> kGenres = {"Synthwave", "Boom bap", "Ambient", "Jazz",
                                          "Drum and bass", "Lo-fi", "House",   "Techno",
                                          "Indie rock",    "Soul",  "Trap",    "Folk",
                                          "Disco",         "Dub",   "Shoegaze", "Pop"};

std::vector<Track> makeLibrary(int count) {
    std::mt19937 rng(20261218);
    auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
    };
    auto words = [&](const std::vector<std::string>& from, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += (i ? " " : "") + pick(from);
        return out;
    };
    auto capital = [](std::string s) {
        if (!s.empty()) s[0] = char(std::toupper((unsigned char)s[0]));
        return s;
    };
    std::vector<Track> out;
    out.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        Track t;
        t.id = QUuid::createUuid();
        t.title = capital(words(kWords, 1 + int(rng() % 3)));
        // "love" in about one title in fifty and one lyric line in two hundred.
        if (rng() % 50 == 0) t.title += " of Love";
        t.caption = words(kWords, 4) + " over a " + pick(kGenres) + " groove";
        // About one in forty has no artist, one in eight no album.
        if (rng() % 40 != 0) t.artist = pick(kFirstNames) + " " + pick(kLastNames);
        if (rng() % 8 != 0) t.album = capital(words(kWords, 2));
        t.genre = pick(kGenres);
        std::string lyrics;
        const int lines = 4 + int(rng() % 12);
        for (int l = 0; l < lines; ++l)
            lyrics += capital(words(kLyricWords, 5 + int(rng() % 5))) +
                      (rng() % 200 == 0 ? " my love\n" : "\n");
        t.lyrics = lyrics;
        t.audioFileName = "song_" + std::to_string(i) + ".wav";
        t.createdAt = {7.3e8 + double(rng() % 100'000'000)};
        t.duration = 60.0 + double(rng() % 36'000) / 100.0;
        t.rating = std::int64_t(rng() % 6);
        t.bpm = 70.0 + double(rng() % 1'000) / 10.0;
        out.push_back(std::move(t));
    }
    return out;
}

// Wall time and this thread's CPU time of one step, in ms: on a loaded
// machine the CPU time is the figure that compares.
struct Stopwatch {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = cpuMs();
    static double cpuMs() {
        timespec ts{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }
    double wallMs() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall)
            .count();
    }
    double cpuMsNow() const { return cpuMs() - cpu; }
};

bool haveSqlite() {
    return std::system("command -v sqlite3 >/dev/null 2>&1") == 0;
}

// sqlite3's own `.timer on` figures for one statement, in ms.
struct SqliteTimes {
    double real = -1;
    double cpu = -1;  // user + sys
};

// Runs `sql` through sqlite3 on `db` with the timer on and the rows thrown
// away; negative figures when it failed.
SqliteTimes sqliteTimed(const std::string& db, const std::string& sql, const std::string& dir) {
    const std::string script = dir + "/query.sql";
    std::ofstream(script) << ".timer on\n.output /dev/null\n" << sql << ";\n";
    FILE* p = ::popen(("sqlite3 '" + db + "' < '" + script + "'").c_str(), "r");
    if (!p) return {};
    std::string text;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
        text.append(buf, n);
    if (::pclose(p) != 0) return {};
    std::smatch m;
    if (!std::regex_search(text, m,
                           std::regex("Run Time: real ([0-9.]+) user ([0-9.]+) sys ([0-9.]+)")))
        return {};
    return {std::stod(m[1]) * 1000.0, (std::stod(m[2]) + std::stod(m[3])) * 1000.0};
}

std::string sqliteCount(const std::string& db, const std::string& sql) {
    FILE* p = ::popen(("sqlite3 '" + db + "' \"select count(*) from (" + sql + ")\"").c_str(), "r");
    if (!p) return {};
    char buf[64] = {};
    std::string out = std::fgets(buf, sizeof buf, p) ? buf : "";
    ::pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

void BM_TrackListQueryAgainstSqlite(benchmark::State& state) {
    QTemporaryDir dir;
    velkor::foundation::SettingsDefaults defaults(dir.filePath("settings.ini"));
    FileStore files(defaults, dir.filePath("Data"), [](const std::string&) {});
    velkor::foundation::VirtualScheduler clock;
    LibraryStore store(files, clock, [](const std::string&) {});
    const std::string path = files.libraryURL().toStdString();
    std::ofstream(path, std::ios::binary) << encodeLibrary(makeLibrary(50'000));
    store.load();
    if (store.tracks().size() != 50'000) return state.SkipWithError("the library did not load");

    const bool sqlite = haveSqlite();
    const std::string db = dir.filePath("library.db").toStdString();
    if (sqlite) {
        const std::string load =
            "sqlite3 '" + db +
            "' \"create table tracks(id text, title text, caption text, artist text, album text, "
            "genre text, lyrics text, rating integer, duration real, created_at real); "
            "insert into tracks select json_extract(value,'$.id'), json_extract(value,'$.title'), "
            "json_extract(value,'$.caption'), json_extract(value,'$.artist'), "
            "json_extract(value,'$.album'), json_extract(value,'$.genre'), "
            "json_extract(value,'$.lyrics'), json_extract(value,'$.rating'), "
            "json_extract(value,'$.duration'), json_extract(value,'$.createdAt') "
            "from json_each(readfile('" + path + "'))\"";
        if (std::system(load.c_str()) != 0) return state.SkipWithError("sqlite3 did not load");
    }
    std::string like;
    for (const char* f : {"title", "caption", "artist", "album", "genre", "lyrics"})
        like += std::string(like.empty() ? "" : " or ") + "lower(" + f + ") like '%love%'";
    const std::string search = "select id from tracks where " + like + " order by created_at desc";
    const std::string artists = "select distinct artist from tracks order by artist";

    using F = TrackListChoices::FilterType;
    using R = TrackListChoices::RatingFilter;
    using S = TrackListChoices::SortOption;
    for (auto _ : state) {
        // A change first: the search texts and the remembered answer are gone.
        store.setRating(store.tracks()[25'000].id, 3);
        Stopwatch w;
        const auto first =
            LibraryTrackQuery::filteredTracks(store, "love", F::all, "", R::all, S::dateNewest);
        const double firstMs = w.wallMs(), firstCpu = w.cpuMsNow();
        w = {};
        const auto again =
            LibraryTrackQuery::filteredTracks(store, "love", F::all, "", R::all, S::dateNewest);
        const double againMs = w.wallMs(), againCpu = w.cpuMsNow();
        if (again.size() != first.size()) state.SkipWithError("the answers differ");
        // The form the Library tab reads: the remembered answer shared, not copied.
        w = {};
        const auto shared = LibraryTrackQuery::filteredTracksShared(store, "love", F::all, "",
                                                                    R::all, S::dateNewest);
        const double sharedCpu = w.cpuMsNow();
        benchmark::DoNotOptimize(shared.get());
        w = {};
        const auto names = store.getAllArtists();
        const double artistsMs = w.wallMs(), artistsCpu = w.cpuMsNow();
        benchmark::DoNotOptimize(names.data());
        // The first query's two halves: the search texts, then the query over them.
        store.setRating(store.tracks()[25'000].id, 4);
        w = {};
        store.searchHaystacks();
        const double haystacksCpu = w.cpuMsNow();
        w = {};
        LibraryTrackQuery::filteredTracks(store, "love", F::all, "", R::all, S::dateNewest);
        const double overHaystacksCpu = w.cpuMsNow();
        state.counters["haystacks_cpu_ms"] = haystacksCpu;
        state.counters["query_over_haystacks_cpu_ms"] = overHaystacksCpu;

        state.counters["found"] = double(first.size());
        state.counters["first_query_ms"] = firstMs;
        state.counters["first_query_cpu_ms"] = firstCpu;
        state.counters["repeat_query_ms"] = againMs;
        state.counters["repeat_query_cpu_ms"] = againCpu;
        state.counters["repeat_shared_cpu_ms"] = sharedCpu;
        state.counters["all_artists_ms"] = artistsMs;
        state.counters["all_artists_cpu_ms"] = artistsCpu;
        state.counters["artists"] = double(names.size());
        if (sqlite) {
            const SqliteTimes sqlSearch = sqliteTimed(db, search, dir.path().toStdString());
            const SqliteTimes sqlArtists = sqliteTimed(db, artists, dir.path().toStdString());
            if (sqlSearch.real < 0 || sqlArtists.real < 0) state.SkipWithError("sqlite3 failed");
            // ASCII rows: the peer's lower() and ours agree on what "love" finds.
            if (sqliteCount(db, search) != std::to_string(first.size()))
                state.SkipWithError("sqlite3 found another number of rows");
            state.counters["sqlite_search_ms"] = sqlSearch.real;
            state.counters["sqlite_search_cpu_ms"] = sqlSearch.cpu;
            state.counters["sqlite_artists_ms"] = sqlArtists.real;
            state.counters["sqlite_artists_cpu_ms"] = sqlArtists.cpu;
            state.counters["first_query_ratio"] = firstMs / sqlSearch.real;
            state.counters["first_query_cpu_ratio"] = firstCpu / sqlSearch.cpu;
            state.counters["repeat_query_ratio"] = againMs / sqlSearch.real;
            state.counters["all_artists_ratio"] = artistsMs / sqlArtists.real;
            state.counters["all_artists_cpu_ratio"] = artistsCpu / sqlArtists.cpu;
        }
    }
}
BENCHMARK(BM_TrackListQueryAgainstSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

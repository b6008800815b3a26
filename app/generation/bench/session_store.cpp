// The session store's two file-heavy operations beside the outside tools
// that do the same work, on the same input in one run:
// - the staging clean-up over 5,000 entries (half older than 30 days, each a
//   folder with one small file) beside
//   `find <staging> -mindepth 1 -maxdepth 1 -mtime +30 -exec rm -r {} +` over
//   a copy of the same tree. The store reads modification times here, as on a
//   file system without birth times, because `touch` cannot set a birth time
//   and find judges by modification time;
// - keeping eight 50 MB versions beside `cp` of the same eight files.
// Each side runs three times; times are means in milliseconds.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "velkor/foundation/file_write.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/generation/session_store.hpp"

using namespace velkor;
using namespace velkor::generation;
using namespace velkor::generation::params;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Sets access and modification time to the same moment: 40 days back is 40 × 86,400 = 3,456,000
// seconds before now. AT_SYMLINK_NOFOLLOW would date a link itself, not its target.
void setAge(const std::string& path, double daysOld) {
    const double t = double(QDateTime::currentSecsSinceEpoch()) - daysOld * 86400.0;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time_t(t);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// `entries` folders in `staging`, every other one 40 days old, the rest 1 day.
void makeTree(const QString& staging, int entries) {
    QDir().mkpath(staging);
    for (int i = 0; i < entries; ++i) {
        const std::string dir = (staging + "/" + QString::number(i)).toStdString();
        ::mkdir(dir.c_str(), 0755);
        std::ofstream(dir + "/a.wav") << "RIFF0000WAVE";
        setAge(dir + "/a.wav", i % 2 ? 1 : 40);
        // The folder is dated last, because creating a file in it moves the folder's own
        // modification time to the present and would undo an earlier setting.
        setAge(dir, i % 2 ? 1 : 40);
    }
}

// Counts files and folders one level deep. Hidden entries are not in the count, as the filter does
// not ask for them.
int countEntries(const QString& folder) {
    return int(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// Member order matters: the settings and the file store take their paths from tmp, and the session
// store gets pointers to files and clock. Destruction runs the other way, so the temporary folder
// goes last.
struct BenchData {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    library::FileStore files{defaults, tmp.path() + "/Data", [](const std::string&) {}};
    // The clock is given the real epoch time, the same base setAge counts back from, so ages of 1
    // and 40 days fall on either side of the 30-day limit.
    foundation::VirtualScheduler clock{1000.0, double(QDateTime::currentSecsSinceEpoch())};
    SessionStore store{SessionStore::Seams{
        &files, &clock, [](const std::string&) {},
        [](const QString& p) { return foundation::entryCreationSeconds(p, false); }}};
};

// Both sides delete their input, so each run builds two fresh trees before the clock starts.
// Building and counting stay outside the timed parts.
void BM_StagingCleanupAgainstFind(benchmark::State& state) {
    constexpr int kEntries = 5000, kRuns = 3;
    double oursMs = 0, findMs = 0;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            BenchData d;
            const QString staging = d.files.stagingDirectory();
            // Clears whatever is in the staging folder first, so that the count after the clean-up
            // covers just the entries made here; makeTree creates the folder again.
            QDir(staging).removeRecursively();
            makeTree(staging, kEntries);
            const QString copy = d.tmp.path() + "/copy";
            makeTree(copy, kEntries);

            auto t = Clock::now();
            d.store.cleanupOldStagingFiles();
            oursMs += msSince(t);
            // Even numbers are the old ones, so of 5,000 entries 2,500 must remain. A wrong count
            // marks the benchmark as failed, since a time for the wrong work would mean nothing.
            if (countEntries(staging) != kEntries / 2) state.SkipWithError("store left the wrong count");

            // The command string is built before the clock is restarted. The time of find still
            // includes starting the shell that std::system uses.
            const std::string find = "find '" + copy.toStdString() +
                                     "' -mindepth 1 -maxdepth 1 -mtime +30 -exec rm -r {} +";
            t = Clock::now();
            if (std::system(find.c_str()) != 0) state.SkipWithError("find failed");
            findMs += msSince(t);
            if (countEntries(copy) != kEntries / 2) state.SkipWithError("find left the wrong count");
        }
    }
    state.counters["ours_ms"] = oursMs / kRuns;
    state.counters["find_ms"] = findMs / kRuns;
    state.counters["ratio"] = oursMs / findMs;
}
// One iteration keeps the sums to kRuns runs. The counters divide by kRuns alone, so more
// iterations would make the two means too large, though not their ratio.
BENCHMARK(BM_StagingCleanupAgainstFind)->Unit(benchmark::kMillisecond)->Iterations(1);

// The eight source files are written once, ahead of the loop. Both keepSelectedTracks and cp read
// them in each run, so the benchmark relies on keeping a version leaving its staging file in
// place.
void BM_KeepEightVersionsAgainstCp(benchmark::State& state) {
    constexpr int kFiles = 8, kRuns = 3;
    constexpr qint64 kBytes = 50LL * 1024 * 1024;
    BenchData d;
    const QString staging = d.files.stagingDirectory();
    std::vector<std::string> names;
    {
        std::vector<char> block(1 << 20);
        // Fills the block with varied bytes, so the files are not long runs of one value.
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = char((i * 2654435761u) >> 13);
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "v" + std::to_string(i) + ".wav";
            std::ofstream out((staging + "/").toStdString() + name, std::ios::binary);
            // Blocks of 1 MiB make 50 writes for each file, 52,428,800 bytes.
            for (qint64 done = 0; done < kBytes; done += qint64(block.size())) {
                // The first byte of each block carries the file's number, so the eight files
                // differ in content.
                block[0] = char(i);
                out.write(block.data(), std::streamsize(block.size()));
            }
            names.push_back(name);
        }
    }
    double oursMs = 0, cpMs = 0;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            d.store.createNewSession(MusicParameters{});
            for (int i = 0; i < kFiles; ++i) {
                StagingTrack t{};
                t.id = QUuid::createUuid();
                t.title = names[size_t(i)];
                t.variantId = "v" + std::to_string(i);
                t.audioFileName = names[size_t(i)];
                t.isMarkedForKeep = true;
                t.createdAt = QDateTime::currentDateTimeUtc();
                // Every track is marked for keeping and has a new id, so the call timed below has
                // to return all eight.
                d.store.addStagingTrack(t);
            }
            auto t = Clock::now();
            const auto kept = d.store.keepSelectedTracks();
            oursMs += msSince(t);
            if (kept.size() != size_t(kFiles)) state.SkipWithError("not every version was kept");
            // The kept files are removed outside the timed part, so 400 MB do not pile up with
            // each run.
            for (const auto& k : kept)
                QFile::remove(d.files.audioDirectory() + "/" + QString::fromStdString(k.audioFileName));

            const QString target = d.tmp.path() + "/cp-target";
            QDir().mkpath(target);
            std::string cp = "cp";
            for (const auto& n : names)
                cp += " '" + (staging + "/").toStdString() + n + "'";
            cp += " '" + target.toStdString() + "/'";
            t = Clock::now();
            if (std::system(cp.c_str()) != 0) state.SkipWithError("cp failed");
            cpMs += msSince(t);
            // With the target gone, the next run's cp creates new files again instead of
            // overwriting old ones.
            QDir(target).removeRecursively();
        }
    }
    state.counters["ours_ms"] = oursMs / kRuns;
    state.counters["cp_ms"] = cpMs / kRuns;
    state.counters["ratio"] = oursMs / cpMs;
}
// As with the clean-up, a single iteration matches the division by kRuns.
BENCHMARK(BM_KeepEightVersionsAgainstCp)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

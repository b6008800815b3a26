// The library's walk of its audio folder and its import with measured
// lengths, each beside the command-line tools doing the same work:
//   walk:   find Audio -path Audio/staging -prune -o -type f \( -iname '*.wav' ... \) -print
//   import: a shell loop of ffprobe -v quiet -show_entries format=duration over the same files
// Each runs once over its fixture (50,000 files in 500 folders; 1,000 short WAV files).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_files.hpp"
#include "velkor/library/library_store.hpp"

using namespace velkor;

namespace {

// Members are built in declaration order and destroyed in reverse: the settings and the store's
// paths both lie under tmp, so tmp has to come first and go last.
struct DataFolder {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    library::FileStore files{defaults, tmp.path() + "/Data", [](const std::string&) {}};
    QString audio() const { return files.audioDirectory(); }
};

// Creates or empties the file. The parent folder must already exist, and a failed open is passed
// over silently, so a missing file shows up only in the benchmark counters.
void touch(const QString& path, const QByteArray& bytes = {}) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// 0.1 s of 16-bit mono silence at 44.1 kHz.
QByteArray shortWav() {
    // 4410 frames at 44,100 per second last 0.1 s; at 2 bytes a frame that is 8,820 bytes of data.
    const std::uint32_t frames = 4410, data = frames * 2;
    QByteArray b;
    // WAV fields are little-endian. Shifting the bytes out gives that order on any host: 44100
    // (0xAC44) becomes 44 AC 00 00.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](std::uint16_t v) {
        b.append(char(v & 0xff));
        b.append(char(v >> 8));
    };
    b.append("RIFF");
    // The RIFF size leaves out its own 8-byte chunk header: 36 + 8,820 = 8,856 here, in a file of
    // 8,864 bytes.
    u32(36 + data);
    b.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    // Rate, bytes per second and bytes per frame must agree: 44,100 * 2 = 88,200.
    u32(44100);
    u32(88200);
    u16(2);
    u16(16);
    b.append("data");
    u32(data);
    b.append(QByteArray(int(data), '\0'));
    return b;
}

std::string shellQuoted(const QString& s) {
    return "'" + s.toStdString() + "'";
}

// Built on the first call and shared by both walk benchmarks, which fetch it before their timed
// loops.
DataFolder& walkFixture() {
    static DataFolder* d = [] {
        auto* folder = new DataFolder;
        static const char* kinds[] = {".wav", ".MP3", ".flac", ".m4a", ".txt"};
        int n = 0;
        for (int dir = 0; dir < 500; ++dir) {
            // Ten albums to an artist: dir 137 becomes "Artist 13/Album 7".
            const QString sub = folder->audio() + "/Artist " + QString::number(dir / 10) +
                                "/Album " + QString::number(dir % 10);
            QDir().mkpath(sub);
            // n runs on across folders, so the five endings come out even: 20 of each per folder,
            // and 30,000 files in all that match the find command's patterns.
            for (int i = 0; i < 100; ++i, ++n)
                touch(sub + "/song " + QString::number(i) + kinds[n % 5]);
        }
        // These 100 files have a wanted ending but lie in staging, so a walk that entered it would
        // count too many.
        QDir().mkpath(folder->files.stagingDirectory() + "/S");
        for (int i = 0; i < 100; ++i)
            touch(folder->files.stagingDirectory() + "/S/x" + QString::number(i) + ".wav");
        return folder;
    }();
    return *d;
}

void BM_CollectAudioURLs(benchmark::State& state) {
    auto& d = walkFixture();
    qsizetype found = 0;
    for (auto _ : state) {
        const QStringList urls = library::collectAudioFiles(d.audio(), d.files.stagingDirectory());
        found = urls.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["files"] = double(found);
}
BENCHMARK(BM_CollectAudioURLs)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FindCommand(benchmark::State& state) {
    auto& d = walkFixture();
    // The cd makes the paths relative, which -path Audio/staging needs in order to match. The
    // explicit -print binds only to the right of -o, so the pruned folder is not listed.
    const std::string cmd = "cd " + shellQuoted(d.files.baseDirectory()) +
                            " && find Audio -path Audio/staging -prune -o -type f \\( -iname "
                            "'*.wav' -o -iname '*.mp3' -o -iname '*.flac' \\) -print >/dev/null";
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(cmd.c_str()));
}
BENCHMARK(BM_FindCommand)->Iterations(1)->Unit(benchmark::kMillisecond);

DataFolder& importFixture() {
    static DataFolder* d = [] {
        auto* folder = new DataFolder;
        const QByteArray wav = shortWav();
        for (int i = 0; i < 1000; ++i) {
            const QString sub = folder->audio() + "/F" + QString::number(i / 100);
            QDir().mkpath(sub);
            touch(sub + "/take " + QString::number(i) + ".wav", wav);
        }
        return folder;
    }();
    return *d;
}

void BM_ImportMissingFiles(benchmark::State& state) {
    auto& d = importFixture();
    std::size_t made = 0;
    for (auto _ : state) {
        // Removing the library file and building a new store, both untimed, keep records of an
        // earlier pass out of this one.
        state.PauseTiming();
        QFile::remove(d.files.libraryURL());
        foundation::VirtualScheduler clock;
        library::LibraryStore store(d.files, clock, [](const std::string&) {});
        state.ResumeTiming();
        // The outcome lands through this thread's event loop, so the loop below has to keep
        // turning it until the future finishes.
        QFuture<std::vector<library::Track>> run = store.importMissingFiles();
        while (!run.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        made = run.result().size();
    }
    state.counters["records"] = double(made);
}
BENCHMARK(BM_ImportMissingFiles)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FfprobeLoop(benchmark::State& state) {
    auto& d = importFixture();
    // One ffprobe process starts per file, and those starts are part of the time. "$f" is quoted
    // because the names contain a space.
    const std::string cmd = "cd " + shellQuoted(d.audio()) +
                            " && for f in F*/*.wav; do ffprobe -v quiet -show_entries "
                            "format=duration \"$f\"; done >/dev/null";
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(cmd.c_str()));
}
BENCHMARK(BM_FfprobeLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of BENCHMARK_MAIN because the import benchmark turns the event loop, which
// needs the application object alive throughout the run.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

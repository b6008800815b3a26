// Stand-in for the back end's Python interpreter in the landing tests. It
// answers the two command lines the engine runs:
//   -c "import X"          exit 0, or 1 with a Python-style error when X is
//                          listed in VELKORS_DOUBLE_MISSING (comma-separated)
//   -m velkor_backend.separate_cli --in MIX --out WORK
//                          writes four stems into WORK as VELKORS_DOUBLE_MODE says
// Each call appends its arguments, PYTHONPATH, PYTHONSAFEPATH, the folder it
// started in and whether stdin was at its end to the file VELKORS_DOUBLE_LOG
// when that is set.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "velkor/render/wav.hpp"

namespace fs = std::filesystem;
using velkor::render::Frame2;

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string() : std::string(v);
}

void log_call(int argc, char** argv) {
    const std::string path = env("VELKORS_DOUBLE_LOG");
    if (path.empty()) return;
    std::ofstream out(path, std::ios::app);
    for (int i = 1; i < argc; ++i)
        out << argv[i] << (i + 1 < argc ? "\x1f" : "");
    char c;
    const bool at_end = ::read(0, &c, 1) == 0;
    out << "\x1e"
        << "PYTHONPATH=" << env("PYTHONPATH") << "\x1e"
        << "PYTHONSAFEPATH=" << env("PYTHONSAFEPATH") << "\x1e"
        << "cwd=" << fs::current_path().string() << "\x1e" << (at_end ? "stdin:eof" : "stdin:data")
        << "\n";
}

bool write(const fs::path& path, const std::vector<Frame2>& frames) {
    auto ok = velkor::render::write_wav_f32(path, frames, 48000);
    if (!ok) std::cerr << "write failed: " << ok.error() << "\n";
    return ok.has_value();
}

std::string stems_json(const fs::path& out, bool with_bass) {
    std::string j = "{\"vocals\": \"" + (out / "vocals.wav").string() + "\", \"drums\": \"" +
                    (out / "drums.wav").string() + "\"";
    if (with_bass) j += ", \"bass\": \"" + (out / "bass.wav").string() + "\"";
    j += ", \"other\": \"" + (out / "other.wav").string() + "\", \"model\": \"htdemucs\"}";
    return j;
}

int separate(const fs::path& mix, const fs::path& out) {
    const std::string mode = env("VELKORS_DOUBLE_MODE");
    if (mode == "noisy") {
        // More than any pipe holds, before anything reaches stdout.
        const std::string line(1023, 'n');
        for (int i = 0; i < 10 * 1024; ++i)
            std::cerr << line << '\n';
        std::cerr.flush();
    }
    if (mode == "hold") {
        // Blocks until the test opens the FIFO for writing and closes it.
        const std::string fifo = env("VELKORS_DOUBLE_HOLD");
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        if (fd >= 0) {
            char c;
            while (::read(fd, &c, 1) > 0) {
            }
            ::close(fd);
        }
    }
    if (mode == "fail") {
        std::cerr << "Traceback (most recent call last):\nRuntimeError: CUDA out of memory\n";
        return 1;
    }
    if (mode == "nojson") {
        std::cout << "separating...\ndone\n";
        return 0;
    }
    if (mode == "badjson") {
        std::cout << "{not json\n";
        return 0;
    }
    if (mode == "deepjson") {
        // A result line nested 100,000 levels deep.
        constexpr std::size_t kDeep = 100'000;
        std::string line;
        for (std::size_t i = 0; i < kDeep; ++i)
            line += "{\"a\":";
        line += "1" + std::string(kDeep, '}');
        std::cout << line << "\n";
        return 0;
    }
    auto loaded = velkor::render::load_wav_stereo_48k(mix);
    if (!loaded) {
        std::cerr << loaded.error() << "\n";
        return 1;
    }
    const std::vector<Frame2>& frames = (*loaded)->frames;
    const std::vector<Frame2> silent(frames.size(), Frame2{0.0f, 0.0f});
    std::vector<std::vector<Frame2>> stems(4, silent);
    if (mode == "split") {
        for (std::size_t i = 0; i < frames.size(); ++i)
            stems[i % 4][i] = frames[i];
    } else if (mode == "offset") {
        stems[0] = frames;
        for (auto& f : stems[0]) {
            f[0] += 0.5f;
            f[1] += 0.5f;
        }
    } else {
        stems[0] = frames;
    }
    const char* names[] = {"vocals.wav", "drums.wav", "bass.wav", "other.wav"};
    for (int k = 0; k < 4; ++k) {
        if (mode == "missingfile" && k == 1) continue;
        if (!write(out / names[k], stems[k])) return 1;
    }
    if (mode == "progress") std::cout << "progress 10%\nprogress 90%\n";
    std::cout << stems_json(out, mode != "nobass") << "\n";
    if (mode == "progress") std::cout << "done\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    log_call(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "-c" && args[1].starts_with("import ")) {
        const std::string module = args[1].substr(7);
        const std::string missing = "," + env("VELKORS_DOUBLE_MISSING") + ",";
        if (missing.find("," + module + ",") != std::string::npos) {
            std::cerr << "Traceback (most recent call last):\n  File \"<string>\", line 1, in "
                         "<module>\nModuleNotFoundError: No module named '"
                      << module << "'\n\n";
            return 1;
        }
        return 0;
    }
    if (args.size() == 6 && args[0] == "-m" && args[1] == "velkor_backend.separate_cli" &&
        args[2] == "--in" && args[4] == "--out")
        return separate(args[3], args[5]);
    std::cerr << "usage: -c 'import X' | -m velkor_backend.separate_cli --in MIX --out DIR\n";
    return 2;
}

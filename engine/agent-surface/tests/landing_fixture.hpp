#pragma once
// Folders, a back end's source folder and the separator double for the
// landing tests.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkor/agent_surface/host/ulid.hpp"
#include "velkor/agent_surface/landing/separators.hpp"

namespace velkor::agent_surface::testing {

namespace fs = std::filesystem;

class LandingDir {
  public:
    LandingDir() : root_(fs::temp_directory_path() / ("velkor-landing-" + new_ulid())) {
        fs::create_directories(root_);
    }
    ~LandingDir() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    LandingDir(const LandingDir&) = delete;
    LandingDir& operator=(const LandingDir&) = delete;
    fs::path operator/(std::string_view name) const { return root_ / name; }
    const fs::path& path() const { return root_; }

  private:
    fs::path root_;
};

inline void touch(const fs::path& path, std::string_view text = "") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A folder that qualifies as the back end's source folder.
inline fs::path backend_folder(const fs::path& dir) {
    touch(dir / kBackendMarker);
    return dir;
}

inline std::string separator_double() {
    return VELKOR_SEPARATOR_DOUBLE;
}

// A stereo 16-bit mix made by sox: a few seconds of plucked notes.
inline fs::path make_mix(const fs::path& path, double seconds = 4.0) {
    const std::string cmd = "sox -q -n -r 48000 -c 2 -b 16 '" + path.string() + "' synth " +
                            std::to_string(seconds) + " pluck 220 pluck 330 tremolo 2 90 gain -6";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return path;
}

// Seams over a made-up world: variables as given, the environment handed to
// children as the variables.
struct FakeWorld {
    std::map<std::string, std::string> vars;

    SeparatorEnv env() const {
        SeparatorEnv e;
        const auto v = vars;
        e.getenv = [v](std::string_view name) -> std::optional<std::string> {
            auto it = v.find(std::string(name));
            if (it == v.end()) return std::nullopt;
            return it->second;
        };
        e.environment = [v] {
            std::vector<std::string> out;
            for (const auto& [k, val] : v)
                out.push_back(k + "=" + val);
            if (const char* path = std::getenv("PATH")) out.push_back(std::string("PATH=") + path);
            out.push_back("PYTHONPATH=/stale/entry");
            return out;
        };
        e.runner = std::make_shared<SpawnRunner>();
        return e;
    }
};

// Every call the double recorded: arguments, then PYTHONPATH, PYTHONSAFEPATH,
// the folder it started in, then stdin state.
inline std::vector<std::vector<std::string>> double_calls(const fs::path& log) {
    std::vector<std::vector<std::string>> out;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::string cur;
        for (const char c : line) {
            if (c == '\x1f' || c == '\x1e') {
                fields.push_back(cur);
                cur.clear();
            } else {
                cur.push_back(c);
            }
        }
        fields.push_back(cur);
        out.push_back(fields);
    }
    return out;
}

}  // namespace velkor::agent_surface::testing

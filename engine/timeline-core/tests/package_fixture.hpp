/*
 * Gives the package tests a scratch folder, byte-exact file reading and writing, and journal
 * entries that form a valid chain. Data flows one way: marker_sets builds entries, lines_of turns
 * them into lines, text_of_lines joins those into a journal text and spit puts it on disk, where
 * slurp reads it back.
 */
#pragma once
// Shared by the package tests: a scratch package folder and journal lines of
// real, replayable commands.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "velkor/timeline_core/journal.hpp"
#include "velkor/timeline_core/json_read.hpp"

namespace velkor::timeline_core::testing {

namespace fs = std::filesystem;

class PackageDir : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep tests that run at the same time in separate folders.
        dir_ = fs::temp_directory_path() /
               ("velkor-package-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".vstudio");
        // A killed run may have left a folder with the same name.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// Drops what an operation returned (closing a session and its package).
template <class T>
void close_result(std::expected<T, CommandError>& result) {
    // Assigning an error destroys the held value at once, so what it owned is released while the
    // variable stays in scope.
    result = std::unexpected(CommandError(CommandErrorKind::Io, "closed"));
}

// A file that is missing reads as an empty string, so comparing with "" does not prove that the
// file exists.
inline std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spit(const fs::path& path, std::string_view text) {
    // The temporary stream closes at the end of the statement, so the text can be read back right
    // away. Missing folders are not created.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// `marker.set` of marker "m{i}" at tick i for i = first .. first + n - 1, chained after `tip`.
inline std::vector<Envelope> marker_sets(int n, std::string tip = std::string(kGenesisHash),
                                         int first = 0) {
    std::vector<Envelope> out;
    for (int i = first; i < first + n; ++i) {
        Envelope e;
        e.id = "01HENTRY" + std::to_string(1000000 + i);
        e.ts = "2026-12-16T21:00:00Z";
        e.actor = Actor{ActorKind::User, "app"};
        e.name = "marker.set";
        e.params = nlohmann::json::object({{"markerId", "m" + std::to_string(i)},
                                           {"positionTicks", i},
                                           {"label", "L" + std::to_string(i)}});
        e.inverse = InverseRef{"marker.remove",
                               nlohmann::json::object({{"markerId", "m" + std::to_string(i)}})};
        e = std::move(e).finalize(tip).value();
        // The hash must be copied before the entry is moved into the list, as the next entry
        // chains to it.
        tip = e.hash;
        out.push_back(std::move(e));
    }
    return out;
}

inline std::vector<std::string> lines_of(const std::vector<Envelope>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.to_jsonl());
    return out;
}

inline std::string text_of_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

}  // namespace velkor::timeline_core::testing

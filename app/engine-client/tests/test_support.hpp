/*
 * Makes a uniquely named directory under the system's temporary folder when constructed and
 * deletes it with its contents when destroyed.
 */
#pragma once
// A fresh project package per test, removed afterwards.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace velkor::engine_client::testing {

class TempDir {
  public:
    TempDir() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "velkor-client-XXXXXX").string();
        // mkdtemp overwrites the X's in the buffer, so path_ is set afterwards.
        if (mkdtemp(tmpl.data()) == nullptr) std::abort();
        path_ = tmpl;
    }
    ~TempDir() {
        // With an error code, a failed removal does not throw from the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string package() const { return (path_ / "Test.vstudio").string(); }

  private:
    std::filesystem::path path_;
};

}  // namespace velkor::engine_client::testing

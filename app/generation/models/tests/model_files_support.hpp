#pragma once
// Real temporary folders for the model-file tests: files of a given size,
// links, and waiting on a state with a bounded deadline.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>

namespace model_files_test {

namespace fs = std::filesystem;

// A temporary folder named by its resolved path, so that expected texts compare exactly.
struct Scratch {
    QTemporaryDir dir;
    fs::path root = fs::canonical(dir.path().toStdString());
    fs::path operator/(const std::string& rel) const { return root / rel; }
};

inline void write_file(const fs::path& p, std::size_t bytes, char fill = 'x') {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(bytes, fill);
}

inline void link_to(const fs::path& target, const fs::path& link) {
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);
}

inline std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Turns the event loop until `done` holds; false when a minute passes first.
template <class P>
bool pump_until(P done) {
    QDeadlineTimer deadline(60'000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace model_files_test

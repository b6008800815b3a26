// Linked into every test program: the process keeps its settings, data, caches, state and
// home folder in folders of its own, made fresh before main and removed when it ends, never the
// user's. Shards of one program run side by side and must not see each other's stored settings,
// and a run must leave nothing behind that the next one reads (nor put test songs in a person's
// library or exports in their home). Children the tests start inherit the folders, test
// programs among them (a second instance, a death test), which then keep their parent's. A run
// that names its own folders sets VELKOR_TEST_KEEP_XDG=1.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class TestHome {
  public:
    TestHome() {
        for (const char* given : {"VELKOR_TEST_KEEP_XDG", "VELKOR_TEST_HOME_ROOT"})
            if (const char* v = std::getenv(given); v && *v) return;
        char pattern[] = "/tmp/velkor-test-home-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        root_ = pattern;
        ::setenv("VELKOR_TEST_HOME_ROOT", root_.c_str(), 1);
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            ::setenv(v, (root_ + "/" + v).c_str(), 1);
        // Default folders (an export's, the music folder) fall back to the home folder.
        const std::string home = root_ + "/home";
        if (::mkdir(home.c_str(), 0700) == 0) ::setenv("HOME", home.c_str(), 1);
    }
    ~TestHome() {
        // A forked child ending must not take its parent's folders with it.
        if (root_.empty() || ::getpid() != owner_) return;
        ::nftw(
            root_.c_str(), [](const char* path, const struct stat*, int, FTW*) {
                std::remove(path);
                return 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
    }

  private:
    std::string root_;
    pid_t owner_ = ::getpid();
};

TestHome home;

}  // namespace

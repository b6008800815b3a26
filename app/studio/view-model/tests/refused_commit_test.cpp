// A transaction whose commit the engine refuses, on the real engine: the
// journal runs out of room (the file size limit stands in for a full disk)
// after the span's edits were written but before its commit was. The edits
// must not stay open in the engine, or every later Undo is refused.
#include <sys/resource.h>

#include <csignal>
#include <fstream>

#include "studio_fixture.hpp"

namespace velkor::studio {
namespace {

using namespace testing;
namespace fs = std::filesystem;

class RefusedCommitTest : public StudioFixture {
  protected:
    fs::path journal() {
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            if (e.path().filename() == "journal.jsonl") return e.path();
        ADD_FAILURE() << "no journal under " << dir.path();
        return {};
    }
    std::vector<std::string> lines() {
        std::ifstream in(journal());
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    }
    StudioCommandResult run(const std::string& reason, std::vector<StudioEngineCommand> commands) {
        auto f = vm->transacted(reason, std::move(commands));
        settle();
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.isFinished());
        return f.isFinished() ? f.result() : StudioCommandResult{false, "unfinished"};
    }
    std::vector<std::string> trackNames() {
        std::vector<std::string> out;
        for (const auto& t : current().tracks)
            out.push_back(t.name.substr(0, 1));
        return out;
    }
};

// Caps every file this process writes at `bytes` while alive.
class FileSizeCap {
  public:
    explicit FileSizeCap(rlim_t bytes) {
        old_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit capped = saved_;
        capped.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &capped);
    }
    ~FileSizeCap() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_);
    }

  private:
    rlimit saved_{};
    void (*old_)(int) = SIG_DFL;
};

TEST_F(RefusedCommitTest, UndoTakesBackTheRefusedSpanAndThenWorksAsBefore) {
    startPolling();
    // Long names make the edit's line far longer than the brackets around it.
    const std::string a(2000, 'A'), b(2000, 'B');
    ASSERT_TRUE(run("add A", {cmd::TrackAdd{"ta", a, 0}}).ok);
    const std::vector<std::string> first = lines();
    ASSERT_GE(first.size(), 3u);
    const size_t begin = first[first.size() - 3].size() + 1;
    const size_t edit = first[first.size() - 2].size() + 1;
    const size_t commit = first.back().size() + 1;
    ASSERT_LT(begin, edit / 2);
    const uintmax_t before = fs::file_size(journal());

    StudioCommandResult refused{true, std::nullopt};
    {
        // Room for the second span's begin and edit, not for its commit.
        FileSizeCap cap(before + begin + edit + commit / 2);
        refused = run("add B", {cmd::TrackAdd{"tb", b, 1}});
    }
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(trackNames(), (std::vector<std::string>{"A", "B"}));  // applied, not committed

    vm->undo();
    settle();
    EXPECT_EQ(trackNames(), (std::vector<std::string>{"A"}));
    // The committed span below it undoes as ever, and new spans commit.
    vm->undo();
    settle();
    EXPECT_TRUE(trackNames().empty());
    EXPECT_TRUE(run("add C", {cmd::TrackAdd{"tc", "C", 0}}).ok);
    EXPECT_EQ(trackNames(), (std::vector<std::string>{"C"}));
}

}  // namespace
}  // namespace velkor::studio

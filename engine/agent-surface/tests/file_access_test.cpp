/*
 * Checks which file paths a caller may read or write, and what a refusal leaves behind. The two
 * table tests build a temporary directory tree with a host pointing at it, then try each path both
 * as an outside caller, held to certain roots, and as a person, whose paths are accepted. The last
 * test sends outside paths through real exports and compares files and session state before and
 * after.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "deliver_fixture.hpp"
#include "velkor/agent_surface/host/export.hpp"
#include "velkor/agent_surface/host/file_access.hpp"

namespace velkor::agent_surface {
namespace {

namespace fs = std::filesystem;
namespace tc = velkor::timeline_core;
using testing::memory_host;
using testing::TempDir;

// Leaves exactly one byte in the file, so a later size check can tell an untouched file from a
// rewritten one. The parent directories come first because ofstream does not create them.
void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

// Members are initialised in declaration order: tmp must stay first, and data before package,
// since the later paths are built from them.
struct Roots {
    TempDir tmp;
    fs::path data = tmp.path / "data";
    fs::path package = data / "Song.vstudio";
    fs::path user = tmp.path / "samples";
    fs::path elsewhere = tmp.path / "elsewhere";
    StudioHost host = memory_host();
    Roots() {
        fs::create_directories(package / "exports");
        fs::create_directories(user);
        fs::create_directories(elsewhere);
        host.data_dir = data;
        host.package_dir = package;
        touch(elsewhere / "secret.wav");
        touch(package / "kept.wav");
        touch(package / "exports" / "old.wav");
        // The link lies inside the package but leads out of it, so comparing path prefixes as text
        // would let link/secret.wav through.
        fs::create_symlink(elsewhere, package / "link");
    }
    PathCaller outside() const { return PathCaller::outside({user}); }
};

TEST(FileAccess, OriginComesFromTheActor) {
    EXPECT_EQ(path_origin(tc::Actor{tc::ActorKind::User, "app"}), PathOrigin::Person);
    EXPECT_EQ(path_origin(tc::Actor{tc::ActorKind::Agent, "copilot"}), PathOrigin::Person);
    EXPECT_EQ(path_origin(tc::Actor{tc::ActorKind::Agent, "vantorel"}), PathOrigin::Outside);
    EXPECT_EQ(path_origin(tc::Actor{tc::ActorKind::Agent, "mcp"}), PathOrigin::Outside);
    // The kind alone does not decide either: this User is outside, while the User named "app" is a
    // person.
    EXPECT_EQ(path_origin(tc::Actor{tc::ActorKind::User, "midi"}), PathOrigin::Outside);
    // The name alone is not enough: an agent calling itself "app" is outside.
    EXPECT_EQ(path_origin(tc::Actor{tc::ActorKind::Agent, "app"}), PathOrigin::Outside);
}

TEST(FileAccess, OutsideReadsStayInsideTheRoots) {
    Roots r;
    struct Case {
        std::string path;
        bool ok;
    };
    // Files need not exist to pass: other.wav and kick.wav are never created. From
    // data/Song.vstudio, two ".." steps reach the temporary root, so both spellings with ".." end
    // at elsewhere/secret.wav. The .sh and .EXE paths lie inside the package and are still
    // refused.
    const std::vector<Case> cases = {
        {(r.package / "kept.wav").string(), true},
        {"kept.wav", true},  // relative to the package
        {(r.data / "other.wav").string(), true},
        {(r.user / "kick.wav").string(), true},
        {(r.elsewhere / "secret.wav").string(), false},
        {(r.package / ".." / ".." / "elsewhere" / "secret.wav").string(), false},
        {"../../elsewhere/secret.wav", false},
        {(r.package / "link" / "secret.wav").string(), false},  // symlink escape
        {(r.package / "run.sh").string(), false},
        {(r.package / "Tool.EXE").string(), false},
        {"/etc/passwd", false},
    };
    for (const auto& c : cases) {
        auto got = checked_read_path(r.host, r.outside(), c.path);
        EXPECT_EQ(got.has_value(), c.ok) << c.path;
        if (!got) {
            EXPECT_EQ(got.error().kind(), StudioErrorKind::InvalidArgument);
            EXPECT_FALSE(got.error().message().empty());
        }
        // The application's own paths are taken as given.
        auto person = checked_read_path(r.host, PathCaller::person(), c.path);
        ASSERT_TRUE(person.has_value());
        // Equality with the raw input shows that nothing is resolved or normalised for a person,
        // not even "..".
        EXPECT_EQ(*person, fs::path(c.path));
    }
}

TEST(FileAccess, OutsideWritesNeverReplaceFilesOutsideExports) {
    Roots r;
    struct Case {
        fs::path path;
        bool ok;
    };
    // kept.wav and old.wav both exist, so only their place decides: exports allows replacement and
    // the rest of the package does not. The missing "deep" directory is no reason to refuse.
    const std::vector<Case> cases = {
        {r.package / "new.wav", true},
        {r.package / "kept.wav", false},
        {r.package / "exports" / "old.wav", true},
        {r.package / "exports" / "deep" / "new.wav", true},
        {r.elsewhere / "new.wav", false},
        {r.package / "hook.sh", false},
    };
    for (const auto& c : cases) {
        auto got = checked_write_path(r.host, r.outside(), c.path);
        EXPECT_EQ(got.has_value(), c.ok) << c.path;
        EXPECT_TRUE(checked_write_path(r.host, PathCaller::person(), c.path).has_value());
    }
}

TEST(FileAccess, OutsideExportRefusedBeforeRendering) {
    Roots r;
    // Taken before the refused export, so that an equal value afterwards shows the session did not
    // advance.
    const auto seq = r.host.session.seq();
    auto got = run_export(r.host, r.outside(), "export.master",
                          {{"outputPath", (r.package / "kept.wav").string()}, {"format", "wav"}});
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind(), StudioErrorKind::InvalidArgument);
    EXPECT_EQ(fs::file_size(r.package / "kept.wav"), 1u);
    EXPECT_EQ(r.host.session.seq(), seq);
    auto bounce = bounce_master(r.host, r.outside(), (r.elsewhere / "b.wav").string());
    ASSERT_FALSE(bounce.has_value());
    EXPECT_FALSE(fs::exists(r.elsewhere / "b.wav"));
    auto ok = run_export(r.host, r.outside(), "export.master",
                         {{"outputPath", (r.package / "exports" / "old.wav").string()},
                          {"format", "wav"},
                          {"includeManifest", true}});
    ASSERT_TRUE(ok.has_value()) << ok.error().text();
    // The file began with one byte, so a larger size means the export replaced its content.
    EXPECT_GT(fs::file_size(r.package / "exports" / "old.wav"), 1u);
}

}  // namespace
}  // namespace velkor::agent_surface

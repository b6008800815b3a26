#pragma once
// Stem separators of a landing: the back end's separation program run as a
// child process of a Python interpreter ("htdemucs"), or four stem files the
// caller already has ("provided"). The interpreter, the back end's folder,
// the environment and the child process all come through `SeparatorEnv`, so
// tests choose each.

#include <array>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/agent_surface/error.hpp"
#include "velkor/agent_surface/landing/process.hpp"

namespace velkor::agent_surface {

// Every per-stem step runs in this order.
inline constexpr std::array<std::string_view, 4> kStemNames = {"vocals", "drums", "bass", "other"};

struct StemSet {
    std::filesystem::path vocals, drums, bass, other;

    // The path of "vocals", "drums", "bass" or "other"; none for any other name.
    const std::filesystem::path* path(std::string_view name) const;
    std::filesystem::path* path(std::string_view name);
};

struct SeparatorInfo {
    std::string_view id;
    std::string_view description;
    bool selectable;
};

// The one separator table, in its order; the capabilities report lists its
// selectable ids.
std::span<const SeparatorInfo> separator_table() noexcept;
// The selectable ids joined by "|": "htdemucs|provided".
std::string selectable_separators();

class Separator {
  public:
    virtual ~Separator() = default;
    // Produces or finds the four stems of `mix`; `work` is the landing's work
    // folder, where a separator may write.
    virtual std::expected<StemSet, StudioError> separate(const std::filesystem::path& mix,
                                                         const std::filesystem::path& work) = 0;
    // The separation model recorded in the lineage and the report.
    virtual std::string model_name() const = 0;
};

// What discovery and the child processes read of the world.
struct SeparatorEnv {
    std::function<std::optional<std::string>(std::string_view name)> getenv;
    // The environment handed to the child, before PYTHONPATH is set.
    std::function<std::vector<std::string>()> environment;
    std::shared_ptr<ProcessRunner> runner;

    // The process's own environment and posix_spawn.
    static SeparatorEnv system();
};

class HtdemucsSeparator final : public Separator {
  public:
    // The back end's folder is the one named (`python_src`, from the
    // settings), else VELKORS_PYTHON_SRC; no other folder is searched. Then an
    // interpreter, then `preflight`.
    static std::expected<HtdemucsSeparator, StudioError> discover(
        const std::optional<std::string>& python_src, SeparatorEnv env = SeparatorEnv::system());

    HtdemucsSeparator(std::string interpreter, std::filesystem::path source_dir, SeparatorEnv env)
        : interpreter_(std::move(interpreter)),
          source_dir_(std::move(source_dir)),
          env_(std::move(env)) {}

    // "numpy" and then "demucs" must import.
    std::expected<void, StudioError> preflight() const;
    std::expected<StemSet, StudioError> separate(const std::filesystem::path& mix,
                                                 const std::filesystem::path& work) override;
    std::string model_name() const override { return "htdemucs"; }

    const std::string& interpreter() const noexcept { return interpreter_; }
    const std::filesystem::path& source_dir() const noexcept { return source_dir_; }

  private:
    ProcessSpec spec(std::vector<std::string> args) const;

    std::string interpreter_;
    std::filesystem::path source_dir_;
    SeparatorEnv env_;
};

class PreSeparated final : public Separator {
  public:
    PreSeparated(StemSet stems, std::string model)
        : stems_(std::move(stems)), model_(std::move(model)) {}
    // Only checks that each file exists, in stem order.
    std::expected<StemSet, StudioError> separate(const std::filesystem::path& mix,
                                                 const std::filesystem::path& work) override;
    std::string model_name() const override { return model_; }

  private:
    StemSet stems_;
    std::string model_;
};

// The back end's marker, relative to a source folder.
inline constexpr std::string_view kBackendMarker = "velkor_backend/rpc_server.py";

// The refusal of the test fixture's name.
std::string fixture_refusal(std::string_view name);

}  // namespace velkor::agent_surface

#pragma once
// Shared pieces of the session tests: a memory sink that can be told to fail,
// entry metadata, and a small project built through the model.

#include <cstddef>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "apply_check.hpp"
#include "velkor/timeline_core/json_read.hpp"
#include "velkor/timeline_core/session.hpp"

namespace velkor::timeline_core::testing {

// Keeps lines like a memory journal; while `fail` is set every append is
// refused the way a full disk refuses it.
class ScriptedSink final : public JournalSink {
  public:
    struct Control {
        bool fail = false;
        int fail_after = -1;  // >= 0: that many more appends succeed, then failures
        std::vector<std::string> lines;
    };
    explicit ScriptedSink(std::shared_ptr<Control> control) : control_(std::move(control)) {}

    std::expected<void, CommandError> append(const Envelope& entry) override {
        if (control_->fail_after == 0) control_->fail = true;
        if (control_->fail_after > 0) --control_->fail_after;
        if (control_->fail) {
            return command_failure(CommandErrorKind::Io,
                                   std::make_error_code(std::errc::no_space_on_device).message());
        }
        control_->lines.push_back(entry.to_jsonl());
        return {};
    }
    std::expected<void, CommandError> sync() override { return {}; }
    std::uint64_t len() const override { return control_->lines.size(); }

  private:
    std::shared_ptr<Control> control_;
};

inline EntryMeta meta(const std::string& id) {
    return EntryMeta{id, "2026-12-16T21:00:00Z", Actor{ActorKind::User, "app"}};
}

inline nlohmann::json js(std::string_view text) {
    return parse_json(text).value();
}

// A session over base_project() ("t1", "t2", "t3") and a scripted sink.
struct SessionRig {
    std::shared_ptr<ScriptedSink::Control> sink = std::make_shared<ScriptedSink::Control>();
    Session session = Session::with_sink(base_project(), std::make_unique<ScriptedSink>(sink));
    SequenceMeta minted{"auto"};
    int next_id = 0;

    // Submits with a fresh entry id.
    std::expected<Submitted, CommandError> submit(std::string_view name, std::string_view params) {
        return session.submit_json(meta("e" + std::to_string(++next_id)), name, js(params));
    }
    std::vector<std::string> entry_names() const {
        std::vector<std::string> out;
        for (const auto& e : session.entries())
            out.push_back(e.name);
        return out;
    }
};

}  // namespace velkor::timeline_core::testing

/*
 * Plays the part of StudioCopilotBackend: the test fills the answer fields, runs the code under
 * test, then reads the counters and vectors. send, poll, cancel, clearHistory and undo record the
 * call before choosing an answer, so a refused send or a poll of an unknown id is in the record
 * too.
 */
#pragma once
// A back end whose answers the test writes: sends, poll documents per turn
// (the last one repeats), undo and clear results; it records every call.

#include <deque>
#include <map>
#include <vector>

#include "velkor/assistant/copilot_backend.hpp"

namespace velkor::assistant::testing {

class ScriptedBackend final : public StudioCopilotBackend {
  public:
    bool available = true;
    uint64_t nextID = 1;
    std::optional<CopilotFailure> sendFailure;
    std::map<uint64_t, std::deque<CopilotResult<std::string>>> polls;
    CopilotResult<bool> undoResult = true;
    CopilotResult<void> clearResult;

    std::vector<StudioCopilotSendRequest> sent;
    std::vector<uint64_t> polled, cancelled;
    int undoCalls = 0, clearCalls = 0;

    bool isAvailable() const override { return available; }
    CopilotResult<uint64_t> send(const StudioCopilotSendRequest& r) override {
        sent.push_back(r);
        // A refusal uses up no id: with nextID at 1, a failed send followed by a good one still
        // returns 1.
        if (sendFailure) return std::unexpected(*sendFailure);
        return nextID++;
    }
    CopilotResult<std::string> poll(uint64_t id) override {
        polled.push_back(id);
        auto it = polls.find(id);
        if (it == polls.end() || it->second.empty())
            return std::unexpected(CopilotFailure{"Engine", 0, "no such turn"});
        auto r = it->second.front();
        // With {running, done} queued, the first poll gives running and later ones give done.
        if (it->second.size() > 1) it->second.pop_front();
        return r;
    }
    CopilotResult<void> cancel(uint64_t id) override {
        cancelled.push_back(id);
        return {};
    }
    CopilotResult<void> clearHistory() override {
        ++clearCalls;
        return clearResult;
    }
    CopilotResult<bool> undo() override {
        ++undoCalls;
        return undoResult;
    }
};

}  // namespace velkor::assistant::testing

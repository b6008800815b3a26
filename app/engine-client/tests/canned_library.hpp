#pragma once
// The real engine library with some entries watched or answered in its place:
// what crosses is recorded, and a canned reply or error can stand in for the
// engine's.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "velkor/engine_client/binding.hpp"
#include "velkor/engine_client/engine_json.hpp"

namespace velkor::engine_client::testing {

struct Canned {
    std::string reply;              // status 0 with this text
    std::optional<FfiError> error;  // or status 1 with this error
};

struct CannedCall {
    std::string entry;  // "command:<name>", "tool:<name>", "bindSamples", "tiles", "openInStudio",
                        // "snapshot", and the revise family by method: "revise", "commit",
                        // "finalize", "discard", "extend", "commitExtend", "layer", "commitLayer"
    Json args;          // parsed JSON text, or the tile arguments
};

struct CannedState {
    std::vector<CannedCall> calls;
    // Answers by entry key; a function may answer none to pass the call on.
    std::map<std::string, Canned> answers;
    std::function<void(VelkorEngineHandle, const std::string& entry, const Json& args)> before;
    void reset() { *this = CannedState{}; }
    std::vector<CannedCall> callsOf(const std::string& entry) const;
};

CannedState& canned();
EngineLibrary& canned_library();

}  // namespace velkor::engine_client::testing

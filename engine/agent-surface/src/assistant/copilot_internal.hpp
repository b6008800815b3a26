#pragma once
// The pieces of the assistant shared by its source files and its tests.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/copilot.hpp"

namespace velkor::agent_surface::copilot {

enum class Phase : std::uint8_t { Running = 0, Done = 1, Cancelled = 2, Failed = 3 };
std::string_view phase_wire(Phase phase) noexcept;

struct TurnShared;

// Bytes that stay where they were put: adding never moves what is kept, so
// a long turn's text grows without copies and touches each page once.
class TextStore {
  public:
    // The bytes as kept.
    std::string_view add(std::string_view bytes);

  private:
    static constexpr std::size_t kFirstBlock = 16 * 1024;
    static constexpr std::size_t kLargestBlock = 1024 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t left_ = 0;
    std::size_t next_block_ = kFirstBlock;
};

// One event as the turn keeps it. A text piece, most of what a long turn
// holds, is kept as its place in the turn's text and written out as {"seq",
// "text", "type": "text_delta"} when polled; any other event as its whole
// object, kept beside. Plain data, so the list grows by copying bytes.
struct TurnEvent {
    static constexpr std::size_t kText = static_cast<std::size_t>(-1);
    std::uint64_t seq = 0;
    const char* text = nullptr;  // a text piece's bytes, in TurnShared::texts
    std::size_t text_size = 0;
    std::size_t object = kText;  // else its place in TurnShared::objects
    nlohmann::json to_json(const TurnShared& shared) const;
};

struct TurnShared {
    std::vector<TurnEvent> events;
    // Every text piece's bytes: 50,000 pieces of a long stream cost no
    // allocation each.
    TextStore texts;
    std::vector<nlohmann::json> objects;  // the events that are not text pieces
    std::uint64_t next_seq = 0;
    Phase phase = Phase::Running;
};

using TurnReady = std::function<bool(std::string_view state, std::size_t events)>;

struct TurnHandle {
    std::mutex mu;  // the turn lock
    std::condition_variable changed;
    TurnShared shared;
    // What each caller blocked in `wait_turn` waits for (under the turn
    // lock). A change wakes them only when one of them holds: a long stream
    // would otherwise wake a waiter for nothing at every network read.
    std::vector<const TurnReady*> waiting;
    // Under the turn lock.
    bool some_waiter_ready() const;
    std::mutex secret_mu;
    std::optional<std::string> secret;
    std::atomic<bool> cancelled{false};
};

struct History {
    PoisonMutex mu;  // the history lock
    std::vector<nlohmann::json> entries;
};

// Scrubs with the turn's secret, then appends with the next "seq".
void push_event(TurnHandle& turn, nlohmann::json event);
// Text pieces read but not yet handed to the turn: their bytes one after
// another and each one's length.
struct PendingTexts {
    std::string bytes;
    std::vector<std::size_t> sizes;
    void add(std::string_view piece) {
        bytes.append(piece);
        sizes.push_back(piece.size());
    }
    bool empty() const { return sizes.empty(); }
    void clear() {
        bytes.clear();
        sizes.clear();
    }
};
// "text_delta" events for several pieces in order, under one lock and one
// wake-up; `pieces` is left empty (its capacity kept for the next).
void push_texts(TurnHandle& turn, PendingTexts& pieces);
// The events as polled.
std::vector<nlohmann::json> event_objects(const TurnShared& shared);
// Changes the phase only while it is running.
void set_phase(TurnHandle& turn, Phase phase);
Phase phase(TurnHandle& turn);

// Ends a turn that the body left running as failed.
class PhaseGuard {
  public:
    explicit PhaseGuard(std::shared_ptr<TurnHandle> turn) : turn_(std::move(turn)) {}
    PhaseGuard(const PhaseGuard&) = delete;
    PhaseGuard& operator=(const PhaseGuard&) = delete;
    ~PhaseGuard();

  private:
    std::shared_ptr<TurnHandle> turn_;
};

// -- text ------------------------------------------------------------------

inline constexpr std::string_view kBullets = "\u2022\u2022\u2022";

// Compact JSON, keys ascending; invalid UTF-8 in strings written as U+FFFD.
std::string compact(const nlohmann::json& value);
// At most `max` Unicode scalar values, else the first `max` and "…".
std::string truncate(std::string_view text, std::size_t max);
// Each occurrence of a secret longer than 5 bytes replaced by "•••".
std::string scrub_secret(std::string_view text, const std::optional<std::string>& secret);
void scrub_value(nlohmann::json& value, const std::string& secret);
// Unicode white space removed at both ends.
std::string_view trim(std::string_view text);
// Every byte that is not part of well-formed UTF-8 replaced by U+FFFD.
std::string valid_utf8(std::string_view bytes);

// -- model exchange ----------------------------------------------------------

struct PendingCall {
    std::string id;
    std::string name;
    std::string arguments;
    friend bool operator==(const PendingCall&, const PendingCall&) = default;
};

struct ModelReply {
    std::string text;
    std::vector<PendingCall> calls;
};

// The longest stream line read: a line that grows past it ends the turn
// instead of growing the buffer without bound.
inline constexpr std::size_t kMaxStreamLine = 1024 * 1024;

// Splits a byte stream into lines at "\n" however the bytes are cut.
class LineAssembler {
  public:
    explicit LineAssembler(std::size_t max_line = kMaxStreamLine) : max_line_(max_line) {}

    // Calls `line(text)` for each completed line (without its "\n"); stops
    // and answers false as soon as `line` does, or when a line is longer
    // than the limit (`overflowed` then tells).
    template <class F>
    bool feed(std::string_view bytes, F&& line) {
        while (!bytes.empty()) {
            const auto nl = bytes.find('\n');
            const auto piece = bytes.substr(0, nl);
            if (partial_.size() + piece.size() > max_line_) {
                overflowed_ = true;
                partial_.clear();
                return false;
            }
            if (nl == std::string_view::npos) {
                partial_.append(bytes);
                return true;
            }
            bytes.remove_prefix(nl + 1);
            // Whole lines inside one piece are handed on without a copy.
            if (partial_.empty()) {
                if (!line(piece)) return false;
                continue;
            }
            partial_.append(piece);
            const bool more = line(std::string_view(partial_));
            partial_.clear();
            if (!more) return false;
        }
        return true;
    }
    // The last line when the body did not end with "\n".
    std::optional<std::string> finish() {
        if (partial_.empty()) return std::nullopt;
        std::string rest = std::move(partial_);
        partial_.clear();
        return rest;
    }
    bool overflowed() const { return overflowed_; }

  private:
    std::size_t max_line_;
    std::string partial_;
    bool overflowed_ = false;
};

// Reads server-sent event lines into a reply. Each text piece becomes an
// event; they reach the turn at `flush` (or `finish`), so a network read's
// worth of pieces takes the turn lock once.
class StreamReader {
  public:
    explicit StreamReader(TurnHandle* turn);
    void line(std::string_view line);
    // Hands the pieces read since the last flush to the turn.
    void flush();
    // Flushes, names the unnamed ids and drops the unnamed calls.
    ModelReply finish();

  private:
    TurnHandle* turn_;
    // Whether the reply's text is gathered here as it is read. Otherwise
    // (a turn without a key to scrub, the common case) it is the turn's
    // pieces from `first_event_` on, as read, and is put together once at
    // the end instead of growing beside the turn's own copy.
    bool keeps_text_ = true;
    std::size_t first_event_ = 0;
    ModelReply reply_;
    PendingTexts pending_;
    // Kept from line to line so that a line's reading allocates nothing:
    // the delta's content, and the decoded text of a string with escapes.
    std::string content_;
    std::string scratch_;
};

// The reply of a non-streamed completion; "bad JSON completion: …" when the
// body does not parse.
std::expected<ModelReply, std::string> read_json_completion(std::string_view body,
                                                            TurnHandle* turn);

// The endpoint trimmed, its trailing "/" removed and "/chat/completions" put
// after it unless it already ends so.
std::string completions_url(std::string_view endpoint);

// Whether the Content-Type value names a JSON completion.
bool is_json_content_type(const std::optional<std::string>& value);

struct TurnInput {
    CopilotConfig config;
    std::string text;  // trimmed
    std::vector<nlohmann::json> history;
};

// The body of one turn: requests, tool calls, the outcome and the history.
void run_turn(const std::shared_ptr<HostCell>& host, const ToolDispatch& dispatch,
              const HttpClientFactory& http, const std::shared_ptr<History>& history,
              TurnHandle& turn, const TurnInput& input, const std::atomic<bool>& shutdown);

// -- tool calls --------------------------------------------------------------

// Runs one call of the model with its events; the text for the tool message.
std::string execute_tool_call(HostCell& host, const ToolDispatch& dispatch, TurnHandle& turn,
                              const PendingCall& call, int& tool_calls);
// Where the arguments act, for the dock to show.
nlohmann::json call_region(const nlohmann::json& arguments);
// The guard's refusal of a call, if any (budget aside).
std::optional<std::string> guard_refusal(std::string_view name, const nlohmann::json& arguments);
// The "tools" of each request, in registry order.
nlohmann::json function_tools();

}  // namespace velkor::agent_surface::copilot

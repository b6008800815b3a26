// The model exchange of one turn: the requests, the streamed or whole
// replies, the tool calls they ask for, and the outcome of the turn.
#include <cmath>

#include <fmt/format.h>

#include "assistant/copilot_internal.hpp"
#include "velkor/timeline_core/json_read.hpp"

namespace velkor::agent_surface::copilot {

using nlohmann::json;

namespace {

// The tool-call indices a stream may use; anything above is ignored.
constexpr std::int64_t kMaxCallIndex = 63;

// An optional object member of the given type, else null.
const json* member(const json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

const json* first_choice_member(const json& doc, std::string_view key) {
    const json* choices = member(doc, "choices");
    if (!choices || !choices->is_array() || choices->empty()) return nullptr;
    const json* m = member((*choices)[0], key);
    return m && m->is_object() ? m : nullptr;
}

void push_text(TurnHandle* turn, const std::string& piece) {
    if (turn) push_event(*turn, json{{"text", piece}, {"type", "text_delta"}});
}

json text_event(std::string piece) {
    return json{{"text", std::move(piece)}, {"type", "text_delta"}};
}

// What one stream line's JSON says of choices[0].delta, read as the text is
// parsed, without building its tree: a stream of 50,000 pieces would
// otherwise build and free 50,000 documents. The reading is that of the whole
// document: a member the text repeats counts with its last value, and a line
// that is not JSON, or nests past the engine's limit, says nothing.
class DeltaSax {
  public:
    struct Piece {
        std::int64_t index = 0;
        bool ignored = false;  // an index above the last one a stream may use
        std::optional<std::string> id;
        bool function = false;
        std::optional<std::string> name;
        std::optional<std::string> arguments;
    };
    bool delta = false;
    std::optional<std::string> content;
    bool calls = false;
    std::vector<Piece> pieces;

    bool null() {
        value();
        return true;
    }
    bool boolean(bool) {
        value();
        return true;
    }
    bool number_integer(json::number_integer_t v) {
        // Only numbers written with a minus sign come here: "-0" is index 0.
        if (value() == Slot::Index) piece().index = v >= 0 ? v : 0;
        return true;
    }
    bool number_unsigned(json::number_unsigned_t v) {
        if (value() == Slot::Index) {
            if (v > static_cast<std::uint64_t>(kMaxCallIndex)) {
                piece().ignored = true;
            } else {
                piece().index = static_cast<std::int64_t>(v);
            }
        }
        return true;
    }
    bool number_float(json::number_float_t v, const json::string_t&) {
        value();
        return std::isfinite(v);
    }
    bool string(json::string_t& v) {
        switch (value()) {
            case Slot::Content:
                content = std::move(v);
                break;
            case Slot::Id:
                piece().id = std::move(v);
                break;
            case Slot::Name:
                piece().name = std::move(v);
                break;
            case Slot::Arguments:
                piece().arguments = std::move(v);
                break;
            default:
                break;
        }
        return true;
    }
    bool binary(json::binary_t&) { return true; }

    bool start_object(std::size_t) {
        Role role = Role::Other;
        switch (value()) {
            case Slot::Root:
                role = Role::Root;
                break;
            case Slot::Choice0:
                role = Role::Choice0;
                break;
            case Slot::Delta:
                delta = true;
                role = Role::Delta;
                break;
            case Slot::Piece:
                role = Role::Piece;
                break;
            case Slot::Function:
                piece().function = true;
                role = Role::Function;
                break;
            default:
                break;
        }
        return open(role);
    }
    bool start_array(std::size_t) {
        Role role = Role::Other;
        switch (value()) {
            case Slot::Choices:
                role = Role::Choices;
                break;
            case Slot::ToolCalls:
                calls = true;
                role = Role::ToolCalls;
                break;
            default:
                break;
        }
        return open(role);
    }
    bool end_object() {
        stack_.pop_back();
        return true;
    }
    bool end_array() {
        stack_.pop_back();
        return true;
    }

    bool key(json::string_t& k) {
        Frame& top = stack_.back();
        top.key = Slot::Other;
        // A repeated member replaces what the earlier one said.
        switch (top.role) {
            case Role::Root:
                if (k == "choices") {
                    top.key = Slot::Choices;
                    forget_delta();
                }
                break;
            case Role::Choice0:
                if (k == "delta") {
                    top.key = Slot::Delta;
                    forget_delta();
                }
                break;
            case Role::Delta:
                if (k == "content") {
                    top.key = Slot::Content;
                    content.reset();
                } else if (k == "tool_calls") {
                    top.key = Slot::ToolCalls;
                    calls = false;
                    pieces.clear();
                }
                break;
            case Role::Piece:
                if (k == "index") {
                    top.key = Slot::Index;
                    piece().index = 0;
                    piece().ignored = false;
                } else if (k == "id") {
                    top.key = Slot::Id;
                    piece().id.reset();
                } else if (k == "function") {
                    top.key = Slot::Function;
                    piece().function = false;
                    piece().name.reset();
                    piece().arguments.reset();
                }
                break;
            case Role::Function:
                if (k == "name") {
                    top.key = Slot::Name;
                    piece().name.reset();
                } else if (k == "arguments") {
                    top.key = Slot::Arguments;
                    piece().arguments.reset();
                }
                break;
            default:
                break;
        }
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception&) {
        return false;
    }

  private:
    enum class Role : std::uint8_t {
        Root,
        Choices,
        Choice0,
        Delta,
        ToolCalls,
        Piece,
        Function,
        Other
    };
    enum class Slot : std::uint8_t {
        Other,
        Root,
        Choices,
        Choice0,
        Delta,
        Content,
        ToolCalls,
        Piece,
        Index,
        Id,
        Function,
        Name,
        Arguments
    };
    struct Frame {
        Role role;
        Slot key = Slot::Other;    // what the value of the current member is
        std::size_t elements = 0;  // values seen so far in an array
    };

    // What the value that begins now is; counts it in its array.
    Slot value() {
        if (stack_.empty()) return Slot::Root;
        Frame& top = stack_.back();
        switch (top.role) {
            case Role::Choices:
                return top.elements++ == 0 ? Slot::Choice0 : Slot::Other;
            case Role::ToolCalls:
                ++top.elements;
                pieces.emplace_back();
                return Slot::Piece;
            case Role::Other:
                return Slot::Other;
            default:
                return top.key;
        }
    }
    bool open(Role role) {
        if (stack_.size() >= timeline_core::kMaxJsonDepth) return false;
        stack_.push_back(Frame{role});
        return true;
    }
    Piece& piece() { return pieces.back(); }
    void forget_delta() {
        delta = false;
        content.reset();
        calls = false;
        pieces.clear();
    }

    std::vector<Frame> stack_;
};

}  // namespace

// -- replies -------------------------------------------------------------------

void StreamReader::line(std::string_view raw) {
    std::string_view line = raw;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' ||
                             line.back() == '\n' || line.back() == '\f' || line.back() == '\v'))
        line.remove_suffix(1);
    if (!line.starts_with("data:")) return;
    const auto data = trim(line.substr(5));
    if (data.empty() || data == "[DONE]") return;
    // nlohmann's lexer takes a NUL byte for the end of the input.
    if (data.find('\0') != std::string_view::npos) return;
    DeltaSax sax;
    bool parsed = false;
    try {
        parsed = json::sax_parse(data.data(), data.data() + data.size(), &sax,
                                 json::input_format_t::json, /*strict=*/true);
    } catch (const std::exception&) {
        parsed = false;
    }
    if (!parsed || !sax.delta) return;

    if (sax.calls) {
        for (auto& piece : sax.pieces) {
            if (piece.ignored) continue;
            auto& list = reply_.calls;
            const auto index = static_cast<std::size_t>(piece.index);
            if (list.size() <= index) list.resize(index + 1);
            auto& call = list[index];
            if (piece.id) call.id = std::move(*piece.id);
            if (piece.function) {
                if (piece.name) call.name += *piece.name;
                if (piece.arguments) call.arguments += *piece.arguments;
            }
        }
    }
    if (sax.content && !sax.content->empty()) {
        reply_.text += *sax.content;
        if (turn_) pending_.push_back(text_event(std::move(*sax.content)));
    }
}

void StreamReader::flush() {
    if (turn_) push_events(*turn_, pending_);
    pending_.clear();
}

ModelReply StreamReader::finish() {
    flush();
    auto& calls = reply_.calls;
    for (std::size_t p = 0; p < calls.size(); ++p)
        if (calls[p].id.empty()) calls[p].id = fmt::format("call_{}", p);
    std::erase_if(calls, [](const PendingCall& c) { return c.name.empty(); });
    return std::move(reply_);
}

std::expected<ModelReply, std::string> read_json_completion(std::string_view body,
                                                            TurnHandle* turn) {
    // The engine's one reader, with its nesting limit.
    auto read = timeline_core::parse_json(body);
    if (!read) return std::unexpected(fmt::format("bad JSON completion: {}", read.error().message));
    const json& doc = *read;
    ModelReply reply;
    const json* message = first_choice_member(doc, "message");
    if (!message) return reply;
    if (const json* content = member(*message, "content"); content && content->is_string())
        reply.text = content->get<std::string>();
    if (!reply.text.empty()) push_text(turn, reply.text);
    if (const json* calls = member(*message, "tool_calls"); calls && calls->is_array()) {
        for (std::size_t p = 0; p < calls->size(); ++p) {
            const json& el = (*calls)[p];
            const json* fn = member(el, "function");
            if (!fn || !fn->is_object()) continue;
            const json* name = member(*fn, "name");
            if (!name || !name->is_string()) continue;
            PendingCall call;
            const json* id = member(el, "id");
            call.id = id && id->is_string() ? id->get<std::string>() : fmt::format("call_{}", p);
            call.name = name->get<std::string>();
            const json* args = member(*fn, "arguments");
            call.arguments = args && args->is_string() ? args->get<std::string>() : "{}";
            reply.calls.push_back(std::move(call));
        }
    }
    return reply;
}

std::string completions_url(std::string_view endpoint) {
    auto base = trim(endpoint);
    while (!base.empty() && base.back() == '/')
        base.remove_suffix(1);
    if (base.ends_with("/chat/completions")) return std::string(base);
    return fmt::format("{}/chat/completions", base);
}

bool is_json_content_type(const std::optional<std::string>& value) {
    if (!value) return false;
    for (const unsigned char c : *value)
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
    return value->starts_with("application/json");
}

// -- one request -------------------------------------------------------------

namespace {

struct Outcome {
    enum class Kind { Reply, Cancelled, Error } kind = Kind::Reply;
    ModelReply reply;
    std::string error;
};

// Takes one response: the error body, the whole JSON completion, or the
// stream line by line with a cancel checkpoint before each line.
class ReplySink final : public HttpSink {
  public:
    explicit ReplySink(TurnHandle& turn) : turn_(turn), stream_(&turn) {}

    bool on_head(const HttpHead& head) override {
        head_ = head;
        mode_ = head.status < 200 || head.status > 299    ? Mode::Error
                : is_json_content_type(head.content_type) ? Mode::Json
                                                          : Mode::Stream;
        return true;
    }

    bool on_body(std::string_view bytes) override {
        if (mode_ != Mode::Stream) {
            body_.append(bytes);
            return true;
        }
        const bool more =
            lines_.feed(bytes, [&](std::string_view line) { return take_line(line); });
        stream_.flush();
        return more;
    }

    // After the body ended (or broke off with `read_error`).
    Outcome finish(const std::optional<std::string>& read_error) {
        Outcome out;
        if (cancelled_) return cancelled();
        switch (mode_) {
            case Mode::Error: {
                const std::string body = read_error ? std::string() : valid_utf8(body_);
                out.kind = Outcome::Kind::Error;
                out.error = fmt::format("endpoint returned {}: {}", status_text(head_.status),
                                        truncate(trim(body), 300));
                return out;
            }
            case Mode::Json: {
                if (read_error) return error(fmt::format("stream read failed: {}", *read_error));
                auto reply = read_json_completion(body_, &turn_);
                if (!reply) return error(std::move(reply.error()));
                out.reply = std::move(*reply);
                return out;
            }
            case Mode::Stream:
                if (lines_.overflowed()) return error(overlong_line_text());
                if (read_error) return error(fmt::format("stream read failed: {}", *read_error));
                if (auto last = lines_.finish(); last && !take_line(*last)) return cancelled();
                out.reply = stream_.finish();
                return out;
        }
        return out;
    }

    bool cancelled_flag() const { return cancelled_; }
    bool overlong_line() const { return mode_ == Mode::Stream && lines_.overflowed(); }

    static std::string overlong_line_text() {
        return fmt::format("stream read failed: a stream line is longer than {} bytes",
                           kMaxStreamLine);
    }

  private:
    enum class Mode { Error, Json, Stream };

    bool take_line(std::string_view line) {
        if (turn_.cancelled.load()) {
            cancelled_ = true;
            return false;
        }
        stream_.line(line);
        return true;
    }
    static Outcome cancelled() {
        Outcome out;
        out.kind = Outcome::Kind::Cancelled;
        return out;
    }
    static Outcome error(std::string text) {
        Outcome out;
        out.kind = Outcome::Kind::Error;
        out.error = std::move(text);
        return out;
    }

    TurnHandle& turn_;
    HttpHead head_;
    Mode mode_ = Mode::Stream;
    std::string body_;
    LineAssembler lines_;
    StreamReader stream_;
    bool cancelled_ = false;
};

Outcome complete_once(HttpClient& client, const HttpRequest& request, TurnHandle& turn,
                      const std::atomic<bool>& shutdown) {
    ReplySink sink(turn);
    auto sent = client.post(request, sink, &shutdown);
    if (sent) return sink.finish(std::nullopt);
    switch (sent.error().stage) {
        case HttpFailure::Stage::Aborted: {
            Outcome out;
            if (sink.overlong_line()) {
                out.kind = Outcome::Kind::Error;
                out.error = ReplySink::overlong_line_text();
            } else if (sink.cancelled_flag() || turn.cancelled.load() || shutdown.load()) {
                out.kind = Outcome::Kind::Cancelled;
            } else {
                out.kind = Outcome::Kind::Error;
                out.error = fmt::format("request failed: {}", sent.error().message);
            }
            return out;
        }
        case HttpFailure::Stage::Read:
            return sink.finish(sent.error().message);
        case HttpFailure::Stage::Send:
            break;
    }
    Outcome out;
    out.kind = Outcome::Kind::Error;
    out.error = fmt::format("request failed: {}", sent.error().message);
    return out;
}

json assistant_message(const ModelReply& reply) {
    json calls = json::array();
    for (const auto& c : reply.calls)
        calls.push_back(json{{"function", {{"arguments", c.arguments}, {"name", c.name}}},
                             {"id", c.id},
                             {"type", "function"}});
    json msg{{"role", "assistant"}, {"tool_calls", std::move(calls)}};
    if (!reply.text.empty()) msg["content"] = reply.text;
    return msg;
}

}  // namespace

void run_turn(const std::shared_ptr<HostCell>& host, const ToolDispatch& dispatch,
              const HttpClientFactory& http, const std::shared_ptr<History>& history,
              TurnHandle& turn, const TurnInput& input, const std::atomic<bool>& shutdown) {
    const auto& config = input.config;
    std::optional<std::string> secret;
    if (config.api_key && config.api_key->size() > 5) secret = config.api_key;
    {
        std::lock_guard lock(turn.secret_mu);
        turn.secret = secret;
    }

    auto fail = [&](const std::string& text) {
        push_event(turn, json{{"message", scrub_secret(text, secret)}, {"type", "turn_error"}});
        set_phase(turn, Phase::Failed);
    };

    auto client = http(HttpClientOptions{});
    if (!client) return fail(fmt::format("http client: {}", client.error()));

    std::string system_prompt(builtin_system_prompt());
    if (config.system_prompt_override && !trim(*config.system_prompt_override).empty())
        system_prompt = *config.system_prompt_override;

    json messages = json::array();
    messages.push_back(json{{"content", system_prompt}, {"role", "system"}});
    for (const auto& entry : input.history)
        messages.push_back(entry);
    messages.push_back(json{{"content", input.text}, {"role", "user"}});
    const json tools = function_tools();
    int tool_calls = 0;

    HttpRequest request;
    request.url = completions_url(config.endpoint);
    request.headers.emplace_back("Content-Type", "application/json");
    if (config.api_key && !config.api_key->empty())
        request.headers.emplace_back("Authorization", "Bearer " + *config.api_key);

    for (int completion = 1;; ++completion) {
        if (turn.cancelled.load()) return set_phase(turn, Phase::Cancelled);
        request.body = compact(json{
            {"messages", messages}, {"model", config.model}, {"stream", true}, {"tools", tools}});
        auto outcome = complete_once(**client, request, turn, shutdown);
        if (outcome.kind == Outcome::Kind::Cancelled) return set_phase(turn, Phase::Cancelled);
        if (outcome.kind == Outcome::Kind::Error) return fail(outcome.error);

        auto& reply = outcome.reply;
        if (reply.calls.empty()) {
            {
                PoisonMutex::Guard guard(history->mu);
                if (!guard.poisoned()) {
                    auto& entries = history->entries;
                    entries.push_back(json{{"content", input.text}, {"role", "user"}});
                    entries.push_back(json{{"content", reply.text}, {"role", "assistant"}});
                    if (entries.size() > kMaxHistory)
                        entries.erase(entries.begin(),
                                      entries.begin() + static_cast<std::ptrdiff_t>(entries.size() -
                                                                                    kMaxHistory));
                }
            }
            return set_phase(turn, Phase::Done);
        }

        messages.push_back(assistant_message(reply));
        for (const auto& call : reply.calls) {
            if (turn.cancelled.load()) return set_phase(turn, Phase::Cancelled);
            const auto result = execute_tool_call(*host, dispatch, turn, call, tool_calls);
            messages.push_back(json{{"content", scrub_secret(result, secret)},
                                    {"role", "tool"},
                                    {"tool_call_id", call.id}});
        }
        if (completion >= kMaxCompletions)
            return fail(fmt::format("model call limit reached ({} completions in one turn)",
                                    kMaxCompletions));
    }
}

}  // namespace velkor::agent_surface::copilot

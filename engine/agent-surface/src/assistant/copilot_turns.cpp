// Turns: the one running turn, the remembered ones, their events, the
// conversation kept between turns and the scrubbing of the API key.
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <system_error>

#include <fmt/format.h>

#include "assistant/copilot_internal.hpp"
#include "landing/text_util.hpp"
#include "velkor/agent_surface/json_text.hpp"

namespace velkor::agent_surface::copilot {

using nlohmann::json;

std::string_view phase_wire(Phase phase) noexcept {
    switch (phase) {
        case Phase::Running:
            return "running";
        case Phase::Done:
            return "done";
        case Phase::Cancelled:
            return "cancelled";
        case Phase::Failed:
            return "failed";
    }
    // Reached only by a value outside the enumerators, which a cast could produce. The switch has
    // no default, so a compiler can warn when a new phase is not handled.
    return "failed";
}

timeline_core::Actor vantorel_actor() {
    return timeline_core::Actor{timeline_core::ActorKind::Agent, "vantorel"};
}

// -- text ------------------------------------------------------------------

std::string compact(const json& value) {
    return reply_text(value);
}

namespace {

using text::utf8_sequence_length;

// The caller must pass the length utf8_sequence_length gave for position i, and it must not be 0.
// The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
// four. For C2 A0, 0xC2 & 0x1F is 2, shifted by six it is 0x80, and the low bits 0x20 make it
// U+00A0.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t len) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (len == 1) return c;
    char32_t cp = c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

// The code points with the Unicode White_Space property. The zero-width space U+200B is not one of
// them, so trim keeps it.
bool is_space(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

}  // namespace

std::string valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto len = utf8_sequence_length(bytes, i);
        if (len == 0) {
            // Each bad byte gets its own replacement character and the scan moves on by one byte,
            // so a valid sequence right after it is still found. The replacement takes three
            // bytes, so the output can outgrow the reserved size.
            out += "\uFFFD";
            ++i;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

// Counts scalar values, not bytes, and cuts only between sequences. A byte that is not valid UTF-8
// counts as one and is copied as it is. With max 3, "abc" comes back unchanged and "abcd" becomes
// "abc" plus an ellipsis, so a cut text is one character longer than max.
std::string truncate(std::string_view text, std::size_t max) {
    std::size_t i = 0, count = 0;
    while (i < text.size() && count < max) {
        const auto len = utf8_sequence_length(text, i);
        i += len == 0 ? 1 : len;
        ++count;
    }
    if (i >= text.size()) return std::string(text);
    return std::string(text.substr(0, i)) + "\u2026";
}

// Returns a view into the argument, so the caller's text must outlive it. Invalid bytes count as
// text and stop the trimming on either side.
std::string_view trim(std::string_view text) {
    // Leading: decode forward.
    std::size_t start = 0;
    while (start < text.size()) {
        const auto len = utf8_sequence_length(text, start);
        if (len == 0 || !is_space(decode_at(text, start, len))) break;
        start += len;
    }
    // Trailing: find the start of the last scalar value each time.
    std::size_t end = text.size();
    while (end > start) {
        std::size_t b = end - 1;
        // Steps back over continuation bytes to a possible lead byte, at most three steps since a
        // sequence has at most four bytes. For "hi" followed by C2 A0, end is 4 and b goes from 3
        // to 2. The sequence found there must stop exactly at end, otherwise the tail is malformed
        // and stays.
        while (b > start && (static_cast<unsigned char>(text[b]) & 0xC0) == 0x80 && end - b < 4)
            --b;
        const auto len = utf8_sequence_length(text, b);
        if (len == 0 || b + len != end || !is_space(decode_at(text, b, len))) break;
        end = b;
    }
    return text.substr(start, end - start);
}

std::string scrub_secret(std::string_view text, const std::optional<std::string>& secret) {
    // The length test leaves text alone for keys of up to five bytes. It also keeps an empty key
    // out of the loop below, where find would match at the same place each time and never move on.
    if (!secret || secret->size() <= 5 || text.find(*secret) == std::string_view::npos)
        return std::string(text);
    std::string out;
    std::size_t at = 0;
    for (auto hit = text.find(*secret); hit != std::string_view::npos;
         hit = text.find(*secret, at)) {
        out.append(text.substr(at, hit - at));
        out += kBullets;
        // Continues after the match in the source text, so the bullets just written are not
        // searched again.
        at = hit + secret->size();
    }
    out.append(text.substr(at));
    return out;
}

// Changes the strings in place at every depth of arrays and objects. Numbers, booleans and null
// are left as they are.
void scrub_value(json& value, const std::string& secret) {
    if (value.is_string()) {
        auto& s = value.get_ref<std::string&>();
        if (s.find(secret) != std::string::npos) s = scrub_secret(s, secret);
    } else if (value.is_array() || value.is_object()) {
        for (auto& v : value)
            scrub_value(v, secret);
    }
}

// -- events and phases -------------------------------------------------------

std::string_view TextStore::add(std::string_view bytes) {
    // An empty piece gives a null view of size 0, which to_json turns into an empty string.
    if (bytes.empty()) return {};
    // A piece is never split over two blocks, so what is left of the current block is given up
    // when the piece does not fit. With 100 bytes left, a piece of 120 starts a new block. Older
    // blocks are neither moved nor freed here, since a growing blocks_ moves only the pointers, so
    // the views handed out before stay valid.
    if (bytes.size() > left_) {
        // A piece larger than a block gets a block of its own.
        const auto size = std::max(next_block_, bytes.size());
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        free_ = blocks_.back().get();
        left_ = size;
        next_block_ = std::min(next_block_ * 2, kLargestBlock);
    }
    std::memcpy(free_, bytes.data(), bytes.size());
    const std::string_view kept(free_, bytes.size());
    free_ += bytes.size();
    left_ -= bytes.size();
    return kept;
}

// Scrubs the event first, under secret_mu alone, and lets that lock go before taking turn.mu, so
// the two are never held together here. The walk through a large event does not hold up pollers
// either.
void push_event(TurnHandle& turn, json event) {
    {
        std::lock_guard lock(turn.secret_mu);
        if (turn.secret) scrub_value(event, *turn.secret);
    }
    bool wake = false;
    {
        std::lock_guard lock(turn.mu);
        // The number is taken and the event appended under one lock, so the order of the list is
        // the order of seq.
        const auto seq = turn.shared.next_seq++;
        if (event.is_object()) event["seq"] = seq;
        turn.shared.objects.push_back(std::move(event));
        turn.shared.events.push_back(TurnEvent{seq, nullptr, 0, turn.shared.objects.size() - 1});
        wake = turn.some_waiter_ready();
    }
    if (wake) turn.changed.notify_all();
}

// The caller must hold turn.mu. It asks the waiters' own conditions, so a streaming turn wakes
// threads only when one of them has what it waits for. The conditions therefore run on the pushing
// thread as well, under that lock, and must not take it themselves.
bool TurnHandle::some_waiter_ready() const {
    for (const auto* ready : waiting)
        if ((*ready)(phase_wire(shared.phase), shared.events.size())) return true;
    return false;
}

json TurnEvent::to_json(const TurnShared& shared) const {
    // An event either points at an object kept in shared.objects or, when marked kText, at bytes
    // in the text store. Text events become JSON only when somebody reads them. The caller must
    // hold turn.mu, as both stores can grow at any time while the turn runs.
    if (object != kText) return shared.objects[object];
    json event(json::value_t::object);
    auto& members = *event.get_ptr<json::object_t*>();
    members.emplace("seq", seq);
    members.emplace("text", std::string_view(text, text_size));
    members.emplace("type", "text_delta");
    return event;
}

std::vector<json> event_objects(const TurnShared& shared) {
    std::vector<json> out;
    out.reserve(shared.events.size());
    for (const auto& e : shared.events)
        out.push_back(e.to_json(shared));
    return out;
}

// Appends a batch of streamed pieces under a single lock, one event for each piece, and empties
// the batch. The pieces lie end to end in pieces.bytes and sizes says where each one stops, so
// sizes 3 and 2 mean bytes 0 to 2 and 3 to 4.
void push_texts(TurnHandle& turn, PendingTexts& pieces) {
    bool wake = false;
    if (pieces.empty()) return;
    std::optional<std::string> secret;
    {
        std::lock_guard lock(turn.secret_mu);
        secret = turn.secret;
    }
    const std::string_view bytes(pieces.bytes);
    if (secret && std::string_view("text_delta").find(*secret) != std::string_view::npos) {
        // A key that the event's own type would show: the whole object is scrubbed.
        std::size_t at = 0;
        for (const auto size : pieces.sizes) {
            push_event(turn, json{{"text", bytes.substr(at, size)}, {"type", "text_delta"}});
            at += size;
        }
        pieces.clear();
        return;
    }
    // Only a piece that holds the key is written again; the rest go in as read.
    const bool scrub = secret && bytes.find(*secret) != std::string_view::npos;
    {
        std::lock_guard lock(turn.mu);
        auto& shared = turn.shared;
        std::size_t at = 0;
        for (const auto size : pieces.sizes) {
            const auto piece = bytes.substr(at, size);
            at += size;
            const auto kept = scrub && piece.find(*secret) != std::string_view::npos
                                  ? shared.texts.add(scrub_secret(piece, secret))
                                  : shared.texts.add(piece);
            shared.events.push_back(
                TurnEvent{shared.next_seq++, kept.data(), kept.size(), TurnEvent::kText});
        }
        wake = turn.some_waiter_ready();
    }
    // Not before this point, since bytes and every piece taken from it are views into
    // pieces.bytes.
    pieces.clear();
    // After the lock is let go, so a woken waiter does not at once block on it.
    if (wake) turn.changed.notify_all();
}

void set_phase(TurnHandle& turn, Phase next) {
    {
        std::lock_guard lock(turn.mu);
        // Only the first step away from Running counts. A turn that is done or cancelled can
        // therefore not be turned into a failed one by a later call, such as the one from
        // PhaseGuard.
        if (turn.shared.phase != Phase::Running) return;
        turn.shared.phase = next;
        if (!turn.some_waiter_ready()) return;
    }
    turn.changed.notify_all();
}

Phase phase(TurnHandle& turn) {
    std::lock_guard lock(turn.mu);
    return turn.shared.phase;
}

// Ends a turn whose body left without setting a phase, by an exception or an early return. Without
// it the turn would count as running for good and send would refuse every later message. The event
// goes in before the phase changes, so a reader that sees "failed" also finds the reason in the
// list.
PhaseGuard::~PhaseGuard() {
    if (phase(*turn_) != Phase::Running) return;
    push_event(*turn_,
               json{{"message", "Vantorel's turn ended unexpectedly"}, {"type", "turn_error"}});
    set_phase(*turn_, Phase::Failed);
}

namespace {

// Events and state are read under one lock, so a reply that says "done" holds all events pushed
// before that change.
json poll_object(std::uint64_t id, TurnHandle& turn) {
    std::lock_guard lock(turn.mu);
    json events(json::value_t::array);
    auto& list = *events.get_ptr<json::array_t*>();
    list.reserve(turn.shared.events.size());
    for (const auto& e : turn.shared.events)
        list.push_back(e.to_json(turn.shared));
    return json{
        {"events", std::move(events)}, {"state", phase_wire(turn.shared.phase)}, {"turn_id", id}};
}

// The caller holds the lock of the turns list, and phase takes each turn's own lock inside it.
// Code that holds a turn's lock must not go for the list, or the two could deadlock.
bool any_running(const std::vector<std::pair<std::uint64_t, std::shared_ptr<TurnHandle>>>& turns) {
    for (const auto& [id, turn] : turns)
        if (phase(*turn) == Phase::Running) return true;
    return false;
}

}  // namespace

ThreadStarter default_thread_starter() {
    return [](std::string name,
              std::function<void()> body) -> std::expected<std::thread, std::string> {
        try {
            return std::thread([name = std::move(name), body = std::move(body)] {
                // Linux allows 16 bytes for a thread name including the final null and rejects a
                // longer one outright, hence the cut at 15.
                pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
                body();
            });
        } catch (const std::system_error& e) {
            return std::unexpected(std::string(e.what()));
        }
    };
}

// -- Copilot -------------------------------------------------------------------

Copilot::Copilot(std::shared_ptr<HostCell> host, ToolDispatch dispatch, CopilotSeams seams)
    : host_(std::move(host)),
      dispatch_(std::move(dispatch)),
      seams_(std::move(seams)),
      history_(std::make_shared<History>()) {}

Copilot::~Copilot() {
    // Both flags are set before the join, so that the running turn can notice and stop. The join
    // cannot be left out: the thread's body holds a reference to shutdown_, which dies with this
    // object, and destroying a joinable std::thread ends the process.
    shutdown_.store(true);
    std::thread worker;
    {
        // A poisoned list is still the list; the turns in it must stop.
        std::lock_guard lock(turns_mu_.raw());
        for (auto& [id, turn] : turns_)
            turn->cancelled.store(true);
        worker = std::move(worker_);
    }
    if (worker.joinable()) worker.join();
}

// Starts a turn on its own thread and returns its id at once; the outcome is read through poll or
// wait_turn. The list stays locked from the test for a running turn until the new one is listed
// and started, so two callers at the same time cannot both get through.
std::expected<std::uint64_t, std::string> Copilot::send(const CopilotConfig& config,
                                                        std::string_view text) {
    const auto message = trim(text);
    if (message.empty()) return std::unexpected(std::string("message is empty"));
    if (trim(config.endpoint).empty())
        return std::unexpected(
            std::string("no endpoint configured. Set one in Vantorel's settings."));
    if (trim(config.model).empty())
        return std::unexpected(std::string("no model configured. Set one in Vantorel's settings."));

    PoisonMutex::Guard guard(turns_mu_);
    if (guard.poisoned()) return std::unexpected(std::string("turns lock"));
    if (any_running(turns_))
        return std::unexpected(std::string("Vantorel is already working on a turn"));

    // The last turn has ended; its thread is finishing or gone.
    if (worker_.joinable()) worker_.join();

    auto turn = std::make_shared<TurnHandle>();
    const auto id = next_id_.fetch_add(1);
    turns_.emplace_back(id, turn);

    TurnInput input{config, std::string(message), {}};
    {
        PoisonMutex::Guard hist(history_->mu);
        // The turn works on a copy of the history taken now. If the history is poisoned the turn
        // still starts, only without the earlier conversation.
        if (!hist.poisoned()) input.history = history_->entries;
    }

    // The thread shares ownership of the host, the history and the turn, so dropping the turn from
    // the list does not pull it away from a running body. Only shutdown_ is held by reference,
    // which the destructor covers by joining.
    auto body = [host = host_, dispatch = dispatch_, http = seams_.http, history = history_, turn,
                 input = std::move(input), &shutdown = shutdown_] {
        // Stands outside the try block, so it is destroyed after a handler has run and still marks
        // the turn as failed when the exception itself was swallowed.
        PhaseGuard phase_guard(turn);
        try {
            run_turn(host, dispatch, http, history, *turn, input, shutdown);
        } catch (const std::exception& e) {
            // The key never reaches a log in the clear.
            const auto line = fmt::format("Vantorel turn failed: {}\n",
                                          scrub_secret(e.what(), input.config.api_key));
            std::fputs(line.c_str(), stderr);
        } catch (...) {
            std::fputs("Vantorel turn failed\n", stderr);
        }
    };
    auto started = seams_.start_thread(std::string(kTurnThreadName), std::move(body));
    if (!started) {
        // The id stays spent; the turn must not stay running and block every send.
        std::erase_if(turns_, [&](const auto& entry) { return entry.first == id; });
        return std::unexpected(fmt::format("could not start Vantorel thread: {}", started.error()));
    }
    worker_ = std::move(*started);
    // New turns go in at the back, so the front is the oldest. This runs only after a successful
    // start, so a failed one costs no remembered turn. An id dropped here is unknown to poll,
    // cancel and wait_turn from then on, while callers already holding the turn keep it alive.
    while (turns_.size() > kMaxTurns)
        turns_.erase(turns_.begin());
    return id;
}

// Hands out shared ownership, so callers can use the turn after the list lock is released, even if
// a later send drops it.
std::shared_ptr<TurnHandle> Copilot::find(std::uint64_t turn_id) {
    PoisonMutex::Guard guard(turns_mu_);
    if (guard.poisoned()) return nullptr;
    for (const auto& [id, turn] : turns_)
        if (id == turn_id) return turn;
    return nullptr;
}

std::optional<json> Copilot::poll(std::uint64_t turn_id) {
    auto turn = find(turn_id);
    if (!turn) return std::nullopt;
    return poll_object(turn_id, *turn);
}

bool Copilot::cancel(std::uint64_t turn_id) {
    // Cancelling must work even on a poisoned list: a running turn would
    // otherwise be out of reach.
    std::lock_guard lock(turns_mu_.raw());
    for (const auto& [id, turn] : turns_) {
        if (id == turn_id) {
            // Only raises a flag and does not wait. The phase changes later, on the turn's own
            // thread. A remembered turn that has already ended also gives true, with no effect on
            // its phase.
            turn->cancelled.store(true);
            return true;
        }
    }
    return false;
}

std::expected<void, std::string> Copilot::reset_history() {
    PoisonMutex::Guard guard(turns_mu_);
    if (guard.poisoned()) return std::unexpected(std::string("turns lock"));
    if (any_running(turns_))
        return std::unexpected(std::string("cannot clear while a turn is running"));
    // Taken while the list lock is held, in the same order as in send. Holding both means no new
    // turn can copy the history between the running test and the clear.
    PoisonMutex::Guard hist(history_->mu);
    if (hist.poisoned()) return std::unexpected(std::string("history lock"));
    history_->entries.clear();
    return {};
}

// Blocks without a time limit until ready accepts the phase and the event count, and returns false
// only when the turn cannot be found. The condition must depend on those two values alone: a
// change elsewhere wakes nobody.
bool Copilot::wait_turn(std::uint64_t turn_id,
                        const std::function<bool(std::string_view, std::size_t)>& ready) {
    auto turn = find(turn_id);
    if (!turn) return false;
    std::unique_lock lock(turn->mu);
    // Listed while this call waits, however it leaves (the lock is held again then).
    struct Listed {
        std::vector<const TurnReady*>& list;
        const TurnReady* ready;
        ~Listed() { list.erase(std::find(list.begin(), list.end(), ready)); }
    } listed{turn->waiting, &ready};
    // Listed under the lock that wait gives up only when it goes to sleep, so no event can slip in
    // between the first check and the sleep. As listed is declared after lock, it is destroyed
    // first and takes the pointer out while the lock is still held.
    listed.list.push_back(&ready);
    turn->changed.wait(
        lock, [&] { return ready(phase_wire(turn->shared.phase), turn->shared.events.size()); });
    return true;
}

std::unique_ptr<Assistant> make_assistant(const std::shared_ptr<HostCell>& host,
                                          ToolDispatch dispatch, CopilotSeams seams) {
    return std::make_unique<Copilot>(host, std::move(dispatch), std::move(seams));
}

}  // namespace velkor::agent_surface::copilot

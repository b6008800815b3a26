// The model exchange of one turn: the requests, the streamed or whole
// replies, the tool calls they ask for, and the outcome of the turn.
#include <locale.h>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "assistant/copilot_internal.hpp"
#include "landing/text_util.hpp"
#include "velkor/timeline_core/json_read.hpp"

namespace velkor::agent_surface::copilot {

using nlohmann::json;

namespace {

// The tool-call indices a stream may use; anything above is ignored.
constexpr std::int64_t kMaxCallIndex = 63;

// An optional object member of the given type, else null.
const json* member(const json& obj, std::string_view key) {
    // The member is returned whatever its JSON type, so callers check that themselves. The pointer
    // leads into `obj` and lasts no longer than it does.
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// Null when "choices" is missing, not an array or empty, or when the member of its first element
// is not an object. Further choices are never looked at.
const json* first_choice_member(const json& doc, std::string_view key) {
    const json* choices = member(doc, "choices");
    if (!choices || !choices->is_array() || choices->empty()) return nullptr;
    const json* m = member((*choices)[0], key);
    return m && m->is_object() ? m : nullptr;
}

// Without a turn there is nobody to tell, and the text goes only into the reply.
void push_text(TurnHandle* turn, const std::string& piece) {
    if (turn) push_event(*turn, json{{"text", piece}, {"type", "text_delta"}});
}

// What one stream line's JSON says of choices[0].delta, read as the text is
// parsed, without building its tree: a stream of 50,000 pieces would
// otherwise build and free 50,000 documents. The reading is that of the whole
// document: a member the text repeats counts with its last value, and a line
// that is not JSON, or nests past the engine's limit, says nothing.
class DeltaSax {
  public:
    // One element of "tool_calls" in one line. The optionals keep "not sent" apart from "sent
    // empty", since a call usually arrives spread over many lines and most of them carry only a
    // fragment of the arguments.
    struct Piece {
        std::int64_t index = 0;
        bool ignored = false;  // an index above the last one a stream may use
        std::optional<std::string> id;
        bool function = false;
        std::optional<std::string> name;
        std::optional<std::string> arguments;
    };
    // `content` is the reader's buffer, kept from line to line; what it
    // holds counts only while `has_content`.
    explicit DeltaSax(std::string& content_buffer) : content(content_buffer) {}

    // Set only when "delta" is an object; a line without it is dropped by the caller even if it
    // parsed.
    bool delta = false;
    std::string& content;
    bool has_content = false;
    bool calls = false;
    std::vector<Piece> pieces;

    // Scalars of no interest still go through value(), because that call also counts the element
    // in its array. Without it a null at the head of "choices" would let the second element pass
    // for the first.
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
    // Index 63 is kept and 64 marks the piece as ignored. That bounds the call list, which the
    // stream reader grows to index + 1.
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
    // A fractional index such as 2.0 comes here and is not taken, so the piece keeps the 0 that
    // key() gave it.
    bool number_float(double v) {
        value();
        return std::isfinite(v);
    }
    // `v` may point into the scratch buffer, which the next escaped string overwrites, so whatever
    // is kept is copied here.
    bool string(std::string_view v) {
        switch (value()) {
            case Slot::Content:
                content.assign(v);
                has_content = true;
                break;
            case Slot::Id:
                piece().id = std::string(v);
                break;
            case Slot::Name:
                piece().name = std::string(v);
                break;
            case Slot::Arguments:
                piece().arguments = std::string(v);
                break;
            default:
                break;
        }
        return true;
    }

    // Turns what the value is into the role of the container now opening. A known member with the
    // wrong type, such as an array for "delta", gets Role::Other, and nothing beneath it is read.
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
                // Marks that the list is really an array; with "tool_calls": null it stays false
                // and the pieces are not looked at.
                calls = true;
                role = Role::ToolCalls;
                break;
            default:
                break;
        }
        return open(role);
    }
    bool end_object() {
        --depth_;
        return true;
    }
    bool end_array() {
        --depth_;
        return true;
    }

    bool key(std::string_view k) {
        // A key arrives only inside an open object, so there is always a frame to index here.
        Frame& top = stack_[depth_ - 1];
        // Cleared first, so that the value of an unknown member is not taken for that of the
        // member before it.
        top.key = Slot::Other;
        // A repeated member replaces what the earlier one said.
        switch (top.role) {
            case Role::Root:
                if (k == "choices") {
                    top.key = Slot::Choices;
                    // Everything below "choices" goes, since a second "choices" replaces the whole
                    // tree under the first one.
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
                    has_content = false;
                } else if (k == "tool_calls") {
                    top.key = Slot::ToolCalls;
                    calls = false;
                    pieces.clear();
                }
                break;
            case Role::Piece:
                if (k == "index") {
                    top.key = Slot::Index;
                    // Back to the defaults before the value is seen, so a repeated "index" whose
                    // last value is a string counts as 0 rather than as the earlier number.
                    piece().index = 0;
                    piece().ignored = false;
                } else if (k == "id") {
                    top.key = Slot::Id;
                    piece().id.reset();
                } else if (k == "function") {
                    top.key = Slot::Function;
                    // The name and the arguments belong to the function object, so a repeated
                    // "function" drops them with it.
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

  private:
    // What an open container is. Other marks a subtree of no interest, and whatever opens inside
    // it is Other too.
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
    // What a single value is, by its key or its place in an array; the handlers above switch on
    // this.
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
    // Trivial, so that the stack below costs nothing until a level opens.
    struct Frame {
        Role role;
        Slot key;               // what the value of the current member is
        std::size_t elements;   // values seen so far in an array
    };

    // What the value that begins now is; counts it in its array.
    Slot value() {
        // Called exactly once per value, before any frame is opened for it. For
        // {"choices":[{"delta":{"content":"hi"}}]} the successive answers are Root, Choices,
        // Choice0, Delta and Content, and the last one makes string() keep "hi".
        if (depth_ == 0) return Slot::Root;
        Frame& top = stack_[depth_ - 1];
        switch (top.role) {
            case Role::Choices:
                // The post-increment makes only element 0 the choice that is read; later ones are
                // parsed for syntax and otherwise skipped.
                return top.elements++ == 0 ? Slot::Choice0 : Slot::Other;
            case Role::ToolCalls:
                ++top.elements;
                // Every element adds a piece, an object or not, so piece() means the element being
                // read for as long as its members arrive.
                pieces.emplace_back();
                return Slot::Piece;
            case Role::Other:
                return Slot::Other;
            default:
                return top.key;
        }
    }
    bool open(Role role) {
        // Returning false makes the reader refuse the whole line, and it also keeps the write
        // below inside the fixed stack.
        if (depth_ >= timeline_core::kMaxJsonDepth) return false;
        stack_[depth_++] = Frame{role, Slot::Other, 0};
        return true;
    }
    // Valid only under "tool_calls", where value() has already appended an element.
    Piece& piece() { return pieces.back(); }
    // The content buffer keeps its old bytes; clearing the flag is enough, because the flag
    // decides whether they count.
    void forget_delta() {
        delta = false;
        has_content = false;
        calls = false;
        pieces.clear();
    }

    // Bounded by the limit, so a line costs no allocation for it; left
    // uninitialised (2 KiB cleared for every line was a third of a long
    // stream's reading): a level is written when it opens, before any read.
    std::array<Frame, timeline_core::kMaxJsonDepth> stack_;
    std::size_t depth_ = 0;
};

// A strict JSON reader (RFC 8259, as nlohmann reads it: a leading UTF-8 byte
// order mark skipped, UTF-8 checked, surrogate escapes paired, integers kept
// as integers while they fit 64 bits, non-finite numbers refused) that hands
// its events to a SAX handler. nlohmann's own lexer copies every byte it
// reads into a token buffer, which made it the cost of a long stream; this
// one runs over plain text in a tight loop and hands a string without
// escapes on as a view of the text itself. The stream reader's fuzz target
// holds it to the engine's reader line by line.
template <class Sax>
class FastJson {
  public:
    // `scratch` holds the decoded text of a string with escapes.
    FastJson(std::string_view text, Sax& sax, std::string& scratch)
        : p_(text.data()), end_(p_ + text.size()), sax_(sax), buf_(scratch) {}

    // A loop over a small state, not a recursion, so deep nesting costs no call stack. True means
    // that the whole text was one JSON value. The handler may have received events before a false,
    // so its findings count only after a true.
    bool run() {
        if (end_ - p_ >= 3 && std::string_view(p_, 3) == "\xEF\xBB\xBF") p_ += 3;
        // Containers open, true for an object; the handler refuses nesting
        // past the limit before this fills.
        // Written as each opens, so not cleared for every line.
        std::array<bool, timeline_core::kMaxJsonDepth + 1> open_at;
        std::size_t depth = 0;
        // Gives the uncleared array and its count the few stack operations used below. back()
        // needs at least one open container.
        struct Open {
            std::array<bool, timeline_core::kMaxJsonDepth + 1>& at;
            std::size_t& n;
            bool empty() const { return n == 0; }
            bool back() const { return at[n - 1]; }
            void pop_back() { --n; }
            bool push_back(bool object) {
                if (n == at.size()) return false;
                at[n++] = object;
                return true;
            }
        } open{open_at, depth};
        // The "OrClose" states exist only right after an opening bracket. After a comma the state
        // is plain Key or Value, which is how [1,] and {"a":1,} are refused while [] and {} pass.
        enum class Want { Value, ValueOrClose, Key, KeyOrClose, AfterValue };
        Want want = Want::Value;
        while (true) {
            skip_space();
            if (want == Want::AfterValue) {
                // With nothing open the top-level value is complete, and since space was skipped
                // just above, any byte left over is an error.
                if (open.empty()) return p_ == end_;
                if (p_ == end_) return false;
                const char c = *p_++;
                if (c == ',') {
                    want = open.back() ? Want::Key : Want::Value;
                } else if (c == (open.back() ? '}' : ']')) {
                    // Read before the pop, since afterwards back() would describe the enclosing
                    // container.
                    const bool object = open.back();
                    open.pop_back();
                    if (!(object ? sax_.end_object() : sax_.end_array())) return false;
                } else {
                    return false;
                }
                continue;
            }
            if (p_ == end_) return false;
            if (want == Want::Key || want == Want::KeyOrClose) {
                if (want == Want::KeyOrClose && *p_ == '}') {
                    ++p_;
                    open.pop_back();
                    if (!sax_.end_object()) return false;
                    want = Want::AfterValue;
                    continue;
                }
                if (*p_ != '"') return false;
                ++p_;
                // The key is handed on at once, because `str_` changes with the next string.
                if (!string() || !sax_.key(str_)) return false;
                skip_space();
                if (p_ == end_ || *p_ != ':') return false;
                ++p_;
                want = Want::Value;
                continue;
            }
            if (want == Want::ValueOrClose && *p_ == ']') {
                ++p_;
                open.pop_back();
                if (!sax_.end_array()) return false;
                want = Want::AfterValue;
                continue;
            }
            const char c = *p_;
            // Right for scalars, which leave it alone; an opening bracket overrides it in its
            // case.
            want = Want::AfterValue;
            switch (c) {
                case '{':
                    ++p_;
                    // The largest size_t is nlohmann's SAX convention for a container whose size
                    // is not known in advance.
                    if (!sax_.start_object(static_cast<std::size_t>(-1))) return false;
                    if (!open.push_back(true)) return false;
                    want = Want::KeyOrClose;
                    break;
                case '[':
                    ++p_;
                    if (!sax_.start_array(static_cast<std::size_t>(-1))) return false;
                    if (!open.push_back(false)) return false;
                    want = Want::ValueOrClose;
                    break;
                case '"':
                    ++p_;
                    if (!string() || !sax_.string(str_)) return false;
                    break;
                case 't':
                    if (!word("true") || !sax_.boolean(true)) return false;
                    break;
                case 'f':
                    if (!word("false") || !sax_.boolean(false)) return false;
                    break;
                case 'n':
                    if (!word("null") || !sax_.null()) return false;
                    break;
                default:
                    if (!number()) return false;
                    break;
            }
        }
    }

  private:
    void skip_space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r'))
            ++p_;
    }

    // What follows the word is not checked here: for "truex" it succeeds, and the main loop then
    // refuses the x, which is no comma, bracket or end.
    bool word(std::string_view w) {
        if (static_cast<std::size_t>(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w)
            return false;
        p_ += w.size();
        return true;
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // Four hex digits after "\u", else -1.
    long code_unit() {
        // Reads "00e9" as 0, 0, 14 and then 14 * 16 + 9 = 233. The position moves only when all
        // four digits are valid.
        if (end_ - p_ < 4) return -1;
        long v = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hex(p_[i]);
            if (h < 0) return -1;
            v = v * 16 + h;
        }
        p_ += 4;
        return v;
    }
    // Splits a code point into one to four bytes of six payload bits after the lead byte. U+00E9
    // gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9. Surrogates must not come here; the escape
    // reader pairs or refuses them first.
    void put_utf8(char32_t cp) {
        if (cp < 0x80) {
            buf_ += static_cast<char>(cp);
        } else if (cp < 0x800) {
            buf_ += static_cast<char>(0xC0 | (cp >> 6));
            buf_ += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            buf_ += static_cast<char>(0xE0 | (cp >> 12));
            buf_ += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            buf_ += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            buf_ += static_cast<char>(0xF0 | (cp >> 18));
            buf_ += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            buf_ += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            buf_ += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // How many of the eight bytes at `p` come before the first that needs a
    // second look in a string (a control byte, a quote, a backslash or a byte
    // past ASCII), 8 when none does: the text of a long stream is read a word
    // at a time rather than a byte.
    static unsigned plain_run8(const char* p) {
        // Multiplying `ones` by a byte value repeats that value in all eight bytes, so a single
        // operation tests eight characters.
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t high = 0x8080808080808080ULL;
        std::uint64_t v = 0;
        // Copied rather than read through a cast pointer, because `p` may have any alignment. The
        // caller must make sure that eight bytes are there.
        std::memcpy(&v, p, sizeof v);
        // A byte below n (n at most 0x80) sets its high bit here. A borrow can
        // mark a byte after a marked one, never one before: the lowest mark is
        // the first such byte (the word is read little-end first).
        const auto below = [&](std::uint64_t x, std::uint64_t n) {
            return (x - ones * n) & ~x & high;
        };
        // The XOR turns each byte equal to the quote or the backslash into zero, and "below 1"
        // then finds the zeros. Together with the high bits and the control bytes that covers
        // whatever plain() refuses.
        const std::uint64_t special = (v & high) | below(v, 0x20) |
                                      below(v ^ (ones * '"'), 1) | below(v ^ (ones * '\\'), 1);
        // A mark sits in the top bit of its byte. With a quote as the third byte the lowest mark
        // is bit 23, and 23 / 8 = 2 plain bytes come before it.
        return special == 0 ? 8u : static_cast<unsigned>(std::countr_zero(special)) / 8;
    }
    static_assert(std::endian::native == std::endian::little);
    // Past the plain bytes at `p_`, a word at a time while eight remain.
    void skip_plain() {
        // A run shorter than eight means that `p_` already stands on the byte needing a look, so
        // the bytewise loop is left for the last seven bytes or fewer.
        while (end_ - p_ >= 8) {
            const auto run = plain_run8(p_);
            p_ += run;
            if (run < 8) return;
        }
        while (p_ != end_ && plain(static_cast<unsigned char>(*p_)))
            ++p_;
    }

    // Must accept the same bytes as plain_run8(), or the end of a text would be read by other
    // rules than its middle.
    static bool plain(unsigned char c) { return c >= 0x20 && c != '"' && c != '\\' && c < 0x80; }

    // The rest of a string after its opening quote, as `str_`: a view of the
    // text while no escape comes, else decoded into `buf_`.
    bool string() {
        const char* start = p_;
        while (true) {
            skip_plain();
            if (p_ == end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                str_ = std::string_view(start, static_cast<std::size_t>(p_ - start));
                ++p_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') break;
            // Checks one multi-byte character and steps over it whole; zero means malformed UTF-8,
            // which refuses the text.
            const auto len = text::utf8_sequence_length(std::string_view(p_, end_ - p_), 0);
            if (len == 0) return false;
            p_ += len;
        }
        // Takes over the raw text before the first backslash. `p_` still points at that backslash,
        // where unescaped() goes on.
        buf_.assign(start, p_);
        if (!unescaped()) return false;
        // This view lasts only until the next string with an escape reuses the buffer.
        str_ = buf_;
        return true;
    }

    // The rest of a string from its first escape on, appended to `buf_`.
    bool unescaped() {
        // Each round copies a plain run and then handles the single thing that stopped it: the
        // closing quote, a multi-byte character or an escape.
        while (true) {
            const char* run = p_;
            skip_plain();
            buf_.append(run, p_);
            if (p_ == end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20) return false;
            if (c >= 0x80) {
                const auto len = text::utf8_sequence_length(std::string_view(p_, end_ - p_), 0);
                if (len == 0) return false;
                buf_.append(p_, len);
                p_ += len;
                continue;
            }
            // An escape.
            if (++p_ == end_) return false;
            switch (*p_++) {
                case '"':
                    buf_ += '"';
                    break;
                case '\\':
                    buf_ += '\\';
                    break;
                case '/':
                    buf_ += '/';
                    break;
                case 'b':
                    buf_ += '\b';
                    break;
                case 'f':
                    buf_ += '\f';
                    break;
                case 'n':
                    buf_ += '\n';
                    break;
                case 'r':
                    buf_ += '\r';
                    break;
                case 't':
                    buf_ += '\t';
                    break;
                case 'u': {
                    const long u = code_unit();
                    if (u < 0) return false;
                    // A low surrogate with no high one before it encodes no character.
                    if (u >= 0xDC00 && u <= 0xDFFF) return false;
                    if (u >= 0xD800 && u <= 0xDBFF) {
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                        p_ += 2;
                        const long low = code_unit();
                        // Also catches the -1 of four bad hex digits, which lies below the range.
                        if (low < 0xDC00 || low > 0xDFFF) return false;
                        // Each half carries ten bits. For D83D and DE00 this is 0x10000 + (0x3D <<
                        // 10) + 0x200 = 0x1F600.
                        put_utf8(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                                 (static_cast<char32_t>(low) - 0xDC00));
                    } else {
                        put_utf8(static_cast<char32_t>(u));
                    }
                    break;
                }
                default:
                    return false;
            }
        }
    }

    // Walks the JSON grammar first and converts afterwards, so forms that the converters would
    // accept, such as "1." or "inf", never reach them.
    bool number() {
        const char* start = p_;
        bool negative = false, integer = true;
        auto digits = [&] {
            const char* d = p_;
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9')
                ++p_;
            return p_ != d;
        };
        if (p_ != end_ && *p_ == '-') {
            negative = true;
            ++p_;
        }
        if (p_ == end_) return false;
        // A leading zero ends the whole part. In "01" the 1 is left over, and the main loop
        // refuses it.
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            digits();
        } else {
            return false;
        }
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            integer = false;
            if (!digits()) return false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            integer = false;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (!digits()) return false;
        }
        if (integer) {
            if (negative) {
                std::int64_t v = 0;
                // Fails for a value outside 64 bits, for example 18446744073709551616, which then
                // goes on to the floating-point path instead of refusing the line.
                const auto [at, ec] = std::from_chars(start, p_, v);
                if (ec == std::errc() && at == p_) return sax_.number_integer(v);
            } else {
                std::uint64_t v = 0;
                const auto [at, ec] = std::from_chars(start, p_, v);
                if (ec == std::errc() && at == p_) return sax_.number_unsigned(v);
            }
        }
        // A fraction, an exponent, or an integer too long for 64 bits.
        static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
        // Copied because strtod_l needs a terminating zero, which a view into the text does not
        // have. The fixed "C" locale keeps the point as decimal separator whatever the process
        // locale is.
        const std::string token(start, p_);
        const double v = strtod_l(token.c_str(), nullptr, c_locale);
        // An overflowing literal such as 1e999 becomes infinity here and refuses the text.
        if (!std::isfinite(v)) return false;
        return sax_.number_float(v);
    }

    const char* p_;
    const char* end_;
    Sax& sax_;
    std::string& buf_;
    std::string_view str_;  // the last string read
};
}  // namespace

// -- replies -------------------------------------------------------------------

StreamReader::StreamReader(TurnHandle* turn) : turn_(turn) {
    // A reader without a turn pushes no events and takes no locks here.
    if (!turn_) return;
    {
        std::lock_guard lock(turn_->secret_mu);
        // With a secret set, the reply collects its own text as it streams. Without one, finish()
        // puts it together from the turn's text events, which saves holding the text twice.
        keeps_text_ = turn_->secret.has_value();
    }
    std::lock_guard lock(turn_->mu);
    // The events of earlier completions in this turn lie before this mark, so finish() must not
    // read them. The reader therefore has to be created before its own reply pushes anything.
    first_event_ = turn_->shared.events.size();
}

void StreamReader::line(std::string_view raw) {
    std::string_view line = raw;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' ||
                             line.back() == '\n' || line.back() == '\f' || line.back() == '\v'))
        line.remove_suffix(1);
    // Only data lines of the event stream matter; blank lines, comments and other fields are
    // passed over.
    if (!line.starts_with("data:")) return;
    const auto data = trim(line.substr(5));
    if (data.empty() || data == "[DONE]") return;
    DeltaSax sax(content_);
    bool parsed = false;
    try {
        parsed = FastJson<DeltaSax>(data, sax, scratch_).run();
    } catch (const std::bad_alloc&) {
        // Running out of memory on a line is treated like a line that is not JSON, so the stream
        // goes on.
        parsed = false;
    }
    // Nothing has touched the reply yet, so a line that breaks off halfway leaves no partial call
    // behind.
    if (!parsed || !sax.delta) return;

    if (sax.calls) {
        for (auto& piece : sax.pieces) {
            if (piece.ignored) continue;
            auto& list = reply_.calls;
            const auto index = static_cast<std::size_t>(piece.index);
            // Indices may arrive out of order or with gaps. A first piece for index 2 makes three
            // entries, and those that never get a name are removed in finish().
            if (list.size() <= index) list.resize(index + 1);
            auto& call = list[index];
            // An id replaces the earlier one, while name and arguments are appended: the fragments
            // {"a": and 1} join into {"a":1}.
            if (piece.id) call.id = std::move(*piece.id);
            if (piece.function) {
                if (piece.name) call.name += *piece.name;
                if (piece.arguments) call.arguments += *piece.arguments;
            }
        }
    }
    // The flag is needed as well, since the buffer may still hold the text of an earlier line.
    if (sax.has_content && !content_.empty()) {
        if (keeps_text_) reply_.text += content_;
        if (turn_) pending_.add(content_);
    }
}

void StreamReader::flush() {
    // Sends the text gathered since the last flush; the sink calls this once per block of received
    // bytes rather than once per line.
    if (turn_) push_texts(*turn_, pending_);
    pending_.clear();
}

ModelReply StreamReader::finish() {
    // Must come first, because the text may be read back from the events below and the pending
    // pieces have to be among them.
    flush();
    if (!keeps_text_) {
        // This branch reads the turn, so it is only for a reader that has one.
        std::lock_guard lock(turn_->mu);
        const auto& events = turn_->shared.events;
        // The first pass adds up the sizes, so the second appends into a string reserved once.
        std::size_t size = 0;
        for (std::size_t i = first_event_; i < events.size(); ++i)
            if (events[i].object == TurnEvent::kText) size += events[i].text_size;
        reply_.text.reserve(size);
        for (std::size_t i = first_event_; i < events.size(); ++i)
            if (events[i].object == TurnEvent::kText)
                reply_.text.append(events[i].text, events[i].text_size);
    }
    auto& calls = reply_.calls;
    // Ids are filled in before the nameless entries go, so the number is the index used in the
    // stream: with calls at 0 and 2 and a gap at 1, they become call_0 and call_2.
    for (std::size_t p = 0; p < calls.size(); ++p)
        if (calls[p].id.empty()) calls[p].id = fmt::format("call_{}", p);
    std::erase_if(calls, [](const PendingCall& c) { return c.name.empty(); });
    // Moves the reply out, so finish() is called once, at the end.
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
    // Valid JSON without a message is an empty reply, not an error, and an empty reply without
    // calls ends the turn as done.
    if (!message) return reply;
    if (const json* content = member(*message, "content"); content && content->is_string())
        reply.text = content->get<std::string>();
    if (!reply.text.empty()) push_text(turn, reply.text);
    if (const json* calls = member(*message, "tool_calls"); calls && calls->is_array()) {
        for (std::size_t p = 0; p < calls->size(); ++p) {
            const json& el = (*calls)[p];
            const json* fn = member(el, "function");
            // An element without a function object or a string name cannot be run, so it is
            // dropped rather than failing the reply.
            if (!fn || !fn->is_object()) continue;
            const json* name = member(*fn, "name");
            if (!name || !name->is_string()) continue;
            PendingCall call;
            const json* id = member(el, "id");
            // The fallback id counts positions in the received array, dropped elements included,
            // so ids made this way do not repeat within a reply.
            call.id = id && id->is_string() ? id->get<std::string>() : fmt::format("call_{}", p);
            call.name = name->get<std::string>();
            const json* args = member(*fn, "arguments");
            // Missing arguments, or arguments that are not a string, become an empty object in
            // text form.
            call.arguments = args && args->is_string() ? args->get<std::string>() : "{}";
            reply.calls.push_back(std::move(call));
        }
    }
    return reply;
}

std::string completions_url(std::string_view endpoint) {
    auto base = trim(endpoint);
    // Slashes go before the suffix test, so an endpoint ending in /v1/ gets the path appended
    // once, and one already ending in /chat/completions/ is kept, less its last slash.
    while (!base.empty() && base.back() == '/')
        base.remove_suffix(1);
    if (base.ends_with("/chat/completions")) return std::string(base);
    return fmt::format("{}/chat/completions", base);
}

bool is_json_content_type(const std::optional<std::string>& value) {
    if (!value) return false;
    // A value with a control or non-ASCII byte is not accepted as a header text. Parameters after
    // the type do no harm: "application/json; charset=utf-8" counts as JSON.
    for (const unsigned char c : *value)
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
    return value->starts_with("application/json");
}

// -- one request -------------------------------------------------------------

namespace {

// How one request ended. `reply` has meaning only for Reply and `error` only for Error.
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
        // The status is tested before the content type, so an error with a JSON body is reported
        // as an error and not parsed as a completion. A success that is not JSON is read as a
        // stream.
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
        // Runs even when a cancel has just stopped the feed, so text already read still reaches
        // the turn's events.
        stream_.flush();
        return more;
    }

    // After the body ended (or broke off with `read_error`).
    Outcome finish(const std::optional<std::string>& read_error) {
        Outcome out;
        // A cancel outranks any error that the broken-off transfer may have caused.
        if (cancelled_) return cancelled();
        switch (mode_) {
            case Mode::Error: {
                // If the body broke off, the status is still reported, with the body left empty.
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
                // Tested ahead of the read error, so that the message names the overlong line.
                if (lines_.overflowed()) return error(overlong_line_text());
                if (read_error) return error(fmt::format("stream read failed: {}", *read_error));
                // The last line may come without a line break, and it gets the same cancel check
                // as the others.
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

    // False tells the feeding side to stop; the flag is what later tells this stop from a failure.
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
    // A fresh sink for each request, so the reader's event mark falls at the start of this reply.
    ReplySink sink(turn);
    auto sent = client.post(request, sink, &shutdown);
    if (sent) return sink.finish(std::nullopt);
    switch (sent.error().stage) {
        case HttpFailure::Stage::Aborted: {
            Outcome out;
            // The sink may have stopped the transfer itself over a long line, and that is an error
            // even if a cancel arrives at the same moment. Only then does an abort count as
            // cancelled, by the turn or by shutdown.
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
            // The response had begun, so the sink decides by its mode what the break means.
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
    // Left out when empty, as a message may consist of tool calls alone.
    if (!reply.text.empty()) msg["content"] = reply.text;
    return msg;
}

}  // namespace

void run_turn(const std::shared_ptr<HostCell>& host, const ToolDispatch& dispatch,
              const HttpClientFactory& http, const std::shared_ptr<History>& history,
              TurnHandle& turn, const TurnInput& input, const std::atomic<bool>& shutdown) {
    // One pass of the loop below is one request to the model. Its tool calls are run, their
    // results join the conversation and the next request sends all of it again, until a reply asks
    // for no tool, the turn is cancelled, something fails or the limit is reached.
    const auto& config = input.config;
    std::optional<std::string> secret;
    // Only a key longer than five characters counts as the secret to scrub from texts; the header
    // further down is sent for any key that is not empty.
    if (config.api_key && config.api_key->size() > 5) secret = config.api_key;
    {
        // Has to be stored before the first request, because each stream reader looks at it once,
        // when it is created.
        std::lock_guard lock(turn.secret_mu);
        turn.secret = secret;
    }

    auto fail = [&](const std::string& text) {
        // The message is pushed before the phase changes, so whoever sees Failed can already find
        // the reason. It is scrubbed because an endpoint's error body may repeat the key.
        push_event(turn, json{{"message", scrub_secret(text, secret)}, {"type", "turn_error"}});
        set_phase(turn, Phase::Failed);
    };

    auto client = http(HttpClientOptions{});
    if (!client) return fail(fmt::format("http client: {}", client.error()));

    std::string system_prompt(builtin_system_prompt());
    // An override of blanks alone is ignored; any other is used exactly as given, untrimmed.
    if (config.system_prompt_override && !trim(*config.system_prompt_override).empty())
        system_prompt = *config.system_prompt_override;

    json messages = json::array();
    messages.push_back(json{{"content", system_prompt}, {"role", "system"}});
    for (const auto& entry : input.history)
        messages.push_back(entry);
    messages.push_back(json{{"content", input.text}, {"role", "user"}});
    // The registry is fixed for the process: its tool list is written once.
    static const std::string tools_text = compact(function_tools());
    // Counts over the whole turn, not per completion, and is handed to each tool execution.
    int tool_calls = 0;

    // Built once, as only the body changes from one completion to the next.
    HttpRequest request;
    request.url = completions_url(config.endpoint);
    request.headers.emplace_back("Content-Type", "application/json");
    if (config.api_key && !config.api_key->empty())
        request.headers.emplace_back("Authorization", "Bearer " + *config.api_key);

    for (int completion = 1;; ++completion) {
        if (turn.cancelled.load()) return set_phase(turn, Phase::Cancelled);
        // The four members in their written order, the tools as written once.
        request.body = fmt::format(R"({{"messages":{},"model":{},"stream":true,"tools":{}}})",
                                   compact(messages), compact(json(config.model)), tools_text);
        auto outcome = complete_once(**client, request, turn, shutdown);
        if (outcome.kind == Outcome::Kind::Cancelled) return set_phase(turn, Phase::Cancelled);
        if (outcome.kind == Outcome::Kind::Error) return fail(outcome.error);

        auto& reply = outcome.reply;
        if (reply.calls.empty()) {
            {
                // History grows only when a turn finishes, by the question and the final answer.
                // Tool messages stay out, and a failed or cancelled turn leaves nothing behind.
                PoisonMutex::Guard guard(history->mu);
                // A poisoned history is left as it is, and the turn still ends as done.
                if (!guard.poisoned()) {
                    auto& entries = history->entries;
                    entries.push_back(json{{"content", input.text}, {"role", "user"}});
                    entries.push_back(
                        json{{"content", std::move(reply.text)}, {"role", "assistant"}});
                    // Drops from the front, so the oldest entries go first: with the history
                    // exactly full, adding this pair removes the two oldest.
                    if (entries.size() > kMaxHistory)
                        entries.erase(entries.begin(),
                                      entries.begin() + static_cast<std::ptrdiff_t>(entries.size() -
                                                                                    kMaxHistory));
                }
            }
            return set_phase(turn, Phase::Done);
        }

        // Goes in ahead of the results, because each tool message refers by id to a call in the
        // assistant message before it.
        messages.push_back(assistant_message(reply));
        for (const auto& call : reply.calls) {
            // Checked before each call, so a cancel keeps the remaining tools from running but
            // does not undo those that have run.
            if (turn.cancelled.load()) return set_phase(turn, Phase::Cancelled);
            const auto result = execute_tool_call(*host, dispatch, turn, call, tool_calls);
            // The result is scrubbed because this text goes to the model with the next request.
            messages.push_back(json{{"content", scrub_secret(result, secret)},
                                    {"role", "tool"},
                                    {"tool_call_id", call.id}});
        }
        // Checked after the tools have run, so the calls of the last allowed completion still take
        // effect, though their results are not sent.
        if (completion >= kMaxCompletions)
            return fail(fmt::format("model call limit reached ({} completions in one turn)",
                                    kMaxCompletions));
    }
}

}  // namespace velkor::agent_surface::copilot

#include "velkor/backend/partial_line.hpp"

#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
#include <immintrin.h>
#define VELKOR_WIDE_PLAIN_RUN 1
#endif

namespace velkor::backend {

namespace {

#if defined(VELKOR_WIDE_PLAIN_RUN)
// Where bytes that need a closer look are among the 32 at `at`: the quote,
// the backslash, and (signed) everything below the space, so 0x80 and above too.
__attribute__((target("avx2"))) inline __m256i wide_stops(const char* at) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('"')),
                        _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\'))),
        _mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), v));
}

// Skips whole 64-byte steps of plain bytes on processors with 32-byte
// vectors; the caller finds the stop within the step it ends at.
__attribute__((target("avx2"))) const char* wide_plain_steps(const char* p, const char* end) {
    while (end - p >= 64) {
        if (_mm256_movemask_epi8(_mm256_or_si256(wide_stops(p), wide_stops(p + 32)))) break;
        p += 64;
    }
    return p;
}

bool has_wide_vectors() {
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}
#endif

// A single pass over the line that checks what the JSON reader would refuse
// (strict UTF-8, escapes, surrogate pairs, control characters, number
// grammar, nothing after the value) and notes the few members that decide.
// It never builds a value: a piece's text is looked at once, 64 bytes a step
// where nothing in them needs a closer look.
class Scan {
  public:
    explicit Scan(std::string_view s) : p_(s.data()), end_(s.data() + s.size()) {}

    bool partial() {
        ws();
        if (!topObject()) return false;
        ws();
        return p_ == end_;
    }

  private:
    static bool isHex(char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    static unsigned hexValue(char c) {
        if (c <= '9') return unsigned(c - '0');
        if (c >= 'a') return unsigned(c - 'a' + 10);
        return unsigned(c - 'A' + 10);
    }
    static bool continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

    void ws() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }
    bool take(char c) {
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    bool literal(std::string_view word) {
        if (std::size_t(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
            return false;
        p_ += word.size();
        return true;
    }

    // Four hex digits after "\u"; their value in `cp`.
    bool codeUnit(unsigned& cp) {
        if (end_ - p_ < 4) return false;
        cp = 0;
        for (int i = 0; i < 4; ++i) {
            if (!isHex(p_[i])) return false;
            cp = cp * 16 + hexValue(p_[i]);
        }
        p_ += 4;
        return true;
    }

    // One UTF-8 sequence of two to four bytes at `p_` (its lead byte >= 0x80).
    bool utf8() {
        const auto* u = reinterpret_cast<const unsigned char*>(p_);
        const std::size_t left = std::size_t(end_ - p_);
        const unsigned char c = u[0];
        std::size_t n;
        unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
        if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
        } else {
            return false;
        }
        if (left < n || u[1] < lo || u[1] > hi) return false;
        for (std::size_t i = 2; i < n; ++i)
            if (!continuation(u[i])) return false;
        p_ += n;
        return true;
    }

    // Skips bytes that need no closer look: printable ASCII other than the
    // quote and the backslash.
    void plainRun() {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i space = _mm_set1_epi8(0x20);
        // Signed: bytes of 0x80 and above are negative, so below the space too.
        auto stops = [&](const char* at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                _mm_cmplt_epi8(v, space));
        };
        // A local cursor (the member would be stored at every step), 64 bytes
        // a step through a piece's long plain text, then 16 to find the stop.
        const char* p = p_;
#if defined(VELKOR_WIDE_PLAIN_RUN)
        if (has_wide_vectors()) p = wide_plain_steps(p, end_);
#endif
        while (end_ - p >= 64) {
            const __m128i any = _mm_or_si128(_mm_or_si128(stops(p), stops(p + 16)),
                                             _mm_or_si128(stops(p + 32), stops(p + 48)));
            if (_mm_movemask_epi8(any)) break;
            p += 64;
        }
        while (end_ - p >= 16) {
            if (const int mask = _mm_movemask_epi8(stops(p))) {
                p_ = p + __builtin_ctz(unsigned(mask));
                return;
            }
            p += 16;
        }
        p_ = p;
#endif
        while (p_ < end_) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) return;
            ++p_;
        }
    }

    // A string at `p_` (its opening quote). `raw` gets the bytes between the
    // quotes; `escaped` whether any escape was among them.
    bool string(std::string_view& raw, bool& escaped) {
        if (!take('"')) return false;
        const char* begin = p_;
        escaped = false;
        for (;;) {
            plainRun();
            if (p_ == end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                raw = std::string_view(begin, std::size_t(p_ - begin));
                ++p_;
                return true;
            }
            if (c < 0x20) return false;
            if (c >= 0x80) {
                if (!utf8()) return false;
                continue;
            }
            // A backslash.
            escaped = true;
            ++p_;
            if (p_ == end_) return false;
            const char e = *p_++;
            if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' ||
                e == 'r' || e == 't')
                continue;
            if (e != 'u') return false;
            unsigned cp;
            if (!codeUnit(cp)) return false;
            if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low half alone
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (!literal("\\u")) return false;
                unsigned low;
                if (!codeUnit(low) || low < 0xDC00 || low > 0xDFFF) return false;
            }
        }
    }
    bool skipString() {
        std::string_view raw;
        bool escaped;
        return string(raw, escaped);
    }

    // A number the reader takes as it stands: short, with no exponent (any
    // other is left to it).
    bool number() {
        const char* begin = p_;
        take('-');
        if (p_ == end_) return false;
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        } else {
            return false;
        }
        if (take('.')) {
            const char* digits = p_;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
            if (p_ == digits) return false;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) return false;
        return p_ - begin <= 16;
    }

    enum class Kind { string, number, literal, other };
    // A value that holds no other value; `kind` says which.
    bool scalar(Kind& kind) {
        if (p_ == end_) return false;
        const char c = *p_;
        if (c == '"') {
            kind = Kind::string;
            return skipString();
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            kind = Kind::number;
            return number();
        }
        kind = Kind::literal;
        return literal("true") || literal("false") || literal("null");
    }

    // The members of an object, after its opening brace; `member` reads each
    // value given its name (no escapes in it) and says whether to go on.
    template <class F>
    bool members(F&& member) {
        ws();
        if (take('}')) return true;
        for (;;) {
            ws();
            std::string_view name;
            bool escaped;
            if (!string(name, escaped) || escaped) return false;
            ws();
            if (!take(':')) return false;
            ws();
            if (!member(name)) return false;
            ws();
            if (take('}')) return true;
            if (!take(',')) return false;
        }
    }

    // Once each: a repeated member would replace the one noted.
    static bool first(bool& seen) { return !std::exchange(seen, true); }

    bool stringNamed(std::string_view& raw) {
        bool escaped;
        return string(raw, escaped) && !escaped;
    }

    bool paramsObject() {
        if (!take('{')) return false;
        bool id = false, stage = false, percent = false, message = false;
        const bool whole = members([&](std::string_view name) {
            Kind kind = Kind::other;
            if (name == "stage") {
                std::string_view value;
                return first(stage) && stringNamed(value) && value == "chat_partial";
            }
            if (!scalar(kind)) return false;
            if (name == "id") return first(id) && kind == Kind::string;
            if (name == "percent") return first(percent) && kind == Kind::number;
            if (name == "message") return first(message) && kind == Kind::string;
            return true;
        });
        return whole && id && stage && percent && message;
    }

    bool topObject() {
        if (!take('{')) return false;
        bool jsonrpc = false, method = false, params = false;
        const bool whole = members([&](std::string_view name) {
            if (name == "params") return first(params) && paramsObject();
            if (name == "method") {
                std::string_view value;
                return first(method) && stringNamed(value) && value == "progress";
            }
            Kind kind = Kind::other;
            if (!scalar(kind)) return false;
            if (name == "jsonrpc") return first(jsonrpc) && kind == Kind::string;
            return true;
        });
        return whole && jsonrpc && method && params;
    }

    const char* p_;
    const char* end_;
};

}  // namespace

bool is_chat_partial_line(std::string_view line) { return Scan(line).partial(); }

}  // namespace velkor::backend

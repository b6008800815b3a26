/*
 * Checks a JSON value against a schema written in a fixed subset of JSON Schema and gathers
 * readable messages about what fails. validate and walk start a descent in walk_node, which sorts
 * a node's keys into a Keywords table, settles oneOf, type, const and enum, then hands the value
 * to the check for its kind; the array and object checks call walk_node again for children.
 * Failures go to a Sink, which either stores text or merely notes the failure so that a trial walk
 * can end early. The descent is recursive up to kMaxDepth, while comparing and printing values use
 * explicit stacks. Compiled patterns outlive a call in a shared cache guarded by a mutex.
 */
#include "velkor/timeline_core/schema.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <compare>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <utility>

#include <re2/re2.h>

namespace velkor::timeline_core::schema {
namespace {

// ---------------------------------------------------------------------------------------
// Keywords. A node's keys are scanned once; each supported keyword's value is remembered
// so that the checks below need no further map look-ups.

enum Kw : std::uint8_t {
    kType,
    kEnum,
    kConst,
    kOneOf,
    kIf,
    kThen,
    kProperties,
    kRequired,
    kAdditionalProperties,
    kPropertyNames,
    kMinProperties,
    kItems,
    kMinItems,
    kMaxItems,
    kUniqueItems,
    kMinLength,
    kPattern,
    kMinimum,
    kMaximum,
    kExclusiveMinimum,
    // This keyword and kDefault are recognised but no check reads them; they are listed so that a
    // schema carrying them is not refused as unsupported.
    kDescription,
    kDefault,
    // Must stay last, since it sizes the slot array. The 22 keywords before it fit the 32-bit
    // `present` mask; more than 32 would shift past its width.
    kKwCount
};

// The keywords a node holds. Only the slots named in `present` are ever read, so the
// array needs no clearing for every node visited.
struct Keywords {
    // Bit k is set when slot[k] holds a pointer, so kEnum (value 1) is bit 1.
    std::uint32_t present = 0;
    // Borrowed pointers into the schema node being walked; the table lives for one walk_node call
    // and owns nothing.
    std::array<const Json*, kKwCount> slot;

    void set(Kw k, const Json* v) {
        slot[k] = v;
        present |= std::uint32_t{1} << k;
    }
    // Null stands for an absent keyword, so callers test the pointer and never touch a slot that
    // was not written.
    const Json* operator[](Kw k) const { return (present >> k) & 1u ? slot[k] : nullptr; }
};

// Equality with a literal of the same length; the fixed size lets the compiler inline it.
template <std::size_t N>
bool same(std::string_view s, const char (&lit)[N]) {
    // N counts the literal's terminating zero, hence N - 1 bytes. The length of s is not checked
    // here: callers must already have switched on its size, or the compare could read past its
    // end.
    return std::memcmp(s.data(), lit, N - 1) == 0;
}

// Called for every key of every schema node visited, so it dispatches on length first.
int keyword_index(std::string_view k) {
    // A literal has to sit under the case for its own length, both to be found and to keep same()
    // within bounds. The result is a Kw value, or -1 for a key walk_node must refuse; a new
    // keyword needs an enum entry as well as a test here.
    switch (k.size()) {
        case 2:
            return same(k, "if") ? kIf : -1;
        case 4:
            if (same(k, "type")) return kType;
            if (same(k, "enum")) return kEnum;
            if (same(k, "then")) return kThen;
            return -1;
        case 5:
            if (same(k, "const")) return kConst;
            if (same(k, "oneOf")) return kOneOf;
            if (same(k, "items")) return kItems;
            return -1;
        case 7:
            if (same(k, "minimum")) return kMinimum;
            if (same(k, "maximum")) return kMaximum;
            if (same(k, "pattern")) return kPattern;
            if (same(k, "default")) return kDefault;
            return -1;
        case 8:
            if (same(k, "required")) return kRequired;
            if (same(k, "minItems")) return kMinItems;
            if (same(k, "maxItems")) return kMaxItems;
            return -1;
        case 9:
            return same(k, "minLength") ? kMinLength : -1;
        case 10:
            return same(k, "properties") ? kProperties : -1;
        case 11:
            if (same(k, "uniqueItems")) return kUniqueItems;
            if (same(k, "description")) return kDescription;
            return -1;
        case 13:
            if (same(k, "propertyNames")) return kPropertyNames;
            if (same(k, "minProperties")) return kMinProperties;
            return -1;
        case 16:
            return same(k, "exclusiveMinimum") ? kExclusiveMinimum : -1;
        case 20:
            return same(k, "additionalProperties") ? kAdditionalProperties : -1;
        default:
            return -1;
    }
}

// ---------------------------------------------------------------------------------------
// Rendering helpers.

void append_quoted(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (char ch : s) {
        // Plain char may be signed, in which case a UTF-8 byte such as 0xC3 would be negative and
        // pass for a control character in the test below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0xF]);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

std::string quote_text(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    append_quoted(out, s);
    return out;
}

// Shortest digits that read back as the same double, written out in plain decimal.
std::string plain_decimal(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    // The longest shortest-form scientific double takes about 24 characters, so 64 leave room and
    // the conversion's error code needs no check.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    std::string out;
    if (!sci.empty() && sci.front() == '-') {
        out.push_back('-');
        sci.remove_prefix(1);
    }
    const auto epos = sci.find('e');
    // Digits without the point: 1.25e-03 leaves "125", and the exponent -3 is parsed separately to
    // place the point again.
    std::string digits;
    for (char c : sci.substr(0, epos)) {
        if (c != '.') digits.push_back(c);
    }
    int exp = 0;
    std::string_view es = sci.substr(epos + 1);
    // from_chars does not accept a leading plus sign, so "+03" would leave exp at 0.
    if (!es.empty() && es.front() == '+') es.remove_prefix(1);
    std::from_chars(es.data(), es.data() + es.size(), exp);
    // For 1.5e+03 the digits are "15" and point is 4; for 1.25e-03 point is -2.
    const long point = static_cast<long>(exp) + 1;  // digits before the decimal point
    const long n = static_cast<long>(digits.size());
    // The value is whole: pad with zeros and write no fraction. 1.5e+03 has point 4 and n 2,
    // giving "15" plus "00", or 1500; likewise 3.0 is written as 3.
    if (point >= n) {
        out += digits;
        out.append(static_cast<std::size_t>(point - n), '0');
    } else if (point <= 0) {
        // The value is below one: zeros fill the gap after the point. With digits "125" and point
        // -2 the result is 0.00125.
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        // The point falls inside the digits: 1.25e+01 has point 2, so "125" splits into 12.5.
        out.append(digits, 0, static_cast<std::size_t>(point));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(point), std::string::npos);
    }
    return out;
}

// JSON has no notation for NaN or the infinities, so they become null. Finite values use the
// shortest form, which may have an exponent, unlike plain_decimal.
void append_compact_double(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
    out += s;
    // Keeps a whole double distinguishable from an integer: 3.0 comes out of to_chars as "3" and
    // is written "3.0", while "1e+30" already shows its form.
    if (s.find_first_of(".e") == std::string_view::npos) out += ".0";
}

// ---------------------------------------------------------------------------------------
// Numbers, compared exactly across the integer and double forms.

struct Number {
    // Tells which one of u, i and d carries the value; number_of leaves the other two at zero.
    enum class Form : std::uint8_t { Unsigned, Signed, Double } form;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double d = 0;
};

// Expects a number. The unsigned test has to come first, because is_number_integer holds for
// unsigned values too and would send large ones through a signed read.
Number number_of(const Json& j) {
    if (j.is_number_unsigned()) return {Number::Form::Unsigned, j.get<std::uint64_t>(), 0, 0};
    if (j.is_number_integer()) return {Number::Form::Signed, 0, j.get<std::int64_t>(), 0};
    return {Number::Form::Double, 0, 0, j.get<double>()};
}

std::partial_ordering cmp_int(const Number& a, const Number& b) {
    // Both integer-stored.
    if (a.form == Number::Form::Unsigned && b.form == Number::Form::Unsigned) return a.u <=> b.u;
    if (a.form == Number::Form::Signed && b.form == Number::Form::Signed) return a.i <=> b.i;
    if (a.form == Number::Form::Signed) {  // signed vs unsigned
        // The sign is settled before the cast; otherwise -1 would turn into 18446744073709551615
        // and sort above nearly all unsigned values.
        if (a.i < 0) return std::partial_ordering::less;
        return static_cast<std::uint64_t>(a.i) <=> b.u;
    }
    // The mirrored case: a is unsigned and b signed, so a negative b is below any a.
    if (b.i < 0) return std::partial_ordering::greater;
    return a.u <=> static_cast<std::uint64_t>(b.i);
}

// A double against an integer, without rounding the integer to a double.
std::partial_ordering cmp_double_int(double d, const Number& n) {
    // NaN has no order against an integer, and callers testing for < 0, > 0 or == 0 all get false
    // from an unordered result.
    if (std::isnan(d)) return std::partial_ordering::unordered;
    if (n.form == Number::Form::Unsigned) {
        // These two tests keep the cast below defined: converting a double outside the target's
        // range is undefined behaviour. The upper limit is 2^64, one above the largest value of
        // the type.
        if (d < 0.0) return std::partial_ordering::less;
        if (d >= 18446744073709551616.0) return std::partial_ordering::greater;
        // Compare whole parts first, then let the fraction decide. For d = 2.5, n = 3 gives 2 < 3,
        // so less; n = 2 ties on the whole part, and 2.5 > 2 makes d greater.
        const double t = std::floor(d);
        const auto ti = static_cast<std::uint64_t>(t);
        if (ti != n.u) return ti <=> n.u;
        return d > t ? std::partial_ordering::greater : std::partial_ordering::equivalent;
    }
    // The limits are uneven because -2^63 fits a signed 64-bit integer and 2^63 does not, hence <
    // here and >= on the next line.
    if (d < -9223372036854775808.0) return std::partial_ordering::less;
    if (d >= 9223372036854775808.0) return std::partial_ordering::greater;
    // Rounding down also works below zero: -0.5 becomes -1, which is less than 0 as it should be.
    const double t = std::floor(d);
    const auto ti = static_cast<std::int64_t>(t);
    if (ti != n.i) return ti <=> n.i;
    return d > t ? std::partial_ordering::greater : std::partial_ordering::equivalent;
}

// Picks the comparison by how the two are stored. Mixed pairs never round the integer, so
// 9007199254740993 stays greater than 9007199254740992.0.
std::partial_ordering cmp_num(const Number& a, const Number& b) {
    const bool ad = a.form == Number::Form::Double;
    const bool bd = b.form == Number::Form::Double;
    if (ad && bd) return a.d <=> b.d;
    if (!ad && !bd) return cmp_int(a, b);
    if (ad) return cmp_double_int(a.d, b);
    // The helper takes the double first, so the operands are swapped and the answer is turned
    // round; equivalent and unordered read the same both ways.
    const auto r = cmp_double_int(b.d, a);
    if (r == std::partial_ordering::less) return std::partial_ordering::greater;
    if (r == std::partial_ordering::greater) return std::partial_ordering::less;
    return r;
}

// Text for bounds and values in messages; doubles go through plain_decimal, so they show no
// exponent.
std::string number_text(const Number& n) {
    switch (n.form) {
        case Number::Form::Unsigned:
            return std::to_string(n.u);
        case Number::Form::Signed:
            return std::to_string(n.i);
        case Number::Form::Double:
            break;
    }
    return plain_decimal(n.d);
}

// ---------------------------------------------------------------------------------------
// JSON equality (1 and 1.0 differ) and a total order consistent with it, both without
// recursion so that the depth of a value cannot exhaust the stack.

enum class Kind : std::uint8_t {
    // The order of these entries is the sort order between kinds, because json_order compares the
    // enum values directly.
    Null,
    Boolean,
    Integer,
    Double,
    String,
    Array,
    Object,
    Binary,
    Other
};

// Signed and unsigned storage share Integer, so 1 is the same kind however it is held. Doubles
// stay apart, which is what makes json_equal tell 1 from 1.0.
Kind kind_of(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            return Kind::Null;
        case Json::value_t::boolean:
            return Kind::Boolean;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return Kind::Integer;
        case Json::value_t::number_float:
            return Kind::Double;
        case Json::value_t::string:
            return Kind::String;
        case Json::value_t::array:
            return Kind::Array;
        case Json::value_t::object:
            return Kind::Object;
        case Json::value_t::binary:
            return Kind::Binary;
        default:
            return Kind::Other;
    }
}

bool is_container(Kind k) {
    return k == Kind::Array || k == Kind::Object;
}

// Equality of two values whose children are not looked at (containers: sizes and keys).
bool shallow_equal(const Json& a, const Json& b, Kind k) {
    // Both values must already be known to be of kind k, since the typed reads below rely on it.
    switch (k) {
        case Kind::Null:
            return true;
        case Kind::Boolean:
            return a.get<bool>() == b.get<bool>();
        case Kind::Integer:
            return cmp_int(number_of(a), number_of(b)) == 0;
        case Kind::Double:
            // A NaN is unequal even to itself here; duplicate_indices relies on that.
            return a.get<double>() == b.get<double>();
        case Kind::String:
            return a.get_ref<const Json::string_t&>() == b.get_ref<const Json::string_t&>();
        case Kind::Array:
            return a.size() == b.size();
        case Kind::Object: {
            const auto& oa = a.get_ref<const Json::object_t&>();
            const auto& ob = b.get_ref<const Json::object_t&>();
            if (oa.size() != ob.size()) return false;
            // The size test above is needed first: this form of std::equal reads as many entries
            // from ob as oa holds.
            return std::equal(oa.begin(), oa.end(), ob.begin(),
                              [](const auto& x, const auto& y) { return x.first == y.first; });
        }
        case Kind::Binary:
            return a.get_binary() == b.get_binary();
        case Kind::Other:
            return false;
    }
    return false;
}

// Requires two containers that shallow_equal or shallow_order found alike, because b is walked by
// a's length. Children are visited last to first, so that once pushed on a stack the first child
// is popped first.
template <class F>
void for_each_child_pair(const Json& a, const Json& b, F&& f) {
    if (a.is_array()) {
        const auto& xa = a.get_ref<const Json::array_t&>();
        const auto& xb = b.get_ref<const Json::array_t&>();
        for (std::size_t i = xa.size(); i-- > 0;)
            f(&xa[i], &xb[i]);
    } else {
        const auto& oa = a.get_ref<const Json::object_t&>();
        const auto& ob = b.get_ref<const Json::object_t&>();
        auto ia = oa.rbegin();
        auto ib = ob.rbegin();
        for (; ia != oa.rend(); ++ia, ++ib)
            f(&ia->second, &ib->second);
    }
}

// Compares the roots, then works through pairs of children held on a heap stack. A pair enters the
// stack after its parents matched in size and keys, so any mismatch found later settles the answer
// at once.
bool json_equal(const Json& a, const Json& b) {
    const Kind ka = kind_of(a);
    if (ka != kind_of(b)) return false;
    if (!shallow_equal(a, b, ka)) return false;
    if (!is_container(ka)) return true;
    std::vector<std::pair<const Json*, const Json*>> stack;
    for_each_child_pair(a, b, [&](const Json* x, const Json* y) { stack.emplace_back(x, y); });
    while (!stack.empty()) {
        // Copied out, as pop_back destroys the stored pair.
        auto [x, y] = stack.back();
        stack.pop_back();
        const Kind k = kind_of(*x);
        if (k != kind_of(*y) || !shallow_equal(*x, *y, k)) return false;
        if (is_container(k)) {
            for_each_child_pair(*x, *y,
                                [&](const Json* p, const Json* q) { stack.emplace_back(p, q); });
        }
    }
    return true;
}

// Three-way comparison of two values without looking at children (containers: sizes, then
// keys). NaN sorts after every number and alongside other NaNs; equality is re-checked
// with json_equal wherever that matters.
std::weak_ordering shallow_order(const Json& a, const Json& b, Kind k) {
    switch (k) {
        case Kind::Null:
        case Kind::Other:
            return std::weak_ordering::equivalent;
        case Kind::Boolean:
            return a.get<bool>() <=> b.get<bool>();
        case Kind::Integer: {
            const auto r = cmp_int(number_of(a), number_of(b));
            return r < 0 ? std::weak_ordering::less
                         : (r > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
        }
        case Kind::Double: {
            const double x = a.get<double>();
            const double y = b.get<double>();
            const bool nx = std::isnan(x);
            const bool ny = std::isnan(y);
            // false orders before true, so a lone NaN comes after any number and two NaNs tie. A
            // plain < on NaN would break the consistent ordering that sorting needs.
            if (nx || ny) return nx <=> ny;
            return x < y ? std::weak_ordering::less
                         : (y < x ? std::weak_ordering::greater : std::weak_ordering::equivalent);
        }
        case Kind::String:
            return a.get_ref<const Json::string_t&>() <=> b.get_ref<const Json::string_t&>();
        case Kind::Array:
            // Size outranks content: [9] sorts before [1, 2]. Walking children in pairs also
            // depends on equal sizes.
            return a.size() <=> b.size();
        case Kind::Object: {
            if (a.size() != b.size()) return a.size() <=> b.size();
            const auto& oa = a.get_ref<const Json::object_t&>();
            const auto& ob = b.get_ref<const Json::object_t&>();
            for (auto ia = oa.begin(), ib = ob.begin(); ia != oa.end(); ++ia, ++ib) {
                if (auto r = ia->first <=> ib->first; r != 0) return r;
            }
            return std::weak_ordering::equivalent;
        }
        case Kind::Binary: {
            const auto& x = a.get_binary();
            const auto& y = b.get_binary();
            return std::lexicographical_compare_three_way(x.begin(), x.end(), y.begin(), y.end());
        }
    }
    return std::weak_ordering::equivalent;
}

// Differing kinds are ordered by Kind, equal kinds by shallow_order, then by children depth first.
// As for_each_child_pair pushes in reverse, the earliest differing child decides.
std::weak_ordering json_order(const Json& a, const Json& b) {
    const Kind ka = kind_of(a);
    const Kind kb = kind_of(b);
    if (ka != kb) return ka <=> kb;
    if (auto r = shallow_order(a, b, ka); r != 0 || !is_container(ka)) return r;
    std::vector<std::pair<const Json*, const Json*>> stack;
    for_each_child_pair(a, b, [&](const Json* x, const Json* y) { stack.emplace_back(x, y); });
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        const Kind kx = kind_of(*x);
        const Kind ky = kind_of(*y);
        if (kx != ky) return kx <=> ky;
        if (auto r = shallow_order(*x, *y, kx); r != 0) return r;
        if (is_container(kx)) {
            for_each_child_pair(*x, *y,
                                [&](const Json* p, const Json* q) { stack.emplace_back(p, q); });
        }
    }
    return std::weak_ordering::equivalent;
}

// Indices i >= 1 whose element equals some earlier element, ascending. Small arrays are
// compared pairwise; large ones are sorted so that a long list cannot cost quadratic time.
std::vector<std::size_t> duplicate_indices(const Json::array_t& items) {
    std::vector<std::size_t> dups;
    const std::size_t n = items.size();
    if (n <= 32) {
        // [5, 7, 5] yields index 2 alone, and [5, 5, 5] yields 1 and 2; the break keeps an index
        // from being listed twice.
        for (std::size_t i = 1; i < n; ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (json_equal(items[i], items[j])) {
                    dups.push_back(i);
                    break;
                }
            }
        }
        return dups;
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stability matters: equal elements keep ascending indices, so the first of a group is the
    // earliest occurrence and the later ones are the duplicates.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return json_order(items[a], items[b]) < 0;
    });
    // Groups come out in value order, not index order, so hits are flagged here and collected by
    // index afterwards.
    std::vector<bool> is_dup(n, false);
    for (std::size_t g = 0; g < n;) {
        std::size_t end = g + 1;
        // The group runs from g up to but not including end, each member being compared with the
        // group's first.
        while (end < n && json_order(items[order[g]], items[order[end]]) == 0)
            ++end;
        // Within a group (indices ascending) members are equal unless they hold a NaN, which
        // equals nothing, itself included.
        const Json* rep = nullptr;
        // rep becomes the first member that equals itself. Later members equal to rep are
        // duplicates; members holding a NaN fail the self-comparison and are neither rep nor
        // duplicate.
        for (std::size_t m = g; m < end; ++m) {
            const Json& v = items[order[m]];
            if (rep != nullptr && json_equal(v, *rep)) {
                is_dup[order[m]] = true;
            } else if (rep == nullptr && json_equal(v, v)) {
                rep = &v;
            }
        }
        g = end;
    }
    // Starting at 1 loses nothing: index 0 can only be the first of its group and so is never
    // flagged.
    for (std::size_t i = 1; i < n; ++i) {
        if (is_dup[i]) dups.push_back(i);
    }
    return dups;
}

// ---------------------------------------------------------------------------------------
// Paths are kept as a chain of segments and only turned into text when a message is built.

struct Path {
    enum class Seg : std::uint8_t { Root, Key, Index, PropertyName };
    // Refers to a Path in a calling frame. Children are locals used during the nested walk_node
    // call, so the chain stays valid; a Path must not be stored beyond that, and text is likewise
    // a borrowed view.
    const Path* parent = nullptr;
    Seg seg = Seg::Root;
    std::string_view text;  // root prefix, or the member key
    std::size_t index = 0;
};

// The chain is collected from leaf to root and then read backwards. A root text of "doc", a key
// "ids" and an index 2 give "doc/ids[2]". Keys are copied as they are, so a slash inside a key is
// not marked.
std::string render(const Path& path) {
    std::vector<const Path*> chain;
    for (const Path* p = &path; p != nullptr; p = p->parent)
        chain.push_back(p);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Path& p = **it;
        switch (p.seg) {
            case Path::Seg::Root:
                out += p.text;
                break;
            case Path::Seg::Key:
                out.push_back('/');
                out += p.text;
                break;
            case Path::Seg::Index:
                out.push_back('[');
                out += std::to_string(p.index);
                out.push_back(']');
                break;
            case Path::Seg::PropertyName:
                out.push_back('/');
                out += p.text;
                out += " (propertyNames)";
                break;
        }
    }
    return out;
}

// Where messages go. A scratch sink (oneOf alternatives, `if`) only needs to know whether
// anything failed, so it builds no text and lets the walk stop at the first failure.
class Sink {
  public:
    // Passing null makes this a scratch sink; otherwise messages are appended to the given vector.
    explicit Sink(std::vector<std::string>* out) : out_(out) {}
    // True just for a scratch sink that has failed. A collecting sink never asks to stop, which is
    // how one walk can list many failures. Callers test this after each step that may report.
    bool stop() const { return out_ == nullptr && failed_; }
    bool failed() const { return failed_; }

    // build appends the text after the path and runs when a message is really wanted, so trial
    // walks pay for neither rendering nor formatting.
    template <class Build>
    void report(const Path& path, Build&& build) {
        failed_ = true;
        if (out_ == nullptr) return;
        std::string msg = render(path);
        msg += ": ";
        build(msg);
        out_->push_back(std::move(msg));
    }
    // For the one message whose text does not follow "<path>: ".
    template <class Build>
    void report_whole(Build&& build) {
        failed_ = true;
        if (out_ != nullptr) out_->push_back(build());
    }

  private:
    // Not owned; the vector has to outlive the sink.
    std::vector<std::string>* out_;
    bool failed_ = false;
};

// Names the stored kind for "got" in type messages. A double is called "number" even when whole,
// although matches_type accepts 3.0 as an integer.
std::string_view kind_word(const Json& v) {
    switch (kind_of(v)) {
        case Kind::Null:
            return "null";
        case Kind::Boolean:
            return "boolean";
        case Kind::Integer:
            return "integer";
        case Kind::Double:
            return "number";
        case Kind::String:
            return "string";
        case Kind::Array:
            return "array";
        case Kind::Object:
            return "object";
        case Kind::Binary:
            return "binary";
        case Kind::Other:
            break;
    }
    return "discarded";
}

// A non-negative integer-stored bound, or nothing.
std::optional<std::uint64_t> count_bound(const Json* v) {
    // Callers take an empty result as no bound, so a limit stored as -1, 2.0 or text leads to no
    // check.
    if (v == nullptr) return std::nullopt;
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer()) {
        const auto i = v->get<std::int64_t>();
        if (i >= 0) return static_cast<std::uint64_t>(i);
    }
    return std::nullopt;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which is one per code point:
// "é" is 0xC3 0xA9 and counts once. The text is not validated.
std::size_t code_points(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

// Compares by value across storage forms, so 1 equals 1.0 here, unlike in json_equal. NaN equals
// nothing.
bool numbers_equal(const Json& a, const Json& b) {
    return cmp_num(number_of(a), number_of(b)) == 0;
}

// Member keys of one object mostly differ in their first byte; looking at it first keeps
// these checks, run for every member of every object visited, off the general compare.
bool key_less(const std::string& a, const std::string& b) {
    if (!a.empty() && !b.empty() && a[0] != b[0]) {
        // The unsigned comparison agrees with how std::string orders its bytes. The merged passes
        // in check_object need this to match the order of the maps, including for keys that start
        // with a non-ASCII byte.
        return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
    }
    return a < b;
}

bool key_equal(const std::string& a, const std::string& b) {
    return a.size() == b.size() && (a.empty() || a[0] == b[0]) && a == b;
}

// A short scan with key_equal serves small objects and the map's own lookup larger ones; the
// answer is the same either way.
bool has_member(const Json::object_t& members, const std::string& key) {
    if (members.size() > 8) return members.find(key) != members.end();
    for (const auto& m : members) {
        if (key_equal(m.first, key)) return true;
    }
    return false;
}

// Declared early because check_array and check_object call back into it for children.
void walk_node(const Json& schema, const Json& inst, const Path& path, Sink& sink,
               std::size_t depth);

// Bounds that are not numbers are passed over. After each report but the last, stop() lets a trial
// walk leave at once, while a collecting walk goes on to the next bound.
void check_number(const Keywords& kw, const Json& inst, const Path& path, Sink& sink) {
    const Number v = number_of(inst);
    if (const Json* m = kw[kMinimum]; m != nullptr && m->is_number()) {
        const Number b = number_of(*m);
        if (cmp_num(v, b) < 0) {
            sink.report(path, [&](std::string& s) {
                s += number_text(v);
                s += " below minimum ";
                s += number_text(b);
            });
            if (sink.stop()) return;
        }
    }
    if (const Json* m = kw[kMaximum]; m != nullptr && m->is_number()) {
        const Number b = number_of(*m);
        if (cmp_num(v, b) > 0) {
            sink.report(path, [&](std::string& s) {
                s += number_text(v);
                s += " above maximum ";
                s += number_text(b);
            });
            if (sink.stop()) return;
        }
    }
    if (const Json* m = kw[kExclusiveMinimum]; m != nullptr && m->is_number()) {
        const Number b = number_of(*m);
        // Written as "not greater" so that a value equal to the bound fails, and so does an
        // unordered comparison with NaN.
        if (!(cmp_num(v, b) > 0)) {
            sink.report(path, [&](std::string& s) {
                s += number_text(v);
                s += " not above exclusiveMinimum ";
                s += number_text(b);
            });
        }
    }
}

void check_string(const Keywords& kw, const Json& inst, const Path& path, Sink& sink) {
    const auto& str = inst.get_ref<const Json::string_t&>();
    if (auto n = count_bound(kw[kMinLength])) {
        // A string never has more code points than bytes, so too few bytes settles it without
        // counting. With minLength 3, "éé" passes the byte test with 4 but fails on its 2 code
        // points.
        if (str.size() < *n || code_points(str) < *n) {
            sink.report(path, [&](std::string& s) {
                s += "string shorter than minLength ";
                s += std::to_string(*n);
            });
            if (sink.stop()) return;
        }
    }
    if (const Json* p = kw[kPattern]; p != nullptr && p->is_string()) {
        const auto& pattern = p->get_ref<const Json::string_t&>();
        // The returned shared pointer keeps the expression alive during the match. A pattern that
        // cannot be compiled is reported as a failure of this value. PartialMatch searches
        // anywhere in the text, so "b" matches "abc" unless the pattern has anchors.
        auto re = compiled(pattern);
        if (!re) {
            sink.report(path, [&](std::string& s) { s += re.error(); });
        } else if (!re2::RE2::PartialMatch(str, **re)) {
            sink.report(path, [&](std::string& s) {
                append_quoted(s, str);
                s += " does not match pattern ";
                append_quoted(s, pattern);
            });
        }
    }
}

// Size limits come first, then duplicates, then the elements, each walked against the one `items`
// schema with its index added to the path.
void check_array(const Keywords& kw, const Json& inst, const Path& path, Sink& sink,
                 std::size_t depth) {
    const auto& items = inst.get_ref<const Json::array_t&>();
    if (auto n = count_bound(kw[kMinItems]); n && items.size() < *n) {
        sink.report(path, [&](std::string& s) {
            s += "fewer than minItems ";
            s += std::to_string(*n);
        });
        if (sink.stop()) return;
    }
    if (auto n = count_bound(kw[kMaxItems]); n && items.size() > *n) {
        sink.report(path, [&](std::string& s) {
            s += "more than maxItems ";
            s += std::to_string(*n);
        });
        if (sink.stop()) return;
    }
    if (const Json* u = kw[kUniqueItems];
        u != nullptr && u->is_boolean() && u->get<bool>() && items.size() >= 2) {
        // One message for each repeated element, in ascending index order; the first occurrence is
        // not reported.
        for (std::size_t i : duplicate_indices(items)) {
            // The index follows the array's own path directly, before the colon.
            sink.report_whole([&] {
                std::string msg = render(path);
                msg.push_back('[');
                msg += std::to_string(i);
                msg += "]: duplicate, uniqueItems is true";
                return msg;
            });
            if (sink.stop()) return;
        }
    }
    if (const Json* sub = kw[kItems]; sub != nullptr) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Path child{&path, Path::Seg::Index, {}, i};
            walk_node(*sub, items[i], child, sink, depth + 1);
            if (sink.stop()) return;
        }
    }
}

// Checks the names, the member count and the required keys, then walks members listed in
// `properties`, and last deals with the members that are not listed there.
void check_object(const Keywords& kw, const Json& inst, const Path& path, Sink& sink,
                  std::size_t depth) {
    const auto& members = inst.get_ref<const Json::object_t&>();
    if (const Json* sub = kw[kPropertyNames]; sub != nullptr) {
        for (const auto& [key, value] : members) {
            // The key is wrapped as a JSON string so that the ordinary walk can apply minLength,
            // pattern or enum to it.
            const Json name(key);
            const Path child{&path, Path::Seg::PropertyName, key, 0};
            walk_node(*sub, name, child, sink, depth + 1);
            if (sink.stop()) return;
        }
    }
    if (auto n = count_bound(kw[kMinProperties]); n && members.size() < *n) {
        sink.report(path, [&](std::string& s) {
            s += "fewer than minProperties ";
            s += std::to_string(*n);
        });
        if (sink.stop()) return;
    }
    if (const Json* req = kw[kRequired]; req != nullptr && req->is_array()) {
        for (const Json& name : req->get_ref<const Json::array_t&>()) {
            // Entries that are not strings cannot name a member and are passed over.
            if (!name.is_string()) continue;
            const auto& key = name.get_ref<const Json::string_t&>();
            if (!has_member(members, key)) {
                sink.report(path, [&](std::string& s) {
                    s += "missing required property ";
                    append_quoted(s, key);
                });
                if (sink.stop()) return;
            }
        }
    }
    // Stays null when `properties` is absent or not an object; the last loop then treats each
    // member as additional.
    const Json::object_t* props = nullptr;
    if (const Json* p = kw[kProperties]; p != nullptr && p->is_object()) {
        props = &p->get_ref<const Json::object_t&>();
        // Both maps are in ascending key order: one merged pass finds the shared keys.
        auto it = members.begin();
        for (const auto& [key, sub] : *props) {
            // Skips members sorting before the wanted key. With members a, c, d and properties b,
            // c: for b the iterator moves from a to c and finds no match, then for c it matches
            // where it stands.
            while (it != members.end() && key_less(it->first, key))
                ++it;
            // With no members left, the remaining properties cannot match; their absence is a
            // matter for `required`.
            if (it == members.end()) break;
            if (key_equal(it->first, key)) {
                const Path child{&path, Path::Seg::Key, it->first, 0};
                walk_node(sub, it->second, child, sink, depth + 1);
                if (sink.stop()) return;
            }
        }
    }
    const Json* extra = kw[kAdditionalProperties];
    const bool extra_schema = extra != nullptr && extra->is_object();
    const bool extra_refused = extra != nullptr && extra->is_boolean() && !extra->get<bool>();
    // An absent or true additionalProperties puts no condition on extra members, so the second
    // pass is needed just for a schema object or false.
    if (!extra_schema && !extra_refused) return;
    // The default-constructed iterator is a placeholder; it is not read while props is null.
    auto pit = props != nullptr ? props->begin() : Json::object_t::const_iterator{};
    for (const auto& [key, value] : members) {
        if (props != nullptr) {
            // The same merge with the roles swapped: members drive the loop and pit follows
            // through the properties, so a listed member is skipped without a lookup.
            while (pit != props->end() && key_less(pit->first, key))
                ++pit;
            if (pit != props->end() && key_equal(pit->first, key)) continue;
        }
        if (extra_schema) {
            const Path child{&path, Path::Seg::Key, key, 0};
            walk_node(*extra, value, child, sink, depth + 1);
        } else {
            sink.report(path, [&](std::string& s) {
                s += "additional property ";
                append_quoted(s, key);
                s += " not allowed";
            });
        }
        if (sink.stop()) return;
    }
}

// Takes one type name or a list of which any may match. List entries that are not strings are
// passed over, and any other form of `type` matches no value.
bool type_matches(const Json& type, const Json& inst) {
    if (type.is_string()) return matches_type(type.get_ref<const Json::string_t&>(), inst);
    if (type.is_array()) {
        for (const Json& t : type.get_ref<const Json::array_t&>()) {
            if (t.is_string() && matches_type(t.get_ref<const Json::string_t&>(), inst))
                return true;
        }
    }
    return false;
}

// Applies one schema node to one value. Depth limit, schema form and keyword names are checked
// before the value is judged; oneOf and a type mismatch end the node early, and if/then comes
// last.
void walk_node(const Json& schema, const Json& inst, const Path& path, Sink& sink,
               std::size_t depth) {
    // Each nested call adds one to depth, including those for oneOf, if and then, so this bounds
    // the recursion. In a trial walk, hitting the limit counts as a failure to match.
    if (depth >= kMaxDepth) {
        sink.report(path, [&](std::string& s) {
            s += "schema nesting deeper than ";
            s += std::to_string(kMaxDepth);
            s += " levels is not supported";
        });
        return;
    }
    if (schema.is_boolean()) {
        if (!schema.get<bool>()) {
            sink.report(path, [](std::string& s) { s += "schema false permits nothing"; });
        }
        return;
    }
    if (!schema.is_object()) {
        sink.report(path, [](std::string& s) { s += "unsupported schema form"; });
        return;
    }

    Keywords kw;
    // Every key is classified before any is applied, so a node with an unknown keyword yields that
    // one message and no partial result.
    for (const auto& [key, value] : schema.get_ref<const Json::object_t&>()) {
        const int k = keyword_index(key);
        if (k < 0) {
            sink.report(path, [&](std::string& s) {
                s += "schema keyword ";
                append_quoted(s, key);
                s += " is outside the supported catalog subset";
            });
            return;
        }
        kw.set(static_cast<Kw>(k), &value);
    }

    // A node with a oneOf list is decided by that list alone: the return below leaves its other
    // keywords unread.
    if (const Json* alts = kw[kOneOf]; alts != nullptr && alts->is_array()) {
        std::size_t matching = 0;
        for (const Json& alt : alts->get_ref<const Json::array_t&>()) {
            // A fresh sink for each alternative, so that one failing does not count against the
            // next.
            Sink scratch(nullptr);
            // An empty path will do, because a scratch sink never renders it.
            const Path root{};
            walk_node(alt, inst, root, scratch, depth + 1);
            if (!scratch.failed()) ++matching;
        }
        if (matching != 1) {
            sink.report(path, [&](std::string& s) {
                s += "oneOf requires exactly one matching schema, got ";
                s += std::to_string(matching);
            });
        }
        return;
    }

    // A mismatch ends the node, since further messages about a value of the wrong type would add
    // little.
    if (const Json* type = kw[kType]; type != nullptr && !type_matches(*type, inst)) {
        sink.report(path, [&](std::string& s) {
            s += "expected type ";
            s += compact_json(*type);
            s += ", got ";
            s += kind_word(inst);
        });
        return;
    }

    if (const Json* c = kw[kConst]; c != nullptr) {
        // A top-level number is compared by value, so const 1 accepts 1.0. Anything else needs
        // strict equality, numbers nested inside included: const [1] does not accept [1.0].
        const bool equal =
            c->is_number() && inst.is_number() ? numbers_equal(*c, inst) : json_equal(*c, inst);
        if (!equal) {
            sink.report(path, [&](std::string& s) {
                s += "value must equal const ";
                s += compact_json(*c);
            });
            if (sink.stop()) return;
        }
    }

    if (const Json* e = kw[kEnum]; e != nullptr && e->is_array()) {
        bool found = false;
        for (const Json& option : e->get_ref<const Json::array_t&>()) {
            // The same rule as for const: a number is compared by value with the number options,
            // anything else strictly.
            if (inst.is_number() ? option.is_number() && numbers_equal(option, inst)
                                 : json_equal(option, inst)) {
                found = true;
                break;
            }
        }
        if (!found) {
            sink.report(path, [&](std::string& s) {
                s += "value ";
                s += compact_json(inst);
                s += " not in enum";
            });
            if (sink.stop()) return;
        }
    }

    // Keywords meant for another kind have no effect, so minLength is not consulted for a number.
    // Null, boolean and binary values have no checks of their own.
    switch (kind_of(inst)) {
        case Kind::Integer:
        case Kind::Double:
            check_number(kw, inst, path, sink);
            break;
        case Kind::String:
            check_string(kw, inst, path, sink);
            break;
        case Kind::Array:
            check_array(kw, inst, path, sink, depth);
            break;
        case Kind::Object:
            check_object(kw, inst, path, sink, depth);
            break;
        default:
            break;
    }
    if (sink.stop()) return;

    if (const Json* cond = kw[kIf]; cond != nullptr) {
        // Failing the condition is not an error, so its outcome goes to a scratch sink and leaves
        // no message.
        Sink scratch(nullptr);
        walk_node(*cond, inst, path, scratch, depth + 1);
        if (!scratch.failed()) {
            // Uses the caller's sink, so failures here do count. The value and path are unchanged;
            // just the schema differs.
            if (const Json* then = kw[kThen]; then != nullptr)
                walk_node(*then, inst, path, sink, depth + 1);
        }
    }
}

// ---------------------------------------------------------------------------------------

struct PatternCache {
    // Guards entries; compiled() holds it for lookup, compilation and insertion.
    std::mutex mutex;
    // Keyed by pattern text. Entries are not removed, and shared ownership lets callers go on
    // using an expression after the lock is released.
    std::unordered_map<std::string, std::shared_ptr<const re2::RE2>> entries;
};

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive together.
PatternCache& pattern_cache() {
    static PatternCache cache;
    return cache;
}

}  // namespace

// An empty result means the value conforms. The root path is empty, so messages begin with a key
// or index, as in "/ids[2]: ...".
std::vector<std::string> validate(const Json& schema, const Json& instance) {
    std::vector<std::string> errors;
    walk(schema, instance, {}, errors);
    return errors;
}

// Appends to errors without clearing it, so several walks can share one list. path is the text put
// before each rendered path and is viewed, not copied, for the length of the call.
void walk(const Json& schema, const Json& instance, std::string_view path,
          std::vector<std::string>& errors) {
    Sink sink(&errors);
    const Path root{nullptr, Path::Seg::Root, path, 0};
    walk_node(schema, instance, root, sink, 0);
}

// Dispatches on length because same() does not check it. An unknown type name matches no value.
bool matches_type(std::string_view type_name, const Json& value) {
    switch (type_name.size()) {
        case 4:
            return same(type_name, "null") && value.is_null();
        case 5:
            return same(type_name, "array") && value.is_array();
        case 6:
            if (same(type_name, "number")) return value.is_number();
            if (same(type_name, "string")) return value.is_string();
            if (same(type_name, "object")) return value.is_object();
            return false;
        case 7:
            if (same(type_name, "boolean")) return value.is_boolean();
            if (same(type_name, "integer")) {
                if (value.is_number_integer()) return true;
                if (value.is_number_float()) {
                    const double d = value.get<double>();
                    // A whole double counts as an integer: 3.0 does and 3.5 does not. The
                    // finiteness test is needed because truncating infinity gives infinity back,
                    // which would pass.
                    return std::isfinite(d) && std::trunc(d) == d;
                }
            }
            return false;
        default:
            return false;
    }
}

// Returns the cached expression for a pattern, compiling it on first use, or a message when RE2
// rejects it.
std::expected<std::shared_ptr<const re2::RE2>, std::string> compiled(const std::string& pattern) {
    PatternCache& cache = pattern_cache();
    // Held through compilation as well, so two threads asking for the same new pattern do not both
    // add it.
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.entries.find(pattern); it != cache.entries.end()) return it->second;
    re2::RE2::Options options;
    // RE2 would otherwise log the error itself; here it goes back to the caller as text.
    options.set_log_errors(false);
    auto re = std::make_shared<const re2::RE2>(pattern, options);
    if (!re->ok()) {
        // Leaves before the insertion, so a rejected pattern is not remembered and is compiled
        // again when next asked for.
        return std::unexpected("unsupported pattern " + quote_text(pattern) + ": " + re->error());
    }
    cache.entries.emplace(pattern, re);
    return re;
}

// Writes JSON without spaces, members in the map's order. Nesting is tracked on a heap stack, so a
// deep value does not deepen the call stack.
std::string compact_json(const Json& value) {
    std::string out;
    // Each frame is a container being written and the position of its next child.
    struct Frame {
        const Json* container;
        // Used by array frames; object frames use member instead.
        std::size_t index;
        Json::object_t::const_iterator member;
    };
    std::vector<Frame> stack;
    // The value to write next, or null when the top frame should be resumed.
    const Json* next = &value;
    for (;;) {
        if (next != nullptr) {
            const Json& v = *next;
            next = nullptr;
            switch (v.type()) {
                case Json::value_t::null:
                    out += "null";
                    break;
                case Json::value_t::boolean:
                    out += v.get<bool>() ? "true" : "false";
                    break;
                case Json::value_t::number_unsigned:
                    out += std::to_string(v.get<std::uint64_t>());
                    break;
                case Json::value_t::number_integer:
                    out += std::to_string(v.get<std::int64_t>());
                    break;
                case Json::value_t::number_float:
                    append_compact_double(out, v.get<double>());
                    break;
                case Json::value_t::string:
                    append_quoted(out, v.get_ref<const Json::string_t&>());
                    break;
                case Json::value_t::array:
                    out.push_back('[');
                    // An opened container is just pushed here; the lower half of the loop picks
                    // its children one at a time and closes it.
                    stack.push_back({&v, 0, {}});
                    break;
                case Json::value_t::object:
                    out.push_back('{');
                    stack.push_back({&v, 0, v.get_ref<const Json::object_t&>().begin()});
                    break;
                case Json::value_t::binary: {
                    // JSON has no binary type, so bytes are written as an object: 1 and 255
                    // without a subtype give {"bytes":[1,255],"subtype":null}.
                    out += "{\"bytes\":[";
                    const auto& bytes = v.get_binary();
                    for (std::size_t i = 0; i < bytes.size(); ++i) {
                        if (i != 0) out.push_back(',');
                        out += std::to_string(bytes[i]);
                    }
                    out += "],\"subtype\":";
                    out += bytes.has_subtype() ? std::to_string(bytes.subtype()) : "null";
                    out.push_back('}');
                    break;
                }
                default:
                    out += "<discarded>";
                    break;
            }
        }
        // Reached straight after a scalar root, or once the outermost container has been closed
        // and popped.
        if (stack.empty()) break;
        Frame& top = stack.back();
        if (top.container->is_array()) {
            const auto& arr = top.container->get_ref<const Json::array_t&>();
            if (top.index == arr.size()) {
                out.push_back(']');
                stack.pop_back();
                // next is still null, so the following round resumes the parent frame, or ends the
                // loop if there is none.
                continue;
            }
            if (top.index != 0) out.push_back(',');
            // The index moves on before the child is written, so the frame already points at the
            // following element when it is resumed. Writing a container child may grow the stack
            // and invalidate `top`, which is why it is fetched afresh each round.
            next = &arr[top.index++];
        } else {
            const auto& obj = top.container->get_ref<const Json::object_t&>();
            if (top.member == obj.end()) {
                out.push_back('}');
                stack.pop_back();
                continue;
            }
            // A comma goes before each member but the first, so none trails before the closing
            // brace.
            if (top.member != obj.begin()) out.push_back(',');
            append_quoted(out, top.member->first);
            out.push_back(':');
            next = &top.member->second;
            ++top.member;
        }
    }
    return out;
}

}  // namespace velkor::timeline_core::schema

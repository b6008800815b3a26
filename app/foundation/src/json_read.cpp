/*
 * Parses JSON with a limit on nesting and returns failures as values. read_json drives nlohmann's
 * event parser into BoundedBuilder, which counts open containers and passes events on to the
 * library's tree builder. json_depth_within checks the same kind of limit by scanning the text,
 * without building a tree.
 */
#include "velkor/foundation/json_read.hpp"

#include <new>

namespace velkor::foundation {

namespace {

using Json = nlohmann::json;

// nlohmann's own tree builder behind a depth count.
class BoundedBuilder {
  public:
    // The false turns off exceptions in the tree builder, so a syntax error comes back as a false
    // return with its text kept in message_.
    BoundedBuilder(Json& root, std::size_t max_depth) : dom_(root, false), max_depth_(max_depth) {}

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) {
        return dom_.number_float(v, s);
    }
    bool string(Json::string_t& v) { return dom_.string(v); }
    bool binary(Json::binary_t& v) { return dom_.binary(v); }
    // open() is asked first, so a container past the limit is never built. The parser sends an end
    // event only for a container whose start was accepted, which keeps depth_ from dropping below
    // zero.
    bool start_object(std::size_t n) { return open() && dom_.start_object(n); }
    bool key(Json::string_t& k) { return dom_.key(k); }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t n) { return open() && dom_.start_array(n); }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& ex) {
        if (message_.empty()) message_ = ex.what();
        return dom_.parse_error(position, token, ex);
    }

    bool too_deep() const { return too_deep_; }
    const std::string& message() const { return message_; }

  private:
    bool open() {
        // With a limit of 2, [[1]] passes and the third bracket of [[[1]]] stops the parse; a
        // limit of 0 admits only plain values.
        if (depth_ >= max_depth_) {
            too_deep_ = true;
            return false;
        }
        ++depth_;
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    std::size_t max_depth_;
    std::size_t depth_ = 0;
    bool too_deep_ = false;
    std::string message_;
};

}  // namespace

std::expected<nlohmann::json, JsonReadError> read_json(std::string_view text,
                                                       std::size_t max_depth) {
    Json root;
    try {
        BoundedBuilder builder(root, max_depth);
        // Strict means that anything but whitespace after the first value is an error.
        const bool ok = Json::sax_parse(text.begin(), text.end(), &builder,
                                        Json::input_format_t::json, /*strict=*/true);
        // Tested before ok, because stopping at the limit also makes sax_parse return false, and
        // then there is no syntax message.
        if (builder.too_deep())
            return std::unexpected(JsonReadError{
                JsonReadError::Kind::TooDeep,
                "JSON nesting is deeper than " + std::to_string(max_depth) + " levels"});
        if (!ok)
            return std::unexpected(JsonReadError{
                JsonReadError::Kind::Syntax,
                builder.message().empty() ? std::string("invalid JSON") : builder.message()});
    } catch (const std::bad_alloc&) {
        // Lack of memory is reported under the Syntax kind too, so only the message tells the two
        // apart.
        return std::unexpected(
            JsonReadError{JsonReadError::Kind::Syntax, "not enough memory to read the JSON"});
    } catch (const std::exception& e) {
        return std::unexpected(JsonReadError{JsonReadError::Kind::Syntax, e.what()});
    }
    return root;
}

// Counts brackets only: it neither pairs [ with ] nor checks syntax, so true does not mean the
// text is valid JSON.
bool json_depth_within(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                // Skips the escaped character, so the quote in \" does not end the string and
                // brackets after it are still ignored.
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                if (++depth > max_depth) return false;
                break;
            case ']':
            case '}':
                // A stray closing bracket is ignored at depth 0, where the unsigned count would
                // otherwise wrap to a huge value.
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return true;
}

}  // namespace velkor::foundation

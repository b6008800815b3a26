#include "velkor/timeline_core/json_read.hpp"

#include <cmath>
#include <new>
#include <utility>
#include <vector>

namespace velkor::timeline_core {
namespace {

using json = nlohmann::json;

// Builds the tree from SAX events; mirrors nlohmann's own DOM builder except
// for the number kinds, the depth cap and the error capture.
class TreeBuilder {
  public:
    TreeBuilder(json& root, std::size_t max_depth) : root_(root), max_depth_(max_depth) {}

    bool null() {
        put(nullptr);
        return true;
    }
    bool boolean(bool v) {
        put(v);
        return true;
    }
    bool number_unsigned(json::number_unsigned_t v) {
        put(v);
        return true;
    }
    bool number_integer(json::number_integer_t v) {
        // The lexer reports only numbers written with a leading minus here, so 0
        // can only have been written "-0": keep its sign as a float.
        if (v == 0) {
            put(-0.0);
        } else {
            put(v);
        }
        return true;
    }
    bool number_float(json::number_float_t v, const json::string_t& raw) {
        if (!std::isfinite(v)) {
            fail(JsonError::Kind::NotFinite, 0,
                 "number " + raw + " is out of range: JSON numbers must be finite");
            return false;
        }
        put(v);
        return true;
    }
    bool string(json::string_t& v) {
        put(std::move(v));
        return true;
    }
    bool binary(json::binary_t&) { return true; }  // not produced by JSON text

    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool start_array(std::size_t) { return open(json::value_t::array); }
    bool end_object() {
        stack_.pop_back();
        return true;
    }
    bool end_array() {
        stack_.pop_back();
        return true;
    }

    bool key(json::string_t& k) {
        // operator[] finds an existing member when the text repeats the key, so
        // the later value overwrites the earlier one.
        slot_ = &(*stack_.back()->get_ptr<json::object_t*>())[std::move(k)];
        return true;
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex) {
        std::string text = ex.what();
        if (auto cut = text.find("] "); cut != std::string::npos) text.erase(0, cut + 2);
        if (ex.id == 406) {
            fail(JsonError::Kind::NotFinite, position, text + ": JSON numbers must be finite");
        } else {
            fail(JsonError::Kind::Syntax, position, "invalid JSON: " + text);
        }
        return false;
    }

    bool failed() const { return error_.has_value(); }
    JsonError take_error() { return std::move(*error_); }

  private:
    bool open(json::value_t kind) {
        if (stack_.size() >= max_depth_) {
            fail(JsonError::Kind::TooDeep, 0,
                 "JSON nesting is deeper than " + std::to_string(max_depth_) + " levels");
            return false;
        }
        stack_.push_back(put(kind));
        return true;
    }

    template <class V>
    json* put(V&& v) {
        if (stack_.empty()) {
            root_ = json(std::forward<V>(v));
            return &root_;
        }
        json& top = *stack_.back();
        if (top.is_array()) {
            auto& arr = *top.get_ptr<json::array_t*>();
            arr.emplace_back(std::forward<V>(v));
            return &arr.back();
        }
        *slot_ = json(std::forward<V>(v));
        return slot_;
    }

    void fail(JsonError::Kind kind, std::size_t at, std::string message) {
        if (!error_) error_ = JsonError{kind, at, std::move(message)};
    }

    json& root_;
    std::size_t max_depth_;
    std::vector<json*> stack_;
    json* slot_ = nullptr;
    std::optional<JsonError> error_;
};

}  // namespace

std::expected<nlohmann::json, JsonError> parse_json(std::string_view text, std::size_t max_depth) {
    // nlohmann's lexer takes a NUL byte for the end of the input and would
    // ignore whatever follows it; JSON text never holds one unescaped.
    if (auto nul = text.find('\0'); nul != std::string_view::npos) {
        return std::unexpected(
            JsonError{JsonError::Kind::Syntax, nul,
                      "invalid JSON: NUL byte at offset " + std::to_string(nul)});
    }
    json root;
    try {
        TreeBuilder builder(root, max_depth);
        const bool ok = json::sax_parse(text.data(), text.data() + text.size(), &builder,
                                        json::input_format_t::json, /*strict=*/true);
        if (!ok || builder.failed()) {
            if (builder.failed()) return std::unexpected(builder.take_error());
            return std::unexpected(JsonError{JsonError::Kind::Syntax, 0, "invalid JSON"});
        }
    } catch (const std::bad_alloc&) {
        return std::unexpected(
            JsonError{JsonError::Kind::Memory, 0, "not enough memory to hold the JSON document"});
    } catch (const std::exception& ex) {
        return std::unexpected(
            JsonError{JsonError::Kind::Syntax, 0, std::string("invalid JSON: ") + ex.what()});
    }
    return root;
}

}  // namespace velkor::timeline_core

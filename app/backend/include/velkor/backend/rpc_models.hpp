#pragma once
// The records of the line-delimited JSON-RPC 2.0 wire to the local back end,
// the client's errors, and the readers and writer of one line. No Qt here.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "velkor/foundation/json_value.hpp"

namespace velkor::backend {

using foundation::JSONValue;

struct RPCRequest {
    std::string jsonrpc = "2.0";
    std::string id;
    std::string method;
    std::optional<JSONValue> params;  // omitted from the line when none
    bool operator==(const RPCRequest&) const = default;
};

struct RPCErrorPayload {
    int64_t code = 0;
    std::string message;
    std::optional<JSONValue> data;
    bool operator==(const RPCErrorPayload&) const = default;
};

struct RPCResponse {
    std::string jsonrpc;
    std::optional<std::string> id;
    std::optional<JSONValue> result;  // absent and null both mean "no result"
    std::optional<RPCErrorPayload> error;
    bool operator==(const RPCResponse&) const = default;
};

struct GenerationProgress {
    std::string id;
    std::string stage;
    double percent = 0;
    std::string message;
    bool operator==(const GenerationProgress&) const = default;
};

struct ProgressNotification {
    std::string jsonrpc;
    std::string method;
    std::optional<GenerationProgress> params;
    bool operator==(const ProgressNotification&) const = default;
};

// The client's own failures, each with the sentence the user sees.
struct RPCClientError {
    enum class Kind { serverError, pipeWriteFailure, processNotRunning, timeout, invalidResponse };
    Kind kind = Kind::processNotRunning;
    RPCErrorPayload payload;  // serverError
    std::string writeError;   // pipeWriteFailure

    static RPCClientError server(RPCErrorPayload p) {
        return {Kind::serverError, std::move(p), {}};
    }
    static RPCClientError pipeWrite(std::string e) {
        return {Kind::pipeWriteFailure, {}, std::move(e)};
    }
    static RPCClientError notRunning() { return {Kind::processNotRunning, {}, {}}; }
    static RPCClientError timedOut() { return {Kind::timeout, {}, {}}; }
    static RPCClientError invalid() { return {Kind::invalidResponse, {}, {}}; }

    std::string description() const;
    bool operator==(const RPCClientError&) const = default;
};

// A request whose parameters cannot be written as JSON (a non-finite number,
// text that is not UTF-8): nothing reaches the back end.
struct RequestEncodingError {
    std::string description;
    bool operator==(const RequestEncodingError&) const = default;
};

// The caller gave up on the call (its future was cancelled): nothing is sent.
struct CallCancelled {
    bool operator==(const CallCancelled&) const = default;
};

// Why a back-end call did not answer with a response.
struct BackendError {
    std::variant<RPCClientError, RequestEncodingError, CallCancelled> reason;

    BackendError() = default;
    BackendError(RPCClientError e) : reason(std::move(e)) {}
    BackendError(RequestEncodingError e) : reason(std::move(e)) {}
    BackendError(CallCancelled e) : reason(e) {}

    // The client error, when it is one.
    const RPCClientError* rpc() const { return std::get_if<RPCClientError>(&reason); }
    bool isCancelled() const { return std::holds_alternative<CallCancelled>(reason); }
    std::string description() const;
    bool operator==(const BackendError&) const = default;
};

using RPCResult = std::expected<RPCResponse, BackendError>;

// The request as one compact line ending in a line feed; fails, writing
// nothing, when the parameters hold what JSON cannot carry.
std::expected<std::string, RequestEncodingError> encode_request_line(const RPCRequest& request);

// One incoming line (without its line feed; a trailing carriage return is
// white space). The error is the reader's description of what is wrong.
std::expected<ProgressNotification, std::string> decode_notification(std::string_view line);
std::expected<RPCResponse, std::string> decode_response(std::string_view line);

// What the client makes of one line, read once: a "progress" notification,
// else a response, else the response reader's error.
struct IncomingLine {
    std::variant<std::string, ProgressNotification, RPCResponse> value;
};
IncomingLine read_incoming_line(std::string_view line);

// The fresh id of a request: a random UUID, upper case with hyphens.
std::string new_request_id();

}  // namespace velkor::backend

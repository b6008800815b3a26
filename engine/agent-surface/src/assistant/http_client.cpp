// The assistant's HTTP client: libcurl, blocking, one easy handle per client.
// Redirects are not followed (a 3xx is the endpoint's answer), TLS is always
// verified, and the abort flag is read by the progress callback so a closing
// engine never waits out the request time-out.
#include <curl/curl.h>

#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "velkor/agent_surface/copilot.hpp"

namespace velkor::agent_surface::copilot {

// Gives "404 Not Found" for a code in the table and the bare number, such as "599", for any other.
std::string status_text(int status) {
    static constexpr std::pair<int, const char*> kReasons[] = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {425, "Too Early"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {507, "Insufficient Storage"},
        {511, "Network Authentication Required"},
    };
    for (const auto& [code, reason] : kReasons)
        if (code == status) return fmt::format("{} {}", code, reason);
    return fmt::format("{}", status);
}

namespace {

// libcurl's global set-up should run once, before handles are made. If several threads ask for
// their first client together, call_once makes the others wait until it has finished.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The state of one post, shared with the libcurl callbacks through their user pointer. The
// callbacks run on the thread inside curl_easy_perform, so only the abort flag, which another
// thread may set, has to be atomic.
struct Transfer {
    HttpSink* sink = nullptr;
    const std::atomic<bool>* abort = nullptr;
    HttpHead head;
    bool head_sent = false;
    bool sink_stopped = false;
};

// Folds the line only, so name must already be lower case. HTTP header names ignore case, and
// servers send both "Content-Type:" and "content-type:".
bool iequals_prefix(std::string_view line, std::string_view name) {
    if (line.size() < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char a = line[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != name[i]) return false;
    }
    return true;
}

// libcurl hands over one complete header line per call, and any return value other than its length
// stops the transfer. Status lines, the closing blank line and the content type are acted on;
// other headers are accepted and dropped.
std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t len = size * n;
    std::string_view line(data, len);
    if (line.starts_with("HTTP/")) {
        // A new response (after a 1xx): forget the headers before it.
        t.head = HttpHead{};
        const auto sp = line.find(' ');
        if (sp != std::string_view::npos) {
            // Reads the digits after the first space, so "HTTP/1.1 200 OK" and "HTTP/2 200", which
            // has no reason text, both give 200.
            int code = 0;
            for (std::size_t i = sp + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
                code = code * 10 + (line[i] - '0');
            t.head.status = code;
        }
        return len;
    }
    if (line == "\r\n" || line == "\n") {
        // The blank line ends a header block. An interim answer such as 100 is not passed on,
        // because the real head is still to come. head_sent keeps the sink from getting a second
        // head if another blank line arrives, for example after trailers.
        if (t.head.status >= 200 && !t.head_sent) {
            t.head_sent = true;
            if (!t.sink->on_head(t.head)) {
                t.sink_stopped = true;
                return 0;
            }
        }
        return len;
    }
    if (iequals_prefix(line, "content-type:")) {
        // 13 is the length of "content-type:". What is left still has the space before the value
        // and the line ending after it, so " text/event-stream\r\n" is cut down to
        // "text/event-stream". Parameters such as a charset stay in the value.
        auto value = line.substr(13);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' ||
                                  value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        t.head.content_type = std::string(value);
    }
    return len;
}

std::size_t on_write(char* data, std::size_t size, std::size_t n, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t len = size * n;
    if (!t.sink->on_body(std::string_view(data, len))) {
        // libcurl reports this stop as a write error, the same as for a real one, so the flag is
        // what lets post call it Aborted.
        t.sink_stopped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return len;
}

// A non-zero return makes libcurl give up with CURLE_ABORTED_BY_CALLBACK. libcurl calls this about
// once a second even when no data moves, so a silent endpoint does not hold back an abort. Without
// a flag the transfer is never stopped from here.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    return t.abort && t.abort->load() ? 1 : 0;
}

// Owns its easy handle and frees it when destroyed. libcurl does not allow a handle to be used by
// two threads at once, so calls to post on one client must not overlap.
class CurlClient final : public HttpClient {
  public:
    CurlClient(CURL* handle, HttpClientOptions options, std::optional<std::string> ca_file)
        : curl_(handle), options_(options), ca_file_(std::move(ca_file)) {}
    ~CurlClient() override { curl_easy_cleanup(curl_); }

    std::expected<void, HttpFailure> post(const HttpRequest& request, HttpSink& sink,
                                          const std::atomic<bool>* abort) override {
        // Clears the options of the previous request but keeps open connections and the DNS cache,
        // so a further post to the same host can reuse its connection. Because of this, everything
        // has to be set again below.
        curl_easy_reset(curl_);
        Transfer t;
        t.sink = &sink;
        t.abort = abort;
        char errbuf[CURL_ERROR_SIZE] = {0};

        curl_slist* headers = nullptr;
        for (const auto& [name, value] : request.headers)
            headers = curl_slist_append(headers, fmt::format("{}: {}", name, value).c_str());
        // No "Expect: 100-continue" round trip for large bodies.
        headers = curl_slist_append(headers, "Expect:");

        curl_easy_setopt(curl_, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(curl_, CURLOPT_POST, 1L);
        // libcurl keeps only the pointer, so request.body must stay unchanged until perform
        // returns. The explicit size lets the body hold null bytes and need no terminator.
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
        // Keeps libcurl from using signals for its time-outs, which is not sound in a process with
        // several threads.
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        // Reads of up to 96 KiB rather than 16: a long stream wakes the turn a
        // sixth as often, and each read still hands on whatever has arrived.
        curl_easy_setopt(curl_, CURLOPT_BUFFERSIZE, 96L * 1024L);
        curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(options_.connect_timeout.count()));
        // Limits the whole transfer, including the time a streamed answer takes to arrive, not
        // just the wait for the first byte.
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS,
                         static_cast<long>(options_.request_timeout.count()));
        curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
        // Replaces the default CA file for this client. Without one, libcurl's own default
        // applies.
        if (ca_file_) curl_easy_setopt(curl_, CURLOPT_CAINFO, ca_file_->c_str());
        curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, on_write);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &t);
        // The progress callback is off by default. Without this line on_progress would not be
        // called and the abort flag would go unread.
        curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, &t);

        // Blocks until the transfer ends. The sink receives the head and the body pieces from
        // inside this call, on this thread.
        const CURLcode rc = curl_easy_perform(curl_);
        curl_slist_free_all(headers);

        // Success means the exchange was completed, whatever the status. A 401 or 500 also lands
        // here, and the sink learns of it from the head.
        if (rc == CURLE_OK) {
            if (!t.head_sent) {
                // A response whose header block never reached its blank line.
                long code = 0;
                curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &code);
                t.head.status = static_cast<int>(code);
                t.head_sent = true;
                if (!sink.on_head(t.head))
                    return std::unexpected(HttpFailure{HttpFailure::Stage::Aborted, "stopped"});
            }
            return {};
        }
        // The buffer starts out empty and libcurl does not fill it for every error, so the general
        // text for the code is the fallback.
        const std::string message = errbuf[0] ? std::string(errbuf) : curl_easy_strerror(rc);
        // Tested before the stages below, since a stop asked for by the sink or the flag is not a
        // network failure. For the rest, head_sent tells a failure while reading the answer from
        // one before its head had arrived, such as a refused connection.
        if (t.sink_stopped || rc == CURLE_ABORTED_BY_CALLBACK)
            return std::unexpected(HttpFailure{HttpFailure::Stage::Aborted, message});
        return std::unexpected(HttpFailure{
            t.head_sent ? HttpFailure::Stage::Read : HttpFailure::Stage::Send, message});
    }

  private:
    CURL* curl_;
    HttpClientOptions options_;
    std::optional<std::string> ca_file_;
};

}  // namespace

// The factory keeps the CA path and gives each client its own copy along with its own handle, so
// the clients it makes are independent of it and of each other.
HttpClientFactory curl_client_factory(std::optional<std::string> ca_file) {
    return [ca_file = std::move(ca_file)](const HttpClientOptions& options)
               -> std::expected<std::unique_ptr<HttpClient>, std::string> {
        global_init();
        CURL* handle = curl_easy_init();
        if (!handle) return std::unexpected(std::string("could not initialise libcurl"));
        return std::make_unique<CurlClient>(handle, options, ca_file);
    };
}

}  // namespace velkor::agent_surface::copilot

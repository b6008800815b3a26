// The interpreter the bridge's tests launch. It reads what to do from the
// file named as its own path plus ".scenario" (one symlink per test, so each
// test has its own), and records what it was given beside it: ".argv" and
// ".env" of a back-end run, ".input" (each request line as read), ".runs"
// (one line per start: "probe" or "rpc"), ".probe" (a probe's script and
// its PYTHONDONTWRITEBYTECODE).
//
// "-c <script>" is a probe: directives "probe-out <text>", "probe-status N",
// "probe-signal N", "probe-hang". "-m velkor_backend.rpc_server" serves
// JSON-RPC lines: global directives "stderr <text>", "stderr-bad",
// "no-read", "no-record" (no ".input"), "close-stdout", "exit-after K CODE", "signal-after K SIG",
// "ignore-term"; per method "on <method> <action> [argument]" with the
// actions result <json>, error <json>, raw <text> ($ID is the request's
// id), progress <params json>, big <bytes>, silent, next <json> (the n-th
// request of the method gets the n-th "next" result), stems (four sox
// sines written into the request's "output_dir", answered as "stems"), wav [metadata json] (a
// sox sine written as "<method>.wav" into the request's existing "output_dir", recorded in
// ".state" as "wrote <path>", answered as "audio_path" with the metadata), written <json> (a
// short text written at the request's "output_path", then <json> as the result), converted (the
// request's "file_path" converted by sox into its "output_path", the format taken from that name,
// answered as "file_path" with the written path), exported (the same by ffmpeg, with the
// request's "bitrate" and its "metadata" as tags), and the flags joined
// (one write for all), split (two writes, a pause between), hold (kept
// until a "__release" request, or "__release_reversed": the newest first), swap (each pair of
// calls answered second first). A method written "<method>@<param>=<text>" has rules of its
// own for the requests whose text parameter <param> is <text>: those rules alone answer them,
// the method's plain rules the others. Texts take \n, \r, \t and \xNN escapes.

#include <fcntl.h>
#include <signal.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <deque>
#include <string_view>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace {

std::string g_base;
const char* g_probe_script = "";

std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        if (c == 'n')
            out += '\n';
        else if (c == 'r')
            out += '\r';
        else if (c == 't')
            out += '\t';
        else if (c == 'x' && i + 2 < s.size()) {
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

void write_all(int fd, std::string_view s) {
    std::size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n <= 0) return;
        done += std::size_t(n);
    }
}

// The scenario's progress lines, one after another in one text made once
// and never written to after: what a write sends from it needs no copy.
std::string g_lines;

bool in_lines(std::string_view s) {
    return !g_lines.empty() && s.data() >= g_lines.data() &&
           s.data() + s.size() <= g_lines.data() + g_lines.size();
}

// Bytes of the scenario's lines handed to the pipe by reference: the reader's
// read is then the only copy, as when it reads a file. Only that text, which
// outlives every reader, may go this way. False when `fd` takes no splice
// (not a pipe); a part sent before a failure is counted off `s`.
bool splice_all(int fd, std::string_view& s) {
    while (!s.empty()) {
        iovec v{const_cast<char*>(s.data()), s.size()};
        const ssize_t n = ::vmsplice(fd, &v, 1, 0);
        if (n <= 0) return false;
        s.remove_prefix(std::size_t(n));
    }
    return true;
}

void write_views(int fd, const std::vector<std::string_view>& lines);

// Lines one after another, as one write would send them, without first
// copying them into one text: a writev of as many as it takes. A stretch of
// the scenario's lines longer than the pipe holds (which no write could hand
// over at once either) goes by reference; everything shorter is written as
// before, so what a reader finds together stays together.
void write_all(int fd, const std::vector<std::string_view>& lines) {
    const int pipeSize = ::fcntl(fd, F_GETPIPE_SZ);
    std::vector<std::string_view> others;
    for (std::size_t i = 0; i < lines.size();) {
        std::size_t end = i + 1;
        std::string_view run = lines[i];
        if (pipeSize > 0 && in_lines(run))
            while (end < lines.size() && in_lines(lines[end]) &&
                   lines[end].data() == run.data() + run.size())
                run = std::string_view(run.data(), run.size() + lines[end++].size());
        if (pipeSize <= 0 || run.size() <= std::size_t(pipeSize)) {
            others.insert(others.end(), lines.begin() + std::ptrdiff_t(i),
                          lines.begin() + std::ptrdiff_t(end));
        } else {
            write_views(fd, others);
            others.clear();
            if (!splice_all(fd, run)) write_all(fd, run);
        }
        i = end;
    }
    write_views(fd, others);
}

void write_views(int fd, const std::vector<std::string_view>& lines) {
    std::vector<iovec> v;
    for (std::size_t first = 0; first < lines.size();) {
        v.clear();
        for (std::size_t i = first; i < lines.size() && v.size() < IOV_MAX; ++i)
            v.push_back(iovec{const_cast<char*>(lines[i].data()), lines[i].size()});
        ssize_t n = ::writev(fd, v.data(), int(v.size()));
        if (n <= 0) return;
        // A short write: the rest of the line it stopped in goes on its own.
        while (first < lines.size() && std::size_t(n) >= lines[first].size())
            n -= ssize_t(lines[first++].size());
        if (n > 0) write_all(fd, lines[first++].substr(std::size_t(n)));
    }
}

void append(const std::string& suffix, const std::string& text) {
    std::ofstream(g_base + suffix, std::ios::app) << text << std::flush;
}

struct Rule {
    std::string action;
    std::string argument;
    std::string_view line;  // progress: the notification as written, in `g_lines`
};

struct Scenario {
    std::vector<std::pair<std::string, std::string>> global;
    std::map<std::string, std::vector<Rule>> methods;
    bool has(const std::string& key) const {
        for (const auto& [k, v] : global)
            if (k == key) return true;
        return false;
    }
    std::string value(const std::string& key) const {
        for (const auto& [k, v] : global)
            if (k == key) return v;
        return {};
    }
};

Scenario read_scenario() {
    Scenario s;
    std::ifstream in(g_base + ".scenario");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string key;
        words >> key;
        std::string rest;
        std::getline(words, rest);
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        if (key == "on") {
            std::istringstream r(rest);
            std::string method, action;
            r >> method >> action;
            std::string arg;
            std::getline(r, arg);
            if (!arg.empty() && arg[0] == ' ') arg.erase(0, 1);
            s.methods[method].push_back({action, arg, {}});
        } else {
            s.global.emplace_back(key, rest);
        }
    }
    // Each method's progress lines in its rules' order, so a method's run of
    // them is one stretch of the text.
    auto line_of = [](const Rule& r) {
        return R"({"jsonrpc":"2.0","method":"progress","params":)" + r.argument + "}\n";
    };
    std::size_t size = 0;
    for (const auto& [method, rules] : s.methods)
        for (const Rule& r : rules)
            if (r.action == "progress") size += line_of(r).size();
    g_lines.reserve(size);
    std::vector<std::size_t> starts;
    for (const auto& [method, rules] : s.methods)
        for (const Rule& r : rules)
            if (r.action == "progress") {
                starts.push_back(g_lines.size());
                g_lines += line_of(r);
            }
    std::size_t at = 0;
    for (auto& [method, rules] : s.methods)
        for (Rule& r : rules)
            if (r.action == "progress") {
                const std::size_t from = starts[at++];
                const std::size_t to = at < starts.size() ? starts[at] : g_lines.size();
                r.line = std::string_view(g_lines).substr(from, to - from);
            }
    return s;
}

[[noreturn]] void sleep_forever() {
    for (;;)
        pause();
}

[[noreturn]] void probe(const Scenario& s) {
    append(".runs", "probe\n");
    const char* quiet = std::getenv("PYTHONDONTWRITEBYTECODE");
    append(".probe", std::string(g_probe_script) +
                         "\nPYTHONDONTWRITEBYTECODE=" + (quiet ? quiet : "(unset)") + "\n");
    if (s.has("probe-out")) write_all(1, unescape(s.value("probe-out")));
    if (s.has("probe-hang")) sleep_forever();
    if (s.has("probe-signal")) {
        signal(SIGTERM, SIG_DFL);
        raise(std::atoi(s.value("probe-signal").c_str()));
    }
    _exit(s.has("probe-status") ? std::atoi(s.value("probe-status").c_str()) : 0);
}

// Four one-second sines of distinct pitch, as a separator would leave them,
// and the result naming them; a failed sox run is answered as an error.
std::string write_stems(const nlohmann::json& request) {
    const auto params = request.value("params", nlohmann::json::object());
    const std::string dir = params.value("output_dir", std::string());
    std::system(("mkdir -p '" + dir + "'").c_str());
    nlohmann::json stems = nlohmann::json::object();
    const std::pair<const char*, int> parts[] = {
        {"vocals", 440}, {"drums", 110}, {"bass", 55}, {"other", 660}};
    for (const auto& [name, hz] : parts) {
        const std::string path = dir + "/" + name + ".wav";
        const std::string cmd = "sox -q -n -r 44100 -c 2 -b 16 '" + path + "' synth 1 sine " +
                                std::to_string(hz) + " vol 0.3";
        if (std::system(cmd.c_str()) != 0) return "null";
        stems[name] = path;
    }
    return nlohmann::json{{"stems", stems}}.dump();
}

// One short sine in the request's folder (which must exist), as a generator
// would leave it; the result names it.
std::string write_wav(const nlohmann::json& request, const std::string& metadata) {
    const auto params = request.value("params", nlohmann::json::object());
    const std::string path = params.value("output_dir", std::string()) + "/" +
                             request.value("method", std::string("out")) + ".wav";
    const std::string cmd =
        "sox -q -n -r 44100 -c 2 -b 16 '" + path + "' synth 0.2 sine 440 vol 0.3 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return {};
    append(".state", "wrote " + path + "\n");
    nlohmann::json result{{"audio_path", path}};
    if (!metadata.empty()) result["metadata"] = nlohmann::json::parse(metadata);
    return result.dump();
}

// The request's audio file as sox writes it at the requested path, in the
// format its name ends with; the result names the written file.
std::string convert_audio(const nlohmann::json& request) {
    const auto params = request.value("params", nlohmann::json::object());
    const std::string from = params.value("file_path", std::string());
    const std::string to = params.value("output_path", std::string());
    const std::string cmd = "sox -q '" + from + "' '" + to + "' 2>/dev/null";
    if (from.empty() || to.empty() || std::system(cmd.c_str()) != 0) return {};
    append(".state", "wrote " + to + "\n");
    return nlohmann::json{{"file_path", to}}.dump();
}

// The request's audio file as ffmpeg writes it at the requested path: its
// "format" (M4A as AAC), its "bitrate" and every "metadata" entry as a tag.
// No shell between, so any title is one argument.
std::string export_audio(const nlohmann::json& request) {
    const auto params = request.value("params", nlohmann::json::object());
    const std::string from = params.value("file_path", std::string());
    const std::string to = params.value("output_path", std::string());
    if (from.empty() || to.empty()) return {};
    std::vector<std::string> args{"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", from};
    if (params.value("format", std::string()) == "m4a") {
        args.insert(args.end(), {"-c:a", "aac", "-f", "mp4"});
    }
    if (params.contains("bitrate") && params["bitrate"].is_string())
        args.insert(args.end(), {"-b:a", params["bitrate"].get<std::string>()});
    if (params.contains("metadata") && params["metadata"].is_object())
        for (const auto& [k, v] : params["metadata"].items())
            if (v.is_string()) args.insert(args.end(), {"-metadata", k + "=" + v.get<std::string>()});
    args.push_back(to);
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("ffmpeg", argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return {};
    append(".state", "wrote " + to + "\n");
    return nlohmann::json{{"file_path", to}}.dump();
}

std::string id_json(const std::string& id) {
    return nlohmann::json(id).dump();
}

}  // namespace

int main(int argc, char** argv) {
    g_base = argv[0];
    const Scenario s = read_scenario();
    if (argc >= 3 && std::string(argv[1]) == "-c") {
        g_probe_script = argv[2];
        probe(s);
    }

    append(".runs", "rpc\n");
    {
        std::ofstream a(g_base + ".argv", std::ios::trunc);
        for (int i = 0; i < argc; ++i)
            a << argv[i] << "\n";
        std::ofstream e(g_base + ".env", std::ios::trunc);
        for (char** p = environ; *p; ++p)
            e << *p << "\n";
    }
    std::ofstream(g_base + ".pid", std::ios::trunc) << getpid() << "\n";
    if (s.has("ignore-term")) signal(SIGTERM, SIG_IGN);
    if (s.has("stderr")) write_all(2, unescape(s.value("stderr")));
    if (s.has("stderr-bad")) write_all(2, std::string("\xff\xfe\xfd bad\n"));
    if (s.has("close-stdout")) {
        ::close(1);
        append(".state", "closed\n");
        sleep_forever();
    }
    if (s.has("no-read")) {
        append(".state", "not reading\n");
        sleep_forever();
    }
    int exitAfter = 0, exitCode = 0, signalAfter = 0, signalNumber = 0;
    if (s.has("exit-after"))
        std::sscanf(s.value("exit-after").c_str(), "%d %d", &exitAfter, &exitCode);
    if (s.has("signal-after"))
        std::sscanf(s.value("signal-after").c_str(), "%d %d", &signalAfter, &signalNumber);

    const bool record = !s.has("no-record");
    std::vector<std::string> held;
    std::vector<std::string> swapped;  // an answer waiting for the next call's ("swap")
    std::map<std::string, std::size_t> served;  // "next" results used, per method (and selector)
    std::string buffer;
    int requests = 0;
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(0, chunk, sizeof chunk);
        if (n <= 0) _exit(0);
        buffer.append(chunk, std::size_t(n));
        for (std::size_t lf; (lf = buffer.find('\n')) != std::string::npos;) {
            const std::string line = buffer.substr(0, lf);
            buffer.erase(0, lf + 1);
            if (record) append(".input", line + "\n");
            ++requests;
            if (exitAfter && requests == exitAfter) _exit(exitCode);
            if (signalAfter && requests == signalAfter) {
                signal(signalNumber, SIG_DFL);
                raise(signalNumber);
            }
            auto request = nlohmann::json::parse(line, nullptr, false);
            if (!request.is_object()) continue;
            const std::string id = request.value("id", std::string());
            const std::string method = request.value("method", std::string());
            if (method == "__release") {
                for (const auto& h : held)
                    write_all(1, h);
                held.clear();
            }
            if (method == "__release_reversed") {
                for (auto h = held.rbegin(); h != held.rend(); ++h)
                    write_all(1, *h);
                held.clear();
            }
            // What this request writes, in order: views of the lines made for
            // it (kept in `made`) or made once with the scenario.
            std::deque<std::string> made;
            std::vector<std::string_view> out;
            auto add = [&](std::string text) { out.push_back(made.emplace_back(std::move(text))); };
            bool joined = false, split = false, hold = false, swap = false, replied = false;
            auto it = s.methods.end();
            const auto given = request.value("params", nlohmann::json::object());
            for (auto m = s.methods.begin(); m != s.methods.end() && it == s.methods.end(); ++m) {
                const std::string& key = m->first;
                const std::size_t at = key.find('@'), eq = key.find('=', at);
                if (at == std::string::npos || eq == std::string::npos) continue;
                if (key.compare(0, at, method) != 0 || at != method.size()) continue;
                const std::string param = key.substr(at + 1, eq - at - 1);
                if (given.is_object() && given.contains(param) && given[param].is_string() &&
                    given[param].get<std::string>() == key.substr(eq + 1))
                    it = m;
            }
            if (it == s.methods.end()) it = s.methods.find(method);
            if (it != s.methods.end()) {
                std::size_t nextSeen = 0;
                const std::size_t nextWanted = served[it->first]++;
                for (const Rule& r : it->second) {
                    // Looked at first: a streamed answer is tens of thousands of
                    // them, and the time to reach its first line is not the bridge's.
                    if (r.action == "progress") {
                        out.push_back(r.line);
                        continue;
                    }
                    if (r.action == "next") {
                        if (nextSeen++ != nextWanted) continue;
                        add(R"({"jsonrpc":"2.0","id":)" + id_json(id) + R"(,"result":)" +
                                      r.argument + "}\n");
                        replied = true;
                        continue;
                    }
                    if (r.action == "written") {
                        const auto params = request.value("params", nlohmann::json::object());
                        std::ofstream(params.value("output_path", std::string()), std::ios::trunc)
                            << "[00:00.00]" << params.value("lyrics", std::string()) << "\n";
                        add(R"({"jsonrpc":"2.0","id":)" + id_json(id) + R"(,"result":)" +
                                      r.argument + "}\n");
                        replied = true;
                        continue;
                    }
                    if (r.action == "stems") {
                        add(R"({"jsonrpc":"2.0","id":)" + id_json(id) + R"(,"result":)" +
                                      write_stems(request) + "}\n");
                        replied = true;
                        continue;
                    }
                    if (r.action == "wav" || r.action == "converted" || r.action == "exported") {
                        const std::string result = r.action == "wav" ? write_wav(request, r.argument)
                                                   : r.action == "converted"
                                                       ? convert_audio(request)
                                                       : export_audio(request);
                        add(R"({"jsonrpc":"2.0","id":)" + id_json(id) +
                                      (result.empty()
                                           ? R"(,"error":{"code":-1,"message":"conversion failed"}})"
                                           : R"(,"result":)" + result + "}") +
                                      "\n");
                        replied = true;
                        continue;
                    }
                    if (r.action == "joined")
                        joined = true;
                    else if (r.action == "split")
                        split = true;
                    else if (r.action == "hold")
                        hold = true;
                    else if (r.action == "swap")
                        swap = true;
                    else if (r.action == "silent")
                        replied = true;
                    else if (r.action == "result") {
                        add(R"({"jsonrpc":"2.0","id":)" + id_json(id) + R"(,"result":)" +
                                      r.argument + "}\n");
                        replied = true;
                    } else if (r.action == "error") {
                        add(R"({"jsonrpc":"2.0","id":)" + id_json(id) + R"(,"error":)" +
                                      r.argument + "}\n");
                        replied = true;
                    } else if (r.action == "big") {
                        add(R"({"jsonrpc":"2.0","id":)" + id_json(id) + R"(,"result":")" +
                                      std::string(std::stoull(r.argument), 'x') + "\"}\n");
                        replied = true;
                    } else if (r.action == "raw") {
                        std::string text = unescape(r.argument);
                        for (std::size_t at; (at = text.find("$ID")) != std::string::npos;)
                            text.replace(at, 3, id);
                        add(text);
                        replied = true;
                    }
                }
            }
            if (!replied)
                add(R"({"jsonrpc":"2.0","id":)" + id_json(id) + R"(,"result":{"echo":)" +
                              nlohmann::json(method).dump() + "}}\n");
            if (joined && !hold && !swap && !split) {
                write_all(1, out);
                continue;
            }
            if (joined) {
                std::string all;
                for (const auto& o : out)
                    all += o;
                out.clear();
                add(std::move(all));
            }
            // Swapped pairs: an odd call's answer waits for the next call's, then follows it.
            if (swap && swapped.empty()) {
                swapped.assign(out.begin(), out.end());
                continue;
            }
            if (swap) {
                for (auto& o : swapped)
                    add(std::move(o));
                swapped.clear();
            }
            for (const auto& o : out) {
                if (hold) {
                    held.emplace_back(o);
                } else if (split && o.size() > 1) {
                    write_all(1, o.substr(0, o.size() / 2));
                    usleep(50000);
                    write_all(1, o.substr(o.size() / 2));
                } else {
                    write_all(1, o);
                }
            }
        }
    }
}

// The Hugging Face downloader's stand-in. Copied to an installation's
// ".venv/bin/huggingface-cli" or ".venv/bin/python", it reads the scenario
// named in "<own path>.scenario" (one word), writes "<own path>.argv" (one
// argument a line, program name first) and "<own path>.env" (the value of
// PYTHONDONTWRITEBYTECODE, or "<unset>") and "<own path>.start" (the value of
// PYTHONSAFEPATH, or "<unset>", then the folder it started in, a line each),
// then plays the scenario:
//   ok     writes two files into the "--local-dir" folder and exits 0;
//   fail   writes several error lines, the last followed by an empty line, exits 1;
//   flood  writes 1 MiB to standard output and 1 MiB of lines to standard
//          error, then "last flood line", and exits 3.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string scenario_of(const std::string& self) {
    std::ifstream in(self + ".scenario");
    std::string word;
    in >> word;
    return word.empty() ? "ok" : word;
}

void write_all(FILE* to, const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), to);
    std::fflush(to);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string self = argv[0];
    {
        std::ofstream args(self + ".argv");
        for (int i = 0; i < argc; ++i)
            args << argv[i] << '\n';
        const char* env = std::getenv("PYTHONDONTWRITEBYTECODE");
        std::ofstream(self + ".env") << (env ? env : "<unset>");
        const char* safe = std::getenv("PYTHONSAFEPATH");
        std::ofstream(self + ".start") << (safe ? safe : "<unset>") << '\n'
                                       << std::filesystem::current_path().string() << '\n';
    }
    std::string localDir;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--local-dir") localDir = argv[i + 1];

    const std::string scenario = scenario_of(self);
    if (scenario == "fail") {
        write_all(stderr,
                  "Fetching 3 files\nwarning: slow network\nRepository Not Found for url\n\n");
        return 1;
    }
    if (scenario == "flood") {
        write_all(stdout, std::string(1 << 20, 'o'));
        std::string lines;
        while (lines.size() < (1u << 20))
            lines += "progress 0123456789\n";
        write_all(stderr, lines + "last flood line\n");
        return 3;
    }
    if (localDir.empty()) {
        write_all(stderr, "--local-dir is missing\n");
        return 2;
    }
    fs::create_directories(localDir);
    std::ofstream(localDir + "/config.json") << "{\"model\":\"double\"}";
    std::ofstream(localDir + "/model.safetensors") << std::string(4096, 'w');
    return 0;
}

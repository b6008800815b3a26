// Writes docs/MCP_API.md from the engine's tool manifest:
//   velkor_mcp_api_doc <output path>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "velkor/engine_client/engine_json.hpp"
#include "velkor/assistant/studio_mcp_settings.hpp"

// Starts an engine client on a scratch project, renders its tool manifest to the given path and
// removes the scratch folder. Wrong arguments exit with 2, other handled failures with 1.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velkor_mcp_api_doc <output path>\n");
        return 2;
    }
    // `mkdtemp` overwrites the X's in place, so this must be a writable array.
    char scratch[] = "/tmp/velkor-mcp-doc-XXXXXX";
    if (!::mkdtemp(scratch)) return 1;
    int rc = 0;
    {
        // The inner block destroys the client before its folder is removed.
        auto client =
            velkor::engine_client::EngineClient::create(std::string(scratch) + "/Doc.vstudio");
        if (!client) {
            std::fprintf(stderr, "the engine did not start: %s\n",
                         client.error().description().c_str());
            rc = 1;
        } else {
            std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
            out << velkor::assistant::mcp_api_document((*client)->engine.toolsManifest());
            rc = out ? 0 : 1;
        }
    }
    std::filesystem::remove_all(scratch);
    return rc;
}

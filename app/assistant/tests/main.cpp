#include <gtest/gtest.h>

#include <QCoreApplication>

#include <fstream>
#include <iostream>
#include <string_view>

#include "velkor/assistant/studio_mcp_server_model.hpp"

int main(int argc, char** argv) {
    // A child the MCP launch-token test starts: take the token, then show what
    // the process's own environment block still holds.
    if (argc == 2 && std::string_view(argv[1]) == "--take-mcp-launch-token") {
        const auto token = velkor::assistant::StudioMCPWire::takeLaunchToken();
        std::ifstream environ_block("/proc/self/environ", std::ios::binary);
        std::cout << "taken=" << (token ? *token : std::string("<none>")) << "\n"
                  << environ_block.rdbuf();
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

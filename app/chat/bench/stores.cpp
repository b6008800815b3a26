// The conversation store on a data folder of 500 conversations of 200
// messages each: one added message and its write, waited for (the writer
// thread's full write of "conversations.json" through a temporary file,
// synced and renamed) against dd copying the same
// file with a sync at its end, and loading that file at start-up.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

#include "velkor/chat/chat_stores.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"

namespace {

using namespace velkor;

// Members are destroyed in reverse order, so the file store goes before the defaults it was built
// on, and the temporary directory, which deletes its contents, goes last.
struct Folder {
    QTemporaryDir dir;
    std::unique_ptr<foundation::SettingsDefaults> defaults;
    std::unique_ptr<library::FileStore> files;
    QString path;

    // Encodes the list and writes it straight to the store's file, so no conversation store or
    // writer thread takes part in the set-up.
    Folder() {
        defaults = std::make_unique<foundation::SettingsDefaults>(dir.filePath("defaults.ini"));
        files = std::make_unique<library::FileStore>(*defaults, dir.filePath("Data"),
                                                     [](const std::string&) {});
        path = files->appSupportDirectory() + "/conversations.json";
        std::vector<chat::Conversation> list;
        for (int c = 0; c < 500; ++c) {
            chat::Conversation conversation;
            // Odd numbers go to the engineer and even ones to the producer, 250 conversations
            // each.
            conversation.agentID =
                c % 2 ? chat::ChatAgent::engineerAgentID : chat::ChatAgent::velkorAgentID;
            conversation.title = "Conversation " + std::to_string(c);
            for (int m = 0; m < 200; ++m) {
                chat::ChatMessage message;
                message.role = m % 2 ? chat::ChatMessage::Role::assistant
                                     : chat::ChatMessage::Role::user;
                message.content = "Message " + std::to_string(m) +
                                  ": a synthwave track at 118 BPM in A minor, with a punchy kick, "
                                  "gated reverb on the snare and a warm analog bass line.";
                // Conversations start 1000 seconds apart and messages follow one second apart, so
                // ranges never overlap: conversation 3 runs from 800003000 to 800003199, which is
                // also its updatedAt.
                message.timestamp = 800000000.0 + c * 1000 + m;
                if (m % 2) message.speakerAgentID = conversation.agentID;
                conversation.messages.push_back(message);
            }
            conversation.createdAt = 800000000.0 + c * 1000;
            conversation.updatedAt = conversation.createdAt + 199;
            list.push_back(std::move(conversation));
        }
        // The destructor closes the file as the constructor ends, so buffered text is written out
        // before a benchmark reads it.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        const std::string text = chat::encodeConversations(list);
        f.write(text.data(), qsizetype(text.size()));
    }
};

Folder& folder() {
    // Built on the first call, which each benchmark makes before its timed loop, and then shared:
    // later benchmarks read the file as earlier ones left it.
    static Folder f;
    return f;
}

void BM_AddMessageWritesTheWholeFile(benchmark::State& state) {
    Folder& f = folder();
    chat::ConversationStore store(f.files.get(), nullptr, [](const std::string&) {});
    store.load(chat::ChatAgent::velkorAgentID);
    chat::ChatMessage message;
    message.content = "One more idea for the bridge.";
    for (auto _ : state) {
        store.addMessage(message);
        // No event loop runs here to end the turn that would hand the change to the writer;
        // without this wait the loop would time only the change in memory.
        store.flush();
    }
    // Read after the loop, so the size includes the added messages.
    state.counters["file_bytes"] = double(QFileInfo(f.path).size());
}
BENCHMARK(BM_AddMessageWritesTheWholeFile)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_DdCopiesTheSameFileWithSync(benchmark::State& state) {
    Folder& f = folder();
    const QString copy = f.dir.filePath("copy");
    for (auto _ : state) {
        QProcess dd;
        // Starting the process is part of each timed iteration.
        dd.start("dd", {"if=" + f.path, "of=" + copy, "conv=fsync", "status=none"});
        if (!dd.waitForFinished(60000) || dd.exitCode() != 0) state.SkipWithError("dd failed");
    }
    state.counters["file_bytes"] = double(QFileInfo(f.path).size());
}
BENCHMARK(BM_DdCopiesTheSameFileWithSync)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_LoadAtStartUp(benchmark::State& state) {
    Folder& f = folder();
    for (auto _ : state) {
        // A fresh store each time makes every load start from nothing; its construction and
        // destruction are timed too.
        chat::ConversationStore store(f.files.get(), nullptr, [](const std::string&) {});
        store.load(chat::ChatAgent::velkorAgentID);
        benchmark::DoNotOptimize(store.conversations().size());
    }
}
BENCHMARK(BM_LoadAtStartUp)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    // Created before the benchmarks run, so the Qt objects they make live within the application's
    // lifetime.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

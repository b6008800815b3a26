#pragma once
// Writes the conversations file on a thread of its own ("chat-store"), so a
// stored message costs the GUI thread a copy of what changed, not an encode
// and a write of the whole list. States handed over while a write runs are
// merged: the newest always wins, and each write replaces the file whole.

#include <QString>
#include <QUuid>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "velkor/chat/chat_models.hpp"

namespace velkor::chat {

class ConversationWriter {
  public:
    // `failureWaiting` runs on the writer's thread after a failed write has
    // left its line for `takeFailures`.
    explicit ConversationWriter(std::function<void()> failureWaiting);
    // Writes what is still waiting, then joins the thread.
    ~ConversationWriter();
    ConversationWriter(const ConversationWriter&) = delete;
    ConversationWriter& operator=(const ConversationWriter&) = delete;

    // The list as ids in file order, with every conversation changed since
    // the last hand-over (the others as this writer last encoded them).
    void submit(QString path, std::vector<QUuid> order, std::vector<Conversation> changed);
    // Returns once everything handed over has been written or has failed.
    void flush();
    // The failure lines waiting, oldest first.
    std::vector<std::string> takeFailures();

  private:
    struct Job {
        QString path;
        std::vector<QUuid> order;
        std::map<QUuid, Conversation> changed;
    };
    void run();
    void write(Job job);

    std::function<void()> failureWaiting_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::optional<Job> pending_;
    std::uint64_t submitted_ = 0;
    std::uint64_t done_ = 0;
    bool stopping_ = false;
    std::vector<std::string> failures_;
    // The writer's thread only: each conversation's text as last written.
    std::map<QUuid, std::string> encoded_;
    std::thread thread_;
};

}  // namespace velkor::chat

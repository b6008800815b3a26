/*
 * Hands conversation saves from the submitting thread to one background thread. Submissions made
 * before the thread picks them up collapse into a single pending job, guarded by the mutex
 * together with the counters and failure lines. The thread takes the job, releases the mutex for
 * encoding and disk work, then advances the done counter that a flush waits on.
 */
#include "conversation_writer.hpp"

#include <pthread.h>

#include "velkor/foundation/file_write.hpp"

namespace velkor::chat {

// The thread member is declared last, so the mutex, conditions and counters exist before run()
// starts using them.
ConversationWriter::ConversationWriter(std::function<void()> failureWaiting)
    : failureWaiting_(std::move(failureWaiting)), thread_([this] { run(); }) {}

ConversationWriter::~ConversationWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void ConversationWriter::submit(QString path, std::vector<QUuid> order,
                                std::vector<Conversation> changed) {
    {
        std::lock_guard lock(mutex_);
        if (!pending_) pending_.emplace();
        pending_->path = std::move(path);
        pending_->order = std::move(order);
        // Conversations from an earlier submission still waiting stay in the job; only the same id
        // is overwritten.
        for (auto& c : changed) {
            const QUuid id = c.id;
            pending_->changed.insert_or_assign(id, std::move(c));
        }
        ++submitted_;
    }
    wake_.notify_one();
}

void ConversationWriter::flush() {
    std::unique_lock lock(mutex_);
    written_.wait(lock, [&] { return done_ == submitted_; });
}

std::vector<std::string> ConversationWriter::takeFailures() {
    std::lock_guard lock(mutex_);
    return std::exchange(failures_, {});
}

void ConversationWriter::run() {
    pthread_setname_np(pthread_self(), "chat-store");
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return pending_ || stopping_; });
        if (!pending_) return;  // stopping with nothing left to write
        Job job = std::move(*pending_);
        pending_.reset();
        // Read under the lock that took the job, so it counts exactly the submissions merged into
        // it. If submissions 1 and 2 were merged and 3 arrives during the write, done_ becomes 2
        // and flush() keeps waiting.
        const std::uint64_t upTo = submitted_;
        lock.unlock();
        write(std::move(job));
        lock.lock();
        done_ = upTo;
        written_.notify_all();
    }
}

void ConversationWriter::write(Job job) {
    // The same bytes as encodeConversations over the list, each unchanged
    // conversation's text taken from the last write.
    QByteArray text("[");
    std::map<QUuid, std::string> kept;
    for (const QUuid& id : job.order) {
        std::string item;
        if (auto changed = job.changed.find(id); changed != job.changed.end()) {
            item = encodeConversation(changed->second)
                        .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        } else if (auto it = encoded_.find(id); it != encoded_.end()) {
            item = std::move(it->second);
        } else {
            continue;  // never handed over: the store sends every new conversation
        }
        // The opening bracket makes the size 1, so skipped ids before the first item leave no
        // stray comma.
        if (text.size() > 1) text += ',';
        text.append(item.data(), qsizetype(item.size()));
        kept.emplace(id, std::move(item));
    }
    text += ']';
    encoded_ = std::move(kept);
    auto error = foundation::writeFileAtomically(job.path, text);
    if (!error) return;
    {
        std::lock_guard lock(mutex_);
        failures_.push_back("Failed to save conversations: " + error->toStdString());
    }
    // Called with the mutex released, so the callback may itself call takeFailures(), which locks
    // it.
    if (failureWaiting_) failureWaiting_();
}

}  // namespace velkor::chat

#pragma once
// What the store's tasks share: the promise a caller waits on, and the guard
// that finishes it however the task ends.

#include <QPromise>

#include <memory>

#include "velkor/publisher/publisher_store.hpp"

namespace velkor::publisher {

// However a task ends (also when the store goes first), its caller hears of it.
struct PublisherStore::Finish {
    std::shared_ptr<QPromise<void>> p;
    ~Finish() { p->finish(); }
};

inline std::shared_ptr<QPromise<void>> PublisherStore::startedPromise() {
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    return p;
}

}  // namespace velkor::publisher

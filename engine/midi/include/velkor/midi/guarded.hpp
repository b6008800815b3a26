/*
 * Taking a lock yields a guard object that holds the mutex for its lifetime and gives pointer-like
 * access to the value. The guard's destructor compares the count of exceptions in flight with the
 * count at its construction and sets the owner's flag if it rose. Access is not blocked by that
 * flag, so a holder has to ask poisoned() before trusting the value. No function here clears it.
 */
#pragma once
// Values behind a lock that remembers a failure: when an exception leaves a
// section holding the lock, the value may be half-changed, so the lock is
// marked poisoned for good and every later holder is told. Readers then fall
// back to empty values and commands refuse, instead of ending a thread.

#include <atomic>
#include <exception>
#include <mutex>
#include <shared_mutex>

namespace velkor::midi {

template <class T>
class Guarded {
  public:
    class Lock {
      public:
        // The mutex is taken before the count is read. Neither mutex type is recursive, so a
        // thread must drop its guard before locking the same object again.
        explicit Lock(Guarded& g) : g_(g), lock_(g.mu_), uncaught_(std::uncaught_exceptions()) {}
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        ~Lock() {
            // A guard made during unwinding starts at 1 and poisons only at 2, so cleanup code can
            // lock without marking the value. An exception caught inside the section leaves the
            // count unchanged. This body runs before lock_ is released, so the next holder already
            // sees the flag.
            if (std::uncaught_exceptions() > uncaught_) g_.poison();
        }
        bool poisoned() const noexcept { return g_.poisoned(); }
        T& operator*() noexcept { return g_.value_; }
        T* operator->() noexcept { return &g_.value_; }

      private:
        Guarded& g_;
        std::unique_lock<std::mutex> lock_;
        int uncaught_;
    };

    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}

    Lock lock() const { return Lock(const_cast<Guarded&>(*this)); }
    // Atomic, so it can be asked without holding the lock.
    bool poisoned() const noexcept { return poisoned_.load(std::memory_order_acquire); }
    void poison() const noexcept { poisoned_.store(true, std::memory_order_release); }

  private:
    std::mutex mu_;
    T value_{};
    mutable std::atomic<bool> poisoned_{false};
};

// The same with a readers-writer lock.
template <class T>
class SharedGuarded {
  public:
    class Read {
      public:
        explicit Read(const SharedGuarded& g)
            : g_(g), lock_(g.mu_), uncaught_(std::uncaught_exceptions()) {}
        Read(const Read&) = delete;
        Read& operator=(const Read&) = delete;
        ~Read() {
            // An exception under a shared lock poisons too, although readers get only const
            // access.
            if (std::uncaught_exceptions() > uncaught_) g_.poison();
        }
        bool poisoned() const noexcept { return g_.poisoned(); }
        const T& operator*() const noexcept { return g_.value_; }
        const T* operator->() const noexcept { return &g_.value_; }

      private:
        const SharedGuarded& g_;
        std::shared_lock<std::shared_mutex> lock_;
        int uncaught_;
    };
    class Write {
      public:
        explicit Write(SharedGuarded& g)
            : g_(g), lock_(g.mu_), uncaught_(std::uncaught_exceptions()) {}
        Write(const Write&) = delete;
        Write& operator=(const Write&) = delete;
        ~Write() {
            if (std::uncaught_exceptions() > uncaught_) g_.poison();
        }
        bool poisoned() const noexcept { return g_.poisoned(); }
        T& operator*() noexcept { return g_.value_; }
        T* operator->() noexcept { return &g_.value_; }

      private:
        SharedGuarded& g_;
        std::unique_lock<std::shared_mutex> lock_;
        int uncaught_;
    };

    SharedGuarded() = default;
    explicit SharedGuarded(T value) : value_(std::move(value)) {}

    Read read() const { return Read(*this); }
    Write write() { return Write(*this); }
    bool poisoned() const noexcept { return poisoned_.load(std::memory_order_acquire); }
    void poison() const noexcept { poisoned_.store(true, std::memory_order_release); }

  private:
    mutable std::shared_mutex mu_;
    T value_{};
    mutable std::atomic<bool> poisoned_{false};
};

}  // namespace velkor::midi

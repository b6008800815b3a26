// Built and run by CMake with the compiler that is to build the interface: it
// exits 0 only when temporaries made inside a co_await operand are destroyed
// exactly once. g++ 12 destroys a brace-built temporary there (a lambda's
// closure is one) a second time when the coroutine ends: with a std::string
// captured by value that is a double free, and the interface co_awaits
// `engine->run([captures] {...})` and `send(Command{...})` throughout.
#include <coroutine>
#include <cstdio>

namespace {

int alive = 0;

struct Counted {
    Counted() { ++alive; }
    Counted(const Counted&) { ++alive; }
    Counted(Counted&&) noexcept { ++alive; }
    ~Counted() { --alive; }
};

struct Aggregate {
    Counted part;
    int n = 0;
};

struct Ready {
    int v;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { h.resume(); }
    int await_resume() const noexcept { return v; }
};

struct Task {
    struct promise_type {
        Task get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() {}
    };
};

template <class F>
Ready run(F f) {
    return Ready{f()};
}
Ready take(Aggregate a) { return Ready{a.n}; }

Task closure_operand() {
    Counted c;
    const int v = co_await run([c] { return 1; });
    (void)v;
}

Task aggregate_operand() {
    Counted c;
    const int v = co_await take(Aggregate{c, 2});
    (void)v;
}

}  // namespace

int main() {
    closure_operand();
    const int afterClosure = alive;
    alive = 0;
    aggregate_operand();
    const int afterAggregate = alive;
    std::printf("closure %d, aggregate %d\n", afterClosure, afterAggregate);
    return afterClosure == 0 && afterAggregate == 0 ? 0 : 1;
}

/*
 * Checks that heap calls are counted as violations while a thread is inside an AudioThreadScope,
 * and not otherwise. Most of the work goes through a helper that runs a piece of code inside a
 * scope and returns how far the thread's counter rose. A table feeds it the different forms of new
 * and delete, and separate tests cover nested scopes and a second thread. Builds with the address
 * sanitizer also check that it still reports bad releases and reads.
 */
#include "velkor/render/alloc_guard.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace vr = velkor::render;

namespace {

// Keeps the optimiser from eliding a new/delete pair (it may since C++14).
template <class T>
T* keep(T* p) {
    // The empty asm takes the pointer as input and claims to touch memory, so the compiler has to
    // treat the object as used.
    asm volatile("" : : "g"(p) : "memory");
    return p;
}

// Aligned beyond what plain new promises on common platforms, so creating one picks the
// align_val_t overloads.
struct alignas(64) Wide {
    float v[16];
};

// Counters are compared as differences, so earlier tests do not matter. The body comes by
// reference, which keeps a copy of the std::function from allocating.
std::uint64_t violations_of(const std::function<void()>& f) {
    const std::uint64_t before = vr::thread_alloc_violations();
    const std::uint64_t global_before = vr::alloc_violations();
    {
        // Closed before the counters are read, so the check itself runs outside the scope.
        vr::AudioThreadScope scope;
        f();
    }
    const std::uint64_t mine = vr::thread_alloc_violations() - before;
    // At least, not equal: the global counter may also hold violations of other threads.
    EXPECT_GE(vr::alloc_violations() - global_before, mine);
    return mine;
}

}  // namespace

TEST(AllocGuard, ForwardsToTheNextAllocator) {
    EXPECT_TRUE(vr::alloc_guard_forwards());
}

TEST(AllocGuard, OutsideTheScopeNothingCounts) {
    const auto before = vr::thread_alloc_violations();
    auto v = std::make_unique<std::vector<int>>(1000, 1);
    v->push_back(2);
    v.reset();
    EXPECT_EQ(vr::thread_alloc_violations(), before);
    EXPECT_FALSE(vr::on_audio_thread());
}

// The expected number counts allocations and releases alike, so one new with its delete makes 2.
struct Case {
    const char* name;
    std::function<void()> body;
    std::uint64_t expected;
};

TEST(AllocGuard, EveryVariantCountsInsideTheScope) {
    const std::vector<Case> cases = {
        {"new+delete", [] { delete keep(new int(3)); }, 2},
        {"new[]+delete[]", [] { delete[] keep(new int[8]); }, 2},
        {"nothrow", [] { ::operator delete(keep(::operator new(16, std::nothrow)), std::nothrow); },
         2},
        {"nothrow[]",
         [] { ::operator delete[](keep(::operator new[](16, std::nothrow)), std::nothrow); }, 2},
        {"aligned", [] { delete keep(new Wide{}); }, 2},
        {"aligned[]", [] { delete[] keep(new Wide[3]); }, 2},
        {"aligned nothrow",
         [] {
             void* p = ::operator new (64, std::align_val_t{64}, std::nothrow);
             ::operator delete (keep(p), std::align_val_t{64}, std::nothrow);
         },
         2},
        {"sized", [] { ::operator delete(keep(::operator new(24)), 24); }, 2},
        {"sized[]", [] { ::operator delete[](keep(::operator new[](24)), 24); }, 2},
        {"sized aligned",
         [] {
             ::operator delete (keep(::operator new (128, std::align_val_t{64})), 128,
                                std::align_val_t{64});
         },
         2},
        {"vector growth",
         [] {
             // Four calls: reserve allocates, assign to 100 allocates a larger block and frees the
             // first, and the destructor frees the second.
             std::vector<int> v;
             v.reserve(4);
             v.assign(100, 1);
             keep(v.data());
         },
         4},
        {"string",
         [] {
             // 200 characters do not fit inside the string object, so there is one allocation and
             // one release.
             std::string s(200, 'x');
             keep(s.data());
         },
         2},
        {"free of null",
         [] {
             // Deleting null must add nothing, whether or not operator delete is reached.
             int* p = nullptr;
             delete keep(p);
         },
         0},
        {"stack only",
         [] {
             int a[16] = {};
             keep(a);
         },
         0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(violations_of(c.body), c.expected) << c.name;
    }
}

TEST(AllocGuard, ScopesNest) {
    const auto before = vr::thread_alloc_violations();
    {
        vr::AudioThreadScope outer;
        {
            vr::AudioThreadScope inner;
            EXPECT_EQ(vr::render_depth(), 2);
        }
        EXPECT_TRUE(vr::on_audio_thread());
        // Runs after the inner scope has ended, so its 2 calls count only if the outer scope still
        // marks the thread.
        delete keep(new int(1));
    }
    EXPECT_FALSE(vr::on_audio_thread());
    EXPECT_EQ(vr::thread_alloc_violations() - before, 2u);
}

TEST(AllocGuard, OnlyTheMarkedThreadCounts) {
    const auto global_before = vr::alloc_violations();
    std::uint64_t worker_count = 0;
    vr::AudioThreadScope scope;  // this thread renders, the worker does not
    std::thread t([&] {
        for (int i = 0; i < 100; ++i)
            delete keep(new int(i));
        // Read on the worker itself, because the counter belongs to the calling thread.
        worker_count = vr::thread_alloc_violations();
    });
    t.join();  // thread start/join allocate on this thread
    const auto here = vr::alloc_violations() - global_before;
    EXPECT_EQ(worker_count, 0u);
    // The worker makes 200 heap calls. Were they counted, the global rise would be well past 100,
    // while starting and joining a thread stays below it.
    EXPECT_LT(here, 100u);
}

#if defined(__SANITIZE_ADDRESS__)
// The guard must not blind the sanitizer: its own new/delete still pair up.
namespace {
[[gnu::noinline]] void free_array_as_scalar() {
    int* p = keep(new int[4]);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
    ::operator delete(p);  // allocated with new[], released with delete
#pragma GCC diagnostic pop
}
[[gnu::noinline]] int read_after_delete() {
    int* p = keep(new int(7));
    delete p;
    // Passing the pointer through keep again hides from the compiler that it was just deleted, and
    // volatile forces the read.
    volatile int* q = keep(p);
    return *q;
}
}  // namespace

// The body runs in a child process, whose stderr must match the given text.
TEST(AllocGuardDeathTest, SanitizerStillSeesMismatchedRelease) {
    EXPECT_DEATH(free_array_as_scalar(), "alloc-dealloc-mismatch");
}

TEST(AllocGuardDeathTest, SanitizerStillSeesUseAfterDelete) {
    EXPECT_DEATH(read_after_delete(), "heap-use-after-free");
}
#endif

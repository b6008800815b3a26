#pragma once
// Allocation guard for the audio thread.
//
// The render library replaces the global operator new/delete (every variant:
// plain, array, nothrow, aligned, sized). Each replacement checks a
// thread-local render depth; a heap allocation or free made while the depth is
// above zero is counted as a violation, then carried out as usual so that the
// program keeps running. The count is process-wide ("allocViolations" in the
// statistics) and also kept per thread for tests that share a process.
//
// The replacements forward to the next definition in symbol lookup order
// (the sanitizer runtime's under ASan, libstdc++'s otherwise), found once with
// dlsym(RTLD_NEXT), so the sanitizer keeps its own new/delete bookkeeping
// (mismatch and use-after-free reports). If any of those symbols cannot be
// found, all variants fall back together to malloc/aligned_alloc/free.
//
// Only C++ allocations are seen; direct malloc/free calls are not.
#include <cstdint>

namespace velkor::render {

// Marks the current thread as rendering for the scope's lifetime. Scopes nest.
class AudioThreadScope {
  public:
    AudioThreadScope() noexcept;
    ~AudioThreadScope();
    AudioThreadScope(const AudioThreadScope&) = delete;
    AudioThreadScope& operator=(const AudioThreadScope&) = delete;
};

// True while the current thread is inside at least one AudioThreadScope.
[[nodiscard]] bool on_audio_thread() noexcept;

// Current nesting depth of AudioThreadScope on this thread.
[[nodiscard]] int render_depth() noexcept;

// Heap allocations and frees seen inside an AudioThreadScope, by any thread.
[[nodiscard]] std::uint64_t alloc_violations() noexcept;

// The same, counted only for the calling thread.
[[nodiscard]] std::uint64_t thread_alloc_violations() noexcept;

// True when the replacements forward to the next operator new/delete in
// lookup order; false when they fell back to the C allocator.
[[nodiscard]] bool alloc_guard_forwards() noexcept;

}  // namespace velkor::render

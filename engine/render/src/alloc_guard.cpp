// Replacement of the global operator new/delete that counts heap traffic made
// inside an AudioThreadScope. See alloc_guard.hpp for why the replacements
// forward through dlsym(RTLD_NEXT) instead of calling malloc directly.
#include "velkor/render/alloc_guard.hpp"

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace velkor::render {
namespace {

// Constant-initialised, so reading them needs no dynamic TLS set-up even in
// the allocations made before main.
thread_local int t_depth = 0;
// Runs on for the life of the thread and is not reset here, so the count for one stretch of work
// is the difference between two readings.
thread_local std::uint64_t t_violations = 0;
// Set while a replacement runs the allocator it forwards to: libstdc++'s
// sized delete and array new call back into the plain replacements, and one
// request must count once.
thread_local int t_inner = 0;
// Relaxed order is enough for this total: it is a lone tally, and no other data is published
// through it.
std::atomic<std::uint64_t> g_violations{0};

// Must run before the caller constructs its Inner, or t_inner would already be 1 and nothing would
// be counted. Example at depth 1: new[] finds t_inner 0 and counts one, then raises it to 1; if
// the library's new[] calls plain new, that nested check sees 1 and adds nothing.
inline void check() noexcept {
    if (t_depth > 0 && t_inner == 0) [[unlikely]] {
        ++t_violations;
        g_violations.fetch_add(1, std::memory_order_relaxed);
    }
}

// A scope object rather than a pair of statements, so t_inner also drops when the forwarded
// allocator throws std::bad_alloc. A leftover 1 would silence counting on that thread from then
// on.
struct Inner {
    Inner() noexcept { ++t_inner; }
    ~Inner() { --t_inner; }
    Inner(const Inner&) = delete;
    Inner& operator=(const Inner&) = delete;
};

using NewFn = void* (*)(std::size_t);
using NewNtFn = void* (*)(std::size_t, const std::nothrow_t&);
using NewAFn = void* (*)(std::size_t, std::align_val_t);
using NewANtFn = void* (*)(std::size_t, std::align_val_t, const std::nothrow_t&);
using DelFn = void (*)(void*);
using DelSFn = void (*)(void*, std::size_t);
using DelNtFn = void (*)(void*, const std::nothrow_t&);
using DelAFn = void (*)(void*, std::align_val_t);
using DelSAFn = void (*)(void*, std::size_t, std::align_val_t);
using DelANtFn = void (*)(void*, std::align_val_t, const std::nothrow_t&);

// One pointer per replaced operator. nw and dl are the single-object forms, na and da the array
// forms; the suffixes add a size (_s), an alignment (_a) and nothrow (_nt).
struct Next {
    bool ok = false;
    NewFn nw = nullptr, na = nullptr;
    NewNtFn nw_nt = nullptr, na_nt = nullptr;
    NewAFn nw_a = nullptr, na_a = nullptr;
    NewANtFn nw_a_nt = nullptr, na_a_nt = nullptr;
    DelFn dl = nullptr, da = nullptr;
    DelSFn dl_s = nullptr, da_s = nullptr;
    DelNtFn dl_nt = nullptr, da_nt = nullptr;
    DelAFn dl_a = nullptr, da_a = nullptr;
    DelSAFn dl_s_a = nullptr, da_s_a = nullptr;
    DelANtFn dl_a_nt = nullptr, da_a_nt = nullptr;
};

// RTLD_NEXT searches the objects loaded after the one holding this code, so the lookup passes over
// the replacements below instead of finding them and recursing.
template <class F>
bool find(F& slot, const char* name) noexcept {
    slot = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    return slot != nullptr;
}

// Looks up the operators by their Itanium ABI names. The m in them is std::size_t as unsigned
// long, as on 64-bit Linux; where size_t mangles differently the lookups fail and ok stays false.
Next resolve() noexcept {
    Next n;
    bool ok = true;
    ok &= find(n.nw, "_Znwm");
    ok &= find(n.na, "_Znam");
    ok &= find(n.nw_nt, "_ZnwmRKSt9nothrow_t");
    ok &= find(n.na_nt, "_ZnamRKSt9nothrow_t");
    ok &= find(n.nw_a, "_ZnwmSt11align_val_t");
    ok &= find(n.na_a, "_ZnamSt11align_val_t");
    ok &= find(n.nw_a_nt, "_ZnwmSt11align_val_tRKSt9nothrow_t");
    ok &= find(n.na_a_nt, "_ZnamSt11align_val_tRKSt9nothrow_t");
    ok &= find(n.dl, "_ZdlPv");
    ok &= find(n.da, "_ZdaPv");
    ok &= find(n.dl_s, "_ZdlPvm");
    ok &= find(n.da_s, "_ZdaPvm");
    ok &= find(n.dl_nt, "_ZdlPvRKSt9nothrow_t");
    ok &= find(n.da_nt, "_ZdaPvRKSt9nothrow_t");
    ok &= find(n.dl_a, "_ZdlPvSt11align_val_t");
    ok &= find(n.da_a, "_ZdaPvSt11align_val_t");
    ok &= find(n.dl_s_a, "_ZdlPvmSt11align_val_t");
    ok &= find(n.da_s_a, "_ZdaPvmSt11align_val_t");
    ok &= find(n.dl_a_nt, "_ZdlPvSt11align_val_tRKSt9nothrow_t");
    ok &= find(n.da_a_nt, "_ZdaPvSt11align_val_tRKSt9nothrow_t");
    n.ok = ok;  // all or nothing: a pointer must be freed by its own allocator
    return n;
}

// Resolved on first use because static constructors elsewhere may allocate before main. The result
// is then fixed for the process, so a block cannot be allocated through one path and freed through
// the other.
const Next& next() noexcept {
    static const Next n = resolve();  // dlsym allocates no C++ memory
    return n;
}

// Fallback allocator, used for every variant when forwarding is unavailable.
void* c_alloc(std::size_t n) noexcept {
    // malloc(0) may return null, which the operators would take for exhausted memory, so an empty
    // request becomes one byte.
    return std::malloc(n ? n : 1);
}
void* c_alloc_aligned(std::size_t n, std::align_val_t al) noexcept {
    const auto a = static_cast<std::size_t>(al);
    // aligned_alloc expects a size that is a multiple of the alignment, so round up: 100 bytes at
    // 64 gives 163 / 64 * 64 = 128, and 0 bytes gives 64. The block can be released with
    // std::free, as the delete operators do in fallback mode.
    const std::size_t rounded = ((n ? n : 1) + a - 1) / a * a;
    return std::aligned_alloc(a, rounded);
}

}  // namespace

// A depth rather than a flag, so scopes may nest: leaving an inner one takes 2 to 1 and the thread
// still counts as an audio thread.
AudioThreadScope::AudioThreadScope() noexcept {
    ++t_depth;
}
AudioThreadScope::~AudioThreadScope() {
    --t_depth;
}

bool on_audio_thread() noexcept {
    return t_depth > 0;
}
int render_depth() noexcept {
    return t_depth;
}
// Sums the counts of all threads, while thread_alloc_violations sees just the caller's.
std::uint64_t alloc_violations() noexcept {
    return g_violations.load(std::memory_order_relaxed);
}
std::uint64_t thread_alloc_violations() noexcept {
    return t_violations;
}
// False means the malloc fallback serves every variant; counting works the same either way.
bool alloc_guard_forwards() noexcept {
    return next().ok;
}

}  // namespace velkor::render

namespace vr = velkor::render;

// ---- allocation -----------------------------------------------------------

void* operator new(std::size_t n) {
    // The order is the same in each operator below: count, mark as inner, then forward. The mark
    // lasts until the return value has been computed.
    vr::check();
    const vr::Inner inner;
    const auto& x = vr::next();
    if (x.ok) return x.nw(n);
    if (void* p = vr::c_alloc(n)) return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t n) {
    vr::check();
    const vr::Inner inner;
    const auto& x = vr::next();
    if (x.ok) return x.na(n);
    if (void* p = vr::c_alloc(n)) return p;
    throw std::bad_alloc();
}

// The nothrow forms hand a null from the fallback straight to the caller instead of throwing.
void* operator new(std::size_t n, const std::nothrow_t& t) noexcept {
    vr::check();
    const vr::Inner inner;
    const auto& x = vr::next();
    return x.ok ? x.nw_nt(n, t) : vr::c_alloc(n);
}

void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    vr::check();
    const vr::Inner inner;
    const auto& x = vr::next();
    return x.ok ? x.na_nt(n, t) : vr::c_alloc(n);
}

void* operator new(std::size_t n, std::align_val_t a) {
    vr::check();
    const vr::Inner inner;
    const auto& x = vr::next();
    if (x.ok) return x.nw_a(n, a);
    if (void* p = vr::c_alloc_aligned(n, a)) return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t n, std::align_val_t a) {
    vr::check();
    const vr::Inner inner;
    const auto& x = vr::next();
    if (x.ok) return x.na_a(n, a);
    if (void* p = vr::c_alloc_aligned(n, a)) return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept {
    vr::check();
    const vr::Inner inner;
    const auto& x = vr::next();
    return x.ok ? x.nw_a_nt(n, a, t) : vr::c_alloc_aligned(n, a);
}

void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept {
    vr::check();
    const vr::Inner inner;
    const auto& x = vr::next();
    return x.ok ? x.na_a_nt(n, a, t) : vr::c_alloc_aligned(n, a);
}

// ---- release --------------------------------------------------------------
// Freeing a null pointer releases nothing and is not counted.

#define VELKOR_GUARDED_DELETE(call) \
    if (p == nullptr) return;       \
    vr::check();                    \
    const vr::Inner inner;          \
    const auto& x = vr::next();     \
    if (x.ok) {                     \
        call;                       \
    } else {                        \
        std::free(p);               \
    }

// The macro argument is pasted as text, so it can name the macro's local x and is evaluated only
// when forwarding is on. The macro's early return leaves the operator itself.
void operator delete(void* p) noexcept {
    VELKOR_GUARDED_DELETE(x.dl(p))
}
void operator delete[](void* p) noexcept {
    VELKOR_GUARDED_DELETE(x.da(p))
}
// The size goes on to the library's sized form; the fallback has no use for it and drops it.
void operator delete(void* p, std::size_t n) noexcept {
    VELKOR_GUARDED_DELETE(x.dl_s(p, n))
}
void operator delete[](void* p, std::size_t n) noexcept {
    VELKOR_GUARDED_DELETE(x.da_s(p, n))
}
// The language calls the nothrow deletes when a constructor throws inside a nothrow new
// expression, so they must match the allocator just as the plain ones do.
void operator delete(void* p, const std::nothrow_t& t) noexcept {
    VELKOR_GUARDED_DELETE(x.dl_nt(p, t))
}
void operator delete[](void* p, const std::nothrow_t& t) noexcept {
    VELKOR_GUARDED_DELETE(x.da_nt(p, t))
}
void operator delete(void* p, std::align_val_t a) noexcept {
    VELKOR_GUARDED_DELETE(x.dl_a(p, a))
}
void operator delete[](void* p, std::align_val_t a) noexcept {
    VELKOR_GUARDED_DELETE(x.da_a(p, a))
}
void operator delete(void* p, std::size_t n, std::align_val_t a) noexcept {
    VELKOR_GUARDED_DELETE(x.dl_s_a(p, n, a))
}
void operator delete[](void* p, std::size_t n, std::align_val_t a) noexcept {
    VELKOR_GUARDED_DELETE(x.da_s_a(p, n, a))
}
void operator delete(void* p, std::align_val_t a, const std::nothrow_t& t) noexcept {
    VELKOR_GUARDED_DELETE(x.dl_a_nt(p, a, t))
}
void operator delete[](void* p, std::align_val_t a, const std::nothrow_t& t) noexcept {
    VELKOR_GUARDED_DELETE(x.da_a_nt(p, a, t))
}

#undef VELKOR_GUARDED_DELETE

/*
 * Counts the allocations, frees and locks of a thread that asks for it, and traps its system
 * calls. Between watchThisThread() and stopWatching() a thread-local flag is up, and the
 * interposed functions at the end add to a thread-local record before they forward to the real
 * ones. System calls go another way: a kernel filter raises SIGSYS, and the handler counts in
 * atomics shared by the whole process, which trappedSystemCalls() reads. Neither result contains
 * the other's counts.
 */
#include "RealtimeGuard.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

// The C library's own entry points. The allocators below forward to these and not through dlsym(),
// which may itself allocate and so call back into them.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);
extern "C" void* __libc_memalign (size_t, size_t);

namespace
{
// Plain thread-locals: the interposed allocator runs before anything else is set up.
thread_local bool watched = false;
thread_local realtime::Violations seen;

// Written from a signal handler and read from other threads, hence atomic. The -1 means that
// nothing has been trapped yet, since 0 is a real system call number.
std::atomic<std::size_t> trappedCalls { 0 };
std::atomic<long> firstTrapped { -1 };

void onTrappedSystemCall (int, siginfo_t* info, void* context)
{
    ++trappedCalls;
    long expected = -1;
    // Succeeds only while the value is still -1, so later calls leave the first one in place.
    firstTrapped.compare_exchange_strong (expected, info->si_syscall);
    // The call is skipped; it fails as if the kernel did not know it.
    static_cast<ucontext_t*> (context)->uc_mcontext.gregs[REG_RAX] = -ENOSYS;
}

template <typename Fn>
Fn next (const char* name)
{
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}
} // namespace

void realtime::watchThisThread() noexcept
{
    seen = {};
    watched = true;
}

realtime::Violations realtime::stopWatching() noexcept
{
    watched = false;
    return seen;
}

bool realtime::trapSystemCallsOnThisThread() noexcept
{
    // A signal's handler belongs to the whole process, so it is installed once; the filter below
    // is per thread.
    static const bool handlerInstalled = [] {
        struct sigaction action {};
        action.sa_sigaction = onTrappedSystemCall;
        action.sa_flags = SA_SIGINFO;
        return sigaction (SIGSYS, &action, nullptr) == 0;
    }();
    if (! handlerInstalled)
        return false;

    // The jump numbers count the instructions to skip. SYS_exit skips 3 and lands on the final
    // ALLOW, the next two skip 2 and 1, so adding a line means adjusting those above it.
    sock_filter filter[] = {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, static_cast<unsigned> (offsetof (seccomp_data, arch))),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, static_cast<unsigned> (offsetof (seccomp_data, nr))),
        // Ending the thread, and returning from the trap handler, are allowed.
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_exit, 3, 0),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_rt_sigreturn, 2, 0),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_exit_group, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program { static_cast<unsigned short> (sizeof (filter) / sizeof (filter[0])), filter };
    // The kernel lets an unprivileged thread install a filter only after the first call. The
    // filter then stays for the rest of the thread's life.
    return prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && syscall (SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

realtime::Violations realtime::trappedSystemCalls() noexcept
{
    Violations v;
    v.systemCalls = trappedCalls.load();
    v.firstSystemCall = firstTrapped.load();
    return v;
}

//==============================================================================
// Interposed for the whole program; they count only on a watched thread.
extern "C"
{
void* malloc (size_t size)
{
    if (watched)
        ++seen.allocations;
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    if (watched)
        ++seen.allocations;
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    if (watched)
        ++seen.allocations;
    return __libc_realloc (p, size);
}

void free (void* p)
{
    // Freeing null does nothing, so it is not counted.
    if (watched && p != nullptr)
        ++seen.frees;
    __libc_free (p);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    if (watched)
        ++seen.allocations;
    return __libc_memalign (alignment, size);
}

void* memalign (size_t alignment, size_t size)
{
    if (watched)
        ++seen.allocations;
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, size_t alignment, size_t size)
{
    if (watched)
        ++seen.allocations;
    *out = __libc_memalign (alignment, size);
    return *out != nullptr ? 0 : ENOMEM;
}

int pthread_mutex_lock (pthread_mutex_t* m)
{
    if (watched)
        ++seen.locks;
    // Looked up on the first call and kept. RTLD_NEXT finds the definition after this one; a plain
    // call would recurse.
    static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    return real (m);
}

int pthread_mutex_trylock (pthread_mutex_t* m)
{
    if (watched)
        ++seen.locks;
    static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
    return real (m);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    if (watched)
        ++seen.locks;
    static const auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
    return real (l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    if (watched)
        ++seen.locks;
    static const auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
    return real (l);
}
}

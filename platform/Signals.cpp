// Signals: a hang-up or termination is remembered and interrupts the wait it
// arrives in; a crash ends the program as a run-time error whose address is
// the faulting instruction, counted from the start of the program's image.
#include <csignal>
#include <cstdint>

#include <ucontext.h>

#include "platform/Platform.h"

extern "C" char __executable_start[];

namespace {

volatile sig_atomic_t Received = 0;

// The crash handler runs on its own stack, so that a stack overflow can
// still be reported.
alignas(16) char CrashStack[256 * 1024];

void OnHangup(int sig)
{
    Received = sig;
}

uintptr_t FaultAddress(siginfo_t* info, void* context)
{
    auto* uc = static_cast<ucontext_t*>(context);
    (void)info;
#if defined(__x86_64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return reinterpret_cast<uintptr_t>(info->si_addr);
#endif
}

void OnCrash(int sig, siginfo_t* info, void* context)
{
    // A second fault while the report is written kills the process.
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE})
        sigaction(s, &dfl, nullptr);
    uintptr_t rel = FaultAddress(info, context) - reinterpret_cast<uintptr_t>(__executable_start);
    unsigned segment = static_cast<unsigned>((rel >> 16) & 0xFFFF);
    unsigned offset = static_cast<unsigned>(rel & 0xFFFF);
    RunErrorRaw(sig == SIGFPE ? ErrDivisionByZero : ErrGeneralProtection, segment, offset);
}

}  // namespace

void InstallSignals()
{
    struct sigaction hang{};
    hang.sa_handler = OnHangup;
    sigemptyset(&hang.sa_mask);
    hang.sa_flags = 0;  // no SA_RESTART: a blocked poll or read returns EINTR
    sigaction(SIGHUP, &hang, nullptr);
    sigaction(SIGTERM, &hang, nullptr);

    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);

    stack_t ss{};
    ss.ss_sp = CrashStack;
    ss.ss_size = sizeof CrashStack;
    ss.ss_flags = 0;
    sigaltstack(&ss, nullptr);

    struct sigaction crash{};
    crash.sa_sigaction = OnCrash;
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigaction(SIGSEGV, &crash, nullptr);
    sigaction(SIGBUS, &crash, nullptr);
    sigaction(SIGFPE, &crash, nullptr);
}

int HangupSignal()
{
    return Received;
}

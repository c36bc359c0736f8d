/*
 * Turns fatal signals into a Crash_record and a Crash_context and hands both to the installed
 * filter on the faulting thread; without a filter the signal's default action ends the process.
 * Beside that, a report thread sleeps on a pipe: start_report_thread creates it, run_report wakes
 * it with one byte and polls a second pipe for its answer, both through the global report.
 * suspend_thread needs set_unhandled_crash_filter to have run first, as that installs the handler
 * for its signal.
 */
#include "platform/crash_report.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

namespace platform {
namespace {
constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
// An alternate stack must hold the filter's frames and the copies it makes.
constexpr size_t alternate_stack_size = 256 * 1024;
// Faults this close to the stack pointer are the stack running out: a
// mapped stack does not fault, so only its guard is that near.
constexpr uint64_t stack_guard_window = 64 * 1024;

std::atomic<Crash_filter> crash_filter{nullptr};
void (*abort_handler)(int) = nullptr;

// The pipes let a signal handler wake the thread without locks: run_report writes wake[1] and
// polls done[0], the thread reads wake[0] and writes done[1]. A descriptor of -1 is closed.
struct Report_thread {
	void (*body)() = nullptr;
	int wake[2] = {-1, -1};
	int done[2] = {-1, -1};
	std::atomic<uint64_t> id{0};
	std::atomic<bool> running{false};
};
Report_thread report;

// One flag for the whole process, cleared by suspend_thread and set by the handler in the parked
// thread, so two suspensions must not overlap.
std::atomic<int> parked{0};

// An alternate stack belongs to one thread, so set_unhandled_crash_filter gives its caller one and
// the report thread makes its own. A stack already in place is kept; once installed, the mapping
// is not released.
void give_alternate_stack() {
	stack_t current{};
	if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) {
		return;
	}
	void* memory = mmap(nullptr, alternate_stack_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (memory == MAP_FAILED) {
		return;
	}
	stack_t stack{};
	stack.ss_sp = memory;
	stack.ss_size = alternate_stack_size;
	if (sigaltstack(&stack, nullptr) != 0) {
		munmap(memory, alternate_stack_size);
	}
}

// Reads the x86 page-fault error code: 0x10 marks an instruction fetch and is tested first, 0x2 a
// write. An error of 0x14 gives execute, 0x6 write and 0x4 read.
uint64_t access_of(const ucontext_t* uc) {
	const auto error = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_ERR]);
	if (error & 0x10) {
		return crash_access::execute;
	}
	return (error & 0x2) ? crash_access::write : crash_access::read;
}

void context_of(const ucontext_t* uc, Crash_context& ctx) {
	const greg_t* g = uc->uc_mcontext.gregs;
	ctx.rax = static_cast<uint64_t>(g[REG_RAX]);
	ctx.rcx = static_cast<uint64_t>(g[REG_RCX]);
	ctx.rdx = static_cast<uint64_t>(g[REG_RDX]);
	ctx.rbx = static_cast<uint64_t>(g[REG_RBX]);
	ctx.rsp = static_cast<uint64_t>(g[REG_RSP]);
	ctx.rbp = static_cast<uint64_t>(g[REG_RBP]);
	ctx.rsi = static_cast<uint64_t>(g[REG_RSI]);
	ctx.rdi = static_cast<uint64_t>(g[REG_RDI]);
	ctx.r8 = static_cast<uint64_t>(g[REG_R8]);
	ctx.r9 = static_cast<uint64_t>(g[REG_R9]);
	ctx.r10 = static_cast<uint64_t>(g[REG_R10]);
	ctx.r11 = static_cast<uint64_t>(g[REG_R11]);
	ctx.r12 = static_cast<uint64_t>(g[REG_R12]);
	ctx.r13 = static_cast<uint64_t>(g[REG_R13]);
	ctx.r14 = static_cast<uint64_t>(g[REG_R14]);
	ctx.r15 = static_cast<uint64_t>(g[REG_R15]);
	ctx.rip = static_cast<uint64_t>(g[REG_RIP]);
	ctx.eflags = static_cast<uint32_t>(g[REG_EFL]);
	// CSGSFS packs cs, gs, fs and the padding in 16 bits each.
	const auto segments = static_cast<uint64_t>(g[REG_CSGSFS]);
	ctx.cs = static_cast<uint16_t>(segments);
	ctx.gs = static_cast<uint16_t>(segments >> 16);
	ctx.fs = static_cast<uint16_t>(segments >> 32);
	if (uc->uc_mcontext.fpregs != nullptr) {
		// The copy takes the whole area, so the build stops if the two sizes ever differ. MXCSR
		// lies at byte 24 of it.
		static_assert(sizeof(*uc->uc_mcontext.fpregs) == sizeof(ctx.float_state));
		memcpy(ctx.float_state, uc->uc_mcontext.fpregs, sizeof(ctx.float_state));
		memcpy(&ctx.mxcsr, ctx.float_state + 24, sizeof(ctx.mxcsr));
		ctx.has_float_state = true;
	}
}

uint32_t code_of(int sig, const siginfo_t* info, const Crash_context& ctx) {
	switch (sig) {
	case SIGSEGV: {
		const auto address = reinterpret_cast<uint64_t>(info->si_addr);
		// Measured both ways, as the fault may lie on either side of rsp. With rsp at 0x7fff0000,
		// an access at 0x7ffefff8 is 8 bytes away and counts as a stack overflow; a null pointer
		// lies far outside the 65536-byte window and stays an access violation.
		const uint64_t distance = address < ctx.rsp ? ctx.rsp - address : address - ctx.rsp;
		if (distance <= stack_guard_window) {
			return crash_code::stack_overflow;
		}
		return crash_code::access_violation;
	}
	case SIGBUS:
		return crash_code::in_page_error;
	case SIGILL:
		return (info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG) ? crash_code::priv_instruction
		                                                                     : crash_code::illegal_instruction;
	case SIGFPE:
		switch (info->si_code) {
		case FPE_INTDIV:
			return crash_code::int_divide_by_zero;
		case FPE_INTOVF:
			return crash_code::int_overflow;
		case FPE_FLTDIV:
			return crash_code::flt_divide_by_zero;
		case FPE_FLTOVF:
			return crash_code::flt_overflow;
		case FPE_FLTUND:
			return crash_code::flt_underflow;
		case FPE_FLTRES:
			return crash_code::flt_inexact_result;
		case FPE_FLTSUB:
			return crash_code::array_bounds_exceeded;
		default:
			return crash_code::flt_invalid_operation;
		}
	default:
		return crash_code::illegal_instruction;
	}
}

void on_crash_signal(int sig, siginfo_t* info, void* raw_context) {
	const auto* uc = static_cast<const ucontext_t*>(raw_context);
	Crash_record record;
	Crash_context context;
	context_of(uc, context);
	record.code = code_of(sig, info, context);
	record.address = context.rip;
	if (sig == SIGSEGV || sig == SIGBUS) {
		record.parameter_count = 2;
		record.parameters[0] = access_of(uc);
		record.parameters[1] = reinterpret_cast<uint64_t>(info->si_addr);
	}
	if (Crash_filter filter = crash_filter.load()) {
		filter(record, context);
	}
	// No filter took it: the system's own end, core dump and all.
	signal(sig, SIG_DFL);
	// SA_NODEFER left the signal unblocked, so this takes effect at once instead of waiting for
	// the handler to return.
	raise(sig);
}

void on_abort_signal(int) {
	if (abort_handler != nullptr) {
		abort_handler(abort_signal);
	}
	signal(SIGABRT, SIG_DFL);
	raise(SIGABRT);
}

// A function because SIGRTMIN is a run-time value in glibc, not a constant.
int park_signal() {
	return SIGRTMIN + 2;
}

void on_park_signal(int) {
	parked.store(1);
	sigset_t none;
	sigemptyset(&none);
	for (;;) {
		sigsuspend(&none);
	}
}

void* report_thread_main(void*) {
	// Signals meant for the process go elsewhere; the faults stay, so that a
	// crash inside the report is seen.
	sigset_t mask;
	// This blocks the park signal as well, so suspend_thread cannot stop the report thread.
	sigfillset(&mask);
	for (int sig : fatal_signals) {
		sigdelset(&mask, sig);
	}
	sigdelset(&mask, SIGABRT);
	pthread_sigmask(SIG_SETMASK, &mask, nullptr);
	give_alternate_stack();
	report.id.store(current_thread_id());
	for (;;) {
		char byte = 0;
		const ssize_t n = read(report.wake[0], &byte, 1);
		if (n < 0 && errno == EINTR) {
			continue;
		}
		if (n <= 0) {
			return nullptr;
		}
		if (report.body != nullptr) {
			report.body();
		}
		const char finished = 1;
		while (write(report.done[1], &finished, 1) < 0 && errno == EINTR) {
		}
	}
}

// Each closed descriptor is set to -1, so a second call cannot close an unrelated file that got
// the same number.
void close_pipes() {
	for (int* fds : {report.wake, report.done}) {
		for (int i = 0; i < 2; ++i) {
			if (fds[i] >= 0) {
				close(fds[i]);
				fds[i] = -1;
			}
		}
	}
}

// Resets everything first, since a forked child arrives with copies of the parent's descriptors
// and flags; closing those leaves the parent's own open. running turns true last, once the pipes
// and the thread exist.
bool launch_report_thread() {
	close_pipes();
	report.running.store(false);
	report.id.store(0);
	if (pipe2(report.wake, O_CLOEXEC) != 0 || pipe2(report.done, O_CLOEXEC) != 0) {
		close_pipes();
		return false;
	}
	pthread_t thread;
	if (pthread_create(&thread, nullptr, report_thread_main, nullptr) != 0) {
		close_pipes();
		return false;
	}
	pthread_detach(thread);
	report.running.store(true);
	return true;
}

void relaunch_in_child() {
	// The parent's thread did not come along, and its pipes are the
	// parent's: a crash of the child must not wake the parent's report.
	if (report.running.load()) {
		launch_report_thread();
	}
}

int64_t monotonic_ms() {
	timespec now{};
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
} // namespace

bool debugger_attached() {
	FILE* status = fopen("/proc/self/status", "re");
	if (status == nullptr) {
		return false;
	}
	char line[256];
	bool traced = false;
	while (fgets(line, sizeof line, status) != nullptr) {
		// For "TracerPid:\t0" strtol skips the tab after the ten compared characters; a number
		// other than 0 is the tracer's process id.
		if (strncmp(line, "TracerPid:", 10) == 0) {
			traced = strtol(line + 10, nullptr, 10) != 0;
			break;
		}
	}
	fclose(status);
	return traced;
}

uint64_t current_thread_id() {
	return static_cast<uint64_t>(syscall(SYS_gettid));
}

void set_unhandled_crash_filter(Crash_filter filter) {
	give_alternate_stack();
	// Stored before the handlers go in, so that the first fault already finds it.
	crash_filter.store(filter);
	struct sigaction action{};
	action.sa_sigaction = on_crash_signal;
	sigemptyset(&action.sa_mask);
	// SA_NODEFER: a fault inside the filter comes back to it, which then
	// ends the process, rather than the kernel killing it unreported.
	action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
	for (int sig : fatal_signals) {
		sigaction(sig, &action, nullptr);
	}
	struct sigaction park{};
	park.sa_handler = on_park_signal;
	sigemptyset(&park.sa_mask);
	sigaction(park_signal(), &park, nullptr);
}

void set_abort_handler(void (*handler)(int)) {
	abort_handler = handler;
	struct sigaction action{};
	action.sa_handler = on_abort_signal;
	sigemptyset(&action.sa_mask);
	action.sa_flags = SA_ONSTACK | SA_NODEFER;
	sigaction(SIGABRT, &action, nullptr);
}

void set_terminate_handler(void (*handler)()) {
	std::set_terminate(handler);
}

void raise_crash(uint32_t code) {
	Crash_filter filter = crash_filter.load();
	if (filter == nullptr) {
		return;
	}
	ucontext_t uc;
	getcontext(&uc);
	Crash_record record;
	Crash_context context;
	context_of(&uc, context);
	record.code = code;
	// The return address points into the caller; the rip saved by getcontext lies inside this
	// function.
	record.address = reinterpret_cast<uint64_t>(__builtin_return_address(0));
	filter(record, context);
}

bool start_report_thread(void (*body)()) {
	// A static initializer, so that the fork handler is registered once however often this
	// function is called.
	static const bool fork_handler = [] { return pthread_atfork(nullptr, nullptr, relaunch_in_child) == 0; }();
	(void)fork_handler;
	report.body = body;
	if (report.running.load()) {
		return true;
	}
	return launch_report_thread();
}

Report_end run_report(int limit_ms) {
	if (!report.running.load()) {
		return Report_end::not_started;
	}
	const char wake = 1;
	if (write(report.wake[1], &wake, 1) != 1) {
		return Report_end::not_started;
	}
	// The monotonic clock ignores changes of the system time, and the remainder is computed anew
	// each round: if a limit of 5000 ms is interrupted after 1200, the next poll waits 3800.
	const int64_t end = monotonic_ms() + limit_ms;
	for (;;) {
		const int64_t left = end - monotonic_ms();
		if (left <= 0) {
			// Giving up does not stop the thread: the body may still be running.
			return Report_end::timed_out;
		}
		pollfd fd{report.done[0], POLLIN, 0};
		const int n = poll(&fd, 1, static_cast<int>(left));
		if (n > 0) {
			return Report_end::done;
		}
		if (n < 0 && errno != EINTR) {
			return Report_end::timed_out;
		}
	}
}

// The thread stores its own id, so this can still be 0 just after start_report_thread returns
// true.
uint64_t report_thread_id() {
	return report.id.load();
}

void suspend_thread(uint64_t thread_id) {
	parked.store(0);
	if (syscall(SYS_tgkill, getpid(), static_cast<pid_t>(thread_id), park_signal()) != 0) {
		return;
	}
	for (int i = 0; i < 1000 && parked.load() == 0; ++i) {
		usleep(1000);
	}
}

std::string module_path_of(uint64_t address) {
	Dl_info info{};
	if (dladdr(reinterpret_cast<void*>(address), &info) == 0) {
		return {};
	}
	std::string path = info.dli_fname != nullptr ? info.dli_fname : "";
	// The program itself is named as it was started, which need not be a path.
	if (path.empty() || path.find('/') == std::string::npos) {
		char exe[PATH_MAX];
		const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
		if (n > 0) {
			path.assign(exe, static_cast<size_t>(n));
		}
	}
	return path;
}

void write_error_text(std::string_view text) {
	// One write may take only part of the text; the next round sends the rest. An error other than
	// an interruption drops it.
	while (!text.empty()) {
		const ssize_t n = write(STDERR_FILENO, text.data(), text.size());
		if (n < 0 && errno == EINTR) {
			continue;
		}
		if (n <= 0) {
			return;
		}
		text.remove_prefix(static_cast<size_t>(n));
	}
}

void exit_process(uint32_t code) {
	_exit(static_cast<int>(code & 0xff));
}
} // namespace platform

#ifndef LNTF_PLATFORM_CRASH_REPORT_H
#define LNTF_PLATFORM_CRASH_REPORT_H

#include <cstdint>
#include <string>
#include <string_view>

// What the crash handler needs of the system: fatal signals turned into one
// exception record with its codes, a report thread waiting from the start so
// that none has to be made in a broken process, parking another thread,
// the module that holds an address, and leaving at once.
//
// Everything marked "signal-safe" may be called from a signal handler: it
// uses no allocation, no locks and no buffered streams.
namespace platform {

// The exception codes, as the Windows report names them; the program's exit
// status is the code's low byte (an access violation ends with 5).
namespace crash_code {
constexpr uint32_t access_violation = 0xC0000005;
constexpr uint32_t in_page_error = 0xC0000006;
constexpr uint32_t illegal_instruction = 0xC000001D;
constexpr uint32_t array_bounds_exceeded = 0xC000008C;
constexpr uint32_t flt_denormal_operand = 0xC000008D;
constexpr uint32_t flt_divide_by_zero = 0xC000008E;
constexpr uint32_t flt_inexact_result = 0xC000008F;
constexpr uint32_t flt_invalid_operation = 0xC0000090;
constexpr uint32_t flt_overflow = 0xC0000091;
constexpr uint32_t flt_underflow = 0xC0000093;
constexpr uint32_t int_divide_by_zero = 0xC0000094;
constexpr uint32_t int_overflow = 0xC0000095;
constexpr uint32_t priv_instruction = 0xC0000096;
constexpr uint32_t stack_overflow = 0xC00000FD;
} // namespace crash_code

// The access kinds in an access violation's first parameter.
namespace crash_access {
constexpr uint64_t read = 0;
constexpr uint64_t write = 1;
constexpr uint64_t execute = 8;
} // namespace crash_access

// The abort signal and the terminate handler by their Windows numbers.
constexpr int abort_signal = 22;
constexpr int terminate_signal = 15;

constexpr int maximum_crash_parameters = 15;

// The fault, as an exception record carries it.
struct Crash_record {
	uint32_t code = 0;
	uint32_t flags = 0;
	uint64_t address = 0; // of the faulting instruction
	uint32_t parameter_count = 0;
	uint64_t parameters[maximum_crash_parameters] = {};
};

// The x86-64 registers at the fault (zero elsewhere).
struct Crash_context {
	uint64_t rax = 0, rcx = 0, rdx = 0, rbx = 0, rsp = 0, rbp = 0, rsi = 0, rdi = 0;
	uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
	uint64_t rip = 0;
	uint32_t eflags = 0;
	uint32_t mxcsr = 0;
	uint16_t cs = 0, fs = 0, gs = 0;
	bool has_float_state = false;
	uint8_t float_state[512] = {}; // the FXSAVE area
};

// Called on the faulting thread, in the signal handler for a signal; must
// not return.
using Crash_filter = void (*)(const Crash_record& record, const Crash_context& context);

// Whether a tracer is attached (TracerPid in /proc/self/status).
bool debugger_attached();
// The kernel's id of the calling thread. Signal-safe.
uint64_t current_thread_id();

// Turns SIGSEGV, SIGBUS, SIGILL and SIGFPE into records for the filter, on an
// alternate stack so that a stack overflow is reported too.
void set_unhandled_crash_filter(Crash_filter filter);
// The handler gets abort_signal.
void set_abort_handler(void (*handler)(int signal));
void set_terminate_handler(void (*handler)());
// Hands a record with the code (no flags, no parameters) and the caller's
// registers to the filter; returns only when no filter is set.
void raise_crash(uint32_t code);

// Starts the report thread, parked until run_report wakes it to run body.
// False when it cannot be started. A forked child gets a thread of its own.
bool start_report_thread(void (*body)());
enum class Report_end { done, timed_out, not_started };
// Wakes the report thread and waits at most the given time for it to finish.
// Signal-safe.
Report_end run_report(int limit_ms);
// The report thread's id; 0 before it started.
uint64_t report_thread_id();

// Stops the thread (of this process) where it is, until the process ends,
// by a signal whose handler waits; returns once it waits or after a second.
void suspend_thread(uint64_t thread_id);

// The file of the program or library that holds the address; empty when
// none is found.
std::string module_path_of(uint64_t address);

// Writes the text to standard error unbuffered. Signal-safe.
void write_error_text(std::string_view text);
// Ends the process at once, no exit handlers, with the code's low byte as
// its status. Signal-safe.
[[noreturn]] void exit_process(uint32_t code);
} // namespace platform

#endif

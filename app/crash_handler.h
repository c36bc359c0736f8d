#ifndef LNTF_APP_CRASH_HANDLER_H
#define LNTF_APP_CRASH_HANDLER_H

#include "platform/crash_report.h"
#include "platform/minidump.h"

#include <cstdint>

// What a crash leaves: a report on standard error, a minidump in the home
// folder, a check of the game's data files and an emergency save.

// Installs the handler once, after the configuration file was read.
void install_crash_handler();

// The process's last chance: reports and ends the process, never returns.
// Runs on the thread that crashed, in the signal handler for a fault.
[[noreturn]] void crash_exception_filter(const platform::Crash_record& record, const platform::Crash_context& context);
// For the abort signal (22), and for on_terminate with 15.
void on_fatal_signal(int signal);
// For an exception that nothing caught.
[[noreturn]] void on_terminate();
// The body of the report, on the report thread.
void write_crash_report();
// Leaves the report thread out of the dump.
bool minidump_thread_filter(int callback_type, uint64_t thread_id);

// The minidump type the setting chose at install.
platform::Minidump_type crash_minidump_type();

// How long the crashed thread waits for the report before it ends the process
// without it; 30 seconds unless set.
void set_crash_report_limit_ms(int limit_ms);
int crash_report_limit_ms();

#endif

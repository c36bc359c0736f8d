/*
 * Turns an unhandled fault, an abort or an uncaught C++ exception into a crash report and then
 * ends the process. The ways in meet in crash_exception_filter: on_terminate goes through
 * on_fatal_signal, which raises a crash with the signal number as its code. The filter copies the
 * crash data into variables of this file and wakes a report thread that was started at install;
 * write_crash_report works from those copies. The filter waits for a limited time only, and a
 * second entry into it ends the process at once.
 */
#include "app/crash_handler.h"

#include "app/data_verification.h"
#include "conf/config_store.h"
#include "files/path_aliases.h"
#include "game/emergency_save.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>

namespace {
constexpr const char* minidump_setting = "config/debugging/windows/minidumptype";
// Longer than any report runs; a lock that the crashed thread held would
// otherwise keep the process hanging for ever.
constexpr int default_report_limit_ms = 30000;
std::atomic<int> report_limit_ms{default_report_limit_ms};

// Stays 0 until install_crash_handler runs; while it is 0 the report suspends no thread.
uint64_t main_thread_id = 0;
platform::Minidump_type minidump_type = platform::Minidump_type::normal;
// Counts entries on all threads and is never reset, so a crash inside the report shows up as entry
// 2.
std::atomic<int> filter_entries{0};
// Tells the report that the saved code is a signal number and not an exception code.
std::atomic<bool> signal_flag{false};
// Written by the filter before it wakes the report thread, read only after.
platform::Crash_record saved_record;
platform::Crash_context saved_context;
uint64_t crash_thread_id = 0;

std::string pointer_text(uint64_t value) {
	std::ostringstream out;
	out << "0x" << std::hex << value;
	return out.str();
}

// The first parameter gives the kind of access and the second the address: a write to address 16
// becomes "writing to 0x10". With fewer than two parameters or an unknown kind the text is empty,
// and the caller's line ends after its own words.
std::string access_line(const platform::Crash_record& record) {
	if (record.parameter_count <= 1) {
		return {};
	}
	const char* kind = nullptr;
	switch (record.parameters[0]) {
	case platform::crash_access::read:
		kind = "reading from ";
		break;
	case platform::crash_access::write:
		kind = "writing to ";
		break;
	case platform::crash_access::execute:
		kind = "executing from ";
		break;
	default:
		return {};
	}
	return kind + pointer_text(record.parameters[1]);
}

std::string exception_text(const platform::Crash_record& record) {
	namespace code = platform::crash_code;
	switch (record.code) {
	case code::access_violation:
		return "Access Violation " + access_line(record);
	case code::in_page_error:
		return "In Page Error " + access_line(record);
	case code::illegal_instruction:
		return "Illegal Instruction";
	case code::flt_divide_by_zero:
		return "Floating Point Divide by zero";
	case code::flt_overflow:
		return "Floating point Overflow";
	case code::int_divide_by_zero:
		return "Integer  Divide by zero";
	case code::int_overflow:
		return "Integer Overflow";
	case code::priv_instruction:
		return "Privledged Instruction";
	case code::stack_overflow:
		return "Stack Overflow";
	default: {
		std::ostringstream out;
		out << "Exception code 0x" << std::hex << record.code;
		return out.str();
	}
	}
}
} // namespace

void install_crash_handler() {
	main_thread_id = platform::current_thread_id();
	if (platform::debugger_attached()) {
		std::cout << "Debugger Attached, Not Installing Windows crash Handler" << std::endl;
		return;
	}
	std::string value = "normal";
	if (config != nullptr) {
		config->get_string(minidump_setting, value, "normal");
		// An empty setting counts as normal and is left alone; an unknown word counts as normal
		// too, but is also replaced in the configuration.
		if (value.empty()) {
			value = "normal";
		} else if (value == "full") {
			minidump_type = platform::Minidump_type::full;
		} else if (value != "normal") {
			value = "normal";
			config->set_string(minidump_setting, "normal", true);
		}
	}
	std::cout << "Installing Windows crash Handler with " << value << " minidumps" << std::endl;
	// The thread waits from now on: making one in a broken process may not
	// succeed. A failure leaves the report out, as a thread that would not
	// start at the crash would.
	platform::start_report_thread(write_crash_report);
	platform::set_unhandled_crash_filter(crash_exception_filter);
	platform::set_abort_handler(on_fatal_signal);
	platform::set_terminate_handler(on_terminate);
}

platform::Minidump_type crash_minidump_type() {
	return minidump_type;
}

void set_crash_report_limit_ms(int limit_ms) {
	report_limit_ms = limit_ms;
}

int crash_report_limit_ms() {
	return report_limit_ms;
}

void crash_exception_filter(const platform::Crash_record& record, const platform::Crash_context& context) {
	// The increment and the read are one atomic step, so of two threads that crash together just
	// one gets 1 and writes the saved record.
	const int entry = ++filter_entries;
	if (entry > 1) {
		// The report itself broke: whatever else runs now may break again,
		// exit handlers included.
		platform::write_error_text(entry == 2 ? "Orvan Seems to have crashed while executing the crash handler\n"
		                                      : "Orvan Seems to have crashed while executing the crash handler again\n");
		platform::exit_process(record.code);
	}
	platform::write_error_text("Orvan Crashed\n");
	saved_record = record;
	saved_context = context;
	crash_thread_id = platform::current_thread_id();
	// The crashed thread stays blocked here, its stack still in place for the dump, until the
	// report ends or the limit runs out.
	if (platform::run_report(report_limit_ms.load()) == platform::Report_end::timed_out) {
		platform::write_error_text("The crash report did not finish in time\n");
	}
	platform::write_error_text("Done\n");
	// Exit handlers would run in a process whose state is broken; the report
	// flushed what it wrote.
	platform::exit_process(record.code);
}

void on_fatal_signal(int signal) {
	// The flag must be set before the crash is raised, because the report reads it to choose its
	// wording. The exit below matters only if raise_crash comes back.
	signal_flag = true;
	platform::raise_crash(static_cast<uint32_t>(signal));
	platform::exit_process(static_cast<uint32_t>(signal));
}

void on_terminate() {
	// Rethrowing is how the type of the active exception is found. Terminate can also be called
	// with none active; then no exception line is printed.
	if (std::exception_ptr current = std::current_exception()) {
		try {
			std::rethrow_exception(current);
		} catch (const std::exception& e) {
			std::cerr << "unhandled c++ Exception: " << e.what() << std::endl;
		} catch (...) {
			std::cerr << "unhandled c++ Exception of unknown type" << std::endl;
		}
	}
	on_fatal_signal(platform::terminate_signal);
	platform::exit_process(platform::terminate_signal);
}

void write_crash_report() {
	std::cerr << "Crash Details:" << std::endl;
	// Keeps the main thread from changing the game while the report reads it. When the main thread
	// is the one that crashed, it is already waiting in the filter.
	if (crash_thread_id != main_thread_id && main_thread_id != 0) {
		platform::suspend_thread(main_thread_id);
	}
	if (signal_flag.exchange(false)) {
		if (saved_record.code == static_cast<uint32_t>(platform::terminate_signal)) {
			std::cerr << "SIGTERM" << std::endl;
		} else if (saved_record.code == static_cast<uint32_t>(platform::abort_signal)) {
			std::cerr << "SIGABORT" << std::endl;
		} else {
			std::cerr << "Signal: " << saved_record.code << std::endl;
		}
	} else {
		std::cerr << exception_text(saved_record) << std::endl;
		std::cerr << "Exception Address: " << pointer_text(saved_record.address) << std::endl;
		// The switch to hexadecimal sticks to the stream, so decimal is set again for later
		// numbers.
		std::cerr << "Exception Flags: 0x" << std::hex << saved_record.flags << std::dec << std::endl;
		const std::string module = platform::module_path_of(saved_record.address);
		if (!module.empty()) {
			std::cerr << "Exception occurred within module " << module << std::endl;
		}
	}
	const std::string dump = Path_aliases::expand_path("<HOME>/minidump.dmp");
	std::cerr << "Writing a minidump to: " << dump << std::endl;
	// The dump comes before the file check and the save: if one of those crashes or hangs, it has
	// already been written.
	platform::write_minidump(dump, minidump_type, crash_thread_id, saved_record, saved_context, minidump_thread_filter);
	if (game_type == BLACK_GATE || game_type == SERPENT_ISLE) {
		std::cerr << " Verifying game files look in stdout for verification results" << std::endl;
		verify_data_files();
	}
	Game_window* gwin = Game_window::get_instance();
	// Without a game window and a main actor there is no game to save.
	if (gwin != nullptr && gwin->get_main_actor() != nullptr) {
		write_emergency_save(*gwin);
	}
	std::cout.flush();
	std::cerr.flush();
	std::fflush(nullptr);
}

bool minidump_thread_filter(int callback_type, uint64_t thread_id) {
	// Other kinds of callback get true, so only the question about including a thread can leave
	// something out.
	if (callback_type == platform::minidump_include_thread) {
		return thread_id != platform::report_thread_id();
	}
	return true;
}

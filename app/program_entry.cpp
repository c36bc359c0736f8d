/*
 * Takes the program from its arguments to its exit code: options are parsed, path aliases and
 * console output set up, and help, bad combinations and version answered before the game runs.
 * Exceptions from the run become exit codes in the two handlers. A relaunch happens only after a
 * normal return, since both handlers leave the entry function first.
 */
#include "app/program_entry.h"

#include "app/data_verification.h"
#include "app/program_options.h"
#include "app/run_program.h"
#include "app/version_info.h"
#include "audio/audio.h"
#include "conf/config_store.h"
#include "files/console_output.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/program_folders.h"
#include "files/sdlrwops_stream.h"
#include "files/utils.h"
#include "friend/friend_session.h"
#include "game/emergency_save.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gamemgr/modmgr.h"
#include "input/game_controller.h"
#include "platform/program_start.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"

#include <SDL3/SDL_init.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

// Filled once at startup, with the program path made absolute where possible, and read again by
// relaunch_program.
std::vector<std::string> saved_arguments;
bool relaunch_pending = false;

namespace {
void save_arguments(int argc, char* argv[]) {
	saved_arguments.assign(argv, argv + argc);
	// A name without a slash stays as typed, since it names no folder to resolve. One such as
	// "./game" is made absolute, so it still works after the current folder changes; if that
	// fails, the original text is kept.
	if (saved_arguments.empty() || saved_arguments.front().find('/') == std::string::npos) {
		return;
	}
	std::error_code error;
	const std::filesystem::path absolute = std::filesystem::absolute(argv[0], error);
	if (!error) {
		const std::u8string text = absolute.u8string();
		saved_arguments.front().assign(text.begin(), text.end());
	}
}

void restore_console_at_exit() {
	restore_console_output("std");
}
} // namespace

int handle_quit_exception(const quit_exception& e) {
	close_controllers();
	Message_table::clear();
	Font_registry::clear();
	delete game_list;
	game_list = nullptr;
	delete Game_window::get_instance();
	delete current_game;
	current_game = nullptr;
	Audio::shut_down();
	// The configuration outlives the game window and audio, so their teardown can still read it.
	// SDL is shut down after all of them.
	delete config;
	config = nullptr;
	SDL_QuitSubSystem(SDL_INIT_VIDEO);
	SDL_Quit();
	return e.get_exit_code();
}

int handle_orvan_exception(const orvan_exception& e) {
	const char* const rule = "============================";
	std::cerr << rule << std::endl
	          << "An exception occured: " << e.what() << std::endl
	          << "errno: " << e.get_errno() << std::endl;
	if (e.get_errno() != 0) {
		// The output above may have changed errno, and perror reads the global value, so it is set
		// again.
		errno = e.get_errno();
		std::perror("Error Description");
	}
	if (e.get_source_file() != nullptr) {
		std::cout << "SourceFile: " << e.get_source_file() << std::endl << "line: " << e.get_source_line() << std::endl;
	}
	std::cerr << rule << std::endl;
	verify_data_files();
	Game_window* gwin = Game_window::get_instance();
	// Without a main actor there is no game in progress to save.
	if (gwin != nullptr && gwin->get_main_actor() != nullptr) {
		write_emergency_save(*gwin);
	}
	// A failure never exits with 0, even when the exception carries no error number.
	return e.get_errno() != 0 ? e.get_errno() : 1;
}

void relaunch_program() {
	friend_session().reset();
	const std::vector<std::string> arguments = relaunch_arguments(saved_arguments);
	close_controllers();
	// Controllers and SDL are released before the new process starts, so the two do not hold them
	// together. An empty argument list starts nothing.
	SDL_Quit();
	if (!arguments.empty()) {
		platform::start_program(arguments);
	}
}

extern "C" int SDL_main(int argc, char* argv[]) {
	// Before anything is opened: files that standard streams cannot open are
	// tried once more through SDL.
	istream_factory = entry_istream_factory;
	ostream_factory = entry_ostream_factory;

	Option_table options;
	Entry_flags flags;
	add_program_options(options, flags);
	options.parse(argc, argv);
	save_arguments(argc, argv);

	Path_aliases::set_alias("<alt_cfg>", option_config_file);
	// Set before setup_home_directories, so that the choice is in place when the folders are
	// worked out.
	if (flags.home_is_current_folder) {
		Path_aliases::set_alias("<HOME>", ".");
	}
	setup_home_directories();
	redirect_console_output("std");
	// Registered with atexit so that the console is restored on every return below, and on a call
	// to exit as well.
	std::atexit(restore_console_at_exit);

	if (flags.help) {
		print_usage(std::cerr);
		return 1;
	}
	// Checked before the version option, so a bad combination is reported even when the version
	// was asked for.
	const Option_check check = check_option_combinations();
	if (check.code != 0) {
		std::cerr << check.message << std::endl;
		return check.code;
	}
	if (flags.version) {
		print_product_title(std::cerr);
		print_version_info(std::cerr);
		return 0;
	}

	int result = 0;
	try {
		result = run_program(argc > 0 ? argv[0] : "");
	} catch (const quit_exception& e) {
		return handle_quit_exception(e);
	} catch (const orvan_exception& e) {
		return handle_orvan_exception(e);
	}
	if (relaunch_pending) {
		relaunch_program();
	}
	return result;
}

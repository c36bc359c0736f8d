/*
 * Prepares a process to run the game without a screen or sound, and drives its main loop one pass
 * at a time. The game folder is written first, in a child of its own; prepare_program_child then
 * sets up options, configuration and path aliases, and the clock it returns is the one to hand to
 * each pass.
 */
#include "support/program_child.h"

#include "app/main_loop.h"
#include "app/program_options.h"
#include "conf/config_store.h"
#include "engine_data_paths.h"
#include "files/path_aliases.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"

#include <SDL3/SDL.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

void write_dev_game_in_child(const std::filesystem::path& folder, test_support::Dev_game_content content,
                             bool small_window) {
	const pid_t pid = fork();
	if (pid == 0) {
		setenv("SDL_VIDEO_DRIVER", "dummy", 1);
		setenv("SDL_AUDIO_DRIVER", "dummy", 1);
		test_support::write_dev_game(folder, Engine_data::built_data_dir, content);
		if (small_window) {
			test_support::dev_game_config_with_window(folder);
		}
		// Leaves without the exit handlers and stream buffers copied from the parent.
		_exit(0);
	}
	int status = 0;
	waitpid(pid, &status, 0);
}

// Changes the environment, output, working directory and global configuration of the whole
// process, so call it in a forked child. The folder should be absolute, since it is still used
// after the directory changes.
Ticks::Manual_clock& prepare_program_child(const std::filesystem::path& folder,
                                           const std::function<void(Config_store&)>& settings) {
	setenv("SDL_VIDEO_DRIVER", "dummy", 1);
	setenv("SDL_AUDIO_DRIVER", "dummy", 1);
	const int null_fd = open("/dev/null", O_WRONLY);
	dup2(null_fd, 1);
	dup2(null_fd, 2);
	// The process id keeps the folders of children running side by side apart.
	const std::filesystem::path run = folder.parent_path() / ("run-" + std::to_string(getpid()));
	std::filesystem::create_directories(run / "config");
	// The relative aliases below, such as "static" and "patch", are meant from the game's folder.
	std::filesystem::current_path(folder);
	const char* argv[] = {"lanterfel", "--bg", "--skip-intro"};
	Option_table table;
	Entry_flags flags;
	add_program_options(table, flags);
	table.parse(3, argv);
	Path_aliases::set_alias("<CONFIG>", (run / "config").string());
	config = new Config_store("config");
	config->read_file((folder / "orvan.cfg").string());
	// Applied after the file is read and before data_path is fetched, so the caller's settings
	// override the file's, that path included.
	if (settings) {
		settings(*config);
	}
	std::string data;
	config->get_string("config/disk/data_path", data, "data");
	Path_aliases::set_alias("<DATA>", data);
	Path_aliases::set_alias("<STATIC>", "static");
	Path_aliases::set_alias("<GAMEDAT>", (run / "gamedat").string());
	Path_aliases::set_alias("<PATCH>", "patch");
	Path_aliases::set_alias("<SAVEGAME>", run.string());
	Path_aliases::set_alias("<MODS>", "mods");
	// Not freed here, so the returned reference holds until the process ends.
	auto* clock = new Ticks::Manual_clock(100000);
	// The title menu is skipped: a new game at once.
	Game::set_title_menu_player([](bool, bool) { return true; });
	return *clock;
}

void pass_with_pointer_moving(Game_window& gwin, Ticks::Manual_clock& clock, float& x) {
	SDL_Event motion{};
	motion.type = SDL_EVENT_MOUSE_MOTION;
	// The pointer moves on every pass: 299, 300, 301, then back to 10.
	x = x > 300 ? 10 : x + 1;
	motion.motion.x = x;
	motion.motion.y = 100;
	SDL_PushEvent(&motion);
	// The event, the dirty mark and the clock step all come before the pass, which then has input,
	// painting and elapsed time to deal with.
	gwin.set_all_dirty();
	clock.advance(10);
	main_loop_pass(true);
}

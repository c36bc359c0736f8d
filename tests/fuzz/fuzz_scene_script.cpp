// Any bytes as a scene: the script NAME_info.txt and the archive NAME.flx as
// two parts of one input, read and played headless on a clock that does not
// wait, with the audio front end up on the dummy driver. A scene may fail
// with a read error, but whatever way it ends the screen, the paint target
// and the sounds are as before. Escape is pressed once a minute of scene
// time has passed, so that long waits and long texts end.
#include "audio/audio.h"
#include "files/archive_registry.h"
#include "files/file_spec.h"
#include "files/path_aliases.h"
#include "files/ticks.h"
#include "files/ticks_hook.h"
#include "game/gamewin.h"
#include "gamemgr/playscene.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "shapes/font_registry.h"
#include "shapes/palette.h"
#include "support/font_fixtures.h"
#include "support/fuzz_parts.h"
#include "support/temp_dir.h"

#include <SDL3/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

using namespace test_support;

namespace {
struct World {
	World() {
		if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) {
			__builtin_trap();
		}
		// Unscaled: a scrolling text shows hundreds of pictures, and the
		// scaling is no part of what is tried here.
		gwin = std::make_unique<Game_window>(
		    std::make_unique<Image_window8>(320, 200, 320, 200, 1, false, Scalers::point, 2, Scalers::point));
		// A fade waits on the real clock when the engine's stands still, and
		// so does every picture shown with vsync on: a scrolling text shows
		// hundreds.
		gwin->get_pal()->set_fades_enabled(false);
		SDL_SetRenderVSync(gwin->get_win()->get_renderer(), 0);
		for (const char* alias : {"<STATIC>", "<PATCH>", "<DATA>"}) {
			Path_aliases::set_alias(alias, dir.str());
		}
		std::streambuf* out = std::cout.rdbuf(nullptr);
		Audio::start_up();
		std::cout.rdbuf(out);
		std::atexit(Audio::destroy);
	}
	Temp_dir dir;
	std::unique_ptr<Game_window> gwin;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	static World world;
	static Ticks::Manual_clock clock(1000);
	const std::vector<std::string_view> parts = split_fuzz_parts(data, size, 2);
	world.dir.write("scene_info.txt", parts.empty() ? std::string() : std::string(parts[0]));
	world.dir.write("scene.flx", parts.size() < 2 ? std::string() : std::string(parts[1]));
	U7file_registry::clear();
	SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	const uint64_t start = clock.now();
	Ticks::set_sleep_hook([start](uint64_t now) {
		if (now - start > 60000) {
			SDL_Event event{};
			event.type = SDL_EVENT_KEY_DOWN;
			event.key.key = SDLK_ESCAPE;
			SDL_PushEvent(&event);
		}
	});
	Image_window8& win = *world.gwin->get_win();
	Image_buffer8* const paint = current_paint_buffer();
	const uint32_t groups = win.get_visible_groups();
	const bool in_layer = win.is_game_in_layer();
	std::streambuf* err = std::cerr.rdbuf(nullptr);
	{
		Play_Scene scene("scene", (size & 1) != 0, (size & 2) != 0);
		// The engine's fonts are not here: every text is drawn in a small one.
		static const bool fonts_written = [] {
			register_ascii_font("CREDITS_FONT", world.dir.str());
			register_ascii_font("HOT_FONT", world.dir.str());
			return true;
		}();
		for (const char* name : {"CREDITS_FONT", "HOT_FONT"}) {
			Font_registry::add_font_from_entry(name, File_spec(world.dir.str() + "/" + name + ".flx"), 0, 0, 0);
		}
		(void)fonts_written;
		// A script of no section plays nothing but the scene's end, whose
		// stop of the mixer takes real time: once is enough.
		static bool played_empty = false;
		const bool empty = !scene.read_script() || scene.get_sections().empty();
		if (!empty || !played_empty) {
			played_empty = played_empty || empty;
			try {
				scene.play();
			} catch (const std::exception&) {
			}
		}
		if (!scene.get_scene_sounds().empty()) {
			__builtin_trap();
		}
	}
	std::cerr.rdbuf(err);
	Ticks::set_sleep_hook({});
	SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	if (current_paint_buffer() != paint || win.get_visible_groups() != groups || win.is_game_in_layer() != in_layer) {
		__builtin_trap();
	}
	return 0;
}

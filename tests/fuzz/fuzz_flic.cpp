// Any bytes as a FLIC animation from a game, a mod or a scene: the header is
// refused or read, and every frame is played into a headless window on a
// clock that does not wait, then the animation is rewound. Every write must
// stay in the frame buffer (the sanitizers watch), and a frame buffer of the
// stated size must come out.
#include "files/exceptions.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/flic_player.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {
Game_window& window() {
	static Game_window* gwin = [] {
		if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) {
			__builtin_trap();
		}
		auto* made = new Game_window(
		    std::make_unique<Image_window8>(640, 400, 320, 200, 2, false, Scalers::point, 2, Scalers::point));
		// Every frame is shown: none may wait for the display.
		SDL_SetRenderVSync(made->get_win()->get_renderer(), 0);
		return made;
	}();
	return *gwin;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	Game_window& gwin = window();
	static Ticks::Manual_clock clock(1);
	std::unique_ptr<Flic_player> player;
	try {
		player = std::make_unique<Flic_player>(std::vector<uint8_t>(data, data + size));
	} catch (const orvan_exception&) {
		return 0;
	}
	Flic_info info;
	player->get_info(&info);
	if (info.width < 1 || info.width > Flic_player::max_side || info.height < 1 ||
	    info.height > Flic_player::max_side) {
		__builtin_trap();
	}
	// Large frames cost time, not coverage.
	if (static_cast<int64_t>(info.width) * info.height > 512 * 512) {
		return 0;
	}
	const int frames = std::min(info.frames, 300);
	for (int f = 0; f < frames; ++f) {
		player->play_frames(gwin.get_win(), f, f, 0, 100);
	}
	player->play_frames(gwin.get_win(), 0, 3, 0, 50);
	player->put_buffer(gwin.get_win());
	const Image_buffer8* frame = player->get_frame_buffer();
	if (frame == nullptr || frame->get_width() != info.width || frame->get_height() != info.height) {
		__builtin_trap();
	}
	return 0;
}

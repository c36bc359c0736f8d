// Any bytes as a mod's gump_info patch: every gump shape it makes data
// driven opens as a container gump, is painted with each debug bit, and takes
// drops, presses, drags, keys, wheel steps and frames of the engine clock at
// points from the input. Widgets that close their gump, or run usecode that
// does, must leave nothing freed behind.
#include "files/exceptions.h"
#include "files/file_spec.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/dynamic_container_gump.h"
#include "gumps/gump_button.h"
#include "gumps/gump_handler.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "objs/container_game_object.h"
#include "objs/ireg_game_object.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/gump_info.h"
#include "support/archive_fixtures.h"
#include "support/font_fixtures.h"
#include "support/fuzz_parts.h"
#include "support/game_data_fixtures.h"
#include "support/shape_fixtures.h"
#include "support/shape_library_fixtures.h"
#include "support/usecode_recorder.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace test_support;

namespace {
// Gump shapes 0-11 of the gumps file: rectangles of 8 + 6 n by 6 + 4 n,
// every other one with a second frame, the odd ones with their origin in
// the middle.
constexpr int picture_count = 12;

Bytes picture(int n, int frame) {
	const int w = 8 + 6 * n;
	const int h = 6 + 4 * n;
	const char inside = static_cast<char>('a' + (n + frame) % 20);
	const Art art(static_cast<size_t>(h), std::string(static_cast<size_t>(w), inside));
	return rle_frame(art, (n & 1) != 0 ? w / 2 : 0, (n & 1) != 0 ? h / 2 : 0, Scanlines::plain);
}

struct World {
	World() : folders(BLACK_GATE, true) {
		if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) {
			__builtin_trap();
		}
		game_type = BLACK_GATE;
		write_library_game(folders, BLACK_GATE);
		std::vector<Bytes> gumps;
		for (int n = 0; n < picture_count; ++n) {
			std::vector<Bytes> frames{picture(n, 0)};
			if ((n & 2) != 0) {
				frames.push_back(picture(n, 1));
			}
			gumps.push_back(rle_shape_entry(frames));
		}
		folders.write_static("gumps.vga", shape_archive(gumps));
		const Bytes plain = font_shape(ascii_glyphs(), 128);
		folders.write_static("dynamic_fonts.vga", flex_file({plain, plain, plain}));
		gwin = std::make_unique<Game_window>(
		    std::make_unique<Image_window8>(640, 400, 320, 200, 2, false, Scalers::point, 2, Scalers::point));
		library = std::make_unique<Shape_library>();
		library->load_all();
		library->reload_fonts(File_spec("<STATIC>/dynamic_fonts.vga"), File_spec("<PATCH>/dynamic_fonts.vga"));
		gwin->set_usecode(&usecode);
	}
	Game_folders folders;
	std::unique_ptr<Game_window> gwin;
	std::unique_ptr<Shape_library> library;
	Usecode_recorder usecode;
};

// Reads the action bytes in turn, 0 once they are used up.
class Steps {
public:
	explicit Steps(std::string_view bytes) : bytes(bytes) {}
	bool more() const { return at < bytes.size(); }
	int next() { return at < bytes.size() ? static_cast<uint8_t>(bytes[at++]) : 0; }
	// A point around the gump, signed so that it may lie outside.
	int coord(int base) { return base + next() - 96; }

private:
	std::string_view bytes;
	size_t at = 0;
};

bool still_open(Gump_handler& handler, const Gump* gump) {
	const auto& open = handler.get_open_gumps();
	return std::any_of(open.begin(), open.end(), [gump](const Gump_handler::Node& n) { return n.get() == gump; });
}

constexpr int debug_settings[] = {0, 0x01, 0x02, 0x04, 0x08, 0x10, 0x3F};
} // namespace

// The input: the gump_info patch, then the actions' bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	static World world;
	const auto parts = split_fuzz_parts(data, size, 2);
	if (parts.empty()) {
		return 0;
	}
	world.folders.write_patch("gump_info.txt", std::string(parts[0]));
	Gump_info::clear_tables();
	try {
		read_gump_info_text(false, BLACK_GATE);
	} catch (const file_exception&) {
		return 0;
	}
	const std::string_view actions = parts.size() > 1 ? parts[1] : std::string_view();
	Gump_handler& handler = *world.gwin->get_gump_handler();
	Ticks::Manual_clock clock(1000);
	// Usecode that closes the gump it was called for, every so often.
	world.usecode.calls.clear();
	world.usecode.on_call = [&handler](const Usecode_recorder::Call& call) {
		if (call.function % 4 == 0 && call.item != nullptr) {
			handler.close_gump(handler.find_gump(call.item, -359));
		}
	};
	for (int shape = 0; shape < 1024; ++shape) {
		const std::shared_ptr<const Gump_info> info = Gump_info::find(shape);
		if (!info || !is_dynamic_gump_shape(shape)) {
			continue;
		}
		for (const int flags : debug_settings) {
			Gump_info::get_or_create(shape).debug_flags = flags;
			auto box = Game_object::create<Container_game_object>(400, 0, 0, 0);
			std::vector<Game_object_shared> stones;
			for (int i = 0; i < 3; ++i) {
				stones.push_back(Game_object::create<Ireg_game_object>(1 + i, 0, 0, 0, 0));
			}
			Steps steps(actions);
			auto made = std::make_unique<Dynamic_container_gump>(box.get(), steps.next(), steps.next(), shape, true);
			Dynamic_container_gump* gump = made.get();
			handler.add_gump(std::move(made));
			size_t dropped = 0;
			for (int round = 0; round < 64 && steps.more() && still_open(handler, gump); ++round) {
				const Gump_handler::Event_scope scope(handler);
				const int gx = gump->get_x();
				const int gy = gump->get_y();
				switch (steps.next() % 8) {
				case 0:
					gump->paint();
					break;
				case 1:
					if (dropped < stones.size()) {
						Game_object* s = stones[dropped++].get();
						const int sx = steps.coord(gx);
						const int sy = steps.coord(gy);
						gump->add(s, sx, sy, sx, sy);
					}
					break;
				case 2: {
					SDL_Event event{};
					event.type = (steps.next() & 1) != 0 ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
					const SDL_Keycode keys[] = {SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN, SDLK_A, SDLK_RETURN};
					event.key.key = keys[steps.next() % 6];
					event.key.scancode = SDL_GetScancodeFromKey(event.key.key, nullptr);
					gump->handle_kbd_event(event);
					break;
				}
				case 3:
					if ((steps.next() & 1) != 0) {
						gump->mouse_wheel_down(steps.coord(gx), steps.coord(gy));
					} else {
						gump->mouse_wheel_up(steps.coord(gx), steps.coord(gy));
					}
					break;
				case 4: {
					// A press, a drag and a release, as the mouse gives them.
					const int sx = steps.coord(gx);
					const int sy = steps.coord(gy);
					const int button = 1 + steps.next() % 3;
					if (Gump_button* b = gump->on_button(sx, sy)) {
						b->push(button);
						b->unpush(button);
						b->activate(button);
						break;
					}
					if (Gump_widget* w = gump->widget_mouse_down(sx, sy, button)) {
						w->mouse_drag(steps.coord(gx), steps.coord(gy));
						if (still_open(handler, gump)) {
							w->mouse_up(steps.coord(gx), steps.coord(gy), button);
						}
					}
					break;
				}
				case 5: {
					// A press held over frames of the clock.
					const int sx = steps.coord(gx);
					const int sy = steps.coord(gy);
					Gump_widget* w = gump->widget_mouse_down(sx, sy, 1);
					for (int f = 0; f < 4 && still_open(handler, gump); ++f) {
						clock.advance(static_cast<uint64_t>(steps.next()) * 4);
						gump->update_gump();
					}
					if (w != nullptr && still_open(handler, gump)) {
						w->mouse_up(sx, sy, 1);
					}
					break;
				}
				case 6:
					gump->update_gump();
					break;
				default:
					gump->get_item_label(0, 0);
					gump->find_snap_zone(steps.coord(0), steps.coord(0));
					break;
				}
			}
			if (still_open(handler, gump)) {
				gump->paint();
				std::unique_ptr<Gump> copy(gump->clone_for(box.get(), 10, 10));
				copy->paint();
			}
			handler.close_all_gumps(true);
		}
	}
	Gump_info::clear_tables();
	return 0;
}

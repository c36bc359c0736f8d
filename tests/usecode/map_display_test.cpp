// The map displays of a running synthetic game on the dummy driver: the
// map sprite in its own layer while the wait for a click holds usecode,
// the Avatar's cross only with a sextant carried outdoors, and the layer
// gone afterwards.
#include "actors/actor.h"
#include "engine_data_paths.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "imagewin/render_layer.h"
#include "input/wait_for_click.h"
#include "objs/ireg_game_object.h"
#include "shapes/palette.h"
#include "support/golden_picture.h"
#include "support/shape_fixtures.h"
#include "support/synthetic_game.h"
#include "usecode/map_painters.h"
#include "usecode/ucinternal.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace test_support;

namespace {
const std::string golden_dir = std::string(Engine_data::source_root) + "/tests/usecode/golden/";
constexpr int map_sprite = 22; // "sprites/map" of the games' tables
constexpr int map_size = 200;
constexpr int sextant = 650;

// Sprites 0 .. 22, each a map of map_size pixels square: colour 12 with a
// border of colour 3.
Bytes map_sprites() {
	Art art(map_size, std::string(map_size, 'c'));
	for (int i = 0; i < map_size; i++) {
		art[0][static_cast<size_t>(i)] = '3';
		art[map_size - 1][static_cast<size_t>(i)] = '3';
		art[static_cast<size_t>(i)][0] = '3';
		art[static_cast<size_t>(i)][map_size - 1] = '3';
	}
	const Bytes entry = rle_shape_entry({rle_frame(art, 0, 0, Scanlines::plain)});
	return shape_archive(std::vector<Bytes>(map_sprite + 1, entry));
}

// What the wait saw: the map layer's pixels and the composed frame.
struct Seen {
	static inline Image_window8* win = nullptr;
	static inline int waits = 0;
	static inline bool layer_shown = false;
	static inline std::vector<std::pair<int, int>> cross;
	static inline Picture frame;
	static void take() {
		waits++;
		frame = composed_frame(*win);
		cross.clear();
		layer_shown = false;
		for (int i = 0; i < 64; i++) {
			const Render_layer* layer = win->get_layer(i);
			if (layer == nullptr || layer->name != "map" || layer->buffer == nullptr) {
				continue;
			}
			layer_shown = layer->visible;
			for (int y = 0; y < layer->height; y++) {
				for (int x = 0; x < layer->width; x++) {
					if (layer->buffer->get_pixel8(x, y) == Paint_map::cross_colour) {
						cross.emplace_back(x, y);
					}
				}
			}
		}
	}
};

class Map_display : public testing::Test {
protected:
	Map_display() : g(BLACK_GATE, Synthetic_view::shown) {
		g.world().folders().write_static("sprites.vga", map_sprites());
		g.window().get_pal()->set_fades_enabled(false);
		g.start();
		g.window().get_pal()->fade(0, true, -1);
		SDL_PumpEvents();
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		Seen::win = g.window().get_win();
		Seen::waits = 0;
		wait_for_click_observer = [] { Seen::take(); };
		// No event comes: each wait ends by itself.
		wait_for_click_idle_limit_ms = 50;
	}
	~Map_display() override {
		wait_for_click_observer = nullptr;
		wait_for_click_idle_limit_ms = 0;
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	Usecode_internal& machine() { return *static_cast<Usecode_internal*>(g.window().get_usecode()); }
	void call(Uc_value (Usecode_internal::*h)(Uc_value*, int), std::vector<Uc_value> args = {}) {
		Uc_value parms[13];
		for (size_t i = 0; i < args.size(); i++) {
			parms[i] = args[i];
		}
		(machine().*h)(parms, static_cast<int>(args.size()));
	}
	bool map_layer_left() const {
		for (int i = 0; i < 64; i++) {
			const Render_layer* layer = Seen::win->get_layer(i);
			if (layer != nullptr && layer->name == "map") {
				return true;
			}
		}
		return false;
	}

	Synthetic_game g;
};

TEST_F(Map_display, TheAvatarsCrossNeedsASextantAndTheOpenSky) {
	Actor* avatar = g.window().get_main_actor();
	ASSERT_NE(avatar, nullptr);
	g.window().set_roof_lift(255);
	call(&Usecode_internal::display_map);
	ASSERT_EQ(Seen::waits, 1);
	EXPECT_TRUE(Seen::layer_shown);
	EXPECT_TRUE(Seen::cross.empty()) << "no sextant";
	EXPECT_FALSE(map_layer_left());

	auto sextant_obj = Game_object::create<Ireg_game_object>(sextant, 0, 0, 0, 0);
	ASSERT_TRUE(avatar->add(sextant_obj.get(), true));
	g.window().set_roof_lift(20);
	call(&Usecode_internal::display_map);
	EXPECT_TRUE(Seen::cross.empty()) << "indoors";

	g.window().set_roof_lift(255);
	call(&Usecode_internal::display_map);
	ASSERT_EQ(Seen::waits, 3);
	const Tile_pos t = avatar->get_tile_pos();
	const auto [px, py] = Paint_map::place_pixel(t.x, t.y);
	std::vector<std::pair<int, int>> want;
	for (int y = py - 2; y <= py + 2; y++) {
		want.emplace_back(px, y);
	}
	for (int x = px - 2; x <= px + 2; x++) {
		if (x != px) {
			want.emplace_back(x, py);
		}
	}
	std::sort(want.begin(), want.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
	EXPECT_EQ(Seen::cross, want);
	expect_golden(Seen::frame, golden_dir + "map_with_cross.png");
	EXPECT_FALSE(map_layer_left());

	// A map sprite by number shows its place only when asked.
	call(&Usecode_internal::display_map_ex, {Uc_value(map_sprite), Uc_value(0)});
	EXPECT_TRUE(Seen::cross.empty());
	call(&Usecode_internal::display_map_ex, {Uc_value(map_sprite), Uc_value(1)});
	EXPECT_EQ(Seen::cross.size(), 9u);
	EXPECT_EQ(Seen::waits, 5);
}

} // namespace

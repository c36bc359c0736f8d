// A scene played by usecode on the synthetic game, on the manual clock: an
// egg's function makes and places a crate, gives it a script that steps its
// frames a game minute apart and then runs a function, and walks a
// townsperson west tile by tile. The crate's script is saved and read back
// half-way; the last frame is compared with the picture kept beside this
// test (LNTF_UPDATE_GOLDEN=1 writes it anew).
#include "actors/actor.h"
#include "engine_data_paths.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "imagewin/image_window8.h"
#include "objs/egg_object.h"
#include "shapes/palette.h"
#include "support/golden_picture.h"
#include "support/synthetic_game.h"
#include "support/usecode_assembler.h"
#include "support/world_files.h"
#include "usecode/ucmachine.h"
#include "usecode/usecode_script.h"
#include "world/timer_queue.h"

#include <gtest/gtest.h>
#include <string>

using namespace test_support;
namespace ws = world_shape;

namespace {
// The crate: a 1 x 1 x 1 shape with twenty frames.
constexpr int crate_shape = ws::si_tiebreak;
constexpr int egg_function = 0x900;
constexpr int crate_done_function = 0x901;
constexpr int done_flag = 200;
constexpr int crate_dx = -8;
constexpr int crate_dy = 6;
constexpr int walker_dx = -12;
constexpr int walker_dy = 3;
constexpr int egg_dx = -14;
constexpr int egg_dy = 6;

// Pushes the ints so that arrc makes them an array in this order.
std::string pushed_array(const std::vector<int>& values) {
	std::string text;
	for (auto v = values.rbegin(); v != values.rend(); ++v) {
		text += "    pushi " + std::to_string(*v) + "\n";
	}
	return text + "    arrc " + std::to_string(values.size()) + "\n";
}

std::string scene_usecode(int crate_x, int crate_y) {
	// A game minute, a frame; three times; then the function.
	const std::vector<int> crate_code = {40, 1, 78, 40, 1, 78, 40, 1, 78, 85, crate_done_function};
	// A step west, then four ticks: a tile a second.
	std::vector<int> walk;
	for (int k = 0; k < 4; k++) {
		walk.insert(walk.end(), {83, 6, 0, 39, 4});
	}
	return "function " + std::to_string(egg_function) +
	       "\n  locals 1\n  code\n"
	       "    pushi " +
	       std::to_string(crate_shape) + "\n    callis 0x24 1\n    pop 0\n" + pushed_array({crate_x, crate_y, 0}) +
	       "    calli 0x26 1\n" + pushed_array(crate_code) + "    push 0\n    calli 0x01 2\n    pushi 1\n" +
	       pushed_array(walk) + "    pushi -" + std::to_string(synthetic_game_npc::townsperson) +
	       "\n    calli 0x02 3\n    ret\nend\n" + "function " + std::to_string(crate_done_function) +
	       "\n  code\n    pushi 1\n    popf " + std::to_string(done_flag) +
	       "\n    ret\nend\n"
	       "function 1025\n  data \"patched\"\n  code\n    pushs 0\n    say\n    ret\nend\n";
}

Game_object* crate_at(const Tile_pos& t) {
	Game_object_vector found;
	Game_object::search_nearby_at(found, t, crate_shape, 0, 0);
	return found.empty() ? nullptr : found.front();
}

TEST(Scripted_scene, AnEggMakesACrateAndWalksATownsperson) {
	Random::seed(7);
	Ticks::Manual_clock clock(50000);
	Synthetic_game g(BLACK_GATE, Synthetic_view::shown);
	const Synthetic_game_numbers& n = g.numbers();
	const auto local = [](int tile) { return tile % 256; };
	g.add_townsperson(walker_dx, walker_dy);
	g.add_start_view_record(egg_dx, egg_dy,
	                        ireg_egg(local(n.base_x + egg_dx), local(n.base_y + egg_dy), ws::egg, 0, 0,
	                                 egg_type_word(Egg_object::egg_usecode, Egg_object::crit_avatar_enters, 1), 100, 0,
	                                 egg_function));
	const Tile_pos crate_tile(static_cast<int16_t>(n.base_x + crate_dx), static_cast<int16_t>(n.base_y + crate_dy), 0);
	g.world().folders().write_patch("usecode", assemble_usecode(scene_usecode(crate_tile.x, crate_tile.y)));
	Game_window& gwin = g.window();
	// The manual clock stands still: a fade would wait out its steps in
	// real time.
	gwin.get_pal()->set_fades_enabled(false);
	ASSERT_NO_THROW(g.start());
	Timer_queue& queue = *gwin.get_tqueue();
	const auto advance_to = [&](uint64_t t) {
		while (clock.now() < t) {
			clock.advance(std::min<uint64_t>(100, t - clock.now()));
			queue.activate(clock.now());
		}
	};

	Actor* walker = gwin.npc_by_number(synthetic_game_npc::townsperson);
	ASSERT_NE(walker, nullptr);
	const Tile_pos start = walker->get_tile_pos();
	EXPECT_EQ(start,
	          Tile_pos(static_cast<int16_t>(n.base_x + walker_dx), static_cast<int16_t>(n.base_y + walker_dy), 0));
	Egg_vector eggs;
	Game_object::search_nearby_eggs_at(
	    eggs, Tile_pos(static_cast<int16_t>(n.base_x + egg_dx), static_cast<int16_t>(n.base_y + egg_dy), 0), ws::egg,
	    0);
	ASSERT_EQ(eggs.size(), 1u);
	const uint64_t t0 = clock.now();
	eggs[0]->hatch(gwin.get_main_actor(), true);

	Game_object* crate = crate_at(crate_tile);
	ASSERT_NE(crate, nullptr) << "made and placed at once";
	EXPECT_EQ(crate->get_framenum(), 0);
	EXPECT_EQ(Usecode_script::get_count_listed(), 2);

	// The townsperson: a tile west every second.
	for (int k = 1; k <= 4; k++) {
		advance_to(t0 + 200 + 1000 * static_cast<uint64_t>(k - 1));
		EXPECT_EQ(walker->get_tile_pos(), Tile_pos(static_cast<int16_t>(start.x - k), start.y, 0)) << "step " << k;
		advance_to(t0 + 200 + 1000 * static_cast<uint64_t>(k - 1) + 900);
		EXPECT_EQ(walker->get_tile_pos(), Tile_pos(static_cast<int16_t>(start.x - k), start.y, 0)) << "after " << k;
	}
	// The crate's first frame after a game minute.
	advance_to(t0 + 5199);
	EXPECT_EQ(crate->get_framenum(), 0);
	advance_to(t0 + 5200);
	EXPECT_EQ(crate->get_framenum(), 1);

	// Saved and read back half-way: a new crate object with the script.
	advance_to(t0 + 8000);
	testing::internal::CaptureStdout();
	gwin.write_gamedat(true);
	gwin.reload_after_restore();
	testing::internal::GetCapturedStdout();
	crate = crate_at(crate_tile);
	ASSERT_NE(crate, nullptr);
	EXPECT_EQ(crate->get_framenum(), 1);
	Usecode_script* restored = Usecode_script::find_for_object(crate);
	ASSERT_NE(restored, nullptr);
	EXPECT_EQ(queue.get_remaining(restored, clock.now()), 2400);
	walker = gwin.npc_by_number(synthetic_game_npc::townsperson);
	ASSERT_NE(walker, nullptr);
	EXPECT_EQ(walker->get_tile_pos(), Tile_pos(static_cast<int16_t>(start.x - 4), start.y, 0));

	advance_to(t0 + 10399);
	EXPECT_EQ(crate->get_framenum(), 1);
	advance_to(t0 + 10400);
	EXPECT_EQ(crate->get_framenum(), 2);
	advance_to(t0 + 15600);
	EXPECT_EQ(crate->get_framenum(), 3);
	EXPECT_FALSE(gwin.get_usecode()->global_flag(done_flag));
	advance_to(t0 + 15800);
	EXPECT_TRUE(gwin.get_usecode()->global_flag(done_flag)) << "the script's last step ran its function";
	EXPECT_EQ(Usecode_script::find_for_object(crate), nullptr);

	for (int i = 0; i < 256; ++i) {
		gwin.get_pal()->set_colour(i, static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i * 7) % 64),
		                           static_cast<uint8_t>((i * 13) % 64));
	}
	gwin.get_pal()->apply(false);
	gwin.paint_all();
	gwin.get_win()->show_all();
	const Picture frame = composed_frame(*gwin.get_win());
	expect_golden(frame, std::string(Engine_data::source_root) + "/tests/usecode/golden/scripted_scene.png");
}

} // namespace

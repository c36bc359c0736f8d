// Barges gather what stands on them, step, turn and travel with it.
#include "files/ticks.h"
#include "objs/barge_object.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "objs/egg_object.h"
#include "support/key_events.h"
#include "support/editor_record_fixtures.h"
#include "support/world_shapes.h"
#include "tools/cheat.h"
#include "tools/editor_records.h"
#include "world/timer_queue.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace ws = test_support::world_shape;
using test_support::World;

namespace {
// The barge is declared last, so the fixture lets go of it before the world goes. The destructor
// body runs earlier still and clears the moving barge, so the window keeps no pointer to it. The
// barge starts 8 tiles wide and 16 long, with heading 0.
struct Barges : testing::Test {
	Ticks::Manual_clock clock{20000};
	World world;
	std::shared_ptr<Barge_object> barge = Game_object::create<Barge_object>(ws::barge, 0, 0, 0, 0, 8, 16, 0);

	Barges() { barge->move(100, 200, 0); }
	~Barges() override { world.window().set_moving_barge(nullptr); }

	bool rides(const Game_object_shared& obj) const { return barge->has_object(obj.get()); }
};
} // namespace

TEST_F(Barges, GatherWhatStandsOnTheFootprint) {
	// The position is the lower right tile of the footprint: 100 - 8 + 1 = 93 and 200 - 16 + 1 =
	// 185. The centre lies half a side back from the position: 100 - 4 = 96 and 200 - 8 = 192.
	EXPECT_EQ(barge->ground_rect(), (Tile_rect{93, 185, 8, 16}));
	EXPECT_EQ(barge->get_center(), (Tile_pos{96, 192, 0}));
	auto on_deck = world.place(ws::stone, 95, 190, 0);
	auto corner = world.place(ws::stone, 93, 185, 0);
	auto four_up = world.place(ws::stone, 97, 195, 4);
	auto five_up = world.place(ws::stone, 97, 196, 5);
	// The footprint covers x 93 to 100, so 101 is the first column outside it.
	auto beside = world.place(ws::stone, 101, 190, 0);
	auto egg = Game_object::create<Egg_object>(ws::egg, 0, 0, 0, 0, 0x10u | 1u, 100, 0, 0);
	egg->move(96, 191, 0);
	// Gathering goes by place and height: a stone four up still rides and one five up does not.
	// The egg and the barge itself are left out although they lie within the footprint.
	barge->collect_riders();
	EXPECT_TRUE(barge->is_gathered());
	EXPECT_TRUE(rides(on_deck));
	EXPECT_TRUE(rides(corner));
	EXPECT_TRUE(rides(four_up));
	EXPECT_FALSE(rides(five_up));
	EXPECT_FALSE(rides(beside));
	EXPECT_FALSE(barge->has_object(egg.get()));
	EXPECT_FALSE(barge->has_object(barge.get()));
	EXPECT_EQ(barge->get_on_water(), 0);
	// Nothing dropped on it becomes its content.
	auto loose = world.place(ws::stone, 96, 196, 0);
	EXPECT_FALSE(barge->accept_dropped(loose.get()));
}

TEST_F(Barges, StepsCarryTheRiders) {
	auto on_deck = world.place(ws::stone, 95, 190, 0);
	// No collect_riders call comes first, so the step itself has to see that the stone is
	// gathered. The stone then moves by the same one tile as the barge.
	ASSERT_TRUE(barge->step(Tile_pos{101, 200, 0}, -1));
	EXPECT_EQ(barge->get_tile_pos(), (Tile_pos{101, 200, 0}));
	EXPECT_EQ(on_deck->get_tile_pos(), (Tile_pos{96, 190, 0}));
	EXPECT_EQ(barge->get_center(), (Tile_pos{97, 192, 0}));
	// A wall across the strip it would enter.
	world.place(ws::wall, 104, 195, 0);
	// Going from 101 to 102 would newly cover column 102. A blocked step must move neither the
	// barge nor its rider.
	EXPECT_FALSE(barge->step(Tile_pos{102, 200, 0}, -1));
	EXPECT_EQ(barge->get_tile_pos(), (Tile_pos{101, 200, 0}));
	EXPECT_EQ(on_deck->get_tile_pos(), (Tile_pos{96, 190, 0}));
	// A rider taken into a bag since the gathering stays in it.
	auto bag = world.place<Container_game_object>(ws::bag, 60, 60);
	on_deck->remove_self();
	bag->add(on_deck.get(), true);
	ASSERT_TRUE(barge->step(Tile_pos{101, 199, 0}, -1));
	// Moving the stone along as a rider would pull it out of the bag, so the step has to drop it
	// from the riders instead.
	EXPECT_EQ(on_deck->get_owner(), bag.get());
	EXPECT_FALSE(rides(on_deck));
}

TEST_F(Barges, TurnByQuarterTurns) {
	auto north = world.place(ws::stone, 96, 187, 0);
	// In turn, each from where the one before left it: the same heading and
	// 1 change nothing, east turns right, west from east turns around, south
	// from west turns left, north from south turns around.
	const struct {
		int to;
		int dir;
		int xtiles;
	} cases[] = {{0, 0, 8}, {1, 0, 8}, {2, 1, 16}, {6, 3, 16}, {4, 2, 8}, {0, 0, 8}};
	for (const auto& c : cases) {
		// turn_to takes eighths of a circle and get_dir gives quarters, so 2 becomes 1 (east) and
		// 6 becomes 3 (west). Facing east or west, the 8 by 16 footprint lies as 16 by 8.
		barge->turn_to(c.to);
		EXPECT_EQ(barge->get_dir(), c.dir) << c.to;
		EXPECT_EQ(barge->get_xtiles(), c.xtiles) << c.to;
		EXPECT_EQ(barge->get_center(), (Tile_pos{96, 192, 0})) << "turns about the centre";
	}
	// Facing east, the rider two tiles from the bow stands two tiles from
	// the east edge.
	barge->turn_right();
	EXPECT_EQ(barge->get_dir(), 1);
	EXPECT_EQ(barge->get_ytiles(), 8);
	// The turns in the loop add up to full circles, so the rider was back at (96, 187). Facing
	// east the footprint is x 89 to 104 and y 189 to 196. Two tiles from the bow gives 104 - 2 =
	// 102, and the old offset 96 - 93 = 3 from the side gives 189 + 3 = 192.
	EXPECT_EQ(north->get_tile_pos(), (Tile_pos{102, 192, 0}));
}

TEST_F(Barges, AQuarterTurnNeedsTheSpaceItSweeps) {
	// Facing east the barge would need columns 89 to 104 of rows 189 to 196, and the wall blocks
	// the east end. A refused turn leaves heading and position as they were.
	world.place(ws::wall, 106, 195, 0);
	EXPECT_FALSE(barge->turn_right());
	EXPECT_EQ(barge->get_dir(), 0);
	EXPECT_EQ(barge->get_tile_pos(), (Tile_pos{100, 200, 0}));
	// A half turn about the centre covers the same footprint, so it enters no new ground.
	EXPECT_TRUE(barge->turn_around()) << "turning around tests nothing";
	EXPECT_EQ(barge->get_dir(), 2);
}

TEST_F(Barges, TravelOneStepFirstThenTwoAnEvent) {
	// Facing east first puts the goal straight ahead, so head_for does not turn the barge and the
	// start position still holds.
	barge->turn_right();
	const Tile_pos start = barge->get_tile_pos();
	world.window().set_moving_barge(barge.get());
	barge->head_for(Tile_pos{start.x + 20, start.y, 0}, 100);
	EXPECT_EQ(barge->get_dir(), 1) << "ahead already";
	Timer_queue& queue = *world.window().get_tqueue();
	// The first event is due at once, before the clock moves, and goes one tile. The event 100 ms
	// later goes two, which makes 1 + 2 = 3.
	queue.activate(clock.now());
	EXPECT_EQ(barge->get_tile_pos().x, start.x + 1);
	clock.advance(100);
	queue.activate(clock.now());
	EXPECT_EQ(barge->get_tile_pos().x, start.x + 3);
	// Not the moving barge: the journey pauses.
	world.window().set_moving_barge(nullptr);
	clock.advance(100);
	queue.activate(clock.now());
	EXPECT_EQ(barge->get_tile_pos().x, start.x + 3);
}

TEST_F(Barges, LandOnlyOnOpenGround) {
	EXPECT_TRUE(barge->can_land());
	barge->move(100, 200, 2);
	EXPECT_TRUE(barge->can_land());
	// The barge now hangs at lift 2, so a stone at lift 0 lies beneath it as an obstacle and not
	// on deck as a rider.
	world.place(ws::stone, 96, 190, 0);
	EXPECT_FALSE(barge->can_land());
}

TEST_F(Barges, ADestroyedBargeLeavesTheQueue) {
	Timer_queue& queue = *world.window().get_tqueue();
	const size_t idle = queue.size();
	world.window().set_moving_barge(barge.get());
	barge->head_for(Tile_pos{110, 200, 0}, 100);
	EXPECT_EQ(queue.size(), idle + 1);
	barge->remove_self();
	// With its last pointer gone the barge is destroyed, and neither its queue entry nor the
	// window's pointer to it may remain.
	barge.reset();
	EXPECT_EQ(queue.size(), idle);
	EXPECT_EQ(world.window().get_moving_barge(), nullptr);
	// Runs past the time of the next travel event, when an entry left behind would call a
	// destroyed barge.
	clock.advance(200);
	queue.activate(clock.now());
}

namespace {
// An update reports its outcome as a printed line, so the helper returns what was captured. It
// must not be called while another stdout capture is open, as gtest allows one at a time.
std::string apply_barge_update(const std::vector<unsigned char>& record) {
	testing::internal::CaptureStdout();
	Barge_object::apply_studio_update(record.data(), static_cast<int>(record.size()));
	return testing::internal::GetCapturedStdout();
}

// Copies instead of casting, as the offset need not be aligned for an int. The bytes are read in
// the machine's own order, and four of them must follow the offset.
int32_t int_at(const std::vector<uint8_t>& bytes, size_t at) {
	int32_t v = 0;
	std::memcpy(&v, bytes.data() + at, 4);
	return v;
}
} // namespace

TEST_F(Barges, SendingABargeToTheEditor) {
	barge->turn_right();
	// Sending needs an editor link and map edit mode, so the two refusals come first: no link,
	// then a link without the mode.
	EXPECT_FALSE(barge->edit_in_studio());
	test_support::Editor_link link;
	cheat.map_edit_mode = false;
	EXPECT_FALSE(barge->edit_in_studio());
	cheat.map_edit_mode = true;
	testing::internal::CaptureStdout();
	EXPECT_TRUE(barge->edit_in_studio());
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sent barge data to OrvanStudio\n");
	EXPECT_EQ(Barge_object::get_studio_edit_barge(), barge);
	const auto [type, payload] = link.receive();
	EXPECT_EQ(type, 36);
	// Eight bytes of handle and eight integers of four bytes: 8 + 8 * 4 = 40.
	ASSERT_EQ(payload.size(), 40u);
	uint64_t handle = 0;
	std::memcpy(&handle, payload.data(), 8);
	EXPECT_EQ(handle, editor_object_handle(barge.get()));
	const Tile_pos at = barge->get_tile_pos();
	// A quarter turn swapped the footprint's sides.
	const int32_t expected[] = {at.x, at.y, at.z, ws::barge, barge->get_framenum(), 16, 8, 1};
	for (size_t i = 0; i < std::size(expected); i++) {
		// The integers follow the handle, so field 5, the x size of 16, starts at byte 8 + 4 * 5 =
		// 28.
		EXPECT_EQ(int_at(payload, 8 + 4 * i), expected[i]) << "field " << i;
	}
	link.break_link();
	testing::internal::CaptureStdout();
	// A failed send still returns true. The failure shows in the printed line and in the edit not
	// being left open.
	EXPECT_TRUE(barge->edit_in_studio());
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error sending barge data to OrvanStudio\n");
	EXPECT_EQ(Barge_object::get_studio_edit_barge(), nullptr);
}

TEST_F(Barges, UpdatesOfTheBargeBeingEdited) {
	test_support::Editor_link link;
	const uint64_t handle = editor_object_handle(barge.get());
	const auto update = [handle](int shape, int xt, int yt, int dir) {
		// Tile 5, 6, 7 and frame 3 differ from the barge's own, so the checks below can show that
		// an update leaves position and frame alone.
		return test_support::editor_barge_record(handle, 5, 6, 7, shape, 3, xt, yt, dir);
	};
	EXPECT_EQ(apply_barge_update(update(-1, 4, 4, 0)), "Barge from OrvanStudio is not being edited\n");
	testing::internal::CaptureStdout();
	ASSERT_TRUE(barge->edit_in_studio());
	testing::internal::GetCapturedStdout();
	link.receive();
	std::vector<unsigned char> longer = update(-1, 4, 4, 0);
	longer.push_back(0);
	EXPECT_EQ(apply_barge_update(longer), "Error decoding barge\n");
	EXPECT_EQ(apply_barge_update({}), "Error decoding barge\n");
	// A record that did not decode leaves the edit open.
	ASSERT_EQ(Barge_object::get_studio_edit_barge(), barge);
	const Tile_pos before = barge->get_tile_pos();
	// The new sizes are taken over, shape -1 keeps the present shape, and heading 5 comes out as 5
	// % 4 = 1.
	EXPECT_EQ(apply_barge_update(update(-1, 10, 12, 5)), "Barge updated\n");
	EXPECT_EQ(barge->get_xtiles(), 10);
	EXPECT_EQ(barge->get_ytiles(), 12);
	EXPECT_EQ(barge->get_dir(), 1); // a quarter turn, whatever the editor sent
	EXPECT_EQ(barge->get_shapenum(), ws::barge);
	EXPECT_EQ(barge->get_tile_pos(), before);
	EXPECT_EQ(barge->get_framenum(), 0);
	// The position stays at (100, 200) and the corner follows the new sizes: 100 - 10 + 1 = 91 and
	// 200 - 12 + 1 = 189.
	EXPECT_EQ(barge->ground_rect(), (Tile_rect{91, 189, 10, 12}));
	// The update ends the edit: the same record again is not for an edited barge.
	EXPECT_EQ(Barge_object::get_studio_edit_barge(), nullptr);
	EXPECT_EQ(apply_barge_update(update(-1, 4, 4, 0)), "Barge from OrvanStudio is not being edited\n");
	ASSERT_TRUE(barge->edit_in_studio());
	link.receive();
	EXPECT_EQ(apply_barge_update(update(ws::stone, 10, 12, 2)), "Barge updated\n");
	EXPECT_EQ(barge->get_shapenum(), ws::stone);
}

TEST(BargeEditor, NewBargesWhereTheUserClicks) {
	ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_EVENTS)) << SDL_GetError();
	std::vector<test_support::World_shape> shapes = test_support::standard_world_shapes();
	shapes.push_back({.shape = 961, .height = 0, .shape_class = 9, .colour = 27});
	World world(shapes);
	test_support::Editor_link link;
	const auto click_at = [](int tx, int ty) {
		// The click scale is 8 pixels a tile, and 3 more lands inside the tile: tile 10 is clicked
		// at pixel 83.
		test_support::push_mouse_click(static_cast<float>(8 * tx + 3), static_cast<float>(8 * ty + 3));
	};
	struct Case {
		int shape;
		int placed_shape;
	};
	// Shape -1 names no shape, and the barge is then expected as 961, the shape added above.
	for (const Case c : {Case{-1, 961}, Case{ws::barge, ws::barge}}) {
		// Queued before the update, which reads the click while it runs to learn where the barge
		// goes.
		click_at(10, 12);
		const std::string said = apply_barge_update(test_support::editor_barge_record(0, 0, 0, 0, c.shape, 0, 6, 3, 2));
		EXPECT_EQ(said, "Barge updated\n") << c.shape;
		// The editor hears 4 for a barge that was placed, and 5 for the cancelled one below.
		EXPECT_EQ(link.receive().first, 4) << c.shape;
		Game_object_vector found;
		find_objects_in_rect(found, Tile_rect{0, 0, 24, 24}, c.placed_shape, 0);
		ASSERT_EQ(found.size(), 1u) << c.shape;
		Barge_object* made = found[0]->to_barge();
		ASSERT_NE(made, nullptr);
		EXPECT_EQ(made->get_xtiles(), 6);
		EXPECT_EQ(made->get_ytiles(), 3);
		EXPECT_EQ(made->get_dir(), 2);
		EXPECT_EQ(Barge_object::get_studio_edit_barge(), nullptr);
		// The x and y distances are added, so a barge at (11, 13) still passes with 1 + 1 = 2.
		EXPECT_LE(std::abs(made->get_tx() - 10) + std::abs(made->get_ty() - 12), 2) << c.shape;
		// Removed so that the next case again finds exactly one barge in the area.
		found[0]->remove_self();
	}
	// Cancelled with Escape: the editor hears that nothing was placed.
	SDL_Event escape{};
	escape.type = SDL_EVENT_KEY_DOWN;
	escape.key.key = SDLK_ESCAPE;
	ASSERT_TRUE(SDL_PushEvent(&escape));
	EXPECT_EQ(apply_barge_update(test_support::editor_barge_record(0, 0, 0, 0, -1, 0, 6, 3, 2)), "");
	EXPECT_EQ(link.receive().first, 5);
	SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

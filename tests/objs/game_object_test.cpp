/*
 * Exercises game objects, mostly inside a test World: placing, moving, removing, painting and
 * measuring them. An object starts loose, and move or World::place puts it into a chunk that then
 * shares ownership. From there a move must also update whatever depends on the place, such as
 * dirty areas, container volume, map change marks and terrain patterns. Tests of such marks clear
 * them first, act, then read them. Footprints reach north and west from the object's tile and wrap
 * at 3072, so several cases sit at that seam.
 */
#include "objs/ireg_game_object.h"

#include <gtest/gtest.h>

TEST(IregGameObject, FlagsOutsideTheRangeAreNeverSet) {
	Ireg_game_object obj(0, 0, 0, 0);
	for (int flag : {0, 35, 40, 63}) {
		EXPECT_FALSE(obj.get_flag(flag));
		obj.set_flag(flag);
		EXPECT_TRUE(obj.get_flag(flag)) << flag;
	}
	for (int flag : {-1, 64, 1000}) {
		obj.set_flag(flag);
		EXPECT_FALSE(obj.get_flag(flag)) << flag;
	}
	// 35 and 40 share the second word, as bits 3 and 8, so clearing one must not wipe the other.
	obj.clear_flag(35);
	EXPECT_FALSE(obj.get_flag(35));
	EXPECT_TRUE(obj.get_flag(40));
}

#include "actors/actor.h"
#include "imagewin/image_buffer8.h"
#include "objs/chunk_flats.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "objs/directions.h"
#include "objs/egg_object.h"
#include "shapes/shape_library.h"
#include "support/world_shapes.h"
#include "world/world_map.h"

#include <stdexcept>

namespace ws = test_support::world_shape;
using test_support::World;

namespace {
// A movable object class with nothing of its own, for the slot defaults.
class Plain_object : public Game_object {
public:
	Plain_object(int shape, int frame, int tx, int ty, int lift) : Game_object(shape, frame, tx, ty, lift) {}
	void paint_ground() override {}
};
} // namespace

TEST(IregGameObject, FlagsAboveThirtyOneLiveInTheSecondWord) {
	Ireg_game_object obj(0, 0, 0, 0);
	obj.set_flag(40);
	EXPECT_TRUE(obj.get_flag(40));
	// 40 - 32 = 8, so a lookup that ignored the word would find flag 8 set here.
	EXPECT_FALSE(obj.get_flag(8));
	obj.set_flag(8);
	obj.clear_flag(40);
	EXPECT_TRUE(obj.get_flag(8));
	EXPECT_FALSE(obj.get_flag(40));
	EXPECT_EQ(obj.get_data_a(), -1);
	EXPECT_EQ(obj.get_data_b(), -1);
}

TEST(GameObject, KindSlotsAnswerOnlyForTheirOwnClass) {
	World world;
	auto fixed = Game_object::create<Ifix_game_object>(ws::block, 0, 1, 1);
	auto terrain = Game_object::create<Terrain_game_object>(ws::rock, 0, 1, 1);
	auto plain = Game_object::create<Plain_object>(ws::block, 0, 1, 1, 0);
	auto bag = Game_object::create<Container_game_object>(ws::bag, 0, 1, 1);
	EXPECT_EQ(terrain->to_terrain(), terrain.get());
	EXPECT_EQ(terrain->to_terrain_const(), terrain.get());
	for (Game_object* obj : {static_cast<Game_object*>(fixed.get()), static_cast<Game_object*>(plain.get())}) {
		EXPECT_EQ(obj->to_terrain(), nullptr);
		EXPECT_EQ(obj->to_actor(), nullptr);
		EXPECT_EQ(obj->to_container(), nullptr);
		EXPECT_EQ(obj->to_egg(), nullptr);
		EXPECT_EQ(obj->to_barge(), nullptr);
		EXPECT_EQ(obj->to_npc(), nullptr);
		EXPECT_EQ(obj->to_spellbook(), nullptr);
		EXPECT_EQ(obj->to_virtue_stone(), nullptr);
		EXPECT_EQ(obj->to_dead_body(), nullptr);
		EXPECT_FALSE(obj->is_egg());
		EXPECT_FALSE(obj->is_monster());
		EXPECT_FALSE(obj->get_flag(0));
	}
	EXPECT_EQ(bag->to_container(), bag.get());
	EXPECT_EQ(terrain->to_container(), nullptr);
	Actor actor;
	// An actor is a container as well, so two slots answer here, and -1 stands for nothing readied
	// and no saved shape.
	EXPECT_EQ(actor.to_actor(), &actor);
	EXPECT_EQ(actor.to_container(), &actor);
	EXPECT_EQ(actor.find_readied(plain.get()), -1);
	EXPECT_EQ(actor.get_saved_shape(), -1);
}

TEST(GameObject, PlainObjectsTakeNothingIn) {
	World world;
	auto a = Game_object::create<Plain_object>(ws::coins, 0, 0, 0, 0);
	auto b = Game_object::create<Plain_object>(ws::coins, 0, 0, 0, 0);
	EXPECT_FALSE(a->add(b.get(), false, false));
	EXPECT_FALSE(a->add_to_spot(b.get(), 3));
	// The amount calls return what they could not handle: asked for 7, a plain object places none
	// and hands back 7.
	EXPECT_EQ(a->add_amount(7, ws::coins, c_any_qual, c_any_framenum), 7);
	EXPECT_EQ(a->create_amount(5, ws::coins, c_any_qual, c_any_framenum), 5);
	EXPECT_EQ(a->remove_amount(3, ws::coins, c_any_qual, c_any_framenum), 3);
	EXPECT_EQ(a->find_content(ws::coins, c_any_qual, c_any_framenum), nullptr);
	EXPECT_EQ(a->get_owner(), nullptr);
	EXPECT_EQ(a->get_body_npc_num(), -1);
}

TEST(GameObject, DurabilityIsTheQualityOfHitPointClassesOnly) {
	std::vector<test_support::World_shape> shapes = test_support::standard_world_shapes();
	// Shapes 104 and 106 get the classes whose quality is durability; 103 is the control, where
	// reads give 0 and writes change nothing.
	for (int cls : {4, 6, 3}) {
		test_support::World_shape s;
		s.shape = 100 + cls;
		s.shape_class = cls;
		shapes.push_back(s);
	}
	World world(shapes);
	for (int cls : {4, 6}) {
		auto obj = Game_object::create<Plain_object>(100 + cls, 0, 0, 0, 0);
		obj->set_quality(9);
		EXPECT_EQ(obj->get_durability(), 9);
		obj->set_durability(4);
		EXPECT_EQ(obj->get_quality(), 4);
	}
	auto other = Game_object::create<Plain_object>(103, 0, 0, 0, 0);
	other->set_quality(9);
	EXPECT_EQ(other->get_durability(), 0);
	other->set_durability(4);
	EXPECT_EQ(other->get_quality(), 9);
}

TEST(GameObject, AnObjectNoSharedPointerOwnsCannotMoveOrBeKept) {
	World world;
	Plain_object loose(ws::block, 0, 0, 0, 0);
	// A stack object has no shared owner, so asking it for a shared pointer throws. move and
	// remove_self throw too, and the missing chunk at the end shows that the failed move left
	// nothing half placed.
	EXPECT_THROW(loose.shared_from_this(), std::bad_weak_ptr);
	EXPECT_THROW(loose.move(10, 10, 0), std::bad_weak_ptr);
	Game_object_shared keep;
	EXPECT_THROW(loose.remove_self(&keep), std::bad_weak_ptr);
	EXPECT_EQ(loose.get_chunk(), nullptr);
}

TEST(GameObject, PositionsOfObjectsInAndOutOfChunks) {
	World world;
	auto corner = world.place(ws::block, 3071, 3071, 4);
	EXPECT_EQ(corner->get_tile_pos(), Tile_pos(3071, 3071, 4));
	EXPECT_EQ(corner->chunk_x(), 191);
	EXPECT_EQ(corner->chunk_y(), 191);
	EXPECT_EQ(corner->get_tx(), 15);
	EXPECT_EQ(corner->map_number(), 0);
	EXPECT_EQ(corner->world_map(), world.window().get_map());
	auto loose = Game_object::create<Ireg_game_object>(ws::block, 0, 3, 3);
	// Outside a chunk the chunk number reads 255, and the position is 255 * 16 = 4080; the 3 given
	// as offset is not added.
	EXPECT_EQ(loose->get_tile_pos(), Tile_pos(4080, 4080, 0));
	EXPECT_EQ(loose->footprint_center(), Tile_pos(4080, 4080, 0));
	EXPECT_EQ(loose->chunk_x(), 255);
	EXPECT_EQ(loose->map_number(), -1);
	EXPECT_EQ(loose->world_map(), nullptr);
	EXPECT_EQ(loose->get_box().z, 0);
}

TEST(GameObject, FootprintsAndCentresWrapAtTheSeam) {
	World world;
	auto crate = world.place(ws::crate, 0, 0, 2);       // 2 x 2 x 2 over 3071..0
	auto wall = world.place(ws::wall, 100, 200, 1);     // 3 x 3 x 3
	auto turned = world.place(ws::wide, 50, 50, 0, 32); // frame bit 5: 1 x 2
	// The 2 x 2 crate stands at tile 0, so its other column and row lie one step back, at 3071,
	// where the rectangle starts.
	EXPECT_EQ(crate->ground_rect(), (Tile_rect{3071, 3071, 2, 2}));
	EXPECT_EQ(crate->get_box(), (Tile_box{3071, 3071, 2, 2, 2, 2}));
	// The centre is raised by a quarter of three times the height, in whole numbers: 9 / 4 = 2, so
	// z is 3.
	EXPECT_EQ(wall->footprint_center(), Tile_pos(99, 199, 1 + 9 / 4));
	EXPECT_EQ(turned->ground_rect(), (Tile_rect{50, 49, 1, 2}));
	EXPECT_TRUE(wall->occupies_tile(Tile_pos(98, 198, 3)));
	EXPECT_FALSE(wall->occupies_tile(Tile_pos(97, 198, 3)));
	EXPECT_FALSE(wall->occupies_tile(Tile_pos(98, 198, 4)));
	auto rug = world.place(ws::rug, 10, 10, 0);
	EXPECT_FALSE(rug->occupies_tile(Tile_pos(10, 10, 0)));
	auto open = world.place(ws::open_door, 20, 20, 0);
	EXPECT_FALSE(open->occupies_tile(Tile_pos(20, 20, 1)));
}

TEST(GameObject, DistancesAcrossTheSeamAndBetweenFootprints) {
	World world;
	struct Case {
		int shape_a, ax, ay, az, shape_b, bx, by, bz, distance;
	};
	// Gaps are counted between nearest edges: the 2-wide object at 10 covers 9..10, so 12 is 2
	// away. Upwards, a height of 1 puts the top of the lower block at 1, so lift 5 is 4 away.
	const Case cases[] = {
	    {ws::block, 3071, 10, 0, ws::block, 1, 10, 0, 2},   // over the east seam
	    {ws::block, 10, 0, 0, ws::block, 10, 3070, 0, 2},   // over the north seam
	    {ws::wide, 10, 5, 0, ws::block, 12, 5, 0, 2},       // east edge 10 to 12
	    {ws::block, 12, 5, 0, ws::wide, 10, 5, 0, 2},
	    {ws::block, 5, 5, 0, ws::block, 5, 5, 5, 4},        // lifts 0 and 5, heights 1
	    {ws::tall, 5, 5, 0, ws::block, 5, 5, 2, 0},         // top of the lower meets the upper
	    {ws::crate, 1, 10, 0, ws::block, 3070, 10, 0, 2},   // crate 0..1, block at 3070
	    // Overlapping footprints have no gap on that axis.
	    {ws::wall, 12, 12, 0, ws::crate, 11, 13, 0, 0},
	    {ws::wall, 12, 12, 0, ws::block, 11, 20, 0, 8},
	};
	for (const Case& c : cases) {
		auto a = world.place(c.shape_a, c.ax, c.ay, c.az);
		auto b = world.place(c.shape_b, c.bx, c.by, c.bz);
		EXPECT_EQ(a->distance_to(*b), c.distance) << c.ax << "," << c.ay << " to " << c.bx << "," << c.by;
		// The chunks keep objects even after the local pointers end, so without these calls the
		// rows would pile up in the world.
		a->remove_self();
		b->remove_self();
	}
}

TEST(GameObject, DistanceToATile) {
	World world;
	auto wall = world.place(ws::wall, 100, 100, 2); // 98..100, lifts 2..4
	EXPECT_EQ(wall->distance_to_tile(Tile_pos(104, 100, 2)), 4);
	EXPECT_EQ(wall->distance_to_tile(Tile_pos(100, 100, 2)), 0);
	EXPECT_EQ(wall->distance_to_tile(Tile_pos(96, 100, 2)), 2);
	// The top is at 2 + 3 = 5, so lift 9 is 4 away; from below, lift 0 is 2 from the base.
	EXPECT_EQ(wall->distance_to_tile(Tile_pos(100, 100, 9)), 4);
	EXPECT_EQ(wall->distance_to_tile(Tile_pos(100, 100, 0)), 2);
	auto edge = world.place(ws::block, 3071, 5, 0);
	EXPECT_EQ(edge->distance_to_tile(Tile_pos(3, 5, 0)), 4);
}

TEST(GameObject, DirectionsBetweenObjects) {
	World world;
	auto a = world.place(ws::block, 3070, 100, 0);
	auto b = world.place(ws::block, 5, 100, 0);
	EXPECT_EQ(a->direction_to(*b), east); // the short way, over the seam
	EXPECT_EQ(b->direction_to(*a), west);
	EXPECT_EQ(a->direction_to_tile(Tile_pos(3070, 90, 0)), north);
	auto wall = world.place(ws::wall, 200, 200, 0); // 198..200
	struct Case {
		int x, y, dir;
	};
	// A tile level with the wall on one axis gets a straight direction: y 199 lies in 198..200, so
	// (190, 199) looks east. (190, 190) misses both ranges and gets a diagonal.
	const Case cases[] = {
	    {190, 199, east}, {205, 198, west}, {199, 210, north}, {198, 190, south}, {190, 190, southeast},
	};
	for (const Case& c : cases) {
		auto from = world.place(ws::block, c.x, c.y, 0);
		EXPECT_EQ(from->direction_to_rect(*wall), c.dir) << c.x << "," << c.y;
		from->remove_self();
	}
	struct Facing {
		int frame, dir;
	};
	// Frame bits 4 and 5 together pick the facing; bit 5 is also the one that turns a footprint's
	// sides round.
	for (const Facing f : {Facing{0, north}, Facing{0x10, south}, Facing{0x20, west}, Facing{0x30, east}}) {
		auto obj = Game_object::create<Ireg_game_object>(ws::person, f.frame, 0, 0);
		EXPECT_EQ(obj->get_facing_dir(), f.dir);
	}
}

TEST(GameObject, ShutDoorsAreBlockedAtBothEnds) {
	World world;
	auto door = world.place(ws::door_x, 10, 10, 0); // 9..10 along x
	EXPECT_FALSE(door->is_shut_door());
	auto west_post = world.place(ws::block, 8, 10, 0);
	EXPECT_FALSE(door->is_shut_door());
	// The door covers 9..10, so its ends touch tiles 8 and 11; the west post alone was not enough.
	auto east_post = world.place(ws::block, 11, 10, 0);
	EXPECT_TRUE(door->is_shut_door());
	auto door2 = world.place(ws::door_y, 30, 30, 0); // 29..30 along y
	world.place(ws::block, 30, 28, 0);
	world.place(ws::block, 30, 31, 0);
	EXPECT_TRUE(door2->is_shut_door());
	auto not_door = world.place(ws::block, 40, 40, 0);
	EXPECT_FALSE(not_door->is_shut_door());
}

TEST(GameObject, MovesStayInTheWorld) {
	World world;
	auto obj = world.place(ws::block, 100, 100, 0);
	for (const Tile_pos t : {Tile_pos(3072, 5, 0), Tile_pos(5, -1, 0), Tile_pos(-1, 5, 0)}) {
		// Unlike footprints, positions do not wrap: a move beyond 0..3071 is dropped and the
		// object stays put.
		obj->move(t.x, t.y, t.z);
		EXPECT_EQ(obj->get_tile_pos(), Tile_pos(100, 100, 0));
	}
	obj->move_to_tile(Tile_pos(3071, 0, 3));
	EXPECT_EQ(obj->get_tile_pos(), Tile_pos(3071, 0, 3));
	EXPECT_EQ(obj->get_chunk(), world.window().get_map()->get_chunk(191, 0));
	// Tile 100 is in chunk 6, since 6 * 16 = 96; the object was alone there, so the list must now
	// be empty.
	EXPECT_EQ(world.window().get_map()->get_chunk(6, 6)->get_first_object(), nullptr);
}

TEST(GameObject, MovesToAnotherMapAndBack) {
	World world;
	auto obj = world.place(ws::block, 100, 100, 0);
	// The fourth argument names the map; left out, an object in a chunk keeps its own map and a
	// loose one goes to the current map.
	obj->move(50, 60, 0, 2);
	EXPECT_EQ(obj->map_number(), 2);
	EXPECT_NE(world.window().get_map(2), nullptr);
	obj->move(51, 60, 0); // its own map
	EXPECT_EQ(obj->map_number(), 2);
	auto fresh = Game_object::create<Ireg_game_object>(ws::block, 0, 0, 0);
	fresh->move(5, 5, 0); // no chunk yet: the current map
	EXPECT_EQ(fresh->map_number(), 0);
}

TEST(GameObject, MovesAndFrameChangesMarkOldAndNewAreasDirty) {
	World world;
	Game_window& gwin = world.window();
	gwin.set_scroll(0, 0);
	auto obj = world.place(ws::block, 4, 4, 0);
	gwin.clear_dirty();
	obj->move(6, 4, 0);
	// The block's frame covers 12 x 12 pixels up to its hot spot, each area
	// grown by 5: the tile at x 4 has its hot spot at 39, at x 6 at 55.
	EXPECT_EQ(gwin.get_dirty().x, 39 - 11 - 5);
	// The old area 23..44 joined with the new 39..60 gives 23..60, which is 38 wide; the height
	// stays 12 + 2 * 5 = 22.
	EXPECT_EQ(gwin.get_dirty().w, (55 + 6) - (39 - 16));
	EXPECT_EQ(gwin.get_dirty().y, 39 - 11 - 5);
	EXPECT_EQ(gwin.get_dirty().h, 22);
	gwin.clear_dirty();
	obj->change_frame(0);
	EXPECT_EQ(gwin.get_dirty().x, 55 - 16);
	EXPECT_EQ(gwin.get_dirty().w, 22);
}

TEST(GameObject, FrameChangesMoveLightsBetweenTheChunksSets) {
	World world;
	auto lamp = world.place(ws::lamp, 20, 20, 0, 0);
	World_chunk* chunk = lamp->get_chunk();
	EXPECT_EQ(chunk->get_lights().count(lamp.get()), 0u);
	// Frame 0 is unlit and frame 1 lit, so the frame change itself has to enter the lamp into the
	// chunk's set or take it out.
	lamp->change_frame(1);
	EXPECT_EQ(chunk->get_lights().count(lamp.get()), 1u);
	lamp->change_frame(0);
	EXPECT_EQ(chunk->get_lights().count(lamp.get()), 0u);
	auto lit = world.place(ws::lamp, 21, 20, 0, 1);
	EXPECT_EQ(chunk->get_lights().count(lit.get()), 1u);
	lit->remove_self();
	EXPECT_EQ(chunk->get_lights().count(lit.get()), 0u);
}

namespace {
// An actor that holds one object in its left hand.
class Lamp_bearer : public Actor {
public:
	Lamp_bearer(int shape, int frame) : Actor(shape, frame) {}
	// Replaces the real equipment lookup: only the object named by held counts as in the left
	// hand, and others get -1.
	int spot_of(const Game_object* obj) const override { return obj == held ? lhand : -1; }
	const Game_object* held = nullptr;
};
} // namespace

TEST(GameObject, ALampInHandChangesItsHoldersLight) {
	World world;
	auto bearer = world.place<Lamp_bearer>(ws::person, 30, 30, 0);
	auto lamp = Game_object::create<Ireg_game_object>(ws::lamp, 0, 0, 0);
	auto pocket = Game_object::create<Ireg_game_object>(ws::lamp, 0, 0, 0);
	ASSERT_TRUE(bearer->add(lamp.get(), true));
	ASSERT_TRUE(bearer->add(pocket.get(), true));
	bearer->held = lamp.get();
	lamp->change_frame(1);
	EXPECT_EQ(bearer->get_light_count(), 2); // the count was below the old light
	pocket->change_frame(1);
	EXPECT_EQ(bearer->get_light_count(), 2); // not in a hand
	bearer->set_light_count(5);
	lamp->change_frame(0);
	// Putting out the lamp takes its 2 off the 5 set above and leaves 3.
	EXPECT_EQ(bearer->get_light_count(), 3);
}

TEST(GameObject, TradingPlacesNeedsEqualFootprints) {
	World world;
	auto a = world.place(ws::block, 10, 10, 0);
	auto b = world.place(ws::stone, 40, 12, 2);
	auto big = world.place(ws::crate, 60, 60, 0);
	// A refused trade must leave both objects where they were; here a 1 x 1 footprint meets a 2 x
	// 2 one.
	EXPECT_FALSE(a->trade_places(*big));
	EXPECT_EQ(a->get_tile_pos(), Tile_pos(10, 10, 0));
	EXPECT_EQ(big->get_tile_pos(), Tile_pos(60, 60, 0));
	EXPECT_TRUE(a->trade_places(*b));
	EXPECT_EQ(a->get_tile_pos(), Tile_pos(40, 12, 2));
	EXPECT_EQ(b->get_tile_pos(), Tile_pos(10, 10, 0));
}

TEST(GameObject, TradingPlacesKeepsEachObjectOnItsMap) {
	World world;
	auto here = world.place(ws::block, 10, 10, 0);
	auto there = world.place(ws::block, 20, 20, 0, 0, 3);
	world.window().use_map(5); // neither object's map is current
	ASSERT_TRUE(here->trade_places(*there));
	// The tiles are exchanged but not the maps, so neither object may fall back on the current map
	// 5.
	EXPECT_EQ(here->map_number(), 0);
	EXPECT_EQ(there->map_number(), 3);
	EXPECT_EQ(here->get_tile_pos(), Tile_pos(20, 20, 0));
	EXPECT_EQ(there->get_tile_pos(), Tile_pos(10, 10, 0));
}

TEST(GameObject, MovingOutOfAContainerPlacesTheObject) {
	World world;
	auto bag = world.place<Container_game_object>(ws::bag, 50, 50, 0);
	auto stone = Game_object::create<Ireg_game_object>(ws::stone, 0, 0, 0);
	ASSERT_TRUE(bag->add(stone.get()));
	EXPECT_EQ(stone->get_owner(), bag.get());
	EXPECT_EQ(bag->get_volume_used(), 1);
	// move takes the stone out of the bag itself, so owner, contents and used volume are all
	// undone without a separate removal.
	stone->move(52, 50, 0);
	EXPECT_EQ(stone->get_owner(), nullptr);
	EXPECT_EQ(bag->get_first_content(), nullptr);
	EXPECT_EQ(bag->get_volume_used(), 0);
	EXPECT_EQ(stone->get_tile_pos(), Tile_pos(52, 50, 0));
	// Out with a keep pointer: alive, in no chunk and no container.
	auto kept = Game_object::create<Ireg_game_object>(ws::stone, 0, 0, 0);
	ASSERT_TRUE(bag->add(kept.get()));
	Game_object_shared keep;
	// Given a keep pointer, remove_self stores a shared pointer to the object there, so it can be
	// placed again, as the terrain test does.
	kept->remove_self(&keep);
	EXPECT_EQ(keep.get(), kept.get());
	EXPECT_EQ(kept->get_owner(), nullptr);
	EXPECT_EQ(kept->get_chunk(), nullptr);
}

TEST(GameObject, MovableByWeight) {
	World world;
	EXPECT_FALSE(Game_object::create<Ireg_game_object>(ws::block, 0, 0, 0)->is_movable());
	EXPECT_TRUE(Game_object::create<Ireg_game_object>(ws::stone, 0, 0, 0)->is_movable());
}

TEST(GameObject, FixedObjectsMarkTheirSuperchunkChanged) {
	World world;
	World_map* map = world.window().get_map();
	auto fixed = world.place<Ifix_game_object>(ws::block, 300, 20, 0); // chunk (18, 1): superchunk 1
	map->set_map_modified(false);
	map->set_fixed_modified(1, false);
	// While caching out is raised, moves leave no mark; it has to be lowered again before the
	// changes that should count.
	map->raise_caching_out();
	fixed->move(301, 20, 0);
	EXPECT_FALSE(map->is_map_modified());
	EXPECT_FALSE(map->is_fixed_modified(1));
	map->lower_caching_out();
	// A superchunk is 16 x 16 chunks, 12 to a row: tile (20, 300) is chunk (1, 18), so 1 * 12 + 0
	// = 12. The old and the new superchunk are both marked.
	fixed->move(20, 300, 0); // into superchunk 12
	EXPECT_TRUE(map->is_fixed_modified(1));
	EXPECT_TRUE(map->is_fixed_modified(12));
	map->set_map_modified(false);
	map->set_fixed_modified(12, false);
	fixed->remove_self();
	EXPECT_TRUE(map->is_map_modified());
	EXPECT_TRUE(map->is_fixed_modified(12));
}

TEST(GameObject, TerrainObjectsEditTheirPattern) {
	World world;
	World_map* map = world.window().get_map();
	Chunk_flats flats;
	for (int y = 0; y < 16; y++) {
		for (int x = 0; x < 16; x++) {
			flats.set_flat(x, y, ShapeID(ws::grass, 1));
		}
	}
	flats.set_flat(3, 4, ShapeID(ws::rock, 0));
	World_chunk* chunk = map->get_chunk(2, 2);
	// Setting the pattern turns the rock flat into an object at chunk tile (3, 4); chunk 2 starts
	// at tile 32, hence (35, 36).
	chunk->set_pattern(&flats);
	Terrain_game_object* rock = chunk->get_first_object()->to_terrain();
	ASSERT_NE(rock, nullptr);
	EXPECT_EQ(rock->get_tile_pos(), Tile_pos(35, 36, 0));
	EXPECT_EQ(rock->get_prev_flat().get_shapenum(), 12);
	World_map::set_patterns_modified(false);
	// A temporary removal leaves the pattern alone.
	Game_object_shared keep;
	rock->remove_self(&keep);
	EXPECT_EQ(flats.get_flat(3, 4).get_shapenum(), ws::rock);
	EXPECT_FALSE(World_map::are_patterns_modified());
	// Moving it back into the chunk takes the flat under it.
	keep->move(37, 38, 0);
	// 37 - 32 = 5 and 38 - 32 = 6: the rock goes into the pattern there and remembers the grass
	// for when it leaves.
	EXPECT_EQ(flats.get_flat(5, 6).get_shapenum(), ws::rock);
	EXPECT_EQ(rock->get_prev_flat().get_shapenum(), ws::grass);
	EXPECT_TRUE(World_map::are_patterns_modified());
	// Moving puts the covered flat back: here the grass it took.
	keep->move(39, 38, 0);
	EXPECT_EQ(flats.get_flat(5, 6).get_shapenum(), ws::grass);
	EXPECT_EQ(flats.get_flat(7, 6).get_shapenum(), ws::rock);
	// Removed for good: the flat it covered comes back.
	keep->remove_self();
	EXPECT_EQ(flats.get_flat(7, 6).get_shapenum(), ws::grass);
	EXPECT_EQ(flats.get_flat(7, 6).get_framenum(), 1);
	keep.reset();
	EXPECT_TRUE(map->is_map_modified());
}

TEST(GameObject, RemovingTerrainForGoodBringsBackShapeTwelveWithoutAnOldFlat) {
	World world;
	Chunk_flats flats;
	flats.set_flat(0, 0, ShapeID(ws::rock, 0));
	World_chunk* chunk = world.window().get_map()->get_chunk(0, 0);
	chunk->set_pattern(&flats);
	ASSERT_NE(chunk->get_first_object(), nullptr);
	// This rock came with the pattern and has covered no other flat, so the fallback, shape 12
	// frame 0, is written.
	chunk->get_first_object()->remove_self();
	EXPECT_EQ(flats.get_flat(0, 0).get_shapenum(), 12);
	EXPECT_EQ(flats.get_flat(0, 0).get_framenum(), 0);
}

TEST(GameObject, AnObjectThatDiesLeavesNoPointerInOthersPaintSets) {
	World world;
	// Screen rectangles that meet across the corner of chunks (0, 0) and (1, 1).
	auto low = world.place(ws::block, 15, 15, 0);
	auto high = world.place(ws::block, 16, 16, 0);
	ASSERT_EQ(high->get_dependencies().count(low.get()), 1u);
	ASSERT_EQ(low->get_dependors().count(high.get()), 1u);
	Game_object* raw = low.get();
	low.reset(); // the chunk alone holds it now
	// Making the chunk anew drops its objects. low has no other owner, so it dies and has to leave
	// the sets of its neighbour in chunk (1, 1).
	world.window().get_map()->make_chunk(0, 0);
	EXPECT_EQ(high->get_dependencies().count(raw), 0u);
	EXPECT_TRUE(high->get_dependencies().empty());
}

TEST(GameObject, PaintsPlainInvisibleAndOutlined) {
	World world;
	Game_window& gwin = world.window();
	Image_buffer8 buffer(64, 64);
	gwin.set_paint_buffer(&buffer);
	gwin.set_scroll(0, 0);
	auto obj = world.place(ws::block, 2, 2, 0); // hot spot (23, 23), 12 x 12 of colour 8
	buffer.fill8(0);
	obj->paint();
	// The hot spot is the lower right pixel: 23 - 12 + 1 = 12, so the block fills 12..23, and 11
	// and 24 stay 0.
	EXPECT_EQ(buffer.get_pixel8(23, 23), 8);
	EXPECT_EQ(buffer.get_pixel8(12, 12), 8);
	EXPECT_EQ(buffer.get_pixel8(11, 11), 0);
	EXPECT_EQ(buffer.get_pixel8(24, 23), 0);
	buffer.fill8(0);
	obj->set_flag(Ireg_game_object::invisible);
	obj->paint();
	// The shade through the invisibility table, not the shape's colour.
	const uint8_t shade = world.library().get_invisible_xform()[0];
	// Entry 0 is expected because the buffer was cleared to 0: the table maps the colour already
	// there.
	EXPECT_EQ(buffer.get_pixel8(20, 20), shade);
	obj->clear_flag(Ireg_game_object::invisible);
	buffer.fill8(0);
	// A negative argument is a colour index with its sign turned, so -40 draws 40; the 99 below
	// comes out as 255.
	obj->draw_outline(-40);
	EXPECT_EQ(buffer.get_pixel8(12, 12), 40);
	EXPECT_EQ(buffer.get_pixel8(18, 18), 0); // inside the outline
	buffer.fill8(0);
	obj->draw_outline(99);
	EXPECT_EQ(buffer.get_pixel8(23, 23), 255);
	// buffer is destroyed before world, so the window must let go of it first.
	gwin.set_paint_buffer(nullptr);
}

TEST(GameObject, WeightsAndQuantities) {
	World world;
	auto coins = Game_object::create<Ireg_game_object>(ws::coins, 0, 0, 0);
	EXPECT_EQ(coins->get_quantity(), 1);
	// 0x85 has the top bit set; the quantity is the low seven bits, 5. Before this, the unset
	// quality counted as one coin.
	coins->set_quality(0x85);
	EXPECT_EQ(coins->get_quantity(), 5);
	EXPECT_EQ(coins->get_weight(), 5);
	EXPECT_EQ(coins->get_volume(), 1);
	auto crate = Game_object::create<Ireg_game_object>(ws::crate, 0, 0, 0);
	// The crate's shape carries no quantity, so quality 9 is not read as nine crates and the
	// quantity stays 1.
	crate->set_quality(9);
	EXPECT_EQ(crate->get_quantity(), 1);
	EXPECT_EQ(crate->get_weight(), 5);
	EXPECT_EQ(crate->weight_limit(), 0);
}

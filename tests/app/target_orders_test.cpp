/*
 * Checks sort orders by their results on short hand-made lists. The fixture puts the avatar at
 * tile (100, 100), so the other x and y values mostly read as distances from 100. Keyboard targets
 * are sorted both through sort_keyboard_targets and by giving Keyboard_target_before to
 * std::stable_sort, where the test itself chooses combat and anchor. The sorted lists hold raw
 * pointers, so the fixture keeps the shared owners alive beside them.
 */
#include "app/target_orders.h"

#include "actors/monster_actor.h"
#include "app/party_queries.h"
#include "app/screen_points.h"
#include "gumps/gump.h"
#include "support/actor_fixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ws = test_support::world_shape;
using test_support::Actor_world;

namespace {

using Bytes = std::vector<uint8_t>;

TEST(Target_orders, ByteRecordsSortByUnsignedBytesShorterPrefixFirst) {
	// The bytes 0x80 and 255 show that the comparison is unsigned: as signed values they would be
	// negative and sort before 2.
	std::vector<Bytes> records = {{2}, {1, 2, 0}, {1, 255, 255}, {1, 2}, {0x80}, {}, {1, 2}};
	sort_byte_records(records);
	EXPECT_EQ(records, (std::vector<Bytes>{{}, {1, 2}, {1, 2}, {1, 2, 0}, {1, 255, 255}, {2}, {0x80}}));
	// Equal records must not come before each other, or the comparison would be no strict weak
	// ordering and could not be used for sorting.
	EXPECT_FALSE(byte_record_before({1, 2}, {1, 2}));
}

// A gump whose objects lie where the test puts them.
class Placed_gump : public Gump {
public:
	Placed_gump() : Gump(nullptr, 0) {}
	// at() throws for an object without a rectangle, so a test has to place each object it sorts.
	Rect get_object_rect(const Game_object* obj) const override { return rects.at(obj); }
	std::map<const Game_object*, Rect> rects;
};

class Orders : public testing::Test {
protected:
	Orders() {
		avatar = rules.make_avatar();
		avatar->move(100, 100, 0);
	}
	// The anchor is a global that outlives the fixture; clearing it keeps one test's anchor out of
	// the next.
	~Orders() override { target_anchor = Target_anchor{}; }

	Game_object* item(int x = 0, int y = 0) {
		auto obj = rules.item(ws::stone);
		obj->move(x, y, 0);
		// The caller gets only a raw pointer, so this list keeps the object alive until the
		// fixture goes.
		held.push_back(obj);
		return obj.get();
	}
	std::shared_ptr<Actor> npc(int num, int x, int y, bool in_party, int alignment = Actor::neutral) {
		auto actor = rules.make_npc(num, ("npc " + std::to_string(num)).c_str());
		actor->move(x, y, 0);
		if (in_party) {
			rules.window().get_party_roster().add_member(actor.get());
		}
		actor->set_alignment(alignment);
		actors.push_back(actor);
		return actor;
	}

	Actor_world rules;
	std::shared_ptr<Actor> avatar;
	std::vector<Game_object_shared> held;
	std::vector<std::shared_ptr<Actor>> actors;
};

TEST_F(Orders, ContainerGumpReadingOrder) {
	Placed_gump gump;
	Game_object* a = item();
	Game_object* b = item();
	Game_object* c = item();
	Game_object* d = item();
	Game_object* e = item();
	gump.rects[a] = {40, 10, 8, 8};
	gump.rects[b] = {10, 18, 8, 8}; // 8 below a: the same row
	gump.rects[c] = {30, 19, 8, 8}; // 9 below a: the next row
	gump.rects[d] = {5, 27, 8, 8};  // 8 below c: c's row
	gump.rects[e] = {10, 18, 8, 8}; // b's twin: keeps its place after b
	std::vector<Game_object*> objs = {c, e, a, d, b};
	// A row is measured from its topmost object, not from the neighbour above: c at y 19 is only 1
	// below b, yet 9 below a, and so starts a new row. Within a row x decides, which puts b and e
	// (10) before a (40), and d (5) before c (30).
	sort_container_reading_order(gump, objs);
	EXPECT_EQ(objs, (std::vector<Game_object*>{e, b, a, d, c}));
}

TEST_F(Orders, ContainerPositionsByYThenXStably) {
	std::vector<Game_object*> objs = {item(5, 2), item(1, 3), item(9, 1), item(5, 2), item(0, 2)};
	const std::vector<Game_object*> input = objs;
	sort_by_container_position(objs);
	// The object at y 1 leads, then the row at y 2 with x 0 before the two at x 5, which stay in
	// input order, and y 3 comes last.
	EXPECT_EQ(objs, (std::vector<Game_object*>{input[2], input[4], input[0], input[3], input[1]}));
}

TEST_F(Orders, KeyboardTargetsOutOfCombatWithoutAnchor) {
	auto member = npc(1, 101, 100, true);
	auto monster = npc(2, 110, 100, false, Actor::hostile);
	Game_object* stone = item(103, 100);
	std::vector<Game_object*> objs = {member.get(), avatar.get(), monster.get(), stone};
	rules.window().set_camera_actor(avatar.get());
	sort_keyboard_targets(objs, false);
	// Party members go behind the others even when nearer: the stone at 3 tiles and the monster at
	// 10 precede the avatar at 0 and the member at 1. Being hostile earns the monster nothing out
	// of combat.
	EXPECT_EQ(objs, (std::vector<Game_object*>{stone, monster.get(), avatar.get(), member.get()}));
}

TEST_F(Orders, KeyboardTargetsInCombatPutTheHostileFirst) {
	auto member = npc(1, 101, 100, true);
	auto friendly = npc(2, 102, 100, false, Actor::friendly);
	auto far_foe = npc(3, 120, 100, false, Actor::hostile);
	auto near_foe = npc(4, 115, 100, false, Actor::hostile);
	rules.window().set_in_combat(true);
	Keyboard_target_before order{avatar.get(), false, true, avatar.get(), avatar->get_tile_pos()};
	std::vector<Game_object*> objs = {member.get(), friendly.get(), far_foe.get(), near_foe.get(), avatar.get()};
	std::stable_sort(objs.begin(), objs.end(), order);
	// Three groups, each by distance: hostiles at 15 and 20 tiles, then the friendly one at 2,
	// then the party at 0 and 1.
	EXPECT_EQ(objs, (std::vector<Game_object*>{near_foe.get(), far_foe.get(), friendly.get(), avatar.get(),
	                                           member.get()}));
	rules.window().set_in_combat(false);
}

TEST_F(Orders, AnchoredTargetsMixByScreenDistance) {
	auto member = npc(1, 104, 100, true);
	auto stranger = npc(2, 108, 100, false);
	auto foe = npc(3, 112, 100, false, Actor::hostile);
	int x = 0;
	int y = 0;
	shape_centre_on_screen(member.get(), x, y);
	// The extra pixel to the right settles a tie: the stranger and the avatar stand 4 tiles to
	// either side of the member, and the shift brings the stranger nearer.
	target_anchor = Target_anchor{x + 1, y, 1};
	std::vector<Game_object*> objs = {foe.get(), stranger.get(), avatar.get(), member.get()};
	Keyboard_target_before out_of_combat{avatar.get(), true, false, avatar.get(), avatar->get_tile_pos()};
	std::stable_sort(objs.begin(), objs.end(), out_of_combat);
	// With an anchor the party is no longer put last, so the member next to the anchor leads.
	EXPECT_EQ(objs, (std::vector<Game_object*>{member.get(), stranger.get(), avatar.get(), foe.get()}));
	Keyboard_target_before in_combat{avatar.get(), true, true, avatar.get(), avatar->get_tile_pos()};
	std::stable_sort(objs.begin(), objs.end(), in_combat);
	// In combat the foe goes first although it is farthest from the anchor; the rest keep their
	// order by distance.
	EXPECT_EQ(objs, (std::vector<Game_object*>{foe.get(), member.get(), stranger.get(), avatar.get()}));
}

TEST_F(Orders, EqualDistancesKeepTheirInputOrder) {
	std::vector<Game_object*> objs = {item(105, 100), item(100, 105), item(95, 100), item(102, 100),
	                                  item(100, 95)};
	const std::vector<Game_object*> input = objs;
	sort_by_tile_distance(objs, avatar->get_tile_pos());
	// Only input[3], 2 tiles away, is nearer; the other four are each 5 tiles off, in different
	// directions, and must not change places.
	EXPECT_EQ(objs, (std::vector<Game_object*>{input[3], input[0], input[1], input[2], input[4]}));
	rules.window().set_camera_actor(avatar.get());
	// Back to the unsorted list, as the second sort would otherwise be handed the answer.
	objs = input;
	sort_keyboard_targets(objs, false);
	EXPECT_EQ(objs, (std::vector<Game_object*>{input[3], input[0], input[1], input[2], input[4]}));
}

TEST_F(Orders, TileDistanceWrapsAtTheSeam) {
	avatar->move(3070, 100, 0);
	std::vector<Game_object*> objs = {item(3060, 100), item(2, 100)};
	const std::vector<Game_object*> input = objs;
	// The world is 3072 tiles round, so from x 3070 to x 2 it is 3072 - 3070 + 2 = 4 tiles.
	sort_by_tile_distance(objs, avatar->get_tile_pos());
	EXPECT_EQ(objs.front(), input[1]) << "4 tiles across the seam beat 10 along it";
}

TEST_F(Orders, CreaturesByNumberAndActorGumpsFirst) {
	std::vector<std::shared_ptr<Monster_actor>> owned;
	std::vector<Monster_actor*> creatures;
	for (const uint32_t n : {5u, 1u, 9u, 3u}) {
		owned.push_back(Game_object::create<Monster_actor>("c", ws::monster));
		owned.back()->set_creature_number(n);
		creatures.push_back(owned.back().get());
	}
	sort_by_creature_number(creatures);
	std::vector<uint32_t> numbers;
	for (const Monster_actor* c : creatures) {
		numbers.push_back(c->get_creature_number());
	}
	EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 3, 5, 9}));

	auto member = npc(1, 101, 100, true);
	Gump bag_gump(item(), 0);
	Gump actor_gump(member.get(), 0);
	Gump empty_gump(nullptr, 0);
	Gump avatar_gump(avatar.get(), 0);
	std::vector<Gump*> gumps = {&bag_gump, &actor_gump, &empty_gump, &avatar_gump};
	put_actor_gumps_first(gumps);
	// Both groups keep their input order, and a gump without an object counts among those that are
	// not an actor's.
	EXPECT_EQ(gumps, (std::vector<Gump*>{&actor_gump, &avatar_gump, &bag_gump, &empty_gump}));
}

} // namespace

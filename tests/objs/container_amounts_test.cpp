/*
 * Checks how a container adds, creates, takes and counts amounts of a shape, and how it finds
 * weapons that are their own ammunition. The fixture builds a small world from the shape table and
 * hands out loose containers and contents. Each amount test compares the returned number, which is
 * the part of the request that was not carried out, with what the container then holds. Coins
 * stack up to 100, and -359 as quality or frame matches any value. A derived fixture runs the key
 * rules under the other game.
 */
#include "actors/actor.h"
#include "objs/container_game_object.h"
#include "objs/object_factory.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/object_rules.h"
#include "support/shape_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace ws = test_support::world_shape;
using test_support::Rules_world;
using test_support::Weapon_fields;
using test_support::World_shape;

namespace {
constexpr int gem = 140;          // class 0, volume 1
constexpr int arrows = 141;       // quantity with frames by count
constexpr int sack = 142;         // container, volume 200
constexpr int chest = 143;        // locked container
constexpr int purse = 144;        // container of ready type 17: makes nothing inside
constexpr int spear = 145;        // a weapon that is its own ammunition (-1)
constexpr int wand = 146;         // a weapon with charges (-2), class 2
constexpr int bow = 147;          // a weapon with separate ammunition
constexpr int key = 641;
constexpr int keyring = 485;

const std::vector<World_shape> amount_shapes{
    {.shape = gem, .weight = 1, .volume = 1},
    {.shape = arrows, .height = 0, .shape_class = 3, .weight = 1, .volume = 1, .frames = 8},
    {.shape = sack, .shape_class = 6, .weight = 2, .volume = 200},
    {.shape = chest, .shape_class = 6, .weight = 10, .volume = 200},
    {.shape = purse, .shape_class = 6, .weight = 1, .volume = 200},
    {.shape = spear, .weight = 2, .volume = 2},
    {.shape = wand, .shape_class = 2, .weight = 1, .volume = 1},
    {.shape = bow, .weight = 2, .volume = 2},
    {.shape = key, .shape_class = 2, .weight = 1, .volume = 1, .frames = 32},
    {.shape = keyring, .weight = 1, .volume = 1},
};

using Container_ptr = std::shared_ptr<Container_game_object>;

class Amounts : public testing::Test {
protected:
	// The world is built in the initializer, before the body sets flags on its shape records. The
	// game is a parameter so that a derived fixture can use the same shapes under other rules.
	explicit Amounts(int game = BLACK_GATE) : rules(amount_shapes, game) {
		rules.info(arrows).set_shape_flag(Shape_info::quantity_frames, true);
		rules.info(chest).set_shape_flag(Shape_info::locked, true);
		rules.info(purse).set_ready_type(17);
	}

	Container_ptr box(int shape = sack) { return Game_object::create<Container_game_object>(shape, 0, 0, 0); }
	// The quality doubles as the count for quantity shapes: thing(ws::coins, 80) is a stack of 80,
	// while thing(wand, 5) is one wand of quality 5.
	Game_object_shared thing(int shape, int quality = 0, int frame = 0) {
		auto obj = make_movable_object(shape, frame);
		obj->set_quality(quality);
		return obj;
	}
	// The quantities of the direct contents, in list order.
	static std::vector<int> quantities(const Container_game_object& c) {
		std::vector<int> out;
		// The contents form a ring in which the last object's next is the first again, so the walk
		// ends on meeting its start. An empty container has no first object and yields an empty
		// vector.
		if (Game_object* first = c.get_first_content()) {
			Game_object* obj = first;
			do {
				out.push_back(obj->get_quantity());
				obj = obj->get_next();
			} while (obj != first);
		}
		return out;
	}

	Rules_world rules;
};

class AmountsSerpentIsle : public Amounts {
protected:
	AmountsSerpentIsle() : Amounts(SERPENT_ISLE) {}
};
} // namespace

TEST_F(Amounts, GivenAmountsFillTheStacksFirst) {
	for (bool dont_create : {true, false}) {
		SCOPED_TRACE(dont_create);
		auto c = box();
		auto stack = thing(ws::coins, 80);
		ASSERT_TRUE(c->add(stack.get()));
		// The stack of 80 takes 20 to reach 100. The other 30 come back when nothing may be
		// created; otherwise they become a second stack behind the first.
		EXPECT_EQ(c->add_amount(50, ws::coins, -359, 0, dont_create), dont_create ? 30 : 0);
		EXPECT_EQ(quantities(*c), dont_create ? (std::vector<int>{100}) : (std::vector<int>{100, 30}));
	}
}

TEST_F(Amounts, MergingLooksAtTheFrameUnlessTheShapeShowsItsCount) {
	auto c = box();
	auto gold = thing(ws::coins, 10, 2);
	auto quiver = thing(arrows, 10, 2);
	ASSERT_TRUE(c->add(gold.get()));
	ASSERT_TRUE(c->add(quiver.get()));
	EXPECT_EQ(c->add_amount(5, ws::coins, -359, 3, true), 5);
	EXPECT_EQ(c->add_amount(5, ws::coins, -359, -359, true), 0);
	// Arrows show their count in the frame, so a request for frame 5 still merges with the stack
	// of frame 2: 10 + 5 = 15.
	EXPECT_EQ(c->add_amount(5, arrows, -359, 5, true), 0);
	EXPECT_EQ(gold->get_quantity(), 15);
	EXPECT_EQ(quiver->get_quantity(), 15);
	EXPECT_EQ(quiver->get_framenum(), 7); // the frame follows the count
}

TEST_F(Amounts, CreatedAmounts) {
	auto c = box();
	EXPECT_EQ(c->create_amount(250, ws::coins, -359, 0), 0);
	EXPECT_EQ(quantities(*c), (std::vector<int>{100, 100, 50}));
	auto gems = box();
	// Gems do not stack, so an amount of 3 makes three objects. The last argument marks them
	// temporary.
	EXPECT_EQ(gems->create_amount(3, gem, 7, 0, true), 0);
	EXPECT_EQ(quantities(*gems), (std::vector<int>{1, 1, 1}));
	for (Game_object* obj = gems->get_first_content(); obj != nullptr;) {
		EXPECT_TRUE(obj->get_flag(Ireg_game_object::is_temporary));
		EXPECT_EQ(obj->get_quality(), 0); // the quality counts only for quality classes
		obj = obj->get_next() == gems->get_first_content() ? nullptr : obj->get_next();
	}
	auto wands = box();
	EXPECT_EQ(wands->create_amount(1, wand, 7, 0), 0);
	EXPECT_EQ(wands->get_first_content()->get_quality(), 7);
	EXPECT_FALSE(wands->get_first_content()->get_flag(Ireg_game_object::is_temporary));
}

TEST_F(Amounts, NothingIsCreatedForAnAmountOfZeroOrLess) {
	auto c = box();
	EXPECT_EQ(c->create_amount(0, gem, -359, 0), 0);
	// A negative amount comes back unchanged, so a caller can receive a negative remainder.
	EXPECT_EQ(c->create_amount(-4, gem, -359, 0), -4);
	EXPECT_EQ(c->add_amount(-4, gem, -359, 0), -4);
	EXPECT_EQ(c->get_first_content(), nullptr);
}

TEST_F(Amounts, ContentTestsRefuseTheWholeAmount) {
	auto locked = box(chest);
	// A refusing container leaves the whole request undone, with no partial count. The lock blocks
	// taking as well as adding.
	EXPECT_EQ(locked->add_amount(5, gem, -359, 0), 5);
	EXPECT_EQ(locked->create_amount(5, gem, -359, 0), 5);
	EXPECT_EQ(locked->remove_amount(5, gem, -359, -359), 5);
	auto p = box(purse);
	EXPECT_EQ(p->create_amount(5, gem, -359, 0), 5);
	auto c = box();
	EXPECT_EQ(c->create_amount(2, sack, -359, 0), 2); // its own shape
	EXPECT_EQ(c->get_first_content(), nullptr);
}

TEST_F(Amounts, AFullContainerCreatesInsideItsContents) {
	auto outer = Game_object::create<Container_game_object>(ws::bag, 0, 0, 0); // volume 10
	auto inner = box(sack);
	// The unchecked add puts a sack of volume 200 into a bag of volume 10. Gems of volume 1 no
	// longer fit in the bag itself, so creation moves on into the sack.
	ASSERT_TRUE(outer->add(inner.get(), true));
	EXPECT_EQ(outer->create_amount(4, gem, -359, 0, true), 0);
	EXPECT_EQ(quantities(*outer).size(), 1u);
	EXPECT_EQ(quantities(*inner), (std::vector<int>{1, 1, 1, 1}));
	// The request for temporary objects is not passed on to the nested container.
	EXPECT_FALSE(inner->get_first_content()->get_flag(Ireg_game_object::is_temporary));
}

TEST_F(Amounts, TakenAmounts) {
	struct Case {
		int shape;
		std::vector<int> stacks;
		int taken;
		int answer;
		std::vector<int> left;
	};
	// Stacks are used up in list order: taking 5 from {3, 4} removes the 3 and lowers the 4 to 2.
	// Taking 10 finds only 7, so the answer is 3. Gems go as whole objects.
	const Case cases[] = {
	    {ws::coins, {3, 4}, 5, 0, {2}},       {ws::coins, {3, 4}, 10, 3, {}},
	    {ws::coins, {3, 4}, 0, 0, {3, 4}},    {gem, {1, 1, 1}, 2, 0, {1}},
	    {gem, {1, 1}, 3, 1, {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.shape << " take " << c.taken);
		auto holder = box();
		for (int count : c.stacks) {
			ASSERT_TRUE(holder->add(thing(c.shape, c.shape == gem ? 0 : count).get()));
		}
		EXPECT_EQ(holder->remove_amount(c.taken, c.shape, -359, -359), c.answer);
		EXPECT_EQ(quantities(*holder), c.left);
	}
	EXPECT_EQ(box()->remove_amount(5, gem, -359, -359), 5);
}

TEST_F(Amounts, TakingReachesNestedContainersAndMatchesQualityAndFrame) {
	auto outer = box();
	auto inner = box(ws::bag);
	ASSERT_TRUE(outer->add(inner.get(), true));
	ASSERT_TRUE(outer->add(thing(wand, 1, 0).get()));
	ASSERT_TRUE(inner->add(thing(wand, 2, 0).get()));
	ASSERT_TRUE(inner->add(thing(wand, 2, 33).get()));
	// Frame 33 matches frame 1 (the low five bits); one wand of three asked.
	EXPECT_EQ(outer->remove_amount(3, wand, 2, 1), 2);
	// The first call took the wand of frame 33. With any frame allowed, one wand of quality 2 is
	// left to match, so 2 of 3 are missing again and the wand of quality 1 stays.
	EXPECT_EQ(outer->remove_amount(3, wand, 2, -359), 2);
	EXPECT_EQ(outer->count_contents(wand, -359, -359), 1);
	EXPECT_EQ(quantities(*inner), (std::vector<int>{}));
}

TEST_F(Amounts, TheCarriersWeightLimitHoldsBackWhatDoesNotFit) {
	auto carrier = rules.world().place<Actor>(ws::person, 20, 20);
	carrier->set_property_value(0, 5); // weight limit 10, room 100 tenths
	auto pack = box();
	ASSERT_TRUE(carrier->add(pack.get(), true));
	EXPECT_EQ(carrier->get_weight(), 2);
	// 150 coins weigh 150: 98 fit under the room left (100 - 2).
	EXPECT_EQ(pack->add_amount(150, ws::coins, -359, 0), 52);
	EXPECT_EQ(pack->count_contents(ws::coins, -359, -359), 98);
	// Nothing fits any more.
	EXPECT_EQ(pack->add_amount(5, ws::coins, -359, 0), 5);
	EXPECT_EQ(pack->count_contents(ws::coins, -359, -359), 98);
	// Weightless shapes are never held back.
	EXPECT_EQ(pack->add_amount(5, ws::rock, -359, 0), 0);
}

TEST_F(Amounts, ObjectsThatAreTheirOwnAmmunition) {
	// With ammo -1 the object's quantity must cover the amount needed; with -2 its quality does,
	// as the number of charges. A shape number there means separate ammunition, and find_ammo
	// answers null.
	test_support::add_weapon_record(rules.world().library(), spear, Weapon_fields{.damage = 4, .ammo = -1});
	test_support::add_weapon_record(rules.world().library(), wand, Weapon_fields{.damage = 4, .ammo = -2});
	test_support::add_weapon_record(rules.world().library(), bow, Weapon_fields{.damage = 4, .ammo = arrows});
	auto outer = box();
	auto inner = box(ws::bag);
	ASSERT_TRUE(outer->add(inner.get(), true));
	auto spear_obj = thing(spear);
	auto charged = thing(wand, 5);
	auto flat = thing(wand, 1);
	auto bow_obj = thing(bow);
	ASSERT_TRUE(outer->add(charged.get()));
	ASSERT_TRUE(inner->add(spear_obj.get()));
	ASSERT_TRUE(inner->add(flat.get()));
	ASSERT_TRUE(inner->add(bow_obj.get()));
	EXPECT_EQ(outer->find_ammo(spear, 1, false), spear_obj.get());
	EXPECT_EQ(outer->find_ammo(spear, 2, false), nullptr); // a quantity of 1
	// The bag went into the outer container first, so its wand with one charge is met before the
	// one with five. A request for 3 passes over it.
	EXPECT_EQ(outer->find_ammo(wand, 1, false), flat.get());
	EXPECT_EQ(outer->find_ammo(wand, 3, false), charged.get());
	EXPECT_EQ(outer->find_ammo(wand, 6, false), nullptr);
	EXPECT_EQ(outer->find_ammo(bow, 1, false), nullptr); // separate ammunition
	EXPECT_EQ(outer->find_ammo(gem, 1, false), nullptr); // no weapon record
	EXPECT_EQ(outer->find_ammo(-1, 1, false), nullptr);
}

TEST_F(AmountsSerpentIsle, KeysGoOntoTheKeyring) {
	Key_ring& ring = rules.usecode().get_keyring();
	auto pack = box();
	ASSERT_TRUE(pack->add(thing(keyring).get()));
	// A single key goes onto the ring by its quality. The answer is 0 whether the ring took the
	// key or an object was made, so both places have to be looked at.
	EXPECT_EQ(pack->add_amount(1, key, 12, 0), 0);
	EXPECT_TRUE(ring.contains(12));
	EXPECT_EQ(pack->count_contents(key, -359, -359), 0);
	// Already on the ring, or a special frame: the key is made.
	EXPECT_EQ(pack->add_amount(1, key, 12, 0), 0);
	EXPECT_EQ(pack->count_contents(key, 12, -359), 1);
	EXPECT_EQ(pack->add_amount(1, key, 13, 22), 0);
	EXPECT_FALSE(ring.contains(13));
	EXPECT_EQ(pack->count_contents(key, 13, 22), 1);
	// Two keys at once are made as objects too.
	EXPECT_EQ(pack->add_amount(2, key, 14, 0), 0);
	EXPECT_FALSE(ring.contains(14));
	EXPECT_EQ(pack->count_contents(key, 14, -359), 2);
}

TEST_F(Amounts, BlackGateKeysAreObjects) {
	auto pack = box();
	ASSERT_TRUE(pack->add(thing(keyring).get()));
	// The same pack and request as in the Serpent Isle test, but here the key becomes an object.
	EXPECT_EQ(pack->add_amount(1, key, 12, 0), 0);
	EXPECT_FALSE(rules.usecode().get_keyring().contains(12));
	EXPECT_EQ(pack->count_contents(key, 12, -359), 1);
}

/*
 * Tests how game objects are named, counted, merged, weighed and made to speak, in a small world
 * built from a table of shapes. The fixture turns that table into shape records and adds flags,
 * ammunition and weapon records to them; the naming tests then fill the message table before they
 * ask an object for its name. A name is put together from the message table, the name records of
 * the shape and the object's quality, which can serve as a count, a lookup key or an NPC number.
 * The last tests build worlds of their own, because they depend on the game being played or on
 * other shapes.
 */
#include "actors/actor.h"
#include "files/random.h"
#include "game/effects.h"
#include "objs/container_game_object.h"
#include "shapes/message_table.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/object_rules.h"
#include "support/shape_records.h"
#include "usecode/keyring.h"

#include <gtest/gtest.h>

#include <string>

namespace ws = test_support::world_shape;
using test_support::Rules_world;
using test_support::World_shape;

namespace {
constexpr int plain_shape = 100;   // class 0
constexpr int arrows = 101;        // quantity with frames by count, 32 frames
constexpr int bolts = 102;         // quantity, an ammunition record: frames from 24
constexpr int darts = 103;         // quantity with a weapon record
constexpr int feather = 104;       // lightweight, weight 3
constexpr int body_shape = 105;    // a body, class 6
constexpr int chest = 106;         // class 6, locked

const std::vector<World_shape> name_shapes{
    {.shape = plain_shape, .weight = 4},
    {.shape = arrows, .height = 0, .shape_class = 3, .weight = 1, .frames = 32},
    {.shape = bolts, .height = 0, .shape_class = 3, .weight = 1, .frames = 32},
    {.shape = darts, .height = 0, .shape_class = 3, .weight = 1, .frames = 8},
    {.shape = feather, .weight = 3},
    {.shape = body_shape, .shape_class = 6, .weight = 10, .volume = 20},
    {.shape = chest, .shape_class = 6, .weight = 10, .volume = 40},
};

// A body that remembers the NPC it belonged to.
class Test_body : public Container_game_object {
public:
	// The NPC number is fixed here and handed back by get_body_npc_num(), so a test can tie a body
	// to an NPC without killing anyone.
	Test_body(int shape, int frame, int npc) : Container_game_object(shape, frame, 0, 0), npc(npc) {}
	int get_body_npc_num() const override { return npc; }

private:
	int npc;
};

class ObjectNames : public testing::Test {
protected:
	// The rules member is built from name_shapes before this body runs, so the shape records exist
	// by the time flags are set on them. Darts get a weapon record but no quantity_frames flag,
	// which sets them apart from arrows and bolts in the frame test.
	ObjectNames() {
		rules.info(arrows).set_shape_flag(Shape_info::quantity_frames, true);
		rules.info(bolts).set_shape_flag(Shape_info::quantity_frames, true);
		rules.info(feather).set_shape_flag(Shape_info::lightweight, true);
		rules.info(body_shape).set_shape_flag(Shape_info::is_body, true);
		rules.info(chest).set_shape_flag(Shape_info::locked, true);
		test_support::add_ammo_record(rules.world().library(), bolts, {{6, 2}});
		test_support::add_weapon_record(rules.world().library(), darts, {{6, 3}});
	}

	// Makes an object without placing it in the world, so it has no chunk and the caller's pointer
	// has to keep it alive. Quality doubles as the count for quantity shapes.
	std::shared_ptr<Ireg_game_object> make(int shape, int quality = 0, int frame = 0) {
		auto obj = Game_object::create<Ireg_game_object>(shape, frame, 0, 0);
		obj->set_quality(quality);
		return obj;
	}

	// Adds one name record to a shape. The default quality 0xFFFF matches any quality. Records
	// pile up on the shape, so a test that goes through several of them for one frame has to clear
	// them or rely on the later one winning.
	void name_frame(int shape, int name_type, int msgid, int extra, int frame = 0, int quality = 0xFFFF) {
		Frame_name_info rec;
		rec.frame = static_cast<uint16_t>(frame);
		rec.quality = static_cast<uint16_t>(quality);
		rec.name_type = static_cast<int16_t>(name_type);
		rec.msgid = msgid;
		rec.extra_msgid = extra;
		rules.info(shape).add_nameinf(rec);
	}

	Rules_world rules{name_shapes};
};
} // namespace

// A pattern reads prefix/stem/singular ending/plural ending. With one object the prefix, a space,
// the stem and the third part are joined, so "an/ax/e/es" gives "an axe"; with more, the count,
// the stem and the fourth part, so "a/bolt//s" with 5 gives "5 bolts". A name without any "/" is
// used whole, with the count in front when it is above one.
TEST_F(ObjectNames, PluralPatternsFollowTheCount) {
	struct Case {
		const char* name;
		int shape;
		int quality;
		const char* shown;
	};
	// 0x81 is 129, and without its high bit the count is 1, hence the singular. A count of 0 also
	// reads as one object.
	const Case cases[] = {
	    {"a/bolt//s", ws::coins, 1, "a bolt"},
	    {"a/bolt//s", ws::coins, 5, "5 bolts"},
	    {"/gold coin//s", ws::coins, 1, "gold coin"},
	    {"/gold coin//s", ws::coins, 12, "12 gold coins"},
	    {"arrow", ws::coins, 3, "3 arrow"},
	    {"arrow", ws::coins, 1, "arrow"},
	    {"a/bolt//s", ws::coins, 0x81, "a bolt"},       // the high bit is no part of the count
	    {"a/bolt//s", ws::coins, 0, "a bolt"},
	    {"a/bolt", ws::coins, 5, "?"},                   // one "/" only
	    {"a/bolt/", ws::coins, 5, "?"},                  // no third "/"
	    {"a/sword//s", plain_shape, 5, "a sword"},       // counts only for quantity shapes
	    {"an/ax/e/es", plain_shape, 0, "an axe"},
	    {"/pair of boots/x/y", ws::coins, 2, "2 pair of bootsy"},
	    {"lute", plain_shape, 9, "lute"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.name) + " @ " + std::to_string(c.quality));
		Message_table::set_item_name(static_cast<uint32_t>(c.shape), c.name);
		EXPECT_EQ(make(c.shape, c.quality)->get_name(), c.shown);
	}
}

TEST_F(ObjectNames, CountedNamesAreCutTo49Characters) {
	const std::string longer(60, 'x');
	Message_table::set_item_name(ws::coins, longer);
	// The limit covers the count as well: "42 " takes 3 characters, which leaves 46 of the 60 for
	// the name.
	EXPECT_EQ(make(ws::coins, 42)->get_name(), "42 " + std::string(46, 'x'));
}

TEST_F(ObjectNames, WithoutAnItemNameTheNameIsEmpty) {
	EXPECT_EQ(make(plain_shape)->get_name(), "");
	Message_table::set_item_name(0, "first");
	EXPECT_EQ(make(plain_shape)->get_name(), ""); // still past the table's end
}

TEST_F(ObjectNames, FrameNameRecords) {
	Message_table::set_item_name(ws::bag, "a/bag//s");
	Message_table::set_item_name(plain_shape, "a/stone//s");
	Message_table::set_misc_name(0, "a/pouch//es");
	Message_table::set_misc_name(1, " of holding");
	Message_table::set_misc_name(2, "Magic ");
	struct Case {
		const char* what;
		int shape;
		int name_type, msgid, extra;
		const char* shown;
	};
	// An extra of -255 means that there is no second part. The double space in the joined names is
	// right: "Magic " ends with one and " of holding" starts with one, and the parts are joined as
	// they are.
	const Case cases[] = {
	    {"-1 hides the name", ws::bag, -1, 0, -255, ""},
	    {"-255 keeps the item name", ws::bag, -255, 0, -255, "a bag"},
	    {"0 is the misc name", ws::bag, 0, 0, -255, "a pouch"},
	    {"a misc number past the table keeps the item name", ws::bag, 0, 9, -255, "a bag"},
	    {"1 puts the second part first", ws::bag, 1, 1, 2, "Magic  of holding"},
	    {"2 puts it last", ws::bag, 2, 2, 1, "Magic  of holding"},
	    {"a missing second part is the item name, unformatted", ws::bag, 2, 2, -255, "Magic a/bag//s"},
	    {"joins need a class with quality", plain_shape, 1, 1, 2, "a stone"},
	    {"3 without NPC: the extra misc name", ws::bag, 3, 1, 0, "a pouch"},
	    {"3 without NPC and extra -255: the item name", ws::bag, 3, 1, -255, "a bag"},
	    {"3 without NPC and another negative extra: nothing", ws::bag, 3, 1, -3, ""},
	    {"3 without NPC and a large extra: the item name", ws::bag, 3, 1, 99, "a bag"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// Without this the records of earlier rows would still be on the shape and could answer in
		// place of the one under test.
		rules.info(c.shape).clear_nameinf();
		name_frame(c.shape, c.name_type, c.msgid, c.extra);
		// Quality 0 leaves the type 3 rows without an NPC, as none was made in this world, so
		// these rows reach the fallback through extra.
		EXPECT_EQ(make(c.shape, 0)->get_name(), c.shown);
	}
}

TEST_F(ObjectNames, FrameNamesAreKeyedByQualityForQualityClasses) {
	Message_table::set_item_name(ws::bag, "bag");
	Message_table::set_misc_name(0, "red bag");
	name_frame(ws::bag, 0, 0, -255, 0, 7);
	EXPECT_EQ(make(ws::bag, 7)->get_name(), "red bag");
	EXPECT_EQ(make(ws::bag, 8)->get_name(), "bag");
	// A class without quality looks up with "any quality" only.
	Message_table::set_item_name(plain_shape, "stone");
	// The record asks for quality 7 and the object has quality 7, yet they don't meet, because the
	// class of plain_shape gives its quality no meaning in the lookup.
	name_frame(plain_shape, 0, 0, -255, 0, 7);
	EXPECT_EQ(make(plain_shape, 7)->get_name(), "stone");
}

TEST_F(ObjectNames, NamesOfNpcsJoinThePattern) {
	Message_table::set_item_name(ws::bag, "bag");
	Message_table::set_misc_name(0, "'s bag");
	Message_table::set_misc_name(1, "a bag");
	// Type 3 puts the NPC's name before misc name 0, and the bag's quality says which NPC. Misc
	// name 1 is the fallback when there is no usable NPC.
	name_frame(ws::bag, 3, 0, 1);
	auto iolo = rules.make_npc(1, "Iolo");
	EXPECT_EQ(make(ws::bag, 1)->get_name(), "Iolo's bag");
	// Type 4 turns the order round, with the misc name first and the NPC last. This record has the
	// same frame and quality as the one above and takes its place.
	name_frame(ws::bag, 4, 0, 1);
	EXPECT_EQ(make(ws::bag, 1)->get_name(), "'s bagIolo");
	// An NPC that exists but is marked unused counts as absent, and so does one with an empty name
	// further down; both give the fallback.
	iolo->set_unused(true);
	EXPECT_EQ(make(ws::bag, 1)->get_name(), "a bag");
	iolo->set_unused(false);
	iolo->assign_name("");
	EXPECT_EQ(make(ws::bag, 1)->get_name(), "a bag");
	EXPECT_EQ(make(ws::bag, 7)->get_name(), "a bag"); // no NPC 7
}

TEST_F(ObjectNames, BodiesAreNamedAfterTheirNpcOnlyWithFlag28) {
	Message_table::set_item_name(body_shape, "body");
	Message_table::set_misc_name(0, "body of ");
	// With no extra name, a body whose NPC may not be named falls back to its plain item name.
	name_frame(body_shape, 4, 0, -255);
	auto dupre = rules.make_npc(2, "Dupre");
	auto body = Game_object::create<Test_body>(body_shape, 0, 2);
	body->set_quality(1);
	EXPECT_EQ(body->get_name(), "body");
	// The flag belongs to the NPC, not to the body, so setting it changes the name of a body that
	// already exists.
	dupre->set_flag(28);
	EXPECT_EQ(body->get_name(), "body of Dupre");
	body->set_quality(2); // only quality 1 names the NPC
	EXPECT_EQ(body->get_name(), "body");
}

TEST_F(ObjectNames, ChangeQuantity) {
	struct Case {
		int shape;
		int count;
		int delta;
		int answer;
		bool removed;
		int count_after;
	};
	// A stack holds at most 100 and the answer is what did not fit: 90 + 30 is 120, so 100 stay
	// and 20 come back. Taking too much removes the object and answers the shortfall, 3 - 5 = -2.
	// A coin count of 0 is treated as 1, so adding 1 gives 2. A shape without quantity takes in
	// nothing and hands back a positive delta whole; otherwise it goes, and the answer is the
	// delta plus one, as -4 gives -3.
	const Case cases[] = {
	    {ws::coins, 90, 30, 20, false, 100}, {ws::coins, 3, -5, -2, true, 0},  {ws::coins, 3, -3, 0, true, 0},
	    {ws::coins, 3, -2, 0, false, 1},     {ws::coins, 0, 1, 0, false, 2},   {ws::coins, 100, 1, 1, false, 100},
	    {plain_shape, 0, 5, 5, false, 0},    {plain_shape, 0, -1, 0, true, 0}, {plain_shape, 0, 0, 1, true, 0},
	    {plain_shape, 0, -4, -3, true, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.shape << ": " << c.count << " " << c.delta);
		auto obj = rules.world().place(c.shape, 40, 40);
		obj->set_quality(c.count);
		const std::weak_ptr<Game_object> watch = obj;
		Game_object* raw = obj.get();
		obj.reset(); // the chunk alone holds it
		// Starts as the opposite of the expected value, so the check below fails unless
		// change_quantity() writes the flag, both when the object goes and when it stays.
		bool deleted = !c.removed;
		EXPECT_EQ(raw->change_quantity(c.delta, &deleted), c.answer);
		EXPECT_EQ(deleted, c.removed);
		EXPECT_EQ(watch.expired(), c.removed);
		// The raw pointer dangles once the object has been removed, so removed has to be tested
		// first. count_after is therefore compared for surviving coins only, which are then taken
		// off the tile.
		if (!c.removed && c.shape == ws::coins) {
			EXPECT_EQ(raw->get_quantity(), c.count_after);
			raw->remove_self();
		}
	}
}

TEST_F(ObjectNames, TheFrameFollowsTheCount) {
	struct Case {
		int shape;
		int count;
		int frame;
	};
	// For arrows the frame is the count less one up to 7, stays at 6 through 12, and is 7 from 13
	// on. Bolts follow the same steps from frame 24: 5 gives 24 + 4 = 28, and 50 gives 24 + 7 =
	// 31.
	const Case cases[] = {
	    {arrows, 1, 0}, {arrows, 7, 6}, {arrows, 8, 6}, {arrows, 12, 6}, {arrows, 13, 7}, {arrows, 100, 7},
	    {bolts, 1, 24}, {bolts, 5, 28}, {bolts, 50, 31}, {darts, 40, 0}, {ws::coins, 40, 3},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.shape << " x " << c.count);
		// Starting at frame 3 makes each outcome visible: darts are set back to 0, while coins
		// keep the frame they had.
		auto obj = make(c.shape, 1, 3);
		// One object plus count - 1 makes count. For a count of 1 the delta is 0, and the frame is
		// still brought up to date.
		EXPECT_EQ(obj->change_quantity(c.count - 1), 0);
		EXPECT_EQ(obj->get_framenum(), c.frame);
	}
}

TEST_F(ObjectNames, DroppedQuantitiesMerge) {
	auto stack = rules.world().place(ws::coins, 50, 50);
	stack->set_quality(50);
	auto dropped = make(ws::coins, 60);
	// 50 + 60 would pass 100, and a merge is all or nothing, so the stack must be left at 50
	// instead of being topped up.
	EXPECT_FALSE(stack->accept_dropped(dropped.get()));
	EXPECT_EQ(stack->get_quantity(), 50);
	dropped->set_quality(50);
	auto on_ground = rules.world().place(ws::coins, 51, 50);
	on_ground->set_quality(50);
	EXPECT_TRUE(stack->accept_dropped(on_ground.get()));
	EXPECT_EQ(stack->get_quantity(), 100);
	// A merged object leaves the world. The local pointer still holds it, so its chunk can be
	// asked for.
	EXPECT_EQ(on_ground->get_chunk(), nullptr);
	// Frames must agree unless the shape shows its count by frame.
	auto gold = make(ws::coins, 5, 1);
	// 5 + 5 is far below the limit, so the differing frames alone cause the refusal.
	auto other_frame = make(ws::coins, 5, 2);
	EXPECT_FALSE(gold->accept_dropped(other_frame.get()));
	auto quiver = make(arrows, 5, 4);
	auto more = make(arrows, 5, 1);
	EXPECT_TRUE(quiver->accept_dropped(more.get()));
	EXPECT_EQ(quiver->get_quantity(), 10);
	// Only the same shape, and only quantity shapes.
	auto stone = make(plain_shape);
	EXPECT_FALSE(stone->accept_dropped(make(plain_shape).get()));
	EXPECT_FALSE(gold->accept_dropped(quiver.get()));
}

TEST_F(ObjectNames, Weights) {
	auto feathers = make(feather);
	// A lightweight shape weighs a tenth of its listed weight, but never less than 1. Ten feathers
	// come to 10 * 3 / 10 = 3, while a single one would round down to 0 and is raised to 1.
	EXPECT_EQ(feathers->get_weight(), 1);
	EXPECT_EQ(Game_object::weight_of_quantity(feather, 10), 3);
	EXPECT_EQ(Game_object::weight_of_quantity(feather, 1), 1);
	EXPECT_EQ(Game_object::weight_of_quantity(plain_shape, 3), 12);
	EXPECT_EQ(Game_object::weight_of_quantity(ws::coins, 7), 7);
	EXPECT_EQ(Game_object::weight_of_quantity(ws::rock, 7), 0);
	EXPECT_EQ(feathers->get_volume(), 0);
	EXPECT_EQ(make(ws::bag)->get_volume(), 10);
}

// Flag 4 is the locked flag set on the chest. The search climbs from holder to holder, so the key
// finds the chest through the bag, but the chest's own flag says nothing about the chest itself.
TEST_F(ObjectNames, OwnerHasFlag4LooksAboveTheObjectOnly) {
	auto locked = Game_object::create<Container_game_object>(chest, 0, 0, 0);
	auto bag = Game_object::create<Container_game_object>(ws::bag, 0, 0, 0);
	auto key = make(plain_shape);
	ASSERT_TRUE(bag->add(key.get()));
	EXPECT_FALSE(key->owner_has_flag4());
	ASSERT_TRUE(locked->add(bag.get(), true));
	EXPECT_TRUE(key->owner_has_flag4());
	EXPECT_TRUE(bag->owner_has_flag4());
	EXPECT_FALSE(locked->owner_has_flag4());
}

TEST_F(ObjectNames, BarksShowAboveTheObject) {
	Effect_list& effects = *rules.window().get_effects();
	auto stone = rules.world().place(plain_shape, 60, 60);
	stone->say_text("Ouch");
	// Asserted, not just expected, because the next line reads through the pointer.
	ASSERT_NE(effects.text_over(stone.get()), nullptr);
	EXPECT_EQ(effects.text_over(stone.get())->get_text(), "Ouch");
	stone->say_text("Again"); // one text per object
	EXPECT_EQ(effects.text_over(stone.get())->get_text(), "Ouch");
	EXPECT_EQ(effects.get_texts().size(), 1u);
	// While a text is up, further ones for the same object are dropped, so it has to go before
	// say_message() can show anything.
	effects.remove_text(stone.get());
	EXPECT_EQ(effects.text_over(stone.get()), nullptr);

	Message_table::set_message(300, "three hundred");
	stone->say_message(300);
	EXPECT_EQ(effects.text_over(stone.get())->get_text(), "three hundred");
}

TEST_F(ObjectNames, RandomMessagesStayInTheirRange) {
	Effect_list& effects = *rules.window().get_effects();
	// 300 and 303 lie just outside the range asked for below, so a pick that is off by one at
	// either end would show a text the test rejects.
	for (int i = 300; i <= 303; i++) {
		Message_table::set_message(static_cast<uint32_t>(i), "m" + std::to_string(i));
	}
	auto stone = rules.world().place(plain_shape, 60, 60);
	// A range whose end comes before its start shows nothing, even though both messages exist.
	stone->say_random_message(303, 302);
	stone->say_random_message(304, 310); // past the table
	EXPECT_TRUE(effects.get_texts().empty());
	// A fixed seed gives the same picks on every run.
	Random::seed(7);
	for (int round = 0; round < 20; round++) {
		stone->say_random_message(301, 302);
		const std::string text = effects.text_over(stone.get())->get_text();
		EXPECT_TRUE(text == "m301" || text == "m302") << text;
		// The next round could not show its text with this one still up, and would read the old
		// one again.
		effects.remove_texts();
	}
}

TEST(ObjectNamesSerpentIsle, HiddenStatsReplaceTheBark) {
	Rules_world rules({}, SERPENT_ISLE);
	// The replacement text comes from message 752, so it must be set before the bark.
	Message_table::set_message(752, "???");
	auto avatar = rules.make_avatar();
	auto stone = rules.world().place(ws::stone, 10, 10);
	avatar->set_flag(25);
	EXPECT_TRUE(rules.window().stats_hidden());
	stone->say_text("12 gold");
	EXPECT_EQ(rules.window().get_effects()->text_over(stone.get())->get_text(), "???");
	avatar->clear_flag(25);
	EXPECT_FALSE(rules.window().stats_hidden());
}

TEST(ObjectNamesKeyring, BlackGateKeysDroppedOnTheKeyringGoOntoIt) {
	Rules_world rules({{.shape = 641, .shape_class = 2, .weight = 1}, {.shape = 1100, .weight = 1}});
	Key_ring& ring = rules.usecode().get_keyring();
	auto keyring = rules.world().place(1100, 5, 5);
	struct Case {
		int quality;
		bool taken;
	};
	// 253 is the highest quality that goes onto the ring; 254 and 255 are refused, and those keys
	// stay where they are in the world.
	for (const Case& c : {Case{7, true}, Case{254, false}, Case{255, false}, Case{253, true}}) {
		SCOPED_TRACE(c.quality);
		auto key = rules.world().place(641, 6, 5);
		key->set_quality(c.quality);
		EXPECT_EQ(keyring->accept_dropped(key.get()), c.taken);
		EXPECT_EQ(ring.contains(c.quality), c.taken);
		EXPECT_EQ(key->get_chunk() == nullptr, c.taken);
	}
	// Only keys, and only onto the keyring.
	auto stone = rules.world().place(ws::stone, 6, 5);
	EXPECT_FALSE(keyring->accept_dropped(stone.get()));
	auto key = rules.world().place(641, 6, 5);
	key->set_quality(9);
	EXPECT_FALSE(stone->accept_dropped(key.get()));
	// Quality 9 is used nowhere else here, so finding it on the ring could only come from the drop
	// onto the stone.
	EXPECT_FALSE(ring.contains(9));
}

TEST(ObjectNamesKeyring, SerpentIsleHasNoKeyringObjectRule) {
	// The same shapes and drop as in the Black Gate test, so only the game differs.
	Rules_world rules({{.shape = 641, .shape_class = 2, .weight = 1}, {.shape = 1100, .weight = 1}}, SERPENT_ISLE);
	auto keyring = rules.world().place(1100, 5, 5);
	auto key = rules.world().place(641, 6, 5);
	key->set_quality(7);
	EXPECT_FALSE(keyring->accept_dropped(key.get()));
	EXPECT_FALSE(rules.usecode().get_keyring().contains(7));
}

/*
 * Checks the rules that decide what an item can be used for: tools, readable things, keys and
 * locks, food, hints, quantities and markers. The Item_rules fixture builds a small world with the
 * Avatar and one party member, and tests put items in their backpacks or on the ground before
 * asking a rule about them. Several answers also depend on state outside the items, namely the
 * friend session's role, the key ring and the moving barge, so the order of steps within a test
 * matters. Item_rules_si builds the same world as Serpent Isle, where the Black Gate tables must
 * give nothing.
 */
#include "app/item_rules.h"

#include "actors/actor.h"
#include "app/party_queries.h"
#include "friend/friend_session.h"
#include "gumps/gump_handler.h"
#include "objs/barge_object.h"
#include "objs/container_game_object.h"
#include "objs/spellbook_object.h"
#include "shapes/message_table.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/actor_fixtures.h"
#include "usecode/keyring.h"
#include "usecode/ucmachine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ws = test_support::world_shape;
using test_support::Actor_world;
using test_support::World_shape;

namespace {

constexpr int key = 641;
constexpr int lockpick = 627;
constexpr int keyring = 1100;
constexpr int locked_door = 522;
constexpr int chest = 270;
constexpr int strongbox = 800; // a container whose shape has the locked bit

// The frame counts matter to the tests: 8 keyring frames set the highest frame a full ring can
// show, and 4 chest frames allow the locked frames 2 and 3. The locked bit is not part of this
// table; the fixture's constructor sets it.
std::vector<World_shape> rule_shapes() {
	return {
	        {.shape = key, .shape_class = 2, .weight = 1},
	        {.shape = lockpick, .shape_class = 2, .weight = 1},
	        {.shape = keyring, .weight = 1, .frames = 8},
	        {.shape = locked_door, .xtiles = 2, .height = 4, .solid = true, .door = true, .frames = 4},
	        {.shape = chest, .shape_class = 6, .door = true, .volume = 20, .frames = 4},
	        {.shape = strongbox, .shape_class = 6, .volume = 20},
	        {.shape = 851, .weight = 1},
	        {.shape = 932, .weight = 1, .frames = 4},
	        {.shape = 301, .height = 0, .shape_class = 9},
	        {.shape = 377, .shape_class = 3, .weight = 1, .frames = 2},
	        {.shape = 616, .weight = 1},
	};
}

// The Avatar and one member at (100, 100), each with a backpack, in a world
// of the keys, locks and tools of these rules.
class Item_rules : public testing::Test {
protected:
	explicit Item_rules(int game = BLACK_GATE) : rules(game, rule_shapes()) {
		// The key gets a record that the lockpick lacks; the Keys test relies on key_quality
		// answering -1 for a lockpick without one.
		rules.weapon(key, 0, 1, 0, -2);
		rules.info(locked_door).set_shape_flag(Shape_info::locked, true);
		rules.info(strongbox).set_shape_flag(Shape_info::locked, true);
		avatar = rules.make_avatar();
		avatar->move(100, 100, 0);
		member = rules.make_npc(1, "Iolo");
		member->move(101, 100, 0);
		// Searches made for the Avatar on a host reach the member's pack as well, which needs the
		// member in the roster.
		rules.window().get_party_roster().add_member(member.get());
		// This order makes packs[0] the Avatar's and packs[1] the member's, the index that give()
		// takes as who. The check is an EXPECT because a fatal gtest assertion cannot be used in a
		// constructor.
		for (Actor* actor : {avatar.get(), member.get()}) {
			auto pack = rules.bag();
			EXPECT_TRUE(actor->add_readied(pack.get(), backpack_spot, true, true));
			packs.push_back(pack);
		}
	}
	// The role belongs to the session and not to the fixture, so a test that played a guest must
	// not leave role 2 to the next one.
	~Item_rules() override { friend_session().set_role(0); }

	// Puts a new item in the pack of the Avatar (0) or the member (1). Quality comes before frame
	// here, while rules.item takes them the other way round. The shared pointer kept in held makes
	// the returned raw pointer valid for the rest of the test.
	Game_object* give(int who, int shape, int quality = 0, int frame = 0) {
		auto obj = rules.item(shape, frame, quality);
		EXPECT_TRUE(packs[static_cast<size_t>(who)]->add(obj.get(), true));
		held.push_back(obj);
		return obj.get();
	}
	// Places an item on the ground at height 0, carried by nobody; quality is set afterwards,
	// since place() is given only the frame.
	Game_object* lay(int shape, int x, int y, int quality = 0, int frame = 0) {
		auto obj = rules.world().place(shape, x, y, 0, frame);
		obj->set_quality(quality);
		held.push_back(obj);
		return obj.get();
	}
	// The set of keys on the ring, kept by the usecode machine apart from the keyring item of
	// shape 1100. A test in which the ring opens something needs both.
	Key_ring& ring() { return rules.window().get_usecode()->get_keyring(); }

	// Declared first and so destroyed last, after the actors, packs and held items have dropped
	// their references.
	Actor_world rules;
	std::shared_ptr<Actor> avatar;
	std::shared_ptr<Actor> member;
	std::vector<std::shared_ptr<Container_game_object>> packs;
	std::vector<Game_object_shared> held;
};

// The kind can hang on the frame as well as the shape: 658 counts only in frames 1 and 2, and 863
// in frames 0, 8 and 9 but not 7.
TEST(Shape_use_kind, Table) {
	struct Case {
		int shape;
		int frame;
		int kind;
	};
	const std::vector<Case> cases = {
	        {340, 5, 1}, {823, 3, 1}, {893, 0, 1}, {693, 0, 1}, {693, 1, 0}, {944, 0, 1}, {944, 1, 0},
	        {641, 7, 2}, {1100, 0, 2}, {771, 2, 2}, {658, 0, 0}, {658, 1, 2}, {658, 2, 2}, {658, 3, 0},
	        {863, 0, 2}, {863, 7, 0}, {863, 8, 2}, {863, 9, 2}, {675, 0, 3}, {675, 1, 0}, {810, 4, 3},
	        {1, 0, 0},   {642, 0, 0},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(shape_use_kind(c.shape, c.frame), c.kind) << c.shape << " frame " << c.frame;
	}
}

TEST_F(Item_rules, ToolRules) {
	Game_object* carried_rod = give(0, 851);
	Game_object* ground_rod = lay(851, 90, 90);
	ASSERT_NE(tool_use_rule_for(carried_rod), nullptr);
	EXPECT_EQ(tool_use_rule_for(carried_rod)->partner_shape, 698);
	EXPECT_EQ(tool_use_rule_for(carried_rod)->flag, 1);
	EXPECT_EQ(tool_use_rule_for(ground_rod), nullptr) << "851 must be carried";
	// These lie on the ground and frames 2 and 3 still have a rule, so unlike 851 this shape need
	// not be carried.
	for (const auto& [frame, has_rule] : std::vector<std::pair<int, bool>>{{0, false}, {1, false}, {2, true}, {3, true}}) {
		const Tool_use_rule* rule = tool_use_rule_for(lay(932, 91, 91, 0, frame));
		EXPECT_EQ(rule != nullptr, has_rule) << "932 frame " << frame;
		if (rule != nullptr) {
			EXPECT_EQ(rule->partner_shape, 624);
			EXPECT_EQ(rule->label_id, 4912);
			EXPECT_EQ(rule->flag, 0);
		}
	}
	EXPECT_EQ(tool_use_rule_for(give(0, ws::stone)), nullptr);
}

TEST_F(Item_rules, ReadableItems) {
	auto book = Game_object::create<Spellbook_object>(test_support::gear::book, 0, 0, 0, 0, nullptr, 255);
	EXPECT_TRUE(is_readable_item(book.get()));
	EXPECT_TRUE(is_readable_item(lay(642, 80, 80)));
	EXPECT_FALSE(is_readable_item(lay(ws::stone, 81, 80)));
	// Role 2 makes this side a guest, which takes away the spell book but not the shapes that are
	// readable by number.
	friend_session().set_role(2);
	EXPECT_FALSE(is_readable_item(book.get())) << "a spell book on a guest";
	EXPECT_TRUE(is_readable_item(lay(797, 82, 80))) << "the readable shapes stay readable";
}

TEST_F(Item_rules, MenuWords) {
	// Each message is given its own number as text, so the returned word shows which message was
	// chosen.
	for (const int msg : {3844, 3845, 3846, 3875}) {
		Message_table::set_message(static_cast<uint32_t>(msg), "word " + std::to_string(msg));
	}
	auto book = Game_object::create<Spellbook_object>(test_support::gear::book, 0, 0, 0, 0, nullptr, 255);
	EXPECT_STREQ(use_verb_text(lay(377, 70, 70)), "word 3875");
	EXPECT_STREQ(use_verb_text(lay(ws::stone, 71, 70)), "word 3844");
	EXPECT_STREQ(cast_or_use_text(book.get()), "word 3845");
	EXPECT_STREQ(cast_or_use_text(lay(ws::stone, 72, 70)), "word 3846");
}

TEST_F(Item_rules, BargeHintsAreNotedPerBarge) {
	auto first = Game_object::create<Barge_object>(301, 0, 0, 0, 0, 4, 4, 0);
	first->move(60, 60, 0);
	auto second = Game_object::create<Barge_object>(301, 0, 0, 0, 0, 4, 4, 0);
	second->move(70, 60, 0);
	EXPECT_EQ(owner_hint_text(first.get()), 4908);
	rules.window().set_moving_barge(first.get());
	EXPECT_EQ(owner_hint_text(first.get()), 4909) << "the party's barge moves";
	EXPECT_EQ(owner_hint_text(second.get()), 4908);
	// Cleared so that both barges give hint 4908 again; the checks that follow then differ only in
	// the barge.
	rules.window().set_moving_barge(nullptr);
	Barge_hint_set shown;
	// The first call notes the hint and returns false; true means the pair of hint and barge was
	// already in the set.
	EXPECT_FALSE(remember_owner_hint(shown, first.get()));
	EXPECT_TRUE(remember_owner_hint(shown, first.get())) << "the same hint for the same barge";
	EXPECT_FALSE(remember_owner_hint(shown, second.get())) << "another barge";
	EXPECT_EQ(owner_hint_text(lay(150, 50, 50)), 4904);
	EXPECT_FALSE(remember_owner_hint(shown, lay(150, 51, 50)));
	EXPECT_FALSE(remember_owner_hint(shown, lay(150, 52, 50))) << "150 is never noted";
	EXPECT_FALSE(remember_owner_hint(shown, lay(ws::stone, 53, 50)));
}

TEST_F(Item_rules, FindPartyItemSkipsLockedContainersOnAHost) {
	auto box = Game_object::create<Container_game_object>(strongbox, 0, 0, 0, 0);
	ASSERT_TRUE(packs[1]->add(box.get(), true));
	// The key sits in the member's strongbox, whose shape has the locked bit. A host's search
	// passes it by, while a guest's search finds it in the member's own things.
	auto locked_key = rules.item(key, 0, 9);
	ASSERT_TRUE(box->add(locked_key.get(), true));
	EXPECT_EQ(find_party_item(avatar.get(), key, 9), nullptr) << "inside a locked container";
	friend_session().set_role(2);
	EXPECT_EQ(find_party_item(member.get(), key, 9), locked_key.get()) << "a guest searches the actor alone";
	EXPECT_EQ(find_party_item(avatar.get(), key, 9), nullptr) << "the Avatar does not carry it";
	EXPECT_EQ(find_party_item(nullptr, key, 9), nullptr);
	friend_session().set_role(0);
	// Back on the host, a loose key in the member's pack is found through the Avatar: the search
	// covers the party, not just the actor given.
	Game_object* loose_key = give(1, key, 9);
	EXPECT_EQ(find_party_item(avatar.get(), key, 9), loose_key);
	EXPECT_EQ(find_party_item(avatar.get(), key, c_any_qual), loose_key);
	EXPECT_EQ(find_party_item(avatar.get(), key, 8), nullptr);
}

TEST_F(Item_rules, KeyringFramesFollowTheKeys) {
	Game_object* carried = give(1, keyring);
	// Twelve keys exceed the last frame of an 8-frame ring, so the frame stops at 7; an empty ring
	// shows frame 0.
	for (int k = 0; k < 12; ++k) {
		ring().add(k + 1);
	}
	update_keyring_frames();
	EXPECT_EQ(carried->get_framenum(), 7) << "12 keys on a ring of 8 frames";
	ring().clear();
	update_keyring_frames();
	EXPECT_EQ(carried->get_framenum(), 0);
	ring().add(3);
	EXPECT_EQ(find_keyring_with_key(avatar.get(), 3), carried);
	EXPECT_EQ(find_keyring_with_key(avatar.get(), 4), nullptr);
	// A ring is searched for one definite quality; the wildcard that find_party_item accepts finds
	// nothing here.
	EXPECT_EQ(find_keyring_with_key(avatar.get(), c_any_qual), nullptr);
}

// In these rows 1 means a matching key is carried, 2 that a lockpick will do, 3 that neither
// helps, and 0 that there is no lock to answer for. Quality 0 or 255 lets the lockpick work on the
// door, while quality 5 wants its key. A key_quality of -1 puts no key in the pack.
TEST_F(Item_rules, DoorKeyState) {
	struct Case {
		const char* name;
		int shape;
		int frame;
		int quality;
		bool lockpick;
		int key_quality;
		int state;
	};
	const std::vector<Case> cases = {
	        {"522, quality 255, a lockpick", locked_door, 0, 255, true, -1, 2},
	        {"522, quality 255, no lockpick", locked_door, 0, 255, false, -1, 3},
	        {"522, quality 0, a lockpick", locked_door, 1, 0, true, -1, 2},
	        {"522, quality 5, a lockpick", locked_door, 0, 5, true, -1, 3},
	        {"522, quality 5, its key", locked_door, 0, 5, false, 5, 1},
	        {"522, quality 5, another key", locked_door, 0, 5, true, 6, 3},
	        {"chest frame 2, quality 0, a lockpick", chest, 2, 0, true, -1, 2},
	        {"chest frame 3, quality 0, a lockpick", chest, 3, 0, true, -1, 3},
	        {"chest frame 3, its key", chest, 3, 4, false, 4, 1},
	        {"chest frame 1: not locked", chest, 1, 0, true, 0, 0},
	        {"a stone", ws::stone, 0, 0, true, 0, 0},
	};
	for (const Case& c : cases) {
		std::vector<Game_object_shared> row;
		if (c.lockpick) {
			row.push_back(rules.item(lockpick));
			// The lockpick goes to the member and the key to the Avatar, so the rows also show
			// that the whole party's packs count.
			ASSERT_TRUE(packs[1]->add(row.back().get(), true));
		}
		if (c.key_quality >= 0) {
			row.push_back(rules.item(key, 0, c.key_quality));
			ASSERT_TRUE(packs[0]->add(row.back().get(), true));
		}
		Game_object* lock = lay(c.shape, 110, 110, c.quality, c.frame);
		EXPECT_EQ(door_key_state(avatar.get(), lock), c.state) << c.name;
		// Taken out again so that the next row starts without this row's lockpick or key.
		for (const Game_object_shared& obj : row) {
			obj->remove_self();
		}
	}
	EXPECT_EQ(door_key_state(nullptr, lay(locked_door, 111, 111, 5)), 0);
	// Key 5 on the ring opens nothing until somebody carries the keyring item, so this check has
	// to come before give() hands one to the member.
	ring().add(5);
	EXPECT_EQ(door_key_state(avatar.get(), lay(locked_door, 112, 112, 5)), 3) << "the keyring is not carried";
	give(1, keyring);
	EXPECT_EQ(door_key_state(avatar.get(), lay(locked_door, 113, 113, 5)), 1) << "the keyring holds the key";
}

TEST_F(Item_rules, Keys) {
	Game_object* a_key = give(0, key, 12);
	EXPECT_EQ(key_quality(a_key), 12);
	EXPECT_EQ(key_quality(give(0, lockpick, 3)), -1) << "no key record";
	rules.weapon(lockpick, 1, 1, 0, -2);
	// Replaces the low four bits, the shape class, with 5 and keeps the upper four: 0x23 would
	// become 0x25. The lockpick was given a key record just before, so the class alone accounts
	// for the -1.
	rules.info(lockpick).set_tfa_byte(1, static_cast<unsigned char>((rules.info(lockpick).get_tfa(1) & ~15) | 5));
	EXPECT_EQ(key_quality(give(0, lockpick, 3)), -1) << "class 5 holds no quality";
	EXPECT_TRUE(key_not_readied_by(avatar.get(), a_key));
	auto held_key = rules.item(key, 0, 2);
	ASSERT_TRUE(avatar->add_readied(held_key.get(), Actor::lhand, true, true));
	EXPECT_FALSE(key_not_readied_by(avatar.get(), held_key.get())) << "in the hand";
	EXPECT_FALSE(key_not_readied_by(nullptr, a_key));
	EXPECT_FALSE(key_not_readied_by(avatar.get(), give(0, ws::stone)));
}

// For these foods quality is the amount. The two 377 items in frame 1 add up to 3 + 2 = 5, while
// frame 0 stays an entry of its own, which with 616 makes three.
TEST_F(Item_rules, FoodListAddsUpEachShapeAndFrame) {
	give(0, 616);
	give(0, 377, 3, 1);
	give(0, 377, 2, 1);
	give(0, 377, 1, 0);
	std::vector<Food_entry> list;
	collect_shapes_from_table(list, packs[0].get());
	ASSERT_EQ(list.size(), 3u);
	std::vector<std::pair<int, int>> kinds;
	int bread_frame_1 = 0;
	for (const Food_entry& entry : list) {
		kinds.emplace_back(entry.shape, entry.frame);
		if (entry.shape == 377 && entry.frame == 1) {
			bread_frame_1 = entry.total;
			EXPECT_EQ(entry.first->get_shapenum(), 377);
		}
	}
	EXPECT_EQ(bread_frame_1, 5);
	// 616 was put in the pack first and still comes last, so the order is not that of the calls to
	// give().
	EXPECT_EQ(kinds.back(), (std::pair<int, int>{616, 0})) << "377 is listed before 616";
	list.clear();
	collect_shapes_from_table(list, nullptr);
	EXPECT_TRUE(list.empty());
}

TEST_F(Item_rules, FreeReadySlot) {
	rules.readies(test_support::gear::sword, 3);
	rules.readies(test_support::gear::greatsword, 18);
	rules.readies(ws::stone, 255, 255, 255);
	EXPECT_EQ(free_ready_slot_for(avatar.get(), give(0, test_support::gear::sword)), 3);
	EXPECT_EQ(free_ready_slot_for(nullptr, give(0, test_support::gear::sword)), -1);
}

TEST_F(Item_rules, QuantityPrompt) {
	Gump_handler* gumps = rules.window().get_gump_handler();
	ASSERT_NE(gumps, nullptr);
	int asked_default = -1;
	int asked_max = -1;
	bool cancel = false;
	// Stands in for the number dialog and notes what it was asked. Returning one less than the
	// default tells a chosen number from the full amount: 3 coins give 2.
	gumps->set_number_chooser([&](int, int maxval, int, int defval, bool& cancelled) {
		asked_default = defval;
		asked_max = maxval;
		cancelled = cancel;
		return defval - 1;
	});
	Game_object* arrows = lay(ws::coins, 120, 120, 3);
	Game_object* single = lay(ws::coins, 121, 120, 1);
	EXPECT_EQ(item_quantity_prompt(arrows, true), 2);
	EXPECT_EQ(asked_default, 3);
	EXPECT_EQ(asked_max, 3);
	// The chooser still returns 2 when it cancels, so the 0 must come from the cancelled flag.
	cancel = true;
	EXPECT_EQ(item_quantity_prompt(arrows, true), 0) << "cancelled";
	asked_default = -1;
	EXPECT_EQ(item_quantity_prompt(single, true), 1);
	EXPECT_EQ(asked_default, -1) << "a single item asks nothing";
	// The chooser would still cancel and give 0, so an answer of 3 shows that the full amount was
	// returned without asking.
	EXPECT_EQ(item_quantity_prompt(arrows, false), 3);
	// The chooser holds references to locals of this test and must be removed before they go out
	// of scope.
	gumps->set_number_chooser(nullptr);
}

// Armour and a ring on the finger (spot 19) block plain use, but a cloak on the back (spot 1) does
// not, so being wearable is not enough.
TEST_F(Item_rules, PlainUse) {
	rules.readies(test_support::gear::helm, 0);
	rules.armour(test_support::gear::helm, 1);
	rules.readies(test_support::gear::ring, 19);
	rules.readies(test_support::gear::cloak, 1);
	EXPECT_TRUE(blocks_plain_use(avatar.get(), give(0, test_support::gear::helm))) << "armour";
	EXPECT_TRUE(blocks_plain_use(avatar.get(), give(0, test_support::gear::ring))) << "worn on a finger";
	EXPECT_FALSE(blocks_plain_use(avatar.get(), give(0, test_support::gear::cloak))) << "on the back";
	EXPECT_FALSE(is_usable_non_container(avatar.get(), packs[0].get()));
	EXPECT_TRUE(is_usable_non_container(avatar.get(), lay(771, 130, 130)));
}

class Item_rules_si : public Item_rules {
protected:
	Item_rules_si() : Item_rules(SERPENT_ISLE) {}
};

// Each item here gets an answer in the Black Gate tests: the same door with quality 255 and no
// lockpick gives 3 there and 0 here. The keyring is both filled and carried, so only the game can
// account for the missing result.
TEST_F(Item_rules_si, BlackGateTablesGiveNothing) {
	EXPECT_EQ(tool_use_rule_for(give(0, 851)), nullptr);
	EXPECT_EQ(door_key_state(avatar.get(), lay(locked_door, 110, 110, 255)), 0);
	EXPECT_FALSE(is_readable_item(lay(642, 80, 80)));
	EXPECT_FALSE(shape_is_edible(lay(595, 81, 80)));
	ring().add(5);
	give(0, keyring);
	EXPECT_EQ(find_keyring_with_key(avatar.get(), 5), nullptr);
}

TEST_F(Item_rules, Edible) {
	EXPECT_TRUE(shape_is_edible(lay(595, 81, 80)));
	EXPECT_FALSE(shape_is_edible(lay(ws::stone, 82, 80)));
	// Sets bit 0x40 of the third type-flag byte and keeps the rest; the stone shape refused just
	// before then counts as food.
	rules.info(ws::stone).set_tfa_byte(2, static_cast<unsigned char>(rules.info(ws::stone).get_tfa(2) | 0x40));
	EXPECT_TRUE(shape_is_edible(lay(ws::stone, 83, 80)));
}

TEST_F(Item_rules, MarkerOnTheTile) {
	// The first object lies one tile south and the third shares the marker's tile but has frame 2,
	// so both position and frame must match. The second query, one tile east, finds nothing:
	// neighbouring tiles do not count.
	lay(176, 140, 141, 0, 1);
	Game_object* marker = lay(176, 140, 140, 0, 1);
	lay(176, 140, 140, 0, 2);
	EXPECT_EQ(find_nearby_object_of_shape(Tile_pos{140, 140, 0}, 3, 1), marker);
	EXPECT_EQ(find_nearby_object_of_shape(Tile_pos{141, 140, 0}, 3, 1), nullptr);
}

} // namespace

// The prompted commands on the item world: placing by Space or at a point,
// with extras and failures and a guest's reach across the map's seam; the
// food and eater lists; and a Friend Mode guest's uses by kind.
#include "actors/actor.h"
#include "files/ticks.h"
#include "friend/friend_session.h"
#include "friend/guest_requests.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "input/hint_line.h"
#include "input/keyboard_target.h"
#include "input/object_texts.h"
#include "input/key_actions.h"
#include "input/prompted_commands.h"
#include "input/targeting_actions.h"
#include "input/wait_for_click.h"
#include "objs/container_game_object.h"
#include "shapes/message_table.h"
#include "support/item_world.h"
#include "support/usecode_recorder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace test_support;
namespace is = test_support::item_shape;

namespace {

// Places, feeds and uses things in a fresh item world. Hints are marked with their message
// numbers, so a test can tell which text was shown.
class Prompted_commands : public testing::Test {
protected:
	Prompted_commands() {
		for (const int n : {4133, 4134, 4135, 4166}) {
			Message_table::set_message(static_cast<uint32_t>(n), "#" + std::to_string(n));
		}
		for (const int n : {4132, 4136, 4137}) {
			Message_table::set_message(static_cast<uint32_t>(n), "#" + std::to_string(n) + ":%1");
		}
		Message_table::set_message(4174, "%1 %2");
		// The arguments are swapped on purpose, so a hint also shows which value went into which
		// place.
		Message_table::set_message(4175, "%2+%1");
		Message_table::set_item_name(gear::arrows, "arrows");
		hint_line() = Hint_line();
		clear_keyboard_target();
		take_guest_item_requests();
		// No events arrive here: a prompt ends unanswered at once, or after
		// this long when another test of the program opened the event queue.
		wait_for_click_idle_limit_ms = 20;
	}
	~Prompted_commands() override {
		// The limit is global, so it is set back to 0 for the other tests in the program.
		wait_for_click_idle_limit_ms = 0;
		friend_session().set_role(0);
		clear_keyboard_target();
		take_guest_item_requests();
	}
	static std::string hint() { return hint_line().last_text; }
	Game_window& gwin() { return w.rules.window(); }
	// The game point of the middle of a tile in the view.
	int px(int tx) { return (tx - gwin().get_scrolltx()) * 8 + 4; }
	// Tiles are 8 pixels wide, and 4 more reaches the middle. With the view scrolled to 90, tile
	// 101 gives (101 - 90) * 8 + 4 = 92.
	int py(int ty) { return (ty - gwin().get_scrollty()) * 8 + 4; }
	// The search also finds arrows that someone carries. Having no owner is what marks those on
	// the ground.
	Game_object* arrows_on_ground() {
		Game_object_vector found;
		w.avatar->search_nearby(found, gear::arrows, 6, 0);
		for (Game_object* each : found) {
			if (each->get_owner() == nullptr) {
				return each;
			}
		}
		return nullptr;
	}

	Ticks::Manual_clock clock{100000};
	Item_world w;
};

TEST_F(Prompted_commands, SpaceWithNothingUnderThePointerDropsBesideTheAvatar) {
	const int before = w.count_of(gear::arrows);
	// Worded before placing, because the stack is about to shrink from 12 to 7.
	const std::string five = counted_item_text(5, w.arrows);
	// -1, -1 stands for no point at all, as when Space is pressed with nothing under the pointer.
	EXPECT_TRUE(place_item_at(w.arrows, 5, {}, -1, -1));
	EXPECT_EQ(hint(), "#4136:" + five);
	EXPECT_EQ(w.arrows->get_quantity(), 7);
	Game_object* dropped = arrows_on_ground();
	ASSERT_NE(dropped, nullptr);
	EXPECT_EQ(dropped->get_quantity(), 5);
	EXPECT_LE(dropped->get_tile_pos().distance_2d(w.avatar->get_tile_pos()), 2);
	EXPECT_EQ(w.count_of(gear::arrows), before) << "nothing made, nothing lost";
	EXPECT_TRUE(placing_item.expired()) << "cleared once the answer is known";
}

TEST_F(Prompted_commands, PlacingWithExtrasAndFailures) {
	Game_object* ring = w.rings[0];
	// An extra that lies nowhere any more cannot follow.
	const Game_object_shared loose = w.rules.item(gear::ring);
	EXPECT_TRUE(place_item_at(w.greatsword, 1, {ring}, -1, -1));
	// One sword and one extra make 2, which is %1 of text 4175 and stands after the plus sign.
	EXPECT_EQ(hint(), "#4136:+2") << "the whole count named with the contents text";
	EXPECT_EQ(ring->get_owner(), nullptr) << "the extra went with it";

	EXPECT_TRUE(place_item_at(w.shield, 1, {loose.get()}, -1, -1));
	// The 1 counts the extras that could not follow. The result is still true, because the item
	// itself was placed.
	EXPECT_EQ(hint(), "#4137:1");
	EXPECT_EQ(w.shield->get_owner(), nullptr) << "the item itself went";
}

TEST_F(Prompted_commands, AGuestPlacesWithinSixteenTilesMeasuredAcrossTheSeam) {
	friend_session().set_role(2);
	struct Case {
		const char* name;
		int actor_x;
		int scroll_x;
		int point_tile_x;
		bool refused;
	};
	// The map is 3072 tiles wide and wraps. From 1 to 3069 is 4 tiles going west across the seam,
	// not 3068, so it is tried. From 3 to 3055 is 20 the same way and is refused. 16 is the last
	// distance allowed.
	const std::vector<Case> cases = {
	    {"17 tiles east", 100, 90, 117, true},
	    {"16 tiles east: tried", 100, 90, 116, false},
	    {"17 tiles west", 100, 80, 83, true},
	    {"across the seam, 4 tiles", 1, 3060, 3069, false},
	    {"across the seam, 20 tiles", 3, 3040, 3055, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		w.avatar->move(c.actor_x, 100, 0);
		gwin().set_scroll(c.scroll_x, 90);
		hint_line() = Hint_line();
		// px() does not wrap, so the point is worked out here. Adding 3072 keeps the left side of
		// the remainder from going negative. For the first seam case: 3069 - 3060 = 9, and 9 * 8 +
		// 4 = 76.
		const int x = (c.point_tile_x - c.scroll_x + 3072) % 3072 * 8 + 4;
		// The result is not checked, because a try within reach may still fail for other reasons.
		// Only the refusal text 4134 decides.
		place_item_at(w.rings[1], 1, {}, x, py(100));
		EXPECT_EQ(hint() == "#4134", c.refused) << hint();
	}
}

TEST_F(Prompted_commands, PlacingAtAPointOrOntoAReceiver) {
	// Fixes the view, so that px() and py() give points inside it.
	gwin().set_scroll(90, 90);
	auto box = w.rules.world().place<Container_game_object>(is::chest, 98, 97, 0);
	struct Case {
		const char* name;
		int tx;
		int ty;
		Game_object* receiver; // where the item is to end; null: on the ground at the tile
	};
	const std::vector<Case> cases = {
	    {"open ground: at the point's tile", 97, 101, nullptr},
	    {"an open chest on the ground: into it", 98, 97, box.get()},
	    {"a party member: into its belongings", 101, 100, w.member.get()},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// A new ring for each row, as the one before has already been placed.
		Game_object* ring = w.give(w.packs[0].get(), gear::ring);
		hint_line() = Hint_line();
		EXPECT_TRUE(place_item_at(ring, 1, {}, px(c.tx), py(c.ty)));
		EXPECT_EQ(hint(), "#4136:" + item_display_name(ring));
		if (c.receiver == nullptr) {
			EXPECT_EQ(ring->get_owner(), nullptr);
			EXPECT_EQ(ring->get_tile_pos().x, c.tx);
			EXPECT_EQ(ring->get_tile_pos().y, c.ty);
		} else {
			// The top owner is compared because the ring may land in a bag the member carries. For
			// the chest on the ground, the chest itself is the top owner.
			EXPECT_EQ(ring->get_top_owner(), c.receiver) << "owner shape "
			                                             << (ring->get_owner() ? ring->get_owner()->get_shapenum() : -1);
		}
		EXPECT_TRUE(placing_item.expired());
	}
	// A stack placed into the chest: only the count asked moves, and the
	// rest stays where it was.
	const int before = w.count_of(gear::arrows);
	EXPECT_TRUE(place_item_at(w.arrows, 5, {}, px(98), py(97)));
	EXPECT_EQ(w.arrows->get_quantity(), 7);
	Game_object_vector inside;
	// The chest already holds the ring from the second row, so the contents are filtered by shape.
	box->collect_contents(inside, gear::arrows, c_any_qual, c_any_framenum);
	ASSERT_EQ(inside.size(), 1U);
	EXPECT_EQ(inside.front()->get_quantity(), 5);
	EXPECT_EQ(w.count_of(gear::arrows), before);
}

// With the short idle limit each prompt ends without an answer. It must then act as cancelled:
// nothing is moved or picked, and no flag of the prompt stays set.
TEST_F(Prompted_commands, UnansweredPromptsCancel) {
	EXPECT_FALSE(place_item(w.arrows, 5, {}));
	EXPECT_EQ(hint(), "#4133");
	EXPECT_FALSE(placing_object);
	EXPECT_FALSE(pointer_hidden_until_moved);
	EXPECT_TRUE(placing_item.expired());
	EXPECT_EQ(w.arrows->get_quantity(), 12);
	EXPECT_EQ(pick_object_by_click(), nullptr);
	EXPECT_EQ(pick_object_with_hint("Which?"), nullptr);
	EXPECT_EQ(hint(), "Which?");
	EXPECT_FALSE(picking_with_hint);
}

TEST_F(Prompted_commands, FoodAndEaters) {
	// Bread in frame 1, which is a record apart from the Avatar's bread in frame 0. Food is
	// grouped by shape and frame together.
	Game_object* apple = w.give(w.packs[1].get(), is::bread, 0, 1);
	Game_object* more_bread = w.give(w.packs[0].get(), is::bread);
	// Controlling the member moves its food to the head of the list, ahead of the Avatar's.
	gwin().set_controlled_actor(w.member.get());
	const std::vector<Food_record> food = party_food_records();
	ASSERT_EQ(food.size(), 3U);
	EXPECT_EQ(food[0].object, apple) << "the controlled actor's first";
	EXPECT_EQ(food[1].shape, is::bread);
	EXPECT_EQ(food[1].count, 3) << "the Avatar's two stacks of one frame";
	EXPECT_EQ(food[2].object, w.fish);
	(void)more_bread;
	gwin().set_controlled_actor(nullptr);

	w.member->set_flag(Ireg_game_object::dead);
	std::vector<Actor*> eaters = eater_candidates();
	EXPECT_EQ(eaters, (std::vector<Actor*>{w.avatar.get(), w.bare.get()}));
	w.member->clear_flag(Ireg_game_object::dead);
	eaters = eater_candidates();
	ASSERT_EQ(eaters.size(), 3U);
	// A lower level means hungrier. Two actors share the 4, and the one earlier in the list wins,
	// so the answer is index 1. An empty list gives -1.
	const std::vector<int> levels = {20, 4, 4};
	for (size_t i = 0; i < eaters.size(); ++i) {
		eaters[i]->set_property_value(9, levels[i]);
	}
	EXPECT_EQ(hungriest_eater(eaters), 1) << "the first of the hungriest";
	EXPECT_EQ(hungriest_eater({}), -1);

	Usecode_recorder& usecode = w.rules.usecode();
	usecode.existing.insert(is::fish);
	feed_actor(eaters[1], w.fish);
	ASSERT_EQ(usecode.calls.size(), 1U);
	EXPECT_EQ(usecode.calls[0].item, w.fish);
	EXPECT_EQ(usecode.calls[0].clicked, w.member.get()) << "the eater is what the food's use sees clicked";
	// The eater is put in place of a click only for this one call. If it stayed, the next use
	// would get it as its target too.
	EXPECT_FALSE(usecode.get_click_overrides().has_object);
}

TEST_F(Prompted_commands, NothingToEat) {
	for (Game_object* each : {w.bread, w.fish}) {
		each->remove_self();
	}
	EXPECT_FALSE(use_food_action());
}

// Built without the fixture, as this needs a Serpent Isle world. The same action finds nothing at
// first, then uses the fish directly once the Avatar carries it.
TEST(Prompted_commands_si, FoodInSerpentIsleNeedsNoDialog) {
	Ticks::Manual_clock clock{100000};
	Actor_world rules(SERPENT_ISLE, {{.shape = 616, .weight = 1, .volume = 1}});
	auto avatar = rules.make_avatar();
	avatar->move(100, 100, 0);
	EXPECT_FALSE(use_food_action()) << "no food";
	auto fish = rules.item(616);
	ASSERT_TRUE(avatar->add(fish.get(), true));
	rules.usecode().existing.insert(616);
	EXPECT_TRUE(use_food_action());
	ASSERT_EQ(rules.usecode().calls.size(), 1U);
	EXPECT_EQ(rules.usecode().calls[0].item, fish.get());
}

TEST_F(Prompted_commands, AGuestsUsesByKind) {
	Usecode_recorder& usecode = w.rules.usecode();
	friend_session().set_role(2);
	struct Case {
		const char* name;
		int shape;
		int frame;
		bool handled;
		bool asks; // the host is asked at once (no target to pick)
	};
	// The second flag tells whether a request is queued at once. Shape 340 sends one with the
	// Avatar as its target. The key sends none, because its pick ended unanswered. The stool is
	// not handled here and goes the ordinary way.
	const std::vector<Case> cases = {
	    {"acts on its user", 340, 0, true, true},
	    {"needs a target: the pick was cancelled", is::key, 0, true, false},
	    {"needs a target the host finds", 675, 0, true, false},
	    {"needs two targets", 823, 2, true, false},
	    {"an ordinary use", is::stool, 0, false, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Game_object* item = w.give(w.packs[0].get(), c.shape, 0, c.frame);
		EXPECT_EQ(guest_use_with_target(item), c.handled);
		// Taking the requests also empties the queue, so each row counts only its own.
		const std::vector<Guest_item_request> asked = take_guest_item_requests();
		ASSERT_EQ(asked.size(), c.asks ? 1U : 0U);
		if (c.asks) {
			EXPECT_EQ(asked[0].object.lock().get(), item);
			EXPECT_EQ(asked[0].target.lock().get(), w.avatar.get());
		}
	}
	Game_object* stool = w.give(w.packs[0].get(), is::stool);
	// Returns true although no usecode ran: the attempt is answered on the guest's side and goes
	// no further.
	EXPECT_TRUE(guest_use_item(stool));
	EXPECT_TRUE(usecode.calls.empty()) << "the guest cannot use it: a text over its actor";

	Game_object* scroll = w.give(w.packs[0].get(), 797);
	usecode.existing.insert(797);
	EXPECT_TRUE(guest_use_item(scroll));
	ASSERT_EQ(usecode.calls.size(), 1U) << "a scroll is read on the guest's side";
	EXPECT_EQ(usecode.calls[0].item, scroll);

	friend_session().set_role(0);
	gwin().set_controlled_actor(nullptr);
}

} // namespace

namespace {
TEST_F(Prompted_commands, DropContainers) {
	auto box = w.rules.world().place<Container_game_object>(is::chest, 102, 102, 0);
	EXPECT_TRUE(is_drop_container(box.get()));
	EXPECT_FALSE(is_drop_container(w.strongbox.get())) << "a locked shape";
	EXPECT_FALSE(is_drop_container(w.member.get())) << "an actor";
	EXPECT_FALSE(is_drop_container(w.stool)) << "no container";
	EXPECT_FALSE(is_drop_container(nullptr));
	// The same chest was accepted at the start. While it is being placed it must be refused, or it
	// could be dropped into itself.
	placing_item = box;
	EXPECT_FALSE(is_drop_container(box.get())) << "the item being placed";
	// A global that the fixture does not clear, so it is emptied here.
	placing_item.reset();
}
} // namespace

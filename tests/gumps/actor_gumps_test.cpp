// The buttons of the actor gumps, the actor gump without paper doll and the
// jawbone, on the synthetic games with solid pictures put into the gumps
// file so that one probe pixel tells what was drawn where.
#include "actors/actor.h"
#include "actors/party_roster.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/actor_buttons.h"
#include "gumps/actor_gump.h"
#include "gumps/gamemenu_gump.h"
#include "gumps/gump_handler.h"
#include "gumps/jawbone_gump.h"
#include "input/game_controller.h"
#include "objs/ireg_game_object.h"
#include "objs/jawbone_object.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/gump_art.h"
#include "support/key_events.h"
#include "support/synthetic_game.h"
#include "support/synthetic_world.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

using namespace test_support;
namespace ws = test_support::world_shape;

namespace {
// Each test drives a gump or button directly and reads the outcome from the actor, the window or a
// pixel of the game buffer. The base fixture starts a shown Black Gate game; the jawbone fixture
// uses the same start function to run on Serpent Isle with a jawbone object of its own. Most gumps
// are built on the stack at a known corner, and probes add that corner to coordinates inside the
// gump. Loose objects are kept alive by the fixture and released after the open gumps are closed
// and before the game goes.
class Actor_gumps : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

	void SetUp() override { start(BLACK_GATE); }
	void TearDown() override {
		// gumps() goes through game, so it may only be called while there is one.
		if (game) {
			gumps().close_all_gumps(true);
		}
		loose.clear();
		game.reset();
	}
	// Replaces the running game, so that a derived fixture can choose the other game type; the
	// clean-up keeps the order of TearDown.
	void start(int which) {
		if (game) {
			gumps().close_all_gumps(true);
		}
		loose.clear();
		// Without this reset the assignment below would construct the new game while the old one
		// still exists, because make_unique runs before the old pointer is released.
		game.reset();
		game = std::make_unique<Synthetic_game>(which, Synthetic_view::shown);
		game->start();
	}

	Game_window& gwin() { return game->window(); }
	Gump_handler& gumps() { return *gwin().get_gump_handler(); }
	Actor& avatar() { return *gwin().get_main_actor(); }
	Actor& member(int n) { return *gwin().npc_by_number(n); }
	// The raw pointer stays valid until loose is cleared, even if the object is put into a
	// container or taken out again, since loose keeps a shared reference.
	Game_object* item(int shape, int frame = 0) {
		loose.push_back(Game_object::create<Ireg_game_object>(shape, frame, 0, 0, 0));
		return loose.back().get();
	}

	std::unique_ptr<Synthetic_game> game;
	std::vector<Game_object_shared> loose;
};
} // namespace

TEST_F(Actor_gumps, RightClicksOnTheButtonsDoNothing) {
	Actor_gump gump(&avatar(), 10, 10, 0);
	// Known starting values that a wrongly accepted click would disturb. The false leaves the mode
	// marked as not set, which is checked again at the end.
	avatar().set_halo(false);
	avatar().set_attack_mode(2, false);
	const bool combat = gwin().in_combat();
	// A menu that opened and closed again would leave no gump behind, so its runs are counted.
	const int menus = Gamemenu_gump::get_runs();
	for (const auto& widget : gump.get_elems()) {
		Gump_button* button = widget->as_button();
		ASSERT_NE(button, nullptr);
		for (const int mouse : {2, 3}) {
			EXPECT_FALSE(button->activate(mouse)) << typeid(*button).name() << " " << mouse;
		}
	}
	EXPECT_FALSE(avatar().get_halo());
	EXPECT_EQ(avatar().get_attack_mode(), 2);
	EXPECT_FALSE(avatar().is_attack_mode_set());
	EXPECT_EQ(gwin().in_combat(), combat);
	EXPECT_EQ(Gamemenu_gump::get_runs(), menus);
	EXPECT_FALSE(gumps().gumps_open(true)) << "no statistics gump opened";
}

TEST_F(Actor_gumps, OneHaloInTheParty) {
	Actor* party[9] = {};
	const int count = gwin().list_party_members(party, true);
	ASSERT_GE(count, 3);
	// set_halo on an actor leaves the other halos alone, so the whole party can glow here. Keeping
	// it to one is the work of the button.
	for (int i = 0; i < count; ++i) {
		party[i]->set_halo(true);
	}
	Halo_button halo(nullptr, 0, 0, &member(1));
	EXPECT_TRUE(halo.is_pushed()) << "taken from the actor";
	EXPECT_TRUE(halo.activate(1));
	EXPECT_FALSE(member(1).get_halo());
	for (int i = 0; i < count; ++i) {
		if (party[i] != &member(1)) {
			EXPECT_TRUE(party[i]->get_halo()) << "switching off touches nobody else: " << i;
		}
	}
	// Pressing again switches the halo on, and this direction clears it from everyone else in the
	// party.
	EXPECT_TRUE(halo.activate(1));
	EXPECT_TRUE(member(1).get_halo());
	EXPECT_TRUE(halo.is_pushed());
	for (int i = 0; i < count; ++i) {
		EXPECT_EQ(party[i]->get_halo(), party[i] == &member(1)) << i;
	}
	std::unique_ptr<Gump_widget> copy(halo.clone(nullptr));
	auto* copied = dynamic_cast<Halo_button*>(copy.get());
	ASSERT_NE(copied, nullptr);
	EXPECT_EQ(copied->get_actor(), &member(1));
	EXPECT_TRUE(copied->is_pushed());
}

TEST_F(Actor_gumps, CombatModesWrapByActor) {
	struct Case {
		Actor* actor;
		int modes;
	};
	// As many presses as there are modes go once round: the Avatar's ten give 1 to 9 and then 0, a
	// companion's nine give 1 to 8 and then 0.
	for (const Case& c : {Case{&avatar(), 10}, Case{&member(2), 9}}) {
		c.actor->set_attack_mode(0, false);
		Combat_mode_button button(nullptr, 0, 0, c.actor);
		std::vector<int> seen;
		for (int i = 0; i < c.modes; ++i) {
			ASSERT_TRUE(button.activate(1));
			seen.push_back(button.get_framenum());
			EXPECT_EQ(c.actor->get_attack_mode(), button.get_framenum());
			EXPECT_TRUE(c.actor->is_attack_mode_set());
		}
		std::vector<int> expected;
		for (int i = 1; i < c.modes; ++i) {
			expected.push_back(i);
		}
		expected.push_back(0);
		EXPECT_EQ(seen, expected) << c.modes;
		// The mode is changed behind the button's back, so the button still shows 0 from its last
		// press while a fresh clone shows 4.
		c.actor->set_attack_mode(4, false);
		std::unique_ptr<Gump_widget> copy(button.clone(nullptr));
		EXPECT_EQ(copy->get_framenum(), 4) << "a clone reads the actor's mode";
		EXPECT_EQ(button.get_framenum(), 0) << "the button itself only at activation";
	}
}

TEST_F(Actor_gumps, ASecondCombatButtonFollowsAtItsNextPaint) {
	gwin().set_in_combat(false);
	Combat_button first(nullptr, 0, 0);
	Combat_button second(nullptr, 0, 0);
	EXPECT_FALSE(second.is_pushed());
	EXPECT_TRUE(first.activate(1));
	EXPECT_TRUE(gwin().in_combat());
	EXPECT_TRUE(first.is_pushed());
	// The pushed state is held by each button. A press updates the pressed one, and the other
	// keeps its old picture until paint reads the window's combat state again.
	EXPECT_FALSE(second.is_pushed());
	second.paint();
	EXPECT_TRUE(second.is_pushed());
	static_cast<Paintable&>(second).paint();
	gwin().toggle_combat();
	// Combat is off again by now, so a call through the base class that missed the button's own
	// paint would leave it pushed.
	static_cast<Paintable&>(second).paint();
	EXPECT_FALSE(second.is_pushed()) << "also through its paintable face";
}

TEST_F(Actor_gumps, HeartDiskAndStatisticsButtons) {
	const int menus = Gamemenu_gump::get_runs();
	Disk_button disk(nullptr, 0, 0);
	// The menu is left by Escape as soon as it shows.
	controller_tick_hook = [] { push_key_down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE); };
	EXPECT_TRUE(disk.activate(1));
	// Left in place, the hook would push another Escape at every later tick.
	controller_tick_hook = nullptr;
	EXPECT_EQ(Gamemenu_gump::get_runs(), menus + 1);
	EXPECT_EQ(gumps().get_modal_depth(), 0) << "the menu's run is over";

	const int members = gwin().get_party_roster().get_count();
	// The shape offset of 3 expected next belongs to a party of this size.
	ASSERT_EQ(members, 3);
	EXPECT_EQ(Cstats_button::gump_shape(), game_shape("gumps/cstats/1") + 3);
	Cstats_button stats(nullptr, 0, 0);
	EXPECT_TRUE(stats.activate(1));
	EXPECT_FALSE(gumps().gumps_open(true)) << "Black Gate opens no combat statistics";
}

TEST_F(Actor_gumps, ButtonsByActor) {
	// Names each widget by its dynamic type, in list order. Whatever matches none of the casts is
	// called "check", so that name is a fallback and proves no type.
	const auto kinds = [](const Gump& gump) {
		std::vector<std::string> names;
		for (const auto& w : gump.get_elems()) {
			const Gump_widget* p = w.get();
			names.push_back(dynamic_cast<const Heart_button*>(p)         ? "heart"
			                : dynamic_cast<const Disk_button*>(p)        ? "disk"
			                : dynamic_cast<const Combat_button*>(p)      ? "combat"
			                : dynamic_cast<const Halo_button*>(p)        ? "halo"
			                : dynamic_cast<const Combat_mode_button*>(p) ? "mode"
			                                                             : "check");
		}
		return names;
	};
	Actor_gump mine(&avatar(), 0, 0, 0);
	Actor_gump theirs(&member(1), 0, 0, 0);
	EXPECT_EQ(kinds(mine), (std::vector<std::string>{"check", "heart", "disk", "combat", "halo", "mode"}));
	EXPECT_EQ(kinds(theirs), (std::vector<std::string>{"check", "heart", "halo", "mode"}));
	// Element 2 is the disk button, by the order checked above.
	EXPECT_EQ(mine.get_elems()[2]->get_x(), 124);
	EXPECT_EQ(mine.get_elems()[2]->get_y(), 115);
	EXPECT_EQ(mine.find_actor(0, 0), &avatar());
}

TEST_F(Actor_gumps, PlacesArePulledIntoTheArea) {
	constexpr int wide = ws::tower;
	ASSERT_TRUE(set_solid_frames(shape_file_shapes, wide, {{120, 6, 0, 0, 40}}));
	Actor_gump gump(&avatar(), 0, 0, 0);
	// A 12 x 12 stone with its origin at its lower right is centred on the
	// place of spot 0 (114, 10).
	Game_object* stone = item(ws::stone);
	gump.place_in_spot(stone, 0);
	// The frame is 12 wide with its origin at 11, so centring adds 11 - 6 = 5 to the spot: 10 + 5
	// = 15 in y. In x the result is also taken relative to the object area.
	EXPECT_EQ(stone->get_gx(), 93);
	EXPECT_EQ(stone->get_gy(), 15);
	// 120 pixels in an area 104 wide: the overflow comes off the start,
	// below the frame's left extent.
	Game_object* beam = item(wide);
	gump.place_in_spot(beam, 7);
	// The start is 104 - 120 = -16. Places are kept in a byte, where this reads as 240, hence the
	// cast back to a signed value.
	EXPECT_EQ(static_cast<int8_t>(beam->get_gx()), -16);
	EXPECT_EQ(beam->get_gy(), 67);
}

TEST_F(Actor_gumps, DropsGoToTheNearestEmptySpot) {
	Actor_gump gump(&avatar(), 20, 10, 0);
	// Whatever the Avatar starts with is taken off first, so that the test alone decides which
	// spots are taken.
	for (int spot = 0; spot < Actor::num_spots; ++spot) {
		if (Game_object* held = avatar().object_in_spot(spot)) {
			avatar().remove(held);
		}
	}
	EXPECT_EQ(gump.find_closest(20 + 114, 10 + 10), 0);
	ASSERT_TRUE(avatar().add_readied(item(ws::stone), 0, true, true));
	EXPECT_EQ(gump.find_closest(20 + 114, 10 + 10), 1) << "spot 0 is taken";
	EXPECT_EQ(gump.find_closest(20 + 36, 10 + 37), 9);
	// Only the spots still empty get a stone; spot 0 already has one.
	for (int spot = 0; spot < Actor_gump::num_places; ++spot) {
		if (avatar().object_in_spot(spot) == nullptr) {
			ASSERT_TRUE(avatar().add_readied(item(ws::stone), spot, true, true)) << spot;
		}
	}
	EXPECT_EQ(gump.find_closest(20 + 114, 10 + 10), -1);
	// No spot is left: the pack takes it.
	Game_object* coin = item(ws::coins);
	EXPECT_TRUE(gump.add(coin, 20 + 114, 10 + 10, -1, -1, true));
	EXPECT_EQ(coin->get_owner(), &avatar());
	// Owned by the Avatar but found in no spot: this is how the test tells the pack from a readied
	// object.
	EXPECT_EQ(avatar().find_readied(coin), -1);
}

TEST_F(Actor_gumps, MarkersOfCoveredSpotsAndTheWeight) {
	constexpr uint8_t two_handed_colour = 77;
	constexpr uint8_t pair_colour = 78;
	// Frame 0 becomes the marker for a two-handed object and frame 1 the one for a worn pair, each
	// in a colour to probe for.
	ASSERT_TRUE(set_solid_frames(shape_file_gumps, 48, {{3, 3, 0, 0, two_handed_colour}, {3, 3, 0, 0, pair_colour}}));
	Shape_library& library = *Shape_library::get_instance();
	library.get_or_create_info(ws::slab).set_ready_type(18);
	library.get_or_create_info(ws::wide).set_ready_type(19);
	Actor_gump gump(&avatar(), 20, 10, 0);
	clear_game_buffer(0);
	gump.paint();
	// The first paint is the counter-check: with neither kind readied, no marker may appear.
	EXPECT_NE(game_pixel(20 + 36, 10 + 55), two_handed_colour);
	EXPECT_NE(game_pixel(20 + 36, 10 + 70), pair_colour);
	ASSERT_TRUE(avatar().add_readied(item(ws::slab), 3, true, true));
	ASSERT_TRUE(avatar().add_readied(item(ws::wide), 4, true, true));
	ASSERT_TRUE(avatar().is_two_handed());
	ASSERT_TRUE(avatar().is_pair19_worn());
	// Cleared again so that the pixels below can only come from the second paint.
	clear_game_buffer(0);
	gump.paint();
	// One pixel in from the marker's corner at (36, 55), inside its 3 x 3 square.
	EXPECT_EQ(game_pixel(20 + 37, 10 + 56), two_handed_colour);
	EXPECT_EQ(game_pixel(20 + 37, 10 + 71), pair_colour);
}

namespace {
// Tooth n is painted in colour 100 + n, so a pixel names the tooth on top. SetUp does not call the
// base version, which would build a Black Gate game only to throw it away.
class Jawbone_gumps : public Actor_gumps {
protected:
	void SetUp() override {
		start(SERPENT_ISLE);
		std::vector<Solid_frame> teeth;
		for (int n = 0; n < Jawbone_gump::num_places; ++n) {
			teeth.push_back({12, 12, 0, 0, static_cast<uint8_t>(100 + n)});
		}
		ASSERT_TRUE(set_solid_frames(shape_file_gumps, game_shape("gumps/tooth"), teeth));
		jaw = Game_object::create<Jawbone_object>(ws::bag, 0, 0, 0);
	}
	// The jawbone must go before the base class resets the game, so gumps and loose objects are
	// dealt with here first. The base then repeats those steps with nothing left to do.
	void TearDown() override {
		if (game) {
			gumps().close_all_gumps(true);
		}
		loose.clear();
		jaw.reset();
		Actor_gumps::TearDown();
	}
	Game_object* tooth(int frame) {
		Game_object* t = item(ws::si_tiebreak, frame);
		// EXPECT and not ASSERT, because a fatal assertion can only be used in a function
		// returning void.
		EXPECT_TRUE(jaw->add(t, true));
		return t;
	}
	std::shared_ptr<Jawbone_object> jaw;
};
} // namespace

TEST_F(Jawbone_gumps, WithoutTeethNothingIsHit) {
	Jawbone_gump gump(jaw.get(), 30, 20);
	clear_game_buffer(0);
	gump.paint();
	for (int n = 0; n < Jawbone_gump::num_places; ++n) {
		int px = 0;
		int py = 0;
		Jawbone_gump::tooth_place(n, px, py);
		// Two pixels inside the tooth's place, where a 12 x 12 tooth would be hit and drawn.
		EXPECT_EQ(gump.find_object(30 + px + 2, 20 + py + 2), nullptr) << n;
		EXPECT_NE(game_pixel(30 + px + 2, 20 + py + 2), 100 + n) << n;
	}
}

TEST_F(Jawbone_gumps, ToothNineLiesOnTopAndIsGrabbedCentred) {
	Game_object* eighth = tooth(8);
	Game_object* ninth = tooth(9);
	// Added last although it is tooth 0, so the order in the container differs from the order of
	// the slots.
	Game_object* first = tooth(0);
	Jawbone_gump gump(jaw.get(), 30, 20);
	clear_game_buffer(0);
	gump.paint();
	// Teeth 8 (40, 82) and 9 (50, 84) overlap at x 50-51.
	EXPECT_EQ(game_pixel(30 + 51, 20 + 85), 109);
	// Tooth 8 covers x 40 to 51 and tooth 9 x 50 to 61, so 45 belongs to tooth 8 alone and 51 to
	// both.
	EXPECT_EQ(game_pixel(30 + 45, 20 + 85), 108);
	EXPECT_EQ(game_pixel(30 + 35, 20 + 20), 100);
	EXPECT_EQ(gump.find_object(30 + 51, 20 + 85), ninth);
	EXPECT_EQ(gump.find_object(30 + 45, 20 + 85), eighth);
	EXPECT_EQ(gump.find_object(30 + 35, 20 + 20), first);
	EXPECT_EQ(gump.find_object(30 + 60, 20 + 20), nullptr);
	const Shape_frame* own = ninth->lookup_frame().frame;
	ASSERT_NE(own, nullptr);
	// Called for its side effect: a hit moves the tooth's place so that its own frame, not the
	// picture in the gump, is centred on the pointer.
	gump.find_object(30 + 55, 20 + 90);
	// The centring can leave the range of a byte, and the stored place keeps only the low eight
	// bits.
	EXPECT_EQ(ninth->get_gx(), (55 + own->get_xleft() - own->get_width() / 2) & 0xff);
	EXPECT_EQ(ninth->get_gy(), (90 + own->get_yabove() - own->get_height() / 2) & 0xff);
	// The jawbone's own add decides.
	Game_object* more = item(ws::si_tiebreak, 17);
	EXPECT_TRUE(gump.add(more, 0, 0));
	// Frame 17 lands in slot 17, since a tooth's frame number is its slot.
	EXPECT_EQ(jaw->tooth_in_slot(17), more);
}

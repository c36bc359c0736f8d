// The paper doll on Serpent Isle with solid pictures in the paperdoll file:
// one probe pixel per picture tells the paint order, hit tests are asked at
// the same points, and drops go to the nearest free spot with the spots
// that covered spots stand for.
#include "actors/actor.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump_handler.h"
#include "gumps/gump_button.h"
#include "gumps/paperdoll_gump.h"
#include "objs/ireg_game_object.h"
#include "shapes/message_table.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/paperdoll_item.h"
#include "shapes/shapeinf/paperdoll_npc.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/gump_art.h"
#include "support/shape_records.h"
#include "support/synthetic_game.h"
#include "support/synthetic_world.h"
#include "tools/cheat.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace test_support;
namespace ws = test_support::world_shape;

namespace {
// Paperdoll-file shapes of the figure and of the worn pictures.
constexpr int body = 20;
constexpr int head = 21;
constexpr int arms = 22;
// Shape numbers for the worn items' pictures. Each test gives them the frames it needs, so
// helm_picture also serves for items that are no helm.
constexpr int helm_picture = 30;
constexpr int cloak_picture = 31;
constexpr int ammo_picture = 32;
constexpr int amulet_picture = 33;
// Each picture has a palette index of its own, so the colour of a single pixel tells which picture
// was drawn last there.
constexpr uint8_t body_colour = 50;
constexpr uint8_t head_colour = 51;
constexpr uint8_t arms_colour = 52;
// The collar shape's frame 0 gets the female colour and frame 1 the male one, in the order SetUp
// lists them.
constexpr uint8_t female_collar = 60;
constexpr uint8_t male_collar = 61;
// Area origin (26, 0) of a gump at (10, 20).
constexpr int gump_x = 10;
constexpr int gump_y = 20;
// Probes are written relative to this origin, (36, 20) on the screen: the point (47, 23) is read
// at (83, 43).
constexpr int ax = gump_x + 26;
constexpr int ay = gump_y;

// Each test registers pictures with picture(), puts items on the avatar with ready(), and then
// asks a Paperdoll_gump what it painted or hit at chosen points. Game, avatar and shape library
// are built anew for each test; the video subsystem is shared by the suite.
class Paperdoll : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

	// Leaves a male avatar with nothing worn and a figure of plain rectangles, so a test sees no
	// item but those it adds.
	void SetUp() override {
		game = std::make_unique<Synthetic_game>(SERPENT_ISLE, Synthetic_view::shown);
		game->start();
		gumps().close_all_gumps(true);
		cheat.map_edit_mode = false;
		// No gump picture: the probes see only what the doll draws.
		ASSERT_TRUE(set_solid_frames(shape_file_paperdolls, Paperdoll_gump::gump_shape, {{1, 1, 0, 0, 0}}));
		// The first two numbers are the width and height in pixels and the last is the colour: a
		// solid 20 by 40 block.
		ASSERT_TRUE(set_solid_frames(shape_file_paperdolls, body, {{20, 40, 0, 0, body_colour}}));
		ASSERT_TRUE(set_solid_frames(shape_file_paperdolls, head, {{4, 4, 0, 0, head_colour}}));
		ASSERT_TRUE(set_solid_frames(shape_file_paperdolls, arms, {{4, 4, 0, 0, arms_colour}}));
		ASSERT_TRUE(set_solid_frames(shape_file_paperdolls, Paperdoll_gump::collar_shape,
		                             {{4, 4, 0, 0, female_collar}, {4, 4, 0, 0, male_collar}}));
		auto rec = std::make_unique<Paperdoll_npc>();
		rec->body_shape = body;
		rec->head_shape = head;
		rec->arms_shape = arms;
		library().get_or_create_info(avatar().get_shapenum()).set_npc_paperdoll(std::move(rec));
		// With tf_sex clear the doll is drawn as male; the tests set the flag to get the female
		// figure.
		avatar().clear_type_flag(Actor::tf_sex);
		// The avatar may start with things readied, and they would cover probes or fill spots that
		// the tests expect to be empty.
		for (int spot = 0; spot < Actor::num_spots; ++spot) {
			if (Game_object* held = avatar().object_in_spot(spot)) {
				avatar().remove(held);
			}
		}
	}
	// The selection and the open gumps can refer to objects, so they are emptied before the
	// objects are released, and the game that all of them live in goes last. The cheat settings
	// are global and would otherwise reach the next test.
	void TearDown() override {
		cheat.map_edit_mode = false;
		cheat.selected.clear();
		gumps().close_all_gumps(true);
		loose.clear();
		game.reset();
	}

	Game_window& gwin() { return game->window(); }
	Gump_handler& gumps() { return *gwin().get_gump_handler(); }
	Shape_library& library() { return *Shape_library::get_instance(); }
	Actor& avatar() { return *gwin().get_main_actor(); }

	// A picture record of the shape for a record spot, any frame.
	void picture(int shape, int rec_spot, int picture_shape, std::array<int16_t, 4> frames, bool gender = false) {
		// The record belongs to the item's shape, not to a single object. Up to four picture
		// frames can be named, with -1 for those not used; gender makes the male figure take the
		// frame after the one named.
		Paperdoll_item rec;
		rec.frame = 0xFFFF;
		rec.spot = static_cast<int16_t>(rec_spot);
		rec.paperdoll_shape = static_cast<int16_t>(picture_shape);
		rec.paperdoll_frames = frames;
		rec.extra_flag = gender;
		library().get_or_create_info(shape).add_objpaperdoll(rec);
	}
	// Makes an item and readies it in the spot. The fixture keeps the owning reference, so the
	// returned pointer stays good after the item is taken off, until TearDown.
	Game_object* ready(int shape, int spot, int frame = 0) {
		loose.push_back(Game_object::create<Ireg_game_object>(shape, frame, 0, 0, 0));
		EXPECT_TRUE(avatar().add_readied(loose.back().get(), spot, true, true)) << spot;
		return loose.back().get();
	}
	// As ready(), but the item is left unworn, for tests that hand it to the gump themselves.
	Game_object* item(int shape) {
		loose.push_back(Game_object::create<Ireg_game_object>(shape, 0, 0, 0, 0));
		return loose.back().get();
	}
	// Clears to 0 first, so nothing of an earlier painting can answer a probe. Later game_pixel
	// calls read this same painting until the next one.
	int paint_and_probe(Paperdoll_gump& gump, int x, int y) {
		clear_game_buffer(0);
		gump.paint();
		return game_pixel(ax + x, ay + y);
	}

	std::unique_ptr<Synthetic_game> game;
	// Owns the items the tests create; the tests pass plain pointers around.
	std::vector<Game_object_shared> loose;
};
} // namespace

// Colours show what is drawn on top and find_object what is hit; the two have to agree, including
// where body or arms hide an item and the hit gives null.
TEST_F(Paperdoll, PaintOrderAndHitOrderOverTheBody) {
	constexpr uint8_t helm_colour = 90;
	constexpr uint8_t cloak_colour = 91;
	ASSERT_TRUE(set_solid_frames(shape_file_paperdolls, helm_picture, {{6, 6, 0, 0, helm_colour}}));
	// Spot 15's picture lies under the body (drawn before it) and reaches
	// out to its right.
	ASSERT_TRUE(set_solid_frames(shape_file_paperdolls, cloak_picture, {{30, 10, 0, 0, cloak_colour}}));
	// The helm's 6 by 6 block reaches two pixels past the head's 4 by 4 one from the same corner,
	// so column 50 lies beyond the head's columns 46 to 49.
	picture(ws::stone, 0, helm_picture, {0, -1, -1, -1});
	picture(ws::lamp, 15, cloak_picture, {0, -1, -1, -1});
	Game_object* helm = ready(ws::stone, 0);
	Game_object* cloak = ready(ws::lamp, 15);
	Paperdoll_gump gump(&avatar(), gump_x, gump_y);
	// The helm (46, 22) is drawn after the head (46, 22).
	EXPECT_EQ(paint_and_probe(gump, 47, 23), helm_colour);
	EXPECT_EQ(game_pixel(ax + 50, ay + 23), helm_colour);
	EXPECT_EQ(game_pixel(ax + 50, ay + 40), body_colour) << "the body covers spot 15";
	EXPECT_EQ(game_pixel(ax + 70, ay + 35), cloak_colour);
	EXPECT_EQ(game_pixel(ax + 47, ay + 34), arms_colour) << "the arms come over the body";
	EXPECT_EQ(gump.find_object(ax + 47, ay + 23), helm);
	EXPECT_EQ(gump.find_object(ax + 50, ay + 40), nullptr) << "the body hides spot 15";
	EXPECT_EQ(gump.find_object(ax + 47, ay + 34), nullptr) << "the arms hide what lies under them";
	EXPECT_EQ(gump.find_object(ax + 70, ay + 35), cloak);
	// Grabbing centres the object's own frame on the point.
	const Shape_frame* own = cloak->lookup_frame().frame;
	ASSERT_NE(own, nullptr);
	// The hit just above also placed the cloak. With xleft 7 and width 8, for example, the result
	// would be 70 + 7 - 4 = 73. The mask keeps the low eight bits, so a negative result such as -1
	// would be 255.
	EXPECT_EQ(cloak->get_gx(), (70 + own->get_xleft() - own->get_width() / 2) & 0xff);
}

// The collar is no item, so hitting it gives null although the amulet lies beneath. The amulet's
// block spans columns 46 to 75 and rows 33 to 62, which takes in both probe points.
TEST_F(Paperdoll, CollarPlacesByFigure) {
	constexpr uint8_t amulet_colour = 92;
	// Spot 9's picture at (46, 33) covers the collar's places.
	ASSERT_TRUE(set_solid_frames(shape_file_paperdolls, amulet_picture, {{30, 30, 0, 0, amulet_colour}}));
	picture(ws::coins, 9, amulet_picture, {0, -1, -1, -1});
	Game_object* amulet = ready(ws::coins, 9);
	Paperdoll_gump male(&avatar(), gump_x, gump_y);
	EXPECT_EQ(paint_and_probe(male, 57, 55), male_collar);
	EXPECT_EQ(male.find_object(ax + 57, ay + 55), nullptr);
	EXPECT_EQ(male.find_object(ax + 61, ay + 52), amulet);

	avatar().set_type_flag(Actor::tf_sex);
	Paperdoll_gump female(&avatar(), gump_x, gump_y);
	EXPECT_EQ(paint_and_probe(female, 57, 55), female_collar) << "drawn at (57, 55)";
	// The female collar's hit area is 4 by 4 from (58, 52), that is columns 58 to 61 and rows 52
	// to 55. Column 57 is just outside it and (61, 52) is its top right corner.
	EXPECT_EQ(female.find_object(ax + 57, ay + 55), amulet) << "but not hit there";
	EXPECT_EQ(female.find_object(ax + 61, ay + 52), nullptr) << "hit at (58, 52)";
}

// Frame 0 has colour 70 and frame 1 colour 71. The record names frame 0 and carries the gender
// flag, so the male figure shows 0 + 1 = 1.
TEST_F(Paperdoll, GenderFramesAndTheSelectionOutline) {
	ASSERT_TRUE(set_solid_frames(shape_file_paperdolls, helm_picture, {{6, 6, 0, 0, 70}, {6, 6, 0, 0, 71}}));
	picture(ws::stone, 0, helm_picture, {0, -1, -1, -1}, true);
	Game_object* helm = ready(ws::stone, 0);
	Paperdoll_gump male(&avatar(), gump_x, gump_y);
	EXPECT_EQ(paint_and_probe(male, 48, 24), 71) << "a male figure takes the next frame";
	avatar().set_type_flag(Actor::tf_sex);
	// The gump is the same one as before, which shows that the flag is read at each painting and
	// not kept from the constructor.
	EXPECT_EQ(paint_and_probe(male, 48, 24), 70);
	avatar().clear_type_flag(Actor::tf_sex);
	cheat.selected.push_back(loose.front());
	// (46, 22) is the picture's corner, on the outline; the earlier probes at (48, 24) lie inside
	// it.
	const int outline = paint_and_probe(male, 46, 22);
	EXPECT_NE(outline, 71) << "the outline is drawn over the picture's edge";
	EXPECT_EQ(outline, library().get_special_pixel(6));
	(void)helm;
}

TEST_F(Paperdoll, AmmunitionOfTheWeaponIsDrawnTwice) {
	constexpr int bow = ws::crate;
	constexpr int arrows = ws::coins;
	constexpr int other_arrows = ws::stone;
	// The bow names arrows as its ammunition. The two ammunition records differ in one value,
	// which holds arrows in the first and the other shape's own number in the second, so only the
	// first matches the bow.
	add_weapon_record(library(), bow, Weapon_fields{.damage = 1, .range = 5, .ammo = arrows});
	add_ammo_record(library(), arrows, {{2, static_cast<uint8_t>(arrows)}, {3, 0}, {6, 1}});
	add_ammo_record(library(), other_arrows, {{2, static_cast<uint8_t>(other_arrows)}, {3, 0}, {6, 1}});
	ASSERT_TRUE(set_solid_frames(shape_file_paperdolls, ammo_picture,
	                             {{2, 2, 0, 0, 80}, {10, 10, 0, 0, 81}, {4, 4, 0, 0, 82}}));
	// Both kinds get the same picture record, so any difference in what is drawn comes from the
	// match with the weapon.
	picture(arrows, 11, ammo_picture, {0, 1, 2, -1});
	picture(other_arrows, 11, ammo_picture, {0, 1, 2, -1});
	// The bow's own picture is a dot, so that no spot marker covers the rest.
	ASSERT_TRUE(set_solid_frames(shape_file_paperdolls, helm_picture, {{1, 1, 0, 0, 83}}));
	picture(bow, 3, helm_picture, {0, -1, -1, -1});
	ready(bow, 3);
	Game_object* quiver = ready(arrows, 11);
	Paperdoll_gump gump(&avatar(), gump_x, gump_y);
	EXPECT_EQ(paint_and_probe(gump, 29, 60), 82) << "frames[2] in the late pass";
	// This point is 7 pixels right of and below the first probe: too far for the 4 by 4 late
	// picture, yet within the 10 by 10 early one.
	EXPECT_EQ(game_pixel(ax + 36, ay + 67), 81) << "frames[1] in the early pass";
	EXPECT_EQ(gump.find_object(ax + 29, ay + 60), quiver);
	avatar().remove(quiver);
	ready(other_arrows, 11);
	// The same pixel as the first probe: without the late picture over it, the early one shows
	// through.
	EXPECT_EQ(paint_and_probe(gump, 29, 60), 81) << "another family: no late picture";
}

// A worn item can cover further spots. A drop on a covered spot counts as one on the spot that
// covers it, and when only empty spots are wanted, both are passed over.
TEST_F(Paperdoll, DropsToTheNearestSpotWithCoveredSpots) {
	Shape_library& lib = library();
	struct Case {
		const char* what;
		int spot;
		int ready;
		int alt;
		int drop;
		int covered_by;
	};
	// In the first row an item of ready type 18 is worn in spot 3, and a drop at spot 8's point
	// must then answer 3.
	const Case cases[] = {
	    {"two-handed", 3, 18, 255, 8, 3},
	    {"spot 4 covers 7", 4, 19, 255, 7, 4},
	    {"spot 4 covers 7: also 16", 4, 19, 255, 16, 4},
	    {"spot 10 covers 15", 10, 20, 255, 15, 10},
	    {"spot 2 covers 12", 2, 255, 21, 12, 2},
	    {"spot 2 covers 13", 2, 255, 21, 13, 2},
	};
	// One shape for each case, in the same order: the ready types are stored with the shape, so a
	// reused shape would carry over an earlier case's values. A new case needs a new shape here.
	const int shapes[] = {ws::crate, ws::slab, ws::wide, ws::rug, ws::tall, ws::block};
	int n = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		const int shape = shapes[n++];
		lib.get_or_create_info(shape).set_ready_type(static_cast<unsigned char>(c.ready));
		lib.get_or_create_info(shape).set_alt_ready(static_cast<unsigned char>(c.alt), 255);
		Paperdoll_gump gump(&avatar(), gump_x, gump_y);
		int dx = 0;
		int dy = 0;
		// The point is relative to the gump's corner and not to the area origin, hence gump_x and
		// gump_y below instead of ax and ay.
		Paperdoll_gump::drop_point(c.drop, dx, dy);
		// With true as the last argument only empty spots count; with nothing worn, the spot
		// dropped on is itself the nearest.
		EXPECT_EQ(gump.find_closest(gump_x + dx, gump_y + dy, true), c.drop) << "nothing worn";
		Game_object* worn = ready(shape, c.spot);
		EXPECT_EQ(gump.find_closest(gump_x + dx, gump_y + dy, false), c.covered_by);
		// With the cover worn, neither it nor the covered spot is free, but the search must still
		// find another spot and not fail with a negative number.
		const int other = gump.find_closest(gump_x + dx, gump_y + dy, true);
		EXPECT_NE(other, c.covered_by);
		EXPECT_NE(other, c.drop);
		EXPECT_GE(other, 0);
		// Taken off again so that the next case starts with nothing worn.
		avatar().remove(worn);
	}
}

// Map editing decides whether spot 17 is painted and hit. The item is readied there in either
// mode.
TEST_F(Paperdoll, SpotSeventeenOnlyInMapEditing) {
	ASSERT_TRUE(set_solid_frames(shape_file_paperdolls, helm_picture, {{4, 4, 0, 0, 84}}));
	picture(ws::stone, 17, helm_picture, {0, -1, -1, -1});
	Game_object* hidden = ready(ws::stone, 17);
	Paperdoll_gump gump(&avatar(), gump_x, gump_y);
	// Asked while map editing is off: find_closest still answers 17 at the gump's corner.
	EXPECT_EQ(gump.find_closest(gump_x, gump_y, false), 17) << "its point is the corner";
	EXPECT_NE(gump.find_closest(gump_x + 30, gump_y + 30, false), 17);
	EXPECT_NE(paint_and_probe(gump, 21, 21), 84);
	EXPECT_EQ(gump.find_object(ax + 21, ay + 21), nullptr);
	// Switched with the gump already built, so the setting has to be looked up at each painting
	// and each hit test.
	cheat.map_edit_mode = true;
	EXPECT_EQ(paint_and_probe(gump, 21, 21), 84);
	EXPECT_EQ(gump.find_object(ax + 21, ay + 21), hidden);
}

TEST_F(Paperdoll, AddReadiesInTheNearestEmptySpotElseThePack) {
	Paperdoll_gump gump(&avatar(), gump_x, gump_y);
	Game_object* ring = item(ws::stone);
	int target = -1;
	// Takes the lowest spot that accepts the item, so the test doesn't rest on a fixed spot
	// number.
	for (int spot = 0; spot < Actor::num_spots && target < 0; ++spot) {
		if (avatar().can_ready_in_spot(ring, spot)) {
			target = spot;
		}
	}
	ASSERT_GE(target, 0);
	int dx = 0;
	int dy = 0;
	Paperdoll_gump::drop_point(target, dx, dy);
	// Checked before the drop, because add() can land in target only if that is the nearest empty
	// spot to the point.
	ASSERT_EQ(gump.find_closest(gump_x + dx, gump_y + dy, true), target);
	ASSERT_TRUE(gump.add(ring, gump_x + dx, gump_y + dy));
	EXPECT_EQ(avatar().find_readied(ring), target);
	// Once that spot is full the next one goes elsewhere or to the pack.
	Game_object* second = item(ws::stone);
	ASSERT_TRUE(gump.add(second, gump_x + dx, gump_y + dy));
	// Where the second item ends up is left open: it may be held by the avatar directly or inside
	// the first item, as long as it isn't readied in the full spot.
	EXPECT_EQ(second->get_owner() == &avatar() || second->get_owner() == ring, true);
	EXPECT_NE(avatar().find_readied(second), target);
	// (0, 0) lies outside a gump placed at (10, 20), so the actor is given whatever the point.
	EXPECT_EQ(gump.find_actor(0, 0), &avatar());
}

TEST_F(Paperdoll, HiddenStatisticsShowTheMessage) {
	constexpr int hidden_flag = 25;
	Paperdoll_gump gump(&avatar(), gump_x, gump_y);
	// The weight is divided by 10 in whole numbers before it is shown: 123 with a limit of 48
	// would read "12/48".
	const std::string numbers =
	    std::to_string(avatar().get_weight() / 10) + "/" + std::to_string(avatar().weight_limit());
	EXPECT_EQ(gump.weight_text(), numbers);
	avatar().set_flag(hidden_flag);
	// Makes sure that the flag does hide the statistics; without that the checks below would say
	// nothing about the message.
	ASSERT_TRUE(gwin().stats_hidden());
	Message_table::set_message(752, "hidden");
	EXPECT_EQ(gump.weight_text(), "hidden");
	Message_table::set_message(752, "a hidden number that is too long");
	EXPECT_EQ(gump.weight_text(), "a hidden number tha") << "cut to 19 characters";
	avatar().clear_flag(hidden_flag);
	// The long message is still in the table, so the numbers come back through the flag alone.
	EXPECT_EQ(gump.weight_text(), numbers);
}

// The avatar's doll has the disk and combat buttons and a party member's has neither. The halo and
// combat mode buttons are absent in this game.
TEST_F(Paperdoll, ButtonsByGameAndActor) {
	Paperdoll_gump mine(&avatar(), 0, 0);
	EXPECT_NE(mine.get_heart_button(), nullptr);
	EXPECT_NE(mine.get_cstats_button(), nullptr);
	EXPECT_NE(mine.get_disk_button(), nullptr);
	EXPECT_NE(mine.get_combat_button(), nullptr);
	EXPECT_EQ(mine.get_halo_button(), nullptr) << "Serpent Isle";
	EXPECT_EQ(mine.get_combat_mode_button(), nullptr);
	Paperdoll_gump theirs(gwin().npc_by_number(1), 0, 0);
	EXPECT_EQ(theirs.get_disk_button(), nullptr);
	EXPECT_EQ(theirs.get_combat_button(), nullptr);
	Gump_button* heart = mine.get_heart_button();
	ASSERT_NE(heart->lookup_frame().frame, nullptr);
	EXPECT_EQ(heart->get_x(), 97);
	EXPECT_EQ(heart->get_y(), 137);
	// One pixel inside the heart's corner at (97, 137), given in screen coordinates by adding the
	// gump's own position.
	EXPECT_EQ(mine.on_button(mine.get_x() + 98, mine.get_y() + 138), heart) << "not in the widget list, yet found";
}

// Apart from the Paperdoll fixture: it uses the figure and pictures that come with the synthetic
// game's data and lets the gump handler open the doll, so it also covers the loading of those
// records.
TEST(Paperdoll_data, TheGameOpensItsPaperDollFromItsData) {
	ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
	namespace sp = synthetic_paperdoll;
	{
		// The inner block ends the game before the video subsystem is shut down below it.
		Synthetic_game game(SERPENT_ISLE, Synthetic_view::shown);
		game.start();
		Game_window& gwin = game.window();
		Actor& avatar = *gwin.get_main_actor();
		Shape_library& library = *Shape_library::get_instance();
		ASSERT_TRUE(library.are_paperdolls_available());
		library.set_paperdolls_enabled(true);
		ASSERT_NE(library.get_info(ws::person).get_npc_paperdoll(), nullptr) << "the members' figure";
		const Paperdoll_npc* figure = library.get_info(avatar.get_shapenum()).get_npc_paperdoll();
		ASSERT_NE(figure, nullptr) << avatar.get_shapenum();
		EXPECT_EQ(figure->body_shape, sp::body);
		EXPECT_EQ(figure->head_shape, sp::head);
		EXPECT_EQ(figure->head_frame_helm, 1);
		EXPECT_EQ(figure->arms_shape, sp::arms);
		EXPECT_EQ(figure->arms_frame[2], 2);
		auto ring = Game_object::create<Ireg_game_object>(ws::coins, sp::ring_frame, 0, 0, 0);
		// Emptied first, so that no item the avatar started with can cover the probes or take the
		// ring's spot.
		for (int spot = 0; spot < Actor::num_spots; ++spot) {
			if (Game_object* held = avatar.object_in_spot(spot)) {
				avatar.remove(held);
			}
		}
		ASSERT_TRUE(avatar.add_readied(ring.get(), sp::ring_spot, true, true));
		Gump_handler& gumps = *gwin.get_gump_handler();
		gumps.close_all_gumps(true);
		gumps.add_object_gump(&avatar, sp::gump, true);
		ASSERT_FALSE(gumps.get_open_gumps().empty());
		// The handler owns the gump and the newest is last in its list; doll is not to be used
		// once the gumps are closed.
		auto* doll = dynamic_cast<Paperdoll_gump*>(gumps.get_open_gumps().back().get());
		ASSERT_NE(doll, nullptr);
		clear_game_buffer(0);
		doll->paint();
		// The same step of 26 from gump corner to picture area as in ax, taken from where the
		// handler placed the gump.
		const int x = doll->get_x() + 26;
		const int y = doll->get_y();
		EXPECT_EQ(game_pixel(x + 50, y + 45), sp::body_colour);
		EXPECT_EQ(game_pixel(x + 48, y + 24), sp::head_colour);
		EXPECT_EQ(game_pixel(x + 69, y + 23), sp::ring_colour) << "the ring on the male figure's side";
		EXPECT_EQ(doll->find_object(x + 69, y + 23), ring.get());
		// The gump goes before the ring is taken off, and both go while the game still exists.
		gumps.close_all_gumps(true);
		avatar.remove(ring.get());
	}
	SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

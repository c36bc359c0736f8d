// How the action layer names objects: display names by game, shape, frame
// and key quality, counted and container texts, and the owner of a window.
#include "input/object_texts.h"

#include "actors/actor.h"
#include "gamemgr/game.h"
#include "gumps/gump.h"
#include "objs/container_game_object.h"
#include "shapes/message_table.h"
#include "support/actor_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using test_support::Actor_world;

namespace {
// Checks the texts built for objects by putting short templates into the message table and
// comparing whole results. The name comes from shape, frame and, for keys, quality; the counted
// and contents texts then wrap that same name. The fixture takes the game as a parameter, because
// one shape is named differently in the two games. Objects made by a test are held by the fixture,
// so tests can work with plain pointers.
constexpr int key = 641;
constexpr int special = 932;
constexpr int stone = test_support::gear::ring;

class Object_texts : public testing::Test {
protected:
	// The default game is the first one; the derived fixture passes the other and shares all
	// shapes and templates. The special shape has four frames, since its name depends on the
	// frame.
	explicit Object_texts(int game = BLACK_GATE) : world(game, {{.shape = key, .shape_class = 2, .weight = 1},
	                                                             {.shape = special, .weight = 1, .frames = 4}}) {
		world.weapon(key, 0, 1, 0, -2);
		Message_table::set_item_name(key, "key");
		Message_table::set_item_name(special, "lens");
		Message_table::set_item_name(stone, "");
		// The placeholders are numbered, not positional. In 4175 and 6173 the second argument is
		// written first: total -3 and name "lens" under "%2 with %1" give "lens with -3", so
		// swapped arguments would show.
		for (const auto& [n, text] : std::vector<std::pair<int, const char*>>{{4168, "someone"},
		                                                                      {4169, "thing"},
		                                                                      {4170, "BG special"},
		                                                                      {4171, "%1 (any)"},
		                                                                      {4172, "%1 (one)"},
		                                                                      {4173, "%1 (lock %2)"},
		                                                                      {4174, "%1 x %2"},
		                                                                      {4175, "%2 with %1"},
		                                                                      {6172, "no object"},
		                                                                      {6173, "%2 of %1"}}) {
			Message_table::set_message(static_cast<uint32_t>(n), text);
		}
	}
	// The returned pointer stays valid until the fixture ends, because held keeps a share of every
	// object made here.
	Game_object* make(int shape, int frame = 0, int quality = 0) {
		held.push_back(world.item(shape, frame, quality));
		return held.back().get();
	}

	Actor_world world;
	std::vector<Game_object_shared> held;
};

class Object_texts_si : public Object_texts {
protected:
	Object_texts_si() : Object_texts(SERPENT_ISLE) {}
};
} // namespace

TEST_F(Object_texts, DisplayNamesByShapeFrameAndKeyQuality) {
	struct Case {
		int shape;
		int frame;
		int quality;
		const char* name;
	};
	// Key quality 0 means any lock and 1 the single-use form of the text; 12 is shown as a lock
	// number. For the special shape the change lies between frames 1 and 2: the lower two keep the
	// table's name, the upper two take text 4170.
	const std::vector<Case> cases = {
	    {key, 0, 0, "key (any)"},       {key, 0, 1, "key (one)"},     {key, 0, 12, "key (lock 12)"},
	    {special, 0, 0, "lens"},        {special, 1, 0, "lens"},      {special, 2, 0, "BG special"},
	    {special, 3, 0, "BG special"},  {stone, 0, 0, "thing"},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(item_display_name(make(c.shape, c.frame, c.quality)), c.name)
		    << c.shape << " frame " << c.frame << " quality " << c.quality;
	}
}

TEST_F(Object_texts, AnUnnamedKeyIsTheUnnamedTextAroundTheKeyForm) {
	Message_table::set_item_name(key, "");
	// The key form is applied after the name is settled, so the fallback "thing" goes into "%1
	// (any)" like an ordinary name.
	EXPECT_EQ(item_display_name(make(key, 0, 0)), "thing (any)");
}

TEST_F(Object_texts_si, EveryFrameOfTheSpecialShapeKeepsItsName) {
	// The same four frames as in the first game's cases, but here frames 2 and 3 must not switch
	// to text 4170.
	for (int frame = 0; frame < 4; ++frame) {
		EXPECT_EQ(item_display_name(make(special, frame)), "lens") << frame;
	}
}

TEST_F(Object_texts, CountsAndTotalsKeepTheirDigitsAndSign) {
	Game_object* lens = make(special);
	EXPECT_EQ(counted_item_text(12, lens), "12 x lens");
	EXPECT_EQ(item_with_contents_text(-3, lens), "lens with -3");
	// A total of 0 is still written out, and the name inside is the full display name with its
	// lock number.
	EXPECT_EQ(item_with_contents_text(0, make(key, 0, 5)), "key (lock 5) with 0");
}

TEST_F(Object_texts, TheWindowsOwnerNamesTheCarryingActor) {
	std::shared_ptr<Actor> avatar = world.make_avatar();
	std::shared_ptr<Actor> stranger = world.make_npc(1, "Iolo");
	avatar->set_flag(28); // the name is known
	std::shared_ptr<Container_game_object> pack = world.bag();
	// Both bags come from the same call and so share this name; only being carried by the Avatar
	// makes the first read "backpack of Avatar".
	Message_table::set_item_name(static_cast<uint32_t>(pack->get_shapenum()), "backpack");
	ASSERT_TRUE(avatar->add(pack.get(), true));
	std::shared_ptr<Container_game_object> chest = world.bag();

	const Gump of_pack(pack.get(), 0);
	const Gump of_chest(chest.get(), 0);
	const Gump of_avatar(avatar.get(), 0);
	// A window without an object and no window at all must both give text 6172 rather than follow
	// a null pointer.
	const Gump of_nothing(nullptr, 0);
	EXPECT_EQ(gump_owner_text(&of_pack), "backpack of Avatar");
	EXPECT_EQ(gump_owner_text(&of_chest), "backpack");
	EXPECT_EQ(gump_owner_text(&of_avatar), "Avatar");
	EXPECT_EQ(gump_owner_text(&of_nothing), "no object");
	// This actor never gets flag 28, so its name "Iolo" must not appear.
	const Gump of_stranger(stranger.get(), 0);
	EXPECT_EQ(gump_owner_text(&of_stranger), "someone") << "a name not yet known";
	EXPECT_EQ(gump_owner_text(nullptr), "no object");
}

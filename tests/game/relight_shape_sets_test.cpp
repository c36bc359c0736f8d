/*
 * Checks which shape numbers count as terrain, moongate, glow or window shapes, first under the
 * two games with number lists of their own, then under a game where the item names decide. The
 * queries take no game argument: they depend on the global game_type and, for the name-driven
 * game, on Message_table, so each test sets these before it asks. Game_as holds the game for one
 * scope and undoes both on leaving, which keeps one test's state out of the next.
 */
#include "game/relight.h"
#include "gamemgr/game.h"
#include "shapes/message_table.h"

#include <gtest/gtest.h>

namespace {
// The game type for the test's life.
class Game_as {
public:
	explicit Game_as(Orvan_Game game) : saved(game_type) { game_type = game; }
	// Clearing the table here drops the names a test set, even when a failed assertion ends it
	// early.
	~Game_as() {
		game_type = saved;
		Message_table::clear();
	}

private:
	Orvan_Game saved;
};
} // namespace

TEST(RelightShapeSets, ListsOfBothGames) {
	struct Case {
		Orvan_Game game;
		int shape;
		bool terrain, moongate, glow, window;
	};
	// The same number is asked under both games where they differ: 157 is a moongate that glows in
	// BLACK_GATE and nothing in SERPENT_ISLE, where 864 has that part. The last rows try 0, a
	// number past the lists and negative ones, which must be in no set.
	const Case cases[] = {
	    {BLACK_GATE, 157, false, true, true, false},   {SERPENT_ISLE, 157, false, false, false, false},
	    {SERPENT_ISLE, 864, false, true, true, false}, {BLACK_GATE, 864, false, false, false, false},
	    {BLACK_GATE, 163, true, false, false, false},  {SERPENT_ISLE, 168, true, false, false, false},
	    {BLACK_GATE, 168, false, false, false, false}, {BLACK_GATE, 983, true, false, false, false},
	    {BLACK_GATE, 322, false, false, false, true},  {SERPENT_ISLE, 322, false, false, false, false},
	    {SERPENT_ISLE, 290, false, false, false, true}, {BLACK_GATE, 438, false, false, false, true},
	    {SERPENT_ISLE, 438, false, false, false, true}, {BLACK_GATE, 843, false, false, true, false},
	    {SERPENT_ISLE, 988, false, false, true, false}, {BLACK_GATE, 776, false, true, true, false},
	    {BLACK_GATE, 0, false, false, false, false},   {BLACK_GATE, 5000, false, false, false, false},
	    {BLACK_GATE, -1, false, false, false, false},  {SERPENT_ISLE, -157, false, false, false, false},
	};
	for (const Case& c : cases) {
		// Made anew for each case, so the game changes between neighbouring rows and an answer
		// kept from the row before would show as a mismatch.
		const Game_as game(c.game);
		// Asked twice: the second answer comes from the kept one.
		for (int twice = 0; twice < 2; ++twice) {
			EXPECT_EQ(Relight::is_terrain_shape(c.shape), c.terrain) << c.game << " " << c.shape;
			EXPECT_EQ(Relight::is_moongate_shape(c.shape), c.moongate) << c.game << " " << c.shape;
			EXPECT_EQ(Relight::is_glow_shape(c.shape), c.glow) << c.game << " " << c.shape;
			EXPECT_EQ(Relight::is_window_shape(c.shape), c.window) << c.game << " " << c.shape;
		}
	}
}

TEST(RelightShapeSets, OtherGamesGoByItemNames) {
	const Game_as game(DEV_GAME);
	// Near misses sit beside the matches: "Dispel Magic Scroll" and "magic unlock wand" hold the
	// word magic but must not glow, while "MOUNTAIN" shows that case does not matter.
	const struct {
		int shape;
		const char* name;
		bool terrain, moongate, glow, window;
	} cases[] = {
	    {10, "Ring of Protection", false, false, true, false},
	    {11, "Dispel Magic Scroll", false, false, false, false},
	    {12, "magic unlock wand", false, false, false, false},
	    {13, "Red Moongate", false, true, true, false},
	    {14, "ring", false, false, false, false}, // "ring of " needs its blank
	    {15, "Orb of the Moons", false, false, true, false},
	    {16, "Stained Glass Window", false, false, false, true},
	    {17, "closed shutters", false, false, false, false},
	    {18, "MOUNTAIN", true, false, false, false},
	    {19, "rock outcropping", true, false, false, false},
	    {20, "rock", false, false, false, false},
	    {21, "", false, false, false, false},
	    {22, "Swamp Boots", false, false, true, false},
	};
	// Every name is in place before the first question, so the checks below all see one unchanging
	// table.
	for (const auto& c : cases) {
		Message_table::set_item_name(static_cast<uint32_t>(c.shape), c.name);
	}
	for (const auto& c : cases) {
		EXPECT_EQ(Relight::is_terrain_shape(c.shape), c.terrain) << c.name;
		EXPECT_EQ(Relight::is_moongate_shape(c.shape), c.moongate) << c.name;
		EXPECT_EQ(Relight::is_glow_shape(c.shape), c.glow) << c.name;
		EXPECT_EQ(Relight::is_window_shape(c.shape), c.window) << c.name;
	}
	// Beyond the name table: the empty name, in no set.
	EXPECT_FALSE(Relight::is_glow_shape(40));
	EXPECT_FALSE(Relight::is_terrain_shape(1000));
	// The Black Gate numbers mean nothing here.
	EXPECT_FALSE(Relight::is_moongate_shape(157));
}

TEST(RelightShapeSets, AnswersFollowANewGameAndNewNames) {
	{
		const Game_as game(BLACK_GATE);
		EXPECT_TRUE(Relight::is_moongate_shape(157));
	}
	{
		const Game_as game(SERPENT_ISLE);
		EXPECT_FALSE(Relight::is_moongate_shape(157));
	}
	const Game_as game(DEV_GAME);
	Message_table::set_item_name(30, "lamp");
	EXPECT_FALSE(Relight::is_glow_shape(30));
	// Renaming a shape already asked about must drop the kept answer: "lamp" gave false, "magic
	// lamp" has to give true.
	Message_table::set_item_name(30, "magic lamp");
	EXPECT_TRUE(Relight::is_glow_shape(30));
}

TEST(RelightShapeSets, SetOfItsOwn) {
	const Game_as game(BLACK_GATE);
	// With BLACK_GATE in force the first list counts, so 4, which stands only in the second, is
	// not found.
	Relight::Shape_set set({9, 3, 5}, {4}, {"x"}, {});
	EXPECT_TRUE(set.contains(3)); // the lists are sorted for the search
	EXPECT_TRUE(set.contains(9));
	EXPECT_FALSE(set.contains(4));
	EXPECT_FALSE(set.contains(10));
}

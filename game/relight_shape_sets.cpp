/*
 * Tells for a shape number whether it belongs to the terrain, moongate, glow or window shapes. In
 * Black Gate and Serpent Isle the answer comes from a fixed list of numbers for that game; in
 * other games it comes from words in the shape's item name. Each set remembers its answers in a
 * table that fills as shapes are asked for and is emptied when the game or the loaded names
 * change. The four sets are built on first use and live until the program ends.
 */
#include "game/relight.h"

#include "gamemgr/game.h"
#include "shapes/message_table.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace Relight {
Shape_set::Shape_set(std::vector<int> black_gate, std::vector<int> serpent_isle, std::vector<std::string> include,
                     std::vector<std::string> exclude)
    : bg(std::move(black_gate)), si(std::move(serpent_isle)), include_words(std::move(include)),
      exclude_words(std::move(exclude)) {
	// The lists may be given in any order; contains() searches them by halves, which needs them
	// sorted.
	std::sort(bg.begin(), bg.end());
	std::sort(si.begin(), si.end());
}

bool Shape_set::contains(int shape) {
	if (shape < 0) {
		return false;
	}
	// A game started after another, or names loaded anew, answer afresh.
	if (game_type != cached_game || Message_table::reload_count() != cached_names) {
		cache.clear();
		cached_game = game_type;
		cached_names = Message_table::reload_count();
	}
	const auto at = static_cast<size_t>(shape);
	// One answer per shape number: -1 not yet worked out, 0 no, 1 yes. The table grows to the
	// highest shape asked for.
	if (cache.size() <= at) {
		cache.resize(at + 1, -1);
	}
	if (cache[at] != -1) {
		return cache[at] == 1;
	}
	if (game_type == BLACK_GATE || game_type == SERPENT_ISLE) {
		const std::vector<int>& list = game_type == BLACK_GATE ? bg : si;
		const auto found = std::lower_bound(list.begin(), list.end(), shape);
		cache[at] = found != list.end() && *found == shape ? 1 : 0;
		return cache[at] == 1;
	}
	std::string name;
	// A shape past the last name keeps an empty name, matches no word and so is in no set.
	if (shape < Message_table::item_name_count()) {
		name = Message_table::item_name(static_cast<uint32_t>(shape));
	}
	std::transform(name.begin(), name.end(), name.begin(),
	               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
	cache[at] = 0;
	// The name is in lower case by now, so the words must be given in lower case too.
	for (const std::string& word : include_words) {
		if (name.find(word) != std::string::npos) {
			cache[at] = 1;
		}
	}
	// Runs second so that an excluding word wins: "closed shutters" is let in by "shutters" and
	// taken out again by "closed".
	for (const std::string& word : exclude_words) {
		if (name.find(word) != std::string::npos) {
			cache[at] = 0;
		}
	}
	return cache[at] == 1;
}

namespace {
Shape_set& terrain_set() {
	static Shape_set set({163, 180, 182, 183, 195, 196, 197, 279, 324, 389, 390, 391, 395, 396, 531, 905, 924, 925,
	                      928, 931, 959, 969, 983},
	                     {163, 168, 180, 182, 183, 195, 196, 197, 236, 279, 295, 324, 389, 390, 391, 395, 396,
	                      436, 437, 444, 448, 466, 477, 531, 905, 924, 925, 928, 931, 959, 969, 983},
	                     {"mountain", "cavern", "rock outcropping"}, {});
	return set;
}

Shape_set& moongate_set() {
	static Shape_set set({157, 776, 777, 779}, {864}, {"moongate"}, {});
	return set;
}

Shape_set& glow_set() {
	static Shape_set set({157, 296, 297, 298, 383, 417, 547, 550, 552, 553, 556, 566, 588, 606, 629, 630, 663, 666,
	                      686, 729, 746, 759, 768, 771, 776, 777, 779, 785, 792, 835, 843},
	                     {363, 383, 417, 452, 467, 474, 476, 505, 506, 547, 552, 553, 556, 566, 606, 614,
	                      629, 630, 663, 666, 686, 715, 727, 768, 771, 779, 792, 835, 864, 934, 968, 988},
	                     {"magic", "moongate", "orb of the moons", "crystal", "energy field", "wand", "glimmer",
	                      "swamp boots", "ring of ", "ethereal ring", "firedoom"},
	                     {"dispel", "unlock"});
	return set;
}

Shape_set& window_set() {
	static Shape_set set({322, 372, 438, 508, 512, 732}, {290, 291, 438, 732}, {"window", "shutters"}, {"closed"});
	return set;
}
} // namespace

bool is_terrain_shape(int shape) {
	return terrain_set().contains(shape);
}

bool is_moongate_shape(int shape) {
	return moongate_set().contains(shape);
}

bool is_glow_shape(int shape) {
	return glow_set().contains(shape);
}

bool is_window_shape(int shape) {
	return window_set().contains(shape);
}
} // namespace Relight

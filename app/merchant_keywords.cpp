/*
 * Holds a fixed table of conversation keywords for merchants and trainers, keyed by NPC number,
 * and derives two lookups from it while the program's static objects are set up. One is a set that
 * answers whether a number belongs to the table, the other a map from the number to its keywords.
 * Both are built from the same rows, so they cover the same numbers, and neither changes
 * afterwards.
 */
#include "app/merchant_keywords.h"

namespace {
// A number may stand in one row only. A second row with the same number would add nothing: the set
// holds it once and the map keeps the first row's list.
struct Merchant_row {
	int32_t npc;
	std::vector<std::string> keywords;
};

// The merchants first, then the trainers; each list in the order its answers are offered.
const std::vector<Merchant_row>& merchant_rows() {
	// Built on the first call and kept until the program ends, so the returned reference stays
	// valid and both builders read one table. In each list the words stand in byte order, capitals
	// first, as "Armoury" before "armour"; every list contains "bye", "job" and "name".
	static const std::vector<Merchant_row> rows = {
	    // Merchants.
	    {18, {"armour", "buy", "bye", "job", "name", "nothing", "provisions", "weapons"}},
	    {19, {"buy", "bye", "job", "name"}},
	    {24, {"bye", "job", "magic", "name", "reagents"}},
	    {37, {"buy", "bye", "job", "name"}},
	    {38, {"buy", "bye", "job", "name"}},
	    {47, {"buy", "bye", "job", "name"}},
	    {50, {"buy", "bye", "job", "meats", "name"}},
	    {51, {"buy", "bye", "job", "name"}},
	    {52, {"bread", "buy", "bye", "job", "name", "sell flour"}},
	    {53, {"buy", "bye", "job", "name"}},
	    {54, {"buy", "bye", "job", "name"}},
	    {55, {"armour", "buy", "bye", "job", "name", "weapons"}},
	    {59, {"buy", "bye", "job", "name"}},
	    {67, {"bye", "job", "mutton", "name"}},
	    {74, {"bye", "job", "name", "reagents"}},
	    {79, {"buy", "bye", "job", "name"}},
	    {87, {"blacksmith", "buy armour", "buy weapons", "bye", "job", "name", "weapons and armour"}},
	    {92, {"buy", "bye", "job", "name"}},
	    {102, {"bye", "job", "name", "reagents"}},
	    {118, {"buy refreshment", "bye", "drink", "food", "job", "name", "tailor"}},
	    {121, {"Armoury", "armour", "buy", "bye", "job", "name", "weapons"}},
	    {123, {"buy", "bye", "job", "name"}},
	    {130, {"Modest Damsel", "bye", "eat or drink", "job", "name"}},
	    {153, {"bye", "ink wells", "job", "name", "potions", "quills", "reagents", "sell", "shelves", "they"}},
	    {163, {"buy", "bye", "drink", "food", "job", "name"}},
	    {179, {"buy", "bye", "job", "name"}},
	    {181, {"buy", "bye", "job", "mage", "name", "train", "warrior"}},
	    {188, {"buy", "bye", "jewelry and potions", "job", "name", "reagents"}},
	    {189, {"buy", "bye", "job", "name"}},
	    {190, {"buy", "bye", "job", "name"}},
	    {194, {"bye", "job", "name", "provisions"}},
	    {196, {"armour", "bye", "job", "name", "weapons"}},
	    {198, {"bye", "job", "missiles", "name", "sell", "weapons"}},
	    {199, {"bye", "job", "name", "sell"}},
	    {206, {"buy", "bye", "job", "name"}},
	    {207, {"buy", "bye", "drink", "food", "job", "name"}},
	    {215, {"buy", "bye", "job", "name"}},
	    {216, {"bye", "job", "magic", "name", "potions", "reagents", "sell"}},
	    {219, {"buy provisions", "bye", "job", "name"}},
	    {222, {"bye", "drink", "job", "name"}},
	    {229, {"armour", "bye", "job", "name", "provisions", "weapons"}},
	    {231, {"buy", "bye", "job", "name"}},
	    {237, {"apothecary", "buy potions", "bye", "job", "name", "potions"}},
	    // Trainers.
	    {7, {"bye", "job", "name", "train"}},
	    {20, {"bye", "job", "name", "train"}},
	    {36, {"bye", "job", "name", "train"}},
	    {49, {"bye", "job", "name", "train"}},
	    {76, {"bye", "job", "name", "train"}},
	    {94, {"bye", "job", "name", "teacher"}},
	    {95, {"bye", "job", "name", "trainer"}},
	    {104, {"bye", "job", "name", "train"}},
	    {115, {"bye", "job", "name", "train"}},
	    {119,
	     {"Library of Scars", "bye", "dagger", "demonstration", "duellists", "job", "name", "potential", "weaponry"}},
	    {159, {"bye", "job", "name", "tutor"}},
	    {161, {"bye", "job", "name", "train"}},
	    {192, {"bye", "job", "name", "train"}},
	    {205, {"bye", "job", "name", "train"}},
	    {228, {"bye", "job", "name", "train"}},
	    {238, {"bye", "job", "name"}},
	};
	return rows;
}

// Merchants and trainers go into the set alike, so membership does not tell one from the other.
std::unordered_set<int32_t> build_numbers() {
	std::unordered_set<int32_t> numbers;
	for (const Merchant_row& row : merchant_rows()) {
		numbers.insert(row.npc);
	}
	return numbers;
}

std::unordered_map<int32_t, std::vector<std::string>> build_keywords() {
	std::unordered_map<int32_t, std::vector<std::string>> keywords;
	for (const Merchant_row& row : merchant_rows()) {
		// The list is copied, so the map owns its strings apart from the table.
		keywords.emplace(row.npc, row.keywords);
	}
	return keywords;
}
} // namespace

// Initialised in the order written here, but neither depends on the other, since the table builds
// itself when first asked for. Static objects in other source files have no fixed order relative
// to these two, so their initialisers must not read them. Being const, the map offers no
// operator[]: look a number up with find, or with at, which throws for a number not in the table.
const std::unordered_set<int32_t> merchant_npc_numbers = build_numbers();
const std::unordered_map<int32_t, std::vector<std::string>> merchant_keywords = build_keywords();

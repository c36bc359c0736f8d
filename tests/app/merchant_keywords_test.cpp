// The Black Gate merchants and trainers offered to Friend Mode guests.
#include "app/merchant_keywords.h"

#include <gtest/gtest.h>

namespace {

TEST(Merchant_keywords, EveryNpcOfTheSetHasItsListAndNoOtherHasOne) {
	EXPECT_EQ(merchant_npc_numbers.size(), 59u);
	EXPECT_EQ(merchant_keywords.size(), 59u);
	// Both sizes are 59 and each number of the set is found as a key, so together the checks prove
	// that the map has no key outside the set.
	for (int32_t npc : merchant_npc_numbers) {
		EXPECT_TRUE(merchant_keywords.contains(npc)) << npc;
	}
	// Besides 0, 1 and -1, these are near misses: 8 follows the trainer 7, and 239 follows the
	// trainer 238.
	for (int32_t npc : {0, 1, 8, 239, 356, -1}) {
		EXPECT_FALSE(merchant_npc_numbers.contains(npc)) << npc;
		EXPECT_FALSE(merchant_keywords.contains(npc)) << npc;
	}
}

TEST(Merchant_keywords, ListsKeepTheirOrderAndCapitals) {
	using Words = std::vector<std::string>;
	// Whole vectors are compared, so a changed order or a changed capital fails as surely as a
	// missing word. In the lists below capitals sort before small letters, which puts "Library of
	// Scars" ahead of "bye".
	EXPECT_EQ(merchant_keywords.at(238), (Words{"bye", "job", "name"}));
	EXPECT_EQ(merchant_keywords.at(7), (Words{"bye", "job", "name", "train"}));
	EXPECT_EQ(merchant_keywords.at(119), (Words{"Library of Scars", "bye", "dagger", "demonstration", "duellists",
	                                            "job", "name", "potential", "weaponry"}));
	EXPECT_EQ(merchant_keywords.at(121), (Words{"Armoury", "armour", "buy", "bye", "job", "name", "weapons"}));
	EXPECT_EQ(merchant_keywords.at(130), (Words{"Modest Damsel", "bye", "eat or drink", "job", "name"}));
	EXPECT_EQ(merchant_keywords.at(153),
	          (Words{"bye", "ink wells", "job", "name", "potions", "quills", "reagents", "sell", "shelves", "they"}));
	for (int32_t trainer : {7, 20, 36, 49, 76, 94, 95, 104, 115, 119, 159, 161, 192, 205, 228, 238}) {
		EXPECT_TRUE(merchant_npc_numbers.contains(trainer)) << trainer;
	}
	// Every conversation can be ended.
	for (const auto& [npc, words] : merchant_keywords) {
		EXPECT_NE(std::find(words.begin(), words.end(), "bye"), words.end()) << npc;
	}
}

} // namespace

/*
 * Checks spell learning and casting, the jawbone that sorts teeth by frame, virtue stone targets
 * and the factory that picks an object's class from its shape. The fixture builds a world for a
 * chosen game and fills in the shape records the objects depend on. Casting tests then pair a book
 * with a caster who carries a pack, and read the outcome from the caster's mana, the reagents left
 * and the usecode calls recorded by the test world. A derived fixture repeats the set-up for
 * Serpent Isle, whose costs and reagent table differ.
 */
#include "actors/actor.h"
#include "gumps/gump_handler.h"
#include "gumps/shortcut_bar_gump.h"
#include "objs/jawbone_object.h"
#include "objs/object_factory.h"
#include "objs/spellbook_object.h"
#include "objs/virtue_stone_object.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/object_rules.h"
#include "tools/cheat.h"

#include <gtest/gtest.h>

#include <array>

namespace ws = test_support::world_shape;
using test_support::Rules_world;
using test_support::World_shape;

namespace {
constexpr int jaw = 150;        // class 6, jawbone flag, 20 frames
constexpr int tooth = 151;      // 24 frames
constexpr int book = 152;       // class 8
constexpr int stone = 153;      // class 11
constexpr int ring = 154;       // frame flags: spells need no reagents
constexpr int reagent = 842;

const std::vector<World_shape> magic_shapes{
    {.shape = jaw, .shape_class = 6, .weight = 1, .volume = 40, .frames = 20},
    {.shape = tooth, .weight = 1, .volume = 1, .frames = 24},
    {.shape = book, .shape_class = 8, .weight = 2, .volume = 2},
    {.shape = stone, .shape_class = 11, .weight = 1, .volume = 1},
    {.shape = ring, .weight = 1, .volume = 1},
    {.shape = reagent, .height = 0, .shape_class = 3, .weight = 1, .volume = 1, .frames = 8},
};

// Serves both as constructor input and as the expected result of comparisons, so no test may write
// to it.
std::array<unsigned char, Spellbook_object::spell_bytes> no_spells{};

class Magic : public testing::Test {
protected:
	// The game is a defaulted argument because TEST_F builds its fixture without arguments; a
	// derived fixture has to pass another game on.
	explicit Magic(int game = BLACK_GATE) : rules(magic_shapes, game) {
		rules.info(jaw).set_shape_flag(Shape_info::jawbone, true);
		rules.info(book).set_gump_data(43, -1);
		Frame_flags_info powers;
		// The ring used later has frame 0 and still gets its power from this record, so 0xFFFF
		// here matches more than a literal frame number.
		powers.frame = 0xFFFF;
		powers.quality = 0xFFFF;
		powers.frame_flags = 0x1000;
		rules.info(ring).add_frflagsinf(powers);
	}

	// A bookmark byte of 255 reads back as -1, no bookmark, whereas a small value such as 3 reads
	// back unchanged.
	std::shared_ptr<Spellbook_object> new_book() {
		return Game_object::create<Spellbook_object>(book, 0, 0, 0, 0, no_spells.data(), 255);
	}
	// Property 8 holds the experience and property 5 the mana; the tests read the cost of a spell
	// back from property 5.
	std::shared_ptr<Actor> caster(int experience, int mana) {
		auto actor = rules.world().place<Actor>(ws::person, 10, 10);
		// Reagents need a pack: loose items only fit the hands.
		auto pack = Game_object::create<Container_game_object>(ws::bag, 0, 0, 0, 0);
		// This has to be EXPECT rather than ASSERT: a failing ASSERT returns without a value,
		// which a function with a result cannot do.
		EXPECT_TRUE(actor->add_readied(pack.get(), 1, true, true));
		actor->set_property_value(8, experience);
		actor->set_property_value(5, mana);
		return actor;
	}
	// Zero from create_amount means the whole count found room. A failed ASSERT leaves this helper
	// only, and the calling test goes on.
	void give_reagents(Actor& actor, int frame, int count) {
		ASSERT_EQ(actor.create_amount(count, reagent, -359, frame), 0);
	}
	int reagents(Actor& actor, int frame) { return actor.count_contents(reagent, -359, frame); }

	Rules_world rules;
};

// Exists so that TEST_F can choose Serpent Isle by fixture name; the shapes and helpers are those
// of the base.
class MagicSerpentIsle : public Magic {
protected:
	MagicSerpentIsle() : Magic(SERPENT_ISLE) {}
};
} // namespace

TEST_F(Magic, TheJawboneCountsItsTeeth) {
	ShortcutBar_gump bar;
	ShortcutBar_gump::self = &bar;
	auto jawbone = Game_object::create<Jawbone_object>(jaw, 0, 0, 0);
	auto t0 = Game_object::create<Ireg_game_object>(tooth, 0, 0, 0);
	auto t3a = Game_object::create<Ireg_game_object>(tooth, 3, 0, 0);
	auto t3b = Game_object::create<Ireg_game_object>(tooth, 3, 0, 0);
	for (const auto& t : {t0, t3a, t3b}) {
		ASSERT_TRUE(jawbone->add(t.get()));
	}
	// Three teeth fill two slots, 0 and 3, since a tooth's frame is its slot and duplicates count
	// once. The jawbone's own frame follows that count.
	EXPECT_EQ(jawbone->get_tooth_count(), 2);
	EXPECT_EQ(jawbone->get_framenum(), 2);
	EXPECT_EQ(jawbone->tooth_in_slot(3), t3b.get()); // the later tooth takes the slot
	EXPECT_TRUE(bar.needs_rebuild);
	// Cleared so that the check after the removal cannot pass on the flag left by the additions.
	bar.needs_rebuild = false;
	// Slot 3 must fall back to the other tooth of frame 3 still inside, which is why the count
	// stays at 2.
	jawbone->remove(t3b.get());
	EXPECT_EQ(jawbone->get_tooth_count(), 2);
	EXPECT_EQ(jawbone->tooth_in_slot(3), t3a.get());
	EXPECT_TRUE(bar.needs_rebuild);
	// Frames 19 and up take no slot.
	auto odd = Game_object::create<Ireg_game_object>(tooth, 21, 0, 0);
	ASSERT_TRUE(jawbone->add(odd.get()));
	EXPECT_EQ(jawbone->get_tooth_count(), 2);
	EXPECT_EQ(jawbone->tooth_in_slot(19), nullptr);
	EXPECT_EQ(jawbone->tooth_in_slot(-1), nullptr);
	// Attacks leave it as it is.
	EXPECT_EQ(jawbone->on_attacked(nullptr, -1, -1, false), jawbone.get());
	// The static pointer must not outlast bar, which is a local of this test.
	ShortcutBar_gump::self = nullptr;
}

TEST_F(Magic, LearningAndForgettingSpells) {
	auto b = new_book();
	EXPECT_EQ(b->get_bookmark(), -1);
	EXPECT_TRUE(b->learn_spell(5));
	EXPECT_FALSE(b->learn_spell(5));
	EXPECT_TRUE(b->has_spell(5));
	EXPECT_TRUE(b->forget_spell(5));
	EXPECT_FALSE(b->forget_spell(5));
	// Spell n is bit n % 8 of byte n / 8: 71 gives byte 8, bit 7, hence 0x80. It is also the last
	// number that nine bytes can hold.
	EXPECT_TRUE(b->learn_spell(71));
	EXPECT_EQ(b->get_spells()[8], 0x80);
	// The valid range is 0 to 71, so -1 and 72 are its nearest neighbours outside. The casting
	// calls also pass a null caster, which must not be followed, and even a forced cast is
	// refused.
	for (int n : {-1, 72, 1000}) {
		SCOPED_TRACE(n);
		EXPECT_FALSE(b->learn_spell(n));
		EXPECT_FALSE(b->forget_spell(n));
		EXPECT_FALSE(b->has_spell(n));
		EXPECT_FALSE(b->can_cast(nullptr, n));
		EXPECT_FALSE(b->cast_spell(nullptr, n, true));
	}
	b->forget_all_spells();
	EXPECT_EQ(b->get_spells(), no_spells);
	// Bit 0 of byte 0 is spell 0, and 0x40 in byte 8 is bit 6, so 8 * 8 + 6 = spell 70.
	const std::array<unsigned char, 9> known{0x01, 0, 0, 0, 0, 0, 0, 0, 0x40};
	auto read = Game_object::create<Spellbook_object>(book, 0, 0, 0, 0, known.data(), 3);
	EXPECT_TRUE(read->has_spell(0));
	EXPECT_TRUE(read->has_spell(70));
	EXPECT_EQ(read->get_bookmark(), 3);
}

TEST_F(Magic, TheBookOpensItsWindowForEveryEvent) {
	auto b = new_book();
	b->move(4, 4, 0);
	// The event passed is 4, yet the book opens gump 43, the number set in the fixture, and runs
	// no usecode.
	b->activate(4);
	EXPECT_NE(rules.window().get_gump_handler()->find_gump(b.get(), 43), nullptr);
	EXPECT_TRUE(rules.usecode().calls.empty());
}

TEST_F(Magic, LevelsByExperience) {
	auto b = new_book();
	b->learn_spell(8);  // circle 1
	b->learn_spell(16); // circle 2
	auto novice = caster(99, 10);
	auto adept = caster(100, 10);
	// Both casters get the same reagents and have the same mana, so experience alone explains
	// their different answers for spell 16: 99 is too little for circle 2 and 100 is enough.
	for (const auto& actor : {novice, adept}) {
		give_reagents(*actor, 3, 1);
		give_reagents(*actor, 4, 1);
		give_reagents(*actor, 5, 1);
		give_reagents(*actor, 1, 1);
		give_reagents(*actor, 7, 1);
	}
	EXPECT_TRUE(b->check_spell(novice.get(), 8));
	EXPECT_FALSE(b->check_spell(novice.get(), 16));
	EXPECT_TRUE(b->check_spell(adept.get(), 16));
	EXPECT_FALSE(b->check_spell(adept.get(), 9)); // not in the book
}

TEST_F(Magic, BlackGateCircleZeroCostsNothing) {
	auto b = new_book();
	b->learn_spell(3);
	auto actor = caster(0, 0);
	EXPECT_TRUE(b->can_cast(actor.get(), 3));
	EXPECT_TRUE(b->cast_spell(actor.get(), 3));
	EXPECT_EQ(actor->property_value(5), 0);
	ASSERT_EQ(rules.usecode().calls.size(), 1u);
	// The usecode function is 1600 plus the spell number: 3 gives 1603 here, and 70 gives 1670 in
	// the wizard mode test.
	EXPECT_EQ(rules.usecode().calls[0].function, 1603);
	EXPECT_EQ(rules.usecode().calls[0].item, actor.get());
	EXPECT_EQ(rules.usecode().calls[0].event, 1);
	EXPECT_EQ(actor->get_casting_mode(), 1);
	EXPECT_EQ(actor->get_casting_shape(), 859);
}

TEST_F(Magic, CastingTakesManaAndReagents) {
	// Black Gate spell 10 (circle 1): mask 0044, frames 2 and 6.
	auto b = new_book();
	b->learn_spell(10);
	auto actor = caster(100, 5);
	// Frame 6 is still missing, so the cast must fail as a whole: neither the mana nor the two
	// reagents of frame 2 may be touched.
	give_reagents(*actor, 2, 2);
	EXPECT_FALSE(b->check_spell(actor.get(), 10));
	EXPECT_FALSE(b->cast_spell(actor.get(), 10));
	EXPECT_EQ(actor->property_value(5), 5);
	EXPECT_EQ(reagents(*actor, 2), 2);
	give_reagents(*actor, 6, 1);
	// Circle 1 costs one mana, 5 to 4, and one reagent for each bit in the mask.
	EXPECT_TRUE(b->cast_spell(actor.get(), 10));
	EXPECT_EQ(actor->property_value(5), 4);
	EXPECT_EQ(reagents(*actor, 2), 1);
	EXPECT_EQ(reagents(*actor, 6), 0);
	// Too little mana.
	actor->set_property_value(5, 0);
	// With both reagents in the pack again, the lack of mana is the one reason left for the
	// refusal.
	give_reagents(*actor, 6, 1);
	EXPECT_FALSE(b->check_spell(actor.get(), 10));
	// Forced: mana and reagents are taken, missing ones are no error.
	EXPECT_TRUE(b->cast_spell(actor.get(), 10, true));
	EXPECT_EQ(actor->property_value(5), -1);
	EXPECT_EQ(reagents(*actor, 2), 0);
	EXPECT_EQ(reagents(*actor, 6), 0);
	EXPECT_TRUE(b->cast_spell(actor.get(), 10, true));
	// The three calls come from the one ordinary cast and the two forced ones; a refused cast runs
	// nothing.
	EXPECT_EQ(rules.usecode().calls.size(), 3u);
}

// The caster is never given reagents, so casting succeeds through the worn ring alone. Mana is
// still charged, and taking the ring off ends the power at once.
TEST_F(Magic, WornPowersMakeReagentsNeedless) {
	auto b = new_book();
	b->learn_spell(10);
	auto actor = caster(100, 5);
	EXPECT_FALSE(Spellbook_object::caster_needs_no_reagents(actor.get()));
	auto band = Game_object::create<Ireg_game_object>(ring, 0, 0, 0);
	ASSERT_TRUE(actor->add_readied(band.get(), 7, false, true));
	EXPECT_TRUE(Spellbook_object::caster_needs_no_reagents(actor.get()));
	EXPECT_TRUE(b->check_spell(actor.get(), 10));
	EXPECT_TRUE(b->cast_spell(actor.get(), 10));
	EXPECT_EQ(actor->property_value(5), 4);
	actor->remove(band.get());
	EXPECT_FALSE(Spellbook_object::caster_needs_no_reagents(actor.get()));
}

TEST_F(Magic, WizardModeSkipsEveryCheck) {
	cheat.wizard_mode = true;
	auto b = new_book();
	auto actor = caster(0, 0);
	// Spell 70 belongs to circle 8, while this caster has no experience, mana or reagents.
	EXPECT_TRUE(b->can_cast(actor.get(), 70)); // not even in the book
	EXPECT_TRUE(b->cast_spell(actor.get(), 70));
	EXPECT_EQ(actor->property_value(5), 0);
	EXPECT_EQ(rules.usecode().calls.back().function, 1670);
}

TEST_F(Magic, SpellNumbersOutsideTheBookTouchNothing) {
	auto b = new_book();
	auto actor = caster(1000, 9);
	give_reagents(*actor, 0, 3);
	// Wizard mode waives the other checks but must not waive the range check, so both settings run
	// through the same numbers. The 9 mana and 3 reagents are there to show up any cost taken by
	// mistake.
	for (const bool wizard : {false, true}) {
		cheat.wizard_mode = wizard;
		for (int n : {-1, 72, 255}) {
			SCOPED_TRACE(testing::Message() << "wizard " << wizard << ", spell " << n);
			EXPECT_FALSE(b->can_cast(actor.get(), n));
			EXPECT_FALSE(b->cast_spell(actor.get(), n, true));
			// Called directly, run_spell does not pass through cast_spell, so it has to refuse the
			// number itself.
			b->run_spell(actor.get(), n, true, nullptr);
			EXPECT_EQ(actor->property_value(5), 9);
			EXPECT_EQ(reagents(*actor, 0), 3);
			EXPECT_EQ(actor->get_casting_mode(), 0);
			EXPECT_TRUE(rules.usecode().calls.empty());
		}
	}
	cheat.wizard_mode = false;
}

TEST_F(Magic, TheSpellSeesItsTargetAsClicked) {
	auto b = new_book();
	auto actor = caster(0, 0);
	auto foe = rules.world().place<Actor>(ws::monster, 12, 10);
	auto chosen = rules.world().place(ws::stone, 13, 10);
	actor->set_target(foe.get());
	rules.usecode().set_click_object_override(chosen.get());
	// The three calls differ only in their last two arguments. With false the event is 1 and
	// nothing counts as clicked, in spite of target and override. With true the event is 4 and the
	// caster's target is clicked, unless an explicit object is passed, which then wins.
	b->run_spell(actor.get(), 2, false, nullptr);
	b->run_spell(actor.get(), 2, true, nullptr);
	b->run_spell(actor.get(), 2, true, chosen.get());
	ASSERT_EQ(rules.usecode().calls.size(), 3u);
	EXPECT_EQ(rules.usecode().calls[0].clicked, nullptr);
	EXPECT_EQ(rules.usecode().calls[0].event, 1);
	EXPECT_EQ(rules.usecode().calls[1].clicked, foe.get());
	EXPECT_EQ(rules.usecode().calls[1].event, 4);
	EXPECT_EQ(rules.usecode().calls[2].clicked, chosen.get());
	// The caller's own override is back afterwards.
	EXPECT_EQ(rules.usecode().get_click_overrides().object.lock(), chosen);
	// A target that is gone counts as none.
	foe->remove_self();
	// Removal from the world is not enough here: the test's own shared pointer would keep the
	// object alive.
	foe.reset();
	EXPECT_EQ(actor->get_target(), nullptr);
	b->run_spell(actor.get(), 2, true, nullptr);
	EXPECT_EQ(rules.usecode().calls.back().clicked, nullptr);
}

TEST_F(MagicSerpentIsle, SerpentIsleSpellsCostOneManaMore) {
	// Serpent Isle spell 3: mask 0050, frames 4 and 6, and 1 mana.
	auto b = new_book();
	b->learn_spell(3);
	auto actor = caster(0, 0);
	EXPECT_EQ(b->reagent_mask(3), 0x0050);
	give_reagents(*actor, 4, 1);
	give_reagents(*actor, 6, 1);
	// Both reagents are present, so this refusal is due to the mana alone: circle 0 costs 0 + 1
	// here.
	EXPECT_FALSE(b->check_spell(actor.get(), 3));
	actor->set_property_value(5, 1);
	EXPECT_TRUE(b->check_spell(actor.get(), 3));
	EXPECT_TRUE(b->cast_spell(actor.get(), 3));
	EXPECT_EQ(actor->property_value(5), 0);
	EXPECT_EQ(reagents(*actor, 4), 0);
	EXPECT_EQ(reagents(*actor, 6), 0);
	// Wizard mode still takes the one mana.
	cheat.wizard_mode = true;
	actor->set_property_value(5, 3);
	// Spell 40 is in circle 5 and would normally cost 5 + 1 = 6 mana. Wizard mode takes just one,
	// 3 to 2.
	EXPECT_TRUE(b->cast_spell(actor.get(), 40));
	EXPECT_EQ(actor->property_value(5), 2);
}

TEST_F(Magic, TheTwoGamesReagentTables) {
	auto bg = new_book();
	EXPECT_EQ(bg->reagent_mask(3), 0x0000);
	EXPECT_EQ(bg->reagent_mask(10), 0x0044);
	// Bits 0 to 7 are all set, one for each of the eight reagent frames.
	EXPECT_EQ(bg->reagent_mask(64), 0x00FF);
	EXPECT_EQ(bg->reagent_mask(71), 0x001A);
	// A number past the table gives 0, the same answer as a spell that needs no reagents, so the
	// mask cannot tell whether a number is valid.
	EXPECT_EQ(bg->reagent_mask(72), 0);
}

TEST_F(MagicSerpentIsle, SerpentIsleReagentTable) {
	auto si = new_book();
	EXPECT_EQ(si->reagent_mask(0), 0x0038);
	// 0x02DA sets bits 1, 3, 4, 6, 7 and 9. This table goes beyond the eight frames that the Black
	// Gate masks use.
	EXPECT_EQ(si->reagent_mask(27), 0x02DA);
	EXPECT_EQ(si->reagent_mask(71), 0x0784);
}

TEST_F(Magic, VirtueStoneTargets) {
	auto v = Game_object::create<Virtue_stone_object>(stone, 0, 0, 0);
	EXPECT_EQ(v->get_target_pos(), (Tile_pos{0, 0, 0}));
	EXPECT_EQ(v->get_target_map(), 0);
	// The third argument numbers a block of 256 x 256 tiles in rows of 12: 13 is column 1, row 1.
	// So x is 256 + 0x34 = 308 and y is 256 + 0x12 = 274.
	v->set_target(0x34, 0x12, 13, 5);
	EXPECT_EQ(v->get_target_pos(), (Tile_pos{308, 274, 5}));
	// The far corner: 143 is column 11, row 11, which gives tile 3071 on both axes.
	v->set_target(0xFF, 0xFF, 143, 15);
	EXPECT_EQ(v->get_target_pos(), (Tile_pos{11 * 256 + 255, 11 * 256 + 255, 15}));
	EXPECT_EQ(v->to_virtue_stone(), v.get());
}

TEST_F(Magic, TheFactoryMakesTheClassTheShapeAsksFor) {
	auto made_jaw = make_movable_object(jaw, 0);
	EXPECT_NE(dynamic_cast<Jawbone_object*>(made_jaw.get()), nullptr);
	auto made_bag = make_movable_object(ws::bag, 0);
	EXPECT_NE(made_bag->to_container(), nullptr);
	EXPECT_EQ(dynamic_cast<Jawbone_object*>(made_bag.get()), nullptr);
	EXPECT_EQ(made_bag->get_durability(), 0);
	auto made_book = make_movable_object(book, 0);
	ASSERT_NE(made_book->to_spellbook(), nullptr);
	EXPECT_EQ(made_book->to_spellbook()->get_spells(), no_spells);
	// A book from the factory starts with bookmark 0, unlike those of new_book, which start with
	// none.
	EXPECT_EQ(made_book->to_spellbook()->get_bookmark(), 0);
	EXPECT_NE(make_movable_object(stone, 0)->to_virtue_stone(), nullptr);
	auto plain = make_movable_object(ws::stone, 3);
	EXPECT_EQ(plain->to_container(), nullptr);
	EXPECT_TRUE(plain->is_movable());
	EXPECT_EQ(plain->get_framenum(), 3);
	// shared_from_this works only on an object already owned by a shared pointer, so this shows
	// that the factory hands out a properly owned one.
	EXPECT_EQ(plain->shared_from_this(), plain);
	auto placed = make_movable_object_for_info(nullptr, rules.info(ws::bag), ws::bag, 1, 5, 6, 7);
	EXPECT_EQ(placed->get_framenum(), 1);
}

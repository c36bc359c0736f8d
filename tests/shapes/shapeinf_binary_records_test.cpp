/*
 * Checks how binary shape tables are decoded into weapon, armor, ammo, monster, container and
 * ready-type data, and how values are worked out from those records. Most tests build records byte
 * by byte, wrap them with binary_table, and run them through a reader that fills a Shape_info_map;
 * the value tests set fields on a record directly. The map is the only state carried from one read
 * to the next, so tests of patches and removals must read the static table first and the patch
 * second. Multi-byte numbers are stored low byte first.
 */
#include "shapes/shapeinf/binary_tables.h"
#include "shapes/shapeinf/shape_info_readers.h"
#include "support/shape_data_fixtures.h"

#include <gtest/gtest.h>

#include <sstream>

using test_support::binary_record;
using test_support::binary_table;

namespace {

// Passed to the readers as the game number. It matters where the two games store the same byte
// with different meanings, as with sounds and ready types.
constexpr int black_gate = 1;
constexpr int serpent_isle = 2;

// Makes a new reader for each call, so nothing but the contents of info survives between two
// reads. Records whose shape number lies beyond limit are skipped, and versioned is set for tables
// that carry a version, here the container table.
template <class Reader>
void read_table(Shape_info_map& info, const std::vector<uint8_t>& bytes, bool patch, int game, int limit = 4096,
                bool versioned = false) {
	Reader reader(info, limit, versioned);
	std::istringstream in(std::string(bytes.begin(), bytes.end()));
	read_binary_table_data(reader, in, patch, game);
}

// Takes game before patch, the reverse of read_table. Since int and bool convert to each other
// silently, swapped arguments would still compile and read the table for the wrong game or as the
// wrong source.
template <class Reader>
void read_records(Shape_info_map& info, const std::vector<std::vector<uint8_t>>& records, int game = serpent_isle,
                  bool patch = false) {
	read_table<Reader>(info, binary_table(records), patch, game);
}

}  // namespace

// Byte 2 is the protection and byte 4 the immunity bits. The one immunity bit set here lifts the
// effective value from 3 to 6, while the plain record with the same protection stays at 3.
TEST(ShapeinfArmor, RecordFieldsAndEffectiveValue) {
	Shape_info_map info;
	read_records<Shape_info_readers::Armor_table>(info, {binary_record(5, 10, {{2, 3}, {3, 99}, {4, 0x04}})});
	const Armor_info* armor = info[5].get_armor_info();
	ASSERT_NE(armor, nullptr);
	EXPECT_EQ(armor->prot, 3);
	EXPECT_EQ(armor->immune, 4);
	EXPECT_EQ(armor->effective_value(), 6);
	EXPECT_EQ(info[5].get_armor(), 3);
	EXPECT_EQ(info[5].get_armor_immune(), 4);
	// The braces turn the enumerator into a uint32_t, so both sides are compared as the same
	// unsigned type. Equality also proves that no other static bit was set by the armor read.
	EXPECT_EQ(info[5].get_static_records(), uint32_t{Shape_info::Armor_static});
	Armor_info plain;
	plain.prot = 3;
	EXPECT_EQ(plain.effective_value(), 3);
}

// Several bytes pack more than one field. Byte 7, 0x5F, holds four flags in its low half and
// damage type 5 in its high half; byte 9, 0x53, has two flags in bits 0-1 and rotation 5 in its
// high half. Bytes 4-5 and byte 6 are signed: 0xFFFE is -2 and 0xF6 is -10.
TEST(ShapeinfWeapon, RecordLayout) {
	Shape_info_map info;
	read_records<Shape_info_readers::Weapons_table>(
			info, {binary_record(700, 21,
	                             {{2, 0x34}, {3, 0x12}, {4, 0xFE}, {5, 0xFF}, {6, 0xF6}, {7, 0x5F}, {8, 0x8B},
	                              {9, 0x53}, {10, 0x3A}, {11, 0x81}, {13, 0x89}, {14, 0x06}, {15, 7}, {17, 9}})},
			serpent_isle);
	const Weapon_info* w = info[700].get_weapon_info();
	ASSERT_NE(w, nullptr);
	EXPECT_EQ(w->ammo, 0x1234);
	EXPECT_EQ(w->projectile, -2);
	EXPECT_EQ(w->damage, -10);
	EXPECT_EQ(w->damage_type, 5);
	EXPECT_TRUE(w->flag_7_0 && w->flag_7_1 && w->flag_7_2 && w->flag_7_3);
	EXPECT_TRUE(w->flag_8_0);
	EXPECT_EQ(w->uses, 1);      // 0x8B >> 1 & 3
	EXPECT_EQ(w->range, 17);    // 0x8B >> 3
	EXPECT_TRUE(w->flag_9_0);   // 0x53
	EXPECT_TRUE(w->flag_9_1);
	EXPECT_EQ(w->rotation, 5);
	EXPECT_EQ(w->missile_speed, 2);  // byte 9 bits 2-3 clear, byte 10 >> 5 = 1
	EXPECT_EQ(w->attack_frames, 10);
	EXPECT_EQ(w->powers, 0x81);
	EXPECT_EQ(w->usecode, 0x0689);
	EXPECT_EQ(w->sfx, 7);
	EXPECT_EQ(w->hit_sfx, 9);
}

// If either of bits 2-3 of byte 9 is set, the speed is 4 whatever byte 10 holds. Otherwise the top
// three bits of byte 10 decide: 0 gives 3, 1 or 2 gives 2, and 3 or 7 gives 1. The low four bits
// of byte 10 are the attack frames, so 0x1F yields speed 3 and 15 frames.
TEST(ShapeinfWeapon, MissileSpeedAndAttackFrames) {
	struct Case {
		uint8_t byte9, byte10;
		int speed, frames;
	};
	for (const Case& c : {Case{0x04, 0xE0, 4, 0}, Case{0x08, 0x00, 4, 0}, Case{0x00, 0x40, 2, 0},
	                      Case{0x00, 0x20, 2, 0}, Case{0x00, 0xE0, 1, 0}, Case{0x00, 0x60, 1, 0},
	                      Case{0x00, 0x1F, 3, 15}}) {
		Shape_info_map info;
		read_records<Shape_info_readers::Weapons_table>(info,
		                                                {binary_record(1, 21, {{9, c.byte9}, {10, c.byte10}})});
		SCOPED_TRACE(testing::Message() << "byte9 " << int(c.byte9) << " byte10 " << int(c.byte10));
		EXPECT_EQ(info[1].get_weapon_info()->missile_speed, c.speed);
		EXPECT_EQ(info[1].get_weapon_info()->attack_frames, c.frames);
	}
}

// For black_gate the reader subtracts one, so a stored 0 becomes -1, the same value the default
// record has for its sounds, and 5 becomes 4. For serpent_isle the stored numbers are kept.
TEST(ShapeinfWeapon, BlackGateSoundsCountFromOne) {
	for (int game : {black_gate, serpent_isle}) {
		Shape_info_map info;
		read_records<Shape_info_readers::Weapons_table>(info, {binary_record(1, 21, {{15, 0}, {17, 5}})}, game);
		const Weapon_info* w = info[1].get_weapon_info();
		EXPECT_EQ(w->sfx, game == black_gate ? -1 : 0);
		EXPECT_EQ(w->hit_sfx, game == black_gate ? 4 : 5);
	}
}

TEST(ShapeinfWeapon, BaseAndExperienceValues) {
	struct Case {
		const char* what;
		Weapon_info w;
		int base, xp;
	};
	// Starts from a newly constructed Weapon_info, not from the shared get_default() record, whose
	// damage of 1 and uses of 2 would alter the expected sums.
	auto make = [](auto setup) {
		Weapon_info w;
		setup(w);
		return w;
	};
	const Case cases[] = {
			{"throwing, no uses", make([](Weapon_info& w) { w.flag_7_1 = true; }), -50, 1},
			{"throwing with uses", make([](Weapon_info& w) {
				 w.flag_7_1 = true;
				 w.uses = 1;
			 }),
	         3000, 1},
			{"throwing, special usecode", make([](Weapon_info& w) {
				 // Usecode 1673 takes precedence over the throwing prices: with flag_7_1 set the
				 // result is 5000, neither the -50 nor the 3000 of the cases above. The experience
				 // value of 1 comes from flag_7_1, as the next case without it gives 0.
				 w.flag_7_1 = true;
				 w.uses = 2;
				 w.usecode = 1673;
			 }),
	         5000, 1},
			{"special usecode", make([](Weapon_info& w) { w.usecode = 1673; }), 5000, 0},
			{"powers 0x80 ignore damage", make([](Weapon_info& w) {
				 // The damage of 12 drops out of the base value but still counts towards
				 // experience, which comes to 14.
				 w.damage = 12;
				 w.powers = 0x80;
			 }),
	         0, 14},
			{"every bonus, doubled", make([](Weapon_info& w) {
				 // The bonuses add up to 104 before doubling, so the base value is 208. Experience
				 // is not doubled and comes to 25.
				 w.damage = 4;
				 w.powers = 0x1F;
				 w.flag_7_0 = true;
				 w.damage_type = 2;
				 w.flag_8_0 = true;
				 w.flag_7_2 = true;
			 }),
	         2 * (4 + 25 + 25 + 20 + 10 + 5 + 5 + 10), 4 + 10 + 10 + 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(c.w.compute_base_value(), c.base);
		EXPECT_EQ(c.w.compute_xp_value(), c.xp);
	}
}

// Bits 4-5 of byte 7 are read as one two-bit number: 1 and 2 are drop kinds, while 3 means homing
// and leaves the drop kind at 0.
TEST(ShapeinfAmmo, RecordLayoutAndDropKinds) {
	struct Case {
		uint8_t byte7;
		bool homing;
		int drop;
	};
	for (const Case& c : {Case{0x30, true, 0}, Case{0x20, false, 2}, Case{0x10, false, 1}, Case{0x00, false, 0}}) {
		Shape_info_map info;
		read_records<Shape_info_readers::Ammo_table>(info, {binary_record(2, 13, {{7, c.byte7}})});
		EXPECT_EQ(info[2].get_ammo_info()->homing, c.homing);
		EXPECT_EQ(info[2].get_ammo_info()->drop_kind, c.drop);
	}
	// 0x4F sets the four low flags and bit 6 but leaves bits 4-5 clear, so the flags are tested
	// apart from homing and drop kind. The damage type is the high half of byte 9: 0x70 gives 7.
	Shape_info_map info;
	read_records<Shape_info_readers::Ammo_table>(
			info, {binary_record(3, 13, {{2, 0x22}, {3, 0x03}, {4, 0x10}, {6, 9}, {7, 0x4F}, {9, 0x70}, {10, 0xA5}})});
	const Ammo_info* a = info[3].get_ammo_info();
	EXPECT_EQ(a->family_shape, 0x322);
	EXPECT_EQ(a->sprite_shape, 0x10);
	EXPECT_EQ(a->damage, 9);
	EXPECT_EQ(a->damage_type, 7);
	EXPECT_EQ(a->powers, 0xA5);
	EXPECT_TRUE(a->flag_7_0 && a->flag_7_1 && a->flag_7_2 && a->flag_7_3 && a->flag_7_6);
}

// Powers 0xBF has seven bits set; with flag_7_0 and a nonzero damage type that makes nine bonuses,
// and with damage 3 the sum is 68. The same record is reused below, so the doublings pile up:
// flag_7_1 gives 136, then flag_7_3 gives 272.
TEST(ShapeinfAmmo, BaseValue) {
	Ammo_info a;
	a.damage = 3;
	a.powers = 0xBF;
	a.flag_7_0 = true;
	a.damage_type = 1;
	EXPECT_EQ(a.compute_base_value(), 3 + 10 + 10 + 10 + 10 + 5 + 5 + 5 + 5 + 5);
	a.flag_7_1 = true;
	EXPECT_EQ(a.compute_base_value(), 2 * 68);
	a.flag_7_3 = true;
	EXPECT_EQ(a.compute_base_value(), 4 * 68);
}

// Bytes 2-4 each keep a stat in the upper six bits and two flags in the lower two, hence the
// shifts by 2. Byte 5 is split the same way, into combat 9 and alignment 2. Bytes 6 and 8 are
// split in halves: 0xAF is armor 10 plus four flags, and 0x57 is weapon 5 and reach 7.
TEST(ShapeinfMonster, RecordLayout) {
	Shape_info_map info;
	read_records<Shape_info_readers::Monsters_table>(
			info, {binary_record(500, 25,
	                             {{2, (20 << 2) | 3},
	                              {3, (21 << 2) | 3},
	                              {4, (22 << 2) | 3},
	                              {5, (9 << 2) | 2},
	                              {6, 0xAF},
	                              {8, 0x57},
	                              {9, 0xCB},
	                              {10, 0x01},
	                              {11, 0x42},
	                              {12, 0x60},
	                              {13, 0x1C},
	                              {14, 3},
	                              {15, 0x07},
	                              {17, 0xFF}})},
			serpent_isle);
	const Monster_info* m = info[500].get_monster_info();
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(m->strength, 20);
	EXPECT_EQ(m->dexterity, 21);
	EXPECT_EQ(m->intelligence, 22);
	EXPECT_EQ(m->alignment, 2);
	EXPECT_EQ(m->combat, 9);
	EXPECT_EQ(m->armor, 10);
	EXPECT_EQ(m->weapon, 5);
	EXPECT_EQ(m->reach, 7);
	EXPECT_EQ(m->flags, 0x01CB);
	EXPECT_EQ(m->byte_11, 0x42);
	EXPECT_EQ(m->equip_record, 3);
	// The stored 0xFF is read as a signed byte. No one is subtracted, because this table is read
	// for serpent_isle.
	EXPECT_EQ(m->sfx, -1);
	EXPECT_TRUE(m->flag_6_0 && m->flag_6_1 && m->flag_6_2 && m->flag_6_3);
	EXPECT_TRUE(m->flag_2_0 && m->flag_2_1 && m->flag_3_0 && m->flag_3_1 && m->flag_4_0 && m->flag_4_1);
	EXPECT_TRUE(m->cannot_talk);
	EXPECT_TRUE(m->flag_12_6);
	EXPECT_EQ(m->attack_mode, 3);  // 0x1C & 7 = 4, minus 1
	EXPECT_EQ(m->byte_13_high, 0x18);
	EXPECT_TRUE(m->can_teleport && m->can_summon && m->can_be_invisible);
}

// The low three bits of byte 13 hold the mode plus one, so 1 gives 0 and 7 gives 6. Zero stands
// for no stored mode and falls back to 2, the default record's mode; 0xF8 does the same since its
// low bits are clear. Sound 4 becomes 3 because black_gate counts from one.
TEST(ShapeinfMonster, AttackModeAndSound) {
	struct Case {
		uint8_t byte13;
		int mode;
	};
	for (const Case& c : {Case{0, 2}, Case{1, 0}, Case{7, 6}, Case{0xF8, 2}}) {
		Shape_info_map info;
		read_records<Shape_info_readers::Monsters_table>(info, {binary_record(1, 25, {{13, c.byte13}, {17, 4}})},
		                                                 black_gate);
		EXPECT_EQ(info[1].get_monster_info()->attack_mode, c.mode) << int(c.byte13);
		EXPECT_EQ(info[1].get_monster_info()->sfx, 3);
	}
}

// Only reach changes between the three checks: 6 adds 2, 4 adds 1 and 3 adds nothing, for totals
// of 36, 35 and 34.
TEST(ShapeinfMonster, BaseValueAndStats) {
	Monster_info m;
	m.weapon = 3;
	m.armor = 2;
	m.flag_2_0 = m.flag_4_1 = m.flag_6_3 = true;
	m.flag_6_2 = true;
	m.flags = 0xFF;
	m.flag_6_0 = true;
	m.reach = 6;
	EXPECT_EQ(m.compute_base_value(), 3 + 2 + 3 + 8 + (1 + 1 + 2 + 2 + 8 + 2) + 2 + 2);
	m.reach = 4;
	EXPECT_EQ(m.compute_base_value(), 3 + 2 + 3 + 8 + 16 + 2 + 1);
	m.reach = 3;
	EXPECT_EQ(m.compute_base_value(), 3 + 2 + 3 + 8 + 16 + 2);

	// Storing zeros over a new record changes nothing, so it must not count as a modification; the
	// second call brings real changes and does.
	Monster_info s;
	s.set_stats(0, 0, 0, 0, 0, 0, 0);
	EXPECT_FALSE(s.was_modified());
	s.set_stats(1, 2, 3, 4, 5, 6, 7);
	EXPECT_TRUE(s.was_modified());
	EXPECT_EQ(s.reach, 7);
}

TEST(ShapeinfDefaults, SharedDefaultRecords) {
	const Weapon_info& w = Weapon_info::get_default();
	EXPECT_EQ(w.damage, 1);
	EXPECT_EQ(w.attack_frames, 3);
	EXPECT_EQ(w.ammo, -1);
	EXPECT_EQ(w.projectile, -3);
	EXPECT_EQ(w.missile_speed, 1);
	EXPECT_EQ(w.uses, 2);
	EXPECT_EQ(w.range, 4);
	EXPECT_EQ(w.sfx, -1);
	EXPECT_EQ(w.hit_sfx, -1);
	EXPECT_EQ(Ammo_info::get_default().family_shape, -1);
	EXPECT_EQ(Ammo_info::get_default().sprite_shape, -1);
	const Monster_info& m = Monster_info::get_default();
	EXPECT_EQ(m.strength, 10);
	EXPECT_EQ(m.dexterity, 10);
	EXPECT_EQ(m.intelligence, 10);
	EXPECT_EQ(m.combat, 10);
	EXPECT_EQ(m.reach, 3);
	EXPECT_EQ(m.flags, 4);
	EXPECT_EQ(m.attack_mode, 2);
	// A shape with no records of its own hands out the shared defaults. Addresses are compared,
	// not fields, so returning an equal copy would fail.
	Shape_info none;
	EXPECT_EQ(none.get_weapon_info_or_default(), &w);
	EXPECT_EQ(none.get_ammo_info_or_default(), &Ammo_info::get_default());
	EXPECT_EQ(none.get_monster_info_or_default(), &m);
}

// A last byte of 0xFF marks a removal in each of these tables: byte 20 of 21 for weapons, 9 of 10
// for armor, 24 of 25 for monsters and 12 of 13 for ammo.
TEST(ShapeinfBinaryTables, RemovalEntries) {
	// Static weapon, then a patch that withdraws it.
	Shape_info_map info;
	read_records<Shape_info_readers::Weapons_table>(info, {binary_record(9, 21, {{6, 5}})});
	ASSERT_NE(info[9].get_weapon_info(), nullptr);
	// The damage byte is still filled in, to show that the removal mark wins over the rest of the
	// record.
	read_records<Shape_info_readers::Weapons_table>(info, {binary_record(9, 21, {{6, 5}, {20, 0xFF}})}, serpent_isle,
	                                                true);
	EXPECT_EQ(info[9].get_weapon_info(), nullptr);
	EXPECT_EQ(info[9].get_weapon_info_or_default(), &Weapon_info::get_default());

	// Withdrawing what was never there leaves no record of zeros behind.
	read_records<Shape_info_readers::Weapons_table>(info, {binary_record(10, 21, {{20, 0xFF}})});
	EXPECT_EQ(info[10].get_weapon_info(), nullptr);
	// Damage 1 comes from the shared default; a leftover record of zeros would give 0 here.
	EXPECT_EQ(info[10].get_weapon_info_or_default()->damage, 1);
	EXPECT_EQ(info[10].get_static_records(), 0u);
	read_records<Shape_info_readers::Armor_table>(info, {binary_record(10, 10, {{9, 0xFF}})});
	EXPECT_EQ(info[10].get_armor_info(), nullptr);
	read_records<Shape_info_readers::Monsters_table>(info, {binary_record(10, 25, {{24, 0xFF}})});
	EXPECT_EQ(info[10].get_monster_info_or_default(), &Monster_info::get_default());
	read_records<Shape_info_readers::Ammo_table>(info, {binary_record(10, 13, {{12, 0xFF}})});
	EXPECT_EQ(info[10].get_ammo_info_or_default(), &Ammo_info::get_default());
}

// The patch overwrites the protection and marks the record as patched, yet the static bit set by
// the first read stays, so the shape still shows that the static table had an entry.
TEST(ShapeinfBinaryTables, PatchReplacesStaticAndMarksPatch) {
	Shape_info_map info;
	read_records<Shape_info_readers::Armor_table>(info, {binary_record(4, 10, {{2, 1}})});
	read_records<Shape_info_readers::Armor_table>(info, {binary_record(4, 10, {{2, 7}})}, serpent_isle, true);
	EXPECT_EQ(info[4].get_armor(), 7);
	EXPECT_TRUE(info[4].get_armor_info()->from_patch());
	EXPECT_EQ(info[4].get_static_records(), uint32_t{Shape_info::Armor_static});
}

// The second record keeps 7 of its 10 bytes, including byte 2 with the protection, but a record is
// stored only when it is complete.
TEST(ShapeinfBinaryTables, CutTablesStopAtTheData) {
	Shape_info_map info;
	auto bytes = binary_table({binary_record(1, 10, {{2, 1}}), binary_record(2, 10, {{2, 2}})}, -1, 40);
	bytes.resize(bytes.size() - 3);  // the second record is cut
	read_table<Shape_info_readers::Armor_table>(info, bytes, false, serpent_isle);
	EXPECT_EQ(info[1].get_armor(), 1);
	EXPECT_EQ(info[2].get_armor_info(), nullptr);
	EXPECT_EQ(info.size(), 2u);  // the cut record's shape may get an entry, nothing more
}

// 300 records do not fit a one-byte count, so the long form is needed, where a first byte of 255
// announces a two-byte count. The protection is a single byte, so shape 299 ends up with 43.
TEST(ShapeinfBinaryTables, LongCountAndEmptyTable) {
	std::vector<std::vector<uint8_t>> records;
	for (int i = 0; i < 300; ++i) {
		records.push_back(binary_record(static_cast<uint16_t>(i), 10, {{2, static_cast<uint8_t>(i)}}));
	}
	Shape_info_map info;
	read_records<Shape_info_readers::Armor_table>(info, records);
	EXPECT_EQ(info.size(), 300u);
	EXPECT_EQ(info[299].get_armor(), 299 & 0xFF);

	Shape_info_map none;
	read_table<Shape_info_readers::Armor_table>(none, {}, false, serpent_isle);
	// This table ends in the middle of its long count, and like the wholly empty one it must add
	// no shapes.
	read_table<Shape_info_readers::Armor_table>(none, {255, 3}, false, serpent_isle);
	EXPECT_TRUE(none.empty());
}

TEST(ShapeinfBinaryTables, ShapesBeyondTheShapeCountAreSkipped) {
	Shape_info_map info;
	read_table<Shape_info_readers::Armor_table>(
			info, binary_table({binary_record(5000, 10, {{2, 9}}), binary_record(3, 10, {{2, 4}})}), false,
			serpent_isle, 1024);
	EXPECT_EQ(info.count(5000), 0u);
	EXPECT_EQ(info[3].get_armor(), 4);  // the table stays in step after the skipped record
}

// Version 1 records are four bytes, shape and gump, and leave the font at -1; version 2 adds two
// bytes for the font. Only the second read is a patch, so only it sets the patched bit.
TEST(ShapeinfBinaryTables, ContainerTableVersions) {
	Shape_info_map info;
	const std::vector<uint8_t> v1 = binary_table({{0x20, 0x00, 0x0A, 0x00}}, 1);
	read_table<Shape_info_readers::Container_table>(info, v1, false, serpent_isle, 4096, true);
	EXPECT_EQ(info[0x20].get_gump_shape(), 10);
	EXPECT_EQ(info[0x20].get_gump_font(), -1);
	const std::vector<uint8_t> v2 = binary_table({{0x20, 0x00, 0x0B, 0x00, 0x03, 0x00}}, 2);
	read_table<Shape_info_readers::Container_table>(info, v2, true, serpent_isle, 4096, true);
	EXPECT_EQ(info[0x20].get_gump_shape(), 11);
	EXPECT_EQ(info[0x20].get_gump_font(), 3);
	EXPECT_EQ(info[0x20].get_patched_fields(), uint32_t{Shape_info::Gump_patched});
}

// The same byte can mean different spots in the two games: 0x58 is 6 in one and 2 in the other.
// 255 stands for no spot, as with 0xC0 in both games. The spell mark is the low bit, set only in
// 0x31, and does not affect the spots.
TEST(ShapeinfBinaryTables, ReadyTypeTranslation) {
	struct Case {
		uint8_t stored;
		int game;
		int spot, alt1, alt2;
		bool spell;
	};
	const Case cases[] = {
			{0x58, black_gate, 6, 255, 255, false},   {0x58, serpent_isle, 2, 255, 255, false},
			{0x98, black_gate, 12, 255, 255, false},  {0x98, serpent_isle, 255, 255, 255, false},
			{0xC0, black_gate, 255, 255, 255, false}, {0xC0, serpent_isle, 255, 255, 255, false},
			{0x31, black_gate, 4, 7, 255, true},      {0x08, black_gate, 3, 8, 2, false},
			{0x68, black_gate, 15, 255, 255, false},  {0x48, black_gate, 0, 255, 255, false},
			{0x90, serpent_isle, 22, 255, 255, false}, {0x40, serpent_isle, 4, 7, 255, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "byte " << int(c.stored) << " game " << c.game);
		Shape_info_map info;
		read_table<Shape_info_readers::Ready_table>(info, binary_table({binary_record(1, 9, {{2, c.stored}})}), true,
		                                            c.game);
		EXPECT_EQ(info[1].get_ready_type(), c.spot);
		EXPECT_EQ(info[1].get_alt_ready1(), c.alt1);
		EXPECT_EQ(info[1].get_alt_ready2(), c.alt2);
		EXPECT_EQ(info[1].is_spell(), c.spell);
		EXPECT_EQ(info[1].get_patched_fields(), uint32_t{Shape_info::Ready_type_patched});
	}
}

// The cut leaves 7 of 9 bytes, so the type byte 0x08 is still present and would give spot 3 if it
// were used. The incomplete record must leave both the earlier type 6 and the patched fields
// untouched.
TEST(ShapeinfBinaryTables, CutReadyRecordChangesNothing) {
	Shape_info_map info;
	read_table<Shape_info_readers::Ready_table>(info, binary_table({binary_record(1, 9, {{2, 0x58}})}), false,
	                                            black_gate);
	ASSERT_EQ(info[1].get_ready_type(), 6);
	auto cut = binary_table({binary_record(1, 9, {{2, 0x08}})});
	cut.resize(cut.size() - 2);
	read_table<Shape_info_readers::Ready_table>(info, cut, true, black_gate);
	EXPECT_EQ(info[1].get_ready_type(), 6);
	EXPECT_EQ(info[1].get_patched_fields(), 0u);
}

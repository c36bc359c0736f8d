/*
 * Checks the byte form of an NPC record in both directions. Many tests fill in an Npc_fixture,
 * turn it into bytes and pass them to the read helper, then look at the actor that comes back;
 * others change a live actor, write it out and check bytes at fixed offsets. The round-trip test
 * joins the two paths and compares the output with the input. Reading also depends on process-wide
 * state, the first-load switch and the character creation choices, so the test class resets both
 * around a test. Where the Avatar's in-use word matters, its record has to be read first.
 */
#include "actors/main_actor.h"
#include "actors/npc_actor.h"
#include "actors/npc_record.h"
#include "actors/npc_timers.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gamemgr/new_avatar.h"
#include "support/actor_fixtures.h"
#include "support/npc_file_fixtures.h"
#include "usecode/usecode_script.h"
#include "world/world_map.h"

#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ws = test_support::world_shape;
using test_support::Actor_world;
using test_support::Bytes;
using test_support::Npc_fixture;

namespace {

// The stream's text is copied element by element into Bytes, so the tests can index the record by
// offset and compare a byte with values such as 0x80 or 255.
Bytes write_record(Actor& actor) {
	std::ostringstream stream;
	OStreamDataSource out(&stream);
	actor.write_npc_record(out);
	const std::string s = stream.str();
	return Bytes(s.begin(), s.end());
}

// A record whose every field comes back as it was written: in-range values,
// byte 24 equal to the alignment, flag words that agree with the packed
// flag bits.
Npc_fixture plain_npc(int num, int x, int y) {
	Npc_fixture f = test_support::npc_fixture(num, x, y);
	f.frame = 16;
	f.lift = 2;
	f.name = "Spark";
	f.health = 20;
	f.strength = 21;
	f.dexterity = 15;
	f.intelligence = 12;
	f.combat = 14;
	// Bits 3 and 4 of the status word hold the alignment. The 2 here has to match f.alignment
	// below, or the actor reads back with differing effective and saved alignments, as the charmed
	// case shows.
	f.status = 2u << 3;
	f.alignment = 2;
	// Reads back as magic 8: the 0x80 is not part of the value.
	f.magic = 0x80 | 8;
	f.mana = 5;
	f.temperature = 7;
	// The 3 stored from bit 3 upwards reads back as the NPC id, which leaves the low three bits
	// free for the flag case to set.
	f.byte28 = 3u << 3;
	f.experience = 350;
	f.training = 4;
	// Comes back as -1, because the 16 bits are read as a signed number.
	f.oppressor = 0xffff;
	f.schedule_type = 14;
	f.attack = 3 | 0x10 | 0x20;
	f.schedule_x = 100;
	f.schedule_y = 200;
	f.schedule_z = 1;
	f.type_flags = 1u << 9;
	f.next_schedule = 255;
	f.food = 20;
	f.skin = 1;
	return f;
}

// Gives the tests a world, a way to read records and a list that keeps the actors alive. The game
// is a constructor argument so that a derived class can run the same helpers under other rules.
class NpcRecord : public testing::Test {
protected:
	// The first-load switch and the new-avatar choices live outside the fixture, so a test must
	// not start with what an earlier one left there. With -1 as the chosen skin, the Avatar's skin
	// comes from the record.
	explicit NpcRecord(int game = BLACK_GATE) : rules(game) {
		npc_first_load = false;
		set_new_avatar("", -1, -1);
	}
	// Resetting here as well covers tests that change these globals and then stop early at a
	// failed ASSERT: the destructor still runs.
	~NpcRecord() override {
		npc_first_load = false;
		set_new_avatar("", -1, -1);
	}

	// Reads one record into a blank actor of type T and returns it. Slot 0 is also made the
	// window's main actor before the read begins. The optional pointers let a test carry the
	// in-use decision from one read to the next and learn how many bytes were taken; without
	// in_use_ignored, a call starts from false and the decision is dropped.
	template <class T = Npc_actor>
	std::shared_ptr<T> read(const Bytes& bytes, int num, bool trust = false, bool* in_use_ignored = nullptr,
	                        size_t* consumed = nullptr) {
		auto actor = Game_object::create<T>("", 0, -1, -1);
		if (num == 0) {
			rules.window().set_main_actor(actor.get());
		}
		// The window was handed a raw pointer, so an owner is kept here until the fixture ends,
		// even when the test discards the returned pointer.
		keep.push_back(actor);
		IBufferDataView view(bytes.data(), bytes.size());
		bool local = false;
		actor->read_npc_record(view, num, trust, in_use_ignored != nullptr ? *in_use_ignored : local);
		if (consumed != nullptr) {
			*consumed = view.get_pos();
		}
		return actor;
	}

	// Must stay declared before keep: members are destroyed in reverse order, so the list lets go
	// of its actors while the world still exists.
	Actor_world rules;
	std::vector<std::shared_ptr<Actor>> keep;
};

// Runs a record through read and write and expects identical bytes. The cases stick to values that
// survive unchanged; those that are clamped or replaced have tests of their own.
TEST_F(NpcRecord, AWrittenRecordReadsBackToTheSameBytes) {
	struct Case {
		const char* what;
		int num;
		Npc_fixture f;
	};
	std::vector<Case> cases;
	cases.push_back({"plain", 5, plain_npc(5, 500, 700)});
	{
		Npc_fixture f = plain_npc(6, 33, 47);
		f.status |= (1u << 7) | (1u << 13) | (1u << 14) | (1u << 6) | (1u << 10);
		f.flags0 = (1u << 1) | (1u << 8) | (1u << 9) | (1u << 18) | (1u << 10) | (1u << 28) | (1u << 30);
		f.byte28 |= 1 | 4;
		f.flags1 = (1u << 2) | (1u << 5) | (1u << 3);
		// The flag shares the byte with the value: 12 | 0x20 is 44, of which the low five bits are
		// still the intelligence of 12.
		f.intelligence |= 0x20;
		f.combat |= 0x80;
		f.strength |= 0x80;
		cases.push_back({"flags in every packed place", 6, f});
	}
	{
		Npc_fixture f = plain_npc(7, 1000, 1200);
		// Carried objects go into free hands and carrying spots as they are
		// read: with these full, the coins stay unreadied.
		for (const int spot : {1, 2, 3, 8, 12, 13}) {
			const Bytes readied = test_support::npc_content(spot, test_support::ireg_plain(0, 0, ws::stone, 0, 0, spot));
			f.contents.insert(f.contents.end(), readied.begin(), readied.end());
		}
		// Spot 255 marks an object that is carried but not readied. It has to follow the readied
		// ones, since the writer lists the spots in ascending order and then the rest; another
		// order here would not come back byte for byte.
		const Bytes carried = test_support::npc_content(255, test_support::ireg_plain(2, 3, ws::coins, 0, 0, 12));
		f.contents.insert(f.contents.end(), carried.begin(), carried.end());
		f.special = test_support::attribute_entry({{"mood", 3}, {"trust", 250}});
		cases.push_back({"contents and named values", 7, f});
	}
	{
		// Slot 5 gets 0x400 + 5 whatever its record says, but slot 300 relies on the stored
		// number. The assigned mark is what makes the untrusted read keep 0x123.
		Npc_fixture f = plain_npc(300, 40, 40);
		f.usecode = 0x123;
		f.usecode_assigned = true;
		cases.push_back({"numbered beyond the usecode range", 300, f});
	}
	{
		Npc_fixture f = plain_npc(8, 40, 40);
		f.usecode_name = "talk_to_spark";
		f.usecode = 0x456;
		cases.push_back({"usecode name", 8, f});
	}
	{
		Npc_fixture f = plain_npc(9, -1, -1);
		f.in_use = false;
		f.lift = 0;  // an actor that is nowhere has no lift
		cases.push_back({"unused, in no chunk", 9, f});
	}
	// Has to be registered before the loop reads the record that refers to it by name; the number
	// is the one that record stores too.
	rules.usecode().names["talk_to_spark"] = 0x456;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		const Bytes bytes = npc_record(c.f);
		size_t consumed = 0;
		auto npc = read(bytes, c.num, false, nullptr, &consumed);
		// The read must end exactly after the contents and the special entries, or a record
		// following it in a file would start at the wrong byte.
		EXPECT_EQ(consumed, bytes.size());
		// Reading leaves the record's place, (100, 200, 1), as the next schedule location. Copying
		// it makes the actor's schedule location agree before the actor is written.
		npc->set_schedule_loc(npc->get_next_schedule_loc());
		// An NPC read asleep lies down; the script that lays it down is not
		// part of its record.
		Usecode_script::clear_all();
		const Bytes written = write_record(*npc);
		EXPECT_EQ(written.size(), bytes.size());
		// Stops at the first differing byte, because one shifted field would make the rest differ
		// too. The shorter length bounds the loop, as a size mismatch above does not end the test.
		for (size_t i = 0; i < std::min(written.size(), bytes.size()); ++i) {
			if (written[i] != bytes[i]) {
				ADD_FAILURE() << "first difference at byte " << i << ": " << int(written[i]) << " for "
				              << int(bytes[i]);
				break;
			}
		}
	}
}

TEST_F(NpcRecord, ReadingTakesEveryField) {
	Npc_fixture f = plain_npc(5, 500, 700);
	f.contents = test_support::npc_content(3, test_support::ireg_plain(0, 0, ws::stone, 0, 0, 0));
	auto npc = read(npc_record(f), 5);
	EXPECT_EQ(npc->get_tile_pos(), Tile_pos(500, 700, 2));
	EXPECT_EQ(npc->get_framenum(), 16);
	EXPECT_EQ(npc->get_npc_num(), 5);
	EXPECT_EQ(npc->get_npc_name(), "Spark");
	EXPECT_EQ(npc->property_value(Actor::strength), 21);
	EXPECT_EQ(npc->property_value(Actor::health), 20);
	EXPECT_EQ(npc->property_value(Actor::magic), 8);
	EXPECT_EQ(npc->property_value(Actor::mana), 5);
	EXPECT_EQ(npc->property_value(Actor::exp), 350);
	EXPECT_EQ(npc->property_value(Actor::training), 4);
	EXPECT_EQ(npc->property_value(Actor::food_level), 20);
	EXPECT_EQ(npc->get_temperature(), 7);
	EXPECT_EQ(npc->get_npc_id(), 3);
	EXPECT_EQ(npc->get_alignment(), 2);
	EXPECT_EQ(npc->get_oppressor(), -1);
	EXPECT_EQ(npc->get_schedule_type(), 14);
	EXPECT_EQ(npc->get_attack_mode(), 3);
	EXPECT_TRUE(npc->get_halo());
	EXPECT_EQ(npc->get_next_schedule_loc(), Tile_pos(100, 200, 1));
	EXPECT_TRUE(npc->get_type_flag(Actor::tf_sex));
	EXPECT_EQ(npc->get_skin_color(), 1);
	// 1024 + 5: a low slot number gives the function, not the number stored in the record.
	EXPECT_EQ(npc->get_usecode_id(), 1029);
	ASSERT_NE(npc->object_in_spot(3), nullptr);
	EXPECT_EQ(npc->object_in_spot(3)->get_shapenum(), ws::stone);
}

TEST_F(NpcRecord, SomeFieldsComeBackChanged) {
	// The Avatar and party members come back friendly.
	{
		Npc_fixture f = plain_npc(0, 100, 100);
		f.skin_valid = false;
		auto avatar = read<Main_actor>(npc_record(f), 0);
		EXPECT_EQ(avatar->get_alignment(), Actor::friendly);
		Npc_fixture m = plain_npc(4, 101, 100);
		m.status |= 1u << 11;
		auto member = read(npc_record(m), 4);
		EXPECT_EQ(member->get_alignment(), Actor::friendly);
	}
	// A charmed actor's saved alignment is byte 24, its effective one.
	{
		Npc_fixture f = plain_npc(5, 100, 100);
		// Charmed by bit 8, with alignment 1 in bits 3 and 4. Byte 24 holds 2, so the two
		// alignments can be told apart after the read.
		f.status = (1u << 8) | (1u << 3);
		f.alignment = 2;
		auto npc = read(npc_record(f), 5);
		EXPECT_TRUE(npc->get_flag(Ireg_game_object::charmed));
		EXPECT_EQ(npc->get_alignment(), 1);
		EXPECT_EQ(npc->get_saved_alignment(), 2);
		EXPECT_TRUE(npc->get_timers().flag_timer_running(Ireg_game_object::charmed));
	}
	// No skin (-1) is written as its low byte and read back as 255.
	{
		auto npc = Game_object::create<Npc_actor>("Dupre", ws::person, 12, -1);
		keep.push_back(npc);
		npc->move(200, 200, 0);
		auto back = read(write_record(*npc), 12);
		EXPECT_EQ(back->get_skin_color(), 255);
		EXPECT_EQ(back->get_npc_name(), "Dupre");
	}
}

TEST_F(NpcRecord, AnActorWithoutContentsWritesNoContentsList) {
	auto npc = Game_object::create<Npc_actor>("", ws::person, 3, -1);
	keep.push_back(npc);
	npc->move(300, 300, 0);
	const Bytes bytes = write_record(*npc);
	// The fixed part plus the two-byte end mark leaves no room even for the single byte that
	// closes a contents list. It is an ASSERT because the checks below index into the record.
	ASSERT_EQ(bytes.size(), Npc_record::fixed_size + 2);
	EXPECT_EQ(bytes[4] & 1, 0);
	EXPECT_EQ(bytes[4] & 0x12, 0x12);
	// Then only the end mark of the special entries.
	EXPECT_EQ(bytes[bytes.size() - 2], 255);
	EXPECT_EQ(bytes.back(), 2);
	// The name of a nameless actor is its shape's.
	EXPECT_EQ(std::string(bytes.begin() + 101, bytes.begin() + 101 + 16).c_str(), npc->get_name());
}

// Builds the expected list of spots and qualities from the live actor, then decodes the contents
// list from the written bytes and compares the two, order included.
TEST_F(NpcRecord, AReadiedObjectIsWrittenOnceWithItsSpot) {
	rules.readies(test_support::gear::sword, 3);
	auto npc = rules.npc(300, 300);
	auto sword = rules.item(test_support::gear::sword);
	ASSERT_TRUE(npc->add_readied(sword.get(), Actor::lhand));
	std::vector<Game_object_shared> coins;
	// Qualities 5 to 10 tell the coins apart. Adding may ready some of them in free spots, so six
	// are used to leave at least one that is merely carried, which the ASSERT_LT below confirms.
	for (int i = 0; i < 6; ++i) {
		coins.push_back(rules.item(ws::coins, 0, 5 + i));
		ASSERT_TRUE(npc->add(coins.back().get(), true));
	}
	// What the list must say: the spots in order, then the rest.
	std::vector<std::pair<int, int>> expected;
	for (int spot = 0; spot < Actor::num_spots; ++spot) {
		if (const Game_object* obj = npc->object_in_spot(spot)) {
			expected.emplace_back(spot, obj->get_quality());
		}
	}
	size_t readied = expected.size();
	Game_object* first = npc->get_first_content();
	Game_object* obj = first;
	// The contents may form a ring, so the walk ends on returning to the first object as well as
	// on null. The successful adds above ensure there is a first object.
	do {
		if (npc->spot_of(obj) < 0) {
			expected.emplace_back(255, obj->get_quality());
		}
		obj = obj->get_next();
	} while (obj != nullptr && obj != first);
	ASSERT_LT(readied, expected.size());
	// The sword and six coins: no object was lost or listed twice, and the coins were not merged
	// into one pile.
	ASSERT_EQ(expected.size(), 7u);

	const Bytes bytes = write_record(*npc);
	ASSERT_EQ(bytes[4] & 1, 1);
	std::vector<std::pair<int, int>> written;
	size_t pos = Npc_record::fixed_size;
	// An entry is the byte 2, the spot as two bytes with the low one first, a length byte and the
	// object's own record. With a 10-byte record the next entry starts 14 bytes on. The byte 1
	// ends the list.
	while (pos + 3 < bytes.size() && bytes[pos] == 2) {
		const int spot = bytes[pos + 1] | (bytes[pos + 2] << 8);
		const size_t length = bytes[pos + 3];
		ASSERT_LT(pos + 4 + length, bytes.size());
		// The quality is the record's byte 5 (of its 10) for a plain object.
		written.emplace_back(spot, bytes[pos + 4 + 5]);
		pos += 4 + length;
	}
	EXPECT_EQ(written, expected);
	EXPECT_EQ(bytes[pos], 1);
}

// Fills fields with values that a first-load read must ignore or interpret differently: map 3
// becomes 0, food 2 becomes 18, and the stored shape, skin, low flags and alternate number are not
// taken over.
TEST_F(NpcRecord, FirstLoadRecordsKeepOnlyWhatTheInitialDataMeans) {
	npc_first_load = true;
	Npc_fixture f = plain_npc(5, 600, 600);
	f.map = 3;
	f.alt_npc = 77;
	f.food = 2;
	f.type_flags = 0;  // bit 9 clear: the actor turns female
	f.magic = 0;
	f.temperature = 0xa0 | 3;  // byte 27: 5 from its top bits
	f.byte28 = 0x40 | 1;       // byte 28: 2 from its top bits, flag 28
	f.mana = 9;
	f.usecode_assigned = true;
	f.shape64 = 99;
	f.flags0 = 0xffff;
	f.skin = 3;
	// The record stops without special entries or an end mark, and a first-load read has to accept
	// that.
	f.special_follow = false;
	f.end_mark = false;
	auto npc = read(npc_record(f), 5);
	EXPECT_EQ(npc->map_number(), 0);
	EXPECT_EQ(npc->property_value(Actor::food_level), 18);
	EXPECT_EQ(npc->get_alt_npc_num(), 5);
	EXPECT_EQ(npc->get_type_flags(), 0x20u | (1u << Actor::tf_sex));
	EXPECT_FALSE(npc->is_usecode_assigned());
	EXPECT_EQ(npc->get_shapenum(), ws::person);
	EXPECT_EQ(npc->get_flags_low() & 0xffff, 0u);
	EXPECT_EQ(npc->get_skin_color(), -1);
	// The top three bits of the two packed bytes form one number: 0xa3 gives 5 and 0x41 gives 2,
	// so 5 * 8 + 2 = 42.
	EXPECT_EQ(npc->get_temperature(), 5 * 8 + 2);
	EXPECT_EQ(npc->property_value(Actor::magic), 0);
	EXPECT_EQ(npc->get_npc_id(), 3);  // byte 26's low bits: 0xa3 & 31
	EXPECT_TRUE(npc->get_flag(28));
}

// For the Avatar the low five bits of the packed bytes are magic and mana, where another NPC has
// its id in the first of them. Mana is limited to the magic, so the stored 20 becomes 12, and the
// id stays 0.
TEST_F(NpcRecord, PackedMagicBytesOfTheAvatar) {
	Npc_fixture f = plain_npc(0, 100, 100);
	f.magic = 0;
	f.mana = 0;
	f.temperature = 0x20 | 12;  // magic 12
	f.byte28 = 0x60 | 20;       // mana 20, more than the magic
	auto avatar = read<Main_actor>(npc_record(f), 0);
	EXPECT_EQ(avatar->property_value(Actor::magic), 12);
	EXPECT_EQ(avatar->property_value(Actor::mana), 12);
	EXPECT_EQ(avatar->get_temperature(), 1 * 8 + 3);
	EXPECT_EQ(avatar->get_npc_id(), 0);
	EXPECT_TRUE(avatar->get_flag(28));
}

TEST_F(NpcRecord, TheAvatarsStrengthByteHoldsItsSkinInBlackGate) {
	Npc_fixture f = plain_npc(0, 100, 100);
	f.skin_valid = false;
	// 0xc5 splits into 5 in the low six bits and 3 in the top two. The skin is stored plus one, so
	// the 3 means skin 2.
	f.strength = 0xc5;
	auto avatar = read<Main_actor>(npc_record(f), 0);
	EXPECT_EQ(avatar->property_value(Actor::strength), 5);
	EXPECT_EQ(avatar->get_skin_color(), 2);
	set_new_avatar("", -1, 1);
	auto chosen = read<Main_actor>(npc_record(f), 0);
	EXPECT_EQ(chosen->get_skin_color(), 1);
	// Another NPC has no skin from its strength byte.
	auto other = read(npc_record(f), 3);
	EXPECT_EQ(other->property_value(Actor::strength), 5);
	EXPECT_EQ(other->get_skin_color(), -1);
}

TEST_F(NpcRecord, TheStrengthFieldIsCutToItsSixBits) {
	auto npc = rules.npc(100, 100);
	npc->set_npc_num(0);
	npc->set_skin_color(1);
	npc->set_property_value(Actor::strength, 70);
	const Bytes bytes = write_record(*npc);
	// 70 is clamped to 63; masking would have given 6. Skin 1 is stored as 2 in the top two bits,
	// making the byte 191.
	EXPECT_EQ(bytes[18], 63 | (2 << 6));
}

class NpcRecordSerpentIsle : public NpcRecord {
protected:
	NpcRecordSerpentIsle() : NpcRecord(SERPENT_ISLE) {}
};

TEST_F(NpcRecordSerpentIsle, TheStrengthByteHasFiveBitsAndFlag37) {
	Npc_fixture f = plain_npc(0, 100, 100);
	f.skin_valid = false;
	// 0xe9: flag 37 in bit 7, the skin in bits 5 and 6, the strength in the low five. Unlike in
	// Black Gate, the skin is stored as it is, so 3 reads back as 3.
	f.strength = 0x80 | (3 << 5) | 9;
	auto avatar = read<Main_actor>(npc_record(f), 0);
	EXPECT_EQ(avatar->property_value(Actor::strength), 9);
	EXPECT_EQ(avatar->get_skin_color(), 3);
	EXPECT_TRUE(avatar->get_flag(37));
	// A chosen skin beyond 0-2 does not count here.
	set_new_avatar("", -1, 5);
	EXPECT_EQ(read<Main_actor>(npc_record(f), 0)->get_skin_color(), 3);
	set_new_avatar("", -1, 2);
	EXPECT_EQ(read<Main_actor>(npc_record(f), 0)->get_skin_color(), 2);

	auto npc = rules.npc(100, 100);
	npc->set_property_value(Actor::strength, 40);
	npc->set_flag(37);
	// 40 is clamped to 31, the most five bits can hold, so it does not spill into the skin bits;
	// the flag adds 0x80.
	EXPECT_EQ(write_record(*npc)[18], 0x80 | 31);
}

TEST_F(NpcRecord, APolymorphedNpcComesBackInBothShapes) {
	auto npc = Game_object::create<Npc_actor>("Frog", ws::person, 11, -1);
	keep.push_back(npc);
	npc->move(150, 150, 0);
	npc->polymorph_to(ws::monster);
	ASSERT_TRUE(npc->get_flag(Actor::polymorph));
	const Bytes bytes = write_record(*npc);
	// The record's main shape field, ten bits over bytes 2 and 3, keeps the actor's own shape
	// during a polymorph. The assumed shape appears in bytes 66 and 67 alone, which is how the
	// reader can restore both.
	EXPECT_EQ(bytes[2] | ((bytes[3] & 3) << 8), ws::person);
	EXPECT_EQ(bytes[64] | (bytes[65] << 8), ws::person);
	EXPECT_EQ(bytes[66] | (bytes[67] << 8), ws::monster);
	auto back = read(bytes, 11);
	EXPECT_TRUE(back->get_flag(Actor::polymorph));
	EXPECT_EQ(back->get_shapenum(), ws::monster);
	EXPECT_EQ(back->get_saved_shape(), ws::person);

	// When the second shape is the own one the polymorph is dropped.
	Bytes same = bytes;
	same[66] = same[64];
	same[67] = same[65];
	auto plain = read(same, 11);
	EXPECT_FALSE(plain->get_flag(Actor::polymorph));
	EXPECT_EQ(plain->get_shapenum(), ws::person);
}

TEST_F(NpcRecord, TheUsecodeFunctionBySlotTrustAndAssignment) {
	struct Case {
		int num;
		int stored;
		bool trust;
		bool assigned;
		int expected;
	};
	// Slot 10 gets 1024 + 10 = 1034 regardless of the record. Slot 300 keeps the stored number if
	// the source is trusted, the number is marked assigned, or it equals 1024 + 300 = 1324. With
	// slot -1, 0xfff counts as no function even when assigned. An expected -1 stands for falling
	// back to the base class's answer.
	const Case cases[] = {
	    {10, 0x777, false, false, 1034}, {10, 0x777, true, true, 1034}, {300, 0x777, true, false, 0x777},
	    {300, 0x777, false, true, 0x777}, {300, 1324, false, false, 1324}, {300, 0x777, false, false, -1},
	    {-1, 0xfff, false, false, -1},    {-1, 0xfff, false, true, -1},    {-1, 0x321, false, true, 0x321},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.num << " " << c.stored << " " << c.trust << c.assigned);
		Npc_fixture f = plain_npc(0, 100, 100);
		f.usecode = c.stored;
		f.usecode_assigned = c.assigned;
		auto npc = read(npc_record(f), c.num, c.trust);
		// The qualified call skips the actor's own override and asks the base class directly for
		// the fallback.
		EXPECT_EQ(npc->get_usecode_id(), c.expected == -1 ? npc->Game_object::get_usecode_id() : c.expected);
		EXPECT_EQ(npc->is_usecode_assigned(), c.assigned);
	}
}

// The Avatar's record is read first and sets the shared flag. If even the Avatar is marked unused,
// the in-use words of that file mean nothing, and NPC 5 is placed in the world despite its own
// mark.
TEST_F(NpcRecord, TheInUseWordOfTheAvatarDecidesForTheFile) {
	Npc_fixture avatar = plain_npc(0, 100, 100);
	Npc_fixture npc = plain_npc(5, 120, 100);
	npc.in_use = false;
	{
		bool ignored = false;
		read<Main_actor>(npc_record(avatar), 0, false, &ignored);
		EXPECT_FALSE(ignored);
		auto out = read(npc_record(npc), 5, false, &ignored);
		EXPECT_TRUE(out->is_unused());
		EXPECT_EQ(out->get_chunk(), nullptr);
	}
	avatar.in_use = false;
	{
		bool ignored = false;
		read<Main_actor>(npc_record(avatar), 0, false, &ignored);
		EXPECT_TRUE(ignored);
		auto out = read(npc_record(npc), 5, false, &ignored);
		EXPECT_FALSE(out->is_unused());
		EXPECT_NE(out->get_chunk(), nullptr);
	}
}

TEST_F(NpcRecord, HealthBelowAThirdOfStrengthIsDeath) {
	struct Case {
		int num;
		int health;
		bool dead;
	};
	// With strength 12 the limit is -4: health -4 still lives and -5 is dead. Slots 0 and -1 are
	// exempt, even at -20.
	for (const Case& c : {Case{5, -5, true}, Case{5, -4, false}, Case{0, -20, false}, Case{-1, -20, false}}) {
		SCOPED_TRACE(testing::Message() << c.num << " " << c.health);
		Npc_fixture f = plain_npc(5, 100, 100);
		f.strength = 12;
		f.health = c.health;
		const std::shared_ptr<Actor> npc =
		    c.num == 0 ? std::shared_ptr<Actor>(read<Main_actor>(npc_record(f), 0)) : read(npc_record(f), c.num);
		EXPECT_EQ(npc->get_flag(Ireg_game_object::dead), c.dead);
		// A dead NPC is left out of the world, while the living ones are placed in a chunk.
		EXPECT_EQ(npc->get_chunk() == nullptr, c.dead);
	}
}

// Six states are set across three different words, the status, the first flag word and the type
// flags, and each must start its timer during the read.
TEST_F(NpcRecord, TimedFlagsStartTheirTimers) {
	Npc_fixture f = plain_npc(5, 100, 100);
	f.status = (1u << 7) | (1u << 13) | (1u << 14);
	f.flags0 = 1u | (1u << 12);
	f.type_flags = 1u << Actor::tf_bleeding;
	auto npc = read(npc_record(f), 5);
	const Npc_timer_set& timers = npc->get_timers();
	EXPECT_TRUE(timers.sleep_running());
	EXPECT_TRUE(timers.poison_running());
	EXPECT_TRUE(timers.protection_running());
	EXPECT_TRUE(timers.invisibility_running());
	EXPECT_TRUE(timers.flag_timer_running(12));
	EXPECT_TRUE(timers.bleeding_running());
}

TEST_F(NpcRecord, TheCharacterCreationChoicesGoToTheAvatar) {
	set_new_avatar("Ada", 1, -1);
	Npc_fixture f = plain_npc(0, 100, 100);
	// With the record's own bit clear, the flag seen on the Avatar can come only from the creation
	// choice.
	f.type_flags = 0;
	auto avatar = read<Main_actor>(npc_record(f), 0);
	EXPECT_EQ(avatar->get_npc_name(), "Ada");
	EXPECT_TRUE(avatar->get_type_flag(Actor::tf_sex));
	// Not for anyone else.
	auto npc = read(npc_record(f), 2);
	EXPECT_EQ(npc->get_npc_name(), "Spark");
	EXPECT_FALSE(npc->get_type_flag(Actor::tf_sex));
}

TEST_F(NpcRecord, APositionOutsideTheWorldLeavesTheActorOutButReadsTheRecord) {
	Npc_fixture f = plain_npc(5, -1, -1);
	f.contents = test_support::npc_content(255, test_support::ireg_plain(1, 1, ws::stone, 0, 0, 0));
	Bytes bytes = npc_record(f);
	bytes[6] = 200;  // a superchunk beyond the 144
	size_t consumed = 0;
	auto npc = read(bytes, 5, false, nullptr, &consumed);
	// The contents are still read to the end although the actor has no place, so a following
	// record would not be misread.
	EXPECT_EQ(consumed, bytes.size());
	EXPECT_EQ(npc->get_chunk(), nullptr);
	EXPECT_NE(npc->get_first_content(), nullptr);
}

// ---- Values the fields cannot hold, and hostile records ----

TEST_F(NpcRecord, TheWriterClampsEveryValueToItsField) {
	// Clamping and masking give different bytes for these values: 300 cut to eight bits would be
	// 44, not 255, and -300 would be -44, not -128. An intelligence of 90 would also set a bit
	// above its five-bit field.
	auto npc = rules.npc(100, 100);
	npc->set_npc_num(7);
	struct Setting {
		int property;
		int value;
	};
	for (const Setting& s : {Setting{Actor::strength, 200}, Setting{Actor::dexterity, 300},
	                         Setting{Actor::intelligence, 90}, Setting{Actor::health, -300},
	                         Setting{Actor::mana, -4}, Setting{Actor::training, 255}}) {
		npc->set_property_value(s.property, s.value);
	}
	const Bytes bytes = write_record(*npc);
	EXPECT_EQ(bytes[18], 63);
	EXPECT_EQ(bytes[19], 255);
	EXPECT_EQ(bytes[20], 31);  // no flag bits from the overflow
	EXPECT_EQ(bytes[10], 0x80);
	EXPECT_EQ(bytes[26], 0);
	npc->set_property_value(Actor::health, 400);
	EXPECT_EQ(write_record(*npc)[10], 127);
}

TEST_F(NpcRecord, AUsecodeNameTooLongForItsByteIsNotStored) {
	auto npc = rules.npc(100, 100);
	npc->set_npc_num(300);
	// 255 is the longest length one byte can hold; 256 would wrap to 0. In byte 4, 0x08 marks a
	// stored name and 0x04 a bare number, which the writer falls back to for the longer name.
	const std::string longest(255, 'n');
	npc->set_usecode_function(0x234, longest);
	Bytes bytes = write_record(*npc);
	EXPECT_EQ(bytes[4] & 0x0c, 0x08);
	EXPECT_EQ(bytes[78], 255);
	npc->set_usecode_function(0x234, std::string(256, 'n'));
	bytes = write_record(*npc);
	EXPECT_EQ(bytes[4] & 0x0c, 0x04);
	EXPECT_EQ(bytes[8] | ((bytes[9] & 0x0f) << 8), 0x234);
	// Slot 300 is read untrusted and 0x234 is not 1324, so the number survives only because it was
	// written as assigned.
	auto back = read(bytes, 300);
	EXPECT_EQ(back->get_usecode_id(), 0x234);
}

TEST_F(NpcRecord, ATruncatedRecordIsRefusedBeforeAnythingIsRead) {
	Npc_fixture f = plain_npc(5, 100, 100);
	f.usecode_name = "talk";
	const Bytes whole = npc_record(f);
	// Cuts at nothing, inside the fixed part, one byte short of its end, and two bytes past it,
	// which is too few for the four-letter name.
	for (const size_t cut : {size_t{0}, size_t{50}, Npc_record::fixed_size - 1, Npc_record::fixed_size + 2}) {
		SCOPED_TRACE(cut);
		const Bytes bytes(whole.begin(), whole.begin() + static_cast<long>(cut));
		// Created here instead of through read, so that the actor can still be examined after the
		// throw. Its number must still be -1, not the 5 passed in, showing that the length is
		// checked before fields are set.
		auto npc = Game_object::create<Npc_actor>("", 0, -1, -1);
		IBufferDataView view(bytes.data(), bytes.size());
		bool ignored = false;
		EXPECT_THROW(npc->read_npc_record(view, 5, false, ignored), file_read_exception);
		EXPECT_EQ(npc->get_chunk(), nullptr);
		EXPECT_EQ(npc->get_npc_num(), -1);
	}
}

} // namespace

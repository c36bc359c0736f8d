// The byte records of Friend Mode payloads, against bytes written by hand:
// values, the overrun marker, object references, tile records, world-sync
// objects with their nesting and journal notes.
#include "app/byte_records.h"

#include "actors/monster_actor.h"
#include "gumps/notebook_gump.h"
#include "objs/ireg_game_object.h"
#include "support/actor_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ws = test_support::world_shape;
using test_support::Actor_world;
using Bytes = std::vector<uint8_t>;

namespace {
// One nested record of the form without position: shape, frame, quality,
// flags and the count of what it holds.
Bytes sync_bytes(int shape, int frame, int quality, int flags, int count) {
	// Seven bytes, with shape and count split low byte first and the rest cut to one byte each.
	// Shape 800 is 0x320 and gives 0x20, 0x03; a count of 65535 gives 0xff, 0xff.
	return {static_cast<uint8_t>(shape & 0xff), static_cast<uint8_t>(shape >> 8), static_cast<uint8_t>(frame),
	        static_cast<uint8_t>(quality), static_cast<uint8_t>(flags), static_cast<uint8_t>(count & 0xff),
	        static_cast<uint8_t>(count >> 8)};
}

// A chain of records, each holding the next; levels in all.
Bytes nested_chain(int levels, bool top_with_position) {
	Bytes all;
	for (int level = 0; level < levels; ++level) {
		// Each level but the last claims one object, and the last claims none, which ends the
		// nesting. With nine levels, 0 to 7 have count 1 and level 8 has count 0.
		const int count = level + 1 < levels ? 1 : 0;
		Bytes one = sync_bytes(300 + level, level, 10 + level, level & 3, count);
		// Only the outermost record can carry a position. Tile x, tile y and lift go in after the
		// two shape bytes and the frame, so quality, flags and count move back and the record
		// grows from seven bytes to ten.
		if (level == 0 && top_with_position) {
			one.insert(one.begin() + 3, {4, 5, 6});
		}
		all.insert(all.end(), one.begin(), one.end());
	}
	return all;
}

// Follows the first object held at each step and counts the steps below the top, so a record that
// holds nothing gives 0 and nine nested levels give 8. Other objects on the way are not looked at,
// which is enough for a chain.
int depth_of(const Sync_object_record& record) {
	int depth = 0;
	for (const Sync_object_record* r = &record; !r->contents.empty(); r = &r->contents.front()) {
		++depth;
	}
	return depth;
}
} // namespace

TEST(ByteRecords, BuildersWriteLittleEndianBytes) {
	Bytes record;
	push_byte(record, 0xab);
	push_u16le(record, 0x12345);  // only the low 16 bits
	push_u16le(record, -1);
	const uint8_t more[] = {7, 8, 9};
	// The end pointer is exclusive, so more + 2 takes 7 and 8 and leaves the 9 for the next call.
	insert_bytes(record, 1, more, more + 2);
	insert_bytes(record, 999, more + 2, more + 3);  // past the end: appended
	EXPECT_EQ(record, (Bytes{0xab, 7, 8, 0x45, 0x23, 0xff, 0xff, 9}));
	const Bytes copy = make_byte_vector(record.data(), 3);
	EXPECT_EQ(copy, (Bytes{0xab, 7, 8}));
	// Starts out longer than the copy, so the comparison also shows that the old tail 4, 5 is gone
	// and not just overwritten at the front.
	Bytes target{1, 2, 3, 4, 5};
	assign_bytes(target, copy);
	EXPECT_EQ(target, copy);
}

TEST(ByteRecords, ReadersStopAtTheEndWithTheOverrunMarker) {
	const Bytes payload{0x34, 0x12, 0x78};
	uint64_t pos = 0;
	EXPECT_EQ(read_u16le(payload.data(), payload.size(), pos), 0x1234);
	EXPECT_EQ(pos, 2u);
	EXPECT_FALSE(read_past_end(pos, payload.size()));
	// One byte is left where two are needed. The result is 0 and not the partial 0x78, and the
	// position becomes 4 for a size of 3. A position equal to the size would mean a complete read,
	// so the marker has to lie one beyond it.
	EXPECT_EQ(read_u16le(payload.data(), payload.size(), pos), 0);
	EXPECT_EQ(pos, payload.size() + 1);
	EXPECT_TRUE(read_past_end(pos, payload.size()));
	// Once past the end, every later read stays there and reads nothing.
	EXPECT_EQ(read_u16le(payload.data(), payload.size(), pos), 0);
	EXPECT_EQ(read_object_ref5(payload.data(), payload.size(), pos), nullptr);
	EXPECT_EQ(pos, payload.size() + 1);

	struct Tile_case {
		Bytes bytes;
		Tile_pos expected;
		uint64_t pos_after;  // size + 1: the overrun marker
	};
	// A missing lift is no overrun, but a missing half of x or y is. The second and third rows
	// both end at 4: for four bytes that is the plain end, for three bytes it is size + 1.
	// Coordinates read before the overrun are kept, as 0x110 in the third row shows.
	const Tile_case tiles[] = {
	    {{0x10, 0x01, 0x20, 0x02, 7}, Tile_pos(0x110, 0x220, 7), 5},
	    {{0x10, 0x01, 0x20, 0x02}, Tile_pos(0x110, 0x220, 0), 4},  // no lift: complete
	    {{0x10, 0x01, 0x20}, Tile_pos(0x110, 0, 0), 4},
	    {{0x10}, Tile_pos(0, 0, 0), 2},
	    {{}, Tile_pos(0, 0, 0), 1},
	};
	for (const Tile_case& c : tiles) {
		SCOPED_TRACE(c.bytes.size());
		uint64_t at = 0;
		EXPECT_EQ(read_tile_pos(c.bytes.data(), c.bytes.size(), at), c.expected);
		EXPECT_EQ(at, c.pos_after);
	}
}

TEST(ByteRecords, ObjectReferencesNameTheAvatarNpcsAndNumberedCreatures) {
	Actor_world world;
	auto avatar = world.make_avatar();
	auto iolo = world.make_npc(1, "Iolo");
	// An ordinary actor given the number 0, to show that the number alone does not make it the
	// Avatar when a reference is written.
	auto nameless = Game_object::create<Actor>(ws::person, 0);
	nameless->set_npc_num(0);
	auto wolf = Game_object::create<Monster_actor>("wolf", ws::monster);
	// Four different bytes, so that a wrong byte order would show in the record.
	wolf->set_creature_number(0x01020304);
	wolf->link_into_list();
	// Linked like the wolf but given no number, so the number is the difference between the two.
	auto stray = Game_object::create<Monster_actor>("stray", ws::monster);
	stray->link_into_list();
	auto stone = world.item(ws::stone);

	struct Case {
		const char* what;
		const Game_object* object;
		Bytes bytes;
		const Game_object* read_back;
	};
	// A reference is a kind byte and a number of four bytes, low byte first: kind 1 for the Avatar
	// and NPCs, 2 for numbered creatures, 0 for nothing. The wolf's 0x01020304 becomes 2, 4, 3, 2,
	// 1. What cannot be named is written as five zeros and reads back as null.
	const Case cases[] = {
	    {"the Avatar", avatar.get(), {1, 0, 0, 0, 0}, avatar.get()},
	    {"an NPC", iolo.get(), {1, 1, 0, 0, 0}, iolo.get()},
	    {"a numbered creature", wolf.get(), {2, 4, 3, 2, 1}, wolf.get()},
	    {"a creature never numbered", stray.get(), {0, 0, 0, 0, 0}, nullptr},
	    {"NPC number 0 that is not the Avatar", nameless.get(), {0, 0, 0, 0, 0}, nullptr},
	    {"no actor", stone.get(), {0, 0, 0, 0, 0}, nullptr},
	    {"nothing", nullptr, {0, 0, 0, 0, 0}, nullptr},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Bytes record;
		push_actor_ref(record, c.object);
		EXPECT_EQ(record, c.bytes);
		uint64_t pos = 0;
		EXPECT_EQ(read_object_ref5(record.data(), record.size(), pos), c.read_back);
		// The null reference takes five bytes too, so whatever follows in a payload stays in its
		// place.
		EXPECT_EQ(pos, 5u);
	}
	struct Read_case {
		const char* what;
		Bytes bytes;
		const Game_object* expected;
	};
	// These have the full length but name nothing that exists. They give null and still use up
	// five bytes, so the position tells them apart from a reference cut short, which leaves the
	// overrun marker.
	const Read_case reads[] = {
	    {"an NPC number without NPC", {1, 77, 0, 0, 0}, nullptr},
	    {"a negative NPC number", {1, 0xff, 0xff, 0xff, 0xff}, nullptr},
	    {"creature number 0", {2, 0, 0, 0, 0}, nullptr},
	    {"a creature no longer alive", {2, 9, 0, 0, 0}, nullptr},
	    {"an unknown kind", {3, 1, 0, 0, 0}, nullptr},
	};
	for (const Read_case& c : reads) {
		SCOPED_TRACE(c.what);
		uint64_t pos = 0;
		EXPECT_EQ(read_object_ref5(c.bytes.data(), c.bytes.size(), pos), c.expected);
		EXPECT_EQ(pos, 5u);
	}
	// The list is reached through the class and not through the world object, so the wolf and the
	// stray are taken out of it here, before later tests run.
	Monster_actor::clear_monster_list();
}

TEST(ByteRecords, SyncObjectsReadWithTheirContentsAndTheirOwnBytes) {
	// A chest at tile (4, 5), lift 6, holding coins and a bag with a key.
	Bytes chest = sync_bytes(800, 1, 2, 3, 2);
	chest.insert(chest.begin() + 3, {4, 5, 6});
	const Bytes coins = sync_bytes(644, 0, 50, 1, 0);
	const Bytes bag = sync_bytes(801, 0, 0, 2, 1);
	const Bytes key = sync_bytes(641, 3, 200, 0, 0);
	Bytes payload = chest;
	// Depth first: the coins, then the bag and at once the key it holds. The chest takes ten bytes
	// and the others seven each, 31 in all.
	for (const Bytes* part : {&coins, &bag, &key}) {
		payload.insert(payload.end(), part->begin(), part->end());
	}
	payload.push_back(0xee);  // the next record's first byte
	uint64_t pos = 0;
	Sync_object_record record;
	ASSERT_TRUE(read_sync_object(payload.data(), payload.size(), pos, true, 0, record));
	EXPECT_EQ(pos, payload.size() - 1);
	EXPECT_EQ(record.shape, 800u);
	EXPECT_EQ(record.frame, 1u);
	EXPECT_EQ(record.tile_x, 4);
	EXPECT_EQ(record.tile_y, 5);
	EXPECT_EQ(record.lift, 6);
	EXPECT_EQ(record.quality, 2u);
	EXPECT_EQ(record.flags, 3u);
	// The raw bytes of a record include those of everything nested in it, but not the 0xee behind
	// it.
	EXPECT_EQ(record.raw, Bytes(payload.begin(), payload.end() - 1));
	ASSERT_EQ(record.contents.size(), 2u);
	EXPECT_EQ(record.contents[0].shape, 644u);
	EXPECT_EQ(record.contents[0].quality, 50u);
	EXPECT_EQ(record.contents[0].raw, coins);
	// Nested records have no position in the payload, so the field stays 0.
	EXPECT_EQ(record.contents[0].tile_x, 0);
	ASSERT_EQ(record.contents[1].contents.size(), 1u);
	EXPECT_EQ(record.contents[1].contents[0].frame, 3u);
	// The bag's own seven bytes and the key's seven: raw spans 14 bytes at this level as well.
	Bytes bag_with_key = bag;
	bag_with_key.insert(bag_with_key.end(), key.begin(), key.end());
	EXPECT_EQ(record.contents[1].raw, bag_with_key);
}

TEST(ByteRecords, ShortOrTooDeepSyncObjectsFail) {
	struct Case {
		const char* what;
		Bytes bytes;
		bool with_position;
		bool read;
		uint64_t pos_after;
	};
	const Bytes with_position = nested_chain(1, true);
	const Bytes without = nested_chain(1, false);
	// A header that is cut short leaves the position at 0. A failure further in leaves it behind
	// the headers already read: ten nested levels stop at 10 + 8 * 7 = 66, before the tenth
	// header, and a false count stops at 7, behind its own.
	const Case cases[] = {
	    {"ten bytes with position", with_position, true, true, 10},
	    {"nine with position", Bytes(with_position.begin(), with_position.end() - 1), true, false, 0},
	    {"seven without", without, false, true, 7},
	    {"six without", Bytes(without.begin(), without.end() - 1), false, false, 0},
	    {"eight levels below the top", nested_chain(9, true), true, true, 10 + 8 * 7},
	    {"nine levels below the top", nested_chain(10, true), true, false, 10 + 8 * 7},
	    {"a count past the payload", sync_bytes(5, 0, 0, 0, 65535), false, false, 7},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		uint64_t pos = 0;
		Sync_object_record record;
		EXPECT_EQ(read_sync_object(c.bytes.data(), c.bytes.size(), pos, c.with_position, 0, record), c.read);
		EXPECT_EQ(pos, c.pos_after);
		if (c.read) {
			EXPECT_EQ(record.raw, c.bytes);
		}
	}
	uint64_t pos = 0;
	Sync_object_record deep;
	// The top and eight levels below it, the deepest chain that is accepted, which ties
	// sync_record_deepest to the limit in the table above.
	const Bytes eight = nested_chain(9, false);
	ASSERT_TRUE(read_sync_object(eight.data(), eight.size(), pos, false, 0, deep));
	EXPECT_EQ(depth_of(deep), sync_record_deepest);
	// A count far past what the payload holds makes no records for it.
	pos = 0;
	Sync_object_record huge;
	const Bytes lying = sync_bytes(5, 0, 0, 0, 65535);
	EXPECT_FALSE(read_sync_object(lying.data(), lying.size(), pos, false, 0, huge));
	EXPECT_TRUE(huge.contents.empty());
}

TEST(ByteRecords, LiveObjectsMatchTheirRecords) {
	Actor_world world;
	auto stone = world.item(ws::stone, 2, 9);
	stone->move(20, 21, 3);
	// A static_cast checks nothing at run time, so this needs world.item to give an
	// Ireg_game_object for the stone.
	auto* movable = static_cast<Ireg_game_object*>(stone.get());
	Sync_object_record record;
	record.shape = static_cast<uint32_t>(ws::stone);
	record.frame = 2;
	record.quality = 9;
	// Taken from the object itself, so the record agrees with the form in which get_tx and get_ty
	// report the place, whatever move was given.
	record.tile_x = stone->get_tx();
	record.tile_y = stone->get_ty();
	record.lift = 3;
	EXPECT_TRUE(matches_sync_record(*stone, record, true));
	movable->set_flag(Ireg_game_object::invisible);  // object flag 0: bit 1
	// The position is left out of this comparison, so only the flags can make it fail.
	EXPECT_FALSE(matches_sync_record(*stone, record, false));
	record.flags = 2;
	EXPECT_TRUE(matches_sync_record(*stone, record, false));
	movable->set_flag(Ireg_game_object::okay_to_take);
	// Bit 1 from before and bit 0 for okay_to_take make 3.
	record.flags = 3;
	EXPECT_TRUE(matches_sync_record(*stone, record, true));
	record.lift = 4;
	// The wrong lift counts only when the position is compared; the next line accepts the same
	// record without it.
	EXPECT_FALSE(matches_sync_record(*stone, record, true));
	EXPECT_TRUE(matches_sync_record(*stone, record, false));
	record.quality = 8;
	EXPECT_FALSE(matches_sync_record(*stone, record, false));
}

TEST(ByteRecords, JournalNotesTravelCutToTheirLimit) {
	Journal_note note;
	note.day = 0x1234;
	note.hour = 13;
	note.minute = 45;
	note.x = 0x0501;
	note.y = 0x0602;
	note.gflag = -1;
	note.text = "Bram";
	Bytes record;
	push_journal_record(record, note);
	// Day, x, y, flag and text length take two bytes each, low byte first, and hour and minute one
	// each: 12 bytes before the text. The flag travels plus one, so -1 becomes 0 and the 41 below
	// becomes 42.
	EXPECT_EQ(record, (Bytes{0x34, 0x12, 13, 45, 0x01, 0x05, 0x02, 0x06, 0, 0, 4, 0, 'B', 'r', 'a', 'm'}));
	note.gflag = 41;
	note.text = std::string(5000, 'n');
	record.clear();
	push_journal_record(record, note);
	ASSERT_EQ(record.size(), 12u + journal_text_limit);
	EXPECT_EQ(record[8], 42);
	// The length field counts the text as cut, not the 5000 characters of the note. 4000 is
	// 0x0fa0, so the bytes are 0xa0 and 0x0f.
	EXPECT_EQ(record[10] | (record[11] << 8), 4000);
}

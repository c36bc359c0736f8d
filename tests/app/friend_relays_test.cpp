// The host's small relays and the guest's appliers, against bytes written
// by hand and a manual clock: the ready state after a second, the NPC table
// in steps of more than 8 tiles, music, creature places, the party records
// of kind 9 at every length, the one-byte flags, moves that keep their
// glide, emote frames and the guest's companion request.
#include "app/friend_relays.h"

#include "actors/monster_actor.h"
#include "app/pointer_cursor.h"
#include "files/ticks.h"
#include "friend/coop_interface.h"
#include "friend/friend_session.h"
#include "friend/player_orders.h"
#include "friend/player_records.h"
#include "game/gamewin.h"
#include "objs/container_game_object.h"
#include "support/actor_fixtures.h"
#include "support/captured_output.h"
#include "usecode/ucmachine.h"

#include "support/friend_wire.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ws = test_support::world_shape;
using test_support::Actor_world;
using Bytes = std::vector<uint8_t>;

namespace {
constexpr int bg_start_flag = 59;

// The Avatar at (100, 100) and NPCs 1 to 3 on the map near it; Black Gate
// with its start flag set, so that the host is ready but for its Avatar.
class FriendRelays : public testing::Test {
protected:
	// The relay state, flags and session reached below are process-wide, so each test begins by
	// putting them back to their defaults. Timed tests measure from the clock value 50000 given
	// here, except the wrap test, which sets its own ticks.
	FriendRelays() : clock(50000) {
		avatar = rules.make_avatar();
		avatar->move(100, 100, 0);
		for (int i = 1; i <= 3; ++i) {
			npcs.push_back(rules.make_npc(i));
			npcs.back()->move(110 + 2 * i, 100, 0);
		}
		// The table is sized before start_flag() writes into it, since index 59 must already
		// exist.
		rules.window().get_usecode()->global_flags().assign(2048, 0);
		start_flag(true);
		friend_relay_state() = Friend_relay_state{};
		coop_flags() = Coop_flags{};
		friend_session().reset();
		// Made after the session reset, so that the link joins the session in the state the test
		// will use.
		link = std::make_unique<test_support::Friend_wire_link>(friend_session(), 0, false);
	}
	// This body runs before the members are destroyed, so the shared lists are emptied while the
	// actors and the world still exist. Player records and the monster list are filled by single
	// tests and would otherwise reach the next one.
	~FriendRelays() override {
		friend_relay_state() = Friend_relay_state{};
		coop_flags() = Coop_flags{};
		friend_session().reset();
		friend_player_records().clear();
		Monster_actor::clear_monster_list();
	}

	void start_flag(bool on) {
		rules.window().get_usecode()->global_flags()[bg_start_flag] = on ? 1 : 0;
	}
	// The blobs of one kind that went out since the last call, oldest first.
	std::vector<Bytes> sent(int kind) {
		std::vector<Bytes> out;
		// Taking by header type drains the waiting blobs of every kind, and those that do not
		// match are dropped. A test that expects two kinds at once can therefore not ask for them
		// one after the other.
		for (const auto& packet : link->take_type(friend_record::blob_header)) {
			if (packet.word2 == kind) {
				out.push_back(packet.payload);
			}
		}
		return out;
	}
	// A link to one peer; the session is in no role, so everything goes there.
	std::unique_ptr<test_support::Friend_wire_link> link;
	// NPC numbers start at 1 and the vector at 0. The number must be 1 to 3, because nothing
	// checks it; the Avatar is not in this vector.
	Actor& npc(int i) { return *npcs[static_cast<size_t>(i - 1)]; }

	Ticks::Manual_clock clock;
	Actor_world rules;
	std::shared_ptr<Actor> avatar;
	std::vector<std::shared_ptr<Actor>> npcs;
};

// One 24-byte record of kind 9.
Bytes party_record(int npc, uint8_t flags, int health, uint8_t food, const std::vector<int>& values,
                   uint32_t experience) {
	// Numbers go low byte first. Health is stored with 128 added, so that slightly negative health
	// stays a positive number: 0 becomes 128, bytes 0x80 0x00, and 25 becomes 153, byte 0x99.
	Bytes r{static_cast<uint8_t>(npc), static_cast<uint8_t>(npc >> 8), flags,
	        static_cast<uint8_t>(health + 128), static_cast<uint8_t>((health + 128) >> 8), food};
	// Seven values are needed for a whole record: 6 bytes before them, 14 here and 4 of experience
	// make 24. A negative value goes out in two's complement, so -4 is 0xfc 0xff.
	for (const int v : values) {
		r.push_back(static_cast<uint8_t>(v));
		r.push_back(static_cast<uint8_t>(v >> 8));
	}
	// Low byte first again: 0x00012345 becomes 0x45 0x23 0x01 0x00.
	for (int shift = 0; shift < 32; shift += 8) {
		r.push_back(static_cast<uint8_t>(experience >> shift));
	}
	return r;
}

// NPC number, state, x, y, lift as kind 38 carries one entry.
Bytes table_entry(int npc, uint8_t state, int x, int y, int lift) {
	// Eight bytes an entry, with the lift in a single byte. Entries follow each other without a
	// count, so a test builds a whole table by joining them.
	return {static_cast<uint8_t>(npc), static_cast<uint8_t>(npc >> 8), state, static_cast<uint8_t>(x),
	        static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(y), static_cast<uint8_t>(y >> 8),
	        static_cast<uint8_t>(lift)};
}
} // namespace

TEST_F(FriendRelays, TheHostIsReadyOnlyAfterASecondOfBeingReady) {
	start_flag(false);
	// Busy as the guests already believe: nothing new unless forced.
	send_host_ready_state(false);
	EXPECT_TRUE(sent(relay_kind::host_ready).empty());
	send_host_ready_state(true);
	// The first byte is 1 for busy. The second follows the Avatar's flag 16, as the later steps
	// show.
	EXPECT_EQ(sent(relay_kind::host_ready), (std::vector<Bytes>{{1, 0}}));

	start_flag(true);
	// The clock still stands at 50000, so the second ends at 51000: nothing may go out at 50999.
	send_host_ready_state(false);
	clock.advance(999);
	send_host_ready_state(false);
	EXPECT_TRUE(sent(relay_kind::host_ready).empty()) << "still busy for the first second";
	clock.advance(1);
	send_host_ready_state(false);
	EXPECT_EQ(sent(relay_kind::host_ready), (std::vector<Bytes>{{0, 0}}));
	// A state the guests already have is not repeated, even though the host is still ready.
	send_host_ready_state(false);
	EXPECT_TRUE(sent(relay_kind::host_ready).empty());

	// Busy goes out at once, and the second starts again after it.
	avatar->set_flag(16);
	send_host_ready_state(false);
	EXPECT_EQ(sent(relay_kind::host_ready), (std::vector<Bytes>{{1, 1}}));
	// Nothing keeps the host busy now, but its second has not passed, so the first byte stays 1.
	// The blob goes out because the second byte changed.
	avatar->clear_flag(16);
	send_host_ready_state(false);
	EXPECT_EQ(sent(relay_kind::host_ready), (std::vector<Bytes>{{1, 0}})) << "flag 16 changed, still busy";
	// Two halves make the second: silent at 51500, ready at 52000.
	clock.advance(500);
	send_host_ready_state(false);
	EXPECT_TRUE(sent(relay_kind::host_ready).empty());
	clock.advance(500);
	send_host_ready_state(false);
	EXPECT_EQ(sent(relay_kind::host_ready), (std::vector<Bytes>{{0, 0}}));
}

TEST_F(FriendRelays, TheNpcTableGoesOutInStepsOfMoreThanEightTiles) {
	// An unused NPC must leave no gap or empty entry, so the expected table holds 1 and 3 alone.
	npc(2).set_unused(true);
	send_actor_table_diff(false);
	// Every used NPC from 1 up, never the Avatar.
	Bytes all = table_entry(1, 0, 112, 100, 0);
	const Bytes third = table_entry(3, 0, 116, 100, 0);
	all.insert(all.end(), third.begin(), third.end());
	EXPECT_EQ(sent(relay_kind::actor_table), std::vector<Bytes>{all});
	send_actor_table_diff(false);
	EXPECT_TRUE(sent(relay_kind::actor_table).empty()) << "nothing changed";

	// Exactly 8 tiles on one axis is still within the limit, for x here and for y on the next
	// line.
	npc(1).move(112 + 8, 100, 0);
	npc(3).move(116, 100 - 8, 3);  // and the lift alone is never sent
	send_actor_table_diff(false);
	EXPECT_TRUE(sent(relay_kind::actor_table).empty());
	// The distance is taken from the place last sent, not from the last check: 121 is one tile
	// from 120 but 9 from the sent 112. Otherwise an NPC walking slowly would drift away without
	// an update.
	npc(1).move(112 + 9, 100, 0);
	send_actor_table_diff(false);
	EXPECT_EQ(sent(relay_kind::actor_table), std::vector<Bytes>{table_entry(1, 0, 121, 100, 0)});

	// Flag bit 28 becomes state bit 0, and a changed state is enough to send the entry. It carries
	// the current place, so the y of 92 and the lift of 3 held back above arrive with it.
	npc(3).put_flag_bit(28, true);
	send_actor_table_diff(false);
	EXPECT_EQ(sent(relay_kind::actor_table), std::vector<Bytes>{table_entry(3, 1, 116, 92, 3)});

	// Off the current map: state bit 1 and the place 0, 0, 0.
	npc(1).move(200, 200, 0, 1);
	// The NPC does have a chunk, on map 1. State bit 1 below thus comes from the other map and not
	// from the NPC being nowhere.
	ASSERT_NE(npc(1).get_chunk(), nullptr);
	send_actor_table_diff(false);
	EXPECT_EQ(sent(relay_kind::actor_table), std::vector<Bytes>{table_entry(1, 2, 0, 0, 0)});

	// A forced send starts over: every used NPC again.
	send_actor_table_diff(true);
	Bytes again = table_entry(1, 2, 0, 0, 0);
	const Bytes third_now = table_entry(3, 1, 116, 92, 3);
	again.insert(again.end(), third_now.begin(), third_now.end());
	EXPECT_EQ(sent(relay_kind::actor_table), std::vector<Bytes>{again});
}

TEST_F(FriendRelays, MusicStateBytes) {
	Music_state& music = friend_relay_state().music_state;
	// The number goes low byte first, so 0x0105 must arrive as 0x05 0x01. The name follows its
	// length.
	music = Music_state{1, 0x0105, 1, 2, "abc"};
	send_music_state();
	// The length has one byte, so 300 letters cannot be described. The -1 is sent as 0xff 0xff.
	music = Music_state{0, -1, 0, 0, std::string(300, 'm')};
	send_music_state();
	const std::vector<Bytes> got = sent(relay_kind::music);
	ASSERT_EQ(got.size(), 2u);
	EXPECT_EQ(got[0], (Bytes{1, 0x05, 0x01, 1, 2, 3, 'a', 'b', 'c'}));
	Bytes stopped{0, 0xff, 0xff, 0, 0, 255};
	stopped.insert(stopped.end(), 255, 'm');
	EXPECT_EQ(got[1], stopped) << "the name is cut to 255 bytes";
}

TEST_F(FriendRelays, TrackedCreaturesAreSentWhenTheyMove) {
	auto wolf = Game_object::create<Monster_actor>("wolf", ws::monster);
	wolf->set_creature_number(7);
	wolf->link_into_list();
	wolf->move(120, 130, 1);
	// On the map and in the monster list, but its number 8 is not tracked, so no packet may name
	// it.
	auto stray = Game_object::create<Monster_actor>("stray", ws::monster);
	stray->set_creature_number(8);
	stray->link_into_list();
	stray->move(121, 130, 0);
	auto unplaced = Game_object::create<Monster_actor>("unplaced", ws::monster);
	unplaced->set_creature_number(9);
	unplaced->link_into_list();
	auto& tracked = friend_relay_state().tracked_creature_positions;
	// The key is the creature number and the value the packed place last sent. Zero differs from
	// the wolf's real place, so the first call sends it.
	tracked[7] = 0;
	tracked[9] = 0;  // tracked, but in no chunk

	send_creature_positions();
	send_creature_positions();
	// The frame is part of the packed value, so a new frame counts as a change although the wolf
	// stands still.
	wolf->change_frame(3);
	send_creature_positions();
	const auto packets = link->take();
	// Three calls give two packets: the second call found the same packed place and sent nothing.
	ASSERT_EQ(packets.size(), 2u);
	EXPECT_EQ(packets[0].type, friend_record::object_position);
	EXPECT_EQ(packets[0].fields(), (std::vector<int>{7, 120, 130, 1, 0}));
	EXPECT_EQ(packets[1].fields(), (std::vector<int>{7, 120, 130, 1, 3}));
	EXPECT_EQ(tracked[7], pack_creature_position(120, 130, 1, 3));
	// x starts at bit 0, y at bit 16, lift at bit 32 and the frame at bit 40. Lift and frame are
	// widened to 64 bits before the shift, since shifting a 32-bit number that far is undefined.
	EXPECT_EQ(tracked[7], 120u + (130u << 16) + (uint64_t{1} << 32) + (uint64_t{3} << 40));
}

TEST_F(FriendRelays, PartyRecordsApplyFlagsHealthAndProperties) {
	// The starting values decide the hit test: the Avatar's health will rise from 20 to 25 and the
	// NPC's fall from 5 to 0.
	avatar->set_property_value(3, 20);
	npc(1).set_property_value(3, 5);
	npc(1).put_flag_bit(1, true);  // bit 0 of the record's flag byte, cleared below
	// Bits 1 (flag 2), 6 (flag 12) and 7 (flag 0).
	Bytes payload = party_record(1, 0xc2, 0, 20, {10, 11, 12, -4, 5, 6, 7}, 0x00012345);
	const Bytes avatar_record = party_record(0, 0, 25, 1, {1, 1, 1, 1, 1, 1, 1}, 9);
	payload.insert(payload.end(), avatar_record.begin(), avatar_record.end());

	apply_party_states(payload);
	Actor& iolo = npc(1);
	EXPECT_EQ(payload[3], 0x80);
	EXPECT_EQ(payload[4], 0x00);
	EXPECT_EQ(iolo.property_value(3), 0) << "health 0x80 0x00 is 0";
	EXPECT_TRUE(iolo.was_hit()) << "health fell from 5";
	EXPECT_EQ(iolo.property_value(9), 20);
	EXPECT_EQ(iolo.property_value(0), 10);
	EXPECT_EQ(iolo.property_value(2), 12);
	// The two bytes must be read back as a signed number, or -4 would turn into 65532.
	EXPECT_EQ(iolo.property_value(4), -4);
	EXPECT_GE(iolo.property_value(7), 7) << "the levels gained add to it";
	EXPECT_EQ(iolo.property_value(8), 0x00012345);
	EXPECT_FALSE(iolo.get_flag(1));
	EXPECT_TRUE(iolo.get_flag(2));
	EXPECT_TRUE(iolo.get_flag(12));
	EXPECT_TRUE(iolo.get_flag(0));
	EXPECT_EQ(avatar->property_value(3), 25);
	EXPECT_FALSE(avatar->was_hit()) << "health rose";
	EXPECT_EQ(avatar->property_value(8), 9);
}

TEST_F(FriendRelays, PartyRecordsAtEveryLengthApplyOnlyWholeRecords) {
	Bytes payload = party_record(1, 0, 40, 0, {0, 0, 0, 0, 0, 0, 0}, 0);
	const Bytes second = party_record(2, 0, 41, 0, {0, 0, 0, 0, 0, 0, 0}, 0);
	payload.insert(payload.end(), second.begin(), second.end());
	for (size_t length = 0; length <= payload.size(); ++length) {
		SCOPED_TRACE(length);
		// Both are put back to 1 in each round. Without that, the 40 from an earlier length would
		// hide a record that was not applied.
		npc(1).set_property_value(3, 1);
		npc(2).set_property_value(3, 1);
		apply_party_states(Bytes(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(length)));
		// From 24 to 47 bytes the first record applies and the second does not; at 48 both do.
		EXPECT_EQ(npc(1).property_value(3), length >= 24 ? 40 : 1);
		EXPECT_EQ(npc(2).property_value(3), length >= 48 ? 41 : 1);
	}
	// 47 bytes: one record, the tail ignored.
	npc(1).set_property_value(3, 1);
	npc(2).set_property_value(3, 1);
	apply_party_states(Bytes(payload.begin(), payload.begin() + 47));
	EXPECT_EQ(npc(1).property_value(3), 40);
	EXPECT_EQ(npc(2).property_value(3), 1);
}

TEST_F(FriendRelays, PartyRecordsForActorsTheGameLacksAreSkippedWithALine) {
	Bytes payload = party_record(500, 0xff, 50, 0, {0, 0, 0, 0, 0, 0, 0}, 0);
	const Bytes next = party_record(3, 0, 42, 0, {0, 0, 0, 0, 0, 0, 0}, 0);
	payload.insert(payload.end(), next.begin(), next.end());
	test_support::Captured_stream err(std::cerr);
	apply_party_states(payload);
	// This shows that the reader steps over the full 24 bytes of the record it cannot use.
	EXPECT_EQ(npc(3).property_value(3), 42) << "the record after the skipped one still applies";
	EXPECT_NE(err.text().find("Friend Mode: party record for NPC 500"), std::string::npos) << err.text();

	// A flood of them is one line.
	Bytes flood;
	for (int i = 0; i < 1000; ++i) {
		const Bytes r = party_record(600 + i, 0, 1, 0, {0, 0, 0, 0, 0, 0, 0}, 0);
		flood.insert(flood.end(), r.begin(), r.end());
	}
	// A capture of its own, so the line about NPC 500 is not counted with the flood.
	test_support::Captured_stream flood_err(std::cerr);
	apply_party_states(flood);
	EXPECT_EQ(test_support::lines_of(flood_err.text()).size(), 1u);
}

TEST_F(FriendRelays, OneByteFlagsAtEveryLength) {
	// Player 1 gets a record here, which is where the busy flag for that number must land.
	friend_player_records()[1].name = "Ann";
	apply_player_busy({1}, 1);
	EXPECT_EQ(friend_player_records()[1].busy, 1);
	EXPECT_FALSE(coop_flags().player_state) << "kept in the player's record";
	apply_player_busy({}, 1);
	EXPECT_EQ(friend_player_records()[1].busy, 0) << "an empty payload is clear";
	// Any first byte other than 0 means set, and the bytes after it are ignored. For player 0 the
	// flag lands in the shared flags.
	apply_player_busy({7, 0}, 0);
	EXPECT_TRUE(coop_flags().player_state);
	apply_player_busy({0}, 0);
	EXPECT_FALSE(coop_flags().player_state);

	apply_hold_flag({2});
	EXPECT_TRUE(coop_flags().party_hold);
	apply_hold_flag({});
	EXPECT_FALSE(coop_flags().party_hold);
	apply_hold_flag({1, 9, 9});
	EXPECT_TRUE(coop_flags().party_hold);
	apply_hold_flag({0});
	EXPECT_FALSE(coop_flags().party_hold);
}

TEST_F(FriendRelays, MovesKeepTheGlideOnlyOnTheSameMapWithSmoothWalking) {
	Game_window& gwin = rules.window();
	gwin.set_smooth_walking(true);
	Actor& iolo = npc(1);
	move_with_glide(&iolo, Tile_pos(113, 100, 0));
	EXPECT_EQ(iolo.get_tile_pos(), Tile_pos(113, 100, 0));
	int dx = 0, dy = 0;
	EXPECT_TRUE(iolo.glide_offset(dx, dy)) << "a one-tile move glides";
	// The offset points from the new tile back to the old one. The NPC went east from 112 to 113,
	// so it starts out drawn to the west.
	EXPECT_LT(dx, 0);

	Friend_tile_record record;
	record.x = 113;
	record.y = 101;
	record.lift = 0;
	// Cleared before each case, so that a glide left from the last move cannot pass for a new one.
	iolo.clear_glide();
	move_with_glide(&iolo, record);
	EXPECT_EQ(iolo.get_tile_pos(), Tile_pos(113, 101, 0));
	EXPECT_TRUE(iolo.glide_offset(dx, dy));

	iolo.clear_glide();
	move_with_glide(&iolo, 113, 101, 0);
	EXPECT_FALSE(iolo.glide_offset(dx, dy)) << "the same tile: no glide";

	iolo.clear_glide();
	move_with_glide(&iolo, Tile_pos(150, 150, 0));
	EXPECT_EQ(iolo.get_tile_pos(), Tile_pos(150, 150, 0));

	gwin.set_smooth_walking(false);
	iolo.clear_glide();
	// One tile from 150, a step that would glide; the setting is the one thing that stops it.
	move_with_glide(&iolo, 151, 150, 0);
	EXPECT_EQ(iolo.get_tile_pos(), Tile_pos(151, 150, 0));
	EXPECT_FALSE(iolo.glide_offset(dx, dy)) << "smooth walking off";
	gwin.set_smooth_walking(true);

	// An object in a container comes out of it first.
	auto bag = rules.bag();
	bag->move(100, 102, 0);
	auto stone = rules.item(ws::stone);
	ASSERT_TRUE(bag->add(stone.get(), true));
	move_with_glide(stone.get(), Tile_pos(101, 103, 0));
	EXPECT_EQ(stone->get_owner(), nullptr);
	EXPECT_NE(stone->get_chunk(), nullptr);
	EXPECT_EQ(stone->get_tile_pos(), Tile_pos(101, 103, 0));
	// A place off the world leaves it where it was, not lost between.
	auto kept = rules.item(ws::stone);
	ASSERT_TRUE(bag->add(kept.get(), true));
	// The place has to be checked before the object is taken out of its container, or a refused
	// move would leave it with no owner and no chunk.
	for (const Tile_pos off : {Tile_pos(3072, 10, 0), Tile_pos(-1, 10, 0), Tile_pos(10, 4095, 0)}) {
		move_with_glide(kept.get(), off);
		EXPECT_EQ(kept->get_owner(), bag.get());
	}
	move_with_glide(&npc(3), 5000, 5, 0);
	EXPECT_EQ(npc(3).get_tile_pos(), Tile_pos(116, 100, 0));
	// Called through the base type, an actor must still glide. This step is diagonal, from (114,
	// 100) to (115, 101).
	Game_object* as_object = &npc(2);
	move_with_glide(as_object, 115, 101, 0);
	EXPECT_EQ(npc(2).get_tile_pos(), Tile_pos(115, 101, 0));
	EXPECT_TRUE(npc(2).glide_offset(dx, dy));
}

TEST_F(FriendRelays, SyncRecordsMoveAndSetFrameAndFlagZero) {
	Actor& iolo = npc(1);
	Actor_sync_record record{113, 101, 0, 5, 1};
	iolo.apply_sync_record(record);
	EXPECT_EQ(iolo.get_tile_pos(), Tile_pos(113, 101, 0));
	EXPECT_EQ(iolo.get_framenum(), 5);
	EXPECT_TRUE(iolo.get_flag(0));
	// The value 2 has bit 0 clear, so the flag set by the first record is taken away again.
	record.flags = 2;  // only bit 0 counts
	iolo.apply_sync_record(record);
	EXPECT_FALSE(iolo.get_flag(0));
}

TEST_F(FriendRelays, EmoteFramesKeepTheFacingAndGoBackWhenDue) {
	Actor& iolo = npc(1);
	iolo.change_frame(0x20 | 1);
	// 0x13 gives 3 in its low 4 bits, and the facing 0x20 stays: the frame becomes 0x23, not 0x33.
	start_emote_frame(&iolo, Emote{0x13, 0});
	EXPECT_EQ(iolo.get_framenum(), 0x20 | 3) << "low 4 bits of the emote, facing kept";
	EXPECT_TRUE(friend_relay_state().emote_resets.empty()) << "duration 0 stays";

	start_emote_frame(&iolo, Emote{4, 500});
	start_emote_frame(avatar.get(), Emote{6, 800});
	Actor& other = npc(2);
	other.change_frame(0x10);
	// The frame becomes 0x17 and is then changed to 0x12. When the reset falls due at 300, the
	// frame no longer matches the emote, so it is dropped without touching the actor.
	start_emote_frame(&other, Emote{7, 300});
	other.change_frame(0x10 | 2);  // changed before its time: left alone
	clock.advance(499);
	expire_emote_frames();
	EXPECT_EQ(iolo.get_framenum(), 0x20 | 4);
	EXPECT_EQ(other.get_framenum(), 0x10 | 2);
	// The 300 entry is gone by now; those due at 500 and 800 remain.
	ASSERT_EQ(friend_relay_state().emote_resets.size(), 2u);
	clock.advance(1);
	expire_emote_frames();
	// Going back clears the low 4 bits and keeps the facing, so 0x24 becomes 0x20.
	EXPECT_EQ(iolo.get_framenum(), 0x20);
	EXPECT_EQ(avatar->get_framenum() & 0x0f, 6);
	clock.advance(300);
	expire_emote_frames();
	EXPECT_EQ(avatar->get_framenum() & 0x0f, 0);
	EXPECT_TRUE(friend_relay_state().emote_resets.empty());
}

TEST_F(FriendRelays, EmoteResetsSurviveTheWrapOfTheTick) {
	clock.set(0xffffff00u);
	// Due at 0xffffff00 + 0x200, which is 0x100 once cut to 32 bits. The elapsed time has to be
	// worked out across the wrap: 0xff less 0xffffff00 gives 0x1ff, one short of the duration.
	start_emote_frame(&npc(1), Emote{4, 0x200});
	clock.set(0x100000000u + 0xffu);
	expire_emote_frames();
	EXPECT_EQ(npc(1).get_framenum(), 4) << "0x1ff past the start: not yet";
	clock.set(0x100000000u + 0x100u);
	expire_emote_frames();
	EXPECT_EQ(npc(1).get_framenum(), 0);
}

TEST_F(FriendRelays, TheCompanionRequestGoesOutOnceAndNotDuringAHold) {
	Game_window& gwin = rules.window();
	// A refused request shows as a flash of the cursor, so one has to exist to be asked
	// afterwards.
	Pointer_cursor cursor(&gwin);
	friend_session().set_companions_offered(true);
	gwin.set_usecode_hold(true);
	send_guest_request_12(2);
	EXPECT_EQ(cursor.get_last_flashed(), 1);
	EXPECT_TRUE(sent(relay_kind::companion_request).empty());
	// A request refused by the hold leaves no trace in the state, so the same call can succeed
	// once the hold ends.
	EXPECT_EQ(friend_relay_state().requested_companion, -1);
	gwin.set_usecode_hold(false);

	send_guest_request_12(2);
	// The payload is the single byte 1. The companion number 2 is not in it and is kept in the
	// guest's own state.
	EXPECT_EQ(sent(relay_kind::companion_request), std::vector<Bytes>{{1}});
	EXPECT_EQ(friend_relay_state().requested_companion, 2);
	EXPECT_EQ(friend_relay_state().companion_request_pending, 1);
	EXPECT_FALSE(friend_session().companions_offered());
	// While one request is pending, a second call must neither send nor replace the remembered 2
	// with -1.
	send_guest_request_12(-1);
	EXPECT_TRUE(sent(relay_kind::companion_request).empty()) << "one pending already";
	EXPECT_EQ(friend_relay_state().requested_companion, 2);
}

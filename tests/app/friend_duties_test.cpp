// The host's pass as far as it is built: world requests (once per player,
// never inside a script's reduced pass), guests' moves of three and four
// tiles and onto tiles the companion cannot stand on, the relay tick of the
// NPC table and the places of the companions and the Avatar. The guest's:
// the end of the link, the joined notice, the host's pause and flags,
// vitals at every length, shape changes, the NPC places, the companion's
// assignment and its predicted steps confirmed and corrected; the
// replication tick of chunks and inventories and, on the guest, the
// snapshots and a world that waits for a full pass.
#include "app/friend_duties.h"

#include "app/friend_relays.h"
#include "app/main_loop.h"
#include "friend/blob_kinds.h"
#include "friend/blob_receivers.h"
#include "app/run_program.h"
#include "friend/coop_interface.h"
#include "friend/player_orders.h"
#include "shapes/message_table.h"
#include "files/ticks.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/notices.h"
#include "friend/player_records.h"
#include "files/path_aliases.h"
#include "friend/replication.h"
#include "friend/world_transfer.h"
#include "objs/chunks.h"
#include "game/gamewin.h"
#include "support/actor_fixtures.h"
#include "support/captured_output.h"
#include "support/friend_wire.h"
#include "support/temp_dir.h"
#include "support/usecode_recorder.h"
#include "usecode/ucmachine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ws = test_support::world_shape;
using test_support::Actor_world;

namespace {
// Lets a test say that a script is running: has_active_frames answers with the public flag, which
// a test flips between two passes.
class Scripted_usecode : public test_support::Usecode_recorder {
public:
	bool has_active_frames() const override { return running; }
	bool running = false;
};

// The session's link to the other side, and what went over it since the
// last clear_packets (across a dropped and a new link).
class Wire_fixture : public testing::Test {
protected:
	// Moves what the link has gathered to the end of sent and returns all of sent, so calls add up
	// until clear_packets. With no link it still returns what earlier calls collected. The result
	// is a reference to sent and changes with the next call.
	const std::vector<test_support::Wire_record>& packets() {
		if (link) {
			for (auto& record : link->take()) {
				sent.push_back(std::move(record));
			}
		}
		return sent;
	}
	// Collects first and empties afterwards. Emptying sent alone would leave older packets in the
	// link, and they would turn up in the next check.
	void clear_packets() {
		packets();
		sent.clear();
	}

	// As a member of the base class it is destroyed after the derived destructor's body, so the
	// session is reset while the link object still exists.
	std::unique_ptr<test_support::Friend_wire_link> link;
	std::vector<test_support::Wire_record> sent;
};

// A connected host with the Avatar at (100, 100) and player 1, Ann, whose
// companion is NPC 1 at (102, 100).
class HostDuties : public Wire_fixture {
protected:
	// The session, the records and the relay and host states are global and outlive a test, so
	// they are set up afresh here and cleared again in the destructor.
	HostDuties() : clock(80000) {
		avatar = rules.make_avatar();
		avatar->move(100, 100, 0);
		companion = rules.make_npc(1, "Iolo");
		companion->move(102, 100, 0);
		companion->set_type_flag(5);  // walks
		friend_session().reset();
		friend_session().set_role(1);
		friend_session().set_connected(true);
		// The second argument is the player at the other end: 1 for the guest here, 0 for the host
		// in GuestDuties.
		link = std::make_unique<test_support::Friend_wire_link>(friend_session(), 1);
		friend_player_records()[1] = Friend_player_record{"Ann", 1, 0};
		friend_relay_state() = Friend_relay_state{};
		friend_host_state() = Friend_host_state{};
		set_guest_holds_world(false);
		saved_usecode = rules.window().get_usecode();
		rules.window().set_usecode(&usecode);
	}
	~HostDuties() override {
		// Must happen here: usecode is a member of this fixture and is destroyed before rules, so
		// the window would otherwise keep a pointer to a dead object.
		rules.window().set_usecode(saved_usecode);
		friend_session().reset();
		friend_session().set_role(0);
		friend_player_records().clear();
		friend_relay_state() = Friend_relay_state{};
		friend_host_state() = Friend_host_state{};
		set_guest_holds_world(false);
	}

	// Puts a request from player 1 in the session's queue as if it had just arrived. Nothing moves
	// until the next run_host_duties takes it. The tile travels packed, beside the record that
	// holds frame and step.
	void move_request(int x, int y, int lift, int frame, int step) {
		Friend_tile_record req;
		req.player = 1;
		req.frame = frame;
		req.step = step;
		friend_session().queue_tile_record(Friend_session::Tile_queue::move_request, req,
		                                   pack_tile_position(x, y, lift));
	}
	// The fields of the packets of one type, in the order sent, since the last clear_packets. A
	// test can compare the whole list and so sees surplus packets as well as missing ones.
	std::vector<std::vector<int>> packets_of(int type) {
		std::vector<std::vector<int>> out;
		for (const auto& packet : packets()) {
			if (packet.type == type) {
				out.push_back(packet.fields());
			}
		}
		return out;
	}
	// Counts the headers, whose word2 is the kind, so a blob counts once whatever follows its
	// header.
	size_t blobs_of(int kind) {
		size_t n = 0;
		for (const auto& packet : packets()) {
			n += packet.type == friend_record::blob_header && packet.word2 == kind ? 1 : 0;
		}
		return n;
	}
	// The link ends (or comes back) under the session.
	void drop_link() {
		// Drops the session's side first, then the peer, then the link object, because the peer is
		// reached through the link. Packets not yet collected by packets() are lost here; those
		// already in sent stay.
		friend_session().set_connected(false);
		if (link && link->peer() != nullptr) {
			friend_session().close_peer(*link->peer());
		}
		link.reset();
	}
	// Replaces the link but leaves sent alone, so call clear_packets first if the old link's
	// packets must not count.
	void new_link(int player) {
		friend_session().set_connected(true);
		link = std::make_unique<test_support::Friend_wire_link>(friend_session(), player);
	}

	// Declared before rules, so the manual clock is in place while the world is being built. Time
	// moves in these tests when advance is called.
	Ticks::Manual_clock clock;
	Actor_world rules;
	Scripted_usecode usecode;
	Usecode_machine* saved_usecode = nullptr;
	std::shared_ptr<Actor> avatar;
	std::shared_ptr<Actor> companion;
};
} // namespace

TEST_F(HostDuties, MovesOfThreeTilesAreGrantedAndOfFourSentBack) {
	// From 102 to 105 is three tiles, the longest step granted here. Frame 2 and step 7 come back
	// in the answer as its last two fields.
	move_request(105, 100, 0, 2, 7);
	const std::string granted = test_support::printed_by([] { run_host_duties(true); });
	EXPECT_NE(granted.find("Friend Mode: host accepted move to 105,100,0"), std::string::npos) << granted;
	EXPECT_EQ(companion->get_tile_pos(), Tile_pos(105, 100, 0));
	EXPECT_EQ(companion->get_framenum(), 2);
	EXPECT_EQ(packets_of(friend_record::companion_position), (std::vector<std::vector<int>>{{105, 100, 0, 2, 7}}));
	clear_packets();

	// A pass without a request and without a change must not repeat the position.
	run_host_duties(true);
	EXPECT_TRUE(packets_of(friend_record::companion_position).empty()) << "nothing changed";

	// The distance counts from where the last move left the companion: 109 - 105 = 4. Frame 4 is
	// refused together with the tile, so the answer below still carries frame 2.
	move_request(109, 100, 0, 4, 8);
	const std::string refused = test_support::printed_by([] { run_host_duties(true); });
	EXPECT_NE(refused.find("Friend Mode: host rejected out-of-range move to 109,100,0"), std::string::npos)
	    << refused;
	EXPECT_EQ(companion->get_tile_pos(), Tile_pos(105, 100, 0));
	// The true place goes back, with the step the guest last reported.
	EXPECT_EQ(packets_of(friend_record::companion_position), (std::vector<std::vector<int>>{{105, 100, 0, 2, 8}}));
}

TEST_F(HostDuties, AMoveOntoATileTheCompanionCannotStandOnIsSentBack) {
	// The pillar is one tile away from the companion at 102, so the distance cannot be what gets
	// this move refused.
	auto pillar = rules.world().place(ws::pillar, 103, 100, 0);
	move_request(103, 100, 0, 0, 3);
	const std::string out = test_support::printed_by([] { run_host_duties(true); });
	EXPECT_NE(out.find("rejected"), std::string::npos) << out;
	EXPECT_EQ(companion->get_tile_pos(), Tile_pos(102, 100, 0));
	EXPECT_EQ(packets_of(friend_record::companion_position), (std::vector<std::vector<int>>{{102, 100, 0, 0, 3}}));
}

TEST_F(HostDuties, MoveRequestsOfPlayersWithoutCompanionAreIgnored) {
	// -1 stands for no companion. The record itself stays, so this request tests a known player,
	// while the next one tests a player without a record.
	friend_player_records()[1].companion_npc = -1;
	move_request(103, 100, 0, 0, 3);
	friend_session().queue_tile_record(Friend_session::Tile_queue::move_request, Friend_tile_record{},
	                                   pack_tile_position(103, 100, 0));  // player 0: no record
	run_host_duties(true);
	EXPECT_EQ(companion->get_tile_pos(), Tile_pos(102, 100, 0));
	Friend_tile_record left;
	// Requests that cannot be served must still leave the queue, or they would come up again in
	// every pass.
	EXPECT_FALSE(friend_session().take_move_request(left)) << "all taken";
}

// One music blob goes out for each player who is sent a world, so counting that kind counts the
// worlds.
TEST_F(HostDuties, WorldRequestsWaitForTheScriptAndGoOncePerPlayer) {
	usecode.running = true;
	friend_session().queue_world_request(1);
	friend_session().queue_world_request(1);
	run_host_duties(false);
	EXPECT_FALSE(guest_holds_world()) << "a reduced pass inside a script leaves them waiting";
	EXPECT_EQ(blobs_of(relay_kind::music), 0u);
	// With these two, player 1 has asked three times and player 2 once, before and after the
	// waiting pass. The four requests must give two worlds.
	friend_session().queue_world_request(2);
	friend_session().queue_world_request(1);
	usecode.running = false;
	// Still a reduced pass, but with no script running. It is the two together that hold a world
	// back, not the reduced pass alone.
	run_host_duties(false);
	EXPECT_TRUE(guest_holds_world());
	EXPECT_EQ(blobs_of(relay_kind::music), 2u) << "players 1 and 2, once each";
	int player = 0;
	EXPECT_FALSE(friend_session().take_world_request(player));
}

TEST_F(HostDuties, TheNpcTableGoesOutOnTheRelayTick) {
	friend_session().queue_world_request(1);
	run_host_duties(true);
	ASSERT_TRUE(guest_holds_world());
	// The world's forced table, then the first relay tick finds nothing new.
	EXPECT_EQ(blobs_of(relay_kind::actor_table), 1u);
	clear_packets();
	// The table has to differ from the one last sent, or the tick would have nothing to send.
	companion->move(102 + 9, 100, 0);
	// 499 and then 1 more reach the 500 of the relay tick exactly. The first pass shows that
	// nothing goes early, the second that the tick is not late.
	clock.advance(499);
	run_host_duties(true);
	EXPECT_EQ(blobs_of(relay_kind::actor_table), 0u);
	clock.advance(1);
	run_host_duties(true);
	EXPECT_EQ(blobs_of(relay_kind::actor_table), 1u);

	// The link ends: the world counts as nobody's.
	drop_link();
	run_host_duties(true);
	EXPECT_FALSE(guest_holds_world());
}

TEST_F(HostDuties, ChunksAndInventoriesGoOutOnTheReplicationTick) {
	// The hashes are global, so leftovers from another test would make chunks look already seen or
	// changed. They are cleared after the map is read and before the first pass.
	rules.window().get_map()->read_superchunk(0);
	clear_replication_hashes();
	auto stone = rules.world().place(ws::stone, 98, 98, 0);
	friend_session().queue_world_request(1);
	run_host_duties(true);
	ASSERT_TRUE(guest_holds_world());
	// First sight: the chunks are recorded, the Avatar's inventory goes.
	EXPECT_EQ(blobs_of(snapshot_kind::chunk), 0u);
	EXPECT_EQ(blobs_of(snapshot_kind::inventory), 1u);
	// The first pass records 49 chunks and sends none of them: a chunk goes out when its hash
	// differs from the recorded one.
	EXPECT_EQ(chunk_hashes().size(), 49u);
	clear_packets();
	// From 98 to 97 the stone stays in the chunk that covers tiles 96 to 111, so exactly one chunk
	// changes and one snapshot is expected.
	stone->move(97, 98, 0);
	// The replication tick is 250, half the relay tick of the NPC table; 249 and 1 test both sides
	// of it.
	clock.advance(249);
	run_host_duties(true);
	EXPECT_EQ(blobs_of(snapshot_kind::chunk), 0u);
	clock.advance(1);
	run_host_duties(true);
	EXPECT_EQ(blobs_of(snapshot_kind::chunk), 1u);
	// The Avatar's inventory has not changed since the first pass, so its hash keeps it from going
	// again.
	EXPECT_EQ(blobs_of(snapshot_kind::inventory), 0u);

	// Without a guest the hashes go, so the next guest starts afresh.
	drop_link();
	run_host_duties(true);
	EXPECT_TRUE(chunk_hashes().empty());
	EXPECT_TRUE(inventory_hashes().empty());
}

TEST_F(HostDuties, TheAvatarsPlaceGoesOutWhenItChanges) {
	run_host_duties(true);
	// The second pass finds the same place and frame and adds nothing, which is why one packet is
	// expected for two passes. The fields are x, y, lift and frame.
	run_host_duties(true);
	EXPECT_EQ(packets_of(friend_record::host_avatar_position), (std::vector<std::vector<int>>{{100, 100, 0, 0}}));
	clear_packets();
	// A new frame on the same tile is enough to send the place again.
	avatar->change_frame(5);
	run_host_duties(true);
	EXPECT_EQ(packets_of(friend_record::host_avatar_position), (std::vector<std::vector<int>>{{100, 100, 0, 5}}));
	clear_packets();
	drop_link();
	// This pass without a link has to run: it is where the host notices that the last place sent
	// no longer counts. The Avatar stands still throughout, so the packet after new_link comes
	// from the new link alone.
	run_host_duties(true);
	EXPECT_TRUE(packets_of(friend_record::host_avatar_position).empty());
	new_link(1);
	run_host_duties(true);
	EXPECT_EQ(packets_of(friend_record::host_avatar_position).size(), 1u) << "sent again after the link came back";
}

namespace {
// A guest with the Avatar at (100, 100) and NPCs 1 and 2 near it; the
// notice texts 5904 to 5908 read "text N".
class GuestDuties : public Wire_fixture {
protected:
	// Role 2 makes the session a guest's, with the host as player 0 at the other end. NPC 1 starts
	// at (105, 100) and NPC 2 at (106, 100); the expected tiles below build on that.
	GuestDuties() : clock(90000) {
		avatar = rules.make_avatar();
		avatar->move(100, 100, 0);
		for (int i = 1; i <= 2; ++i) {
			npcs.push_back(rules.make_npc(i));
			npcs.back()->move(104 + i, 100, 0);
		}
		// The real texts are kept and put back by the destructor, because the message table is
		// shared by all tests. The %s shows which name, if any, a notice fills in.
		for (uint32_t m = 5904; m <= 5908; ++m) {
			saved.emplace_back(Message_table::message_text(m));
			Message_table::set_message(m, "text " + std::to_string(m) + " %s");
		}
		friend_session().reset();
		friend_session().set_role(2);
		friend_session().set_connected(true);
		friend_session().set_host_name("Hana");
		link = std::make_unique<test_support::Friend_wire_link>(friend_session(), 0);
		friend_guest_state() = Friend_guest_state{};
		friend_relay_state() = Friend_relay_state{};
		coop_flags() = Coop_flags{};
		friend_notices().clear();
		quit_state = 0;
	}
	~GuestDuties() override {
		for (uint32_t m = 5904; m <= 5908; ++m) {
			Message_table::set_message(m, saved[m - 5904]);
		}
		friend_session().reset();
		friend_session().set_role(0);
		friend_guest_state() = Friend_guest_state{};
		coop_flags() = Coop_flags{};
		friend_notices().clear();
		quit_state = 0;
	}
	// Queues a position as the host sends it, with schedule and frame sharing one number: schedule
	// 11 and frame 3 give 12 << 16 | 3 = 786435. The added 1 lets schedule -1 travel as 0.
	void npc_position(int npc, int x, int y, int lift, int schedule, int frame) {
		Friend_tile_record record;
		record.number = npc;
		record.frame = ((schedule + 1) & 0xff) << 16 | frame;
		friend_session().queue_tile_record(Friend_session::Tile_queue::npc_position, record,
		                                   pack_tile_position(x, y, lift));
	}

	Ticks::Manual_clock clock;
	Actor_world rules;
	std::shared_ptr<Actor> avatar;
	std::vector<std::shared_ptr<Actor>> npcs;
	// Entry i belongs to message 5904 + i, which the destructor relies on.
	std::vector<std::string> saved;
};
} // namespace

TEST_F(GuestDuties, TheEndOfTheLinkIsToldAndTheProgramEndsFourSecondsLater) {
	struct Case {
		Link_end how;
		const char* notice;
	};
	// The expected texts end in a blank because the %s comes out empty for these notices.
	const Case cases[] = {
	    {Link_end::removed, "text 5906 "},
	    {Link_end::host_stopped, "text 5907 "},
	    {Link_end::lost, "text 5908 "},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.notice);
		// Each case needs a session that has not ended, empty notices and a quit_state of 0, or
		// the case before it would decide the result.
		friend_session().reset();
		friend_guest_state() = Friend_guest_state{};
		friend_notices().clear();
		quit_state = 0;
		// Both holds are set so that their release can be seen: a guest whose link has ended must
		// not stay frozen by a pause the host can no longer lift.
		rules.window().set_session_hold(true);
		rules.window().set_usecode_hold(true);
		friend_session().end_link(c.how);
		const std::string out = test_support::printed_by([] { run_guest_duties(true); });
		EXPECT_NE(out.find(std::string("Friend Mode: ") + c.notice), std::string::npos) << out;
		EXPECT_EQ(friend_notices(), std::vector<std::string>{c.notice});
		EXPECT_FALSE(rules.window().session_hold());
		EXPECT_FALSE(rules.window().usecode_hold());
		// The program ends 4000 after the notice: at 3999 quit_state is still 0, one more sets it.
		// These passes are reduced ones, so the countdown does not depend on full passes.
		clock.advance(3999);
		run_guest_duties(false);
		EXPECT_EQ(quit_state, 0);
		EXPECT_EQ(friend_notices().size(), 1u) << "told once";
		clock.advance(1);
		run_guest_duties(false);
		EXPECT_EQ(quit_state, 1);
	}
}

TEST_F(GuestDuties, JoinedNoticeHostPauseAndFlagBlobs) {
	// The notice names the host, not player 3: the expected text ends in the name set with
	// set_host_name.
	friend_session().queue_joined_player(3);
	friend_session().queue_host_paused(true);
	// The first byte sets host_busy, the second the Avatar's flag 16. The two are separate, as the
	// shorter payloads further down show.
	friend_session().queue_blob(Friend_blob{relay_kind::host_ready, 0, {1, 1}});
	friend_session().queue_blob(Friend_blob{relay_kind::hold_flag, 0, {1}});
	friend_session().queue_blob(Friend_blob{relay_kind::player_busy, 0, {1}});
	const std::string out = test_support::printed_by([] { run_guest_duties(true); });
	EXPECT_EQ(friend_notices(), std::vector<std::string>{"text 5904 Hana"});
	EXPECT_TRUE(rules.window().session_hold());
	EXPECT_TRUE(coop_flags().host_busy);
	EXPECT_TRUE(avatar->get_flag(16));
	EXPECT_TRUE(coop_flags().party_hold);
	EXPECT_TRUE(coop_flags().player_state);

	friend_session().queue_host_paused(false);
	// Neither an empty payload nor one of a single byte has the second byte, so flag 16 keeps its
	// value while host_busy is cleared.
	friend_session().queue_blob(Friend_blob{relay_kind::host_ready, 0, {}});
	friend_session().queue_blob(Friend_blob{relay_kind::host_ready, 0, {0}});
	run_guest_duties(true);
	EXPECT_FALSE(rules.window().session_hold());
	EXPECT_FALSE(coop_flags().host_busy);
	EXPECT_TRUE(avatar->get_flag(16)) << "one byte leaves the Avatar's flag alone";
	friend_session().queue_blob(Friend_blob{relay_kind::host_ready, 0, {0, 0}});
	run_guest_duties(true);
	EXPECT_FALSE(avatar->get_flag(16));
}

TEST_F(GuestDuties, SnapshotsApplyAndAWorldWaitsForAFullPass) {
	rules.window().get_map()->read_superchunk(0);
	const test_support::Temp_dir saves;
	// Paths under this alias now lead to a directory of this test's own while the world is being
	// restored. The alias is global and is removed at the end.
	Path_aliases::set_alias("<SAVEGAME>", saves.path().string());
	// A stone at (97, 98) of chunk (6, 6).
	const Friend_blob chunk{snapshot_kind::chunk, 0, {6, 0, 6, 0, 1, 0, ws::stone, 0, 0, 1, 2, 0, 3, 0, 0, 0}};
	// Counts the stones in the 16 by 16 tiles from (96, 96), which is chunk (6, 6) since 6 * 16 =
	// 96.
	const auto stones = [] {
		Game_object_vector found;
		find_objects_in_rect(found, Tile_rect{96, 96, 16, 16}, ws::stone, 0);
		return found.size();
	};
	// 300 bytes of 'x' are no world, so the restore is bound to fail. That is wanted: the test is
	// about when it is tried and what becomes of the blobs behind it.
	friend_session().queue_blob(Friend_blob{world_transfer::world_kind, 0, std::vector<uint8_t>(300, 'x')});
	friend_session().queue_blob(chunk);
	run_guest_duties(false);
	EXPECT_TRUE(coop_flags().world_transfer_pending);
	EXPECT_EQ(stones(), 0u) << "the snapshot behind the world waits with it";
	// A second reduced pass must not get past the waiting world either. The snapshot describes the
	// state after that world, so applying it first would break the order.
	run_guest_duties(false);
	EXPECT_EQ(stones(), 0u);
	{
		test_support::Captured_stderr err;
		run_guest_duties(true);
		EXPECT_NE(err.text().find("Friend Mode: the host's world could not be restored"), std::string::npos);
	}
	EXPECT_FALSE(coop_flags().world_transfer_pending);
	// The failed world ends the link as lost, yet the snapshot queued behind it is applied in the
	// same pass.
	EXPECT_EQ(stones(), 1u);
	EXPECT_EQ(friend_session().get_link_end(), Link_end::lost);

	// An inventory snapshot gives NPC 1 the stone it lists.
	friend_session().queue_blob(
	    Friend_blob{snapshot_kind::inventory, 0, {1, 0, 1, 0, 0xff, ws::stone, 0, 0, 5, 0, 0, 0}});
	run_guest_duties(true);
	// Stops the test here if NPC 1 holds nothing, since the next line goes through the pointer.
	ASSERT_NE(npcs[0]->get_first_content(), nullptr);
	EXPECT_EQ(npcs[0]->get_first_content()->get_quality(), 5);
	Path_aliases::remove_alias("<SAVEGAME>");
}

TEST_F(GuestDuties, VitalsApplyToActorsOutsideThePartyAsFarAsThePayloadGoes) {
	// Flag 6 marks a party member. The guest skips the vitals of such an actor, so NPC 2 keeps its
	// 1 at every length.
	npcs[1]->set_flag(6);  // NPC 2 is a party member: its own records carry it
	const std::vector<uint8_t> full = {3, 0,                         // three records
	                                   1, 1, 0, 0, 0, 20, 0, 9, 0,   // NPC 1: health 20, strength 9
	                                   1, 2, 0, 0, 0, 21, 0, 8, 0,   // NPC 2: in the party
	                                   1, 77, 0, 0, 0, 22, 0, 7, 0}; // no such NPC
	// Tries every cut from 0 to the whole 29 bytes, 2 for the count and 9 for each of three
	// records. The count promises three records even when fewer bytes came, so the reader has to
	// go by the length.
	for (size_t length = 0; length <= full.size(); ++length) {
		SCOPED_TRACE(length);
		// Back to 1 in every round, or the values applied at one length would hide a failure at
		// the next.
		npcs[0]->set_property_value(3, 1);
		npcs[0]->set_property_value(0, 1);
		npcs[1]->set_property_value(3, 1);
		friend_session().queue_blob(
		    Friend_blob{22, 0, std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length))});
		run_guest_duties(true);
		// The first record ends at 2 + 9 = 11. With 10 bytes NPC 1 keeps both old values; from 11
		// on it gets health 20 and strength 9, even if the next record is cut.
		const bool whole_first = length >= 11;
		EXPECT_EQ(npcs[0]->property_value(3), whole_first ? 20 : 1);
		EXPECT_EQ(npcs[0]->property_value(0), whole_first ? 9 : 1);
		EXPECT_EQ(npcs[1]->property_value(3), 1);
	}
}

TEST_F(GuestDuties, NpcPositionsPutNpcsWaitingOnceAndDropNumbersPastTheTable) {
	npc_position(1, 110, 100, 0, 11, 3);
	npc_position(500, 1, 1, 0, 0, 0);
	npc_position(-1, 1, 1, 0, 0, 0);
	test_support::Captured_stream err(std::cerr);
	run_guest_duties(true);
	EXPECT_EQ(npcs[0]->get_tile_pos(), Tile_pos(110, 100, 0));
	EXPECT_EQ(npcs[0]->get_framenum(), 3);
	// 15 is the waiting schedule: a guest's NPC does not act by itself but follows the positions
	// it is sent. The host's schedule, 11, is kept in npc_schedule_table instead.
	EXPECT_EQ(npcs[0]->get_schedule_type(), 15);
	// Checked before the index below, because the table may be shorter than 2 if nothing was
	// stored.
	ASSERT_GT(friend_guest_state().npc_schedule_table.size(), 1u);
	EXPECT_EQ(friend_guest_state().npc_schedule_table[1], 11);
	// Numbers 500 and -1 are both dropped but share one line, which names the 500 and counts two
	// records.
	EXPECT_NE(err.text().find("Friend Mode: position for NPC 500 past the NPC table dropped (2 records)"),
	          std::string::npos)
	    << err.text();

	// Later positions only move it.
	npcs[0]->change_schedule(11);
	npc_position(1, 111, 100, 0, 11, 4);
	run_guest_duties(true);
	EXPECT_EQ(npcs[0]->get_tile_pos(), Tile_pos(111, 100, 0));
	EXPECT_EQ(npcs[0]->get_schedule_type(), 11);
}

TEST_F(GuestDuties, ShapeChangesNamingShapesOrFramesTheGameLacksAreDropped) {
	auto lamp = rules.world().place(ws::lamp, 103, 102, 0);
	// Queues a change for the one tile where the lamp stands. The old shape and frame say which
	// object is meant, the new ones what it becomes.
	auto change = [](int old_shape, int old_frame, int shape, int frame) {
		Friend_shape_change c;
		c.old_shape = old_shape;
		c.old_frame = old_frame;
		c.shape = shape;
		c.frame = frame;
		friend_session().queue_shape_change(c, pack_tile_position(103, 102, 0));
	};
	change(ws::lamp, 0, ws::lamp, 1);
	run_guest_duties(true);
	EXPECT_EQ(lamp->get_framenum(), 1);

	struct Case {
		const char* what;
		int shape, frame;
		const char* line;
	};
	const Case cases[] = {
	    {"a shape past the shape table", 5000, 0, "Friend Mode: no shape 5000 frame 0 here"},
	    {"a frame the shape lacks", ws::lamp, 9, "Friend Mode: no shape 21 frame 9 here"},
	    {"a negative frame", ws::lamp, -1, "Friend Mode: no shape 21 frame -1 here"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// Names the lamp as it is now, with frame 1, so the object would be found and the refusal
		// can come only from the new shape or frame.
		change(ws::lamp, 1, c.shape, c.frame);
		// Created anew in each round, so a line from an earlier case cannot satisfy this one.
		test_support::Captured_stream err(std::cerr);
		run_guest_duties(true);
		EXPECT_EQ(lamp->get_shapenum(), ws::lamp);
		EXPECT_EQ(lamp->get_framenum(), 1);
		EXPECT_NE(err.text().find(c.line), std::string::npos) << err.text();
	}

	// Another shape: out of the chunk and back in with it.
	change(ws::lamp, 1, ws::stone, 0);
	run_guest_duties(true);
	EXPECT_EQ(lamp->get_shapenum(), ws::stone);
	EXPECT_EQ(lamp->get_framenum(), 0);
	// A change of shape takes the object out of its chunk, so the test makes sure it was put back.
	EXPECT_NE(lamp->get_chunk(), nullptr);

	// The tile holds a stone by now. The search goes by the old shape, finds no lamp and reports
	// it, leaving the stone alone.
	change(ws::lamp, 1, ws::lamp, 0);  // nothing of that shape there now
	test_support::Captured_stream err(std::cerr);
	run_guest_duties(true);
	EXPECT_NE(err.text().find("Friend Mode: no object for frame change at 103,102"), std::string::npos) << err.text();
}

TEST_F(GuestDuties, PredictedStepsAreConfirmedOrCorrected) {
	Actor& iolo = *npcs[0];
	iolo.set_type_flag(5);
	// The assignment needs a party member; ACompanionTheLocalWorldCannotGiveIsReported shows what
	// happens without this.
	rules.window().get_party_roster().add_member(&iolo);
	friend_session().queue_companion_assignment(1);
	run_guest_duties(true);
	ASSERT_EQ(friend_guest_state().assigned_companion, 1);
	EXPECT_EQ(rules.window().get_controlled_actor(), &iolo);
	EXPECT_TRUE(packets().empty()) << "standing still asks nothing";

	// The companion goes from 105 to 106 and on to 107, one pass after each move, which makes
	// steps 1 and 2. The third pass finds it standing and sends nothing.
	iolo.move(106, 100, 0);
	run_guest_duties(true);
	iolo.move(107, 100, 0);
	run_guest_duties(true);
	run_guest_duties(true);
	const auto& steps = packets();
	ASSERT_EQ(steps.size(), 2u);
	EXPECT_EQ(steps[0].type, friend_record::position);
	EXPECT_EQ(steps[0].fields(), (std::vector<int>{106, 100, 0, iolo.get_framenum(), 1}));
	EXPECT_EQ(steps[1].fields(), (std::vector<int>{107, 100, 0, iolo.get_framenum(), 2}));
	ASSERT_EQ(friend_guest_state().predicted_steps.size(), 2u);

	// Plays the host's answer: the place and frame it holds for the companion after the given
	// step.
	auto host_says = [](int x, int y, int frame, int step) {
		Friend_tile_record record;
		record.frame = frame;
		record.step = step;
		friend_session().queue_tile_record(Friend_session::Tile_queue::companion_position, record,
		                                   pack_tile_position(x, y, 0));
	};
	// Both confirmed: nothing moves, the older ones go.
	host_says(106, 100, 0, 1);
	run_guest_duties(true);
	// The confirmed step itself stays in the list; only steps before it are dropped, and there is
	// none before step 1. The answer for step 2 then removes step 1 and leaves one.
	EXPECT_EQ(friend_guest_state().predicted_steps.size(), 2u);
	// The place agrees with the prediction for step 2 and only the frame differs, so the frame is
	// taken over without the line about being moved.
	host_says(107, 100, 5, 2);
	const std::string quiet = test_support::printed_by([] { run_guest_duties(true); });
	EXPECT_EQ(quiet.find("host put us"), std::string::npos) << quiet;
	EXPECT_EQ(iolo.get_tile_pos(), Tile_pos(107, 100, 0));
	EXPECT_EQ(iolo.get_framenum(), 5) << "the last one left, standing: the host's frame";
	ASSERT_EQ(friend_guest_state().predicted_steps.size(), 1u);

	// The host has it elsewhere: it goes there, and no new request follows.
	clear_packets();
	// Step 2 was predicted at (107, 100), so this answer contradicts it and the host's place wins.
	host_says(105, 101, 2, 2);
	const std::string moved = test_support::printed_by([] { run_guest_duties(true); });
	EXPECT_NE(moved.find("Friend Mode: host put us at 105,101,0 from 107,100,0 (step 2, sent 2)"), std::string::npos)
	    << moved;
	EXPECT_EQ(iolo.get_tile_pos(), Tile_pos(105, 101, 0));
	EXPECT_EQ(iolo.get_framenum(), 2);
	// The correction moves the companion too. If it counted as a step of the guest's own, it would
	// go back to the host as a new request.
	EXPECT_TRUE(packets().empty());
}

TEST_F(GuestDuties, AtMostSixtyFourStepsWaitForTheHost) {
	Actor& iolo = *npcs[0];
	rules.window().get_party_roster().add_member(&iolo);
	friend_session().queue_companion_assignment(1);
	run_guest_duties(true);
	ASSERT_EQ(friend_guest_state().assigned_companion, 1);
	// No answer comes in this test, so the list grows until the limit of 64. Each pass after a
	// move makes one step, whatever the distance, so the jump from 105 to 200 is step 1.
	for (int i = 0; i < 70; ++i) {
		iolo.move(200 + i, 100, 0);
		run_guest_duties(true);
	}
	const auto& steps = friend_guest_state().predicted_steps;
	ASSERT_EQ(steps.size(), predicted_step_limit);
	// Of 70 steps the oldest six are gone: 70 - 64 = 6, so the list runs from 7 to 70.
	EXPECT_EQ(steps.front().step, 7);
	EXPECT_EQ(steps.back().step, 70);
}

TEST_F(GuestDuties, ACompanionTheLocalWorldCannotGiveIsReported) {
	friend_session().queue_companion_assignment(2);  // not a party member here
	// 5914 lies outside the texts the fixture keeps and restores, so this test does it itself.
	const std::string saved_text = Message_table::message_text(5914);
	Message_table::set_message(5914, "text 5914");
	test_support::Captured_stream err(std::cerr);
	test_support::printed_by([] { run_guest_duties(true); });
	// A failed assignment leaves no companion assigned, and the player is told by a notice as well
	// as in the log.
	EXPECT_EQ(friend_guest_state().assigned_companion, -1);
	EXPECT_NE(err.text().find("assigned companion is unavailable"), std::string::npos);
	EXPECT_EQ(friend_notices(), std::vector<std::string>{"text 5914"});
	// Here -1 comes from the host and is no error: the player spectates, and the guest asks for
	// the companion picker.
	friend_session().queue_companion_assignment(-1);
	const std::string out = test_support::printed_by([] { run_guest_duties(true); });
	EXPECT_NE(out.find("Friend Mode: spectating"), std::string::npos);
	EXPECT_TRUE(friend_guest_state().companion_picker_wanted);
	Message_table::set_message(5914, saved_text);
}

TEST(BlobKinds, EachSideTakesTheKindsTheOtherSends) {
	std::vector<int> host;
	std::vector<int> guest;
	// Goes from 0 to one past the last kind, so a kind accepted beyond either end would show up in
	// a list.
	for (int kind = 0; kind <= blob_kind::last + 1; ++kind) {
		if (blob_taken_by(kind, true)) {
			host.push_back(kind);
		}
		if (blob_taken_by(kind, false)) {
			guest.push_back(kind);
		}
	}
	// The class kinds 31-35 reach the companion classes first, and are not
	// the general dispatch's.
	EXPECT_EQ(host, (std::vector<int>{4, 5, 6, 7, 12, 13, 15, 16, 18, 25, 27, 30, 39, 40, 41}));
	// Kinds 18, 30, 40 and 41 stand in both lists since they travel both ways. A new kind has to
	// be added to the list of the side that takes it.
	EXPECT_EQ(guest, (std::vector<int>{1, 2, 3, 8, 9, 10, 11, 14, 17, 18, 19, 20, 21, 22, 23, 24, 26, 28, 29, 30, 36,
	                                   37, 38, 40, 41}));
}

TEST_F(HostDuties, GuestBlobsGoToTheirReceiversAndStrangersAreDropped) {
	// The recorded calls are shared between tests. Each entry names the receiver and the player,
	// which lets the test check order and addressee together.
	blob_receiver_calls().clear();
	const std::vector<Friend_blob> blobs = {
	    {blob_kind::move_item, 1, {1}},  {blob_kind::pick_up, 7, {1}},     // 7: no record
	    {blob_kind::chunk, 1, {1}},      {blob_kind::use_item, 1, {}},     // 2: a host's kind
	    {blob_kind::skill_use, 1, {}},   {blob_kind::companion_request, 1, {1}},
	    {blob_kind::shop_ended, 1, {1}}, {99, 1, {}},
	    {blob_kind::speech, 1, {}},      {blob_kind::keyring, 1, {}},
	};
	for (const Friend_blob& b : blobs) {
		friend_session().queue_blob(b);
	}
	run_host_duties(true);
	// Ten blobs give six calls, in the order queued. Player 7's blob, the host's kind, the unknown
	// 99 and the empty skill_use leave no call. A shop that ended asks for a replication at once.
	EXPECT_EQ(blob_receiver_calls(),
	          (std::vector<std::string>{"move_item_for_guest 1", "use_item_for_guest 1", "advertise_companions 1",
	                                    "force_replication 1", "check_guest_speech 1", "check_guest_keyring 1"}));
	Friend_blob left;
	EXPECT_FALSE(friend_session().take_blob(left)) << "every blob taken";
}

TEST_F(HostDuties, FollowRequestsOfKind30) {
	// One request: the payload, the state before it (following, by_menu, combat), then the
	// expected log text, the calls and by_menu afterwards. A menu takes hold of the companion only
	// in combat and only if it was not following yet, and by_menu remembers that, so closing the
	// menu undoes no more than the menu did. An answer by Y clears the mark.
	struct Case {
		const char* name;
		Byte_record payload;
		bool following;
		bool by_menu;
		bool combat;
		const char* log;
		std::vector<std::string> calls;
		bool by_menu_after;
	};
	const Case cases[] = {
	    {"a menu opens in combat", {2}, false, false, true, "menu open", {"set_companion_following 1 on stop"}, true},
	    {"a menu opens in peace", {2}, false, false, false, "menu open", {}, false},
	    {"a menu opens while following", {2}, true, false, true, "menu open", {}, false},
	    {"the menu closes", {3}, true, true, true, "menu closed", {"set_companion_following 1 off stop"}, false},
	    {"a close without the menu's hold", {3}, true, false, true, "menu closed", {}, false},
	    {"Y on", {1}, false, true, false, "Y: on", {"set_companion_following 1 on stop tell"}, false},
	    {"Y off", {0}, true, false, false, "Y: off", {"set_companion_following 1 off stop tell"}, false},
	    {"empty is Y off", {}, true, false, false, "Y: off", {"set_companion_following 1 off stop tell"}, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		blob_receiver_calls().clear();
		// A reference, so the check after the pass reads what the pass wrote into the record.
		Friend_player_record& record = friend_player_records()[1];
		record.following = c.following;
		record.follow_by_menu = c.by_menu;
		rules.window().set_in_combat(c.combat);
		friend_session().queue_blob(Friend_blob{blob_kind::hold, 1, c.payload});
		const std::string out = test_support::printed_by([] { run_host_duties(true); });
		EXPECT_NE(out.find(std::string("Friend Mode: Ann asks to follow (") + c.log + ")"), std::string::npos) << out;
		EXPECT_EQ(blob_receiver_calls(), c.calls);
		EXPECT_EQ(record.follow_by_menu, c.by_menu_after);
	}
	rules.window().set_in_combat(false);

	// An attack order first hands a following companion back to its guest.
	blob_receiver_calls().clear();
	// The order matters: the companion is let go before the attack is looked at. Unlike the menu
	// and Y calls, this one carries no "stop".
	friend_player_records()[1].following = true;
	friend_session().queue_blob(Friend_blob{blob_kind::attack, 1, {0}});
	run_host_duties(true);
	EXPECT_EQ(blob_receiver_calls(),
	          (std::vector<std::string>{"set_companion_following 1 off tell", "check_guest_attack 1"}));
}

TEST_F(HostDuties, ARestoredGameGoesToEveryGuestAgain) {
	friend_session().set_role(1);
	// No world request is queued in this test. The world_reloaded flag alone makes the next pass
	// send the world, and the pass clears it so that it goes once.
	reload_friendbar();
	EXPECT_TRUE(friend_play_state().world_reloaded);
	run_host_duties(true);
	EXPECT_FALSE(friend_play_state().world_reloaded);
	EXPECT_TRUE(guest_holds_world());
	EXPECT_EQ(blobs_of(relay_kind::music), 1u) << "the world went once, to all";

	// As a guest the same call must leave the flag unset.
	friend_session().set_role(2);
	reload_friendbar();
	EXPECT_FALSE(friend_play_state().world_reloaded) << "only a host sends worlds";
	friend_session().set_role(1);
}

TEST_F(HostDuties, ATellOfPauseEndsWithTheNextPassAndAnAdmittedGuestGetsItsRecord) {
	// Set as though the guests had last been told of a pause; the pass then sends host_paused with
	// 0 and forgets it.
	coop_flags().host_told_paused = true;
	test_support::Friend_wire_link bo(friend_session(), 2);
	// The name in the new record is taken from the peer, so it has to be set before the pass that
	// handles the join.
	bo.peer()->name = "Bo";
	friend_session().queue_joined_player(2);
	run_host_duties(true);
	EXPECT_FALSE(coop_flags().host_told_paused);
	EXPECT_EQ(packets_of(friend_record::host_paused), (std::vector<std::vector<int>>{{0}}));
	// Asked with count first, because the [] below would create a missing record and hide the
	// failure.
	ASSERT_EQ(friend_player_records().count(2), 1u);
	EXPECT_EQ(friend_player_records()[2].name, "Bo");
	EXPECT_EQ(friend_player_records()[2].companion_npc, -1);
	// This fixture does not reset the cooperation flags, so the test must do it.
	coop_flags() = Coop_flags{};
}

TEST_F(GuestDuties, AWorldInAModalPassHoldsEveryLaterBlobBack) {
	const test_support::Temp_dir saves;
	Path_aliases::set_alias("<SAVEGAME>", saves.path().string());
	// The order in the queue is the point: one blob before the world, which must take effect at
	// once, and two behind it, which must wait.
	friend_session().queue_blob(Friend_blob{blob_kind::hold, 0, {1}});
	friend_session().queue_blob(Friend_blob{blob_kind::world, 0, std::vector<uint8_t>(300, 'x')});
	friend_session().queue_blob(Friend_blob{blob_kind::move_item, 0, {1}});  // a guest's kind
	friend_session().queue_blob(Friend_blob{blob_kind::host_ready, 0, {1}});
	main_loop_state().in_modal_pass = true;
	run_guest_duties(false);
	EXPECT_TRUE(coop_flags().party_hold) << "the blob before the world";
	EXPECT_TRUE(coop_flags().world_transfer_pending);
	run_guest_duties(false);
	EXPECT_FALSE(coop_flags().host_busy) << "nothing taken while the world waits";
	main_loop_state().in_modal_pass = false;
	{
		test_support::Captured_stderr err;
		// The restore fails here too, and its message is caught. The guest's kind is then dropped
		// and the ready state behind it still gets through.
		run_guest_duties(true);
	}
	EXPECT_FALSE(coop_flags().world_transfer_pending);
	EXPECT_TRUE(coop_flags().host_busy) << "the later blobs after the world";
	Friend_blob left;
	EXPECT_FALSE(friend_session().take_blob(left));
	Path_aliases::remove_alias("<SAVEGAME>");
}

TEST_F(GuestDuties, TheKindsAGuestDropsAndTheSmallOnesItReadsItself) {
	blob_receiver_calls().clear();
	Usecode_machine* usecode = rules.window().get_usecode();
	ASSERT_NE(usecode, nullptr);
	// Key 99 serves as a mark: a keyring wrongly accepted would replace the contents and lose it.
	usecode->get_keyring().add(99);
	const std::vector<Friend_blob> blobs = {
	    {blob_kind::move_item, 0, {1}},            // a guest's kind
	    {blob_kind::keyring, 0, {1, 1, 0, 5, 0}},  // first byte 1: ignored
	    {blob_kind::keyring, 0, {0, 2, 0, 5, 0}},  // two keys promised, one there
	    {blob_kind::sound_effect, 0, {3, 0}},      // no flag byte
	    {blob_kind::hit_text, 0, {1, 1, 0, 0, 0, 4, 0}},  // cut before the health
	};
	for (const Friend_blob& b : blobs) {
		friend_session().queue_blob(b);
	}
	run_guest_duties(true);
	EXPECT_TRUE(blob_receiver_calls().empty());
	EXPECT_TRUE(usecode->get_keyring().contains(99)) << "no complete keyring came";
	EXPECT_EQ(usecode->get_keyring().size(), 1u);
	friend_session().queue_blob(Friend_blob{blob_kind::keyring, 0, {0, 2, 0, 5, 0, 9, 1}});
	run_guest_duties(true);
	// The complete list replaces the keyring, so 99 is gone. Each key takes two bytes, low one
	// first: 9 and 1 give 9 + 256 = 265.
	EXPECT_EQ(std::vector<int32_t>(usecode->get_keyring().begin(), usecode->get_keyring().end()),
	          (std::vector<int32_t>{5, 265}));
	usecode->get_keyring().clear();

	friend_session().queue_blob(Friend_blob{blob_kind::host_ready, 0, {1}});
	run_guest_duties(true);
	EXPECT_TRUE(coop_flags().host_busy);
	EXPECT_TRUE(play_paused()) << "the host sits in a dialog";
	friend_session().queue_blob(Friend_blob{blob_kind::host_ready, 0, {}});
	run_guest_duties(true);
	EXPECT_FALSE(coop_flags().host_busy) << "an empty ready state clears it";
}

TEST_F(GuestDuties, ANoticeFromTheHostIsFormattedHere) {
	// The host sends a message number and its arguments, and the text comes from the guest's own
	// table. The destructor restores the original 5904.
	Message_table::set_message(5904, "welcome %s");
	chat_log_queue() = Chat_log{};
	chat_log_queue().hidden = true;
	notice_queue() = Notice_queue{};
	// The number sent is 1024 above that of the text used: 6928 - 1024 = 5904.
	friend_session().queue_blob(Friend_blob{blob_kind::notice, 0, notice_payload({6928, {"Hana"}})});
	const std::string out = test_support::printed_by([] { run_guest_duties(true); });
	// Compared as a whole, so a second line or a second copy of the notice would fail the test.
	EXPECT_EQ(out, "Friend Mode: welcome Hana\n");
	ASSERT_EQ(notice_queue().entries.size(), 1u);
	EXPECT_EQ(notice_queue().entries[0].text, "welcome Hana");
	// Both queues are global and unknown to the fixture, so they are emptied here for the tests
	// that follow.
	notice_queue() = Notice_queue{};
	chat_log_queue() = Chat_log{};
}

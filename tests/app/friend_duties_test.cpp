// The host's pass as far as it is built: world requests (once per player,
// never inside a script's reduced pass), guests' moves of three and four
// tiles and onto tiles the companion cannot stand on, the relay tick of the
// NPC table and the places of the companions and the Avatar.
#include "app/friend_duties.h"

#include "app/friend_relays.h"
#include "files/ticks.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/player_records.h"
#include "game/gamewin.h"
#include "support/actor_fixtures.h"
#include "support/captured_output.h"
#include "support/usecode_recorder.h"
#include "usecode/ucmachine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ws = test_support::world_shape;
using test_support::Actor_world;

namespace {
class Scripted_usecode : public test_support::Usecode_recorder {
public:
	bool has_active_frames() const override { return running; }
	bool running = false;
};

// A connected host with the Avatar at (100, 100) and player 1, Ann, whose
// companion is NPC 1 at (102, 100).
class HostDuties : public testing::Test {
protected:
	HostDuties() : clock(80000) {
		avatar = rules.make_avatar();
		avatar->move(100, 100, 0);
		companion = rules.make_npc(1, "Iolo");
		companion->move(102, 100, 0);
		companion->set_type_flag(5);  // walks
		friend_session().reset();
		friend_session().set_role(1);
		friend_session().set_connected(true);
		friend_player_records()[1] = Friend_player_record{"Ann", 1, 0};
		friend_relay_state() = Friend_relay_state{};
		friend_host_state() = Friend_host_state{};
		set_guest_holds_world(false);
		saved_usecode = rules.window().get_usecode();
		rules.window().set_usecode(&usecode);
	}
	~HostDuties() override {
		rules.window().set_usecode(saved_usecode);
		friend_session().reset();
		friend_session().set_role(0);
		friend_player_records().clear();
		friend_relay_state() = Friend_relay_state{};
		friend_host_state() = Friend_host_state{};
		set_guest_holds_world(false);
	}

	void move_request(int x, int y, int lift, int frame, int step) {
		Friend_tile_record req;
		req.player = 1;
		req.frame = frame;
		req.step = step;
		friend_session().queue_tile_record(Friend_session::Tile_queue::move_request, req,
		                                   pack_tile_position(x, y, lift));
	}
	std::vector<std::vector<int>> packets_of(int type) {
		std::vector<std::vector<int>> out;
		for (const auto& packet : friend_session().get_packets()) {
			if (packet.type == type) {
				out.push_back(packet.values);
			}
		}
		return out;
	}
	size_t blobs_of(int kind) {
		size_t n = 0;
		for (const auto& packet : friend_session().get_packets()) {
			n += packet.type == Friend_session::blob_record && packet.kind == kind ? 1 : 0;
		}
		return n;
	}

	Ticks::Manual_clock clock;
	Actor_world rules;
	Scripted_usecode usecode;
	Usecode_machine* saved_usecode = nullptr;
	std::shared_ptr<Actor> avatar;
	std::shared_ptr<Actor> companion;
};
} // namespace

TEST_F(HostDuties, MovesOfThreeTilesAreGrantedAndOfFourSentBack) {
	move_request(105, 100, 0, 2, 7);
	const std::string granted = test_support::printed_by([] { run_host_duties(true); });
	EXPECT_NE(granted.find("Friend Mode: host accepted move to 105,100,0"), std::string::npos) << granted;
	EXPECT_EQ(companion->get_tile_pos(), Tile_pos(105, 100, 0));
	EXPECT_EQ(companion->get_framenum(), 2);
	EXPECT_EQ(packets_of(friend_record::companion_position), (std::vector<std::vector<int>>{{105, 100, 0, 2, 7}}));
	friend_session().clear_packets();

	run_host_duties(true);
	EXPECT_TRUE(packets_of(friend_record::companion_position).empty()) << "nothing changed";

	move_request(109, 100, 0, 4, 8);
	const std::string refused = test_support::printed_by([] { run_host_duties(true); });
	EXPECT_NE(refused.find("Friend Mode: host rejected out-of-range move to 109,100,0"), std::string::npos)
	    << refused;
	EXPECT_EQ(companion->get_tile_pos(), Tile_pos(105, 100, 0));
	// The true place goes back, with the step the guest last reported.
	EXPECT_EQ(packets_of(friend_record::companion_position), (std::vector<std::vector<int>>{{105, 100, 0, 2, 8}}));
}

TEST_F(HostDuties, AMoveOntoATileTheCompanionCannotStandOnIsSentBack) {
	auto pillar = rules.world().place(ws::pillar, 103, 100, 0);
	move_request(103, 100, 0, 0, 3);
	const std::string out = test_support::printed_by([] { run_host_duties(true); });
	EXPECT_NE(out.find("rejected"), std::string::npos) << out;
	EXPECT_EQ(companion->get_tile_pos(), Tile_pos(102, 100, 0));
	EXPECT_EQ(packets_of(friend_record::companion_position), (std::vector<std::vector<int>>{{102, 100, 0, 0, 3}}));
}

TEST_F(HostDuties, MoveRequestsOfPlayersWithoutCompanionAreIgnored) {
	friend_player_records()[1].companion_npc = -1;
	move_request(103, 100, 0, 0, 3);
	friend_session().queue_tile_record(Friend_session::Tile_queue::move_request, Friend_tile_record{},
	                                   pack_tile_position(103, 100, 0));  // player 0: no record
	run_host_duties(true);
	EXPECT_EQ(companion->get_tile_pos(), Tile_pos(102, 100, 0));
	Friend_tile_record left;
	EXPECT_FALSE(friend_session().take_move_request(left)) << "all taken";
}

TEST_F(HostDuties, WorldRequestsWaitForTheScriptAndGoOncePerPlayer) {
	usecode.running = true;
	friend_session().queue_world_request(1);
	friend_session().queue_world_request(1);
	run_host_duties(false);
	EXPECT_FALSE(guest_holds_world()) << "a reduced pass inside a script leaves them waiting";
	EXPECT_EQ(blobs_of(relay_kind::music), 0u);
	friend_session().queue_world_request(2);
	friend_session().queue_world_request(1);
	usecode.running = false;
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
	friend_session().clear_packets();
	companion->move(102 + 9, 100, 0);
	clock.advance(499);
	run_host_duties(true);
	EXPECT_EQ(blobs_of(relay_kind::actor_table), 0u);
	clock.advance(1);
	run_host_duties(true);
	EXPECT_EQ(blobs_of(relay_kind::actor_table), 1u);

	// The link ends: the world counts as nobody's.
	friend_session().set_connected(false);
	run_host_duties(true);
	EXPECT_FALSE(guest_holds_world());
}

TEST_F(HostDuties, TheAvatarsPlaceGoesOutWhenItChanges) {
	run_host_duties(true);
	run_host_duties(true);
	EXPECT_EQ(packets_of(friend_record::host_avatar_position), (std::vector<std::vector<int>>{{100, 100, 0, 0}}));
	friend_session().clear_packets();
	avatar->change_frame(5);
	run_host_duties(true);
	EXPECT_EQ(packets_of(friend_record::host_avatar_position), (std::vector<std::vector<int>>{{100, 100, 0, 5}}));
	friend_session().clear_packets();
	friend_session().set_connected(false);
	run_host_duties(true);
	EXPECT_TRUE(packets_of(friend_record::host_avatar_position).empty());
	friend_session().set_connected(true);
	run_host_duties(true);
	EXPECT_EQ(packets_of(friend_record::host_avatar_position).size(), 1u) << "sent again after the link came back";
}

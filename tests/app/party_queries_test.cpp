/*
 * Checks the rules on who owns, may attack, may target or may claim what, in a small world of
 * three actors. The fixture builds that world for each test, and its destructor puts back the
 * session role, the player records, the reservations and the targeting settings. Many tests walk a
 * table of cases over the same actors, so what one row sets lasts into the next unless the loop
 * resets it. The session role picks the branch under test: 1 is a host, 2 a guest, 0 neither. Tile
 * distance and the start flag are tested without the fixture.
 */
#include "app/party_queries.h"

#include "actors/monster_actor.h"
#include "app/screen_points.h"
#include "app/targeting_settings.h"
#include "friend/friend_session.h"
#include "friend/player_records.h"
#include "game/effects.h"
#include "objs/container_game_object.h"
#include "objs/ireg_game_object.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/actor_fixtures.h"
#include "usecode/ucmachine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ws = test_support::world_shape;
using test_support::Actor_world;
using Flag = Ireg_game_object::Object_flag;

namespace {

constexpr int corpse = 120; // a shape with the dead-body bit

// The Avatar at (100, 100), the party member Iolo beside it, and Fellow, an
// NPC outside the party, two tiles further on; each with a backpack.
class Party_queries : public testing::Test {
protected:
	Party_queries() : rules(BLACK_GATE, {{.shape = corpse, .shape_class = 6}}) {
		// Class 6 comes with the shape list above, the dead-body bit only here. The "a dead body
		// shape" row of CanAttackTarget rests on this shape.
		rules.info(corpse).set_shape_flag(Shape_info::is_body, true);
		avatar = rules.make_avatar();
		avatar->move(100, 100, 0);
		member = rules.make_npc(1, "Iolo");
		member->move(101, 100, 0);
		// Joining the roster is what sets Iolo apart from Fellow, who is made in the same way but
		// stays outside the party.
		rules.window().get_party_roster().add_member(member.get());
		stranger = rules.make_npc(2, "Fellow");
		stranger->move(103, 100, 0);
		for (Actor* actor : {avatar.get(), member.get(), stranger.get()}) {
			auto pack = rules.bag();
			// EXPECT rather than ASSERT, because a fatal assertion returns from its function and
			// cannot be used in a constructor.
			EXPECT_TRUE(actor->add_readied(pack.get(), backpack_spot, true, true));
			packs.push_back(pack);
		}
	}
	// These settings are global and outlive the fixture, so a role or reservation left behind
	// would change the answers in the next test. The destructor also runs after a failed ASSERT,
	// which a reset at the end of a test body would miss.
	~Party_queries() override {
		friend_session().set_role(0);
		friend_player_records().clear();
		companion_reservations().clear();
		target_party = true;
		click_wait_cycle_flag = 0;
	}

	Container_game_object* pack_of(int i) { return packs[static_cast<size_t>(i)].get(); }
	// Puts a new stone into pack i, where 0 is the Avatar's, 1 the member's and 2 the stranger's,
	// the order of the constructor's loop. The reference kept in held lets the case tables use the
	// bare pointer until the test ends.
	Game_object* item_in(int i) {
		auto obj = rules.item(ws::stone);
		EXPECT_TRUE(pack_of(i)->add(obj.get(), true));
		held.push_back(obj);
		return obj.get();
	}
	Game_object* loose(int x, int y, int shape = ws::stone) {
		auto obj = rules.world().place(shape, x, y);
		held.push_back(obj);
		return obj.get();
	}

	// Declared first and so destroyed last: the actors, packs and items below are let go while
	// their world still stands.
	Actor_world rules;
	std::shared_ptr<Actor> avatar;
	std::shared_ptr<Actor> member;
	std::shared_ptr<Actor> stranger;
	std::vector<std::shared_ptr<Container_game_object>> packs;
	std::vector<Game_object_shared> held;
};

TEST_F(Party_queries, OwnsObject) {
	auto chest = rules.bag();
	chest->move(100, 101, 0);
	auto in_chest = rules.item(ws::stone);
	ASSERT_TRUE(chest->add(in_chest.get(), true));
	struct Case {
		const char* name;
		Game_object* obj;
		bool owned;
	};
	// Ownership reaches past the asker's own pack to things near it on the floor, but not to what
	// another actor carries: the member's stone is refused although its holder stands only one
	// tile away.
	const std::vector<Case> cases = {
	        {"in its own backpack", item_in(0), true},
	        {"in the backpack of the member beside it", item_in(1), false},
	        {"in a chest on the floor within reach", in_chest.get(), true},
	        {"loose beside it", loose(99, 100), true},
	        {"none", nullptr, false},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(owns_object(avatar.get(), c.obj), c.owned) << c.name;
	}
}

// The answer is the other party member who holds the object. Null has several grounds, each with
// its row: the asker holds it itself, the question is switched off, the holder is outside the
// party, nobody holds it, or the session is a guest's.
TEST_F(Party_queries, PartyOwnerOf) {
	struct Case {
		const char* name;
		Actor* asker;
		Game_object* obj;
		bool ask;
		int role;
		Actor* owner;
	};
	// One stone serves five rows, so between them only the asker, the ask switch and the role
	// differ.
	Game_object* in_member = item_in(1);
	const std::vector<Case> cases = {
	        {"a member's item", avatar.get(), in_member, true, 0, member.get()},
	        {"not asked", avatar.get(), in_member, false, 0, nullptr},
	        {"its own item", member.get(), in_member, true, 0, nullptr},
	        {"the Avatar's item", member.get(), item_in(0), true, 0, avatar.get()},
	        {"an item outside the party", avatar.get(), item_in(2), true, 0, nullptr},
	        {"a loose item", avatar.get(), loose(98, 98), true, 0, nullptr},
	        {"a member's item on a host", avatar.get(), in_member, true, 1, member.get()},
	        {"a member's item on a guest", avatar.get(), in_member, true, 2, nullptr},
	        {"the Avatar's item on a guest", member.get(), item_in(0), true, 2, nullptr},
	};
	for (const Case& c : cases) {
		friend_session().set_role(c.role);
		EXPECT_EQ(party_owner_of(c.asker, c.obj, c.ask), c.owner) << c.name;
	}
}

TEST_F(Party_queries, BackpackOrSelf) {
	EXPECT_EQ(backpack_or_self(avatar.get()), pack_of(0));
	// This NPC gets no pack, since the constructor's loop equips only its own three actors.
	auto bare = rules.make_npc(3, "Bare");
	EXPECT_EQ(backpack_or_self(bare.get()), bare.get());
	auto stone = rules.item(ws::stone);
	// The spot is now filled, but with a stone, so the answer must depend on what is worn there
	// and not on whether the spot is taken.
	ASSERT_TRUE(bare->add_readied(stone.get(), backpack_spot, true, true));
	EXPECT_EQ(backpack_or_self(bare.get()), bare.get()) << "a stone on the back is no backpack";
}

TEST_F(Party_queries, CanAttackTarget) {
	auto dead = rules.make_npc(4, "Dead");
	dead->move(105, 100, 0);
	dead->set_flag(Flag::dead);
	// Two kinds of dead are told apart here: an actor with the dead flag, and a plain object whose
	// shape carries the dead-body bit.
	Game_object* body = loose(106, 100, corpse);
	struct Case {
		const char* name;
		Game_object* attacker;
		Game_object* target;
		bool allowed;
	};
	// The stranger attacks in the Avatar's and the member's rows, so those refusals come from the
	// target being of the party and not from the attacker's own membership. Null on either side
	// gives false.
	const std::vector<Case> cases = {
	        {"itself", stranger.get(), stranger.get(), false},
	        {"the Avatar", stranger.get(), avatar.get(), false},
	        {"a party member", stranger.get(), member.get(), false},
	        {"a dead NPC", avatar.get(), dead.get(), false},
	        {"a dead body shape", avatar.get(), body, false},
	        {"a stranger", avatar.get(), stranger.get(), true},
	        {"a stone", avatar.get(), loose(107, 100), true},
	        {"none", avatar.get(), nullptr, false},
	        {"by none", nullptr, stranger.get(), false},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(can_attack_target(c.attacker, c.target), c.allowed) << c.name;
	}
}

TEST_F(Party_queries, HostileAttackableNeedsAHostileAlignment) {
	for (const auto& [alignment, hostile] : std::vector<std::pair<int, bool>>{
	             {Actor::neutral, false}, {Actor::friendly, false}, {Actor::hostile, true}, {Actor::unknown_align, true}}) {
		stranger->set_alignment(alignment);
		EXPECT_EQ(is_hostile_attackable(avatar.get(), stranger.get()), hostile) << "alignment " << alignment;
	}
	// The loop ended on another alignment. Hostile is set again so that only the attacker being
	// its own target can explain the refusal.
	stranger->set_alignment(Actor::hostile);
	EXPECT_FALSE(is_hostile_attackable(stranger.get(), stranger.get()));
}

TEST_F(Party_queries, IsFoe) {
	// Both creatures have the alignment that speaks against the expected answer: the numbered one
	// is friendly yet a foe, the unnumbered one hostile yet none. For creatures it is the number
	// that decides.
	auto numbered = Game_object::create<Monster_actor>("wolf", ws::monster);
	numbered->set_creature_number(7);
	numbered->set_alignment(Actor::friendly);
	auto unnumbered = Game_object::create<Monster_actor>("wolf", ws::monster);
	unnumbered->set_alignment(Actor::hostile);
	struct Case {
		const char* name;
		std::function<void()> set_up;
		const Actor* actor;
		bool foe;
	};
	const std::vector<Case> cases = {
	        {"a hostile numbered NPC", [&] { stranger->set_alignment(Actor::hostile); }, stranger.get(), true},
	        {"a friendly numbered NPC", [&] { stranger->set_alignment(Actor::friendly); }, stranger.get(), false},
	        {"a creature the host numbered", [] {}, numbered.get(), true},
	        {"a hostile creature never numbered", [] {}, unnumbered.get(), false},
	        {"the Avatar (NPC 0), even hostile", [&] { avatar->set_alignment(Actor::hostile); }, avatar.get(), false},
	};
	for (const Case& c : cases) {
		// Run just before its check and not while the table is built, because the first two rows
		// want opposite alignments of the same NPC.
		c.set_up();
		EXPECT_EQ(c.actor->is_foe(), c.foe) << c.name;
	}
}

TEST_F(Party_queries, NpcInPartyAndActiveMembers) {
	auto sleeper = rules.make_npc(3, "Sleeper");
	rules.window().get_party_roster().add_member(sleeper.get());
	sleeper->set_flag(Flag::asleep);
	EXPECT_TRUE(npc_in_party(1, false));
	EXPECT_FALSE(npc_in_party(0, true)) << "the Avatar";
	EXPECT_FALSE(npc_in_party(2, true)) << "outside the party";
	EXPECT_FALSE(npc_in_party(3, false)) << "asleep";
	EXPECT_TRUE(npc_in_party(3, true)) << "asleep, unfit ones included";
	EXPECT_FALSE(npc_in_party(99, true)) << "no such NPC";
	EXPECT_TRUE(is_active_party_member(member.get()));
	EXPECT_FALSE(is_active_party_member(sleeper.get()));
	EXPECT_FALSE(is_active_party_member(stranger.get()));
	// Being steered by a guest ends only the active state; the member stays in the roster, as the
	// list of numbers at the end shows.
	rules.window().add_guest_actor(member.get());
	EXPECT_FALSE(is_active_party_member(member.get())) << "a guest steers it";
	member->set_flag(Flag::dead);
	EXPECT_FALSE(npc_in_party(1, true)) << "dead";
	// The roster alone counts here, not fitness: 1 is dead and 3 asleep, yet both are listed,
	// while the Avatar's 0 is not.
	EXPECT_EQ(party_member_numbers(), (std::vector<int>{1, 3}));
}

TEST_F(Party_queries, IsPartyTarget) {
	struct Case {
		const char* name;
		std::function<void()> set_up;
		Game_object* obj;
		bool target;
	};
	const std::vector<Case> cases = {
	        {"a member", [] {}, member.get(), true},
	        {"the Avatar", [] {}, avatar.get(), true},
	        {"the asker itself", [] {}, stranger.get(), true},
	        {"outside the party", [] {}, loose(90, 90), false},
	        {"the setting off", [] { target_party = false; }, member.get(), false},
	        {"in combat", [&] { rules.window().set_in_combat(true); }, member.get(), false},
	        {"in combat while the click wait cycles",
	         [&] {
		         rules.window().set_in_combat(true);
		         click_wait_cycle_flag = 1;
	         },
	         member.get(), true},
	        {"a dead member", [&] { member->set_flag(Flag::dead); }, member.get(), false},
	};
	for (const Case& c : cases) {
		// The three settings are put back for each row, but the member's dead flag is not. The row
		// that kills the member therefore has to stay last, or later rows about the member would
		// fail.
		target_party = true;
		click_wait_cycle_flag = 0;
		rules.window().set_in_combat(false);
		c.set_up();
		// The stranger is outside the party, so the true answer in its row can come only from its
		// being the asker. In the other rows the Avatar asks.
		Actor* asker = c.obj == stranger.get() ? stranger.get() : avatar.get();
		EXPECT_EQ(is_party_target(asker, c.obj), c.target) << c.name;
	}
	rules.window().set_in_combat(false);
}

TEST_F(Party_queries, IsUnownedPickup) {
	Game_object* taken = loose(95, 95);
	taken->set_flag(Flag::okay_to_take);
	EXPECT_TRUE(is_unowned_pickup(loose(96, 96)));
	EXPECT_FALSE(is_unowned_pickup(taken)) << "flag 11: allowed to take";
	EXPECT_FALSE(is_unowned_pickup(item_in(1))) << "a member holds it";
	EXPECT_TRUE(is_unowned_pickup(item_in(2))) << "a stranger holds it";
	// The level belongs to the window and not to the object: a loose stone like the one accepted
	// at (96, 96) is refused once the level is 1.
	rules.window().set_dungeon_level(1);
	EXPECT_FALSE(is_unowned_pickup(loose(97, 97))) << "in a dungeon";
	rules.window().set_dungeon_level(0);
}

TEST_F(Party_queries, ReservedCompanionsAreFreeOnlyByName) {
	friend_session().set_role(1);
	// The second field is the number of the player's companion, -1 for none, so NPC 3 belongs to
	// player 2. Players 3, 5 and 9 have no record.
	friend_player_records()[1] = {"Dupre", -1, 0};
	friend_player_records()[2] = {"Shamino", 3, 0};
	friend_player_records()[4] = {"Dupr", -1, 0};
	// Reservations go from a player's name to an NPC number. The name must match in full: "Dupr"
	// of player 4 does not get what "Dupre" reserved.
	companion_reservations()["Dupre"] = 1;
	struct Case {
		const char* name;
		int npc;
		int player;
		bool free;
	};
	const std::vector<Case> cases = {
	        {"reserved for the asker's name", 1, 1, true},
	        {"reserved for another name", 1, 2, false},
	        {"reserved for a longer name", 1, 4, false},
	        {"reserved, the asker unknown", 1, 9, false},
	        {"reserved for a player not connected", 1, 5, false},
	        {"another player's companion", 3, 1, false},
	        {"the asker's own companion", 3, 2, true},
	        {"not reserved", 2, 1, true},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(npc_free_for_player(c.npc, c.player), c.free) << c.name;
	}
	companion_reservations().clear();
	// The same question was refused in the table, so an unknown player is turned away only because
	// of the reservation.
	EXPECT_TRUE(npc_free_for_player(1, 9)) << "no reservations";
	ASSERT_NE(find_player_name(2), nullptr);
	EXPECT_EQ(find_player_name(2)->name, "Shamino");
	EXPECT_EQ(find_player_name(3), nullptr);
}

TEST_F(Party_queries, TheActingCompanionIsNotFree) {
	rules.window().set_camera_actor(member.get());
	EXPECT_FALSE(npc_free_for_player(1, 1)) << "it acts for someone now";
	rules.window().set_controlled_actor(member.get());
	EXPECT_TRUE(npc_free_for_player(1, 1)) << "the host steers it itself";
	// Takes the window back to the state that was refused at first, so the next answer can differ
	// only through the guest's role.
	rules.window().set_controlled_actor(nullptr);
	friend_session().set_role(2);
	EXPECT_TRUE(npc_free_for_player(1, 1)) << "a guest does not ask the window";
	rules.window().set_camera_actor(avatar.get());
}

TEST(Tile_distance, WrapsInXAndYButNotInLift) {
	struct Case {
		int l1, x1, y1, l2, x2, y2;
		int distance;
	};
	// The result is the largest of the three differences: lift 3, x 4 and y 2 give 4. In x and y
	// the shorter way round 3072 tiles counts, so 0 to 1537 is 3072 - 1537 = 1535, and 3000 to 40
	// is 72 + 40 = 112. Lift 0 to 15 stays 15.
	const std::vector<Case> cases = {
	        {0, 3071, 10, 0, 0, 10, 1},   {0, 10, 3071, 0, 10, 0, 1},     {0, 0, 0, 0, 1536, 0, 1536},
	        {0, 0, 0, 0, 1537, 0, 1535},  {0, 100, 100, 15, 100, 100, 15}, {3, 5, 5, 0, 9, 7, 4},
	        {0, 3000, 0, 0, 40, 0, 112},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(tile_distance(c.l1, c.x1, c.y1, c.l2, c.x2, c.y2), c.distance)
		        << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
	}
}

TEST(Host_not_ready, ReadsTheGamesStartFlag) {
	struct Case {
		const char* name;
		int game;
		size_t flags;
		int set_flag;
		bool not_ready;
	};
	// Black Gate reads flag 59, Serpent Isle flag 3, and the other game none. A list too short to
	// hold its flag means not ready: 59 flags end at number 58, so 60 is the least that can say
	// ready.
	const std::vector<Case> cases = {
	        {"Black Gate, 59 flags", BLACK_GATE, 59, -1, true},
	        {"Black Gate, flag 59 clear", BLACK_GATE, 2048, -1, true},
	        {"Black Gate, flag 59 set", BLACK_GATE, 60, 59, false},
	        {"Black Gate, only flag 3 set", BLACK_GATE, 2048, 3, true},
	        {"Serpent Isle, flag 3 set", SERPENT_ISLE, 4, 3, false},
	        {"Serpent Isle, 3 flags", SERPENT_ISLE, 3, -1, true},
	        {"another game", DEV_GAME, 0, -1, false},
	};
	for (const Case& c : cases) {
		Actor_world rules(c.game);
		auto avatar = rules.make_avatar();
		std::vector<uint8_t>& flags = rules.window().get_usecode()->global_flags();
		flags.assign(c.flags, 0);
		if (c.set_flag >= 0) {
			flags[static_cast<size_t>(c.set_flag)] = 1;
		}
		EXPECT_EQ(host_not_ready(), c.not_ready) << c.name;
		// A held Avatar overrides the start flag, so even the rows that were ready before now
		// answer true.
		avatar->set_flag(16);
		EXPECT_TRUE(host_not_ready()) << c.name << ", the Avatar held";
	}
}

TEST_F(Party_queries, AvatarBarkOnlyWhenTheAvatarCanSpeak) {
	Effect_list* effects = rules.window().get_effects();
	ASSERT_NE(effects, nullptr);
	avatar_bark("Hail!");
	const Text_effect* text = effects->text_over(avatar.get());
	ASSERT_NE(text, nullptr);
	EXPECT_EQ(text->get_text(), "Hail!");
	avatar_bark("Again");
	ASSERT_NE(effects->text_over(avatar.get()), nullptr);
	EXPECT_EQ(effects->text_over(avatar.get())->get_text(), "Again") << "the old bark goes first";
	// The dead flag must stop the bark before the old text is cleared, for "Again" is still
	// expected over the Avatar afterwards.
	avatar->set_flag(Flag::dead);
	avatar_bark("From beyond");
	EXPECT_EQ(effects->text_over(avatar.get())->get_text(), "Again") << "the dead say nothing";
}

} // namespace

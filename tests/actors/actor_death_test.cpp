/*
 * Kills actors in a small test world and checks what they leave behind, how party and combat
 * react, and how a body gives its actor back. The fixture registers a body record for the person
 * shape before an actor dies, and armed_npc hands out belongings that stay reachable through
 * fixture members. die() moves them into a body that the window finds by NPC number;
 * revive_from_body() uses up that body and returns the belongings. A fixture pointer to a spell
 * item has to be dropped before its destruction can be seen.
 */
#include "actors/actor.h"
#include "actors/dead_body.h"
#include "actors/main_actor.h"
#include "files/random.h"
#include "shapes/shapeinf/monster_info.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/actor_fixtures.h"
#include "support/shape_records.h"
#include "usecode/usecode_script.h"

#include <gtest/gtest.h>

#include <vector>

using test_support::Actor_world;
using test_support::World_shape;
namespace gear = test_support::gear;
namespace ws = test_support::world_shape;

namespace {
constexpr int body_shape = 400; // 2 x 1, the person's body
constexpr int blank_frame = 9;  // beyond the body shape's frames

// With 4 frames, body frame 2 can be shown and frame 9 cannot. The width of 2 makes the footprint
// one tile wider than the NPC's, which gives the sideways shift in the placement test.
const std::vector<World_shape> death_shapes{
        {.shape = body_shape, .xtiles = 2, .ytiles = 1, .height = 1, .shape_class = 6, .weight = 5, .volume = 40,
         .frames = 4},
};

// Yields an empty list both for no script and for a script without codes, so equality with a
// non-empty list also proves that a script exists, while inequality does not.
std::vector<int> script_codes(const Game_object* obj) {
	std::vector<int> values;
	if (const Usecode_script* script = Usecode_script::find_for_object(obj)) {
		for (const Uc_value& v : script->get_code().get_elements()) {
			values.push_back(v.to_int());
		}
	}
	return values;
}

class Deaths : public testing::Test {
protected:
	explicit Deaths(int game = BLACK_GATE) : rules(game, death_shapes) {
		test_support::add_body_record(rules.world().library(), ws::person, body_shape, 2);
		rules.info(gear::book).set_spell_flag(true);
		rules.readies(gear::sword, 3);
		avatar = rules.make_avatar();
		avatar->move(100, 100, 0);
	}

	// NPC num at the tile with a sword in its hand and a bag in spot 1
	// holding a spellbook and a helm.
	std::shared_ptr<Actor> armed_npc(int num, int x, int y) {
		// Each call overwrites sword, bag, book and helm, so these members describe the NPC armed
		// last.
		auto npc = rules.make_npc(num, "Villager");
		npc->move(x, y, 0);
		npc->set_property_value(Actor::strength, 20);
		npc->set_property_value(Actor::health, 1);
		sword = rules.item(gear::sword);
		EXPECT_TRUE(npc->add_readied(sword.get(), 3, true, true));
		bag = rules.bag();
		EXPECT_TRUE(npc->add_readied(bag.get(), 1, true, true));
		book = rules.item(gear::book);
		helm = rules.item(gear::helm);
		EXPECT_TRUE(bag->add(book.get(), true));
		EXPECT_TRUE(bag->add(helm.get(), true));
		return npc;
	}

	Dead_body* body_of(int num) { return rules.window().body_of(num); }

	// Declared first, so the world is built before the objects below and destroyed after them.
	Actor_world rules;
	std::shared_ptr<Actor> avatar;
	Game_object_shared sword;
	std::shared_ptr<Container_game_object> bag;
	Game_object_shared book;
	Game_object_shared helm;
};

class DeathsSerpentIsle : public Deaths {
protected:
	DeathsSerpentIsle() : Deaths(SERPENT_ISLE) {}
};
} // namespace

TEST_F(Deaths, ABodyHoldsTheBelongingsButNoSpellItem) {
	auto npc = armed_npc(5, 200, 200);
	const std::weak_ptr<Game_object> book_left = book;
	// The bag must be the book's last owner here, otherwise expired() would stay false whatever
	// die() did.
	book.reset();
	npc->die(nullptr);
	EXPECT_TRUE(npc->get_flag(Actor::dead));
	EXPECT_EQ(npc->get_first_content(), nullptr);
	EXPECT_NE(npc->get_chunk(), nullptr) << "a dead NPC stays in the world";
	EXPECT_EQ(npc->get_tile_pos(), Tile_pos(200, 200, 0));
	Dead_body* body = body_of(5);
	ASSERT_NE(body, nullptr);
	EXPECT_EQ(body->get_shapenum(), body_shape);
	EXPECT_EQ(body->get_framenum(), 2);
	EXPECT_EQ(body->get_body_npc_num(), 5);
	EXPECT_EQ(body->get_quality(), 1);
	EXPECT_EQ(body->get_tile_pos(), Tile_pos(200, 200, 0));
	EXPECT_EQ(sword->get_owner(), body);
	EXPECT_EQ(bag->get_owner(), body);
	EXPECT_EQ(helm->get_owner(), bag.get());
	EXPECT_TRUE(book_left.expired()) << "spell items never survive a death";
	EXPECT_TRUE(body->get_flag(Actor::okay_to_take));
	EXPECT_TRUE(helm->get_flag(Actor::okay_to_take));

	// A second death changes nothing.
	npc->die(nullptr);
	EXPECT_EQ(body_of(5), body);
}

TEST_F(Deaths, WithoutABodyTheBelongingsAreScatteredFreeToTake) {
	test_support::add_monster_record(rules.world().library(), ws::monster, {{4, 40}});
	// The monster record has to be added first, because get_monster_info() is dereferenced here.
	rules.info(ws::monster).get_monster_info()->no_body = true;
	// A valid body record is added as well, so the missing body is due to no_body and not to
	// missing data.
	test_support::add_body_record(rules.world().library(), ws::monster, body_shape, 2);
	auto npc = armed_npc(5, 300, 300);
	npc->set_shape(ws::monster);
	const std::weak_ptr<Game_object> book_left = book;
	book.reset();
	npc->die(nullptr);
	EXPECT_EQ(body_of(5), nullptr);
	EXPECT_EQ(npc->get_first_content(), nullptr);
	for (const Game_object_shared& obj : {sword, Game_object_shared(bag)}) {
		EXPECT_EQ(obj->get_owner(), nullptr);
		ASSERT_NE(obj->get_chunk(), nullptr);
		EXPECT_LE(obj->distance_to_tile(Tile_pos(300, 300, 0)), 5);
		EXPECT_TRUE(obj->get_flag(Actor::okay_to_take));
	}
	EXPECT_TRUE(helm->get_flag(Actor::okay_to_take));
	EXPECT_TRUE(book_left.expired());
}

TEST_F(Deaths, APolymorphedNpcDiesInItsOwnShape) {
	auto npc = armed_npc(5, 200, 200);
	// These calls build the polymorph by hand: the shape to return to, the shape shown and the
	// flag. die() has to restore the shape before it looks for a body record, or it would find
	// none.
	npc->set_saved_shape(ws::person);
	npc->set_shape(ws::monster);
	npc->set_flag(Actor::polymorph);
	npc->die(nullptr);
	EXPECT_EQ(npc->get_shapenum(), ws::person);
	EXPECT_EQ(npc->get_saved_shape(), -1);
	EXPECT_FALSE(npc->get_flag(Actor::polymorph));
	ASSERT_NE(body_of(5), nullptr) << "the monster shape has no body; the person's does";
}

// The body (2 x 1) is tried on the tile, then shifted by the difference of
// the footprints in x (1), in y (0) and both; else on the tile anyway.
TEST_F(Deaths, TheBodyGoesToTheFirstPlaceThatIsFree) {
	struct Case {
		std::vector<Tile_pos> blocked;
		Tile_pos body;
	};
	// A body at x 200 covers x 199 and 200. A block on 199 therefore moves it to 201, where it
	// covers 200 and 201. With 201 blocked too that shift fails; the shift in y is 0 and repeats
	// the first try, and both together repeat the second, so the body ends on 200 in spite of the
	// block.
	const Case cases[] = {
	        {{}, {200, 200, 0}},
	        {{{199, 200, 0}}, {201, 200, 0}},
	        {{{199, 200, 0}, {201, 200, 0}}, {200, 200, 0}},
	};
	int num = 5;
	for (const Case& c : cases) {
		std::vector<Game_object_shared> blocks;
		for (const Tile_pos& t : c.blocked) {
			blocks.push_back(rules.world().place(ws::block, t.x, t.y, t.z));
		}
		auto npc = armed_npc(num, 200, 200);
		npc->die(nullptr);
		ASSERT_NE(body_of(num), nullptr);
		EXPECT_EQ(body_of(num)->get_tile_pos(), c.body) << c.blocked.size() << " blocked";
		// Body, NPC and blocks have to leave the map, because the next case reuses the same tiles.
		body_of(num)->remove_self();
		npc->remove_self();
		for (const Game_object_shared& b : blocks) {
			b->remove_self();
		}
		num++;
	}
}

TEST_F(Deaths, ALyingPoseVanishesAndABlankBodyFrameComesLater) {
	auto npc = armed_npc(5, 200, 200);
	npc->change_frame(13);
	// This record takes over from the fixture's for the person shape; its frame 9 lies outside the
	// body's frames 0 to 3.
	test_support::add_body_record(rules.world().library(), ws::person, body_shape, blank_frame);
	npc->die(nullptr);
	EXPECT_EQ(script_codes(npc.get()), (std::vector<int>{39, 4, 45}));
	Dead_body* body = body_of(5);
	ASSERT_NE(body, nullptr);
	// Frame 0 stands in at first. The body's own script carries the 9, behind the same wait of 4
	// that begins the NPC's script.
	EXPECT_EQ(body->get_framenum(), 0);
	EXPECT_EQ(script_codes(body), (std::vector<int>{39, 4, 70, blank_frame}));
}

TEST_F(Deaths, APartyMemberLeavesThePartyAndComesBackFromItsBody) {
	auto npc = armed_npc(2, 200, 200);
	npc->set_party_index(0);
	npc->set_flag(Actor::in_party);
	rules.window().set_party_numbers({2});
	npc->set_flag(Actor::poisoned);
	npc->set_flag(Actor::charmed);
	npc->set_alignment(Actor::friendly);
	// Forces the draw to 1, which is silent, where a 0 in the next test makes the party speak.
	Random::Forced_draws speech{1};
	npc->die(avatar.get());
	EXPECT_TRUE(rules.window().get_party_numbers().empty());
	EXPECT_EQ(rules.window().get_dead_party_members(), std::vector<int>{2});
	EXPECT_EQ(npc->get_party_index(), -1);
	EXPECT_TRUE(rules.usecode().speech.empty()) << "three deaths in four are silent";

	Dead_body* body = body_of(2);
	ASSERT_NE(body, nullptr);
	// The revival destroys the body and leaves the plain pointer dangling; the weak pointer can
	// still be asked.
	const std::weak_ptr<Game_object> body_left = body->weak_from_this();
	EXPECT_EQ(npc->revive_from_body(body), npc.get());
	EXPECT_FALSE(npc->get_flag(Actor::dead));
	EXPECT_FALSE(npc->get_flag(Actor::poisoned));
	EXPECT_FALSE(npc->get_flag(Actor::charmed));
	EXPECT_EQ(npc->get_saved_alignment(), Actor::friendly);
	EXPECT_EQ(npc->property_value(Actor::health), 20);
	EXPECT_EQ(sword->get_owner(), npc.get());
	EXPECT_EQ(bag->get_owner(), npc.get());
	EXPECT_EQ(body_of(2), nullptr);
	EXPECT_TRUE(body_left.expired());
	EXPECT_EQ(rules.window().get_party_numbers(), std::vector<int>{2});
	EXPECT_EQ(npc->get_party_index(), 0);
	EXPECT_EQ(npc->get_schedule_type(), Actor::follow_avatar_schedule);
	EXPECT_EQ(script_codes(npc.get()), (std::vector<int>{110, 109, 97}));
}

TEST_F(Deaths, OneDeathInFourOfThePartyIsSpoken) {
	auto npc = armed_npc(2, 200, 200);
	npc->set_party_index(0);
	rules.window().set_party_numbers({2});
	Random::Forced_draws speech{0};
	npc->die(nullptr);
	EXPECT_EQ(rules.usecode().speech, std::vector<int>{22});
}

TEST_F(DeathsSerpentIsle, NoDeathOfThePartyIsSpoken) {
	auto npc = armed_npc(2, 200, 200);
	npc->set_party_index(0);
	rules.window().set_party_numbers({2});
	// The same draw of 0 is spoken under the other game, so the silence comes from the game and
	// not from chance.
	Random::Forced_draws speech{0};
	npc->die(nullptr);
	EXPECT_TRUE(rules.usecode().speech.empty());
}

TEST_F(Deaths, AnNpcOutsideThePartyRisesToLoiter) {
	auto npc = armed_npc(5, 200, 200);
	npc->die(nullptr);
	ASSERT_NE(npc->revive_from_body(body_of(5)), nullptr);
	EXPECT_EQ(npc->get_schedule_type(), Actor::loiter_schedule);
	EXPECT_EQ(npc->get_tile_pos(), Tile_pos(200, 200, 0));
	EXPECT_TRUE(rules.window().get_party_numbers().empty()) << "never a member: it does not join";
}

TEST_F(Deaths, RevivalIsRefusedFromABodyInAContainerOrNotListed) {
	auto npc = armed_npc(5, 200, 200);
	npc->die(nullptr);
	Dead_body* body = body_of(5);
	ASSERT_NE(body, nullptr);
	auto chest = rules.bag();
	chest->move(210, 210, 0);
	Game_object_shared held;
	// held takes over the reference when the body leaves the map, which keeps it alive until the
	// chest has it.
	body->remove_self(&held);
	ASSERT_TRUE(chest->add(body, true));
	EXPECT_EQ(npc->revive_from_body(body), nullptr);
	EXPECT_TRUE(npc->get_flag(Actor::dead));
	EXPECT_EQ(sword->get_owner(), body);
	// The body is still listed while in the chest, so the refusal came from the container.
	EXPECT_EQ(body_of(5), body);

	// This body is also made for NPC 5 and lies free on the ground, yet the window lists the other
	// one for that number.
	auto stranger = Game_object::create<Dead_body>(body_shape, 2, 0, 0, 0, 5);
	stranger->move(220, 220, 0);
	EXPECT_EQ(npc->revive_from_body(stranger.get()), nullptr);
	EXPECT_TRUE(npc->get_flag(Actor::dead));
}

TEST_F(Deaths, RevivalWithoutABodyTakesTheActorOutOfTheWorld) {
	auto npc = armed_npc(5, 200, 200);
	npc->die(nullptr);
	EXPECT_EQ(npc->revive_from_body(nullptr), npc.get());
	EXPECT_EQ(npc->get_chunk(), nullptr);
	EXPECT_FALSE(npc->get_flag(Actor::dead));
	EXPECT_EQ(npc->property_value(Actor::health), 20);
	// This comparison also passes when there is no script, since script_codes() then returns an
	// empty list.
	EXPECT_NE(script_codes(npc.get()), (std::vector<int>{110, 109, 97})) << "only a body to rise from gets it up";
}

TEST_F(Deaths, TheAvatarsDeathEndsCombatAndStopsThePartyBleeding) {
	auto hero = Game_object::create<Main_actor>("Hero", ws::person, 0);
	hero->move(150, 150, 0);
	// The window is handed a plain pointer to a local object, so the fixture's avatar has to go
	// back in before hero is released at the end of the test.
	rules.window().set_main_actor(hero.get());
	auto companion = rules.make_npc(2, "Iolo");
	companion->set_party_index(0);
	rules.window().set_party_numbers({2});
	companion->set_type_flag(Actor::tf_bleeding);
	hero->set_type_flag(Actor::tf_bleeding);
	rules.window().set_in_combat(true);
	hero->die(nullptr);
	EXPECT_FALSE(rules.window().in_combat());
	EXPECT_TRUE(hero->get_flag(Actor::dead));
	EXPECT_FALSE(hero->get_type_flag(Actor::tf_bleeding));
	EXPECT_FALSE(companion->get_type_flag(Actor::tf_bleeding));
	// The person shape does have a body record, so it is the main actor that leaves no body, not
	// the shape.
	EXPECT_EQ(body_of(0), nullptr);
	rules.window().set_main_actor(avatar.get());
}

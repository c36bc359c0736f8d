// The intrinsics of NPCs and the party, of the view and the game's flow, of
// gumps and the keyring, over the town world.
#include "actors/dead_body.h"
#include "actors/main_actor.h"
#include "actors/npc_actor.h"
#include "actors/party_roster.h"
#include "app/run_program.h"
#include "audio/audio.h"
#include "friend/purchase_changes.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/dynamic_widgets.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "objs/container_game_object.h"
#include "app/wizard_eye.h"
#include "files/ticks.h"
#include "objs/chunks.h"
#include "objs/spellbook_object.h"
#include "objs/virtue_stone_object.h"
#include "support/captured_output.h"
#include "support/town_world.h"
#include "usecode/map_painters.h"
#include "usecode/ucinternal.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using test_support::open_ground;
using test_support::Town_world;
using test_support::World_shape;
namespace ws = test_support::world_shape;

namespace {
using Handler = Uc_value (Usecode_internal::*)(Uc_value*, int);
using U = Usecode_internal;

// The town defines just the shapes it is told of, so orrery_shapes() hands both of these to the
// fixture before a test can place them.
constexpr int npc_party_intrinsics_orrery_shape = 765;
constexpr int npc_party_intrinsics_planet_shape = 988;

// The planet needs eight frames because the orrery test tells its planets apart by frames 0 to 7.
// Whatever is not set here keeps the World_shape default.
std::vector<World_shape> orrery_shapes() {
	World_shape orrery;
	orrery.shape = npc_party_intrinsics_orrery_shape;
	World_shape planet;
	planet.shape = npc_party_intrinsics_planet_shape;
	planet.frames = 8;
	planet.weight = 1;
	return {orrery, planet};
}

// Handlers are called directly as member functions, without a running usecode function around
// them. The members depend on their order: the town is built before the avatar that stands in it,
// and on the way out the machine and the avatar pointer go before the town.
class Npc_party_intrinsics : public testing::Test {
protected:
	// The two take calls throw away changes queued earlier, so a test that counts queued changes
	// sees just its own.
	Npc_party_intrinsics() : town(open_ground(40, 30), orrery_shapes()) {
		avatar = town.avatar(town.at(10, 10));
		take_party_item_changes();
		take_npc_prop_changes();
	}
	// The guest buyer is a raw pointer to an actor of the town. This body runs before the members
	// are destroyed, so the machine holds no guest while the world is torn down.
	~Npc_party_intrinsics() override { machine.guest_purchase_actor = nullptr; }
	// Copies the arguments into a parameter block like the one a handler indexes. Slots past the
	// last argument stay default values, and the count passed on tells the handler how many were
	// given. The block has 13 slots, so a test must pass no more than that.
	Uc_value call(Handler h, std::vector<Uc_value> args = {}) {
		Uc_value parms[13];
		for (size_t i = 0; i < args.size(); i++) {
			parms[i] = args[i];
		}
		return (machine.*h)(parms, static_cast<int>(args.size()));
	}
	int call_int(Handler h, std::vector<Uc_value> args = {}) { return call(h, std::move(args)).to_int(); }
	static Uc_value ref(const Game_object_shared& obj) { return Uc_value(obj); }
	// Takes the object from its own shared pointer, so the object must already be owned by one; an
	// object on the stack would not do.
	static Uc_value ref(Game_object* obj) { return Uc_value(obj->shared_from_this()); }
	static Uc_value pos(std::initializer_list<int> v) { return Uc_value::make_ints(v); }
	Game_window& gwin() { return town.window(); }
	Party_roster& roster() { return gwin().get_party_roster(); }

	Town_world town;
	std::shared_ptr<Main_actor> avatar;
	// The tests of this fixture call handlers on this machine but do not ask it to run a function.
	// The guest shop test further down needs a loaded program and builds its own.
	Usecode_internal machine{Usecode_internal::Empty_table{}};
};

TEST_F(Npc_party_intrinsics, NumbersAndNamesOfNpcsAndObjects) {
	auto iolo = town.resident(5, "Iolo", town.at(12, 10));
	auto shamino = town.resident(6, "Shamino", town.at(13, 10));
	auto crate = town.furniture(ws::crate, town.at(20, 20));
	// An ordinary NPC answers with its number negated, 5 giving -5, while the Avatar has the
	// special number -356 and an object that is no NPC gives 0.
	EXPECT_EQ(call_int(&U::get_npc_number, {ref(avatar)}), -356);
	EXPECT_EQ(call_int(&U::get_npc_number, {ref(iolo)}), -5);
	EXPECT_EQ(call_int(&U::get_npc_number, {ref(crate)}), 0);
	// A negative number stands for an NPC wherever an object reference is taken: -6 finds the
	// resident made with number 6.
	EXPECT_EQ(call_int(&U::is_npc, {Uc_value(-6)}), 1);
	EXPECT_EQ(call_int(&U::is_npc, {ref(crate)}), 0);

	// The 0 in the middle finds no object and is left out, so three entries give two names and the
	// second NPC moves up to index 1. Asked for alone, the same 0 gives the placeholder name
	// instead.
	const Uc_value names = call(&U::get_npc_name, {Uc_value::make_array({ref(iolo), Uc_value(0), ref(shamino)})});
	ASSERT_TRUE(names.is_array());
	ASSERT_EQ(names.count(), 2);
	EXPECT_EQ(names.element(0).get_text(), "Iolo");
	EXPECT_EQ(names.element(1).get_text(), "Shamino");
	EXPECT_EQ(call(&U::get_npc_name, {Uc_value(0)}).get_text(), "??name??");
	EXPECT_EQ(call(&U::get_npc_name, {Uc_value(-5)}).get_text(), "Iolo");

	call(&U::set_npc_name, {ref(iolo), Uc_value("Dupre")});
	EXPECT_EQ(iolo->get_npc_name(), "Dupre");
	// A number is not taken as a name and leaves the old one, while the unset value two lines down
	// clears it.
	call(&U::set_npc_name, {ref(iolo), Uc_value(12)});
	EXPECT_EQ(iolo->get_npc_name(), "Dupre");
	call(&U::set_npc_name, {ref(iolo), Uc_value()});
	EXPECT_EQ(iolo->get_npc_name(), "");

	// Unlike the names, an entry that finds nobody keeps its place as a null object, so the result
	// lines up with the input.
	const Uc_value objects = call(&U::get_npc_object, {Uc_value::make_array({Uc_value(-5), Uc_value(7)})});
	ASSERT_EQ(objects.count(), 2);
	EXPECT_EQ(objects.element(0).get_object(), iolo.get());
	EXPECT_EQ(objects.element(1).get_object(), nullptr);
	EXPECT_EQ(call(&U::get_avatar_ref).get_object(), avatar.get());
}

TEST_F(Npc_party_intrinsics, NumberedPropertiesHalveExperienceAndStoreTheFemaleFlag) {
	auto npc = town.resident(5, "Iolo", town.at(12, 10));
	struct Case {
		int delta;
		int added;
	};
	// Half the delta is added: 7 gives 3, the odd point being dropped. A delta of -2 adds 32767,
	// which is half of 65534, its value read as 16 unsigned bits. -40000 does not fit 16 signed
	// bits and adds nothing.
	for (const Case& c : {Case{7, 3}, Case{-2, 32767}, Case{-40000, 0}, Case{0, 0}}) {
		SCOPED_TRACE(c.delta);
		// Put back to 100 in each round, so the gains of earlier cases do not add up.
		npc->set_property_value(Actor::exp, 100);
		EXPECT_EQ(call_int(&U::set_npc_prop, {ref(npc), Uc_value(8), Uc_value(c.delta)}), 1);
		EXPECT_EQ(npc->property_value(Actor::exp), 100 + c.added);
	}
	// The female flag is set to the delta, not added to.
	call(&U::set_npc_prop, {ref(npc), Uc_value(10), Uc_value(1)});
	// The repeated call is the one that tells: adding would leave 2 here, setting leaves 1.
	call(&U::set_npc_prop, {ref(npc), Uc_value(10), Uc_value(1)});
	EXPECT_EQ(npc->property_value(10), 1);
	// Other properties add, within the actor's limits.
	npc->set_property_value(Actor::combat, 28);
	// Property 4 is the combat value set just above: 28 + 5 would be 33, and the actor holds it at
	// 30.
	call(&U::set_npc_prop, {ref(npc), Uc_value(4), Uc_value(5)});
	EXPECT_EQ(call_int(&U::get_npc_prop, {ref(npc), Uc_value(4)}), 30);
	// A property number the actor does not have reads as 0.
	EXPECT_EQ(call_int(&U::get_npc_prop, {ref(npc), Uc_value(99)}), 0);
}

TEST_F(Npc_party_intrinsics, NamedAttributesAndTheDurabilityOfObjects) {
	auto npc = town.resident(5, "Iolo", town.at(12, 10));
	// A name in place of a number selects a named attribute. One that was not set before counts as
	// 0 and later calls add to it, so 4 and then 3 read back as 7.
	EXPECT_EQ(call_int(&U::set_npc_prop, {ref(npc), Uc_value("reputation"), Uc_value(4)}), 1);
	EXPECT_EQ(call_int(&U::set_npc_prop, {ref(npc), Uc_value("reputation"), Uc_value(3)}), 1);
	EXPECT_EQ(call_int(&U::get_npc_prop, {ref(npc), Uc_value("reputation")}), 7);
	// A missing property argument reads the empty name.
	call(&U::set_npc_prop, {ref(npc), Uc_value(""), Uc_value(9)});
	EXPECT_EQ(call_int(&U::get_npc_prop, {ref(npc)}), 9);

	// An object that is no actor answers for property 3, its durability, and the delta adds to it:
	// 12 - 4 = 8. Property 0 reads as 0 and cannot be set, and a null object is refused as well;
	// both give 0 as the result.
	auto chest = town.furniture(ws::bag, town.at(20, 20));
	chest->set_durability(12);
	EXPECT_EQ(call_int(&U::get_npc_prop, {ref(chest), Uc_value(3)}), 12);
	EXPECT_EQ(call_int(&U::get_npc_prop, {ref(chest), Uc_value(0)}), 0);
	EXPECT_EQ(call_int(&U::set_npc_prop, {ref(chest), Uc_value(3), Uc_value(-4)}), 1);
	EXPECT_EQ(chest->get_durability(), 8);
	EXPECT_EQ(call_int(&U::set_npc_prop, {ref(chest), Uc_value(0), Uc_value(1)}), 0);
	EXPECT_EQ(call_int(&U::set_npc_prop, {Uc_value(0), Uc_value(3), Uc_value(1)}), 0);
}

TEST_F(Npc_party_intrinsics, AGuestBuyersPropertyChangesAreQueued) {
	auto npc = town.resident(5, "Iolo", town.at(12, 10));
	machine.guest_purchase_actor = npc.get();
	npc->set_property_value(Actor::exp, 0);
	call(&U::set_npc_prop, {ref(npc), Uc_value(8), Uc_value(10)});
	const auto changes = take_npc_prop_changes();
	// The queue gets the change after the halving: a delta of 10 for property 8 is queued as 5.
	ASSERT_EQ(changes.size(), 1u);
	EXPECT_EQ(changes[0].prop, 8);
	EXPECT_EQ(changes[0].delta, 5);
	// The guest learns no spell: the line shows above its actor.
	auto book_ptr = std::make_shared<Spellbook_object>(ws::stone, 0, 0, 0, 0, nullptr, 255);
	// The shared pointer above has to outlive the calls, because ref() asks the book for its own
	// shared pointer.
	Spellbook_object& book = *book_ptr;
	EXPECT_EQ(call_int(&U::add_spell, {Uc_value(3), Uc_value(0), ref(&book)}), 0);
	EXPECT_FALSE(book.has_spell(3));
}

TEST_F(Npc_party_intrinsics, TemperatureZonesWarmthAndAlignment) {
	auto npc = town.resident(5, "Iolo", town.at(12, 10));
	struct Case {
		int t;
		int zone;
	};
	// The cases sit on the zone borders: 15 begins zone 2, 40 begins zone 4 and 50 begins zone 5.
	// The border between zones 2 and 3 lies somewhere from 16 to 39 and is not pinned down here.
	for (const Case& c : {Case{14, 1}, Case{15, 2}, Case{39, 3}, Case{40, 4}, Case{49, 4}, Case{50, 5}}) {
		SCOPED_TRACE(c.t);
		call(&U::set_temperature, {ref(npc), Uc_value(c.t)});
		EXPECT_EQ(call_int(&U::get_temperature, {ref(npc)}), c.t);
		EXPECT_EQ(call_int(&U::get_temperature_zone, {ref(npc)}), c.zone);
	}
	// 63 is the highest temperature an actor keeps, so 90 is stored as 63.
	call(&U::set_temperature, {ref(npc), Uc_value(90)});
	EXPECT_EQ(npc->get_temperature(), 63);
	// Without an NPC the zone is 0, which is none of the zones above, and the warmth is -75.
	EXPECT_EQ(call_int(&U::get_temperature_zone, {Uc_value(0)}), 0);
	EXPECT_EQ(call_int(&U::get_npc_warmth, {Uc_value(0)}), -75);

	// Attack mode 7 goes back to nearest even when the alignment stays.
	npc->set_alignment(2);
	// The alignment is already 2, so the call below changes nothing about it. Both the mode and
	// its set mark must be reset all the same, which catches a handler that returns early when the
	// alignment is equal.
	npc->set_attack_mode(7, true);
	call(&U::set_alignment, {ref(npc), Uc_value(2)});
	EXPECT_EQ(npc->get_attack_mode(), 0);
	EXPECT_FALSE(npc->is_attack_mode_set());
	call(&U::set_alignment, {ref(npc), Uc_value(3)});
	EXPECT_EQ(call_int(&U::get_alignment, {ref(npc)}), 3);
}

TEST_F(Npc_party_intrinsics, SpellsOutsideTheBookAndObjectsThatAreNoBook) {
	auto book_ptr = std::make_shared<Spellbook_object>(ws::stone, 0, 0, 0, 0, nullptr, 255);
	Spellbook_object& book = *book_ptr;
	struct Case {
		int spell;
		int added;
	};
	// The book has room for spells 0 to 71. The numbers just outside, 72 and -1, can neither be
	// added nor found.
	for (const Case& c : {Case{0, 1}, Case{71, 1}, Case{72, 0}, Case{-1, 0}}) {
		SCOPED_TRACE(c.spell);
		EXPECT_EQ(call_int(&U::add_spell, {Uc_value(c.spell), Uc_value(0), ref(&book)}), c.added);
		EXPECT_EQ(call_int(&U::has_spell, {ref(&book), Uc_value(c.spell)}), c.added);
	}
	// The loop left spells 0 and 71 in the book. Adding 0 again therefore fails, and 71 can be
	// removed once but not twice. Spell 0 stays in until remove_all_spells, so the last check
	// proves the clearing.
	EXPECT_EQ(call_int(&U::add_spell, {Uc_value(0), Uc_value(0), ref(&book)}), 0);
	EXPECT_EQ(call_int(&U::remove_spell, {ref(&book), Uc_value(71)}), 1);
	EXPECT_EQ(call_int(&U::remove_spell, {ref(&book), Uc_value(71)}), 0);
	call(&U::remove_all_spells, {ref(&book)});
	EXPECT_EQ(call_int(&U::has_spell, {ref(&book), Uc_value(0)}), 0);

	auto crate = town.furniture(ws::crate, town.at(20, 20));
	// The four calls print one line each and the whole text is compared, so their order here must
	// match the order of the expected lines. The first message begins with a capital and the
	// others do not.
	const std::string out = test_support::printed_by([&] {
		call(&U::add_spell, {Uc_value(1), Uc_value(0), ref(crate)});
		call(&U::has_spell, {ref(crate), Uc_value(1)});
		call(&U::remove_spell, {ref(crate), Uc_value(1)});
		call(&U::remove_all_spells, {ref(crate)});
	});
	EXPECT_EQ(out, "Add_spell - Not a spellbook!\nhas_spell - Not a spellbook!\nremove_spell - Not a "
	               "spellbook!\nremove_all_spells - Not a spellbook!\n");
}

TEST_F(Npc_party_intrinsics, JoiningAndLeavingThePartyAndItsLists) {
	auto iolo = town.resident(5, "Iolo", town.at(12, 10));
	auto guest = town.resident(6, "Guest", town.at(14, 10));
	call(&U::add_to_party, {ref(iolo)});
	// Joining sets schedule 31 and alignment 1.
	EXPECT_EQ(iolo->get_schedule_type(), 31);
	EXPECT_EQ(iolo->get_alignment(), 1);
	// The roster counts members without the Avatar, so it says 1 where the usecode lists below
	// have two entries, the Avatar first.
	ASSERT_EQ(roster().get_count(), 1);
	for (Handler h : {&U::get_party_list, &U::get_party_list2}) {
		const Uc_value list = call(h);
		ASSERT_EQ(list.count(), 2);
		EXPECT_EQ(list.element(0).get_object(), avatar.get());
		EXPECT_EQ(list.element(1).get_object(), iolo.get());
	}
	// Outside the two shop functions the guest buyer sees the party.
	machine.guest_purchase_actor = guest.get();
	// No usecode function is running on this machine, so the guest is ignored. The test
	// Guest_purchase covers the case inside a shop function.
	EXPECT_EQ(call(&U::get_party_list).count(), 2);
	machine.guest_purchase_actor = nullptr;

	call(&U::remove_from_party, {ref(iolo)});
	EXPECT_EQ(roster().get_count(), 0);
	EXPECT_EQ(iolo->get_alignment(), 0);
	// Leaving again changes nothing.
	iolo->set_alignment(2);
	// Leaving sets the alignment to 0, so the 2 put in by hand shows whether a second removal did
	// anything.
	call(&U::remove_from_party, {ref(iolo)});
	EXPECT_EQ(iolo->get_alignment(), 2);
}

TEST_F(Npc_party_intrinsics, DeadMembersBodiesCountOnlyNearTheObject) {
	auto near_one = town.resident(5, "Near", town.at(12, 10));
	auto far_one = town.resident(6, "Far", town.at(13, 10));
	auto no_body = town.resident(7, "Lost", town.at(14, 10));
	// The order of joining the dead is the order of the result below: near, far, then the one
	// without a body.
	for (auto& npc : {near_one, far_one, no_body}) {
		ASSERT_TRUE(roster().add_dead(npc.get()));
	}
	// The last argument is the number of the NPC whose body this is, so it has to match the
	// resident made above.
	auto body_near = std::make_shared<Dead_body>(ws::stone, 0, 0, 0, 0, 5);
	// 49 tiles from the Avatar is still in reach and 50, the distance of the other body, is not.
	body_near->move(avatar->get_tile_pos().x + 49, avatar->get_tile_pos().y, 0);
	auto body_far = std::make_shared<Dead_body>(ws::stone, 0, 0, 0, 0, 6);
	body_far->move(avatar->get_tile_pos().x + 50, avatar->get_tile_pos().y, 0);
	// The window looks bodies up by NPC number. Number 7 gets none on purpose, which gives the
	// third, empty entry.
	gwin().set_body(5, body_near.get());
	gwin().set_body(6, body_far.get());
	const Uc_value dead = call(&U::get_dead_party, {ref(avatar)});
	// Each dead member keeps a place in the result, unset where there is no body in reach. Usecode
	// can thus match the entries to the members by index.
	ASSERT_EQ(dead.count(), 3);
	EXPECT_EQ(dead.element(0).get_object(), body_near.get());
	EXPECT_TRUE(dead.element(1).is_unset()) << "too far";
	EXPECT_TRUE(dead.element(2).is_unset()) << "no body";
	EXPECT_TRUE(call(&U::get_dead_party, {Uc_value(0)}).is_unset());

	// The body answers with the negated number of its NPC, as a living NPC would; something that
	// is no body gives 0.
	EXPECT_EQ(call_int(&U::get_body_npc, {ref(body_near)}), -5);
	EXPECT_EQ(call_int(&U::get_body_npc, {ref(avatar)}), 0);
	// A body whose NPC is no NPC brings nobody back and marks nothing.
	auto stray = std::make_shared<Dead_body>(ws::stone, 0, 0, 0, 0, 40);
	stray->move(avatar->get_tile_pos().x + 2, avatar->get_tile_pos().y, 0);
	EXPECT_EQ(call(&U::resurrect, {ref(stray)}).get_object(), nullptr);
	// Checked before the next call, since a resurrection that works sets the mark.
	EXPECT_FALSE(machine.get_map_changed());
	EXPECT_EQ(call(&U::resurrect, {ref(body_near)}).get_object(), near_one.get());
	EXPECT_TRUE(machine.get_map_changed());
	// The window was given raw pointers by set_body, so it must forget the bodies before the
	// shared pointers of this test let go of them.
	for (auto& body : {body_near, body_far, stray}) {
		gwin().forget_body(body.get());
		body->remove_self();
	}
}

TEST_F(Npc_party_intrinsics, ClonesNeedAFreeSpotBesideTheNpc) {
	auto npc = town.resident(5, "Iolo", town.at(20, 15));
	// The original is given 0 so that the clone's alignment of 1 is seen to be set by the handler
	// and not copied.
	npc->set_alignment(0);
	const Uc_value copy = call(&U::clone, {ref(npc)});
	ASSERT_NE(copy.get_object(), nullptr);
	Actor* clone = copy.get_object()->to_actor();
	ASSERT_NE(clone, nullptr);
	EXPECT_EQ(clone->get_shapenum(), npc->get_shapenum());
	EXPECT_EQ(clone->get_alignment(), 1);
	EXPECT_EQ(clone->get_schedule_type(), 0);
	EXPECT_LE(clone->distance_to(*npc), 1);
	EXPECT_TRUE(machine.get_map_changed());
	// The clone is held by a raw pointer here. The extra share keeps it alive while it takes
	// itself out of the world.
	Game_object_shared keep = clone->shared_from_this();
	clone->remove_self(&keep);

	// Walled in by pillars: no clone.
	auto boxed = town.resident(6, "Boxed", town.at(30, 20));
	std::vector<Game_object_shared> walls;
	// Puts a pillar on the eight tiles around the NPC, leaving out the middle one where it stands,
	// so no neighbouring tile is free for a clone.
	for (int dy = -1; dy <= 1; dy++) {
		for (int dx = -1; dx <= 1; dx++) {
			if (dx != 0 || dy != 0) {
				walls.push_back(town.furniture(ws::pillar, town.at(30 + dx, 20 + dy)));
			}
		}
	}
	EXPECT_EQ(call(&U::clone, {ref(boxed)}).get_object(), nullptr);
	EXPECT_EQ(call(&U::clone, {Uc_value(0)}).get_object(), nullptr);
}

TEST_F(Npc_party_intrinsics, RemovingAnNpcTakesItOutOfTheWorldButKeepsIt) {
	auto npc = town.resident(5, "Iolo", town.at(12, 10));
	// Set to something other than 0 first, so the 0 below proves that the removal clears the id.
	npc->set_npc_id(31);
	call(&U::remove_npc, {ref(npc)});
	EXPECT_EQ(npc->get_chunk(), nullptr);
	EXPECT_EQ(npc->get_npc_id(), 0);
	EXPECT_EQ(npc->get_schedule_type(), 15);
	// Being out of the map does not free the number: the window still finds the same actor under
	// 5.
	EXPECT_EQ(gwin().npc_by_number(5), npc.get());
	EXPECT_TRUE(machine.get_map_changed());
}

TEST_F(Npc_party_intrinsics, PartyItemsOfAGuestBuyerAreQueued) {
	auto guest = town.resident(6, "Guest", town.at(14, 10));
	machine.guest_purchase_actor = guest.get();
	const Uc_value given =
	    call(&U::add_party_items, {Uc_value(2), Uc_value(ws::stone), Uc_value(0), Uc_value(0), Uc_value(0)});
	ASSERT_TRUE(given.is_array());
	// The stones go to the guest at once; the queue holds a record of the change besides.
	EXPECT_EQ(guest->count_contents(ws::stone, c_any_qual, c_any_framenum), 2);
	// The guest carries 2 stones, so a request for 5 is refused as a whole. It must not queue a
	// removal either, which is why one change is expected below.
	EXPECT_EQ(call_int(&U::remove_party_items, {Uc_value(5), Uc_value(ws::stone), Uc_value(c_any_qual),
	                                            Uc_value(c_any_framenum)}),
	          0);
	const auto changes = take_party_item_changes();
	ASSERT_EQ(changes.size(), 1u);
	EXPECT_TRUE(changes[0].add);
	EXPECT_EQ(changes[0].count, 2);
	EXPECT_EQ(changes[0].shape, ws::stone);
}

TEST_F(Npc_party_intrinsics, NearnessByTheViewAndByDistance) {
	auto seen = town.resident(5, "Seen", town.at(12, 10));
	// The Avatar stands at column 10, so this NPC is 40 tiles away.
	auto far = town.resident(6, "Far", town.at(10 + 40, 10));
	EXPECT_EQ(call_int(&U::npc_nearby, {ref(seen)}), 1);
	EXPECT_EQ(call_int(&U::npc_nearby, {ref(far)}), 0);
	// This flag hides the NPC from npc_nearby although it has not moved. npc_nearby2 goes by
	// distance and still counts it.
	seen->set_flag(1);
	EXPECT_EQ(call_int(&U::npc_nearby, {ref(seen)}), 0);
	EXPECT_EQ(call_int(&U::npc_nearby2, {ref(seen)}), 1);
	// 39 tiles is the last distance that counts for npc_nearby2; at 40 the answer is 0.
	auto edge = town.resident(7, "Edge", town.at(10 + 39, 10));
	EXPECT_EQ(call_int(&U::npc_nearby2, {ref(edge)}), 1);
	EXPECT_EQ(call_int(&U::npc_nearby2, {ref(far)}), 0);
}

TEST_F(Npc_party_intrinsics, TheSavedPositionAndItsDefault) {
	const Tile_pos start = avatar->get_tile_pos();
	// Nothing saved: the default place on the current map.
	call(&U::teleport_to_saved_pos, {ref(avatar), Uc_value(0)});
	// With nothing saved yet the Avatar lands on a fixed tile, so this check must come before
	// save_pos is first called.
	EXPECT_EQ(avatar->get_tile_pos(), Tile_pos(719, 2608, 1));
	avatar->move(start.x, start.y, start.z);
	call(&U::save_pos, {ref(avatar)});
	EXPECT_EQ(machine.get_saved_pos(), start);
	EXPECT_EQ(machine.get_saved_map(), 0);
	avatar->move(start.x + 5, start.y + 3, 0);
	// Only the Avatar goes.
	auto npc = town.resident(5, "Iolo", town.at(20, 20));
	call(&U::teleport_to_saved_pos, {ref(npc), Uc_value(0)});
	// The handler was given another NPC, and neither a saved place nor the current offset may make
	// the Avatar move.
	EXPECT_EQ(avatar->get_tile_pos(), Tile_pos(start.x + 5, start.y + 3, 0));
	call(&U::teleport_to_saved_pos, {ref(avatar), Uc_value(0)});
	EXPECT_EQ(avatar->get_tile_pos(), start);
	// A saved map that cannot exist: a line and no move.
	machine.set_saved_pos(start, 300);
	// The Avatar stands away from the saved tile, so a teleport that went ahead in spite of the
	// bad map would show.
	avatar->move(start.x + 5, start.y + 3, 0);
	test_support::Captured_stream err(std::cerr);
	call(&U::teleport_to_saved_pos, {ref(avatar), Uc_value(0)});
	EXPECT_EQ(avatar->get_tile_pos(), Tile_pos(start.x + 5, start.y + 3, 0));
	EXPECT_NE(err.text().find("map 300 does not exist"), std::string::npos);
}

TEST_F(Npc_party_intrinsics, TheOrreryPlacesItsPlanetsByState) {
	const Tile_pos centre = town.at(20, 15);
	auto orrery = town.furniture(npc_party_intrinsics_orrery_shape, centre);
	// An earlier planet with frame 3. The placing must take it away, not add eight more beside it.
	auto old_planet = town.furniture(npc_party_intrinsics_planet_shape, town.at(22, 15), 3);
	auto count_planets = [&] {
		Game_object_vector found;
		// The planets of the tested state lie at most 9 tiles from the centre on either axis, so a
		// radius of 24 finds them as well as leftovers.
		orrery->search_nearby(found, npc_party_intrinsics_planet_shape, 24, 0, c_any_qual, c_any_framenum);
		return found;
	};
	// A state beyond the table leaves the planets as they were.
	call(&U::set_orrery, {pos({centre.x, centre.y, 0}), Uc_value(10)});
	EXPECT_EQ(count_planets().size(), 1u);
	call(&U::set_orrery, {pos({centre.x, centre.y, 0}), Uc_value(3)});
	const Game_object_vector planets = count_planets();
	ASSERT_EQ(planets.size(), 8u);
	// The shared pointer keeps the old planet readable after it has left the map; having no chunk
	// is the proof that it was removed.
	EXPECT_EQ(old_planet->get_chunk(), nullptr);
	// The row is the planet's frame and holds its offset from the centre. Frame 3, for example,
	// has {-5, -3}: with the centre at (20, 15) of the town it belongs at (15, 12).
	const int expected[8][2] = {{1, 3}, {1, 4}, {4, 3}, {-5, -3}, {-4, 6}, {-7, 4}, {-9, -1}, {-4, 9}};
	for (Game_object* p : planets) {
		// The search promises no order, so the frame picks the row. It is checked against 0 and 8
		// first because it indexes the table.
		const int f = p->get_framenum();
		ASSERT_GE(f, 0);
		ASSERT_LT(f, 8);
		EXPECT_EQ(p->get_tile_pos(), Tile_pos(centre.x + expected[f][0], centre.y + expected[f][1], 0));
	}
}

TEST_F(Npc_party_intrinsics, VirtueStonesRememberWhereTheirCarrierStood) {
	auto stone = std::make_shared<Virtue_stone_object>(ws::stone, 0, 0, 0, 0);
	stone->move(town.at(15, 12).x, town.at(15, 12).y, 0);
	const Tile_pos stood = stone->get_tile_pos();
	// A stone lying on the map is marked at its own tile.
	call(&U::mark_virtue_stone, {ref(stone)});
	EXPECT_EQ(stone->get_target_pos(), stood);
	// Recalled from the map: the Avatar takes it and goes to the mark.
	avatar->move(stood.x + 6, stood.y + 6, 0);
	call(&U::recall_virtue_stone, {ref(stone)});
	EXPECT_EQ(stone->get_owner(), avatar.get());
	EXPECT_EQ(avatar->get_tile_pos(), stood);
	// Carried: marked at the carrier's tile.
	avatar->move(stood.x + 2, stood.y, 0);
	// This step builds on the recall above, which put the stone into the Avatar's hands. The mark
	// now follows the Avatar, two tiles east of where the stone had lain.
	call(&U::mark_virtue_stone, {ref(stone)});
	EXPECT_EQ(stone->get_target_pos(), Tile_pos(stood.x + 2, stood.y, 0));
}

TEST_F(Npc_party_intrinsics, MapCrossPerGame) {
	const Orvan_Game saved = game_type;
	struct Case {
		Orvan_Game game;
		int tx, ty, px, py;
	};
	// The same function turns a world tile into a pixel of the painted map with a different scale
	// and origin per game, so the game is switched before each call.
	for (const Case& c : {Case{BLACK_GATE, 1605, 1595, 105, 104}, Case{SERPENT_ISLE, 1600, 800, 118, 59},
	                      Case{NO_GAME, 160, 80, 15, 10}}) {
		SCOPED_TRACE(c.game);
		game_type = c.game;
		EXPECT_EQ(Paint_map::place_pixel(c.tx, c.ty), std::make_pair(c.px, c.py));
	}
	// The game type is global and later tests read it; the camera test asserts that it is the
	// Black Gate.
	game_type = saved;
}

TEST_F(Npc_party_intrinsics, ScenesAndTheWizardEyesLimit) {
	test_support::Captured_stream err(std::cerr);
	// The clock stands still at 1000 unless something waits on it, so an unchanged time shows that
	// no scene ran.
	Ticks::Manual_clock clock(1000);
	// Scene names containing a slash or a backslash are refused, so a scene cannot be looked up
	// along a path.
	for (const char* name : {"../intro", "a/b", "a\\b"}) {
		call(&U::play_scene, {Uc_value(name)});
	}
	// A refused scene is not played: a played one would hold its last
	// picture on the engine clock.
	EXPECT_EQ(clock.now(), 1000u);
	EXPECT_NE(err.text().find("play_scene: refused"), std::string::npos);

	const int delay = gwin().get_std_delay();
	// A count below 0 is no time; above a usecode immediate's 16 bits it is
	// held there, and the delay at the longest a frame rate of 1 gives.
	struct Limit_case {
		int units;
		int delay;
		int32_t ms;
	};
	// The time is units * delay * 3 / 2 in milliseconds: 10 units at a delay of 200 would give
	// 3000. Units are held to 0 through 0x7fff and the delay to at most 1000, and a negative delay
	// gives 0. The largest result, 49150500, and the product before the halving both fit 32 bits.
	const Limit_case limits[] = {
	    {10, delay, 10 * delay * 3 / 2},
	    {0, delay, 0},
	    {-1, delay, 0},
	    {std::numeric_limits<int>::min(), delay, 0},
	    {0x7fff, delay, 0x7fff * delay * 3 / 2},
	    {std::numeric_limits<int>::max(), delay, 0x7fff * delay * 3 / 2},
	    {std::numeric_limits<int>::max(), 200, 0x7fff * 200 * 3 / 2},
	    {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 0x7fff * 1000 * 3 / 2},
	    {10, -100, 0},
	};
	for (const Limit_case& c : limits) {
		SCOPED_TRACE(testing::Message() << c.units << " at " << c.delay);
		EXPECT_EQ(wizard_eye_limit_ms(c.units, c.delay), c.ms);
	}
}

TEST_F(Npc_party_intrinsics, KeyringIntrinsicsKeepEachKeyOnce) {
	call(&U::add_to_keyring, {Uc_value(12)});
	// Adding the key twice leaves one entry: a single removal takes it off and the next one finds
	// nothing.
	call(&U::add_to_keyring, {Uc_value(12)});
	EXPECT_EQ(call_int(&U::is_on_keyring, {Uc_value(12)}), 1);
	EXPECT_EQ(call_int(&U::remove_from_keyring, {Uc_value(12)}), 1);
	EXPECT_EQ(call_int(&U::is_on_keyring, {Uc_value(12)}), 0);
	EXPECT_EQ(call_int(&U::remove_from_keyring, {Uc_value(12)}), 0);
}

TEST_F(Npc_party_intrinsics, ViewMapNumbersAndClearingAnArea) {
	auto a = town.furniture(ws::stone, town.at(5, 5));
	auto b = town.furniture(ws::stone, town.at(7, 6));
	auto c = town.furniture(ws::stone, town.at(9, 9));
	EXPECT_EQ(call_int(&U::get_map_num, {ref(a)}), 0);
	// No object gives -1, since 0 is a real map number.
	EXPECT_EQ(call_int(&U::get_map_num, {Uc_value(0)}), -1);
	const Tile_pos from = town.at(5, 5);
	const Tile_pos to = town.at(7, 6);
	// Corners the wrong way round remove nothing.
	call(&U::remove_from_area, {Uc_value(ws::stone), Uc_value(c_any_framenum), pos({to.x, to.y}), pos({from.x, from.y})});
	EXPECT_NE(a->get_chunk(), nullptr);
	// Both corners belong to the area: the stones on (5, 5) and (7, 6) go, and the one on (9, 9)
	// stays.
	call(&U::remove_from_area, {Uc_value(ws::stone), Uc_value(c_any_framenum), pos({from.x, from.y}), pos({to.x, to.y})});
	EXPECT_EQ(a->get_chunk(), nullptr);
	EXPECT_EQ(b->get_chunk(), nullptr);
	EXPECT_NE(c->get_chunk(), nullptr);

	call(&U::view_tile, {pos({200, 300})});
	// The window width in tiles. The view is centred, so its left edge plus half the width should
	// be the wanted tile, give or take one for rounding.
	const int w = gwin().get_game_width() / c_tilesize;
	EXPECT_NEAR(gwin().get_scrolltx() + w / 2, 200, 1);
	EXPECT_EQ(call_int(&U::mouse_exists), 1);
}

// One call of the music relay as the test wants to compare it; the relay's fourth argument is not
// kept.
struct Music_call {
	bool playing;
	int track;
	bool repeat;
	std::string file;
};
// The relay is a plain function and can capture nothing, so the record lives in a static. Tests
// clear it before the calls they want to count.
std::vector<Music_call>& music_calls() {
	static std::vector<Music_call> calls;
	return calls;
}
// Notes the call and reports success without playing anything. A false first argument is a stop,
// as the restart check relies on.
bool record_music(bool playing, int track, bool repeat, int, const std::string& file) {
	music_calls().push_back(Music_call{playing, track, repeat, file});
	return true;
}

TEST_F(Npc_party_intrinsics, MusicTracksTheirRepeatBitAndTheFollowingSprite) {
	// Keeps what the audio system prints at startup out of the test log; the text itself is
	// dropped.
	testing::internal::CaptureStdout();
	Audio::start_up();
	testing::internal::GetCapturedStdout();
	ASSERT_NE(Audio::get_ptr(), nullptr);
	Audio::get_ptr()->set_music_enabled(false);
	// The relay is called even though the music is switched off, so the tracks can be checked
	// without sound.
	Audio::get_ptr()->set_music_relay(&record_music);
	music_calls().clear();
	auto npc = town.resident(5, "Iolo", town.at(12, 10));
	Effect_list& effects = *gwin().get_effects();
	effects.remove_all(false);
	struct Case {
		Uc_value track;
		Uc_value who;
		int played;
		bool repeat;
		bool sprite;
	};
	// The low byte is the track and bit 0x100 asks for repeating: 0x105 is track 5 repeated, while
	// 0x20a is track 10 played once, its 0x200 having no effect on either. A text counts as track
	// 0. The second value names who gets the sprite, by number or by reference, and without such
	// an NPC the music plays alone.
	const std::vector<Case> cases = {
	    {Uc_value(0x105), Uc_value(0), 5, true, false},
	    {Uc_value(7), Uc_value(-5), 7, false, true},
	    {Uc_value(0x20a), Uc_value(-356), 10, false, true},
	    {Uc_value("x"), ref(npc), 0, false, true},
	    {Uc_value(3), Uc_value(-40), 3, false, false}, // no such NPC
	    {Uc_value(255), ref(npc), -1, false, false},   // only the mixer is silenced
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.played);
		music_calls().clear();
		// A sprite left by the case before would be mistaken for one of this case.
		effects.remove_all(false);
		call(&U::play_music, {c.track, c.who});
		if (c.played < 0) {
			EXPECT_TRUE(music_calls().empty());
		} else {
			ASSERT_EQ(music_calls().size(), 1u);
			EXPECT_TRUE(music_calls()[0].playing);
			EXPECT_EQ(music_calls()[0].track, c.played);
			EXPECT_EQ(music_calls()[0].repeat, c.repeat);
			EXPECT_EQ(music_calls()[0].file, "<STATIC>/mt32mus.dat");
		}
		bool sprite = false;
		for (const auto& e : effects.get_effects()) {
			if (const auto* s = dynamic_cast<const Sprites_effect*>(e.get())) {
				sprite = s->get_sprite() == 24;
			}
		}
		EXPECT_EQ(sprite, c.sprite);
	}
	// Restarting stops the music and asks for the restart.
	music_calls().clear();
	// The restart is requested through a global, so its old value is put back below; otherwise the
	// request would outlast this test.
	const int32_t saved_quit = quit_state;
	call(&U::restart_game);
	EXPECT_EQ(quit_state, 2);
	ASSERT_EQ(music_calls().size(), 1u);
	EXPECT_FALSE(music_calls()[0].playing);
	quit_state = saved_quit;
	effects.remove_all(false);
	testing::internal::CaptureStdout();
	Audio::destroy();
	testing::internal::GetCapturedStdout();
}

// A bare gump to hang fields on. Whether it is persistent is chosen by the test, because the
// closing functions and gump mode treat such gumps differently.
class Field_gump : public Gump {
public:
	Field_gump(Game_object* shown, bool persistent = false) : Gump(shown, 0), persistent(persistent) {}
	bool is_persistent() const override { return persistent; }
	bool persistent;
};

TEST_F(Npc_party_intrinsics, GumpFieldsAreFoundThroughAnItemsOwner) {
	auto chest = Game_object::create<Container_game_object>(ws::bag, 0, 0, 0, 0);
	chest->move(town.at(12, 12).x, town.at(12, 12).y, 0);
	// The helper puts the coin on the map, so it is taken off again before it goes into the chest.
	// The shared pointer keeps it alive in between.
	auto coin = town.furniture(ws::stone, town.at(20, 20));
	coin->remove_self();
	ASSERT_TRUE(chest->add(coin.get(), true));
	Gump_handler& gumps = *gwin().get_gump_handler();
	// Before the chest has a gump there is no position, which comes back as an array without
	// elements, and setting a text fails with 0.
	EXPECT_EQ(call(&U::get_item_gump_position, {ref(coin)}).count(), 0);
	EXPECT_EQ(call_int(&U::set_gump_text, {ref(coin), Uc_value(1), Uc_value("x")}), 0);

	auto gump = std::make_unique<Field_gump>(chest.get());
	// The gump is moved to the handler further down, so plain pointers to it and its widgets are
	// taken here. They are good until the chest's gump is closed near the end of the test.
	Gump* shown = gump.get();
	auto* text = static_cast<Dynamic_text_widget*>(
	    gump->add_elem(std::make_unique<Dynamic_text_widget>(shown, Dynamic_text_info{1, 0, 0, 2, 0, 0})));
	text->set_text("old");
	auto* picture = static_cast<Dynamic_shape_widget*>(
	    gump->add_elem(std::make_unique<Dynamic_shape_widget>(shown, Dynamic_shape_info{2, 0, 0, 0, 0, 0})));
	auto* text3 = static_cast<Dynamic_text_widget*>(
	    gump->add_elem(std::make_unique<Dynamic_text_widget>(shown, Dynamic_text_info{3, 0, 0, 0, 0, 0})));
	// The slider shares field number 3 with the text above, so a lookup by number alone could
	// return the wrong widget.
	Dynamic_slider_info range;
	range.field_id = 3;
	range.max = 50;
	range.value = 7;
	range.usecode = -1;
	auto* slider = static_cast<Dynamic_slider*>(gump->add_elem(std::make_unique<Dynamic_slider>(shown, range)));
	gumps.add_gump(std::move(gump));

	// The coin has no gump itself. It lies in the chest, and the chest's gump is the one whose
	// field changes.
	EXPECT_EQ(call_int(&U::set_gump_text, {ref(coin), Uc_value(1), Uc_value("new")}), 1);
	EXPECT_EQ(text->get_text(), "new");
	// As with NPC names, a number is refused and changes nothing, while an unset value counts as
	// success and empties the text.
	EXPECT_EQ(call_int(&U::set_gump_text, {ref(coin), Uc_value(1), Uc_value(5)}), 0);
	EXPECT_EQ(text->get_text(), "new");
	EXPECT_EQ(call_int(&U::set_gump_text, {ref(coin), Uc_value(1), Uc_value()}), 1);
	EXPECT_EQ(text->get_text(), "");
	EXPECT_EQ(call_int(&U::set_gump_text, {ref(coin), Uc_value(9), Uc_value("no")}), 0);
	EXPECT_EQ(call_int(&U::set_gump_text_font, {ref(chest), Uc_value(1), Uc_value(4)}), 1);
	EXPECT_EQ(text->get_font(), 4);
	// The high bits are cut off both numbers: 0x10005 becomes shape 5 and 0x103 becomes frame 3.
	EXPECT_EQ(call_int(&U::set_gump_shape, {ref(coin), Uc_value(2), Uc_value(0x10005), Uc_value(0x103)}), 1);
	EXPECT_EQ(picture->get_content().get_shapenum(), 5);
	EXPECT_EQ(picture->get_content().get_framenum(), 3);
	// Field 3 is a text and a slider: each kind finds its own.
	EXPECT_EQ(call_int(&U::get_slider_value, {ref(coin), Uc_value(3)}), 7);
	EXPECT_EQ(call_int(&U::set_slider_value, {ref(coin), Uc_value(3), Uc_value(20)}), 1);
	EXPECT_EQ(slider->get_value(), 20);
	EXPECT_EQ(text3->get_text(), "");
	// Field 1 is a text and field 2 a picture. The slider functions answer 0 for both, as for a
	// field that does not exist.
	EXPECT_EQ(call_int(&U::get_slider_value, {ref(coin), Uc_value(1)}), 0);
	EXPECT_EQ(call_int(&U::set_slider_value, {ref(coin), Uc_value(2), Uc_value(1)}), 0);

	EXPECT_EQ(call_int(&U::set_item_gump_position, {ref(coin), Uc_value(-1), Uc_value(5)}), 0);
	// A position is kept in 8 bits per axis: 300 is stored as 300 - 256 = 44. Negative values, as
	// in the call before, are refused and not wrapped.
	EXPECT_EQ(call_int(&U::set_item_gump_position, {ref(coin), Uc_value(300), Uc_value(6)}), 1);
	const Uc_value at = call(&U::get_item_gump_position, {ref(coin)});
	ASSERT_EQ(at.count(), 2);
	EXPECT_EQ(at.element(0).to_int(), 44);
	EXPECT_EQ(at.element(1).to_int(), 6);
	EXPECT_EQ(call(&U::get_item_gump_position, {ref(chest)}).count(), 0) << "the chest lies in nothing";

	gumps.add_gump(std::make_unique<Field_gump>(nullptr, true));
	// The chest's gump is still open at this point and is what makes the answer 1; the persistent
	// one does not count.
	EXPECT_EQ(call_int(&U::in_gump_mode), 1);
	call(&U::close_gump, {ref(chest)});
	EXPECT_EQ(gumps.find_gump(chest.get(), -359), nullptr);
	EXPECT_EQ(call_int(&U::in_gump_mode), 0) << "only a persistent gump is open";
	gumps.add_gump(std::make_unique<Field_gump>(chest.get()));
	// Closes the chest's new gump without being given an object, and must leave the persistent
	// one.
	call(&U::close_gumps2);
	EXPECT_EQ(call_int(&U::in_gump_mode), 0);
	EXPECT_TRUE(gumps.gumps_open()) << "the persistent one stays";
	// Passing true closes the persistent gump too, so none is left open in the window at the end.
	gumps.close_all_gumps(true);
}

// The party list each function sees: its size into static 0.
constexpr const char* party_size_program = R"(function 0x90d
  args 1
  code
    callis 0x23 0
    callis 0x5e 1
    pop static 0
    ret
end
function 0x700
  args 1
  code
    callis 0x23 0
    callis 0x5e 1
    pop static 0
    ret
end
)";

TEST_F(Npc_party_intrinsics, TheCameraFollowsAnActorAndWakesTheEggsNearIt) {
	ASSERT_EQ(game_type, BLACK_GATE);
	auto npc = town.resident(5, "Iolo", town.at(30, 20));
	// The egg stands two columns and one row from the NPC, near enough to be woken when the camera
	// goes there.
	auto egg = test_support::place_camera_egg(town.grid(), town.at(32, 21));
	auto stone = town.furniture(ws::stone, town.at(4, 4));
	gwin().get_gump_handler()->add_gump(std::make_unique<Field_gump>(stone.get()));
	call(&U::set_camera, {ref(npc)});
	EXPECT_EQ(gwin().get_camera_actor(), npc.get());
	// The egg records the events it receives, so this proves one activation, with event 1.
	EXPECT_EQ(egg->events, std::vector<int>{1});
	EXPECT_FALSE(gwin().get_gump_handler()->gumps_open(true)) << "the open gumps close";
	// An object only moves the view there.
	call(&U::set_camera, {ref(stone)});
	// The stone moves the view but is no actor, so the NPC from the call before is still the one
	// followed.
	EXPECT_EQ(gwin().get_camera_actor(), npc.get());
	EXPECT_NEAR(gwin().get_scrolltx() + gwin().get_game_width() / c_tilesize / 2, stone->get_tile_pos().x, 1);
	// Centring on the NPC wakes the egg a second time; the null reference after it must leave the
	// count at 2.
	call(&U::center_view, {ref(npc)});
	EXPECT_EQ(egg->events.size(), 2u);
	call(&U::center_view, {Uc_value(0)});
	EXPECT_EQ(egg->events.size(), 2u);
	// Gives the camera back to the Avatar, so the window does not go on following an NPC of this
	// test.
	call(&U::set_camera, {ref(avatar)});
}

TEST_F(Npc_party_intrinsics, TheAvatarsSexSkinMedallionAndRoof) {
	EXPECT_EQ(call_int(&U::is_pc_female), 0);
	avatar->set_type_flag(9);
	EXPECT_EQ(call_int(&U::is_pc_female), 1);
	avatar->set_skin_color(2);
	EXPECT_EQ(call_int(&U::get_skin_colour), 2);

	EXPECT_EQ(call_int(&U::wearing_fellowship), 0);
	struct Case {
		int frame;
		int wearing;
	};
	// The shape alone is not enough: frame 0 worn at the same spot does not count, frame 1 does.
	for (const Case& c : {Case{0, 0}, Case{1, 1}}) {
		auto medallion = Game_object::create<Ireg_game_object>(955, c.frame, 0, 0, 0);
		ASSERT_TRUE(avatar->add_readied(medallion.get(), 10, true, true));
		EXPECT_EQ(call_int(&U::wearing_fellowship), c.wearing) << c.frame;
		// Frees the spot again, so the medallion of the next round can be readied there.
		avatar->remove(medallion.get());
	}

	// A roof lift below 31 means that the Avatar is under a roof: 30 and 4 are inside, 31 and 255
	// are not.
	for (const auto& [roof, inside] : {std::pair{30, 1}, std::pair{31, 0}, std::pair{255, 0}, std::pair{4, 1}}) {
		gwin().set_roof_lift(roof);
		EXPECT_EQ(call_int(&U::is_pc_inside), inside) << roof;
	}
	EXPECT_EQ(call_int(&U::is_dead, {ref(avatar)}), 0);
	EXPECT_EQ(call_int(&U::get_npc_id, {Uc_value(0)}), 0);
}

// Both functions of the program have the same body, so a different party size can come only from
// the function number. Each stores into its own static, and the two results can be read side by
// side.
TEST(Guest_purchase, InsideTheBlackGateShopTheGuestBuyerIsTheWholeParty) {
	Town_world town(open_ground(20, 10));
	auto avatar = town.avatar(town.at(5, 5));
	auto member = town.resident(3, "Member", town.at(6, 5));
	auto guest = town.resident(4, "Guest", town.at(7, 5));
	// The Avatar and this member make a party of two. The guest is not in the roster, so the 1
	// expected below cannot be the ordinary party.
	ASSERT_TRUE(town.window().get_party_roster().add_member(member.get()));
	test_support::Town_usecode usecode(town, party_size_program);
	usecode.machine().guest_purchase_actor = guest.get();
	usecode.machine().run_function(0x90d, avatar.get(), 1);
	usecode.machine().run_function(0x700, avatar.get(), 1);
	EXPECT_EQ(usecode.static_of(0x90d, 0), 1) << "the guest buyer alone";
	EXPECT_EQ(usecode.static_of(0x700, 0), 2) << "the party, outside the shop";
	usecode.machine().guest_purchase_actor = nullptr;
	// The shop function runs again without a guest. It now sees two, so the function number by
	// itself does not change the list.
	usecode.machine().run_function(0x90d, avatar.get(), 1);
	EXPECT_EQ(usecode.static_of(0x90d, 0), 2);
}

// Walks the 256 slots for each game and checks names against handlers in both directions: a name
// has one handler, and a handler serves one name. A name may still fill several slots.
TEST(Intrinsic_tables, EverySlotThatNamesAnIntrinsicRunsItsOwnHandler) {
	const Orvan_Game saved_type = game_type;
	const bool saved_beta = game_is_beta;
	using Handler = Uc_value (Usecode_internal::*)(Uc_value*, int);
	struct Game_case {
		Orvan_Game game;
		bool beta;
	};
	for (const Game_case& g : {Game_case{BLACK_GATE, false}, Game_case{SERPENT_ISLE, false}, Game_case{SERPENT_ISLE, true}}) {
		SCOPED_TRACE(testing::Message() << g.game << (g.beta ? " beta" : ""));
		// The name and handler lookups are given just a slot number; the game comes from these two
		// globals, which must be set before the first lookup.
		game_type = g.game;
		game_is_beta = g.beta;
		Handler unknown = &Usecode_internal::UNKNOWN;
		std::map<std::string, Handler> by_name;
		int named = 0;
		for (int slot = 0; slot < 256; slot++) {
			const std::string name = intrinsic_name(slot);
			Handler h = nullptr;
			ASSERT_TRUE(intrinsic_handler(slot, h));
			if (name == "UNKNOWN") {
				// An unnamed slot must fall back to the common handler. It is skipped after that,
				// since sharing this handler is what the later checks forbid.
				EXPECT_EQ(h, unknown) << slot;
				continue;
			}
			named++;
			EXPECT_NE(h, unknown) << name;
			const auto& neutral = neutral_intrinsic_names();
			EXPECT_EQ(std::find(neutral.begin(), neutral.end(), name), neutral.end()) << name << " is still neutral";
			// One name, one handler; another name never shares it.
			auto [it, fresh] = by_name.emplace(name, h);
			// emplace keeps the first entry, so when a name turns up again its handler is compared
			// with the one from the earlier slot.
			EXPECT_EQ(it->second, h) << name;
			// Compares with the names met so far. A later name is compared in its own turn, so no
			// pair is missed.
			for (const auto& [other, oh] : by_name) {
				if (other != name) {
					EXPECT_NE(oh, h) << name << " and " << other;
				}
			}
		}
		// Guards against a table that passes because nearly everything in it is unnamed.
		EXPECT_GT(named, 200);
		Handler out = nullptr;
		// 256 is the first number past the last slot and must be refused.
		EXPECT_FALSE(intrinsic_handler(256, out));
	}
	game_type = saved_type;
	game_is_beta = saved_beta;
}

} // namespace

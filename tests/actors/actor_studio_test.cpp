// The NPC exchange with the map editor over a fake link: the record sent,
// the update of the NPC being edited, new NPCs placed where the user
// clicks, records that are refused.
#include "actors/npc_actor.h"
#include "actors/npc_timers.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "support/key_events.h"
#include "support/actor_fixtures.h"
#include "support/editor_record_fixtures.h"
#include "tools/cheat.h"
#include "tools/editor_records.h"
#include "tools/editor_server.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ws = test_support::world_shape;
using test_support::Actor_world;
using test_support::Editor_npc_fixture;

namespace {

// Copies the bytes because the record is packed: the third schedule entry's x is at 154, which is
// no multiple of four. Nothing checks the range, so callers assert the record's size first.
int32_t int_at(const std::vector<uint8_t>& p, size_t at) {
	int32_t v = 0;
	std::memcpy(&v, p.data() + at, 4);
	return v;
}

int16_t short_at(const std::vector<uint8_t>& p, size_t at) {
	int16_t v = 0;
	std::memcpy(&v, p.data() + at, 2);
	return v;
}

// The update reports its outcome on standard output, so the tests compare the text. Googletest
// allows one capture at a time; neither this nor edit may be called while another is open.
std::string apply(const std::vector<unsigned char>& record) {
	testing::internal::CaptureStdout();
	Actor::update_from_studio(record.data(), static_cast<int>(record.size()));
	return testing::internal::GetCapturedStdout();
}

// Starts an edit and drops the message it prints. Tests that care about the message capture it
// themselves.
bool edit(Actor& actor) {
	testing::internal::CaptureStdout();
	const bool taken = actor.edit_in_studio();
	testing::internal::GetCapturedStdout();
	return taken;
}

// Tiles are 8 pixels wide, and the 3 puts the click inside the tile: tile 10 gives pixel 83,
// between 80 and 87. The click must be queued before the record is applied, as the update looks
// for it while it runs.
void click_at(int tx, int ty) {
	test_support::push_mouse_click(static_cast<float>(8 * tx + 3), static_cast<float>(8 * ty + 3));
}

class Studio : public testing::Test {
protected:
	// The three numbers 5, 7 and 3 differ, as do the fields of the schedule entries, so a record
	// that swaps two fields is noticed. Entry 1, for example, is time 2, type 11, tile (101, 201)
	// and lift 1.
	Studio() {
		npc = rules.world().place<Npc_actor>(ws::person, 300, 310, 1, 16);
		npc->assign_name("Iolo");
		npc->set_npc_num(5);
		npc->set_alt_npc_num(7);
		npc->set_npc_id(3);
		npc->set_property_value(Actor::strength, 21);
		npc->set_property_value(Actor::food_level, 9);
		npc->set_alignment(Actor::friendly);
		std::vector<Schedule_entry> list(3);
		for (size_t i = 0; i < list.size(); i++) {
			list[i].time = static_cast<uint8_t>(2 * i);
			list[i].type = static_cast<uint8_t>(10 + i);
			list[i].x = static_cast<int16_t>(100 + i);
			list[i].y = static_cast<int16_t>(200 + i);
			list[i].z = static_cast<int16_t>(i);
		}
		npc->set_schedule_list(list);
	}

	// A record whose handle names the actor but whose values differ from those of the constructor,
	// so that each field taken over can be seen. Its tile (1, 2) is far from the NPC, to show that
	// it is ignored.
	Editor_npc_fixture update_for(const Actor& actor) const {
		Editor_npc_fixture f;
		f.handle = editor_object_handle(&actor);
		f.x = 1;
		f.y = 2;
		f.shape = ws::monster;
		f.frame = 4;
		f.face = 12;
		f.name = "Iolo the Bard";
		f.npc_num = actor.get_npc_num();
		f.ident = 9;
		f.usecode = 0x444;
		// In the order of the property numbers: strength comes first with 30, combat is the 5 at
		// index 4 and exp the 150 at index 8.
		f.properties = {30, 20, 10, 25, 5, 3, 6, 2, 150, 15, 0, 0};
		f.attack_mode = 3;
		f.alignment = Actor::hostile;
		f.flags_low = 1u << Actor::asleep;
		// The second flag word starts at flag 32, so flag 40 is its bit 8.
		f.flags_high = 1u << (40 - 32);
		f.type_flags = 1u << Actor::tf_sex;
		f.schedules = {{1, 14, 500, 600, 0}, {5, 11, 510, 610, 2}};
		return f;
	}

	Actor_world rules;
	std::shared_ptr<Npc_actor> npc;
};

TEST_F(Studio, TheRecordSentForEditing) {
	{
		// No editor, or not in map-edit mode: not taken.
		EXPECT_FALSE(npc->edit_in_studio());
		test_support::Editor_link link;
		cheat.map_edit_mode = false;
		EXPECT_FALSE(npc->edit_in_studio());
		EXPECT_EQ(studio_edit_object.lock(), nullptr);
	}
	test_support::Editor_link link;
	testing::internal::CaptureStdout();
	EXPECT_TRUE(npc->edit_in_studio());
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sent npc data to OrvanStudio\n");
	// The object being edited is held weakly: it has to be locked to be compared, and the edit
	// does not keep the NPC alive.
	EXPECT_EQ(studio_edit_object.lock(), npc);
	const auto [type, p] = link.receive();
	EXPECT_EQ(type, 3);
	// A 4-byte name, no usecode name and three schedule entries.
	ASSERT_EQ(p.size(), 114u + 4 + 0 + 3 * 16);
	uint64_t handle = 0;
	std::memcpy(&handle, p.data(), 8);
	EXPECT_EQ(handle, editor_object_handle(npc.get()));
	// Seven ints follow the 8-byte handle: tile, shape, frame, the alternative number 7 and the
	// length of the name. The name itself therefore starts at 8 + 7 * 4 = 36.
	const int32_t head[] = {300, 310, 1, ws::person, 16, 7, 4};
	for (size_t i = 0; i < std::size(head); i++) {
		EXPECT_EQ(int_at(p, 8 + 4 * i), head[i]) << "field " << i;
	}
	EXPECT_EQ(std::string(p.begin() + 36, p.begin() + 40), "Iolo");
	// From here on the offsets depend on the name: 40 is 36 plus its 4 bytes. A usecode name would
	// shift the properties, which start at 52, in the same way.
	EXPECT_EQ(short_at(p, 40), 5);
	EXPECT_EQ(short_at(p, 42), 3);
	EXPECT_EQ(int_at(p, 44), -1);
	EXPECT_EQ(int_at(p, 48), 0);
	EXPECT_EQ(int_at(p, 52), 21);               // strength
	EXPECT_EQ(int_at(p, 52 + 4 * 9), 9);        // food
	EXPECT_EQ(short_at(p, 102), Actor::friendly);
	EXPECT_EQ(short_at(p, 116), 3);
	const int16_t entry[] = {4, 12};
	// The entries start at 118, after their count; adding 32 skips two of them, so this is the
	// third.
	EXPECT_EQ(short_at(p, 118 + 32), entry[0]);
	EXPECT_EQ(short_at(p, 120 + 32), entry[1]);
	EXPECT_EQ(int_at(p, 122 + 32), 102);
	EXPECT_EQ(int_at(p, 126 + 32), 202);
	EXPECT_EQ(int_at(p, 130 + 32), 2);
	Editor_npc_data back;
	EXPECT_TRUE(decode_npc_record(p.data(), static_cast<int>(p.size()), back));
	EXPECT_EQ(back.name, "Iolo");
	ASSERT_EQ(back.schedules.size(), 3u);
	EXPECT_EQ(back.schedules[1], (Editor_schedule_entry{2, 11, 101, 201, 1}));

	// The Avatar has no schedule list: no entries.
	auto avatar = rules.make_avatar();
	EXPECT_TRUE(edit(*avatar));
	EXPECT_EQ(studio_edit_object.lock(), avatar);
	const auto [avatar_type, a] = link.receive();
	EXPECT_EQ(avatar_type, 3);
	const size_t name_len = std::strlen("Avatar");
	ASSERT_EQ(a.size(), 114u + name_len);
	// The count is the last two bytes of the record when no entries follow, so it is at 112 plus
	// the length of the name.
	EXPECT_EQ(short_at(a, 112 + name_len), 0);

	// A failed send still counts as taken, and nothing is being edited.
	link.break_link();
	testing::internal::CaptureStdout();
	EXPECT_TRUE(npc->edit_in_studio());
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error sending npc data to OrvanStudio\n");
	// The Avatar was still being edited from the step before, so the failed send also ends an
	// earlier edit.
	EXPECT_EQ(studio_edit_object.lock(), nullptr);
}

TEST_F(Studio, TheEditedNpcTakesTheRecord) {
	test_support::Editor_link link;
	rules.usecode().names["bard_talk"] = 0x480;
	const Tile_pos at = npc->get_tile_pos();
	Editor_npc_fixture f = update_for(*npc);
	// The handle is right, but no edit has been started, and that alone makes the update refuse
	// the record.
	EXPECT_EQ(apply(test_support::editor_npc_record(f)), "Npc from OrvanStudio is not being edited\n");
	ASSERT_TRUE(edit(*npc));
	// Takes the record that edit sent off the link, so that it cannot be mistaken for a later
	// message.
	link.receive();
	f.usecode_name = "bard_talk";
	EXPECT_EQ(apply(test_support::editor_npc_record(f)), "Npc updated\n");
	EXPECT_EQ(studio_edit_object.lock(), nullptr);
	EXPECT_EQ(npc->get_shapenum(), ws::monster);
	EXPECT_EQ(npc->get_framenum(), 4);
	EXPECT_EQ(npc->get_tile_pos(), at); // the record's tile is not used
	EXPECT_EQ(npc->get_npc_name(), "Iolo the Bard");
	EXPECT_EQ(npc->get_alt_npc_num(), 12);
	EXPECT_EQ(npc->get_npc_id(), 9);
	EXPECT_EQ(npc->get_usecode_name(), "bard_talk");
	// The name decides: its number 0x480 is used, not the 0x444 that the record also carries.
	EXPECT_EQ(npc->get_usecode_id(), 0x480);
	EXPECT_FALSE(npc->is_usecode_assigned()); // a number below 256
	EXPECT_EQ(npc->property_value(Actor::strength), 30);
	EXPECT_EQ(npc->property_value(Actor::combat), 5);
	EXPECT_EQ(npc->property_value(Actor::exp), 150);
	EXPECT_EQ(npc->get_attack_mode(), 3);
	EXPECT_EQ(npc->get_alignment(), Actor::hostile);
	// Without the charmed flag the saved alignment takes the record's value along with the current
	// one.
	EXPECT_EQ(npc->get_saved_alignment(), Actor::hostile);
	EXPECT_EQ(npc->get_type_flags(), 1u << Actor::tf_sex);
	// The flag words are replaced whole: no timers, no lying down.
	EXPECT_TRUE(npc->get_flag(Actor::asleep));
	EXPECT_TRUE(npc->get_flag(40));
	EXPECT_EQ(npc->find_timers(), nullptr);
	const std::vector<Schedule_entry>& list = *npc->schedule_list();
	ASSERT_EQ(list.size(), 2u);
	EXPECT_EQ(list[1].time, 5);
	EXPECT_EQ(list[1].type, 11);
	EXPECT_EQ(list[1].x, 510);
	EXPECT_EQ(list[1].z, 2);
	EXPECT_EQ(list[1].file_byte, Schedule_entry::made_at_run_time);
	// The exchange ended the edit.
	EXPECT_EQ(apply(test_support::editor_npc_record(f)), "Npc from OrvanStudio is not being edited\n");

	// Charmed, the saved alignment stays; in the party the NPC stays friendly.
	npc->put_flag_bit(Actor::charmed, true);
	npc->set_saved_alignment(Actor::neutral);
	f.flags_low = (1u << Actor::charmed) | (1u << Actor::in_party);
	ASSERT_TRUE(edit(*npc));
	link.receive();
	EXPECT_EQ(apply(test_support::editor_npc_record(f)), "Npc updated\n");
	EXPECT_EQ(npc->get_saved_alignment(), Actor::neutral);
	EXPECT_EQ(npc->get_alignment(), Actor::friendly);
}

TEST_F(Studio, RecordsThatDoNotDecodeOrNameAnotherNpc) {
	test_support::Editor_link link;
	auto other = rules.npc(320, 320);
	ASSERT_TRUE(edit(*npc));
	link.receive();
	Editor_npc_fixture f = update_for(*npc);
	// The well-formed record from which the shortened and lengthened ones are cut.
	std::vector<unsigned char> bytes = test_support::editor_npc_record(f);
	struct Case {
		const char* name;
		std::vector<unsigned char> record;
		const char* said;
	};
	Editor_npc_fixture nine = f;
	nine.schedules.assign(9, {1, 1, 1, 1, 1});
	Editor_npc_fixture lying = f;
	// Only the count is changed; the record still carries the two entries of update_for.
	lying.count = 3; // two entries follow
	Editor_npc_fixture other_npc = update_for(*other);
	// The record cut to 37 bytes holds a single byte of the name, which starts at 36, while its
	// length field still says 13.
	const std::vector<Case> cases{
	    {"one byte short", {bytes.begin(), bytes.end() - 1}, "Error decoding npc\n"},
	    {"one byte over", [&] {
		     auto longer = bytes;
		     longer.push_back(0);
		     return longer;
	     }(), "Error decoding npc\n"},
	    {"nine schedule entries", test_support::editor_npc_record(nine), "Error decoding npc\n"},
	    {"a count beyond the entries", test_support::editor_npc_record(lying), "Error decoding npc\n"},
	    {"a name reaching past the end", {bytes.begin(), bytes.begin() + 37}, "Error decoding npc\n"},
	    {"empty", {}, "Error decoding npc\n"},
	    {"an NPC not being edited", test_support::editor_npc_record(other_npc),
	     "Npc from OrvanStudio is not being edited\n"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(apply(c.record), c.said);
		// The records carry the monster shape, so an NPC that is still a person shows that nothing
		// of them was applied.
		EXPECT_EQ(npc->get_shapenum(), ws::person);
		EXPECT_EQ(other->get_shapenum(), ws::person);
	}
	// None of them ended the edit.
	EXPECT_EQ(studio_edit_object.lock(), npc);
}

class New_npcs : public Studio {
protected:
	// Clicks and keys go through SDL's event queue, which needs this subsystem; the destructor
	// balances the call. EXPECT is used because Googletest's ASSERT macros cannot return from a
	// constructor.
	New_npcs() { EXPECT_TRUE(SDL_InitSubSystem(SDL_INIT_EVENTS)) << SDL_GetError(); }
	~New_npcs() override { SDL_QuitSubSystem(SDL_INIT_EVENTS); }

	// No handle is set, so the record is not tied to an NPC that exists, and the update makes one
	// under the number given.
	Editor_npc_fixture new_npc(int num) const {
		Editor_npc_fixture f;
		f.shape = ws::person;
		f.name = "Newcomer";
		f.npc_num = num;
		f.usecode = 0x500;
		f.alignment = Actor::neutral;
		f.properties[Actor::health] = 12;
		return f;
	}
	// The actors near the clicked tile.
	size_t actors_near_click() {
		Actor_vector found;
		Game_object::search_nearby_actors_at(found, Tile_pos(10, 12, 0), c_any_shapenum, 6);
		return found.size();
	}
};

TEST_F(New_npcs, ANewNpcGoesAtTheLowestLiftThatFits) {
	test_support::Editor_link link;
	// A slab over the clicked tile and its neighbours: lift 0 is taken.
	rules.world().place<Ireg_game_object>(ws::slab, 12, 14, 0);
	// Numbers start at 0, so the count is also the first number past the end of the table, and a
	// new NPC may take it.
	const int num = rules.window().get_num_npcs();
	ASSERT_TRUE(edit(*npc));
	link.receive();
	click_at(10, 12);
	EXPECT_EQ(apply(test_support::editor_npc_record(new_npc(num))), "Npc updated\n");
	// The editor gets message 4 when the NPC was placed and 5 when it was not.
	EXPECT_EQ(link.receive().first, 4);
	EXPECT_EQ(studio_edit_object.lock(), nullptr); // the old edit was let go
	Actor* made = rules.window().npc_by_number(num);
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(made->get_npc_name(), "Newcomer");
	EXPECT_EQ(made->get_npc_num(), num);
	EXPECT_EQ(made->get_usecode_id(), 0x500);
	EXPECT_EQ(made->property_value(Actor::health), 12);
	const Tile_pos at = made->get_tile_pos();
	// The slab takes lift 0, so the NPC stands at lift 1. The checks below leave it one tile of
	// play in x and y around the click.
	EXPECT_EQ(at.z, 1);
	EXPECT_LE(std::abs(at.x - 10), 1);
	EXPECT_LE(std::abs(at.y - 12), 1);
	EXPECT_NE(made->get_chunk(), nullptr);

	// Cancelled with Escape: the editor hears that nothing was placed.
	SDL_Event escape{};
	escape.type = SDL_EVENT_KEY_DOWN;
	escape.key.key = SDLK_ESCAPE;
	ASSERT_TRUE(SDL_PushEvent(&escape));
	// The number num + 1 is the next one free and would be accepted, so it is the Escape key that
	// prevents the placing; the table keeps just the one NPC added before.
	EXPECT_EQ(apply(test_support::editor_npc_record(new_npc(num + 1))), "");
	EXPECT_EQ(link.receive().first, 5);
	EXPECT_EQ(rules.window().get_num_npcs(), num + 1);
}

TEST_F(New_npcs, ANumberTheTableCannotTakeIsRefused) {
	test_support::Editor_link link;
	auto avatar = rules.make_avatar();
	// Moved well away from the clicked tile, so that the Avatar is not counted among the actors
	// near it.
	avatar->move(400, 400, 0);
	auto free_slot = rules.make_npc(2);
	free_slot->set_unused(true);
	const int size = rules.window().get_num_npcs();
	struct Case {
		const char* name;
		int num;
	};
	// The number size itself is left out because it would be accepted as the next one; size + 1
	// would leave a gap in the table.
	for (const Case& c : {Case{"negative", -1}, Case{"beyond the table", size + 1}, Case{"far beyond", 30000},
	                      Case{"the Avatar's slot", 0}}) {
		SCOPED_TRACE(c.name);
		Actor* held = rules.window().npc_by_number(c.num);
		// A click is ready in each round, so a refusal comes from the number and not from a
		// missing place.
		click_at(10, 12);
		EXPECT_EQ(apply(test_support::editor_npc_record(new_npc(c.num))), "");
		EXPECT_EQ(link.receive().first, 5);
		EXPECT_EQ(rules.window().get_num_npcs(), size);
		// The slot must hold what it held before, be that null or the Avatar.
		EXPECT_EQ(rules.window().npc_by_number(c.num), held);
		EXPECT_EQ(actors_near_click(), 0u);
	}
	// An unused slot may be taken again.
	click_at(10, 12);
	EXPECT_EQ(apply(test_support::editor_npc_record(new_npc(2))), "Npc updated\n");
	EXPECT_EQ(link.receive().first, 4);
	// A new object takes the slot; the old one is not filled in again. Since free_slot still keeps
	// the old NPC alive, its address cannot have been given to the new one.
	ASSERT_NE(rules.window().npc_by_number(2), free_slot.get());
	EXPECT_EQ(rules.window().npc_by_number(2)->get_npc_name(), "Newcomer");
	EXPECT_EQ(actors_near_click(), 1u);
}

} // namespace

// The egg factory, copies of eggs and the map editor's exchange of eggs.
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/egg_factory.h"
#include "objs/egg_object.h"
#include "platform/local_socket.h"
#include "support/key_events.h"
#include "support/editor_record_fixtures.h"
#include "support/world_shapes.h"
#include "tools/cheat.h"
#include "tools/editor_server.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstring>

namespace ws = test_support::world_shape;
using test_support::Editor_link;
using test_support::World;

namespace {
// Adds egg shapes 275 and 200, both class 7 with eight frames, so frames 0 to 7 exist for either.
// World gets the list when it is built.
std::vector<test_support::World_shape> egg_shapes() {
	std::vector<test_support::World_shape> shapes = test_support::standard_world_shapes();
	shapes.push_back({.shape = 275, .shape_class = 7, .frames = 8, .colour = 25});
	shapes.push_back({.shape = 200, .shape_class = 7, .frames = 8, .colour = 26});
	return shapes;
}

// An egg record as the editor sends it, byte by byte.
std::vector<uint8_t> egg_record(uint64_t handle, std::initializer_list<int> ints, std::initializer_list<int> flags,
                                std::initializer_list<int> data, const std::string& name) {
	// The layout is an 8-byte handle, four bytes per number, one byte per flag, four per data
	// word, then a 4-byte name length and the name without a terminator. Nine numbers, four flags,
	// three data words and no name give 8 + 36 + 4 + 12 + 4 = 64 bytes.
	std::vector<uint8_t> out;
	const auto put32 = [&out](uint32_t v) {
		// Low byte first, whatever the host: 200 goes out as c8 00 00 00.
		for (int i = 0; i < 4; i++) {
			out.push_back(static_cast<uint8_t>(v >> (8 * i)));
		}
	};
	put32(static_cast<uint32_t>(handle));
	put32(static_cast<uint32_t>(handle >> 32));
	for (int v : ints) {
		put32(static_cast<uint32_t>(v));
	}
	for (int f : flags) {
		out.push_back(static_cast<uint8_t>(f));
	}
	for (int v : data) {
		put32(static_cast<uint32_t>(v));
	}
	put32(static_cast<uint32_t>(name.size()));
	out.insert(out.end(), name.begin(), name.end());
	return out;
}

// make_egg leaves the egg outside the map, and move is what places it in a chunk. The type word
// packs type 8, criteria 1 and distance 2.
std::shared_ptr<Egg_object> placed_egg(int x, int y, int lift, int frame) {
	auto egg = make_egg(false, 275, frame, 0, 0, 0, test_support::egg_type_word(8, 1, 2), 50, 0, 0, 0);
	egg->move(x, y, lift);
	return egg;
}

// The handle is the egg's address widened to eight bytes. A record with handle 0 stands for a new
// egg instead.
uint64_t handle_of(const Egg_object* egg) {
	return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(egg));
}
} // namespace

// Rows pass data words 1, 2 and 3, and the expected values show which of them a kind keeps; a
// dropped word reads as 0. The frame matters too: type 7 on 275/6 comes back as type 9, on 275/5
// as type 7.
TEST(EggFactory, KindsByTypeWord) {
	World world(egg_shapes());
	struct Case {
		const char* what;
		int shape, frame;
		unsigned itype;
		int type, criteria;
		bool once;
		int data2, data3;
	};
	const unsigned once = 0x100;
	const Case cases[] = {
	    {"teleport on 275/6 is a path", 275, 6, test_support::egg_type_word(7, 2, 0, once), 9, 2, true, 2, 0},
	    {"teleport on 275/5", 275, 5, test_support::egg_type_word(7, 2, 0), 7, 2, false, 2, 3},
	    {"a jukebox that resets", 275, 2, test_support::egg_type_word(2, 1, 0, 0x8000), 2, 2, false, 0, 0},
	    {"monster keeps every word", 275, 0, test_support::egg_type_word(1, 3, 0), 1, 3, false, 2, 3},
	    {"usecode keeps two", 275, 7, test_support::egg_type_word(5, 3, 0), 5, 3, false, 2, 0},
	};
	for (const Case& c : cases) {
		auto egg = make_egg(false, c.shape, c.frame, 1, 2, 3, c.itype, 50, 1, 2, 3, "f");
		EXPECT_EQ(egg->get_type(), c.type) << c.what;
		EXPECT_EQ(egg->get_criteria(), c.criteria) << c.what;
		EXPECT_EQ(egg->is_once(), c.once) << c.what;
		EXPECT_EQ(egg->get_data1(), 1) << c.what;
		EXPECT_EQ(egg->get_data2(), c.data2) << c.what;
		EXPECT_EQ(egg->get_data3(), c.data3) << c.what;
		EXPECT_EQ(egg->get_usecode_name(), c.type == 5 ? "f" : "") << c.what;
		EXPECT_EQ(egg->get_chunk(), nullptr) << c.what;
	}
	testing::internal::CaptureStderr();
	// The unknown type 12 is reported on stderr and an egg is still returned, with its third data
	// word intact.
	auto odd = make_egg(false, 275, 0, 0, 0, 0, 12, 50, 1, 2, 3);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Illegal egg itype:  12\n");
	EXPECT_EQ(odd->get_data3(), 3);
}

TEST(EggFactory, FromIregRecords) {
	World world(egg_shapes());
	uint8_t record[32] = {};
	record[4] = 1;
	record[6] = 70;
	// Bytes 7 and 8 form 0xfffe, low byte first, which reads as -2 once taken as a signed 16-bit
	// value.
	record[7] = 0xfe;
	record[8] = 0xff;
	record[10] = 9;
	record[12] = 5;
	// The length decides about data3: the 5 sits at offset 12, past the end of a 12-byte entry but
	// inside a 14-byte one.
	auto twelve = make_egg_from_ireg(record, 12, false, 275, 0, 1, 1, 0);
	EXPECT_EQ(twelve->get_data1(), -2);
	EXPECT_EQ(twelve->get_data2(), 9);
	EXPECT_EQ(twelve->get_data3(), 0);
	EXPECT_EQ(twelve->get_probability(), 70);
	auto fourteen = make_egg_from_ireg(record, 14, false, 275, 0, 1, 1, 0);
	EXPECT_EQ(fourteen->get_data3(), 5);
}

TEST(EggFactory, CopiesAndTheirDistance) {
	World world(egg_shapes());
	auto egg = make_egg(false, 275, 1, 0, 0, 0, test_support::egg_type_word(5, 3, 4, 0x180), 60, 7, 8, 0, "run_me");
	auto copy = Egg_object::create_copy(*egg, 4, 5, 6);
	EXPECT_EQ(copy->get_itype(), egg->get_itype());
	EXPECT_EQ(copy->get_usecode_name(), "run_me");
	EXPECT_TRUE(copy->is_nocturnal());
	EXPECT_TRUE(copy->is_once());
	EXPECT_EQ(copy->get_tile_pos(), Tile_pos(c_nowhere_tile, c_nowhere_tile, 0));
	EXPECT_EQ(copy->get_tx(), 4);
	// The setter takes 40 as it is and the print below shows it, while a copy holds at most 31.
	// That is a cap and not a mask, as 40 & 31 would give 8.
	egg->set_distance(40);
	EXPECT_EQ(Egg_object::create_copy(*egg, 0, 0, 0)->get_distance(), 31);
	testing::internal::CaptureStdout();
	egg->debug_print();
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
	          "Egg type is 5, prob = 60, distance = 40, crit = 3, once = 1, hatched = 0, areset = 0, data1 = 7, data2 = "
	          "8, data3 = 0\n");
}

TEST(EggFactory, SendingAnEggToTheEditor) {
	World world(egg_shapes());
	auto egg = placed_egg(100, 200, 3, 2);
	// Sending needs both an editor link and map-edit mode; the first call lacks the link, the
	// second the mode.
	EXPECT_FALSE(egg->edit_in_studio());
	Editor_link link;
	cheat.map_edit_mode = false;
	EXPECT_FALSE(egg->edit_in_studio());
	cheat.map_edit_mode = true;
	testing::internal::CaptureStdout();
	EXPECT_TRUE(egg->edit_in_studio());
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sent egg data to OrvanStudio\n");
	EXPECT_EQ(Egg_object::get_studio_edit_egg(), egg);
	const auto [type, payload] = link.receive();
	EXPECT_EQ(type, 2);
	ASSERT_EQ(payload.size(), 64u);
	uint64_t handle = 0;
	std::memcpy(&handle, payload.data(), 8);
	EXPECT_EQ(handle, handle_of(egg.get()));
	// The numbers follow the handle at offsets 8, 12, 16, 20 and 24: x, y, lift, shape and frame.
	EXPECT_EQ(payload[8] | (payload[9] << 8), 100);
	EXPECT_EQ(payload[12] | (payload[13] << 8), 200);
	EXPECT_EQ(payload[16], 3);
	EXPECT_EQ(payload[24], 2);
	// A link that broke: reported, and the egg is not taken as edited.
	link.break_link();
	testing::internal::CaptureStdout();
	// True means only that the send was tried; the cleared edited egg is what tells a failure.
	EXPECT_TRUE(egg->edit_in_studio());
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error sending egg data to OrvanStudio\n");
	EXPECT_EQ(Egg_object::get_studio_edit_egg(), nullptr);
}

TEST(EggFactory, UpdatesOfAnEggBeingEdited) {
	World world(egg_shapes());
	Editor_link link;
	auto egg = placed_egg(100, 200, 3, 2);
	// The flags 1, 0, 1, 0 come back as nocturnal and hatched. A -1 for shape and frame leaves the
	// choice to the game, which keeps shape 275 and picks frame 4.
	const auto record = [&egg](int shape, int frame, int type, int distance) {
		return egg_record(handle_of(egg.get()), {100, 200, 3, shape, frame, type, 1, 80, distance}, {1, 0, 1, 0},
		                  {11, 12, 13}, "");
	};
	std::vector<uint8_t> update = record(-1, -1, 8, 37);
	testing::internal::CaptureStdout();
	// The egg exists and its handle matches, but edit_in_studio has not been called for it, so the
	// update is refused.
	Egg_object::apply_studio_update(update.data(), static_cast<int>(update.size()));
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Egg from OrvanStudio is not being edited\n");
	testing::internal::CaptureStdout();
	egg->edit_in_studio();
	link.receive();
	// Cutting one byte leaves three of the four bytes of the name length.
	update.pop_back();
	Egg_object::apply_studio_update(update.data(), static_cast<int>(update.size()));
	EXPECT_NE(testing::internal::GetCapturedStdout().find("Error decoding egg\n"), std::string::npos);
	// Decoding failed after the edit began: the egg is still being edited.
	update = record(-1, -1, 8, 37);
	testing::internal::CaptureStdout();
	Egg_object::apply_studio_update(update.data(), static_cast<int>(update.size()));
	EXPECT_NE(testing::internal::GetCapturedStdout().find("Egg updated\n"), std::string::npos);
	auto fresh = Egg_object::get_studio_edit_egg();
	ASSERT_NE(fresh, nullptr);
	// An update puts a new object in the egg's place, so a pointer to the old one has to be
	// fetched again.
	EXPECT_NE(fresh, egg);
	EXPECT_EQ(egg->get_chunk(), nullptr);
	EXPECT_EQ(fresh->get_tile_pos(), Tile_pos(100, 200, 3));
	EXPECT_EQ(fresh->get_shapenum(), 275);
	EXPECT_EQ(fresh->get_framenum(), 4); // a weather egg
	EXPECT_EQ(fresh->get_type(), 8);
	EXPECT_EQ(fresh->get_criteria(), 1);
	// Only the low five bits survive here: 37 becomes 5.
	EXPECT_EQ(fresh->get_distance(), 37 & 31);
	EXPECT_EQ(fresh->get_probability(), 80);
	EXPECT_TRUE(fresh->is_nocturnal());
	EXPECT_TRUE(fresh->is_hatched());
	EXPECT_EQ(fresh->get_data2(), 12);
	Egg_object::mark_edited_dirty();
	EXPECT_EQ(Egg_object::get_studio_edit_egg(), nullptr);
}

TEST(EggFactory, NewEggsFromTheEditor) {
	// Placement waits for a mouse click or Escape from SDL's event queue, so events must be
	// running.
	ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_EVENTS)) << SDL_GetError();
	World world(egg_shapes());
	Editor_link link;
	// For type 6, data2 picks the frame: 5 gives frame 4 and 9 gives frame 1.
	struct Case {
		int data2;
		int frame;
	};
	for (const Case c : {Case{5, 4}, Case{9, 1}}) {
		// The click is queued first because apply_studio_update takes it before returning. At 8
		// pixels a tile, (83, 99) falls in tile (10, 12).
		test_support::push_mouse_click(8 * 10 + 3, 8 * 12 + 3);
		const std::vector<uint8_t> update =
		    egg_record(0, {0, 0, 0, -1, -1, 6, 0, 100, 2}, {0, 0, 0, 0}, {0, c.data2, 0}, "");
		testing::internal::CaptureStdout();
		Egg_object::apply_studio_update(update.data(), static_cast<int>(update.size()));
		testing::internal::GetCapturedStdout();
		EXPECT_EQ(link.receive().first, 4) << c.data2;
		Egg_vector eggs;
		Game_object::search_nearby_eggs_at(eggs, Tile_pos(10, 12, 0), 200, 0);
		ASSERT_EQ(eggs.size(), 1u) << c.data2;
		EXPECT_EQ(eggs[0]->get_framenum(), c.frame) << c.data2;
		EXPECT_EQ(eggs[0]->get_type(), 6);
		eggs[0]->remove_self();
	}
	// Cancelled with Escape: the editor hears that nothing was placed.
	SDL_Event escape{};
	escape.type = SDL_EVENT_KEY_DOWN;
	escape.key.key = SDLK_ESCAPE;
	ASSERT_TRUE(SDL_PushEvent(&escape));
	const std::vector<uint8_t> update = egg_record(0, {0, 0, 0, -1, -1, 6, 0, 100, 2}, {0, 0, 0, 0}, {0, 5, 0}, "");
	Egg_object::apply_studio_update(update.data(), static_cast<int>(update.size()));
	EXPECT_EQ(link.receive().first, 5);
	SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

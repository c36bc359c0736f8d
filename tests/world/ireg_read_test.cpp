// The IREG reader against records written byte by byte: the record kinds,
// escapes, spot and special entries, and damaged or lying data.
#include "actors/dead_body.h"
#include "files/data_source.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "objs/barge_object.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "objs/egg_object.h"
#include "shapes/shape_frame.h"
#include "shapes/shapeid.h"
#include "support/synthetic_world.h"
#include "usecode/usecode_script.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace ws = test_support::world_shape;
namespace wf = test_support::world_files_shape;
using test_support::Bytes;
using test_support::Synthetic_world;

namespace {
// Flag 11 alone is handed to the reader as the flags for what it makes, so a test can tell whether
// an object took it over or whether the record's own bits replaced it.
constexpr unsigned long world_flags = 1ul << 11;

// An absent chunk gives an empty list, the same as a chunk that holds nothing. The order is that
// of walk_objects, so tests that index the result by tile sort it first.
std::vector<Game_object*> objects_in(World_map& map, int cx, int cy) {
	std::vector<Game_object*> out;
	if (World_chunk* chunk = map.find_chunk(cx, cy)) {
		chunk->walk_objects([&out](Game_object* obj) { out.push_back(obj); });
	}
	return out;
}

// Contents form a ring, in which the last object's get_next() leads back to the first. The walk
// stops on coming round again, and an empty container gives an empty list because its first
// content is null.
std::vector<Game_object*> contents_of(const Container_game_object& c) {
	std::vector<Game_object*> out;
	Game_object* first = c.get_first_content();
	for (Game_object* obj = first; obj;) {
		out.push_back(obj);
		obj = obj->get_next();
		if (obj == first) {
			break;
		}
	}
	return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
	Bytes out;
	for (const Bytes& p : parts) {
		out.insert(out.end(), p.begin(), p.end());
	}
	return out;
}

// Reads the bytes as the superchunk at (0, 0), so the chunk nibbles in a record are the chunk
// numbers the tests look up. With no container given, top-level records go into the world;
// otherwise they are added to that container.
void parse(World_map& map, const Bytes& bytes, Container_game_object* into = nullptr) {
	IBufferDataView data(bytes.data(), bytes.size());
	map.parse_ireg_records(data, 0, 0, into, world_flags);
}

// Remembers which spot each object was first offered.
struct Spot_recorder : Container_game_object {
	Spot_recorder() : Container_game_object(ws::bag, 0, 0, 0, 0) {}
	std::vector<int> offered;
	// Notes the spot before passing the object on to add(), which then finds offered one longer
	// than added and does not note it a second time. Combining is turned off, so equal stones stay
	// separate objects.
	bool add_to_spot(Game_object* obj, int spot, bool dont_check, bool, bool noset) override {
		offered.push_back(spot);
		return add(obj, dont_check, false, noset);
	}
	// Reached directly when no spot is in force. Then offered is no longer than added, and 255 is
	// noted as "no spot". With two objects added and two spots noted, 2 < 3 holds and 255 goes in;
	// through add_to_spot there are already three, and nothing is added.
	bool add(Game_object* obj, bool dont_check, bool combine, bool noset) override {
		if (offered.size() < added + 1) {
			offered.push_back(255);
		}
		added++;
		return Container_game_object::add(obj, dont_check, combine, noset);
	}
	// Adds completed before the current call. After each add it equals offered.size(), which is
	// what the test in add() relies on.
	size_t added = 0;
};
} // namespace

TEST(IregRead, EmptySuperchunkMakesNothingAndSaysNothing) {
	Synthetic_world sw;
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	// Two zero bytes for each of the 16 x 16 chunks make 512. They must pass as chunks without
	// objects, with no message and no object made.
	parse(sw.map(), Bytes(512, 0));
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	for (int cy = 0; cy < 16; cy++) {
		for (int cx = 0; cx < 16; cx++) {
			EXPECT_TRUE(objects_in(sw.map(), cx, cy).empty());
		}
	}
}

TEST(IregRead, HeadersEscapesAndLifts) {
	struct Case {
		const char* what;
		Bytes entry;
		int shape, frame, lift, cx, tx;
	};
	// The bytes that follow position and shape: the lift byte first, then quality 7. Plainly read,
	// the high nibble of 0x41 gives lift 4. Under the lift escape the nibbles change places to
	// 0x14, which is 20.
	const Bytes lift41 = {0x41, 7, 0, 0, 0, 0};
	const Case cases[] = {
	    {"plain length, lift nibble", test_support::ireg_record(0x35, 0x12, ws::stone, 3, lift41), ws::stone, 3, 4, 3, 5},
	    {"lift escape: all 8 bits, swapped", test_support::ireg_record(0x35, 0x12, ws::stone, 3, lift41, 0,
	                                                                    test_support::Ireg_escape::lift),
	     ws::stone, 3, 20, 3, 5},
	    {"shape escape: 16-bit shape, 8-bit frame", test_support::ireg_plain(0x35, 0x12, wf::big, 70, 3), wf::big, 70,
	     3, 3, 5},
	    {"6-byte record", Bytes{6, 0x35, 0x12, ws::stone, 2 << 2, 0x20, 9}, ws::stone, 2, 2, 3, 5},
	};
	// A new world for each case keeps the chunk free of objects from the case before. The position
	// bytes 0x35, 0x12 mean chunk (3, 1) and tile (5, 2), which is why chunk row 1 and tile row 2
	// are fixed below.
	for (const Case& c : cases) {
		Synthetic_world sw;
		parse(sw.map(), c.entry);
		const auto objs = objects_in(sw.map(), c.cx, 1);
		ASSERT_EQ(objs.size(), 1u) << c.what;
		EXPECT_EQ(objs[0]->get_shapenum(), c.shape) << c.what;
		EXPECT_EQ(objs[0]->get_framenum() & 0xff, c.frame) << c.what;
		EXPECT_EQ(objs[0]->get_lift(), c.lift) << c.what;
		EXPECT_EQ(objs[0]->get_tx(), c.tx) << c.what;
		EXPECT_EQ(objs[0]->get_ty(), 2) << c.what;
		EXPECT_TRUE(objs[0]->get_flag(11)) << c.what;
	}
}

TEST(IregRead, QualityBytesByShapeClass) {
	Synthetic_world sw;
	// The tile x runs from 0 to 3 in record order and serves as the key for the checks. The
	// quality byte 0x80 | 40 carries a flag in its top bit, 0x09 has bits 0 and 3 set, and 200 is
	// a plain number above 127 that must survive whole.
	parse(sw.map(), join({
	                    test_support::ireg_plain(0, 0, ws::coins, 0, 0, 0x80 | 40),
	                    test_support::ireg_plain(1, 0, ws::coins, 0, 0, 40),
	                    test_support::ireg_plain(2, 0, wf::plate, 0, 0, 0x09),
	                    test_support::ireg_plain(3, 0, ws::stone, 0, 0, 200, true),
	                }));
	auto objs = objects_in(sw.map(), 0, 0);
	ASSERT_EQ(objs.size(), 4u);
	// The order within a chunk need not be that of the records, so sorting by tile x puts each
	// object back at the index of its record.
	std::sort(objs.begin(), objs.end(), [](auto* a, auto* b) { return a->get_tx() < b->get_tx(); });
	EXPECT_EQ(objs[0]->get_quality(), 40);
	EXPECT_TRUE(objs[0]->get_flag(11));
	EXPECT_EQ(objs[1]->get_quality(), 40);
	// The reader was given flag 11, yet this object lacks it: for coins the top bit of the quality
	// byte decides, whatever flags were passed in.
	EXPECT_FALSE(objs[1]->get_flag(11));
	// Class 5 keeps its flags in the quality byte.
	EXPECT_EQ(objs[2]->get_quality(), 0);
	EXPECT_TRUE(objs[2]->get_flag(0));
	EXPECT_TRUE(objs[2]->get_flag(11));
	EXPECT_EQ(objs[3]->get_quality(), 200);
	EXPECT_TRUE(objs[3]->get_flag(18));
}

TEST(IregRead, SpotEntriesLastUntilTheNextOne) {
	Synthetic_world sw;
	Spot_recorder bag;
	parse(sw.map(),
	      join({test_support::ireg_plain(1, 1, ws::stone, 0, 0), test_support::ireg_spot(5),
	            test_support::ireg_plain(1, 1, ws::stone, 0, 0), test_support::ireg_plain(1, 1, ws::stone, 0, 0),
	            test_support::ireg_spot(0x0207), test_support::ireg_plain(1, 1, ws::stone, 0, 0),
	            test_support::ireg_contents_end(), Bytes{0}}),
	      &bag);
	// The stone before the first spot entry has no spot. Spot 5 then holds for two records until
	// 0x0207 replaces it, and of that word the low byte, 7, is the spot.
	EXPECT_EQ(bag.offered, (std::vector<int>{255, 5, 5, 7}));
	EXPECT_EQ(contents_of(bag).size(), 4u);
}

TEST(IregRead, ContainersAndTheirContents) {
	Synthetic_world sw;
	// A bag holding a stone and a bag with coins, then an empty bag whose
	// marker is 0 followed by a stray end byte, then a stone.
	parse(sw.map(), join({
	                    test_support::ireg_container(0x11, 0x11, ws::bag, 0, 2, 7, ws::bag, 9, 9),
	                    test_support::ireg_plain(3, 4, ws::stone, 0, 0),
	                    test_support::ireg_container(5, 6, ws::bag, 0, 0, 0, ws::coins),
	                    test_support::ireg_plain(7, 8, ws::coins, 0, 0, 12),
	                    test_support::ireg_contents_end(),
	                    test_support::ireg_contents_end(),
	                    test_support::ireg_container(0x12, 0x11, ws::bag, 0, 0, 0, 0),
	                    test_support::ireg_contents_end(),
	                    test_support::ireg_plain(0x13, 0x11, ws::stone, 0, 0),
	                    Bytes{0, 0},
	                }));
	auto objs = objects_in(sw.map(), 1, 1);
	// The outer bag, the empty bag and the last stone stand at tiles 1, 2 and 3. Three objects
	// show that the stray end byte did not stop the reading and that nothing held by a bag was
	// also put in the chunk.
	ASSERT_EQ(objs.size(), 3u);
	Container_game_object* outer = nullptr;
	for (Game_object* obj : objs) {
		if (obj->get_tx() == 1) {
			outer = obj->to_container();
		}
	}
	ASSERT_NE(outer, nullptr);
	// The two 9s of the outer record come back differently: one as durability 9, the other as
	// flags, with bits 0 and 3 set.
	EXPECT_EQ(outer->get_quality(), 7);
	EXPECT_EQ(outer->get_durability(), 9);
	EXPECT_EQ(outer->get_lift(), 2);
	EXPECT_TRUE(outer->get_flag(11));
	EXPECT_TRUE(outer->get_flag(0));
	const auto inside = contents_of(*outer);
	ASSERT_EQ(inside.size(), 2u);
	EXPECT_EQ(inside[0]->get_shapenum(), ws::stone);
	EXPECT_EQ(inside[0]->get_tx(), 3);
	EXPECT_EQ(inside[0]->get_ty(), 4);
	// The flag 0 of a container does not pass to what it holds; 11 does.
	EXPECT_FALSE(inside[0]->get_flag(0));
	EXPECT_TRUE(inside[0]->get_flag(11));
	ASSERT_NE(inside[1]->to_container(), nullptr);
	const auto inner = contents_of(*inside[1]->to_container());
	// The first end byte closes the inner bag and the second the outer one, so the coins belong to
	// the inner bag alone.
	ASSERT_EQ(inner.size(), 1u);
	EXPECT_EQ(inner[0]->get_quality(), 12);
}

TEST(IregRead, AnEggAmongContentsStandsInTheWorld) {
	Synthetic_world sw;
	parse(sw.map(), join({
	                    test_support::ireg_container(0x22, 0x22, ws::bag, 0, 0, 0, ws::egg),
	                    test_support::ireg_egg(0x45, 0x36, ws::egg, 0, 1, test_support::egg_type_word(5, 1, 2), 80,
	                                           11, 22, 0, "egg_function"),
	                    test_support::ireg_contents_end(),
	                }));
	// The egg's position bytes 0x45, 0x36 are split into chunk (4, 3) and tile (5, 6) although its
	// record stands among the bag's contents.
	const auto chunk = objects_in(sw.map(), 4, 3);
	ASSERT_EQ(chunk.size(), 1u);
	Egg_object* egg = chunk[0]->to_egg();
	ASSERT_NE(egg, nullptr);
	EXPECT_EQ(egg->get_tx(), 5);
	EXPECT_EQ(egg->get_ty(), 6);
	EXPECT_EQ(egg->get_data1(), 11);
	EXPECT_EQ(egg->get_data2(), 22);
	EXPECT_EQ(egg->get_probability(), 80);
	// Its name follows its record.
	EXPECT_EQ(egg->get_usecode_name(), "egg_function");
	const auto bag = objects_in(sw.map(), 2, 2);
	ASSERT_EQ(bag.size(), 1u);
	// The bag's marker was not 0, so its contents were opened and read, yet the bag stays empty
	// because the egg went to the world.
	EXPECT_EQ(bag[0]->to_container()->get_first_content(), nullptr);
}

TEST(IregRead, EggRecordsOfTwelveAndFourteenBytes) {
	Synthetic_world sw;
	// No data3 is passed, which makes the short form of the record. The seven bytes put after it
	// are a whole 6-byte stone record; a reader that took two bytes too many would get 6 and 2 as
	// data3 instead of 0.
	Bytes twelve = test_support::ireg_egg(0, 0, ws::egg, 0, 0, test_support::egg_type_word(1, 0, 0), 1, 5, 6);
	// Bytes after a 12-byte egg record are never its data3.
	twelve.insert(twelve.end(), {6, 2, 0, ws::stone, 0, 0, 0});
	// The second egg passes a data3 and so has the longer form. Negative values check that the
	// data words are read with their sign.
	parse(sw.map(), join({twelve, test_support::ireg_egg(1, 0, ws::egg, 0, 0, test_support::egg_type_word(1, 0, 0), 1,
	                                                       -5, 6, -7)}));
	auto objs = objects_in(sw.map(), 0, 0);
	std::vector<Egg_object*> eggs;
	for (Game_object* obj : objs) {
		// The 6-byte stone is read into the same chunk, so the eggs have to be picked out before
		// they are counted.
		if (obj->to_egg()) {
			eggs.push_back(obj->to_egg());
		}
	}
	ASSERT_EQ(eggs.size(), 2u);
	std::sort(eggs.begin(), eggs.end(), [](auto* a, auto* b) { return a->get_tx() < b->get_tx(); });
	EXPECT_EQ(eggs[0]->get_data3(), 0);
	EXPECT_EQ(eggs[1]->get_data1(), -5);
	EXPECT_EQ(eggs[1]->get_data3(), -7);
}

TEST(IregRead, BodiesAndTheirNpcNumbers) {
	struct Case {
		const char* what;
		int game;
		int byte8;
		int quality;
		int npc;
	};
	// Byte 8 is counted from the x position, after the length byte. With the top bit set, the low
	// seven bits are the number: 0x85 gives 5, and 0x80 gives 0, which means nobody. Without it,
	// Serpent Isle adds 128, so 0x05 gives 133, while Black Gate has no NPC. None of this counts
	// unless the quality is 1.
	const Case cases[] = {
	    {"high bit: NPC 5", BLACK_GATE, 0x85, 1, 5},
	    {"0x80: nobody", BLACK_GATE, 0x80, 1, -1},
	    {"Black Gate, low: nobody", BLACK_GATE, 0x05, 1, -1},
	    {"Serpent Isle, low: NPC 133", SERPENT_ISLE, 0x05, 1, 133},
	    {"quality not 1: nobody", BLACK_GATE, 0x85, 2, -1},
	};
	for (const Case& c : cases) {
		Synthetic_world sw(test_support::world_files_shapes(), c.game);
		Bytes rest = test_support::container_rest(0, c.quality, 0, 0, 0);
		// The four bytes of position and shape come before rest, so byte 8 of the record is
		// rest[4].
		rest[4] = static_cast<uint8_t>(c.byte8);
		parse(sw.map(), test_support::ireg_record(0, 0, wf::body, 0, rest));
		const auto objs = objects_in(sw.map(), 0, 0);
		ASSERT_EQ(objs.size(), 1u) << c.what;
		ASSERT_NE(objs[0]->to_dead_body(), nullptr) << c.what;
		EXPECT_EQ(objs[0]->get_body_npc_num(), c.npc) << c.what;
		auto& bodies = sw.window().get_bodies();
		if (c.npc > 0) {
			// The window's list is indexed by NPC number, so it must have grown past that number
			// before the entry can be looked at. The assertion also keeps the test from reading
			// beyond its end.
			ASSERT_GT(bodies.size(), static_cast<size_t>(c.npc)) << c.what;
			EXPECT_EQ(bodies[static_cast<size_t>(c.npc)], objs[0]->to_dead_body()) << c.what;
		}
	}
}

TEST(IregRead, ThirteenByteBodies) {
	Synthetic_world sw;
	// NPC 300 does not fit in one byte, so it shows that this form of the record holds a wider
	// number than byte 8 of the shorter one.
	parse(sw.map(), join({test_support::ireg_record(0, 0, wf::body, 0,
	                                                 test_support::body13_rest(ws::stone, true, 1, 300, 3, 77, 8)),
	                      test_support::ireg_plain(0, 0, ws::stone, 0, 0), test_support::ireg_contents_end()}));
	const auto objs = objects_in(sw.map(), 0, 0);
	// The stone shares the body's position bytes but must not appear in the chunk; it is counted
	// as the body's content below.
	ASSERT_EQ(objs.size(), 1u);
	Dead_body* body = objs[0]->to_dead_body();
	ASSERT_NE(body, nullptr);
	EXPECT_EQ(body->get_body_npc_num(), 300);
	EXPECT_EQ(body->get_lift(), 3);
	EXPECT_TRUE(body->get_flag(18));
	EXPECT_TRUE(body->get_flag(11));
	// Its hit-points byte is not read.
	EXPECT_EQ(body->get_durability(), 0);
	EXPECT_EQ(contents_of(*body).size(), 1u);
}

TEST(IregRead, BargesKeepDirectionAndMotionInTheirQuality) {
	Synthetic_world sw;
	parse(sw.map(), join({test_support::ireg_record(0x10, 0x10, ws::barge, 0, test_support::barge_rest(4, 6, 3, true, 0)),
	                      test_support::ireg_contents_end(),
	                      test_support::ireg_record(0x20, 0x10, ws::barge, 0, test_support::barge_rest(2, 3, 1, false, 0)),
	                      test_support::ireg_plain(0x21, 0x11, ws::stone, 0, 0), test_support::ireg_contents_end()}));
	auto first = objects_in(sw.map(), 1, 1);
	ASSERT_EQ(first.size(), 1u);
	Barge_object* moving = first[0]->to_barge();
	ASSERT_NE(moving, nullptr);
	// Direction 3 stands doubled in the quality, as bits 1 and 2, and 8 is the bit for a barge in
	// motion, which gives 14.
	EXPECT_EQ(moving->get_quality(), 3 * 2 + 8);
	EXPECT_EQ(moving->get_xtiles(), 4);
	EXPECT_EQ(moving->get_ytiles(), 6);
	EXPECT_EQ(moving->get_dir(), 3);
	// Reading a barge whose motion bit is set also makes it the window's moving barge; the second
	// barge, read later without the bit, does not take its place.
	EXPECT_EQ(sw.window().get_moving_barge(), moving);
	// A rider read with the barge stands in the world.
	auto second = objects_in(sw.map(), 2, 1);
	// The barge itself and the stone read between it and its end byte.
	ASSERT_EQ(second.size(), 2u);
	// Takes the pointer to this test's barge out of the window before the world goes away.
	sw.window().set_moving_barge(nullptr);
}

TEST(IregRead, SpecialEntries) {
	Synthetic_world sw;
	testing::internal::CaptureStderr();
	// The first entry comes before any object, so there is nothing to attach it to. The second has
	// a kind the reader does not know. Both must be passed over by their stated length, 2 and 3
	// bytes, or the stones after them would be read from the wrong place.
	parse(sw.map(), join({
	                    test_support::ireg_special(4, Bytes{'x', 0}),
	                    test_support::ireg_plain(0, 0, ws::stone, 0, 0),
	                    test_support::ireg_special(9, Bytes{1, 2, 3}),
	                    test_support::ireg_plain(1, 0, ws::stone, 0, 0),
	                    Bytes{0, 0},
	                }));
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("Special IREG entry attached to NULL object!"), std::string::npos);
	EXPECT_NE(err.find("Unknown special IREG entry: 9"), std::string::npos);
	EXPECT_EQ(objects_in(sw.map(), 0, 0).size(), 2u);
}

TEST(IregRead, SavedScriptsComeBackQueued) {
	// With a clock set by hand at 1000, the time left can be compared exactly instead of within a
	// margin.
	Ticks::Manual_clock clock(1000);
	Synthetic_world sw;
	// A script of two values, at position 1, frame index 3, due in 500 ms.
	const Bytes script = {2, 0, 1, 0, 0, 39, 0, 0, 0, 0, 4, 0, 0, 0, 3, 0, 1, 0, 0xf4, 1, 0, 0};
	// The 22 bytes are the count 2, the position 1, two values of five bytes each (a kind byte and
	// a 32-bit number, here 39 and 4), the frame index 3, the no-halt mark 1 and the delay: 0xf4 +
	// 256 = 500.
	parse(sw.map(), join({test_support::ireg_plain(0, 0, ws::stone, 0, 0), test_support::ireg_special(1, script),
	                      Bytes{0, 0}}));
	const auto objs = objects_in(sw.map(), 0, 0);
	ASSERT_EQ(objs.size(), 1u);
	Usecode_script* found = Usecode_script::find_for_object(objs[0]);
	ASSERT_NE(found, nullptr);
	EXPECT_EQ(found->get_count(), 2);
	EXPECT_EQ(found->get_position(), 1);
	EXPECT_EQ(found->get_frame_index(), 3);
	EXPECT_TRUE(found->is_no_halt());
	EXPECT_EQ(found->get_delay(), 500);
	// The script must be waiting in the time queue, not just exist, and be due its saved delay
	// after the present time.
	EXPECT_EQ(sw.window().get_tqueue()->get_remaining(found, clock.now()), 500);
	// Scripts are found through a static list, so they are dropped here rather than left pointing
	// at an object of a world that is gone.
	Usecode_script::clear_all();
}

TEST(IregRead, NpcSpecialRecordsEndAtTheirMark) {
	Synthetic_world sw;
	auto stone = sw.world().place(ws::stone, 10, 10);
	const Bytes data = join({test_support::ireg_special(9, Bytes{1}), test_support::ireg_special_end_mark(),
	                         test_support::ireg_plain(0, 0, ws::stone, 0, 0)});
	IBufferDataView view(data.data(), data.size());
	testing::internal::CaptureStderr();
	sw.map().apply_special_records(view, stone.get());
	testing::internal::GetCapturedStderr();
	// The entry of kind 9 takes four header bytes and one of data, and the end mark two more.
	// Stopping at 7 leaves the stone record for whoever reads the stream next.
	EXPECT_EQ(view.get_pos(), 7u);
}

TEST(IregRead, DamagedAndLyingData) {
	struct Case {
		const char* what;
		Bytes data;
		// Objects in chunk (0, 0), with those inside containers counted at each depth.
		size_t objects;
		const char* out; // on standard output
		const char* err; // on the error stream
	};
	Bytes truncated = test_support::ireg_plain(0, 0, ws::stone, 3, 0, 55);
	truncated.resize(truncated.size() - 3);
	Bytes deep;
	// Forty bags, each the content of the one before, followed by forty end bytes. The bag in the
	// world and 32 levels within it are kept, which makes 33. The rest is skipped up to its
	// matching end bytes, so the stone after it is still read and the total is 34.
	for (int i = 0; i < 40; i++) {
		const Bytes bag = test_support::ireg_container(0, 0, ws::bag, 0, 0, 0, ws::bag);
		deep.insert(deep.end(), bag.begin(), bag.end());
	}
	for (int i = 0; i < 40; i++) {
		deep.push_back(1);
	}
	const Bytes after = test_support::ireg_plain(1, 0, ws::stone, 0, 0);
	deep.insert(deep.end(), after.begin(), after.end());
	deep.insert(deep.end(), {0, 0});
	// Four bytes of position and shape plus nine more give length 13, a form meant for bodies,
	// while the shape is a stone.
	const Bytes invalid = test_support::ireg_record(0, 0, ws::stone, 0, Bytes(9, 0));
	Bytes lying = test_support::ireg_plain(0, 0, ws::stone, 0, 0);
	// Kind 3 with the length bytes 0xff, 0x7f, which say 32767, though two bytes are left. The
	// stone before it must remain.
	lying.insert(lying.end(), {255, 3, 0xff, 0x7f, 1, 2});
	const Case cases[] = {
	    {"a short last record reads its missing bytes as 0", truncated, 1, "", ""},
	    {"an unknown length is skipped", join({Bytes{7, 1, 2, 3, 4, 5, 6, 7}, after, Bytes{0}}), 1, "Unknown entlen 7 at pos. 1",
	     ""},
	    {"contents nested too deep are skipped", deep, 34, "", "nested deeper than 32"},
	    {"a 13-byte record that is no body", join({invalid, after, Bytes{0}}), 1, "",
	     "Error: Invalid IREG entry on chunk (0, 0): extended = 0, extended_lift = 0, entlen = 13, shnum = 15, "
	     "frnum = 0\nEntry data: 00 00 0f 00 00 00 00 00 00 00 00 00 00"},
	    {"a special entry longer than the data", lying, 1, "", "says 32767 bytes but only 2 follow"},
	    {"a lead byte alone", Bytes{10}, 0, "", ""},
	    {"an escape without its length", Bytes{0, 254}, 0, "", ""},
	};
	for (const Case& c : cases) {
		Synthetic_world sw;
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		parse(sw.map(), c.data);
		const std::string out = testing::internal::GetCapturedStdout();
		const std::string err = testing::internal::GetCapturedStderr();
		size_t count = 0;
		// A std::function rather than a plain lambda, because the body has to call itself by name
		// for nested containers.
		std::function<void(Game_object*)> count_all = [&](Game_object* obj) {
			count++;
			if (Container_game_object* c2 = obj->to_container()) {
				for (Game_object* inner : contents_of(*c2)) {
					count_all(inner);
				}
			}
		};
		for (Game_object* obj : objects_in(sw.map(), 0, 0)) {
			count_all(obj);
		}
		EXPECT_EQ(count, c.objects) << c.what;
		// Looks for a part of the text, so the expected strings need not repeat whole messages.
		EXPECT_NE(out.find(c.out), std::string::npos) << c.what << ": " << out;
		EXPECT_NE(err.find(c.err), std::string::npos) << c.what << ": " << err;
	}
}

// Alone, and after whole records whose bytes at the missing places are set:
// nothing of a record before shows through the short one.
TEST(IregRead, ShortRecordsReadTheirMissingBytesAsZero) {
	struct Case {
		const char* what;
		Bytes before;
		size_t cut;
		int quality;
	};
	// Quality 99 and flag 18 are set here so that leftovers would be seen in the short record.
	// These stones lie in chunk 3 and the short one in chunk 1, so the lookup below finds the
	// short one alone.
	const Bytes set_plain = test_support::ireg_plain(0x30, 0, ws::stone, 1, 0, 99, true);
	const Bytes set_escaped = test_support::ireg_plain(0x30, 0, wf::big, 70, 0, 99, true);
	const Case cases[] = {
	    {"alone, its flags missing", {}, 4, 55},
	    {"after a plain record, its flags missing", set_plain, 4, 55},
	    {"after a shape escape, its flags missing", set_escaped, 4, 55},
	    {"after a plain record, its quality missing too", set_plain, 5, 0},
	    {"after a shape escape and a plain record, its quality missing too", join({set_escaped, set_plain}), 5, 0},
	};
	for (const Case& c : cases) {
		Synthetic_world sw;
		Bytes truncated = test_support::ireg_plain(0x10, 0, ws::stone, 3, 0, 55, true);
		// A whole record is 11 bytes with its length byte. Cutting 4 leaves the quality as the
		// last byte, 55; cutting 5 removes it as well, and it must read as 0.
		truncated.resize(truncated.size() - c.cut);
		parse(sw.map(), join({c.before, truncated}));
		const auto objs = objects_in(sw.map(), 1, 0);
		ASSERT_EQ(objs.size(), 1u) << c.what;
		EXPECT_EQ(objs[0]->get_quality(), c.quality) << c.what;
		EXPECT_FALSE(objs[0]->get_flag(18)) << c.what;
	}
}

// Frames 32 and 96 of a one-frame shape both name the reflection of frame 0.
// Objects placed in a row with those frames each take their paint box from
// the frame the shape library's cache hands out, so a record naming the
// reflection by its second number must not free the one the cache gave the
// first.
TEST(IregRead, FramesNamingOneReflectionShareItWhileObjectsArePlaced) {
	Synthetic_world sw;
	// The order 32, 96, 32 matters: the third object asks for the first number again after the
	// second number has been looked up.
	parse(sw.map(), join({test_support::ireg_plain(0x31, 0x12, ws::wide, 32, 0),
	                      test_support::ireg_plain(0x33, 0x12, ws::wide, 96, 0),
	                      test_support::ireg_plain(0x35, 0x12, ws::wide, 32, 0)}));
	const auto objs = objects_in(sw.map(), 3, 1);
	ASSERT_EQ(objs.size(), 3u);
	const Shape_frame* upright = ShapeID(ws::wide, 0).lookup_frame().frame;
	ASSERT_NE(upright, nullptr);
	const Shape_frame* reflected = objs[0]->lookup_frame().frame;
	ASSERT_NE(reflected, nullptr);
	// The reflection swaps the axes, so what lay above the origin now lies to its left and the
	// other way round.
	EXPECT_EQ(reflected->get_xleft(), upright->get_yabove());
	EXPECT_EQ(reflected->get_yabove(), upright->get_xleft());
	for (const Game_object* obj : objs) {
		// Compares pointers, not pictures: the three objects must get the very same frame from the
		// cache.
		EXPECT_EQ(obj->lookup_frame().frame, reflected) << obj->get_tx();
		const Game_window::Rect r = sw.window().object_screen_rect(obj);
		// The upright frame's height becomes the width, and its width the height below. The 1 is
		// for the origin pixel, which neither extent counts.
		EXPECT_EQ(r.w, upright->get_ybelow() + upright->get_yabove() + 1) << obj->get_tx();
		EXPECT_EQ(r.h, upright->get_xright() + upright->get_xleft() + 1) << obj->get_tx();
	}
}

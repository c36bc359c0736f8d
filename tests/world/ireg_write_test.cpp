// What each class writes as its IREG record, how large that is, and that
// the reader makes the same objects of it.
#include "actors/dead_body.h"
#include "files/data_source.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "objs/barge_object.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "objs/egg_object.h"
#include "objs/ireg_write.h"
#include "support/synthetic_world.h"
#include "usecode/usecode_script.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ws = test_support::world_shape;
namespace wf = test_support::world_files_shape;
using test_support::Bytes;
using test_support::Synthetic_world;

namespace {
// Goes through the object's virtual write_ireg into a string stream, so a container brings its
// contents and end byte along. The result starts with the length byte or the escape before it.
Bytes written(Game_object& obj) {
	std::ostringstream text;
	OStreamDataSource out(&text);
	obj.write_ireg(out);
	const std::string s = text.str();
	return Bytes(s.begin(), s.end());
}

// The same for writers that are free functions and not a method of the object, such as those for
// spellbooks and special entries.
Bytes written_by(const std::function<void(ODataSource&)>& write) {
	std::ostringstream text;
	OStreamDataSource out(&text);
	write(out);
	const std::string s = text.str();
	return Bytes(s.begin(), s.end());
}

// With data3 left at 0 the egg writes its 12-byte form. The distance goes in through the type
// word, where it has five bits.
std::shared_ptr<Egg_object> make_egg(int type, int distance, int data3 = 0) {
	return Game_object::create<Egg_object>(ws::egg, 0, 0, 0, 0, test_support::egg_type_word(type, 1, distance), 90, 1,
	                                       2, data3);
}

std::shared_ptr<Dead_body> make_body(int npc) {
	return Game_object::create<Dead_body>(wf::body, 0, 0, 0, 0, npc);
}
} // namespace

TEST(IregWrite, EveryClassWritesWhatItsSizeSays) {
	Synthetic_world sw;
	struct Case {
		const char* what;
		std::function<Game_object_shared()> make;
		int size;
	};
	// Each case holds a function, so its object is made when its turn comes and released after it.
	// A plain record is 11 bytes with its length byte. The lift escape adds one byte; the shape
	// escape adds two, one for itself and one for the wider shape and frame.
	const Case cases[] = {
	    {"plain", [] { return Game_object::create<Ireg_game_object>(ws::stone, 0, 0, 0, 0); }, 11},
	    {"plain, lift escape", [] { return Game_object::create<Ireg_game_object>(ws::stone, 0, 0, 0, 16); }, 12},
	    {"plain, shape escape", [] { return Game_object::create<Ireg_game_object>(wf::big, 0, 0, 0, 0); }, 13},
	    {"plain, frame escape", [] { return Game_object::create<Ireg_game_object>(wf::big & 0x3ff, 70, 0, 0, 0); }, 13},
	    {"egg", [] { return make_egg(1, 3); }, 13},
	    {"egg with data3, lift escape",
	     [] {
		     // Data3 of 7 makes a 14-byte record; the length byte and the lift escape for lift 20
		     // bring it to 16.
		     auto e = Game_object::create<Egg_object>(ws::egg, 0, 0, 0, 20, 1u, 90, 1, 2, 7);
		     return e;
	     },
	     16},
	    {"named usecode egg",
	     [] {
		     auto e = make_egg(5, 2);
		     // The name adds a special entry of 10 bytes: four of header, five letters and the
		     // closing zero.
		     e->set_usecode_name("six_6");
		     return e;
	     },
	     13 + 10},
	    {"empty container", [] { return Game_object::create<Container_game_object>(ws::bag, 0, 0, 0, 0); }, 13},
	    {"container with contents",
	     [] {
		     auto bag = Game_object::create<Container_game_object>(ws::bag, 0, 0, 0, 0);
		     auto inner = Game_object::create<Container_game_object>(ws::bag, 0, 2, 3, 0);
		     for (int i = 0; i < 3; i++) {
			     // The temporary pointer is gone at the end of this statement, so the container
			     // has to keep the stone alive by itself. The same holds for inner once the
			     // function returns.
			     inner->add(Game_object::create<Ireg_game_object>(ws::stone, 0, i, i, 0).get(), true);
		     }
		     bag->add(inner.get(), true);
		     bag->add(Game_object::create<Ireg_game_object>(wf::big, 0, 4, 4, 0).get(), true);
		     return Game_object_shared(bag);
	     },
	     13 + (13 + 3 * 11 + 1) + 13 + 1},
	    {"body with contents",
	     [] {
		     auto body = make_body(7);
		     body->add(Game_object::create<Ireg_game_object>(ws::stone, 0, 0, 0, 0).get(), true);
		     return Game_object_shared(body);
	     },
	     14 + 11 + 1},
	    {"barge", [] { return Game_object::create<Barge_object>(ws::barge, 0, 0, 0, 0, 4, 5, 1); }, 14},
	};
	for (const Case& c : cases) {
		Game_object_shared obj = c.make();
		// The size is worked out without writing, so it is held against both the expected number
		// and the bytes really written. For the nested bags that is 13 + 47 + 13 + 1 = 74.
		EXPECT_EQ(obj->ireg_size(), c.size) << c.what;
		EXPECT_EQ(static_cast<int>(written(*obj).size()), c.size) << c.what;
	}
	auto book = Game_object::create<Ireg_game_object>(wf::spellbook, 0, 0, 0, 20);
	const uint8_t spells[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
	EXPECT_EQ(spellbook_ireg_size(*book), 20);
	EXPECT_EQ(written_by([&](ODataSource& out) { write_spellbook_ireg(out, *book, spells, -1); }).size(), 20u);
	auto stone = Game_object::create<Ireg_game_object>(wf::virtue, 0, 0, 0, 0);
	EXPECT_EQ(virtue_stone_ireg_size(*stone), 13);
	// Tile 700 is 2 * 256 + 188 and tile 300 is 256 + 44, so the record holds 188 and 44 within
	// superchunk 1 * 12 + 2 = 14, then lift 4 and, near the end, map 2. The stone itself is in no
	// chunk, hence the 0xf0 position bytes.
	EXPECT_EQ(written_by([&](ODataSource& out) { write_virtue_stone_ireg(out, *stone, Tile_pos(700, 300, 4), 2); }),
	          (Bytes{12, 0xf0, 0xf0, static_cast<uint8_t>(wf::virtue & 0xff), static_cast<uint8_t>(wf::virtue >> 8), 188,
	                 44, 14, 4, 0, 0, 2, 0}));
}

TEST(IregWrite, HeadersAndEscapes) {
	Synthetic_world sw;
	auto high = sw.world().place(ws::stone, 0x23, 0x45, 20);
	high->set_shape(500, 3);
	// A shape with no information writes its low quality byte.
	high->set_quality(9);
	// Shape 500 is 0x1f4: 0xf4 goes first, and the second byte joins the remaining 1 with frame 3
	// shifted up by two, giving 0x0d. Lift 20 is 0x14, written with its nibbles swapped after the
	// escape 253.
	EXPECT_EQ(written(*high), (Bytes{253, 10, 0x23, 0x45, 0xf4, 0x0d, 0x41, 9, 0, 0, 0, 0}));
	// The tile lies 256 past 0x23, in the next superchunk, but the record keeps just the place
	// within one and still says 0x23.
	auto escaped = sw.world().place(wf::big, 0x23 + 16 * 16, 0x45, 3, 2);
	EXPECT_EQ(written(*escaped), (Bytes{254, 11, 0x23, 0x45, 0x4c, 0x04, 0x02, 0x30, 0, 0, 0, 0, 0}));
	auto loose = Game_object::create<Ireg_game_object>(ws::stone, 0, 5, 6, 0);
	// An object in no chunk writes 15 as its chunk nibble, before tile 5 here and tile 6 below.
	EXPECT_EQ(written(*loose)[1], 0xf5);
	EXPECT_EQ(written(*loose)[2], 0xf6);
	auto bag = sw.world().place<Container_game_object>(ws::bag, 100, 100);
	auto inside = Game_object::create<Ireg_game_object>(ws::stone, 0, 200, 130, 0);
	bag->add(inside.get(), true);
	// Inside a container the position is not split into chunk and tile, so 200 and 130 are written
	// as whole bytes.
	EXPECT_EQ(written(*inside)[1], 200);
	EXPECT_EQ(written(*inside)[2], 130);
	auto coins = sw.world().place(ws::coins, 10, 10);
	coins->set_quality(40);
	coins->set_flag(11);
	// 40 is 0x28, and flag 11 sets the top bit of the same byte: 0x80 | 0x28 = 0xa8.
	EXPECT_EQ(written(*coins)[6], 0xa8);
}

TEST(IregWrite, ContainerMarkers) {
	Synthetic_world sw;
	auto bag = sw.world().place<Container_game_object>(ws::bag, 0x31, 0x32, 0);
	const Bytes empty = written(*bag);
	EXPECT_EQ(empty, (Bytes{12, 0x31, 0x32, ws::bag, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
	bag->add(Game_object::create<Ireg_game_object>(ws::stone, 0, 1, 1, 0).get(), true);
	bag->add(Game_object::create<Ireg_game_object>(ws::coins, 0, 2, 2, 0).get(), true);
	Bytes full = written(*bag);
	// The marker is the shape of the last content added. It tells the reader that contents follow,
	// up to the end byte 1.
	EXPECT_EQ(full[5], ws::coins);
	EXPECT_EQ(full.back(), 1);
	// A last content of shape 0 still says that there are contents, and the
	// reader takes them back in.
	bag->add(Game_object::create<Ireg_game_object>(0, 0, 3, 3, 0).get(), true);
	full = written(*bag);
	// A marker of 0 would read as an empty bag and leave the contents loose in the world, so 1
	// stands in for shape 0.
	EXPECT_EQ(full[5], 1);
	EXPECT_EQ(full[6], 0);
	full.insert(full.end(), {0, 0});
	// Reading into another map keeps the bag placed above out of the chunk that is checked.
	World_map& map = sw.map(1);
	IBufferDataView data(full.data(), full.size());
	map.parse_ireg_records(data, 0, 0, nullptr, 1 << 11);
	Game_object* read = map.get_chunk(3, 3)->get_first_object();
	ASSERT_NE(read, nullptr);
	ASSERT_NE(read->to_container(), nullptr);
	int count = 0;
	Game_object* first = read->to_container()->get_first_content();
	// The contents are a ring, so the walk ends when the next object would be the first again.
	for (Game_object* obj = first; obj; obj = obj->get_next() == first ? nullptr : obj->get_next()) {
		count++;
	}
	EXPECT_EQ(count, 3);
	// An object alone in its chunk is its own next, which shows that none of the contents ended up
	// beside the bag.
	EXPECT_EQ(map.get_chunk(3, 3)->get_first_object()->get_next(), read);
}

TEST(IregWrite, EggsRecords) {
	Synthetic_world sw;
	auto egg = make_egg(5, 1);
	// 40 is more than five bits hold. Cut down to its low bits it would become 8; the record has
	// to say 31 instead.
	egg->set_distance(40);
	const Bytes bytes = written(*egg);
	ASSERT_EQ(bytes.size(), 13u);
	// Five bits of distance: 31 is the most they hold.
	EXPECT_EQ(((bytes[5] | (bytes[6] << 8)) >> 10) & 31, 31);
	auto copy = Egg_object::create_copy(*egg, 1, 2, 3);
	EXPECT_EQ(copy->get_distance(), 31);
	EXPECT_EQ(copy->get_tx(), 1);
	EXPECT_EQ(copy->get_lift(), 3);
	// Read from 14 bytes, written as 12 once data3 is 0.
	Bytes fourteen = test_support::ireg_record(0, 0, ws::egg, 0,
	                                     test_support::egg_rest(test_support::egg_type_word(1, 0, 0), 1, 5, 0, 6, 0, true));
	ASSERT_EQ(fourteen[0], 14);
	fourteen.insert(fourteen.end(), {0, 0});
	IBufferDataView data(fourteen.data(), fourteen.size());
	sw.map().parse_ireg_records(data, 0, 0, nullptr, 1 << 11);
	Game_object* read = sw.map().get_chunk(0, 0)->get_first_object();
	ASSERT_NE(read, nullptr);
	// The form depends on the value of data3 at the time of writing, not on the length the egg was
	// read with.
	EXPECT_EQ(written(*read)[0], 12);
}

TEST(IregWrite, SpecialEntries) {
	Synthetic_world sw;
	EXPECT_EQ(written_by([](ODataSource& out) { write_usecode_name_record(&out, "ab"); }),
	          (Bytes{255, 4, 3, 0, 'a', 'b', 0}));
	// Without a stream the function just tells the size: four header bytes, two letters and the
	// closing zero.
	EXPECT_EQ(write_usecode_name_record(nullptr, "ab"), 7);
	// Each attribute is its name, a zero and a 16-bit value with the low byte first, so 258
	// becomes 2, 1 and -1 becomes 0xff, 0xff. Together they take 4 + 5 = 9 bytes.
	EXPECT_EQ(written_by([](ODataSource& out) { write_attribute_record(out, {{"x", 258}, {"yz", -1}}); }),
	          (Bytes{255, 3, 9, 0, 'x', 0, 2, 1, 'y', 'z', 0, 0xff, 0xff}));
	EXPECT_TRUE(written_by([](ODataSource& out) { write_attribute_record(out, {}); }).empty());
	// Longer than a 16-bit length can say: left out, and the size agrees.
	auto egg = make_egg(5, 1);
	egg->set_usecode_name(std::string(70000, 'n'));
	testing::internal::CaptureStderr();
	const Bytes bytes = written(*egg);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("too long"), std::string::npos);
	EXPECT_EQ(static_cast<int>(bytes.size()), egg->ireg_size());
	EXPECT_EQ(bytes.size(), 13u);
}

TEST(IregWrite, ObjectsWithScripts) {
	Ticks::Manual_clock clock(5000);
	Synthetic_world sw;
	auto stone = sw.world().place(ws::stone, 20, 20);
	auto bag = sw.world().place<Container_game_object>(ws::bag, 21, 20);
	auto inside = Game_object::create<Ireg_game_object>(ws::stone, 0, 1, 1, 0);
	bag->add(inside.get(), true);
	auto* script = new Usecode_script(stone.get());
	script->append_pair(39, 2);
	script->queue_start(250);
	auto* inner_script = new Usecode_script(inside.get());
	inner_script->queue_start(10);
	// A script makes the size unknown in advance, which is reported as -1. The bag has none of its
	// own but gets the same answer because of the stone inside it.
	EXPECT_EQ(stone->ireg_size(), -1);
	EXPECT_EQ(bag->ireg_size(), -1);
	const Bytes bytes = written(*stone);
	// A script made without code holds only the two values appended.
	ASSERT_EQ(bytes.size(), 11u + 4 + 4 + 2 * 5 + 8);
	// 22 bytes of data: the count and position take 4, the two values 5 each, and the fields after
	// them 8.
	EXPECT_EQ(Bytes(bytes.begin() + 11, bytes.begin() + 15), (Bytes{255, 1, 22, 0}));
	EXPECT_EQ(Bytes(bytes.begin() + 15, bytes.begin() + 19), (Bytes{2, 0, 0, 0}));
	// Due in 250 ms.
	EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), (Bytes{250, 0, 0, 0}));
	Usecode_script::clear_all();
	// With the scripts gone, the sizes can be worked out again.
	EXPECT_EQ(stone->ireg_size(), 11);
	EXPECT_EQ(bag->ireg_size(), 13 + 11 + 1);
}

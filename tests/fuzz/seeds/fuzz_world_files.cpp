// The world's files: IREG data of every record kind, IFIX of both
// versions, both forms of U7CHUNKS, U7MAP and initgame.dat.
#include "seeds.h"
#include "support/world_files.h"
#include "support/world_shapes.h"

namespace {
namespace t = test_support;
namespace ws = test_support::world_shape;
using fuzz_seeds::Seed;
using fuzz_seeds::with_head;

// The parts are copied in the order given, with nothing put between them.
t::Bytes join(std::initializer_list<t::Bytes> parts) {
	t::Bytes out;
	for (const t::Bytes& p : parts) {
		out.insert(out.end(), p.begin(), p.end());
	}
	return out;
}

// The order matters: the three end marks close the bag, the first body of shape 400 and the barge,
// so a record moved across a mark changes its owner. The second record of shape 400 has no mark
// and is followed at once by the barge.
t::Bytes every_record() {
	const std::array<uint8_t, 9> spells{1, 2, 3, 4, 5, 6, 7, 8, 9};
	return join({
	    t::ireg_plain(0x11, 0x22, ws::stone, 1, 2, 3),
	    t::ireg_plain(0x11, 0x22, ws::stone, 1, 20, 3, true),
	    t::ireg_plain(0x11, 0x22, 1100, 70, 3),
	    t::ireg_container(0x33, 0x44, ws::bag, 0, 1, 2, ws::coins, 5, 9),
	    t::ireg_spot(4),
	    t::ireg_plain(1, 2, ws::coins, 0, 0, 0x85),
	    t::ireg_egg(3, 4, ws::egg, 0, 0, t::egg_type_word(5, 1, 2), 9, 1, 2, 3, "named"),
	    t::ireg_contents_end(),
	    t::ireg_egg(0x55, 0x66, ws::egg, 1, 1, t::egg_type_word(7, 2, 3), 100, -1, -2),
	    t::ireg_record(0x12, 0x34, 400, 0, t::body13_rest(ws::stone, true, 1, 300, 2, 0, 8)),
	    t::ireg_plain(1, 1, ws::stone, 0, 0),
	    t::ireg_contents_end(),
	    t::ireg_record(0x12, 0x34, 400, 0, t::container_rest(0, 1, 0, 0, 0)),
	    t::ireg_record(0x77, 0x77, ws::barge, 0, t::barge_rest(3, 4, 1, true, 0)),
	    t::ireg_plain(0x78, 0x78, ws::stone, 0, 0),
	    t::ireg_contents_end(),
	    t::ireg_record(1, 1, 401, 0, t::spellbook_rest(spells, 2, 3)),
	    t::ireg_record(2, 2, 402, 0, t::virtue_stone_rest(700, 300, 4, 2, 0)),
	    t::ireg_special(1, {2, 0, 1, 0, 0, 39, 0, 0, 0, 0, 4, 0, 0, 0, 3, 0, 1, 0, 0xf4, 1, 0, 0}),
	    t::ireg_special(3, {'a', 0, 1, 0}),
	    Seed{0, 0},
	});
}

// Bags inside bags, deeper than the reader takes them, with a book, a stone
// and a jawbone's tooth in the innermost.
t::Bytes nested_bags(int depth) {
	// All eight bits of the first byte and the top bit of the ninth are set, which takes in both
	// ends of the 72 bits.
	const std::array<uint8_t, 9> spells{0xff, 0, 0, 0, 0, 0, 0, 0, 0x80};
	t::Bytes out;
	for (int i = 0; i < depth; i++) {
		const t::Bytes bag = t::ireg_container(1, 1, ws::bag, 0, 0, 0, ws::bag);
		out.insert(out.end(), bag.begin(), bag.end());
	}
	const t::Bytes inner = join({t::ireg_record(1, 1, 401, 0, t::spellbook_rest(spells, 0, 255)),
	                             t::ireg_record(2, 2, 402, 0, t::virtue_stone_rest(3071, 3071, 15, 1, 0)),
	                             t::ireg_plain(3, 3, 405, 18, 0)});
	out.insert(out.end(), inner.begin(), inner.end());
	// One closing byte for each bag opened above: depth 2 gives bag, bag, the three inner records,
	// 1, 1. Both loops have to run equally often, or the ends no longer pair up with the bags.
	for (int i = 0; i < depth; i++) {
		out.push_back(1);
	}
	return out;
}

std::vector<Seed> ireg() {
	t::Ireg_superchunk sc;
	sc.add(1, 2, every_record());
	t::Ireg_superchunk deep;
	deep.add(0, 0, nested_bags(40));
	// Seed(512, 0) with round brackets is 512 zero bytes. The same records go in bare behind the
	// heads 0 and 1, wrapped in a superchunk, and behind head 2 after a special record and its end
	// mark.
	return {with_head({0}, Seed(512, 0)), with_head({0}, every_record()), with_head({0}, sc.bytes()),
	        with_head({1}, every_record()), with_head({0}, deep.bytes()), with_head({1}, nested_bags(33)),
	        with_head({2}, join({t::ireg_special(3, {'x', 0, 5, 0}), t::ireg_special_end_mark(), every_record()}))};
}

std::vector<Seed> ifix() {
	const std::vector<t::Ifix_object> objects{
	    {0, 1, 2, 3, ws::wall, 0}, {17, 15, 15, 200, 1100, 70}, {255, 0, 0, 0, ws::rug, 1}};
	// The same objects are written in both versions, so these two files differ by their form
	// alone.
	return {t::ifix_file({}, 1), t::ifix_file(objects, 1), t::ifix_file(objects, 0)};
}

std::vector<Seed> u7chunks() {
	t::Pattern rocky = t::uniform_pattern(ws::grass, 1);
	// At 16 tiles to a row, 85 is 5 * 16 + 5 and 86 is the tile beside it. The pattern with shape
	// 1100 goes only into the file written with true.
	rocky[85] = {ws::rock, 0};
	rocky[86] = {1100, 200};
	return {t::u7chunks_file({t::uniform_pattern(ws::grass)}, false),
	        t::u7chunks_file({t::uniform_pattern(ws::water), rocky}, true)};
}

std::vector<Seed> u7map() {
	// The entries take both corners of the map: 3072 tiles at 16 a chunk make 192 chunks an axis,
	// so 191 is the last.
	return {t::u7map_file({{{0, 0}, 1}, {{191, 191}, 2}, {{17, 3}, 900}})};
}

std::vector<Seed> initgame() {
	// One body serves two regions, whose names are spelt once in lower and once in upper case.
	const t::Bytes body = join({t::ireg_record(0x20, 0x20, 400, 0, t::container_rest(0, 0, 0, 0, 0)),
	                            t::ireg_container(0x21, 0x20, ws::bag, 0, 0, 0, ws::stone),
	                            t::ireg_plain(1, 1, ws::stone, 0, 0), t::ireg_contents_end(), Seed{0, 0}});
	return {t::initgame_file({{"u7ireg00", body}, {"U7IREG8F", body}, {"npc.dat", Seed(30, 1)}})};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_ireg_records, ireg);
LNTF_FUZZ_SEEDS(fuzz_ifix, ifix);
LNTF_FUZZ_SEEDS(fuzz_u7chunks, u7chunks);
LNTF_FUZZ_SEEDS(fuzz_u7map, u7map);
LNTF_FUZZ_SEEDS(fuzz_initgame, initgame);

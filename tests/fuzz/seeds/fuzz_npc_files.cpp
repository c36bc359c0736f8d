// The NPC files: records with contents, named values, a usecode name and a
// polymorph; npc.dat with monsnpcs.dat; schedule.dat in its three forms.
#include "seeds.h"
#include "support/npc_file_fixtures.h"
#include "support/world_shapes.h"

namespace {
namespace t = test_support;
namespace ws = test_support::world_shape;
using fuzz_seeds::Seed;
using fuzz_seeds::with_head;

// Each variant starts as a copy of the plain record and changes one aspect, so a seed differs from
// the first only there. The order matters: records() numbers the variants by position and takes
// entry 0 again, and all_records() deals them out in turn.
std::vector<t::Npc_fixture> fixtures() {
	t::Npc_fixture plain;
	plain.x = 300;
	plain.y = 400;
	plain.name = "Seed";
	t::Npc_fixture rich = plain;
	// Two content entries stand one after the other, the first made with 3 and the second with
	// 255. The second is appended, since assigning it would drop the first.
	rich.contents = t::npc_content(3, t::ireg_plain(0, 0, ws::stone, 0, 0, 0));
	const t::Bytes carried = t::npc_content(255, t::ireg_plain(1, 2, ws::coins, 0, 0, 7));
	rich.contents.insert(rich.contents.end(), carried.begin(), carried.end());
	rich.special = t::attribute_entry({{"mood", 2}});
	t::Npc_fixture named = plain;
	named.usecode_name = "seed_talk";
	t::Npc_fixture poly = plain;
	// The bit is or-ed in so that the fixture's default intelligence survives in the other bits.
	poly.intelligence |= 0x80;
	poly.shape66 = ws::monster;
	t::Npc_fixture outside = plain;
	outside.x = outside.y = -1;
	outside.in_use = false;
	return {plain, rich, named, poly, outside};
}

// Puts count records end to end and starts over after the fifth fixture. A count of 5 gives each
// once, 2 gives the plain and the rich one, and 0 gives no bytes.
t::Bytes all_records(int count) {
	t::Bytes out;
	const auto list = fixtures();
	for (int i = 0; i < count; ++i) {
		const t::Bytes one = t::npc_record(list[static_cast<size_t>(i) % list.size()]);
		out.insert(out.end(), one.begin(), one.end());
	}
	return out;
}

std::vector<Seed> records() {
	std::vector<Seed> out;
	uint8_t head = 0;
	// The head byte counts 0 to 4 along with the fixtures; the plain record then comes once more
	// under head 8.
	for (const t::Npc_fixture& f : fixtures()) {
		out.push_back(with_head({head++}, t::npc_record(f)));
	}
	out.push_back(with_head({8}, t::npc_record(fixtures()[0])));
	return out;
}

std::vector<Seed> npc_files() {
	// The two counts add up to the records supplied: 3 + 2 for five here, 1 + 0 for one in the
	// last seed.
	const t::Bytes npcs = t::npc_dat(3, 2, {all_records(5)});
	const t::Bytes monsters = t::monsnpcs_dat(2, {all_records(2)});
	const auto seed = [&](const t::Bytes& n, const t::Bytes& m) {
		// Only the first file's length is stored, low byte first, and the second file runs to the
		// end. Two bytes hold lengths up to 65535, so the first file must stay below 64 KiB.
		Seed s{static_cast<uint8_t>(n.size() & 0xff), static_cast<uint8_t>(n.size() >> 8)};
		s.insert(s.end(), n.begin(), n.end());
		s.insert(s.end(), m.begin(), m.end());
		return s;
	};
	return {seed(npcs, monsters), seed(npcs, {}), seed(t::npc_dat(1, 0, {all_records(1)}), t::monsnpcs_dat(0, {}))};
}

std::vector<Seed> schedules() {
	const std::vector<std::vector<t::Schedule_fixture_entry>> lists{
	    {{3, 11, 272, 288}, {1, 14, 16, 32}}, {{0, 2, 5, 6, 1, 9}}, {}};
	// Lists for most of the target's NPCs, one entry each.
	std::vector<std::vector<t::Schedule_fixture_entry>> many;
	// The factors spread the values out: the last round, i = 59, gives 3, 11, 944 and 472.
	for (int i = 0; i < 60; ++i) {
		many.push_back({{i % 8, i % 24, 16 * i, 8 * i}});
	}
	// The same lists go through all three forms, so those seeds differ in layout and names alone.
	// The third list is empty, which covers an NPC without entries.
	return {t::schedule_dat(t::Schedule_form::packed, lists), t::schedule_dat(t::Schedule_form::full, lists),
	        t::schedule_dat(t::Schedule_form::with_names, lists, {"patrol", "x"}),
	        t::schedule_dat(t::Schedule_form::full, many)};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_npc_record, records);
LNTF_FUZZ_SEEDS(fuzz_npc_files, npc_files);
LNTF_FUZZ_SEEDS(fuzz_schedule_file, schedules);

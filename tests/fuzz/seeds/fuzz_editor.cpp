// The map-editor link: frame streams, one record of each kind, and the
// drop texts, from the fixture writers and the engine's own text writers.
#include "seeds.h"
#include "support/editor_record_fixtures.h"
#include "tools/drag_uri.h"

namespace {
namespace t = test_support;
using fuzz_seeds::of_text;
using fuzz_seeds::Seed;
using Bytes = std::vector<unsigned char>;

// The fixtures made by object() and npc() are the common source: the record seeds use them
// directly, and the frame and message seeds wrap the same records in editor_frame, so both layers
// see the same data. Sessions are frames laid end to end in one input, which lets a later request
// meet the state an earlier one left. The drag texts stand apart and come mostly from the engine's
// own writers.
t::Editor_object_fixture object() {
	t::Editor_object_fixture f;
	f.handle = 0x1234;
	f.x = 1000;
	f.y = 2000;
	f.lift = 3;
	f.shape = 800;
	f.frame = 1;
	f.name = "chest";
	return f;
}

t::Editor_npc_fixture npc() {
	t::Editor_npc_fixture f;
	f.handle = 7;
	f.name = "Iolo";
	f.usecode_name = "iolo_talk";
	f.schedules = {{1, 2, 100, 200, 0}, {3, 4, 300, 400, 1}};
	return f;
}

std::vector<Seed> frames() {
	const Bytes status = t::editor_frame(6, {});
	// Two frames in one input, the object record and then the status frame, so a reader has to
	// stop exactly at the end of the first to find the second.
	Bytes two = t::editor_frame(1, t::editor_object_record(object()));
	two.insert(two.end(), status.begin(), status.end());
	return {Seed{0xff}, status, two, t::editor_frame(3, t::editor_npc_record(npc())),
	        t::editor_frame(9, {}, 819), Seed{0x81, 0xf3, 4, 0, 1, 9}};
}

// Declared ahead because messages() puts the egg record into a frame before eggs() is defined.
std::vector<Seed> eggs();

// A session of the editor: one frame of each kind of request, and fields
// out of their ranges.
std::vector<Seed> messages() {
	// Writes each value low byte first, cut to the given width: 300 in two bytes becomes 2C 01,
	// and -359 becomes 99 FE.
	const auto le = [](std::initializer_list<int> values, int bytes) {
		Bytes out;
		for (int v : values) {
			for (int i = 0; i < bytes; i++) {
				out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xff));
			}
		}
		return out;
	};
	// Serves both for fields of different widths inside one body and for whole frames in a
	// session. The body of frame 54, for example, is one 2-byte value and two 4-byte values, 10
	// bytes in all.
	const auto join = [](std::initializer_list<Bytes> frames) {
		Bytes out;
		for (const Bytes& f : frames) {
			out.insert(out.end(), f.begin(), f.end());
		}
		return out;
	};
	const Bytes requests = join({t::editor_frame(6, {}), t::editor_frame(20, le({-1}, 4)),
	                             t::editor_frame(20, le({100, 200, 3}, 4)), t::editor_frame(31, {}),
	                             t::editor_frame(34, {}), t::editor_frame(37, le({0}, 2)),
	                             t::editor_frame(13, join({le({0, -1, 0}, 2), Bytes{0, 0}})),
	                             t::editor_frame(17, le({1}, 2)), t::editor_frame(27, join({le({150, -359, -359}, 2), Bytes{0, 0}})),
	                             t::editor_frame(54, join({le({3}, 2), le({100, 100}, 4)})),
	                             t::editor_frame(0, {'h', 'i', 0})});
	const Bytes clicks = join({t::editor_frame(53, {}), t::editor_frame(2, eggs().front()),
	                           t::editor_frame(1, t::editor_object_record(object())), t::editor_frame(29, {}),
	                           t::editor_frame(5, {})});
	// The frames are well formed and only their values are extreme, so they get past the framing
	// and reach the code that handles each request.
	const Bytes ranges = join({t::editor_frame(17, le({30000}, 2)), t::editor_frame(14, le({-3}, 2)),
	                           t::editor_frame(35, le({200}, 2)), t::editor_frame(55, join({le({-5, 99999, 900}, 4), le({7}, 2)})),
	                           t::editor_frame(21, le({9}, 2)), t::editor_frame(50, join({Bytes{1}, le({300, 500}, 2), Bytes{1}})),
	                           t::editor_frame(41, le({0x12345678, 0}, 4)), t::editor_frame(4, {})});
	return {requests, clicks, ranges};
}

std::vector<Seed> objects() {
	t::Editor_object_fixture unnamed = object();
	unnamed.name.clear();
	return {t::editor_object_record(object()), t::editor_object_record(unnamed)};
}

std::vector<Seed> containers() {
	return {t::editor_container_record(object(), 12, true, true)};
}

std::vector<Seed> eggs() {
	// Parentheses matter here: this is 64 zero bytes, where braces would give the two bytes 64 and
	// 0.
	Seed egg(64, 0);
	// Equals the length of the name appended below, which brings the record to 68 bytes. Change
	// the two together.
	egg[60] = 4;
	// Going through std::string leaves out the terminating zero that a loop over the bare literal
	// would add.
	for (const char c : std::string("name")) {
		egg.push_back(static_cast<uint8_t>(c));
	}
	return {egg};
}

std::vector<Seed> barges() {
	return {t::editor_barge_record(9, 10, 20, 0, 961, 0, 4, 8, 1)};
}

std::vector<Seed> npcs() {
	t::Editor_npc_fixture lying = npc();
	// npc() fills in two schedules, so a count of 9 promises more than the record holds.
	lying.count = 9;
	return {t::editor_npc_record(npc()), t::editor_npc_record(lying)};
}

std::vector<Seed> statuses() {
	t::Editor_status_fixture s;
	s.edit_lift = 2;
	s.skip_lift = 255;
	s.map_edit = true;
	s.edit_mode = 5;
	return {t::editor_status_record(s)};
}

std::vector<Seed> drag_texts() {
	// Two members of five fields each. The last handwritten text below puts 99999999 before the
	// five numbers of a single member, a count its length cannot back.
	const std::vector<Drag_combo_element> members = {{0, 0, 0, 150, 0}, {1, 0, 0, 150, 1}};
	return {of_text(make_shape_drag_uri(0, 150, 2)), of_text(make_chunk_drag_uri(12)),
	        of_text(make_npc_drag_uri(-1)), of_text(make_combo_drag_uri(2, 1, 0, 0, members)),
	        of_text("/U7NPCID.5\r\n"), of_text("file:///U7COMBOID.1.1.0.0.99999999.0.0.0.1.1")};
}

LNTF_FUZZ_SEEDS(fuzz_editor_frame, frames);
LNTF_FUZZ_SEEDS(fuzz_editor_messages, messages);
LNTF_FUZZ_SEEDS(fuzz_editor_object_record, objects);
LNTF_FUZZ_SEEDS(fuzz_editor_container_record, containers);
LNTF_FUZZ_SEEDS(fuzz_editor_egg_record, eggs);
LNTF_FUZZ_SEEDS(fuzz_editor_barge_record, barges);
LNTF_FUZZ_SEEDS(fuzz_editor_npc_record, npcs);
LNTF_FUZZ_SEEDS(fuzz_editor_status_record, statuses);
LNTF_FUZZ_SEEDS(fuzz_drag_uri, drag_texts);
} // namespace

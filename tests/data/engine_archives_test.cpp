// The engine archives as this build made them: each opens with the engine's
// Flex reader, and every entry holds what its reader expects.
#include "built_archives.h"

#include "audio/midi_drivers/midi_event_list.h"
#include "audio/midi_drivers/xmidi_file.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Flex_file = U7DataFile<Flex>;

using namespace built_archives;
// Holds a pointer to the path helper, so built(name) gives the full path of an archive in the
// build's data folder.
const auto built = built_archives::path;

// An empty list passes without a single check, so callers test the frame count or emptiness
// themselves. The checks are EXPECTs, so one bad frame does not hide the ones after it.
void expect_sound_frames(const std::vector<std::unique_ptr<Shape_frame>>& frames, const std::string& what) {
	for (std::size_t i = 0; i < frames.size(); ++i) {
		EXPECT_TRUE(frames[i]->is_rle()) << what << " frame " << i;
		EXPECT_NE(frames[i]->get_data(), nullptr) << what << " frame " << i << " did not decode";
	}
}

// The counts are lower bounds: an archive may gain entries without breaking this, but losing one
// of the counted slots fails.
TEST(Engine_archives, OpenWithTheFlexReaderAndHaveTheirEntryCounts) {
	const struct {
		const char* name;
		size_t min_count;
	} archives[] = {{"orvan.flx", 33}, {"orvan_bg.flx", 19}, {"orvan_si.flx", 22}};
	for (const auto& a : archives) {
		// Asserted before the archive is opened, so a file that is not a Flex ends the test here
		// instead of failing inside the reader.
		ASSERT_TRUE(Flex::is_flex_file(File_spec(built(a.name)))) << a.name;
		Flex_file flex(File_spec(built(a.name)));
		EXPECT_GE(flex.entry_count(), a.min_count) << a.name;
	}
}

// Entries that must be shapes, with their frame count (0: any) and, where a
// reader places them on a fixed layout, the size of frame 0.
struct Shape_case {
	const char* archive;
	uint32_t entry;
	int frames;
	int w0, h0; // 0: any
};

// Shared by the decoding test and the colour test below, so a row added here is checked by both.
// The first row reads: entry 2 of orvan.flx has two frames, and frame 0 is 320 by 200.
const Shape_case shape_cases[] = {
    {"orvan.flx", 2, 2, 320, 200}, {"orvan.flx", 5, 3, 0, 0},    {"orvan.flx", 6, 10, 0, 0},
    {"orvan.flx", 7, 1, 320, 200}, {"orvan.flx", 8, 1, 0, 0},    {"orvan.flx", 9, 1, 0, 0},
    {"orvan.flx", 10, 1, 0, 0},    {"orvan.flx", 11, 1, 0, 0},   {"orvan.flx", 12, 1, 0, 0},
    {"orvan.flx", 13, 1, 0, 0},    {"orvan.flx", 14, 1, 34, 5},  {"orvan.flx", 15, 2, 0, 0},
    {"orvan.flx", 16, 1, 0, 0},    {"orvan.flx", 17, 1, 0, 0},   {"orvan.flx", 19, 1, 0, 0},
    {"orvan.flx", 24, 2, 0, 0},    {"orvan.flx", 25, 2, 0, 0},   {"orvan.flx", 27, 1, 0, 0},
    {"orvan.flx", 28, 8, 5, 5},    {"orvan_bg.flx", 0, 1, 0, 0}, {"orvan_bg.flx", 13, 4, 0, 0},
    {"orvan_si.flx", 0, 1, 0, 0},
};

TEST(Engine_archives, ShapeEntriesDecode) {
	for (const auto& c : shape_cases) {
		Flex_file flex(File_spec(built(c.archive)));
		// The index must be proven in range before the entry's location is asked for.
		ASSERT_GT(flex.entry_count(), c.entry);
		auto frames = read_shape(*flex.get_data_source(), flex.get_entry_location(c.entry));
		const std::string what = std::string(c.archive) + " entry " + std::to_string(c.entry);
		EXPECT_EQ(static_cast<int>(frames.size()), c.frames) << what;
		expect_sound_frames(frames, what);
		// w0 alone switches on both size checks; a row with w0 of 0 has its h0 ignored.
		if (c.w0 != 0 && !frames.empty()) {
			EXPECT_EQ(frames[0]->get_width(), c.w0) << what;
			EXPECT_EQ(frames[0]->get_height(), c.h0) << what;
		}
	}
}

// The colours a frame paints, from the scanline records of its data.
std::set<int> colours_of(const Shape_frame& f) {
	// The data is a chain of records, each a 16-bit little-endian word, four bytes of position,
	// then pixels. The word's upper 15 bits count pixels and its lowest bit says whether they are
	// packed in runs. Word 8 means 4 plain pixels; word 9 means 4 pixels in runs, such as byte 7
	// (3 pixels of one colour) followed by byte 2 (1 pixel as it stands).
	std::set<int> colours;
	const uint8_t* p = f.get_data();
	const uint8_t* end = p + f.get_size();
	auto u16 = [](const uint8_t* q) { return static_cast<int>(q[0] | q[1] << 8); };
	// A zero word ends the frame; the comparison with end also stops the walk when that word is
	// absent.
	while (p + 2 <= end && u16(p) != 0) {
		const int word = u16(p);
		p += 6;
		int left = word >> 1;
		if (!(word & 1)) {
			colours.insert(p, p + left);
			p += left;
			continue;
		}
		// left counts pixels still to come, not bytes, because a repeated run takes two bytes
		// whatever its length.
		while (left > 0 && p < end) {
			const int run = *p >> 1;
			if (*p & 1) {
				colours.insert(p[1]);
				p += 2;
			} else {
				colours.insert(p + 1, p + 1 + run);
				p += 1 + run;
			}
			left -= run;
		}
	}
	return colours;
}

// 255 - 17 is 238, so colours 0 to 237 pass and 238 to 255 fail. The pictures in the table are
// read first, then those nested in entries 29 to 31, which the table does not list.
TEST(Engine_archives, PicturesKeepClearOfTheTranslucentColours) {
	// The games draw the 17 colours below 255 translucent (and 255 is transparent).
	for (const auto& c : shape_cases) {
		Flex_file flex(File_spec(built(c.archive)));
		for (const auto& f : read_shape(*flex.get_data_source(), flex.get_entry_location(c.entry)))
			for (int colour : colours_of(*f))
				EXPECT_LT(colour, 255 - 17) << c.archive << " entry " << c.entry;
	}
	Flex_file flex(File_spec(built("orvan.flx")));
	for (uint32_t entry : {29u, 30u, 31u}) {
		auto inner = nested(flex, entry, "orvan.flx");
		// Every slot is tried; one that yields no frames simply adds no checks.
		for (uint32_t s = 0; s < inner->entry_count(); ++s)
			for (const auto& f : read_shape(*inner->get_data_source(), inner->get_entry_location(s)))
				for (int colour : colours_of(*f))
					EXPECT_LT(colour, 255 - 17) << "orvan.flx entry " << entry << " shape " << s;
	}
}

TEST(Engine_archives, MenuPicturesFitTheirPlaces) {
	Flex_file flex(File_spec(built("orvan.flx")));
	IDataSource& src = *flex.get_data_source();
	// Frame 0 of this entry has its 320 by 200 size checked through shape_cases; only the larger
	// frame 1 is measured here. The count is asserted because start[1] is indexed next.
	auto start = read_shape(src, flex.get_entry_location(2));
	ASSERT_EQ(start.size(), 2u);
	EXPECT_EQ(start[1]->get_width(), 360); // the backdrop
	EXPECT_EQ(start[1]->get_height(), 225);
	auto thumb = read_shape(src, flex.get_entry_location(12));
	ASSERT_FALSE(thumb.empty());
	EXPECT_LE(thumb[0]->get_width(), 7); // it runs in a bar 7 pixels wide
	auto marker = read_shape(src, flex.get_entry_location(13));
	ASSERT_FALSE(marker.empty());
	EXPECT_LE(marker[0]->get_width(), 10);
	EXPECT_LE(marker[0]->get_height(), 10);
	// No test for emptiness is needed in this place, since shape_cases already demands two frames
	// of entry 15.
	for (const auto& icon : read_shape(src, flex.get_entry_location(15)))
		EXPECT_LE(icon->get_height(), 40); // rows of game icons are 45 pixels apart
	auto pointer = read_shape(src, flex.get_entry_location(5));
	ASSERT_FALSE(pointer.empty());
	EXPECT_EQ(pointer[0]->get_xleft(), 0); // the arrow's tip is its hot spot
	EXPECT_EQ(pointer[0]->get_yabove(), 0);
}

// A row with a minimum of 0 and no shapes still checks something: nested() expects the entry to be
// a Flex. The minimum of 1101 is what makes shape 1100 a valid index.
TEST(Engine_archives, NestedShapeArchivesHoldShapes) {
	const struct {
		const char* archive;
		uint32_t entry;
		size_t min_count;
		std::vector<uint32_t> shapes; // entries that must be shapes
	} cases[] = {
	    {"orvan.flx", 31, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, // shortcut-bar icons
	    {"orvan_bg.flx", 18, 1101, {1100}},                    // engine shapes: the keyring
	    {"orvan_bg.flx", 3, 0, {}},                            // paperdolls: none yet
	    {"orvan_bg.flx", 4, 0, {}},                            // portraits: none yet
	};
	for (const auto& c : cases) {
		Flex_file flex(File_spec(built(c.archive)));
		auto inner = nested(flex, c.entry, built(c.archive));
		EXPECT_GE(inner->entry_count(), c.min_count) << c.archive << " " << c.entry;
		for (uint32_t s : c.shapes) {
			ASSERT_LT(s, inner->entry_count());
			auto frames = read_shape(*inner->get_data_source(), inner->get_entry_location(s));
			EXPECT_FALSE(frames.empty()) << c.archive << " " << c.entry << " shape " << s;
			expect_sound_frames(frames, std::string(c.archive) + " nested shape " + std::to_string(s));
		}
	}
	// The combat icon shows frame 1 while combat is on.
	Flex_file flex(File_spec(built("orvan.flx")));
	auto icons = nested(flex, 31, "orvan.flx");
	// Exactly two frames are wanted, so that frame 1 exists beside frame 0.
	EXPECT_EQ(read_shape(*icons->get_data_source(), icons->get_entry_location(4)).size(), 2u);
}

TEST(Engine_archives, FontSetsHoldEveryFontTheGamesUse) {
	// Fonts 1, 3, 6 and 9 are left out; the font loading test expects those slots to have no
	// glyphs.
	const int used_fonts[] = {0, 2, 4, 5, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
	for (uint32_t set : {29u, 30u}) {
		Flex_file flex(File_spec(built("orvan.flx")));
		auto fonts = nested(flex, set, "orvan.flx");
		// The highest font used is 21, hence 22 slots.
		ASSERT_GE(fonts->entry_count(), 22u);
		for (int f : used_fonts) {
			auto glyphs = read_shape(*fonts->get_data_source(), fonts->get_entry_location(static_cast<uint32_t>(f)));
			const std::string what = "set " + std::to_string(set) + " font " + std::to_string(f);
			// A glyph for every byte: texts never meet a missing glyph.
			ASSERT_EQ(glyphs.size(), 256u) << what;
			expect_sound_frames(glyphs, what);
			// The glyphs share one base line and one height.
			for (const auto& g : glyphs) {
				// Glyphs are indexed by character code, so 'x' picks glyph 120 as the one the
				// other 255 are compared with. The asserted count of 256 makes that index valid.
				EXPECT_EQ(g->get_yabove(), glyphs['x']->get_yabove()) << what;
				EXPECT_EQ(g->get_ybelow(), glyphs['x']->get_ybelow()) << what;
			}
			// The main font's '*' and '+' are real pictures, not placeholders.
			EXPECT_GT(glyphs['*']->get_width(), 2) << what;
			EXPECT_GT(glyphs['+']->get_width(), 2) << what;
		}
	}
}

// The rows of a frame that hold ink, relative to its origin, from the
// scanline records of its data.
std::pair<int, int> inked_rows(const Shape_frame& f) {
	// The start values lie outside the range of a 16-bit row. A frame without records returns them
	// unchanged, and the caller's min and max then leave its own range as it was.
	int top = 1 << 20, bottom = -(1 << 20);
	const uint8_t* p = f.get_data();
	const uint8_t* end = p + f.get_size();
	auto u16 = [&](const uint8_t* q) { return static_cast<int>(q[0] | q[1] << 8); };
	while (p + 2 <= end && u16(p) != 0) {
		const int word = u16(p);
		// Rows are signed, counted from the origin: the bytes FB FF read as 65531 and become -5.
		// This must be read before p moves past the header.
		const int y = static_cast<int16_t>(u16(p + 4));
		top = std::min(top, y);
		bottom = std::max(bottom, y);
		p += 6;
		// Only the row matters, but the pixels must still be walked over, since the header gives
		// their number and not the length in bytes of packed runs.
		int left = word >> 1;
		if (!(word & 1)) {
			p += left;
			continue;
		}
		while (left > 0 && p < end) {
			const int run = *p >> 1;
			p += (*p & 1) ? 2 : 1 + run;
			left -= run;
		}
	}
	return {top, bottom};
}

// A line advances by the glyph height plus the lead, which must cover every inked row of the font.
// With a height of 15 and a lead of -5 it advances 10 rows: ink from -7 to 2 just fits, ink from
// -7 to 3 needs 11 and fails.
TEST(Engine_archives, FontLinesDoNotOverlapUnderTheirVerticalLeads) {
	// The most negative vertical lead each font is drawn with.
	const struct {
		uint32_t set;
		int font;
		int lead;
	} cases[] = {
	    {29, 0, -5}, {29, 7, -5}, {29, 13, -5}, {29, 14, -10}, {29, 15, -10}, {29, 2, 0},
	    {29, 18, 0}, {30, 0, 0},  {30, 14, -5}, {30, 15, -5},  {30, 2, 0},
	};
	Flex_file flex(File_spec(built("orvan.flx")));
	for (const auto& c : cases) {
		auto fonts = nested(flex, c.set, "orvan.flx");
		auto glyphs = read_shape(*fonts->get_data_source(), fonts->get_entry_location(static_cast<uint32_t>(c.font)));
		ASSERT_EQ(glyphs.size(), 256u);
		// Starting from 0 counts the origin row as part of the range even if no glyph has ink
		// there.
		int top = 0, bottom = 0;
		for (const auto& g : glyphs) {
			auto [t, b] = inked_rows(*g);
			top = std::min(top, t);
			bottom = std::max(bottom, b);
		}
		const int line_height = glyphs['x']->get_height() + c.lead;
		EXPECT_GE(line_height, bottom - top + 1) << "set " << c.set << " font " << c.font;
	}
}

// An empty slot has size 0 but keeps its number, so the entries after it stay where their readers
// look for them.
TEST(Engine_archives, EmptyEntriesAreEmptySlots) {
	const struct {
		const char* archive;
		std::vector<uint32_t> entries;
	} cases[] = {
	    {"orvan.flx", {26}},
	    {"orvan_bg.flx", {2}},
	    {"orvan_si.flx", {19}},
	};
	for (const auto& c : cases) {
		Flex_file flex(File_spec(built(c.archive)));
		for (uint32_t n : c.entries)
			EXPECT_EQ(flex.get_entry_location(n).size, 0u) << c.archive << " entry " << n;
	}
}

// The Black Gate intro's effects, without and with the digital pack: nested
// archives of twelve PCM waves whose RIFF sizes are exact.
TEST(Engine_archives, IntroSoundsAreTwelveWaves) {
	// The nested header is read byte by byte here, not through the Flex reader: a fixed word at
	// 80, the count at 84, and pairs of offset and size from 128. Wave 2 thus has its offset at
	// 144 and its size at 148.
	Flex_file flex(File_spec(built("orvan_bg.flx")));
	for (const uint32_t entry : {14u, 15u}) {
		SCOPED_TRACE(entry);
		const std::vector<uint8_t> bytes = entry_bytes(flex, entry);
		ASSERT_GE(bytes.size(), 128u);
		auto u32 = [&bytes](size_t at) {
			return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
			       static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
		};
		EXPECT_EQ(u32(80), 0xFFFF1A00u);
		ASSERT_EQ(u32(84), 12u);
		for (uint32_t n = 0; n < 12; ++n) {
			const uint32_t offset = u32(128 + 8 * n);
			const uint32_t size = u32(132 + 8 * n);
			// Widened to size_t before adding, so that on a 64-bit system a huge offset cannot
			// wrap round and pass. It has to hold before the wave's bytes are read below.
			ASSERT_LE(static_cast<size_t>(offset) + size, bytes.size());
			// 44 bytes is the usual header of a PCM wave, so anything larger holds at least some
			// sound.
			ASSERT_GT(size, 44u) << n;
			EXPECT_EQ(std::string(bytes.begin() + offset, bytes.begin() + offset + 4), "RIFF");
			// The RIFF size field leaves out its own eight-byte chunk head: a wave of 1044 bytes
			// stores 1036.
			EXPECT_EQ(u32(offset + 4) + 8, size) << n;
			// Finding the format chunk directly after the WAVE tag is what fixes the offsets 20,
			// 22 and 34 used next.
			EXPECT_EQ(std::string(bytes.begin() + offset + 8, bytes.begin() + offset + 16), "WAVEfmt ");
			EXPECT_EQ(bytes[offset + 20], 1u);  // PCM
			EXPECT_EQ(bytes[offset + 22], 1u);  // mono
			EXPECT_EQ(bytes[offset + 34], 8u);  // bits
		}
	}
}

// The menu tune (4) and the MT-32 set-up (18) read as the music player and
// the timbre loader read them.
TEST(Engine_archives, MusicEntriesReadAsMidi) {
	Flex_file flex(File_spec(built("orvan.flx")));
	struct Case {
		uint32_t entry;
		int conversion;
	} cases[] = {{4, XMidiFile::convert_none}, {18, XMidiFile::convert_mt32_timbres_other}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.entry);
		// Declared before the source and the reader, so the bytes outlive both.
		std::vector<uint8_t> bytes = entry_bytes(flex, c.entry);
		ASSERT_GT(bytes.size(), 14u);
		IBufferDataView source(bytes.data(), bytes.size());
		XMidiFile reader(&source, c.conversion, "Test");
		Midi_event_list* list = reader.event_list(0);
		ASSERT_NE(list, nullptr);
		int notes = 0;
		int programs = 0;
		int sysex = 0;
		for (const Midi_event* e = list->events; e != nullptr; e = e->next) {
			// The low four bits of a channel message are its channel: status 0x93 is a note on for
			// channel 3 and gives 0x90.
			const int kind = e->status & 0xF0;
			// A note on with velocity 0 means note off in MIDI, so it is not counted.
			notes += kind == 0x90 && e->data[1] != 0;
			programs += kind == 0xC0;
			// The whole status is compared, because masking would also let in other messages from
			// 0xF1 to 0xFF.
			if (e->status == 0xF0) {
				++sysex;
				// A Roland data set to the MT-32 with a good checksum.
				ASSERT_GE(e->len, 8u);
				const uint8_t* d = e->sysex_data();
				// Roland's maker number, the device number, the MT-32's model number and the
				// command that sends data. The 0xF0 itself is the status and not part of these
				// bytes.
				EXPECT_EQ(std::vector<uint8_t>(d, d + 4), (std::vector<uint8_t>{0x41, 0x10, 0x16, 0x12}));
				// The sum covers address and data, from byte 4 up to the checksum in the last byte
				// but one. Address and data adding up to 13 need a checksum of 115, which makes
				// 128.
				unsigned sum = 0;
				for (uint32_t i = 4; i + 2 < e->len; ++i)
					sum += d[i];
				EXPECT_EQ((sum + d[e->len - 2]) % 128, 0u);
				EXPECT_EQ(d[e->len - 1], 0xF7);
			}
		}
		if (c.entry == 4) {
			EXPECT_GE(notes, 40);
			EXPECT_GE(programs, 3);  // the reader may add its own
			EXPECT_GT(list->length_ticks(), 120u * 10) << "ten seconds or more";
		} else {
			// The set-up entry must only configure the device, so a sounding note in it is an
			// error.
			EXPECT_EQ(notes, 0);
			EXPECT_GE(sysex, 3);
		}
	}
}

TEST(Engine_archives, PaletteAndBinaryTablesHaveTheirLayouts) {
	Flex_file engine(File_spec(built("orvan.flx")));
	auto palette = entry_bytes(engine, 3);
	// 256 colours of three bytes each; components stop at 63 because VGA palettes have six bits a
	// channel.
	ASSERT_EQ(palette.size(), 768u);
	for (uint8_t c : palette)
		EXPECT_LE(c, 63);

	// The two games keep the same tables under different entry numbers, so each row carries its
	// own.
	for (auto [archive, blends, container] :
	     {std::tuple{"orvan_bg.flx", 10u, 11u}, std::tuple{"orvan_si.flx", 7u, 8u}}) {
		Flex_file flex(File_spec(built(archive)));
		auto b = entry_bytes(flex, blends);
		ASSERT_FALSE(b.empty()) << archive;
		EXPECT_EQ(b[0], 17) << archive << ": one blend per table of xform.tbl";
		// One count byte and four bytes a blend: 17 blends make 69 bytes.
		EXPECT_EQ(b.size(), 1u + 4u * b[0]) << archive;
		auto t = entry_bytes(flex, container);
		ASSERT_GE(t.size(), 2u) << archive;
		EXPECT_EQ(t[0], 2) << archive << ": records carry the gump font";
		// A count byte of 255 is an escape: the real count follows in two bytes, low byte first,
		// and the head grows from 2 to 4 bytes. A count of 20 gives 2 + 120 = 122 bytes; an
		// escaped 300 gives 4 + 1800 = 1804.
		const size_t count = t[1] == 255 ? (t[2] | t[3] << 8) : t[1];
		const size_t head = t[1] == 255 ? 4 : 2;
		EXPECT_EQ(t.size(), head + 6 * count) << archive;
	}
}

} // namespace

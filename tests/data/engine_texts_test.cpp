// The text entries of the engine archives: message files, the font map, the
// sectioned tables and the default keys, each read as its reader reads it.
#include "built_archives.h"
#include "files/data_source.h"
#include "files/flex.h"
#include "files/text_msg_file.h"
#include "shapes/font_map.h"
#include "shapes/shape_frame.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using built_archives::entry_text;
const auto engine_texts_built = built_archives::path;

// Parses as the engine does, with nothing said on stderr (no bad line, no
// parse failure); fails the test otherwise.
Text_msg_file parse(const std::string& text, const std::string& what) {
	IBufferDataView source(text.data(), text.size());
	::testing::internal::CaptureStderr();
	Text_msg_file file = Text_msg_file::read(source);
	const std::string err = ::testing::internal::GetCapturedStderr();
	EXPECT_EQ(err, "") << what;
	return file;
}

// Engine message lines the catalogue leaves room for (table index + 1024);
// 6465-6480 are Friend Mode's failure texts.
const std::pair<uint32_t, uint32_t> message_blocks[] = {
    {1280, 1295}, {1299, 1354}, {1355, 1415}, {1424, 1437}, {1440, 1626}, {1632, 1663}, {1664, 1729},
    {1776, 1907}, {2048, 2175}, {2192, 2232}, {2288, 2671}, {2816, 2842}, {4096, 4118}, {4352, 4489},
    {4864, 5199}, {5514, 5821}, {6017, 6215}, {6400, 6411}, {6656, 6940}, {7168, 7504},
};

bool in_blocks(uint32_t n) {
	return std::any_of(std::begin(message_blocks), std::end(message_blocks),
	                   [n](auto b) { return n >= b.first && n <= b.second; });
}

const struct {
	uint32_t entry;
	const char* language;
} message_entries[] = {{20, "English"}, {21, "German"}, {22, "Spanish"}, {23, "French"}};

TEST(Engine_messages, AreGlobalLinesInTheEngineBlocks) {
	for (const auto& m : message_entries) {
		const std::string text = entry_text("orvan.flx", m.entry);
		Text_msg_file file = parse(text, m.language);
		EXPECT_TRUE(file.sections().empty()) << m.language;
		ASSERT_FALSE(file.lines().empty()) << m.language;
		// Below 1280 the game's own texts would win, or the file be dropped.
		EXPECT_GE(file.first_line(), 1280) << m.language;
		for (const auto& line : file.lines().entries())
			EXPECT_TRUE(in_blocks(line.index)) << m.language << " line " << line.index;
		// Numbers with a leading zero would be read as octal.
		std::istringstream in(text);
		std::string raw;
		while (std::getline(in, raw)) {
			if (!raw.empty() && raw[0] != '#') {
				EXPECT_TRUE(raw[0] >= '1' && raw[0] <= '9') << m.language << ": " << raw;
			}
		}
	}
}

TEST(Engine_messages, TranslationsOnlyReplaceEnglishLines) {
	Text_msg_file english = parse(entry_text("orvan.flx", 20), "English");
	for (const auto& m : message_entries) {
		Text_msg_file file = parse(entry_text("orvan.flx", m.entry), m.language);
		for (const auto& line : file.lines().entries()) {
			EXPECT_TRUE(english.lines()[line.index].has_value()) << m.language << " line " << line.index;
			EXPECT_FALSE(line.text.empty()) << m.language << " line " << line.index;
		}
	}
}

TEST(Engine_messages, HoldTheTextsTheEngineReadsByNumber) {
	Text_msg_file english = parse(entry_text("orvan.flx", 20), "English");
	auto text = [&](uint32_t n) { return std::string(english.lines()[n].value_or("")); };
	// Shared buttons and answers, the notebook's day and time suffixes, scaler names.
	for (uint32_t n : {1425u, 1426u, 1427u, 1428u, 1429u, 1430u, 1431u, 1433u, 1434u, 1435u, 1436u, 1437u, 1624u, 1625u,
	                   1626u, 1690u, 1691u, 1692u, 1693u})
		EXPECT_NE(text(n), "") << n;
	EXPECT_EQ(text(1690), "Point");
	EXPECT_EQ(text(1691), "Interlaced");
	EXPECT_EQ(text(1692), "Bilinear");
	// A help text for every key action; the shape-browser help ends at an
	// empty line before its key line.
	for (uint32_t n = 2048; n <= 2136; ++n)
		EXPECT_NE(text(n), "") << n;
	uint32_t n = 2144;
	while (n < 2173 && !text(n).empty())
		++n;
	EXPECT_GT(n, 2144u);
	EXPECT_LT(n, 2173u);
	for (uint32_t k : {2173u, 2174u, 2175u})
		EXPECT_NE(text(k), "") << k;
	// The start menu and the no-game screen.
	for (uint32_t k : {1712u, 1713u, 1714u, 1715u, 1716u, 1717u, 1718u, 1719u, 1721u, 1722u, 1723u, 1724u, 1729u})
		EXPECT_NE(text(k), "") << k;
	// The nine end-game lines of both games, their time line in twelve parts
	// (the screen drops extra parts and leaves missing ones empty, so a
	// miscount would lose words silently); the title menu's notice.
	for (uint32_t first : {1346u, 1407u}) {
		for (uint32_t k = first; k < first + 9; ++k)
			EXPECT_NE(text(k), "") << k;
		const std::string time = text(first + 2);
		EXPECT_EQ(std::count(time.begin(), time.end(), '|'), 11) << first + 2;
	}
	EXPECT_NE(text(1866), "");
	EXPECT_NE(text(1867), "");
	// A refused move leaves its text's line in the game window (no room,
	// too heavy), and the hint shows that line; the Avatar's bar labels
	// every one of the 72 spells on lines of their own.
	EXPECT_EQ(text(5162), "There is no room for that.");
	EXPECT_EQ(text(5163), "That is too heavy.");
	for (uint32_t k = 6144; k < 6144 + 72; ++k)
		EXPECT_EQ(text(k).rfind("Circle ", 0), 0u) << k << ": " << text(k);
}

std::vector<std::unique_ptr<Shape_frame>> glyphs_of(uint32_t set, uint32_t font) {
	U7DataFile<Flex> flex(File_spec(engine_texts_built("orvan.flx")));
	auto fonts = built_archives::nested(flex, set, "orvan.flx");
	return built_archives::read_shape(*fonts->get_data_source(), fonts->get_entry_location(font));
}

bool same_picture(const Shape_frame& a, const Shape_frame& b) {
	return a.get_width() == b.get_width() && a.get_size() == b.get_size() &&
	       std::equal(a.get_data(), a.get_data() + a.get_size(), b.get_data());
}

TEST(Engine_font_map, MapsEveryLetterTheTextsUseOntoDrawnGlyphs) {
	Text_msg_file map_file = parse(entry_text("orvan.flx", 32), "font map");
	ASSERT_NE(map_file.section("builtin"), nullptr);
	ASSERT_NE(map_file.section("original"), nullptr);
	Font_map map;
	for (const auto& line : map_file.section("builtin")->entries())
		map.add_builtin_line(line.text);
	for (const auto& line : map_file.section("original")->entries())
		map.add_original_line(line.text);

	// Every two-byte character of the message files is mapped both ways.
	std::set<std::string> used;
	for (const auto& m : message_entries) {
		const std::string text = entry_text("orvan.flx", m.entry);
		for (std::size_t i = 0; i + 1 < text.size(); ++i)
			if ((static_cast<unsigned char>(text[i]) & 0xE0) == 0xC0)
				used.insert(text.substr(i, 2));
	}
	EXPECT_FALSE(used.empty());
	for (const auto& ch : used) {
		std::string builtin = ch, original = ch;
		map.map_text(builtin, true);
		map.map_text(original, false);
		EXPECT_EQ(builtin.size(), 1u) << ch;
		EXPECT_NE(original, ch) << ch;
		for (unsigned char c : original)
			EXPECT_LT(c, 0x80) << ch << ": the game's fonts have no accented letters";
	}

	// Each code the builtin map gives is a glyph of its own in both sets, not
	// the stand-in that codes without a picture show.
	for (uint32_t set : {29u, 30u}) {
		auto glyphs = glyphs_of(set, 0);
		for (const auto& line : map_file.section("builtin")->entries()) {
			std::string ch;
			for (std::size_t i = 0; i + 1 < line.text.size() && line.text[i] != '/'; i += 2)
				ch += static_cast<char>(std::stoi(std::string(line.text.substr(i, 2)), nullptr, 16));
			map.map_text(ch, true);
			ASSERT_EQ(ch.size(), 1u) << line.text;
			EXPECT_FALSE(same_picture(*glyphs[static_cast<unsigned char>(ch[0])], *glyphs['?']))
			    << "set " << set << " code " << int(static_cast<unsigned char>(ch[0]));
		}
	}
}

struct Table_case {
	const char* archive;
	uint32_t entry;
	const char* name;
	int version; // 0: the file has none
	std::vector<const char*> sections;
};

const Table_case table_cases[] = {
    {"orvan_bg.flx", 5, "bodies", 2, {"bodyshapes", "bodylist"}},
    {"orvan_bg.flx", 6, "paperdol_info", 3, {"characters", "items"}},
    {"orvan_bg.flx", 7, "shape_info", 6, {"explosions", "animation", "frame_powers", "on_hit_usecode"}},
    {"orvan_bg.flx", 8, "shape_files", 0, {"paperdoll_source", "gump_imports", "blue_shapes", "multiracial_imports"}},
    {"orvan_bg.flx",
     9,
     "avatar_data",
     2,
     {"defaultshape", "baseracesex", "multiracial_table", "unselectable_races_table", "petra_face_table",
      "usecode_info"}},
    {"orvan_bg.flx", 16, "gump_info", 0, {"container_area", "shortcutbar_icon", "shortcutbar_action"}},
    {"orvan_si.flx", 2, "bodies", 2, {"bodyshapes", "bodylist"}},
    {"orvan_si.flx", 3, "paperdol_info", 3, {"characters", "items"}},
    {"orvan_si.flx", 4, "shape_info", 6, {"explosions", "animation", "frame_powers", "on_hit_usecode"}},
    {"orvan_si.flx", 5, "shape_files", 0, {"paperdoll_source", "gump_imports", "blue_shapes", "multiracial_imports"}},
    {"orvan_si.flx", 6, "avatar_data", 2, {"defaultshape", "baseracesex", "multiracial_table"}},
    {"orvan_si.flx", 20, "gump_info", 0, {"container_area", "shortcutbar_icon", "shortcutbar_action"}},
};

TEST(Engine_tables, ParseWithTheirSectionsAndVersions) {
	for (const auto& c : table_cases) {
		const std::string what = std::string(c.archive) + " " + c.name;
		Text_msg_file file = parse(entry_text(c.archive, c.entry), what);
		for (const char* s : c.sections)
			EXPECT_NE(file.section(s), nullptr) << what << " lacks " << s;
		if (c.version != 0) {
			EXPECT_EQ(file.get_version(), c.version) << what;
		}
	}
	// The shape_info reader's 26 sections, all present.
	Text_msg_file info = parse(entry_text("orvan_si.flx", 4), "shape_info");
	EXPECT_EQ(info.sections().size(), 27u); // and "version"
	// Serpent Isle's paperdolls are the game's own: a missing paperdol.vga
	// must stop the game, which "static" asks for.
	Text_msg_file si_files = parse(entry_text("orvan_si.flx", 5), "SI shape_files");
	ASSERT_NE(si_files.section("paperdoll_source"), nullptr);
	ASSERT_EQ(si_files.section("paperdoll_source")->entries().size(), 1u);
	EXPECT_EQ(si_files.section("paperdoll_source")->entries()[0].text, "static");
}

TEST(Engine_tables, ShortcutBarActionsNameKeyActionsOrItems) {
	for (auto [archive, entry] : {std::pair{"orvan_bg.flx", 16u}, std::pair{"orvan_si.flx", 20u}}) {
		Text_msg_file file = parse(entry_text(archive, entry), "gump_info");
		const Text_msg_list* icons = file.section("shortcutbar_icon");
		const Text_msg_list* actions = file.section("shortcutbar_action");
		ASSERT_TRUE(icons && actions);
		EXPECT_EQ(icons->entries().size(), 10u) << "the bar shows ten slots";
		std::set<int> icon_ids, action_ids;
		for (const auto& l : icons->entries())
			icon_ids.insert(std::stoi(std::string(l.text)));
		for (const auto& l : actions->entries())
			action_ids.insert(std::stoi(std::string(l.text)));
		EXPECT_EQ(icon_ids, action_ids) << archive;
		// The controller ring draws these ids as its map, spellbook, keys, notebook and food.
		for (int id : {2, 3, 5, 6, 8})
			EXPECT_TRUE(icon_ids.count(id)) << archive << " id " << id;
	}
}

// The numbers of a "shortcutbar_icon" row: id/variant/file/shape/frame/active frame/...
std::vector<int> row_numbers(std::string_view text) {
	std::vector<int> numbers;
	std::string field;
	std::istringstream in{std::string(text)};
	while (std::getline(in, field, '/'))
		numbers.push_back(std::stoi(field));
	return numbers;
}

TEST(Engine_tables, ShortcutBarIconsNameDrawnIconsThatFitTheirSlots) {
	U7DataFile<Flex> engine(File_spec(engine_texts_built("orvan.flx")));
	auto icons = built_archives::nested(engine, 31, "orvan.flx");
	for (auto [archive, entry] : {std::pair{"orvan_bg.flx", 16u}, std::pair{"orvan_si.flx", 20u}}) {
		Text_msg_file file = parse(entry_text(archive, entry), "gump_info");
		const Text_msg_list* rows = file.section("shortcutbar_icon");
		ASSERT_NE(rows, nullptr) << archive;
		const std::size_t slots = rows->entries().size();
		ASSERT_GT(slots, 0u) << archive;
		for (const auto& row : rows->entries()) {
			const std::vector<int> f = row_numbers(row.text);
			ASSERT_GE(f.size(), 6u) << archive << ": " << row.text;
			const int file_code = f[2], shape = f[3], frame = f[4], active = f[5];
			// Codes 1-3 are the game's own shape files; any other is the engine's icons.
			if (file_code >= 1 && file_code <= 3)
				continue;
			ASSERT_GE(shape, 0) << archive << ": " << row.text;
			ASSERT_LT(static_cast<uint32_t>(shape), icons->entry_count()) << archive << ": " << row.text;
			auto frames = built_archives::read_shape(*icons->get_data_source(),
			                                         icons->get_entry_location(static_cast<uint32_t>(shape)));
			EXPECT_LT(frame, static_cast<int>(frames.size())) << archive << ": " << row.text;
			EXPECT_LT(active, static_cast<int>(frames.size())) << archive << ": " << row.text;
			// The bar's slots are 25 pixels high and share its 320 pixels.
			for (const auto& g : frames) {
				EXPECT_LE(g->get_height(), 25) << archive << ": " << row.text;
				EXPECT_LE(g->get_width(), static_cast<int>(320 / slots)) << archive << ": " << row.text;
			}
		}
	}
}

TEST(Engine_tables, NoteAndFlagNameFilesHoldOnlyGlobalLines) {
	for (auto [archive, entry] : {std::pair{"orvan_bg.flx", 12u}, std::pair{"orvan_bg.flx", 17u},
	                              std::pair{"orvan_si.flx", 9u}, std::pair{"orvan_si.flx", 21u}}) {
		Text_msg_file file = parse(entry_text(archive, entry), archive);
		EXPECT_TRUE(file.sections().empty()) << archive << " " << entry;
	}
}

} // namespace

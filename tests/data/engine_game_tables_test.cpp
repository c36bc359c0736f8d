// The per-game tables of orvan_bg.flx and orvan_si.flx as this build ships
// them, read for each game by the engine's own readers over a small static
// folder (a world shape file and tfa.dat, nothing else): the shape
// information with its container table, gump and shortcut-bar tables, the
// shape file lists and the Avatar tables.
#include "built_archives.h"
#include "files/data_source.h"
#include "files/path_aliases.h"
#include "files/text_msg_file.h"
#include "gamemgr/game.h"
#include "shapes/miscinf.h"
#include "shapes/shapeinf/data_files.h"
#include "shapes/shapeinf/data_readers.h"
#include "shapes/shapeinf/gump_info.h"
#include "shapes/shapeinf/shortcutbar_info.h"
#include "shapes/shapes_vga_file.h"
#include "support/game_data_fixtures.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using test_support::Bytes;

// Where each game keeps its tables in its engine archive.
struct Game_tables {
	int game;
	const char* archive;
	uint32_t bodies, paperdol_info, shape_info, shape_files, avatar_data, container, gump_info;
};

void PrintTo(const Game_tables& g, std::ostream* out) {
	*out << g.archive;
}

constexpr Game_tables game_tables[] = {
    {BLACK_GATE, "orvan_bg.flx", 5, 6, 7, 8, 9, 11, 16},
    {SERPENT_ISLE, "orvan_si.flx", 2, 3, 4, 5, 6, 8, 20},
};

// tfa.dat gives both games 1024 world shapes; Black Gate adds the engine's own
// from entry 18 of its archive.
constexpr int game_world_shapes = 1024;
// The other shape files (gumps, faces, paperdolls, sprites) have no count the
// engine knows ahead; no shape file holds more than 2048 shapes.
constexpr int shape_file_limit = 2048;

Bytes entry_of(const char* archive, uint32_t entry) {
	U7DataFile<Flex> flex(File_spec(built_archives::path(archive)));
	return built_archives::entry_bytes(flex, entry);
}

Text_msg_file text_of(const char* archive, uint32_t entry) {
	Bytes bytes = entry_of(archive, entry);
	auto data = std::make_unique<uint8_t[]>(bytes.size());
	std::copy(bytes.begin(), bytes.end(), data.get());
	IBufferDataSource source(std::move(data), bytes.size());
	return Text_msg_file::read(source, false);
}

// The entries of a section that a reader is handed (empty lines are skipped).
std::vector<std::string_view> rows_of(const Text_msg_file& text, std::string_view section) {
	std::vector<std::string_view> rows;
	if (const Text_msg_list* list = text.section(section)) {
		for (const Text_msg_line& line : list->entries()) {
			if (!line.text.empty()) {
				rows.push_back(line.text);
			}
		}
	}
	return rows;
}

std::vector<std::string_view> fields_of(std::string_view row) {
	std::vector<std::string_view> fields;
	size_t start = 0;
	while (true) {
		const size_t slash = row.find('/', start);
		fields.push_back(row.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
		if (slash == std::string_view::npos) {
			return fields;
		}
		start = slash + 1;
	}
}

// A field as a number: optionally signed, decimal or "0x" hexadecimal.
std::optional<long> number_of(std::string_view field) {
	while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) {
		field.remove_prefix(1);
	}
	const bool negative = !field.empty() && field.front() == '-';
	if (negative) {
		field.remove_prefix(1);
	}
	int base = 10;
	if (field.size() > 2 && field[0] == '0' && (field[1] == 'x' || field[1] == 'X')) {
		base = 16;
		field.remove_prefix(2);
	}
	long value = 0;
	size_t digits = 0;
	for (char c : field) {
		const int d = c >= '0' && c <= '9' ? c - '0' : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
		if (d < 0) {
			break;
		}
		value = value * base + d;
		++digits;
	}
	if (digits == 0) {
		return std::nullopt;
	}
	return negative ? -value : value;
}

class Engine_game_tables : public ::testing::TestWithParam<Game_tables> {
protected:
	void SetUp() override {
		const Game_tables& g = GetParam();
		folders = std::make_unique<test_support::Game_folders>(g.game);
		Path_aliases::set_alias("<DATA>", Engine_data::built_data_dir);
		folders->write_static("shapes.vga", test_support::one_frame_shapes(game_world_shapes));
		folders->write_static("tfa.dat",
		                      test_support::tfa_table(std::vector<test_support::Tfa_record>(game_world_shapes, {0, 0, 0}),
		                                              Bytes(512, 0)));
		::testing::internal::CaptureStderr();
		shapes.open_shapes(g.game == BLACK_GATE);
		shapes.read_info(g.game, false);
		Misc_shape_tables::load_avatar_data();
		complaints = ::testing::internal::GetCapturedStderr();
	}

	Text_msg_file table(uint32_t entry) const { return text_of(GetParam().archive, entry); }

	std::unique_ptr<test_support::Game_folders> folders;
	Shapes_vga_file shapes;
	std::string complaints;
};

TEST_P(Engine_game_tables, ReadWithoutAWord) {
	// Every reader took its file as it stands: no parse error, no missing or
	// bad version, no moved monster flag, no snap-zone trace.
	EXPECT_EQ(complaints, "");
	EXPECT_TRUE(shapes.is_info_read());
	EXPECT_TRUE(Gump_info::tables_loaded());
}

TEST_P(Engine_game_tables, EachFileHasTheVersionOfTheLayoutItsRowsUse) {
	const Game_tables& g = GetParam();
	// Animation rows need 5 and frame qualities 6; version-2 bodies are keyed
	// by shape, not by line; version-3 paperdolls leave the container gump to
	// the container table; version-2 skins carry their copy flag.
	const struct {
		uint32_t entry;
		int version;
	} files[] = {{g.shape_info, 6}, {g.bodies, 2},      {g.paperdol_info, 3},
	             {g.avatar_data, 2}, {g.shape_files, 1}, {g.gump_info, 1}};
	for (const auto& f : files) {
		SCOPED_TRACE(f.entry);
		::testing::internal::CaptureStderr();
		const auto version = table(f.entry).get_version();
		EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
		EXPECT_EQ(version, f.version);
	}
}

TEST_P(Engine_game_tables, EverySectionIsOneItsReaderReads) {
	const Game_tables& g = GetParam();
	// A misspelt section name is never read: its rows would vanish silently.
	auto names_of = [](void (*make)(Shape_info_map&, int, Data_readers&, Data_sections&)) {
		Shape_info_map info;
		Data_readers readers;
		Data_sections sections;
		make(info, 1, readers, sections);
		return std::set<std::string>(sections.begin(), sections.end());
	};
	const struct {
		uint32_t entry;
		std::set<std::string> sections;
	} files[] = {
	    {g.shape_info, names_of(make_shape_info_readers)},
	    {g.bodies, names_of(make_bodies_readers)},
	    {g.paperdol_info, names_of(make_paperdoll_readers)},
	    {g.shape_files, {"paperdoll_source", "gump_imports", "blue_shapes", "multiracial_imports"}},
	    {g.avatar_data,
	     {"defaultshape", "baseracesex", "multiracial_table", "unselectable_races_table", "petra_face_table",
	      "usecode_info"}},
	    {g.gump_info,
	     {"container_area", "checkmark_pos", "special", "snap_zones", "dynamic_buttons", "dynamic_texts",
	      "dynamic_shapes", "dynamic_sliders", "gump_name", "shortcutbar_icon", "shortcutbar_action"}},
	};
	for (const auto& f : files) {
		const Text_msg_file text = table(f.entry);
		for (const auto& [name, list] : text.sections()) {
			EXPECT_TRUE(name == "version" || f.sections.count(name)) << "entry " << f.entry << ": " << name;
		}
	}
}

TEST_P(Engine_game_tables, EveryRowNamesAShapeInsideItsFile) {
	const Game_tables& g = GetParam();
	const int world = shapes.get_num_shapes();
	ASSERT_GE(world, game_world_shapes);
	if (g.game == BLACK_GATE) {
		EXPECT_GT(world, 1100) << "the keyring of entry 18 is a world shape";
	}
	U7DataFile<Flex> engine(File_spec(built_archives::path("orvan.flx")));
	const int icons = static_cast<int>(built_archives::nested(engine, 31, "orvan.flx")->entry_count());

	enum Allow { plain = 0, any = 1, removal = 2, name = 4 };
	struct Shape_field {
		uint32_t entry;
		const char* section; // null: every section of the file
		size_t field;        // 0 is the key
		int limit;
		int allow;
	};
	const Shape_field shape_fields[] = {
	    {g.shape_info, nullptr, 0, world, plain},
	    {g.shape_info, "content_rules", 1, world, any},
	    {g.shape_info, "explosions", 1, shape_file_limit, removal},
	    {g.bodies, nullptr, 0, world, plain},
	    {g.bodies, "bodylist", 1, world, removal},
	    {g.paperdol_info, "characters", 0, world, name},
	    {g.paperdol_info, "characters", 3, shape_file_limit, plain},
	    {g.paperdol_info, "characters", 5, shape_file_limit, plain},
	    {g.paperdol_info, "characters", 8, shape_file_limit, plain},
	    {g.paperdol_info, "items", 0, world, plain},
	    {g.paperdol_info, "items", 6, shape_file_limit, plain},
	    {g.avatar_data, "defaultshape", 1, world, plain},
	    {g.avatar_data, "multiracial_table", 2, world, name},
	    {g.avatar_data, "multiracial_table", 3, world, name},
	    {g.avatar_data, "multiracial_table", 4, shape_file_limit, plain},
	    {g.avatar_data, "multiracial_table", 6, shape_file_limit, plain},
	    {g.avatar_data, "petra_face_table", 0, shape_file_limit, plain},
	    {g.avatar_data, "petra_face_table", 1, shape_file_limit, plain},
	    {g.shape_files, "gump_imports", 0, shape_file_limit, plain},
	    {g.shape_files, "gump_imports", 1, shape_file_limit, name},
	    {g.shape_files, "blue_shapes", 1, shape_file_limit, name},
	    {g.shape_files, "multiracial_imports", 0, game_world_shapes, plain},
	    {g.shape_files, "multiracial_imports", 1, world, name},
	    {g.gump_info, "container_area", 0, shape_file_limit, plain},
	    {g.gump_info, "checkmark_pos", 0, shape_file_limit, plain},
	    {g.gump_info, "checkmark_pos", 3, shape_file_limit, plain},
	    {g.gump_info, "special", 0, shape_file_limit, plain},
	    {g.gump_info, "snap_zones", 0, shape_file_limit, plain},
	    {g.gump_info, "dynamic_buttons", 0, shape_file_limit, plain},
	    {g.gump_info, "dynamic_buttons", 1, shape_file_limit, plain},
	    {g.gump_info, "dynamic_texts", 0, shape_file_limit, plain},
	    {g.gump_info, "dynamic_shapes", 0, shape_file_limit, plain},
	    {g.gump_info, "dynamic_sliders", 0, shape_file_limit, plain},
	    {g.gump_info, "gump_name", 0, shape_file_limit, plain},
	};
	auto check = [](std::string_view row, std::string_view field, int limit, int allow, const std::string& where) {
		if ((allow & name) && !field.empty() && field.front() == '%') {
			return;
		}
		const auto n = number_of(field);
		ASSERT_TRUE(n.has_value()) << where << ": " << row;
		if ((allow & any) && *n < 0) {
			return;
		}
		if ((allow & removal) && *n == -255) {
			return;
		}
		EXPECT_GE(*n, 0) << where << ": " << row;
		EXPECT_LT(*n, limit) << where << ": " << row;
	};
	for (const Shape_field& f : shape_fields) {
		const Text_msg_file text = table(f.entry);
		for (const auto& [section, list] : text.sections()) {
			if (section == "version" || (f.section != nullptr && section != f.section)) {
				continue;
			}
			for (std::string_view row : rows_of(text, section)) {
				const auto fields = fields_of(row);
				if (f.field < fields.size()) {
					check(row, fields[f.field], f.limit, f.allow,
					      "entry " + std::to_string(f.entry) + " " + section + " field " + std::to_string(f.field));
				}
			}
		}
	}

	// A shortcut-bar icon names a shape of the file its file code picks: 1 the
	// world shapes, 2 gumps, 3 paperdolls, anything else the icon archive.
	auto file_limit = [&](long code) { return code == 1 ? world : code == 2 || code == 3 ? shape_file_limit : icons; };
	const Text_msg_file gumps = table(g.gump_info);
	for (std::string_view row : rows_of(gumps, "shortcutbar_icon")) {
		const auto fields = fields_of(row);
		ASSERT_GE(fields.size(), 4u) << row;
		check(row, fields[3], file_limit(number_of(fields[2]).value_or(0)), plain, "icon");
		if (fields.size() >= 9 && number_of(fields[7]).value_or(-1) != -1) {
			check(row, fields[8], file_limit(*number_of(fields[7])), plain, "icon fallback");
		}
	}

	// The container table: a world shape and the gump it opens.
	const Bytes containers = entry_of(g.archive, g.container);
	for (size_t at = 2; at + 6 <= containers.size(); at += 6) {
		EXPECT_LT(containers[at] | containers[at + 1] << 8, world) << "container record at " << at;
		EXPECT_LT(containers[at + 2] | containers[at + 3] << 8, shape_file_limit) << "container record at " << at;
	}
}

TEST_P(Engine_game_tables, ContainerTableIsAVersionTwoTableOfWholeRecords) {
	const Game_tables& g = GetParam();
	const Bytes bytes = entry_of(g.archive, g.container);
	ASSERT_GE(bytes.size(), 2u);
	EXPECT_EQ(bytes[0], 2) << "the gump font comes only with version 2";
	const size_t count = bytes[1];
	ASSERT_LT(count, 255u) << "a longer table needs the 16-bit count";
	EXPECT_EQ(bytes.size(), 2 + 6 * count) << "records of shape, gump and font, and nothing after them";
	// What the reader made of it: every record gave its shape a gump.
	for (size_t at = 2; at + 6 <= bytes.size(); at += 6) {
		const int shape = bytes[at] | bytes[at + 1] << 8;
		EXPECT_EQ(shapes.get_info(shape).get_gump_shape(), bytes[at + 2] | bytes[at + 3] << 8) << shape;
	}
}

TEST_P(Engine_game_tables, ShapeFileListsTakeEveryLine) {
	const Game_tables& g = GetParam();
	const Text_msg_file text = table(g.shape_files);
	const Shape_file_lists& lists = Misc_shape_tables::get_paperdoll_sources();
	// An import of a source shape imported already, or a "%name" no import
	// gave, is dropped without a word.
	EXPECT_EQ(lists.gump_imports.size(), rows_of(text, "gump_imports").size());
	EXPECT_EQ(lists.skin_imports.size(), rows_of(text, "multiracial_imports").size());
	EXPECT_EQ(lists.blue_shapes.size(), rows_of(text, "blue_shapes").size());
	// The patch file of the paperdolls is always the last source; Serpent Isle
	// names its own, without which the game cannot start.
	ASSERT_FALSE(lists.paperdoll_sources.empty());
	EXPECT_EQ(lists.paperdoll_sources.back().name, "<PATCH>/paperdol.vga");
	if (g.game == SERPENT_ISLE) {
		ASSERT_EQ(lists.paperdoll_sources.size(), 2u);
		EXPECT_EQ(lists.paperdoll_sources.front().name, "<STATIC>/paperdol.vga");
	}
}

TEST_P(Engine_game_tables, GumpTablesHoldTogether) {
	const Game_tables& g = GetParam();
	const Text_msg_file text = table(g.gump_info);
	// A checkmark shape is marked as one, and a gump given widgets or zones
	// has the object area that makes it a data-driven gump.
	for (const char* section : {"checkmark_pos", "container_area", "snap_zones", "dynamic_buttons", "dynamic_texts",
	                            "dynamic_shapes", "dynamic_sliders"}) {
		for (std::string_view row : rows_of(text, section)) {
			const auto fields = fields_of(row);
			const auto gump = Gump_info::find(static_cast<int>(number_of(fields[0]).value_or(-1)));
			ASSERT_NE(gump, nullptr) << section << ": " << row;
			if (std::string_view(section) == "checkmark_pos" && gump->checkmark_shape > 0) {
				const auto mark = Gump_info::find(gump->checkmark_shape);
				ASSERT_NE(mark, nullptr) << row;
				EXPECT_TRUE(mark->used_as_checkmark) << row;
			}
			if (std::string_view(section) != "checkmark_pos" && std::string_view(section) != "container_area") {
				EXPECT_TRUE(gump->is_dynamic()) << section << ": " << row;
			}
		}
	}
	// The bar makes at most ten slots, each with a picture and an action.
	std::set<int> icon_ids, action_ids;
	for (const auto& [id, icon] : get_shortcutbar_icon_table()) {
		icon_ids.insert(id);
		EXPECT_TRUE(icon->variants[0].present) << "icon " << id;
	}
	for (std::string_view row : rows_of(text, "shortcutbar_action")) {
		const int id = static_cast<int>(number_of(fields_of(row)[0]).value_or(-1));
		action_ids.insert(id);
		const auto action = Shortcutbar_action_entry::find(id);
		ASSERT_NE(action, nullptr) << row;
		EXPECT_FALSE(action->action.empty()) << row;
	}
	EXPECT_LE(icon_ids.size(), 10u);
	EXPECT_EQ(icon_ids, action_ids);
	EXPECT_EQ(icon_ids.size(), rows_of(text, "shortcutbar_icon").size());
}

TEST_P(Engine_game_tables, BaseAvatarHasItsSkinForBothSexes) {
	const Game_tables& g = GetParam();
	const Text_msg_file text = table(g.avatar_data);
	ASSERT_EQ(rows_of(text, "baseracesex").size(), 1u);
	const Base_avatar_info& base = Misc_shape_tables::get_base_avatar_info();
	EXPECT_TRUE(Misc_shape_tables::is_skin_selectable(base.skin));
	for (bool female : {false, true}) {
		SCOPED_TRACE(female ? "female" : "male");
		// Any skin of either sex falls back on this record, with or without
		// the Serpent Isle bodies, so its bodies are never borrowed ones.
		const Skin_data* skin = Misc_shape_tables::find_skin(base.skin, female);
		ASSERT_NE(skin, nullptr);
		EXPECT_FALSE(IsSkinImported(skin->shape_num));
		EXPECT_FALSE(IsSkinImported(skin->naked_shape));
		// Its body is the default Avatar body of that sex, whose shape
		// information it therefore need not copy.
		EXPECT_EQ(skin->shape_num, female ? Misc_shape_tables::default_alt_avatar_shape()
		                                  : Misc_shape_tables::default_avatar_shape());
		EXPECT_FALSE(skin->copy_info);
		for (bool sishapes : {false, true}) {
			EXPECT_EQ(Misc_shape_tables::get_skin_info(base.skin, female, sishapes), skin);
			EXPECT_EQ(Misc_shape_tables::get_skin_info(Misc_shape_tables::get_highest_skin() + 1, female, sishapes),
			          skin);
			// Character creation steps from here and always finds a skin.
			EXPECT_NE(Misc_shape_tables::get_next_skin(base.skin, female, sishapes, true, false, true), nullptr);
			EXPECT_NE(Misc_shape_tables::get_next_skin(base.skin, female, sishapes, true, true, true), nullptr);
		}
	}
	// No line of the Avatar tables is dropped.
	EXPECT_EQ(Misc_shape_tables::get_skin_table().size(), rows_of(text, "multiracial_table").size());
	for (std::string_view row : rows_of(text, "usecode_info")) {
		EXPECT_NE(Misc_shape_tables::find_usecode_info(static_cast<int>(number_of(fields_of(row)[0]).value_or(-1))),
		          nullptr)
		    << row;
	}
}

// The rows the engine's own rules name, with the values they state.
TEST_P(Engine_game_tables, StatedRowsReadBack) {
	const struct {
		const char* what;
		std::function<bool()> holds;
	} rows[] = {
	    {"shape 400, the body a creature without a body record leaves, is a body shape",
	     [&] { return shapes.get_info(400).has_shape_flag(Shape_info::is_body); }},
	    {"shape 268, the mirror whose reflection the mirror rules place apart, is a mirror",
	     [&] { return shapes.get_info(268).has_shape_flag(Shape_info::mirror); }},
	    {"shape 895, the field a fire-field effect places, is a fire field",
	     [&] { return shapes.get_info(895).get_field_type() == 0; }},
	    {"the controller ring's food, map, notebook, keys and spellbook icons exist",
	     [&] {
		     for (int id : {8, 2, 6, 5, 3}) {
			     const auto icon = Shortcutbar_icon_info::find(id);
			     if (icon == nullptr || !icon->variants[0].present) {
				     return false;
			     }
		     }
		     return true;
	     }},
	    // No default Avatar body is given: both answers fall back to 0.
	    {"no default Avatar body is listed",
	     [&] {
		     return Misc_shape_tables::get_default_shape_entry(false) == nullptr &&
		            Misc_shape_tables::get_default_shape_entry(true) == nullptr &&
		            Misc_shape_tables::default_avatar_shape() == 0 && Misc_shape_tables::default_alt_avatar_shape() == 0;
	     }},
	    {"a new Avatar is male, of skin 0",
	     [&] {
		     const Base_avatar_info& base = Misc_shape_tables::get_base_avatar_info();
		     return base.skin == 0 && !base.is_female;
	     }},
	};
	for (const auto& row : rows) {
		EXPECT_TRUE(row.holds()) << row.what;
	}
}

INSTANTIATE_TEST_SUITE_P(BothGames, Engine_game_tables, ::testing::ValuesIn(game_tables),
                         [](const ::testing::TestParamInfo<Game_tables>& info) {
	                         return info.param.game == BLACK_GATE ? std::string("BlackGate")
	                                                              : std::string("SerpentIsle");
                         });

} // namespace

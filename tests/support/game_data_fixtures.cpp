/*
 * Sets up a whole synthetic game for a test: temporary folders behind the path aliases, a front
 * end as the running game, and data files put together byte by byte. A Game_folders object comes
 * first, because it redirects the global state and owns the folder that the write methods fill.
 * The table builders only return bytes; write_synthetic_game derives contents from shape numbers,
 * passes them through those builders and stores the results in the static and patch folders or the
 * engine archive.
 */
#include "support/game_data_fixtures.h"

#include "files/archive_registry.h"
#include "files/path_aliases.h"
#include "gamemgr/game.h"
#include "gamemgr/game_tables.h"
#include "shapes/miscinf.h"
#include "shapes/shapeinf/gump_info.h"
#include "support/archive_fixtures.h"
#include "support/shape_data_fixtures.h"
#include "support/shape_fixtures.h"

#include <algorithm>

namespace test_support {
namespace {
// The game's built-in tables without its title and intro shapes, which few
// tests write.
class Folder_front_end : public Game {
public:
	explicit Folder_front_end(int game) : game_(game) {
		// With NO_GAME nothing is added, so such a front end starts with empty tables.
		if (game != NO_GAME) {
			add_builtin_shapes(*this, game);
			add_builtin_resources(*this, game);
		}
	}
	int get_start_tile_x() const override { return game_ == BLACK_GATE ? 1024 : 400; }
	int get_start_tile_y() const override { return game_ == BLACK_GATE ? 2176 : 2480; }
	std::vector<int> get_end_text_ids() const override { return {}; }

private:
	int game_;
};

} // namespace

std::unique_ptr<Game> builtin_front_end(int game) {
	// Without title shapes, as a game being edited may be.
	const bool editing = game_is_editing;
	// The flag is global, so it is raised just for the construction and the caller's value is put
	// back.
	game_is_editing = true;
	auto made = std::make_unique<Folder_front_end>(game);
	game_is_editing = editing;
	return made;
}

namespace {
// Without this, archives and shape tables loaded from one test's folders could still answer in the
// next test.
void forget_global_state() {
	U7file_registry::clear();
	Misc_shape_tables::reset();
	Gump_info::clear_tables();
}
} // namespace

Game_folders::Game_folders(int game, bool editing) {
	forget_global_state();
	Path_aliases::set_alias("<STATIC>", dir_.str() + "/static");
	Path_aliases::set_alias("<PATCH>", dir_.str() + "/patch");
	Path_aliases::set_alias("<DATA>", dir_.str() + "/data");
	Path_aliases::remove_alias("<BUNDLE>");
	game_type = static_cast<Orvan_Game>(game);
	saved_game_ = current_game;
	front_end_ = builtin_front_end(game);
	current_game = front_end_.get();
	game_is_editing = editing;
}

// Only current_game gets its earlier value back. The aliases are removed, and the game type and
// editing flag go to fixed values, so two of these objects must not overlap.
Game_folders::~Game_folders() {
	front_end_.reset();
	current_game = saved_game_;
	forget_global_state();
	for (const char* alias : {"<STATIC>", "<PATCH>", "<DATA>", "<BUNDLE>"}) {
		Path_aliases::remove_alias(alias);
	}
	game_type = NO_GAME;
	game_is_editing = false;
}

void Game_folders::write_static(const std::string& name, const Bytes& bytes) const {
	dir_.write("static/" + name, bytes);
}

void Game_folders::write_static(const std::string& name, const std::string& text) const {
	dir_.write("static/" + name, text);
}

void Game_folders::write_patch(const std::string& name, const Bytes& bytes) const {
	dir_.write("patch/" + name, bytes);
}

void Game_folders::write_patch(const std::string& name, const std::string& text) const {
	dir_.write("patch/" + name, text);
}

void Game_folders::write_engine_archive(int game, const std::map<int, Bytes>& entries) const {
	// The map is sorted, so its last key is the highest entry number: entries 5 and 16 alone make
	// 17 slots, the other 15 of them empty.
	const int count = entries.empty() ? 0 : entries.rbegin()->first + 1;
	std::vector<Bytes> all(static_cast<size_t>(count));
	for (const auto& [number, bytes] : entries) {
		all[static_cast<size_t>(number)] = bytes;
	}
	dir_.write(std::string("data/") + (game == 1 ? "orvan_bg.flx" : "orvan_si.flx"), flex_file(all, "engine data"));
}

Bytes tfa_table(const std::vector<Tfa_record>& records, const Bytes& nibbles) {
	Bytes out;
	for (const Tfa_record& rec : records) {
		out.insert(out.end(), rec.begin(), rec.end());
	}
	if (!nibbles.empty()) {
		// The nibbles begin at byte 3072, which is 1024 records of three bytes. The maximum keeps
		// a longer table from being cut: 1100 records fill 3300 bytes and the nibbles follow
		// there.
		out.resize(std::max<size_t>(out.size(), 3072), 0);
		out.insert(out.end(), nibbles.begin(), nibbles.end());
	}
	return out;
}

Bytes wihh_table(int shapes, const std::map<int, Wihh_shape>& entries) {
	Bytes offsets;
	Bytes data;
	// The data begins behind the offsets: 1000 shapes need 2000 bytes, so it starts at 2048, while
	// 1500 shapes move it to 3000.
	const size_t data_start = std::max<size_t>(2048, 2 * static_cast<size_t>(shapes));
	for (int shape = 0; shape < shapes; ++shape) {
		const auto it = entries.find(shape);
		if (it == entries.end()) {
			put_u16_le(offsets, 0);
			continue;
		}
		if (it->second.explicit_offset >= 0) {
			put_u16_le(offsets, static_cast<uint32_t>(it->second.explicit_offset));
			continue;
		}
		// A block takes 64 bytes, so with the data at 2048 the first shape that has pairs gets
		// offset 2048 and the second 2112. Offsets must stay below 65536, which allows 992 blocks
		// from there.
		put_u16_le(offsets, static_cast<uint32_t>(data_start + data.size()));
		for (size_t i = 0; i < 32; ++i) {
			const bool given = i < it->second.pairs.size();
			data.push_back(given ? it->second.pairs[i].first : 255);
			data.push_back(given ? it->second.pairs[i].second : 255);
		}
	}
	// Zeros fill the gap up to data_start; the offsets written above count on the data beginning
	// exactly there.
	offsets.resize(data_start, 0);
	offsets.insert(offsets.end(), data.begin(), data.end());
	return offsets;
}

Bytes equip_table(const std::vector<std::vector<Equip_fixture_element>>& records, int count_override) {
	Bytes out;
	// An override changes the stated count alone, so a test can make the header disagree with the
	// records that follow.
	const int count = count_override >= 0 ? count_override : static_cast<int>(records.size());
	if (count < 255) {
		out.push_back(static_cast<uint8_t>(count));
	} else {
		// The byte 255 marks a wide count: 300 becomes 255, 44, 1.
		out.push_back(255);
		put_u16_le(out, static_cast<uint32_t>(count));
	}
	for (const auto& rec : records) {
		// Short records are filled up with zero elements and those past the tenth are left out, so
		// the record size stays fixed.
		for (size_t i = 0; i < 10; ++i) {
			const Equip_fixture_element elem = i < rec.size() ? rec[i] : Equip_fixture_element{0, 0, 0};
			put_u16_le(out, elem.shape);
			out.push_back(elem.probability);
			out.push_back(elem.quantity);
			out.push_back(0);
			out.push_back(0);
		}
	}
	return out;
}

Bytes one_frame_shapes(int shapes) {
	std::vector<Bytes> entries;
	entries.reserve(static_cast<size_t>(shapes));
	for (int i = 0; i < shapes; ++i) {
		entries.push_back(rle_shape_entry({rle_frame({"12"}, 0, 0, Scanlines::plain)}));
	}
	return shape_archive(entries);
}

std::string synthetic_avatar_data(const std::vector<std::string>& more_skins) {
	Data_file_writer data;
	data.section("defaultshape")
	    .line("0/721/0/0")
	    .line("1/989/0/0")
	    .section("baseracesex")
	    .line("0/0")
	    .section("multiracial_table")
	    .line("0/0/721/1156/1/0/1/1")
	    .line("0/1/989/1157/2/0/2/1");
	// The further lines must come last, while multiracial_table is still the open section.
	for (const std::string& line : more_skins) {
		data.line(line);
	}
	return data.text();
}

// Needs at least one shape, since the patch copy of ready.dat takes the first record, and a count
// that fits 16 bits. The values follow from the shape number, so a test can work out what a reader
// should return for a given shape.
void write_synthetic_game(const Game_folders& folders, int game, int shapes) {
	const uint16_t n = static_cast<uint16_t>(shapes);
	folders.write_static("shapes.vga", one_frame_shapes(shapes));
	Bytes shpdims, wgtvol, occlude, nibbles(512, 0);
	std::vector<Tfa_record> tfa;
	std::map<int, Wihh_shape> wihh;
	for (int s = 0; s < shapes; ++s) {
		// This table has no bytes for shapes below 150, so shape 150 comes first, with 6 and 2.
		if (s >= 150) {
			shpdims.push_back(static_cast<uint8_t>(s & 7));
			shpdims.push_back(static_cast<uint8_t>((s >> 3) & 7));
		}
		wgtvol.push_back(static_cast<uint8_t>(s));
		wgtvol.push_back(static_cast<uint8_t>(s >> 2));
		tfa.push_back({static_cast<uint8_t>(s & 0xE0), static_cast<uint8_t>(s % 14), static_cast<uint8_t>(s & 0x3F)});
		if (s % 4 == 0) {
			wihh[s].pairs = {{static_cast<uint8_t>(s % 60), 3}, {4, 5}};
		}
	}
	for (size_t k = 0; k < nibbles.size(); ++k) {
		nibbles[k] = static_cast<uint8_t>(k % 3 == 0 ? 0x51 : 0);
	}
	// One bit per shape, rounded up to whole bytes and capped at 256 bytes, or 2048 shapes: 150
	// shapes take 19 bytes. The value 0x11 sets bits 0 and 4 of each byte.
	occlude.assign(static_cast<size_t>(std::min(256, (shapes + 7) / 8)), 0x11);
	folders.write_static("shpdims.dat", shpdims);
	folders.write_static("wgtvol.dat", wgtvol);
	folders.write_patch("wgtvol.dat", wgtvol);
	folders.write_static("tfa.dat", tfa_table(tfa, nibbles));
	folders.write_static("wihh.dat", wihh_table(std::min(shapes, 2048), wihh));
	folders.write_static("occlude.dat", occlude);
	std::vector<std::vector<Equip_fixture_element>> equip(40, {{150, 50, 1}, {151, 100, 2}});
	folders.write_static("equip.dat", equip_table(equip));

	std::vector<Bytes> armor, weapons, ammo, monsters, ready, containers;
	for (uint16_t s = 0; s < n; ++s) {
		// The remainder sends each shape to exactly one of four tables: shape 8 is armor, 9 a
		// weapon, 10 ammo and 11 a monster.
		switch (s % 4) {
		case 0:
			armor.push_back(binary_record(s, 10, {{2, 3}}));
			break;
		case 1:
			weapons.push_back(binary_record(s, 21, {{4, 7}}));
			break;
		case 2:
			ammo.push_back(binary_record(s, 13, {{4, 2}}));
			break;
		default:
			// Only remainders 3 and 7 of eight reach this branch, so the last byte alternates: 1
			// for shape 3, 0 for shape 7.
			monsters.push_back(binary_record(s, 25, {{2, 40}, {15, static_cast<uint8_t>(s % 8 == 3 ? 1 : 0)}}));
			break;
		}
		// The product is at most 184, so it fits the byte, and its low three bits stay clear.
		ready.push_back(binary_record(s, 9, {{2, static_cast<uint8_t>((s % 24) * 8)}}));
		if (s % 16 == 0) {
			Bytes rec = binary_record(s, 6, {{2, static_cast<uint8_t>(s % 200)}});
			containers.push_back(rec);
		}
	}
	folders.write_static("armor.dat", binary_table(armor));
	folders.write_static("weapons.dat", binary_table(weapons));
	folders.write_static("ammo.dat", binary_table(ammo));
	folders.write_static("monsters.dat", binary_table(monsters));
	folders.write_static("ready.dat", binary_table(ready));
	folders.write_patch("ready.dat", binary_table({ready.front()}));

	Data_file_writer shape_info;
	shape_info.version(6).section("monster_food");
	// The sections step by different strides, so shapes carry different mixes: shape 15 is in
	// monster_food and light_data, shape 21 in monster_food and usecode_events, shape 0 in all of
	// them.
	for (int s = 0; s < shapes; s += 3) {
		shape_info.line(std::to_string(s) + "/" + std::to_string(s % 40));
	}
	shape_info.section("light_data");
	for (int s = 0; s < shapes; s += 5) {
		shape_info.line(std::to_string(s) + "/-1/" + std::to_string(s % 30));
	}
	shape_info.section("usecode_events");
	for (int s = 0; s < shapes; s += 7) {
		shape_info.line(std::to_string(s));
	}
	Data_file_writer bodies;
	bodies.version(2).section("bodyshapes");
	for (int s = 0; s < shapes; s += 11) {
		bodies.line(std::to_string(s));
	}
	Data_file_writer paperdolls;
	paperdolls.version(3).section("items");
	for (int s = 0; s < shapes; s += 9) {
		paperdolls.line(std::to_string(s) + "/-1/0/4/0/0/12/3");
	}
	Data_file_writer gumps;
	gumps.section("container_area");
	for (int g = 0; g < 64; ++g) {
		gumps.line(std::to_string(g) + "/10/20/100/80");
	}
	gumps.section("gump_name");
	for (int g = 0; g < 64; ++g) {
		gumps.line(std::to_string(g) + "/gump " + std::to_string(g));
	}
	gumps.section("shortcutbar_icon");
	for (int id = 0; id < 10; ++id) {
		gumps.line(std::to_string(id) + "/0/1/" + std::to_string(150 + id) + "/0");
	}
	gumps.section("shortcutbar_action");
	for (int id = 0; id < 10; ++id) {
		gumps.line(std::to_string(id) + "/INVENTORY/0");
	}
	const std::string shape_files = Data_file_writer().section("blue_shapes").line("-1/54").text();
	const std::string avatar_data = synthetic_avatar_data();
	if (game == 1 || game == 2) {
		const bool bg = game == 1;
		// The same file sits under a different entry number in the two archives, and the distance
		// is not constant: the bodies are 5 or 2, but the gumps 16 or 20.
		std::map<int, Bytes> entries{
		    {bg ? 5 : 2, bytes_of(bodies.text())},     {bg ? 6 : 3, bytes_of(paperdolls.text())},
		    {bg ? 7 : 4, bytes_of(shape_info.text())}, {bg ? 8 : 5, bytes_of(shape_files)},
		    {bg ? 9 : 6, bytes_of(avatar_data)},       {bg ? 11 : 8, binary_table(containers, 2)},
		    {bg ? 16 : 20, bytes_of(gumps.text())},
		};
		folders.write_engine_archive(game, entries);
	} else {
		folders.write_static("container.dat", binary_table(containers, 2));
		folders.write_static("shape_info.txt", shape_info.text());
		folders.write_static("bodies.txt", bodies.text());
		folders.write_static("paperdol_info.txt", paperdolls.text());
		folders.write_static("gump_info.txt", gumps.text());
		folders.write_static("shape_files.txt", shape_files);
		folders.write_static("avatar_data.txt", avatar_data);
	}
	// The static data calls this one "gump 3", so a reader's result shows whether the patch was
	// applied.
	folders.write_patch("gump_info.txt", Data_file_writer().section("gump_name").line("3/patched three").text());
}
} // namespace test_support

/*
 * Loads the main shape archive and gathers the game data of its shapes from binary tables and text
 * files into one map of records. read_info does the gathering in a fixed order: single-file tables
 * first, then tables read from a base and a patch file, then the text files, and last the passes
 * that fill defaults and move monster flags. A vector of pointers into the map speeds up lookups;
 * it is switched off while the readers add records and rebuilt afterwards. The equipment table is
 * shared by the whole program, not kept per archive object.
 */
#include "shapes/shapes_vga_file.h"

#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "shapes/shapeinf/data_files.h"
#include "shapes/shapeinf/gump_info.h"
#include "shapes/shapeinf/shape_info_readers.h"

#include <algorithm>
#include <iostream>
#include <istream>
#include <iterator>
#include <memory>
#include <utility>

namespace {
std::vector<Equip_record> equip_table;

// A table file read whole. Reads past the end give 255 (0xFFFF for 16 bits)
// and mark the source failed; nothing outside the bytes is ever touched.
class Table_bytes {
public:
	Table_bytes() = default;
	explicit Table_bytes(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

	size_t size() const { return bytes_.size(); }
	// The comparison keeps the unsigned subtraction from wrapping when seek has gone past the end.
	size_t remaining() const { return pos_ < bytes_.size() ? bytes_.size() - pos_ : 0; }
	bool empty() const { return bytes_.empty(); }
	bool failed() const { return failed_; }
	const uint8_t* data() const { return bytes_.data(); }
	void seek(size_t pos) { pos_ = pos; }
	uint8_t read_u8() {
		if (pos_ >= bytes_.size()) {
			failed_ = true;
			return 255;
		}
		return bytes_[pos_++];
	}
	uint16_t read_u16() {
		// With one byte left, neither half is taken and the position goes to the end, so loops
		// that test remaining stop there.
		if (remaining() < 2) {
			failed_ = true;
			pos_ = bytes_.size();
			return 0xFFFF;
		}
		// Low byte first: the bytes 0x34 0x12 give 0x1234.
		const uint16_t v = static_cast<uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
		pos_ += 2;
		return v;
	}

private:
	std::vector<uint8_t> bytes_;
	size_t pos_ = 0;
	bool failed_ = false;
};

// The file's bytes, or nothing when it is missing or cannot be read.
std::optional<std::vector<uint8_t>> read_whole_file(const std::string& path) {
	if (!file_exists(path)) {
		return std::nullopt;
	}
	try {
		std::unique_ptr<std::istream> in;
		open_istream(in, path);
		std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>()};
		// A read that broke off midway counts as no file, so a partial table is not used in place
		// of a whole one.
		if (in->bad()) {
			return std::nullopt;
		}
		return bytes;
	} catch (const file_exception&) {
		return std::nullopt;
	}
}

// The patch folder's copy of a table when it can be read, else the static one.
Table_bytes read_patched_table(const std::string& name, bool* from_static = nullptr) {
	if (from_static) {
		*from_static = false;
	}
	if (Path_aliases::is_defined("<PATCH>")) {
		// The patch copy replaces the static table whole, with no merging. An empty patch file
		// that can be read still counts as found and hides the static one.
		if (auto bytes = read_whole_file("<PATCH>/" + name)) {
			return Table_bytes(std::move(*bytes));
		}
	}
	if (auto bytes = read_whole_file("<STATIC>/" + name)) {
		if (from_static) {
			*from_static = true;
		}
		return Table_bytes(std::move(*bytes));
	}
	return Table_bytes();
}

template <class Reader> void read_static_and_patch(Shape_info_map& info, int key_limit, const char* name, int game) {
	Reader reader(info, key_limit);
	// Unlike read_patched_table, this reads both files. The static one goes first so that the
	// patch entries meet its records already in the map.
	read_binary_table(reader, std::string("<STATIC>/") + name, false, game);
	read_binary_table(reader, std::string("<PATCH>/") + name, true, game);
}

// The member pointer lets one loop in read_info handle the different monster flags, each paired
// with its actor bit and message.
struct Monster_flag_move {
	bool Monster_info::*flag;
	unsigned char actor_bit;
	const char* text;
};
} // namespace

Shapes_vga_file::Shapes_vga_file(const File_spec& spec, const std::optional<File_spec>& patch)
    : Vga_file(spec, patch) {}

void Shapes_vga_file::open_shapes(bool with_engine_shapes) {
	std::vector<File_spec> list{File_spec("<STATIC>/shapes.vga", -1)};
	if (with_engine_shapes) {
		list.emplace_back(game_engine_archive_path(1), 18);
	}
	if (Path_aliases::is_defined("<PATCH>") && file_exists("<PATCH>/shapes.vga")) {
		list.emplace_back("<PATCH>/shapes.vga", -1);
	}
	load_sources(list, false);
	// What was read belongs to the archive just replaced: reading it again
	// into the old records would merge two games' data.
	clear_info();
	Gump_info::clear_tables();
}

namespace {
// Shape numbers are 16-bit wherever they are stored; a record made for a
// larger number is found through the map alone.
constexpr int c_indexed_shapes = 1 << 16;
} // namespace

Shape_info& Shapes_vga_file::get_or_create_info(int shapenum) {
	const auto [it, made] = info.try_emplace(shapenum);
	// A record that was there before needs no indexing: it got its entry when it was made or at
	// the last rebuild.
	if (made) {
		index_info(shapenum, &it->second);
	}
	return it->second;
}

void Shapes_vga_file::index_info(int shapenum, Shape_info* rec) {
	if (!info_indexing || shapenum < 0 || shapenum >= c_indexed_shapes) {
		return;
	}
	const auto n = static_cast<size_t>(shapenum);
	if (n >= info_index.size()) {
		// The gap is filled with nulls, which get_info answers with the fallback. Adding shape
		// 1500 to an index of 1024 entries makes it 1501 long, with 1024 to 1499 null.
		info_index.resize(n + 1, nullptr);
	}
	info_index[n] = rec;
}

void Shapes_vga_file::rebuild_info_index() {
	info_index.clear();
	info_indexing = true;
	// Sized for the archive's shapes too: a shape without a record past the
	// last one that has a record is still answered from the table.
	info_index.resize(static_cast<size_t>(std::clamp(info_key_limit(), 0, c_indexed_shapes)), nullptr);
	for (auto& [shape, rec] : info) {
		index_info(shape, &rec);
	}
}

// The readers fill the map directly; until they are done (or have failed)
// every lookup asks the map, and then the index is made again from it.
class Shapes_vga_file::Index_after_reading {
public:
	explicit Index_after_reading(Shapes_vga_file& file) : file(file) {
		// With the index empty, the range test in get_info fails for any number, and that is what
		// sends lookups to the map.
		file.info_index.clear();
		file.info_indexing = false;
	}
	~Index_after_reading() { file.rebuild_info_index(); }
	Index_after_reading(const Index_after_reading&) = delete;
	Index_after_reading& operator=(const Index_after_reading&) = delete;

private:
	Shapes_vga_file& file;
};

void Shapes_vga_file::clear_info() {
	info.clear();
	// The index holds pointers into the map's records, so it must be emptied together with the
	// map.
	info_index.clear();
	fallback_info = Shape_info();
	info_read = false;
}

int Shapes_vga_file::info_key_limit() const {
	int limit = get_num_shapes();
	if (!import_map.empty()) {
		// The limit is one past the highest number: 1024 archive shapes and an import under number
		// 1500 give 1501.
		limit = std::max(limit, import_map.rbegin()->first + 1);
	}
	return limit;
}

int Shapes_vga_file::frame_count_of(int shapenum) {
	Shape* shape = nullptr;
	// An import takes precedence over an archive shape of the same number. If its index lies
	// outside the imported shapes the count is 0, without falling back to the archive.
	if (const Import_record* import = find_import(shapenum)) {
		if (import->imported_index < 0 || static_cast<size_t>(import->imported_index) >= imported_shapes.size()) {
			return 0;
		}
		shape = &imported_shapes[static_cast<size_t>(import->imported_index)];
	} else if (shapenum >= 0 && static_cast<size_t>(shapenum) < shapes.size()) {
		shape = &shapes[static_cast<size_t>(shapenum)];
	}
	if (shape == nullptr) {
		return 0;
	}
	// Frame 0 is fetched first if the shape does not have it yet, because the count below is taken
	// from the shape object itself.
	if (shape->get_frame(0) == nullptr) {
		get_frame(shapenum, 0);
	}
	return static_cast<int>(shape->get_num_frames());
}

bool Shapes_vga_file::read_info(int game, bool editing) {
	if (info_read) {
		return false;
	}
	info_read = true;
	// Lives until the function returns, so the code below may add records with info[...] directly,
	// without going through get_or_create_info. An exception ends it too.
	const Index_after_reading indexing(*this);
	const int count = get_num_shapes();
	const int key_limit = info_key_limit();

	{
		Table_bytes shpdims = read_patched_table("shpdims.dat");
		// The file starts at shape 150: its first two bytes belong to shape 150, the next two to
		// 151.
		for (int shape = 150; count > 150 && shpdims.remaining() > 0 && shape < count; ++shape) {
			const uint8_t a = shpdims.read_u8();
			const uint8_t b = shpdims.read_u8();
			info[shape].set_shpdims(a, b);
		}
	}
	{
		Table_bytes wgtvol = read_patched_table("wgtvol.dat");
		for (int shape = 0; wgtvol.remaining() > 0 && shape < count; ++shape) {
			const uint8_t weight = wgtvol.read_u8();
			const uint8_t volume = wgtvol.read_u8();
			info[shape].set_weight_volume(weight, volume);
		}
	}
	bool tfa_from_static = false;
	Table_bytes tfa = read_patched_table("tfa.dat", &tfa_from_static);
	for (int shape = 0; tfa.remaining() > 0 && shape < count; ++shape) {
		Shape_info& rec = info[shape];
		// Three bytes per shape; if the file ends inside a triple, the remaining bytes of that
		// record are left as they were.
		for (int i = 0; i < 3 && tfa.remaining() > 0; ++i) {
			rec.set_tfa_byte(i, tfa.read_u8());
		}
	}
	if (game == 1 && !editing && count > 1100) {
		// The keyring the engine adds to Black Gate as shape 1100.
		Shape_info& keyring = info[1100];
		// The built-in values go in when the first two bytes are both zero, so a table that
		// already describes the shape wins.
		if (keyring.get_tfa(0) == 0 && keyring.get_tfa(1) == 0) {
			keyring.set_tfa(0x28, 0x02, 0x09);
			keyring.set_weight_volume(1, 0);
			keyring.set_shpdims(1, 1);
		}
	}
	if (game == 1 || game == 2) {
		// The animation kinds are the game's own and never patched.
		Table_bytes own;
		// The bytes already in memory serve when they came from the static folder; after a patch
		// copy, the static file has to be read separately.
		if (tfa_from_static) {
			own = std::move(tfa);
		} else if (auto bytes = read_whole_file("<STATIC>/tfa.dat")) {
			own = Table_bytes(std::move(*bytes));
		}
		// A patch copy does not make up for a missing or empty static file: games 1 and 2 cannot
		// go on without it.
		if (own.empty()) {
			LNTF_THROW(file_open_exception, "<STATIC>/tfa.dat");
		}
		// 3072 is 3 * 1024, the space taken by the triples of shapes 0 to 1023.
		constexpr size_t nibbles_at = 3072;
		for (size_t k = 0; k < 512; ++k) {
			// Each byte serves two shapes, the low half for the even number and the high half for
			// the odd one. Byte 10 with the value 0x30 gives shape 20 nothing and shape 21 kind 3.
			// Bytes past the end count as 0, meaning no animation.
			const uint8_t byte = nibbles_at + k < own.size() ? own.data()[nibbles_at + k] : 0;
			for (int half = 0; half < 2; ++half) {
				const int kind = half == 0 ? (byte & 15) : (byte >> 4);
				const int shape = static_cast<int>(2 * k) + half;
				if (kind == 0 || shape >= count) {
					continue;
				}
				Shape_info& rec = info[shape];
				rec.set_animation_info(Animation_info::create(kind, frame_count_of(shape)));
			}
		}
	}
	{
		Table_bytes wihh = read_patched_table("wihh.dat");
		const int shapes_listed = std::min(count, 2048);
		std::vector<uint16_t> offsets;
		for (int i = 0; !wihh.empty() && i < shapes_listed; ++i) {
			// In a file too short for its offset list, the missing offsets read as 0xFFFF, which
			// the bounds test below turns down.
			offsets.push_back(wihh.read_u16());
		}
		for (size_t shape = 0; shape < offsets.size(); ++shape) {
			const size_t at = offsets[shape];
			Shape_info& rec = info[static_cast<int>(shape)];
			// A usable offset leaves room for 64 bytes before the end. In a file of 5000 bytes,
			// 4936 is the last one accepted, since 4937 + 64 is 5001.
			if (at == 0 || at < 2048 || at + 64 > wihh.size()) {
				rec.set_weapon_offsets(nullptr);
				continue;
			}
			auto table = std::make_unique<Shape_info::Weapon_offsets>();
			const uint8_t* pairs = wihh.data() + at;
			for (size_t i = 0; i < 64; i += 2) {
				// A pair is valid as a whole or not at all: 70 and 12 become 255 and 255, because
				// 70 is out of range.
				const bool off = pairs[i] >= 64 || pairs[i + 1] >= 64;
				(*table)[i] = off ? 255 : pairs[i];
				(*table)[i + 1] = off ? 255 : pairs[i + 1];
			}
			rec.set_weapon_offsets(std::move(table));
		}
	}
	{
		Table_bytes occlude = read_patched_table("occlude.dat");
		const size_t bytes = std::min<size_t>(occlude.size(), 256);
		for (size_t k = 0; k < bytes; ++k) {
			const uint8_t bits = occlude.data()[k];
			for (int b = 0; b < 8; ++b) {
				// One bit per shape, lowest bit first: the value 0x05 in byte 3 marks shapes 24
				// and 26. 256 bytes cover 2048 shapes.
				const int shape = static_cast<int>(8 * k) + b;
				if ((bits >> b) & 1 && shape < count) {
					info[shape].set_occludes(true);
				}
			}
		}
	}
	{
		// Emptied before the file is looked at, so records from an earlier read do not stay when
		// there is no table now.
		equip_table.clear();
		Table_bytes equip = read_patched_table("equip.dat");
		if (!equip.empty()) {
			int records = equip.read_u8();
			// A first byte of 255 is not a count but says that a 16-bit count follows.
			if (records == 255) {
				records = equip.read_u16();
			}
			// A count past the data stops at the data: a record cut short is
			// no equipment anyone listed.
			constexpr size_t record_size = 60;
			for (int r = 0; r < records && !equip.failed() && equip.remaining() >= record_size; ++r) {
				Equip_record rec;
				for (Equip_element& elem : rec.elements) {
					elem.shapenum = equip.read_u16();
					elem.probability = equip.read_u8();
					elem.quantity = equip.read_u8();
					// Two bytes that are not kept. They must still be read: an element takes 6
					// bytes, and ten of them make up the 60 of a record.
					equip.read_u16();
				}
				equip_table.push_back(rec);
			}
		}
	}
	using R = Shape_info_readers;
	read_static_and_patch<R::Armor_table>(info, key_limit, "armor.dat", game);
	read_static_and_patch<R::Weapons_table>(info, key_limit, "weapons.dat", game);
	read_static_and_patch<R::Ammo_table>(info, key_limit, "ammo.dat", game);
	read_static_and_patch<R::Monsters_table>(info, key_limit, "monsters.dat", game);
	{
		R::Container_table reader(info, key_limit, true);
		// For games 1 and 2 the base table comes from an archive entry instead of the static
		// folder. The patch file is read last whatever the game.
		if (game == 1) {
			read_archive_binary_table(reader, game, 11);
		} else if (game == 2) {
			read_archive_binary_table(reader, game, 8);
		} else {
			read_binary_table(reader, "<STATIC>/container.dat", false, game);
		}
		read_binary_table(reader, "<PATCH>/container.dat", true, game);
	}
	read_static_and_patch<R::Ready_table>(info, key_limit, "ready.dat", game);

	read_shape_info_text(info, key_limit, editing, game);
	read_bodies_text(info, key_limit, editing, game);
	read_paperdoll_text(info, key_limit, editing, game);
	Read_Gumpinf_text_data_file(editing, game);

	// This has to wait for all the readers: a ready type still at 255 by now means that none of
	// them gave one.
	const unsigned char default_spot = game == 1 ? 1 : 8;
	fallback_info.set_ready_type(default_spot);
	for (auto& [shape, rec] : info) {
		if (rec.get_ready_type() == 255) {
			rec.set_ready_type(default_spot);
		}
	}

	static constexpr Monster_flag_move moves[] = {
	    {&Monster_info::can_teleport, 4,
	     " is a monster that can teleport, teleport flag moved from Monster info ( monster.dat ) to Actor info "
	     "( shape_info.txt ) as NPC flags."},
	    {&Monster_info::can_summon, 8,
	     " is a monster that can summon, summon flag moved from Monster info ( monster.dat ) to Actor info ( "
	     "shape_info.txt ) as NPC flags."},
	    {&Monster_info::can_be_invisible, 16,
	     " is a monster that can be invisible, invisible flag moved from Monster info ( monster.dat ) to Actor "
	     "info ( shape_info.txt ) as NPC flags."},
	};
	bool moved = false;
	for (auto& [shape, rec] : info) {
		Monster_info* monster = rec.get_monster_info();
		if (monster == nullptr) {
			continue;
		}
		// Runs after the text files, so an actor bit already present is not marked as patched
		// again. Actor flags of 1 on a shape whose monster can summon become 1 | 8 = 9. The
		// monster's own flag is cleared in either case, and the return value tells the caller that
		// something moved.
		for (const Monster_flag_move& move : moves) {
			if (!(monster->*move.flag)) {
				continue;
			}
			std::cerr << "Shape " << shape << move.text << std::endl;
			if ((rec.get_actor_flags() & move.actor_bit) == 0) {
				rec.set_actor_flags(static_cast<unsigned char>(rec.get_actor_flags() | move.actor_bit));
				rec.set_modified_fields(rec.get_modified_fields() | Shape_info::Actor_flags_patched);
			}
			monster->*move.flag = false;
			monster->set_modified(true);
			moved = true;
		}
	}
	return moved;
}

bool Shapes_vga_file::reload_info(int game) {
	// The editor asks for this after changing a table; one it left broken or
	// missing must not leave the running game without what it had.
	Shape_info_map old_info = std::move(info);
	Shape_info old_fallback = std::move(fallback_info);
	const bool was_read = info_read;
	// Besides emptying what the moves left behind, this resets info_read; with that still set,
	// read_info would return at once without reading.
	clear_info();
	Gump_info::clear_tables();
	try {
		return read_info(game, false);
	} catch (...) {
		info = std::move(old_info);
		fallback_info = std::move(old_fallback);
		info_read = was_read;
		// The index was made from the records of the failed read, which the
		// move above has just freed.
		rebuild_info_index();
		throw;
	}
}

void Shapes_vga_file::read_bg_fixes(int game) {
	if (!info_read) {
		read_info(game, true);
	}
	const int key_limit = info_key_limit();
	// Must come after the read_info call above. That call has a guard of its own, which turns
	// indexing back on when it ends, and the readers below need it off.
	const Index_after_reading indexing(*this);
	using R = Shape_info_readers;
	R::Weapons_table weapons(info, key_limit);
	// The patch files are left out here. The game number matters to the readers:
	// Weapon_info::read, for one, lowers sound numbers by one for game 1.
	read_binary_table(weapons, "<STATIC>/weapons.dat", false, game);
	R::Ammo_table ammo(info, key_limit);
	read_binary_table(ammo, "<STATIC>/ammo.dat", false, game);
	R::Monsters_table monsters(info, key_limit);
	read_binary_table(monsters, "<STATIC>/monsters.dat", false, game);
}

void Shapes_vga_file::Read_Gumpinf_text_data_file(bool editing, int game) {
	read_gump_info_text(editing, game);
}

const std::vector<Equip_record>& Shapes_vga_file::get_equip_table() {
	return equip_table;
}

void Shapes_vga_file::set_equip_table(std::vector<Equip_record> table) {
	// Pointers handed out by find_equip_record lead into the old vector and must not be used after
	// this.
	equip_table = std::move(table);
}

const Equip_record* Shapes_vga_file::find_equip_record(int number) {
	if (number < 1 || static_cast<size_t>(number) > equip_table.size()) {
		return nullptr;
	}
	// Record 1 is element 0, so the range test above has to turn away 0 before the subtraction.
	return &equip_table[static_cast<size_t>(number) - 1];
}

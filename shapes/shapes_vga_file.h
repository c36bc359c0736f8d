#ifndef LNTF_SHAPES_SHAPES_VGA_FILE_H
#define LNTF_SHAPES_SHAPES_VGA_FILE_H

#include "files/data_source.h" // the archive sources Vga_file owns
#include "shapes/shapeinf/shape_info.h"
#include "shapes/vga_file.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// What a monster of a shape is given when it is made: up to ten objects,
// each with the chance of getting it.
struct Equip_element {
	uint16_t shapenum = 0;
	uint8_t probability = 0; // percent
	uint8_t quantity = 0;
};
struct Equip_record {
	std::array<Equip_element, 10> elements{};
};

// The game's main shape archive (the shapes of every world object) with the
// game data of each of its shapes.
class Shapes_vga_file : public Vga_file {
public:
	Shapes_vga_file() = default;
	Shapes_vga_file(const File_spec& spec, const std::optional<File_spec>& patch);
	~Shapes_vga_file() override = default;

	// (Re)loads the archive from "<STATIC>/shapes.vga", then (with the engine
	// shapes, Black Gate when not editing) entry 18 of the Black Gate engine
	// archive, then "<PATCH>/shapes.vga"; a later source overrides an earlier
	// one shape by shape. The information read for the old archive is
	// dropped, to be read again by read_info. file_open_exception when no
	// source opens.
	void open_shapes(bool with_engine_shapes);
	// Reads the information once: the binary tables of the static folder,
	// each overridden by the patch folder's file, then the engine's data
	// files. True when monster flags were moved into actor flags; false at
	// once when the information is read already.
	bool read_info(int game, bool editing);
	// Forgets everything read (and the gump and shortcut-bar tables) and
	// reads it again.
	bool reload_info(int game);
	// For data editors that convert tables between games: reads the static
	// weapon, ammunition and monster tables again with the game's rules.
	void read_bg_fixes(int game);
	// The gump and shortcut-bar tables of the gump_info file; nothing when
	// they are loaded.
	static void Read_Gumpinf_text_data_file(bool editing, int game);

	bool is_info_read() const { return info_read; }
	// The shape's record, or the shared fallback for shapes nothing names.
	// References stay valid until the information is read again.
	const Shape_info& get_info(int shapenum) const {
		if (static_cast<unsigned>(shapenum) < info_index.size()) {
			const Shape_info* found = info_index[static_cast<unsigned>(shapenum)];
			return found ? *found : fallback_info;
		}
		return ::get_info(info, fallback_info, shapenum);
	}
	Shape_info& get_or_create_info(int shapenum);
	bool has_info(int shapenum) const { return info.find(shapenum) != info.end(); }
	const Shape_info_map& get_info_map() const { return info; }

	// The monsters' equipment, in file order.
	static const std::vector<Equip_record>& get_equip_table();
	// Record number n counted from 1; null for 0 and numbers past the table.
	static const Equip_record* find_equip_record(int number);
	// Replaces the table, for editors and tests; the next read_info reads
	// it again.
	static void set_equip_table(std::vector<Equip_record> table);

private:
	// The shape numbers the information may name: the archive's own and those
	// imported into it.
	int info_key_limit() const;
	int frame_count_of(int shapenum);
	void clear_info();
	class Index_after_reading;
	void index_info(int shapenum, Shape_info* rec);
	void rebuild_info_index();

	Shape_info_map info;
	// Every lookup in the game goes through here, from painting to path
	// finding: the records of the map again, by shape number, null where the
	// map has none. Numbers past its end (and negative ones) are looked up
	// in the map. Empty while the readers fill the map, which then holds
	// the only truth.
	std::vector<const Shape_info*> info_index;
	bool info_indexing = true;
	Shape_info fallback_info;
	bool info_read = false;
};

#endif

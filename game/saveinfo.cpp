/*
 * Builds the summary stored with each saved game (dates, party, thumbnail, version text) and reads
 * it back for display. Saving gathers the live party and clock into plain records, serialises them
 * field by field into the gamedat directory, and then renders a small unlit picture of the map.
 * Reading takes the same bytes from gamedat, from a zip save or from a Flex save, and all three
 * end in the same parser. The writer and reader functions mirror each other, so a change to the
 * order or width of a field must be made in both.
 */
#include "game/saveinfo.h"

#include "actors/actor.h"
#include "app/version_info.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/flex.h"
#include "files/local_time.h"
#include "files/replacing_file.h"
#include "files/utils.h"
#include "files/zip_reader.h"
#include "game/gamewin.h"
#include "game/map_painter.h"
#include "game/relight.h"
#include "game/savegame.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/palette.h"
#include "shapes/shape.h"
#include "shapes/shape_file.h"
#include "world/game_clock.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <sstream>
#include <unzip.h>

namespace {
// These sizes are handed to Shape_frame but not to create_thumbnail, so both must agree on a
// buffer of 96 * 60 = 5760 pixels.
constexpr int thumbnail_width = 96;
constexpr int thumbnail_height = 60;
// The thumbnail and the save information are a few kilobytes; an entry
// claiming more is not read.
constexpr uint64_t max_info_entry_size = 1u << 20;

// Lighting stays off for as long as the thumbnail is being painted.
class Lighting_suspended {
public:
	Lighting_suspended() { Relight::suspend(); }
	// Runs on every way out of the scope, an exception included, so a failed paint cannot leave
	// lighting suspended.
	~Lighting_suspended() { Relight::resume(); }
	// A copy would resume in its destructor without having suspended, so copying is ruled out.
	Lighting_suspended(const Lighting_suspended&) = delete;
	Lighting_suspended& operator=(const Lighting_suspended&) = delete;
};

// Takes the count from the saveinfo.dat already in gamedat, so it has to run before that file is
// replaced. A missing, short or unreadable file starts the count at 1. The result is cut to 16
// bits: 65535 is followed by 0.
uint16_t next_save_count() {
	try {
		IFileDataSource in{File_spec("<GAMEDAT>/saveinfo.dat")};
		// The count sits at offset 10, after five bytes and a word of real time and game time: 4 +
		// 2 for the real date, 2 + 2 for the game's. Two more bytes make the 12 needed.
		if (in.good() && in.get_size() >= 12) {
			in.seek(10);
			return static_cast<uint16_t>(in.read_u16() + 1);
		}
	} catch (const file_exception&) {
	}
	return 1;
}

// The whole current entry of the zip, when it is no larger than the limit and
// its check passes at the close.
bool read_current_entry(unzFile zip, std::vector<uint8_t>& bytes) {
	unz_file_info64 info{};
	// The claimed size is tested before the buffer is allocated, so a damaged directory entry
	// cannot ask for gigabytes.
	if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
	    info.uncompressed_size > max_info_entry_size || open_zip_entry(zip) != UNZ_OK) {
		return false;
	}
	bytes.assign(static_cast<size_t>(info.uncompressed_size), 0);
	size_t got = 0;
	while (got < bytes.size()) {
		const int n = unzReadCurrentFile(zip, bytes.data() + got, static_cast<unsigned>(bytes.size() - got));
		// Zero means the data ended early and a negative value is a read or inflate error; both
		// leave got short, which the final comparison turns into false.
		if (n <= 0) {
			break;
		}
		got += static_cast<size_t>(n);
	}
	// unzCloseCurrentFile reports a checksum mismatch only when the entry was read to its end, so
	// the byte count is compared as well. An empty entry passes and yields no bytes.
	const bool closed = unzCloseCurrentFile(zip) == UNZ_OK;
	return closed && got == bytes.size();
}

std::unique_ptr<Shape> shape_from_bytes(const std::vector<uint8_t>& bytes) {
	IBufferDataView view(bytes.data(), bytes.size());
	return std::make_unique<Shape_file>(&view);
}

// One fixed-length party record: the name field, then 26 bytes of values and 20 of padding. The
// order is the file format, and read_member must follow it exactly.
void write_member(ODataSource& out, const Saveinfo_member& m) {
	out.write_bytes(m.name, Saveinfo_member::name_size);
	out.write_u16(m.shape);
	out.write_u32(static_cast<uint32_t>(m.exp));
	out.write_u32(m.flags);
	out.write_u32(m.flags2);
	for (const uint8_t v : {m.food, m.str, m.combat, m.dex, m.intel, m.magic, m.mana, m.training}) {
		out.write_u8(v);
	}
	out.write_u16(static_cast<uint16_t>(m.health));
	out.write_u16(m.shape_file);
	// The reader skips the same 20 bytes; a field added here has to take its room from them to
	// keep the record length.
	const uint8_t zeros[20] = {};
	out.write_bytes(zeros, sizeof zeros);
}

void read_member(IDataSource& in, Saveinfo_member& m) {
	in.read_bytes(m.name, Saveinfo_member::name_size);
	m.shape = static_cast<uint16_t>(in.read_u16());
	m.exp = static_cast<int32_t>(in.read_u32());
	m.flags = in.read_u32();
	m.flags2 = in.read_u32();
	for (uint8_t* v : {&m.food, &m.str, &m.combat, &m.dex, &m.intel, &m.magic, &m.mana, &m.training}) {
		*v = static_cast<uint8_t>(in.read_u8());
	}
	// The cast restores the sign lost in writing: a health of -5 is stored as 65531 and comes back
	// as -5.
	m.health = static_cast<int16_t>(in.read_u16());
	m.shape_file = static_cast<uint16_t>(in.read_u16());
	in.skip(20);
}
} // namespace

// Writes the header and then every member of the party. The party_size in the details is written
// as given, so the caller must have set it to the length of the party.
void write_saveinfo_data(ODataSource& out, const Saveinfo_details& d, const std::vector<Saveinfo_member>& party) {
	out.write_u8(d.real_minute);
	out.write_u8(d.real_hour);
	out.write_u8(d.real_day);
	out.write_u8(d.real_month);
	out.write_u16(d.real_year);
	out.write_u8(d.game_minute);
	out.write_u8(d.game_hour);
	out.write_u16(d.game_day);
	out.write_u16(d.save_count);
	out.write_u8(d.party_size);
	out.write_u8(d.unused);
	out.write_u8(d.real_second);
	// The fields above take 15 bytes; zeros fill the header up to its fixed size, so the first
	// member always starts at saveinfo_header_size.
	const uint8_t zeros[saveinfo_header_size - 15] = {};
	out.write_bytes(zeros, sizeof zeros);
	for (const Saveinfo_member& m : party) {
		write_member(out, m);
	}
}

void read_saveinfo_data(IDataSource& in, Saveinfo_details& d, std::vector<Saveinfo_member>& party) {
	d.real_minute = static_cast<uint8_t>(in.read_u8());
	d.real_hour = static_cast<uint8_t>(in.read_u8());
	d.real_day = static_cast<uint8_t>(in.read_u8());
	d.real_month = static_cast<uint8_t>(in.read_u8());
	d.real_year = static_cast<uint16_t>(in.read_u16());
	d.game_minute = static_cast<uint8_t>(in.read_u8());
	d.game_hour = static_cast<uint8_t>(in.read_u8());
	d.game_day = static_cast<uint16_t>(in.read_u16());
	d.save_count = static_cast<uint16_t>(in.read_u16());
	d.party_size = static_cast<uint8_t>(in.read_u8());
	d.unused = static_cast<uint8_t>(in.read_u8());
	d.real_second = static_cast<uint8_t>(in.read_u8());
	in.skip(saveinfo_header_size - 15);
	// The writer never stores more than 9; a byte of 128 or more is taken as
	// the negative number it is and gives nobody.
	const int size = static_cast<int8_t>(d.party_size);
	// The list gets the claimed length, but only the first saveinfo_members_read entries are
	// filled from the file; later ones stay default. A size byte of 200 becomes -56 and gives an
	// empty list, while party_size itself keeps 200.
	party.assign(static_cast<size_t>(std::max(0, size)), Saveinfo_member{});
	for (int i = 0; i < std::min(size, saveinfo_members_read); ++i) {
		read_member(in, party[static_cast<size_t>(i)]);
	}
}

// Snapshots the party into records that no longer depend on the actors. Properties are narrowed to
// the width of their file field, so a value outside 0 to 255 loses its high bits in the one-byte
// ones.
std::vector<Saveinfo_member> Game_window::describe_party_for_saveinfo() const {
	Actor* members[9] = {};
	const int count = list_party_members(members, true);
	std::vector<Saveinfo_member> party;
	for (int i = 0; i < count; ++i) {
		Saveinfo_member m;
		const Actor* a = members[i];
		const std::string name = a->display_name();
		// A name as long as the field or longer fills it completely and leaves no terminating
		// zero, so readers must bound the name by the field's size.
		std::memcpy(m.name, name.data(), std::min(name.size(), sizeof m.name));
		m.shape = static_cast<uint16_t>(a->get_shapenum());
		m.shape_file = static_cast<uint16_t>(a->get_shapefile());
		m.str = static_cast<uint8_t>(a->property_value(Actor::strength));
		m.dex = static_cast<uint8_t>(a->property_value(Actor::dexterity));
		m.intel = static_cast<uint8_t>(a->property_value(Actor::intelligence));
		m.health = static_cast<int16_t>(a->property_value(Actor::health));
		m.combat = static_cast<uint8_t>(a->property_value(Actor::combat));
		m.mana = static_cast<uint8_t>(a->property_value(Actor::mana));
		m.magic = static_cast<uint8_t>(a->property_value(Actor::magic));
		m.training = static_cast<uint8_t>(a->property_value(Actor::training));
		m.exp = a->property_value(Actor::exp);
		m.food = static_cast<uint8_t>(a->property_value(Actor::food_level));
		// The 64 actor flags are split over two words: flag 5 becomes bit 5 of flags, and flag 33
		// becomes bit 1 of flags2.
		for (int flag = 0; flag < 32; ++flag) {
			m.flags |= members[i]->get_flag(flag) ? uint32_t{1} << flag : 0;
			m.flags2 |= members[i]->get_flag(32 + flag) ? uint32_t{1} << flag : 0;
		}
		party.push_back(m);
	}
	return party;
}

// Refreshes the descriptive files in gamedat. Each is written through a Replacing_file and
// finished with its own commit, so an exception between two of them leaves the earlier ones
// already updated.
void Game_window::write_saveinfo(bool screenshot) {
	const std::vector<Saveinfo_member> party = describe_party_for_saveinfo();
	Saveinfo_details d;
	// Read before the block below replaces the very file the count comes from.
	d.save_count = next_save_count();
	{
		Replacing_file file("<GAMEDAT>/saveinfo.dat");
		const std::tm now = Local_time::now();
		d.real_minute = static_cast<uint8_t>(now.tm_min);
		d.real_hour = static_cast<uint8_t>(now.tm_hour);
		d.real_day = static_cast<uint8_t>(now.tm_mday);
		// std::tm counts months from 0 and years from 1900, so March 2024 arrives as 2 and 124 and
		// is stored as 3 and 2024.
		d.real_month = static_cast<uint8_t>(now.tm_mon + 1);
		d.real_year = static_cast<uint16_t>(now.tm_year + 1900);
		d.real_second = static_cast<uint8_t>(now.tm_sec);
		d.game_minute = static_cast<uint8_t>(clock->get_minute());
		d.game_hour = static_cast<uint8_t>(clock->get_hour());
		d.game_day = static_cast<uint16_t>(clock->get_day());
		d.party_size = static_cast<uint8_t>(party.size());
		write_saveinfo_data(file.out(), d, party);
		file.commit();
	}
	std::unique_ptr<Shape> shot;
	if (screenshot) {
		std::cout << "Creating screenshot for savegame" << std::endl;
		shot = make_save_screenshot();
	}
	// A picture of an earlier moment would mislead the load dialog, so a
	// save without a thumbnail of its own carries none.
	if (shot) {
		Replacing_file file("<GAMEDAT>/scrnshot.shp");
		shot->write_rle_shape(file.out());
		file.commit();
	} else if (file_exists("<GAMEDAT>/scrnshot.shp")) {
		remove_file("<GAMEDAT>/scrnshot.shp");
	}
	{
		Replacing_file file("<GAMEDAT>/orvan.ver");
		std::ostringstream text;
		print_product_title(text);
		print_version_info(text);
		file.out().write_string(text.str());
		file.commit();
	}
	// Written only when absent, so the text put there earlier survives later saves; orvan.ver
	// above is rewritten on every save.
	if (!file_exists("<GAMEDAT>/newgame.ver")) {
		Replacing_file file("<GAMEDAT>/newgame.ver");
		file.out().write_string("Unknown");
		file.commit();
	}
}

// Paints the bare map into the window's own buffer, shrinks it to a thumbnail and then repaints
// the normal view. Returns null without a window or when no thumbnail could be made, and
// write_saveinfo then removes the old picture.
std::unique_ptr<Shape> Game_window::make_save_screenshot() {
	if (!win) {
		return nullptr;
	}
	std::unique_ptr<uint8_t[]> pixels;
	{
		// The inner scope ends before paint_all, so lighting is back on when the visible view is
		// redrawn.
		Lighting_suspended unlit;
		set_all_dirty();
		Image_buffer8* ib = win->get_ib8();
		// The game area is limited to what the buffer holds past its offset: with a buffer 400
		// wide and an offset of 40, at most 360 columns are painted.
		const int w = std::clamp(win->get_game_width(), 0, ib->get_width() - ib->get_offset_x());
		const int h = std::clamp(win->get_game_height(), 0, ib->get_height() - ib->get_offset_y());
		ib->set_clip(0, 0, w, h);
		// The map alone: what the buffer holds now may be gumps, texts, the
		// save dialog itself or a lit frame, none of which belongs in the
		// picture of the game.
		if (main_actor != nullptr && map != nullptr) {
			map->read_visible_superchunks();
			painter->paint_map(0, 0, get_game_width(), get_game_height());
		} else {
			// Without a map or main actor there is nothing to paint, so the buffer is blanked to
			// keep its old contents out of the picture.
			ib->fill8(0);
		}
		ib->clear_clip();
		uint8_t current[768];
		uint8_t cached[768];
		// Both palettes are copied as 256 colours of 3 bytes. When there is no cached palette, the
		// current one stands in for it.
		std::memcpy(current, pal->get_colours(), sizeof current);
		const Screen_palette* copy = pal->cached_copy();
		std::memcpy(cached, copy != nullptr ? copy->get_colours() : current, sizeof cached);
		pixels = win->create_thumbnail(current, cached);
	}
	// The window shows the game again as it was, gumps and light included.
	paint_all();
	if (!pixels) {
		return nullptr;
	}
	auto frame = std::make_unique<Shape_frame>(pixels.get(), thumbnail_width, thumbnail_height, 0, 0, true);
	return std::make_unique<Shape>(std::move(frame));
}

// Allocates new details before reading, so the caller's pointer is set even if the data turns out
// short.
void Game_window::parse_saveinfo(IDataSource& in, std::unique_ptr<Saveinfo_details>& details,
                                 std::vector<Saveinfo_member>& party) {
	details = std::make_unique<Saveinfo_details>();
	read_saveinfo_data(in, *details, party);
}

// Reads the summary and the picture independently: failure of one clears only its own outputs and
// leaves the other usable.
void Game_window::read_current_saveinfo(std::unique_ptr<Shape>& shape, std::unique_ptr<Saveinfo_details>& details,
                                        std::vector<Saveinfo_member>& party) {
	try {
		IFileDataSource in{File_spec("<GAMEDAT>/saveinfo.dat")};
		if (in.good()) {
			parse_saveinfo(in, details, party);
		} else {
			details.reset();
			party.clear();
		}
	} catch (const file_exception&) {
		details.reset();
		party.clear();
	}
	try {
		IFileDataSource in{File_spec("<GAMEDAT>/scrnshot.shp")};
		if (in.good()) {
			shape = std::make_unique<Shape_file>(&in);
		} else {
			shape.reset();
		}
	} catch (const file_exception&) {
		shape.reset();
	}
}

// Handles zip saves only. False means the file is missing, is a Flex or does not open as a zip,
// and then no output has been touched. True does not promise a picture or details: an entry that
// is absent or unreadable leaves the caller's value as it was.
bool Game_window::read_saveinfo_from_file(const std::string& path, std::string& title, std::unique_ptr<Shape>& shape,
                                          std::unique_ptr<Saveinfo_details>& details,
                                          std::vector<Saveinfo_member>& party) {
	std::unique_ptr<IDataSource> src = open_save_source(path);
	if (!src || Flex::is_flex(*src)) {
		return false;
	}
	Zip_reader reader(*src);
	if (!reader.is_open()) {
		return false;
	}
	unzFile zip = reader.handle();
	char comment[80] = {};
	// One byte is held back so the zeroed buffer stays terminated; a comment longer than 79 bytes
	// is cut. The result is the number of bytes copied, or negative on error.
	const int got = unzGetGlobalComment(zip, comment, sizeof comment - 1);
	title = got > 0 ? std::string(comment, strnlen(comment, sizeof comment - 1)) : std::string();
	if (title.empty()) {
		title = "UNNAMED";
	}
	std::vector<uint8_t> bytes;
	// The 2 asks minizip for a comparison that ignores case.
	if (unzLocateFile(zip, "scrnshot.shp", 2) == UNZ_OK && read_current_entry(zip, bytes)) {
		shape = shape_from_bytes(bytes);
	}
	if (unzLocateFile(zip, "saveinfo.dat", 2) == UNZ_OK && read_current_entry(zip, bytes)) {
		IBufferDataView view(bytes.data(), bytes.size());
		parse_saveinfo(view, details, party);
	}
	return true;
}

bool Game_window::read_slot_saveinfo(int slot, std::string& title, std::unique_ptr<Shape>& shape,
                                     std::unique_ptr<Saveinfo_details>& details, std::vector<Saveinfo_member>& party) {
	return read_saveinfo_at_path(save_slot_file_name(slot), title, shape, details, party);
}

// Tries the zip form first and falls back to the Flex form. The file is opened again here because
// false from the zip attempt does not tell a missing file, which throws, from one in another
// format.
bool Game_window::read_saveinfo_at_path(const std::string& path, std::string& title, std::unique_ptr<Shape>& shape,
                                        std::unique_ptr<Saveinfo_details>& details,
                                        std::vector<Saveinfo_member>& party) {
	if (read_saveinfo_from_file(path, title, shape, details, party)) {
		return true;
	}
	std::unique_ptr<IDataSource> src = open_save_source(path);
	if (!src) {
		LNTF_THROW(file_read_exception, path);
	}
	char text[80] = {};
	src->read_bytes(text, 79);
	// A file shorter than 79 bytes fails the read above; the error is cleared so it does not count
	// against the checks that follow.
	src->clear_error();
	// The title is set before the format is known, so a file that is no Flex returns false with
	// its first bytes as the title.
	title = std::string(text, strnlen(text, 79));
	const bool is_flex = Flex::is_flex(*src);
	if (!is_flex) {
		return false;
	}
	const uint64_t size = src->get_size();
	// In the Flex header the entry count is at offset 84 and the index starts at 128, with 8 bytes
	// per entry. A count of 5 therefore needs a file of at least 128 + 16 = 144 bytes here.
	src->seek(84);
	const uint64_t count = src->read_u32();
	// A save holds at least its identity; an index cut short is no save.
	if (src->has_failed() || count == 0 || size < 128 + 8 * std::min<uint64_t>(count, 2)) {
		return false;
	}
	// Saves put these two files first: only two entries are looked at.
	for (uint64_t i = 0; i < std::min<uint64_t>(count, 2) && 128 + 8 * (i + 1) <= size; ++i) {
		// An error left by the first entry would otherwise make has_failed reject a good second
		// one.
		src->clear_error();
		src->seek(128 + 8 * i);
		const uint64_t offset = src->read_u32();
		const uint64_t len = src->read_u32();
		// An entry needs more than its 13-byte name. Comparing len with size - offset, after
		// offset is known to fit, avoids a sum: in a file of 150 bytes, offset 100 with len 60
		// exceeds the 50 left and is skipped.
		if (len <= 13 || offset > size || len > size - offset) {
			continue;
		}
		src->seek(offset);
		// The fourteenth byte stays zero, so a name filling all 13 bytes is still terminated.
		char raw[14] = {};
		src->read_bytes(raw, 13);
		std::string name = raw;
		if (!name.empty() && name.back() == '.') {
			name.pop_back();
		}
		const uint64_t data_size = len - 13;
		if (name == "scrnshot.shp") {
			// An oversized picture is dropped whole, whereas the save information below is merely
			// cut off at the limit.
			if (data_size <= max_info_entry_size) {
				std::vector<uint8_t> bytes(static_cast<size_t>(data_size));
				src->read_bytes(bytes.data(), bytes.size());
				if (!src->has_failed()) {
					shape = shape_from_bytes(bytes);
				}
			}
		} else if (name == "saveinfo.dat") {
			// Bounded by the entry, so that a short one reads as ended rather
			// than running on into the next file.
			std::unique_ptr<IDataSource> data =
			    src->make_sub_source(static_cast<size_t>(std::min<uint64_t>(data_size, max_info_entry_size)));
			if (data) {
				parse_saveinfo(*data, details, party);
			}
		}
	}
	return true;
}

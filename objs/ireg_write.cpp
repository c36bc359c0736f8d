// The IREG records of the movable objects: what each class writes, and how
// many bytes that is, so that an evicted superchunk's image is sized
// exactly before it is written.
#include "objs/ireg_write.h"

#include "files/data_source.h"
#include "game/gamewin.h"
#include "objs/barge_object.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "objs/egg_object.h"
#include "objs/ireg_game_object.h"
#include "shapes/shapeinf/shape_info.h"
#include "usecode/usecode_script.h"
#include "world/world_map.h"

#include <algorithm>
#include <iostream>

using namespace Ireg_bytes;

namespace {
constexpr int contents_end = 1;

// Low byte first, whatever the machine's own order: 0x1234 is stored as 0x34, 0x12.
void put_u16(uint8_t* p, unsigned v) {
	p[0] = static_cast<uint8_t>(v & 0xff);
	p[1] = static_cast<uint8_t>((v >> 8) & 0xff);
}

// Where a record's byte 4 onwards goes, and how far the header reached.
struct Record {
	// Zeroed, so that record bytes a writer does not set go out as 0. The longest record here, 18
	// bytes with the shape escape, fills 21 of the 32.
	uint8_t bytes[32] = {};
	uint8_t* body = nullptr;
	int length = 0;

	Record(const Ireg_game_object& obj, int n) : length(n) { body = obj.write_ireg_header(n, bytes); }
	// The length n counts from the tile bytes on, and its first four bytes belong to the header.
	// With n 10 and no escape that is 5 header bytes and 6 of body, 11 in all.
	void write(ODataSource& out) const { out.write_bytes(bytes, static_cast<size_t>(body - bytes) + length - 4); }
};

// One counter shared by writing and sizing, raised and lowered only through Contents_level.
int contents_level = 0;
// Set while a too deep container's contents are written beside it, so
// that the containers among them do not report again.
bool flattening = false;

void report_too_long(int length) {
	std::cerr << "Special IREG entry of " << length << " bytes is too long to be saved; it is left out" << std::endl;
}
} // namespace

namespace Ireg_bytes {
uint8_t lift_byte(int lift) {
	// Lift 5 gives 0x50, which keeps the low four bits in the high nibble; lift 18 (0x12) gives
	// 0x21.
	return static_cast<uint8_t>(((lift & 15) << 4) | ((lift >> 4) & 15));
}

uint8_t flag_byte(const Game_object& obj) {
	return static_cast<uint8_t>((obj.get_flag(Ireg_game_object::invisible) ? 1 : 0) |
	                            (obj.get_flag(Ireg_game_object::okay_to_take) ? 8 : 0));
}

uint8_t quality_byte(const Game_object& obj) {
	switch (obj.get_info().get_shape_class()) {
	case quality_flags_class:
		return flag_byte(obj);
	case quantity_class:
		// A quantity of 5 that is okay to take becomes 0x85; the flag takes the top bit, so
		// quantities above 127 lose their high bits.
		return static_cast<uint8_t>((obj.get_quality() & 0x7f) |
		                            (obj.get_flag(Ireg_game_object::okay_to_take) ? 0x80 : 0));
	default:
		return static_cast<uint8_t>(obj.get_quality() & 0xff);
	}
}

Contents_level::Contents_level() {
	contents_level++;
}

// Lowering the level in the destructor keeps the count right on the early returns of the sizing
// methods too.
Contents_level::~Contents_level() {
	contents_level--;
}

int Contents_level::current() {
	return contents_level;
}

bool Contents_level::at_deepest() {
	return contents_level >= World_map::c_max_contents_depth;
}

bool must_stay_in_memory(const Game_object& obj) {
	// Open windows come with the gump handler; until then none shows an
	// object, and a running script is what keeps one here.
	return Usecode_script::find_for_object(&obj) != nullptr;
}
} // namespace Ireg_bytes

int write_usecode_name_record(ODataSource* out, const std::string& name) {
	// The closing zero byte counts as data. The name "abc" has length 4, and the answer is 8 with
	// the marker, the type and the two length bytes.
	const int length = static_cast<int>(name.size()) + 1;
	if (length > Ireg_bytes::max_special_length) {
		// Only the writing call reports, so that measuring a name first does not report it twice.
		if (out) {
			report_too_long(length);
		}
		return 0;
	}
	if (out) {
		out->write_u8(special_entry);
		out->write_u8(4);
		out->write_u16(static_cast<uint32_t>(length));
		out->write_bytes(name.data(), name.size());
		out->write_u8(0);
	}
	return length + 4;
}

void write_attribute_record(ODataSource& out, const std::vector<std::pair<std::string, int>>& values) {
	if (values.empty()) {
		return;
	}
	size_t length = 0;
	for (const auto& [name, value] : values) {
		// Each value costs its name, a zero byte and two bytes of number. The sum must be known
		// before the entry starts, because the length stands ahead of the data.
		length += name.size() + 3;
	}
	if (length > static_cast<size_t>(Ireg_bytes::max_special_length)) {
		report_too_long(static_cast<int>(std::min<size_t>(length, INT32_MAX)));
		return;
	}
	out.write_u8(special_entry);
	out.write_u8(3);
	out.write_u16(static_cast<uint32_t>(length));
	for (const auto& [name, value] : values) {
		out.write_bytes(name.data(), name.size());
		out.write_u8(0);
		out.write_u16(static_cast<uint32_t>(value));
	}
}

// ---- Every movable object ----

int Ireg_game_object::ireg_escape_size() const {
	// The short header has ten bits for the shape and six for the frame. This test comes first
	// because the shape escape also covers a high lift: shape 1024 at lift 20 answers 2, not 3.
	// write_ireg_header must choose in the same order, or sizes and records disagree.
	if (get_shapenum() > 1023 || static_cast<uint8_t>(written_frame()) > 63) {
		return 2;
	}
	return get_lift() > 15 ? 1 : 0;
}

uint8_t* Ireg_game_object::write_ireg_header(int n, uint8_t* buf) const {
	int x = get_tx();
	int y = get_ty();
	// In a container the object's own tile is stored as it is. In a chunk the world tile is
	// reduced to 0 .. 255, so 1000 becomes 232. With neither, 0xf0 is added, so 3 becomes 243.
	if (!get_owner()) {
		if (get_chunk()) {
			// A wiggling object is stored at its home tile.
			const Tile_pos home = get_original_tile_pos();
			x = home.x % 256;
			y = home.y % 256;
		} else {
			x += 0xf0;
			y += 0xf0;
		}
	}
	const unsigned shape = static_cast<uint16_t>(get_shapenum());
	const unsigned frame = static_cast<uint8_t>(written_frame());
	// The frame gets a byte of its own here, so the stored length is n + 1, while the body that
	// follows is as long as in the short form.
	if (ireg_escape_size() == 2) {
		*buf++ = shape_escape;
		*buf++ = static_cast<uint8_t>(n + 1);
		*buf++ = static_cast<uint8_t>(x);
		*buf++ = static_cast<uint8_t>(y);
		put_u16(buf, shape);
		buf += 2;
		*buf++ = static_cast<uint8_t>(frame);
		return buf;
	}
	// The lift escape is only a byte put in front; the length after it stays n.
	if (get_lift() > 15) {
		*buf++ = lift_escape;
	}
	*buf++ = static_cast<uint8_t>(n);
	*buf++ = static_cast<uint8_t>(x);
	*buf++ = static_cast<uint8_t>(y);
	*buf++ = static_cast<uint8_t>(shape & 0xff);
	*buf++ = static_cast<uint8_t>(((shape >> 8) & 3) | (frame << 2));
	return buf;
}

void Ireg_game_object::write_ireg(ODataSource& out) {
	Record rec(*this, 10);
	// body[0] is byte 4 of the record. Plain objects keep the lift there, while the 12-byte
	// records and the spell book keep it in body[5].
	rec.body[0] = Ireg_bytes::lift_byte(get_lift());
	rec.body[1] = Ireg_bytes::quality_byte(*this);
	rec.body[2] = get_flag(is_temporary) ? 1 : 0;
	rec.write(out);
	World_map::write_ireg_scripts(out, this);
}

int Ireg_game_object::ireg_size() {
	// 11 is the length byte and the 10 record bytes. Scripts need no count, since an object that
	// has one answers -1.
	return Ireg_bytes::must_stay_in_memory(*this) ? -1 : 11 + ireg_escape_size();
}

// ---- Containers ----

int Container_game_object::contents_marker() const {
	const Game_object* first = get_first_content();
	// This must be asked at the same level as write_contents, before that raises it, so that a
	// marker of 0 goes with contents written outside the container's own list.
	if (!first || Contents_level::at_deepest()) {
		return 0;
	}
	// The reader takes a marker of 0 for an empty container: contents whose
	// last object has shape 0 still say that they are there.
	const int shape = first->get_prev()->get_shapenum();
	return shape == 0 ? 1 : shape;
}

void Container_game_object::write_contents(ODataSource& out) {
	Game_object* first = get_first_content();
	// No end byte either: the marker of 0 already tells the reader that no list follows.
	if (!first) {
		return;
	}
	if (Contents_level::at_deepest()) {
		// The reader would skip a deeper list: the contents follow the
		// container in its own list (its marker says it is empty), so that
		// everything written is read back.
		if (!flattening) {
			std::cerr << "Containers nested deeper than " << World_map::c_max_contents_depth
			          << " levels are saved with their contents beside them" << std::endl;
		}
		// The old value is put back afterwards, so a container inside this list leaves the flag
		// set, and only the outermost one clears it.
		const bool was_flattening = flattening;
		flattening = true;
		Game_object* obj = first;
		// The level is not raised, so containers met here are flattened in turn. No end byte is
		// written, because the list that holds this container goes on after them and closes
		// itself.
		do {
			obj->write_ireg(out);
			obj = obj->get_next();
		} while (obj && obj != first);
		flattening = was_flattening;
		return;
	}
	// Raised before the first record is written, since containers in the list choose their marker
	// by the level they stand at.
	const Contents_level deeper;
	Game_object* obj = first;
	do {
		obj->write_ireg(out);
		obj = obj->get_next();
	} while (obj && obj != first);
	out.write_u8(contents_end);
}

int Container_game_object::contents_ireg_size() {
	Game_object* first = get_first_content();
	if (!first) {
		return 0;
	}
	if (Contents_level::at_deepest()) {
		// Too deep to be read back as it stands: it stays in memory.
		return -1;
	}
	const Contents_level deeper;
	// Starts with the end byte that write_contents puts after the list.
	int total = 1;
	Game_object* obj = first;
	do {
		const int size = obj->ireg_size();
		// One object that cannot be sized holds back the whole container, and through its caller
		// every container around it.
		if (size < 0) {
			return -1;
		}
		total += size;
		obj = obj->get_next();
	} while (obj && obj != first);
	return total;
}

void Container_game_object::write_ireg(ODataSource& out) {
	Record rec(*this, 12);
	// The marker goes out before the contents it announces, and the scripts come after the end
	// byte, so they belong to the container and not to its last content.
	put_u16(rec.body, static_cast<unsigned>(contents_marker()));
	rec.body[3] = static_cast<uint8_t>(get_quality() & 0xff);
	rec.body[5] = Ireg_bytes::lift_byte(get_lift());
	rec.body[6] = static_cast<uint8_t>(get_durability());
	rec.body[7] = Ireg_bytes::flag_byte(*this);
	rec.write(out);
	write_contents(out);
	World_map::write_ireg_scripts(out, this);
}

int Container_game_object::ireg_size() {
	if (Ireg_bytes::must_stay_in_memory(*this)) {
		return -1;
	}
	const int contents = contents_ireg_size();
	// 13 is the length byte and the 12 record bytes. A container with one plain object, neither
	// needing an escape, takes 13 + 1 + 11 = 25.
	return contents < 0 ? -1 : 13 + ireg_escape_size() + contents;
}

// ---- Barges ----

void Barge_object::write_ireg(ODataSource& out) {
	Record rec(*this, 12);
	rec.body[0] = get_xtiles();
	rec.body[1] = get_ytiles();
	const Game_window* gwin = Game_window::get_instance();
	const bool moving = gwin && gwin->get_moving_barge() == this;
	// The direction starts at bit 1 and the moving mark is bit 3: direction 3 on the moving barge
	// gives 14.
	rec.body[3] = static_cast<uint8_t>(get_dir() * 2 + (moving ? 8 : 0));
	rec.body[5] = Ireg_bytes::lift_byte(get_lift());
	rec.write(out);
	// Clamped at both ends: a negative count writes no riders, and one larger than the list stops
	// at its end. ireg_size uses the same bound, so that both cover the same riders.
	const size_t permanent = std::min(riders.size(), static_cast<size_t>(std::max(permanent_count, 0)));
	{
		// The block ends the deeper level before the barge's own scripts are written.
		const Contents_level deeper;
		for (size_t i = 0; i < permanent; i++) {
			riders[i]->write_ireg(out);
		}
	}
	// Written even without riders, unlike a container's, so ireg_size adds 1 for it in every case.
	out.write_u8(contents_end);
	World_map::write_ireg_scripts(out, this);
}

int Barge_object::ireg_size() {
	const Game_window* gwin = Game_window::get_instance();
	// The moving barge stays in memory even when no script is attached to it.
	if ((gwin && gwin->get_moving_barge() == this) || Usecode_script::find_for_object(this)) {
		return -1;
	}
	int total = 13 + ireg_escape_size() + 1;
	const Contents_level deeper;
	const size_t permanent = std::min(riders.size(), static_cast<size_t>(std::max(permanent_count, 0)));
	for (size_t i = 0; i < permanent; i++) {
		const int size = riders[i]->ireg_size();
		if (size < 0) {
			return -1;
		}
		total += size;
	}
	return total;
}

// ---- Eggs ----

void Egg_object::write_ireg(ODataSource& out) {
	// A third data value lengthens the record by two bytes; when it is 0 it is left out, and
	// ireg_size makes the same choice.
	Record rec(*this, data3 != 0 ? 14 : 12);
	put_u16(rec.body, get_itype());
	rec.body[2] = probability;
	put_u16(rec.body + 3, static_cast<uint16_t>(data1));
	rec.body[5] = Ireg_bytes::lift_byte(get_lift());
	put_u16(rec.body + 6, static_cast<uint16_t>(data2));
	if (data3 != 0) {
		put_u16(rec.body + 8, static_cast<uint16_t>(data3));
	}
	rec.write(out);
	if (!usecode_name.empty()) {
		// The name entry stands between the egg's record and its scripts.
		write_usecode_name_record(&out, usecode_name);
	}
	World_map::write_ireg_scripts(out, this);
}

int Egg_object::ireg_size() {
	if (Ireg_bytes::must_stay_in_memory(*this)) {
		return -1;
	}
	int size = 13 + ireg_escape_size() + (data3 != 0 ? 2 : 0);
	if (!usecode_name.empty()) {
		// Without a stream this only measures. A name too long adds 0, just as writing it puts out
		// nothing.
		size += write_usecode_name_record(nullptr, usecode_name);
	}
	return size;
}

// ---- Spell books and virtue stones ----

void write_spellbook_ireg(ODataSource& out, const Ireg_game_object& book, const uint8_t spells[9], int bookmark) {
	Record rec(book, 18);
	// The lift in body[5] splits the nine spell bytes into five and four; body[10] to body[12]
	// stay 0 before the bookmark.
	std::copy(spells, spells + 5, rec.body);
	rec.body[5] = Ireg_bytes::lift_byte(book.get_lift());
	std::copy(spells + 5, spells + 9, rec.body + 6);
	rec.body[13] = static_cast<uint8_t>(bookmark < 0 ? 255 : bookmark);
	rec.write(out);
	World_map::write_ireg_scripts(out, &book);
}

int spellbook_ireg_size(const Ireg_game_object& book) {
	return Ireg_bytes::must_stay_in_memory(book) ? -1 : 19 + book.ireg_escape_size();
}

void write_virtue_stone_ireg(ODataSource& out, const Ireg_game_object& stone, const Tile_pos& target,
                             int target_map) {
	Record rec(stone, 12);
	rec.body[0] = static_cast<uint8_t>(target.x % 256);
	rec.body[1] = static_cast<uint8_t>(target.y % 256);
	// The target is split into a place within a 256-tile square and the square's number, twelve to
	// a row. Tile 600, 300 gives 88, 44 and square 1 * 12 + 2 = 14.
	rec.body[2] = static_cast<uint8_t>((target.y / 256) * 12 + target.x / 256);
	rec.body[3] = static_cast<uint8_t>(target.z);
	// The stone's own lift; the target's is in body[3].
	rec.body[5] = Ireg_bytes::lift_byte(stone.get_lift());
	rec.body[6] = static_cast<uint8_t>(target_map);
	rec.write(out);
	// A stone's scripts are kept like any other object's.
	World_map::write_ireg_scripts(out, &stone);
}

int virtue_stone_ireg_size(const Ireg_game_object& stone) {
	return Ireg_bytes::must_stay_in_memory(stone) ? -1 : 13 + stone.ireg_escape_size();
}

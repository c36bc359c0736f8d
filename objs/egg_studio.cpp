// An egg's packed type word, copies of eggs, and the map-editor exchange of
// eggs.
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/egg_factory.h"
#include "objs/egg_object.h"
#include "objs/studio_edit.h"
#include "shapes/shapeinf/shape_info.h"
#include "tools/cheat.h"
#include "tools/editor_messages.h"
#include "tools/editor_records.h"
#include "tools/editor_server.h"

#include <algorithm>
#include <iostream>

// Holds shared ownership of the egg last sent to the map editor, so it stays valid while an answer
// is awaited. An update with a non-zero handle is accepted only while this is set.
std::shared_ptr<Egg_object> Egg_object::studio_edit_egg;

namespace {
constexpr int egg_studio_egg_shape = 275;
constexpr int missile_shape = 200;

bool shape_is_animated(int shape) {
	const Shape_info& info = ShapeID(shape, 0).get_info();
	return (info.get_tfa(0) & 0x05) != 0;
}

// The frame a new egg of the kind shows; the missile egg's shape follows its
// direction.
int default_frame(int type, int data2, int& shape) {
	switch (type) {
	case Egg_object::egg_monster:
		return 0;
	case Egg_object::egg_jukebox:
		return 2;
	case Egg_object::egg_soundsfx:
		return 1;
	case Egg_object::egg_voice:
		return 3;
	// The only case that writes shape. The caller must therefore settle the shape first and check
	// the result only after this call.
	case Egg_object::egg_missile:
		shape = missile_shape;
		// Values 0 to 7 give frames 2 to 5, two values to a frame: 6 becomes 3 + 2 = 5. Any bit
		// above the lowest three, as in 8, gives frame 1.
		return (data2 & 0xf8) != 0 ? 1 : ((data2 >> 1) & 0x7f) + 2;
	case Egg_object::egg_teleport:
	case Egg_object::egg_teleport_map:
		return 5;
	case Egg_object::egg_weather:
		return 4;
	case Egg_object::egg_path:
		return 6;
	default:
		return 7;
	}
}
} // namespace

// Bits 0-3 hold the type, 4-6 the criterion, 7 to 9 nocturnal, once and hatched, 10-14 the
// distance and 15 auto-reset. Type 1, criterion 2, once and distance 40 give 0x7d21, with the
// distance stored as 31.
unsigned Egg_object::get_itype() const {
	// Capped rather than masked: an uncapped 40 would shift into bit 15 and read as auto-reset.
	const unsigned d = std::min<unsigned>(distance, 31);
	return (type & 15u) | ((criteria & 7u) << 4) | (is_nocturnal() ? 0x80u : 0) | (is_once() ? 0x100u : 0) |
	       (is_hatched() ? 0x200u : 0) | (d << 10) | (is_auto_reset() ? 0x8000u : 0);
}

// Replaces the whole flag byte, so a flag not passed as true is cleared.
void Egg_object::set_egg_flags(bool nocturnal, bool once, bool hatched, bool auto_reset) {
	flags = static_cast<uint8_t>((nocturnal ? nocturnal_bit : 0) | (once ? once_bit : 0) | (hatched ? hatched_bit : 0) |
	                             (auto_reset ? auto_reset_bit : 0));
}

// Derived from criteria and type, so it must be called again after either changes.
void Egg_object::update_solid_area() {
	solid_area = criteria == crit_wide_area || criteria == crit_item_placed || type == egg_teleport ||
	             type == egg_teleport_map;
}

// Type, criterion, flags and distance are passed in the packed word, so a distance above 31 is
// passed as 31. An empty usecode name is passed as null.
std::shared_ptr<Egg_object> Egg_object::create_copy(const Egg_object& egg, int tx, int ty, int lift) {
	const std::string& name = egg.get_usecode_name();
	return make_egg(false, egg.get_shapenum(), egg.get_framenum(), tx, ty, lift, egg.get_itype(), egg.probability,
	                egg.data1, egg.data2, egg.data3, name.empty() ? nullptr : name.c_str());
}

bool Egg_object::edit_in_studio() {
	if (editor_client_state < 0 || !cheat.map_edit_mode) {
		return false;
	}
	// Dropped before sending, so that after a failed send no egg counts as being edited.
	studio_edit_egg.reset();
	const Tile_pos t = get_tile_pos();
	Editor_egg_data d;
	d.tx = t.x;
	d.ty = t.y;
	d.lift = t.z;
	d.shape = get_shapenum();
	d.frame = get_framenum();
	d.type = type;
	d.criteria = criteria & 7;
	d.probability = probability;
	d.distance = distance & 63;
	d.nocturnal = is_nocturnal();
	d.once = is_once();
	d.hatched = is_hatched();
	d.auto_reset = is_auto_reset();
	// The casts pass on the 16-bit pattern, so a negative value such as -1 turns into 65535.
	d.data1 = static_cast<uint16_t>(data1);
	d.data2 = static_cast<uint16_t>(data2);
	d.data3 = static_cast<uint16_t>(data3);
	d.usecode_name = usecode_name;
	if (editor_send_egg(editor_client_state, this, d) == -1) {
		std::cout << "Error sending egg data to OrvanStudio" << std::endl;
		// A failed send still answers true: the double-click was taken by map editing.
		return true;
	}
	std::cout << "Sent egg data to OrvanStudio" << std::endl;
	studio_edit_egg = std::static_pointer_cast<Egg_object>(shared_from_this());
	return true;
}

// A handle of 0 asks for a new egg, placed by a click; any other handle replaces the edited egg.
// Either way a fresh object is built, and an existing egg is not altered in place.
void Egg_object::apply_studio_update(const unsigned char* data, int datalen) {
	Editor_egg_data d;
	if (!decode_egg_record(data, datalen, d)) {
		std::cout << "Error decoding egg" << std::endl;
		return;
	}
	std::shared_ptr<Egg_object> old;
	if (d.handle != 0) {
		if (!studio_edit_egg) {
			std::cout << "Egg from OrvanStudio is not being edited" << std::endl;
			return;
		}
		// The editor names eggs by the handle it was given; only the one
		// being edited can be meant.
		old = studio_edit_egg;
	}
	Game_window* gwin = Game_window::get_instance();
	int shape = d.shape;
	if (shape == -1) {
		shape = old ? old->get_shapenum() : egg_studio_egg_shape;
	}
	int frame = d.frame;
	if (frame == -1) {
		// This may replace shape too, even one the editor sent, so it runs before the fit check
		// below.
		frame = default_frame(d.type, d.data2, shape);
	}
	// Refused before anything changes or a click is awaited.
	if (!studio_shape_fits("Egg", shape, frame) || !studio_tile_fits("Egg", d.tx, d.ty, d.lift)) {
		return;
	}
	// From here old alone carries the edited egg through this method. A cancelled placement leaves
	// no egg being edited.
	studio_edit_egg.reset();
	int click_x = 0;
	int click_y = 0;
	if (!old && !editor_wait_for_placing_click(click_x, click_y)) {
		editor_send_message(editor_client_state, editor_msg_cancelled, nullptr, 0);
		return;
	}
	// Only the four type bits go into the packed word; criterion, distance and flags are set after
	// placing. The tile is cut to its place within a chunk, 35 becoming 3, and the move or drop
	// below decides the final position.
	std::shared_ptr<Egg_object> egg =
	    make_egg(shape_is_animated(shape), shape, frame, d.tx & 15, d.ty & 15, d.lift, static_cast<unsigned>(d.type) & 0xf,
	             d.probability, d.data1, d.data2, d.data3, d.usecode_name.c_str());
	if (old) {
		const Tile_pos pos = old->get_tile_pos();
		// A replacement takes the old egg's tile, lift and map.
		egg->move(pos.x, pos.y, pos.z, old->map_number());
	} else {
		if (gwin == nullptr || !gwin->drop_object_at_lowest_lift(egg.get(), click_x, click_y)) {
			editor_send_message(editor_client_state, editor_msg_cancelled, nullptr, 0);
			return;
		}
		editor_send_message(editor_client_state, editor_msg_placed, nullptr, 0);
	}
	egg->add_dirty();
	egg->probability = static_cast<uint8_t>(d.probability);
	egg->criteria = static_cast<uint8_t>(d.criteria & 7);
	egg->distance = static_cast<uint8_t>(d.distance & 31);
	egg->set_egg_flags(d.nocturnal, d.once, d.hatched, d.auto_reset);
	// Must follow the assignment of the criterion, which it reads.
	egg->update_solid_area();
	if (old) {
		old->remove_self();
		// The replacement becomes the edited egg, so the editor can send further updates without
		// the egg being opened again.
		studio_edit_egg = egg;
	}
	// Its area follows the new criterion and distance.
	if (World_chunk* chunk = egg->get_chunk()) {
		// The egg joined its chunk before its criterion and distance were set, so it is registered
		// again with the final values.
		chunk->remove_egg(egg.get());
		chunk->add_egg(egg.get());
	}
	if (gwin) {
		gwin->set_all_dirty();
	}
	std::cout << "Egg updated" << std::endl;
}

// Also ends the editing: once the egg is let go, an update that carries a handle is refused.
void Egg_object::mark_edited_dirty() {
	if (studio_edit_egg) {
		studio_edit_egg->add_dirty();
		studio_edit_egg.reset();
	}
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_all_dirty();
	}
}

void Egg_object::debug_print() const {
	// Without the casts a byte-sized field would print as a character instead of a number.
	std::cout << "Egg type is " << static_cast<int>(type) << ", prob = " << static_cast<int>(probability)
	          << ", distance = " << static_cast<int>(distance) << ", crit = " << static_cast<int>(criteria)
	          << ", once = " << (is_once() ? 1 : 0) << ", hatched = " << (is_hatched() ? 1 : 0)
	          << ", areset = " << (is_auto_reset() ? 1 : 0) << ", data1 = " << data1 << ", data2 = " << data2
	          << ", data3 = " << data3 << std::endl;
}

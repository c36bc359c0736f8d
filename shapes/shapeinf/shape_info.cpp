/*
 * Turns the raw bytes and optional records of one shape into answers about size, light,
 * paperdolls, turning and contents, and edits or copies that data. The tfa bytes are the source of
 * the footprint: the setters here that change them finish by recomputing dims, which the size
 * getters read, so the two must change together. Lookups that find no record give a default such
 * as 0, 1 or null. Copying gives the target its own instances of the records held by pointer, so
 * no two shapes share one.
 */
#include "shapes/shapeinf/shape_info.h"

#include "shapes/miscinf.h"
#include "shapes/shape_library.h"

#include "game/gamewin.h"
#include "imagewin/image_buffer.h"

namespace {
template <class R>
std::unique_ptr<R> deep_copy(const std::unique_ptr<R>& rec) {
	return rec ? std::make_unique<R>(*rec) : nullptr;
}
}  // namespace

// Widths are stored less one, the height as it is: tfa[2] = 0x0A gives 3 by 2 tiles, and tfa[0] =
// 0x60 gives height 3.
void Shape_info::set_dims_from_tfa() {
	dims[0] = static_cast<unsigned char>((tfa[2] & 7) + 1);
	dims[1] = static_cast<unsigned char>(((tfa[2] >> 3) & 7) + 1);
	dims[2] = static_cast<unsigned char>(tfa[0] >> 5);
}

void Shape_info::set_tfa(unsigned char b0, unsigned char b1, unsigned char b2) {
	tfa = {b0, b1, b2};
	set_dims_from_tfa();
}

void Shape_info::set_tfa_byte(int i, unsigned char value) {
	if (i < 0 || i > 2) {
		return;
	}
	tfa[static_cast<size_t>(i)] = value;
	set_dims_from_tfa();
}

// The masks keep the flag bits that share these bytes. Tiles fit 1 to 8 and height 0 to 7; larger
// values wrap, so 9 tiles are stored as 1.
void Shape_info::set_3d(int xtiles, int ytiles, int height) {
	tfa[2] = static_cast<unsigned char>((tfa[2] & 0xC0) | ((xtiles - 1) & 7) | (((ytiles - 1) & 7) << 3));
	tfa[0] = static_cast<unsigned char>((tfa[0] & 0x1F) | ((height & 7) << 5));
	set_dims_from_tfa();
}

bool Shape_info::get_weapon_offset(int frame, unsigned char& x, unsigned char& y) const {
	if (!weapon_offsets) {
		return false;
	}
	// Dropping bit 5 and above gives a rotated frame the entry of its unrotated one: frame 33
	// reads bytes 2 and 3. When a table exists, x and y are overwritten even if the result is
	// false.
	const size_t at = static_cast<size_t>(frame & 31) * 2;
	x = (*weapon_offsets)[at];
	y = (*weapon_offsets)[at + 1];
	return !(x == 255 && y == 255);
}

void Shape_info::set_weapon_offset(int frame, unsigned char x, unsigned char y) {
	if (frame < 0 || frame >= 32) {
		return;
	}
	const size_t at = static_cast<size_t>(frame) * 2;
	// Clearing never creates a table, so a shape without one stays without.
	if (x == 255 && y == 255) {
		if (weapon_offsets) {
			(*weapon_offsets)[at] = 255;
			(*weapon_offsets)[at + 1] = 255;
		}
		return;
	}
	if (!weapon_offsets) {
		weapon_offsets = std::make_unique<Weapon_offsets>();
		// Filling with 255 makes the other 31 frames read as having no point; zeros would count as
		// a real point at (0, 0).
		weapon_offsets->fill(255);
	}
	(*weapon_offsets)[at] = x;
	(*weapon_offsets)[at + 1] = y;
}

// n must be 0 to 15 to reach a bit of the 16-bit field.
void Shape_info::set_shape_flag(int n, bool on) {
	const auto bit = static_cast<uint16_t>(1u << n);
	shape_flags = static_cast<uint16_t>(on ? (shape_flags | bit) : (shape_flags & ~bit));
}

// An existing record is returned as it is, and frame_count is then ignored. The shape keeps
// ownership.
Animation_info* Shape_info::get_or_create_animation_info(int frame_count) {
	if (!aniinf) {
		aniinf = Animation_info::create(0, frame_count);
	}
	return aniinf.get();
}

int Shape_info::get_object_light(int frame) const {
	const bool light_source = is_light_source();
	if (!light_source && !gameplay_enhancements) {
		return 0;
	}
	// Once a shape has light records they decide alone: a frame that none matches gives 0, even
	// for a light source. The plain value of 1 is only for light sources without records.
	if (!lightinf.empty()) {
		const Light_info* rec = find_single_record(lightinf, static_cast<uint16_t>(frame & 31));
		return rec ? rec->light : 0;
	}
	return light_source ? 1 : 0;
}

int Shape_info::get_object_warmth(int frame) const {
	const Warmth_info* rec = find_single_record(warminf, static_cast<uint16_t>(frame & 31));
	return rec ? rec->warmth : 0;
}

const Paperdoll_npc* Shape_info::npcpaperdoll_or_default(bool female) const {
	if (npcpaperdoll) {
		return npcpaperdoll.get();
	}
	// Static, so the pointer handed out stays valid after the call.
	static const Paperdoll_npc none;
	const Shape_library* library = Shape_library::get_instance();
	if (library == nullptr) {
		return &none;
	}
	const int avatar = female ? Misc_shape_tables::default_alt_avatar_shape() : Misc_shape_tables::default_avatar_shape();
	// Shape -1 stands for the fallback record here; has_info is asked first so that the choice is
	// explicit.
	const Shape_info& info = library->has_info(avatar) ? library->get_info(avatar) : library->get_info(-1);
	const Paperdoll_npc* rec = info.get_npc_paperdoll();
	return rec != nullptr ? rec : &none;
}

const Paperdoll_item* Shape_info::get_item_paperdoll(int frame, int spot) const {
	// The extra spots of the paperdoll share the data of the ordinary ones.
	switch (spot) {
	case 18:
		spot = 3;
		break;
	case 19:
		spot = 4;
		break;
	case 20:
		spot = 10;
		break;
	case 21:
		spot = 2;
		break;
	default:
		break;
	}
	using Key = std::pair<uint16_t, int16_t>;
	const Key exact{static_cast<uint16_t>(frame), static_cast<int16_t>(spot)};
	const Key any{uint16_t{0xFFFF}, static_cast<int16_t>(spot)};
	// An exact frame wins over the record for every frame. As 0xFFFF sorts after the other frames,
	// the second search can go on from where the first one stopped.
	auto it = record_lower_bound(objpaperdoll, objpaperdoll.begin(), exact);
	if (record_matches(objpaperdoll, it, exact)) {
		return &*it;
	}
	it = record_lower_bound(objpaperdoll, it, any);
	return record_matches(objpaperdoll, it, any) ? &*it : nullptr;
}

int Shape_info::can_contain(int shape) const {
	const Content_rules* rule = find_single_record(cntrules, static_cast<uint16_t>(shape));
	// Without a rule for the shape, the container accepts it.
	return rule ? rule->accept : 1;
}

uint32_t Shape_info::get_frame_flags(int frame, int quality) const {
	const auto* rec = find_record(frflagsinf, static_cast<uint16_t>(frame), static_cast<uint16_t>(quality));
	return rec ? rec->frame_flags : 0;
}

int Shape_info::get_effective_hps(int frame, int quality) const {
	const auto* rec = find_record(hpinf, static_cast<uint16_t>(frame), static_cast<uint16_t>(quality));
	return rec ? rec->hps : 0;
}

const Frame_name_info* Shape_info::get_frame_name(int frame, int quality) const {
	return find_record(nameinf, static_cast<uint16_t>(frame), static_cast<uint16_t>(quality));
}

const Frame_usecode_info* Shape_info::get_frame_usecode(int frame, int quality) const {
	return find_record(frucinf, static_cast<uint16_t>(frame), static_cast<uint16_t>(quality));
}

// Barge parts are tested first, so their frames turn by heading even if the mirrored flag is set.
// For example, frame 6 turned by 3 has heading 2 and becomes 4 + (3 + 2) % 4 = 5.
int Shape_info::get_rotated_frame(int frame, int quarter_turns) const {
	if (barge_type == 2) {
		// Barge parts keep their four headings in the low two bits.
		const int heading = frame % 4;
		return frame - heading + (quarter_turns + heading) % 4;
	}
	if (!has_mirrored_rotation()) {
		// Such shapes have only two orientations, told apart by bit 5: an odd number of turns
		// flips it, a half turn changes nothing.
		return frame ^ ((quarter_turns % 2) << 5);
	}
	const bool rotated = (frame & 0x20) != 0;
	switch (quarter_turns) {
	case 2:
		return frame ^ 2;
	case 1:
		// The masks depend on bit 5 so that single turns add up: frame 0 goes to 33, 2, 35 and
		// back to 0, and two of them equal the half turn above. Three turns use the opposite
		// masks, which undoes one turn.
		return rotated ? frame ^ 3 ^ 0x20 : frame ^ 1 ^ 0x20;
	case 3:
		return rotated ? frame ^ 1 ^ 0x20 : frame ^ 3 ^ 0x20;
	default:
		return frame;
	}
}

void Shape_info::paint_bbox(int x, int y, int frame, Image_buffer* buffer, unsigned char colour, int edges) const {
	if (!buffer) {
		return;
	}
	const int xt = get_3d_xtiles(frame);
	const int yt = get_3d_ytiles(frame);
	const int zt = get_3d_height();
	struct Corner {
		int dx, dy, dz;
	};
	const Corner corners[8] = {{0, 0, 0},   {-xt, 0, 0},  {0, -yt, 0},   {0, 0, zt},
	                           {-xt, 0, zt}, {0, -yt, zt}, {-xt, -yt, 0}, {-xt, -yt, zt}};
	struct Edge {
		int from, to, bits;
	};
	// Each edge holds two corner indexes and the edge groups it belongs to; 3 puts it in both, so
	// it is drawn for either choice.
	static constexpr Edge box_edges[12] = {{0, 1, 3}, {1, 6, 2}, {6, 2, 2}, {2, 0, 3}, {0, 3, 1}, {1, 4, 3},
	                                       {6, 7, 2}, {2, 5, 3}, {3, 4, 1}, {4, 7, 3}, {7, 5, 3}, {5, 3, 1}};
	// A tile is 8 pixels, and each unit of height moves a point 4 pixels left and 4 up. A box of
	// height 3 has its top shifted by 12 pixels both ways.
	auto sx = [&](const Corner& c) { return x + 8 * c.dx - 1 - 4 * c.dz; };
	auto sy = [&](const Corner& c) { return y + 8 * c.dy - 1 - 4 * c.dz; };
	for (const Edge& e : box_edges) {
		if ((e.bits & edges) == 0) {
			continue;
		}
		const Corner& a = corners[e.from];
		const Corner& b = corners[e.to];
		buffer->draw_line8(colour, sx(a), sy(a), sx(b), sy(b), nullptr);
	}
}

void Shape_info::copy_from(const Shape_info& other, bool keep_paperdolls) {
	if (this == &other) {
		return;
	}
	tfa = other.tfa;
	dims = other.dims;
	weight = other.weight;
	volume = other.volume;
	shpdims = other.shpdims;
	ready_type = other.ready_type;
	alt_ready1 = other.alt_ready1;
	alt_ready2 = other.alt_ready2;
	spell_flag = other.spell_flag;
	occludes = other.occludes;
	// Shape and font move as a pair. Even with keep_paperdolls, a target without a gump takes the
	// other's; the paperdoll records below follow the same rule when absent or empty.
	if (!keep_paperdolls || gump_shape < 0) {
		gump_shape = other.gump_shape;
		gump_font = other.gump_font;
	}
	monster_food = other.monster_food;
	mountain_top = other.mountain_top;
	barge_type = other.barge_type;
	actor_flags = other.actor_flags;
	shape_flags = other.shape_flags;
	field_type = other.field_type;
	// The bookkeeping bits travel with the data, replacing those of the target rather than merging
	// with them.
	modified_fields = other.modified_fields;
	patched_fields = other.patched_fields;
	static_records = other.static_records;
	weapon_offsets = deep_copy(other.weapon_offsets);
	armor = deep_copy(other.armor);
	ammo = deep_copy(other.ammo);
	weapon = deep_copy(other.weapon);
	monstinf = deep_copy(other.monstinf);
	sfxinf = deep_copy(other.sfxinf);
	explosion = deep_copy(other.explosion);
	aniinf = deep_copy(other.aniinf);
	body = deep_copy(other.body);
	if (!keep_paperdolls || !npcpaperdoll) {
		npcpaperdoll = deep_copy(other.npcpaperdoll);
	}
	if (!keep_paperdolls || objpaperdoll.empty()) {
		objpaperdoll = other.objpaperdoll;
	}
	hpinf = other.hpinf;
	frflagsinf = other.frflagsinf;
	cntrules = other.cntrules;
	nameinf = other.nameinf;
	frucinf = other.frucinf;
	lightinf = other.lightinf;
	warminf = other.warminf;
}

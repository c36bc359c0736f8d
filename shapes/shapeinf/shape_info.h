#ifndef LNTF_SHAPES_SHAPEINF_SHAPE_INFO_H
#define LNTF_SHAPES_SHAPEINF_SHAPE_INFO_H

#include "shapes/shapeinf/ammo_info.h"
#include "shapes/shapeinf/animation_info.h"
#include "shapes/shapeinf/armor_info.h"
#include "shapes/shapeinf/body_info.h"
#include "shapes/shapeinf/explosion_info.h"
#include "shapes/shapeinf/frame_records.h"
#include "shapes/shapeinf/monster_info.h"
#include "shapes/shapeinf/paperdoll_item.h"
#include "shapes/shapeinf/paperdoll_npc.h"
#include "shapes/shapeinf/sfx_info.h"
#include "shapes/shapeinf/weapon_info.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class Image_buffer;
struct Shape_info_readers;

// The game data of one shape of the main shape file: footprint, weight and
// volume, class and flags, where it is worn, and the optional records.
class Shape_info {
public:
	// Bits of patched_fields (and modified_fields): which plain fields a patch set.
	enum Patched_bits : uint32_t {
		Ready_type_patched = 1,
		Gump_patched = 2,
		Monster_food_patched = 4,
		Actor_flags_patched = 8,
		Mountain_top_patched = 0x10,
		Alt_ready_patched = 0x20,
		Barge_type_patched = 0x40,
		Field_type_patched = 0x80,
		Shape_flags_patched = 0x100,  // << n for shape_flags bit n
		On_hit_usecode_patched = 0x40000,
	};
	// Bits of static_records: which record kinds a static source supplied.
	enum Static_record_bits : uint32_t {
		Weapon_static = 1,
		Ammo_static = 2,
		Armor_static = 4,
		Monster_static = 8,
		Explosion_static = 0x10,
		Sfx_static = 0x20,
		Animation_static = 0x40,
		Npc_paperdoll_static = 0x80,
		Body_static = 0x100,
	};
	// Bits of shape_flags, one per boolean section of the data files.
	enum Shape_flag {
		usecode_events = 0,
		is_body = 1,
		lightweight = 2,
		quantity_frames = 3,
		locked = 4,
		is_volatile = 5,
		jawbone = 6,
		mirror = 7,
		on_fire = 8,
		extradimensional_storage = 9,
	};
	// Bits of actor_flags.
	enum Actor_flag { teleports = 2, summons = 3, can_be_invisible = 4 };

	using Weapon_offsets = std::array<unsigned char, 64>;

	Shape_info() = default;
	// A copy is the whole record: copy_from leaves out what belongs to the
	// target shape, which a copy of a map of records must not lose.
	Shape_info(const Shape_info& other) { copy_whole(other); }
	Shape_info& operator=(const Shape_info& other) {
		if (this != &other) {
			copy_whole(other);
		}
		return *this;
	}
	Shape_info(Shape_info&&) noexcept = default;
	Shape_info& operator=(Shape_info&&) noexcept = default;
	~Shape_info() = default;

	// Footprint; a rotated frame (bit 5, unless the shape has that many
	// frames of its own) swaps x and y.
	int get_3d_xtiles(int frame = 0) const { return dims[rotation_bit(frame)]; }
	int get_3d_ytiles(int frame = 0) const { return dims[1 - rotation_bit(frame)]; }
	int get_3d_height() const { return dims[2]; }
	// Editing: sets the footprint in the tfa bytes.
	void set_3d(int xtiles, int ytiles, int height);

	unsigned char get_tfa(int i) const { return tfa[i]; }
	// The readers of tfa.dat; the footprint follows.
	void set_tfa(unsigned char b0, unsigned char b1, unsigned char b2);
	void set_tfa_byte(int i, unsigned char value);
	int get_shape_class() const { return tfa[1] & 15; }
	bool is_light_source() const { return (tfa[2] & 0x40) != 0; }
	bool is_animated() const { return (tfa[0] & 0x04) != 0; }
	bool is_solid() const { return (tfa[0] & 0x08) != 0; }
	bool is_water() const { return (tfa[0] & 0x10) != 0; }
	bool is_door() const { return (tfa[1] & 0x20) != 0; }
	bool has_mirrored_rotation() const { return (tfa[1] & 0x40) != 0; }
	// The shape's frames are painted through the translucency tables. The
	// high bit of the middle byte is another flag of the games.
	bool is_translucent() const { return (tfa[2] & 0x80) != 0; }

	bool has_extended_frames() const { return extended_frames != 0; }
	void set_extended_frames(bool on) { extended_frames = on ? 1 : 0; }
	int get_weight() const { return weight; }
	int get_volume() const { return volume; }
	void set_weight_volume(unsigned char w, unsigned char v) {
		weight = w;
		volume = v;
	}
	unsigned char get_shpdims(int i) const { return shpdims[i]; }
	void set_shpdims(unsigned char a, unsigned char b) {
		shpdims[0] = a;
		shpdims[1] = b;
	}

	// The hand (actor) or grip (weapon) point of frame & 31; false when none.
	bool get_weapon_offset(int frame, unsigned char& x, unsigned char& y) const;
	const Weapon_offsets* get_weapon_offsets() const { return weapon_offsets.get(); }
	void set_weapon_offsets(std::unique_ptr<Weapon_offsets> table) { weapon_offsets = std::move(table); }
	// Editing: frames 32 and up have no entry; (255, 255) clears one.
	void set_weapon_offset(int frame, unsigned char x, unsigned char y);

	bool has_shape_flag(int n) const { return ((shape_flags >> n) & 1) != 0; }
	void set_shape_flag(int n, bool on);
	uint16_t get_shape_flags() const { return shape_flags; }
	bool has_actor_flag(int bit) const { return ((actor_flags >> bit) & 1) != 0; }
	unsigned char get_actor_flags() const { return actor_flags; }
	void set_actor_flags(unsigned char flags) { actor_flags = flags; }

	uint32_t get_modified_fields() const { return modified_fields; }
	void set_modified_fields(uint32_t bits) { modified_fields = bits; }
	uint32_t get_patched_fields() const { return patched_fields; }
	void set_patched_fields(uint32_t bits) { patched_fields = bits; }
	uint32_t get_static_records() const { return static_records; }
	void set_static_records(uint32_t bits) { static_records = bits; }

	int get_on_hit_usecode() const { return on_hit_usecode; }
	int get_gump_shape() const { return gump_shape; }
	int get_gump_font() const { return gump_font; }
	void set_gump_data(int shape, int font) {
		gump_shape = static_cast<int16_t>(shape);
		gump_font = static_cast<int16_t>(font);
	}
	int get_monster_food() const { return monster_food; }
	int get_mountain_top_type() const { return mountain_top; }
	int get_barge_type() const { return barge_type; }
	int get_field_type() const { return field_type; }
	int get_ready_type() const { return ready_type; }
	void set_ready_type(unsigned char spot) { ready_type = spot; }
	int get_alt_ready1() const { return alt_ready1; }
	int get_alt_ready2() const { return alt_ready2; }
	void set_alt_ready(unsigned char spot1, unsigned char spot2) {
		alt_ready1 = spot1;
		alt_ready2 = spot2;
	}
	bool is_spell() const { return spell_flag != 0; }
	void set_spell_flag(bool on) { spell_flag = on ? 1 : 0; }
	bool occludes_below() const { return occludes != 0; }
	void set_occludes(bool on) { occludes = on ? 1 : 0; }

	const Armor_info* get_armor_info() const { return armor.get(); }
	const Weapon_info* get_weapon_info() const { return weapon.get(); }
	const Ammo_info* get_ammo_info() const { return ammo.get(); }
	const Monster_info* get_monster_info() const { return monstinf.get(); }
	Monster_info* get_monster_info() { return monstinf.get(); }
	const SFX_info* get_sfx_info() const { return sfxinf.get(); }
	void set_sfx_info(std::unique_ptr<SFX_info> info) { sfxinf = std::move(info); }
	const Animation_info* get_animation_info() const { return aniinf.get(); }
	void set_animation_info(std::unique_ptr<Animation_info> info) { aniinf = std::move(info); }
	const Explosion_info* get_explosion_info() const { return explosion.get(); }
	const Body_info* get_body_info() const { return body.get(); }
	const Paperdoll_npc* get_npc_paperdoll() const { return npcpaperdoll.get(); }
	// This shape's record, else that of the default (female or male) Avatar
	// shape, else that of the shapes without information; never null.
	const Paperdoll_npc* npcpaperdoll_or_default(bool female) const;
	void set_npc_paperdoll(std::unique_ptr<Paperdoll_npc> rec) { npcpaperdoll = std::move(rec); }

	int get_armor() const { return armor ? armor->prot : 0; }
	int get_armor_immune() const { return armor ? armor->immune : 0; }
	int get_explosion_sprite() const { return explosion ? explosion->sprite : 5; }
	int get_explosion_sfx() const { return explosion ? explosion->sfx : -1; }
	void set_explosion_info(std::unique_ptr<Explosion_info> info) { explosion = std::move(info); }
	int get_body_shape() const { return body ? body->body_shape : 400; }
	int get_body_frame() const { return body ? body->body_frame : 3; }
	const Weapon_info* get_weapon_info_or_default() const {
		return weapon ? weapon.get() : &Weapon_info::get_default();
	}
	const Ammo_info* get_ammo_info_or_default() const { return ammo ? ammo.get() : &Ammo_info::get_default(); }
	const Monster_info* get_monster_info_or_default() const {
		return monstinf ? monstinf.get() : &Monster_info::get_default();
	}
	Animation_info* get_or_create_animation_info(int frame_count);

	int get_object_light(int frame) const;
	int get_object_warmth(int frame) const;
	const Paperdoll_item* get_item_paperdoll(int frame, int spot) const;
	// 1 when a container of this shape accepts objects of that shape.
	int can_contain(int shape) const;
	uint32_t get_frame_flags(int frame, int quality) const;
	int get_effective_hps(int frame, int quality) const;
	const Frame_name_info* get_frame_name(int frame, int quality) const;
	const Frame_usecode_info* get_frame_usecode(int frame, int quality) const;

	// The frame that shows the object turned by quarter_turns (0-3) clockwise.
	int get_rotated_frame(int frame, int quarter_turns) const;
	// Outlines the shape's 3-D box for the reference corner at (x, y); edges
	// selects the near (1) and hidden (2) edges.
	void paint_bbox(int x, int y, int frame, Image_buffer* buffer, unsigned char colour, int edges) const;
	// Makes this a copy of other, except on_hit_usecode and extended_frames;
	// keep_paperdolls keeps this record's own gump and paperdoll data.
	void copy_from(const Shape_info& other, bool keep_paperdolls);

	// The frame-keyed vectors, for the lookups' users and data editing.
	const std::vector<Paperdoll_item>& get_objpaperdoll() const { return objpaperdoll; }
	const std::vector<Effective_hp_info>& get_hpinf() const { return hpinf; }
	const std::vector<Frame_name_info>& get_nameinf() const { return nameinf; }
	const std::vector<Frame_flags_info>& get_frflagsinf() const { return frflagsinf; }
	const std::vector<Frame_usecode_info>& get_frucinf() const { return frucinf; }
	const std::vector<Light_info>& get_lightinf() const { return lightinf; }
	const std::vector<Warmth_info>& get_warminf() const { return warminf; }
	const std::vector<Content_rules>& get_cntrules() const { return cntrules; }

#define LNTF_SHAPE_INFO_VECTOR_EDITING(name, type)                                                                     \
	bool has_##name() const { return !name.empty(); }                                                                  \
	void clear_##name() { name.clear(); }                                                                              \
	void clean_##name() { clean_records(name); }                                                                       \
	void set_##name(bool keep) { mark_records_removed(name, keep); }                                                   \
	void add_##name(const type& rec) { merge_record(name, rec); }
	LNTF_SHAPE_INFO_VECTOR_EDITING(objpaperdoll, Paperdoll_item)
	LNTF_SHAPE_INFO_VECTOR_EDITING(hpinf, Effective_hp_info)
	LNTF_SHAPE_INFO_VECTOR_EDITING(nameinf, Frame_name_info)
	LNTF_SHAPE_INFO_VECTOR_EDITING(frflagsinf, Frame_flags_info)
	LNTF_SHAPE_INFO_VECTOR_EDITING(frucinf, Frame_usecode_info)
	LNTF_SHAPE_INFO_VECTOR_EDITING(lightinf, Light_info)
	LNTF_SHAPE_INFO_VECTOR_EDITING(warminf, Warmth_info)
	LNTF_SHAPE_INFO_VECTOR_EDITING(cntrules, Content_rules)
#undef LNTF_SHAPE_INFO_VECTOR_EDITING

private:
	friend struct Shape_info_readers;

	int rotation_bit(int frame) const { return extended_frames != 0 ? 0 : (frame >> 5) & 1; }
	void copy_whole(const Shape_info& other) {
		copy_from(other, false);
		on_hit_usecode = other.on_hit_usecode;
		extended_frames = other.extended_frames;
	}
	void set_dims_from_tfa();

	uint32_t modified_fields = 0;
	uint32_t patched_fields = 0;
	uint32_t static_records = 0;
	std::array<unsigned char, 3> tfa{};
	std::array<unsigned char, 3> dims{};
	unsigned char extended_frames = 0;
	unsigned char weight = 0;
	unsigned char volume = 0;
	std::array<unsigned char, 2> shpdims{};
	std::unique_ptr<Weapon_offsets> weapon_offsets;
	std::unique_ptr<Armor_info> armor;
	std::unique_ptr<Weapon_info> weapon;
	std::unique_ptr<Ammo_info> ammo;
	std::unique_ptr<Monster_info> monstinf;
	std::unique_ptr<SFX_info> sfxinf;
	std::unique_ptr<Animation_info> aniinf;
	std::unique_ptr<Explosion_info> explosion;
	std::unique_ptr<Body_info> body;
	std::unique_ptr<Paperdoll_npc> npcpaperdoll;
	std::vector<Paperdoll_item> objpaperdoll;
	std::vector<Effective_hp_info> hpinf;
	std::vector<Frame_name_info> nameinf;
	std::vector<Frame_flags_info> frflagsinf;
	std::vector<Frame_usecode_info> frucinf;
	std::vector<Light_info> lightinf;
	std::vector<Warmth_info> warminf;
	std::vector<Content_rules> cntrules;
	int32_t on_hit_usecode = -1;
	int16_t gump_shape = -1;
	int16_t gump_font = -1;
	int16_t monster_food = -1;
	uint16_t shape_flags = 0;
	unsigned char mountain_top = 0;
	unsigned char barge_type = 0;
	unsigned char actor_flags = 0;
	signed char field_type = -1;
	unsigned char ready_type = 255;
	unsigned char alt_ready1 = 255;
	unsigned char alt_ready2 = 255;
	unsigned char spell_flag = 0;
	unsigned char occludes = 0;
};

// The shape information of a shape file: shape number to record.
using Shape_info_map = std::map<int, Shape_info>;

// The record of a shape, or the fallback for shapes that no reader touched;
// never creates an entry.
inline const Shape_info& get_info(const Shape_info_map& info, const Shape_info& fallback, int shape) {
	auto it = info.find(shape);
	return it != info.end() ? it->second : fallback;
}

#endif

/*
 * Binds each section or table to the field of Shape_info that it fills, using type aliases only,
 * so there is no state and nothing runs until a reader is built from one. The fields are named by
 * member pointers, which reach private members because Shape_info makes this struct a friend.
 * Single records carry a static_records bit, while the vector readers carry none. Most plain
 * fields name a patched_fields bit instead. A new section needs an alias whose value type matches
 * the field's type exactly, since the pointers are checked at compile time.
 */
#ifndef LNTF_SHAPES_SHAPEINF_SHAPE_INFO_READERS_H
#define LNTF_SHAPES_SHAPEINF_SHAPE_INFO_READERS_H

#include "shapes/shapeinf/data_readers.h"
#include "shapes/shapeinf/shape_info.h"

// The reader of each section of the shape data files and of each binary shape
// table, over the shape information map.
struct Shape_info_readers {
	// Reader handles the value of an entry, Postread the step after it, and ID how the shape
	// number is obtained. Most sections keep both defaults; the body shapes and paperdoll
	// characters replace the ID reader because their shape numbers need their own handling.
	template <class Reader, class Postread = Null_functor, class ID = ID_reader_functor>
	using Reader_of = Functor_multidata_reader<Shape_info, Reader, Postread, ID>;
	// The bits must be those of Patched_bits, so that a plain field can be told apart as set by a
	// patch.
	template <uint32_t bits>
	using Patched = Patch_flags_functor<bits>;
	// All boolean sections share the one shape_flags field, each touching its own bit, so the bit
	// number must be unique among them.
	template <int bit>
	using Flag_bit = Bit_text_reader_functor<uint16_t, &Shape_info::shape_flags, bit>;
	// The same number picks both the flag and its patch bit: locked is 4, so its patch bit is
	// 0x100 << 4 = 0x1000. The highest flag, 9, takes 0x20000. A flag numbered 10 would land on
	// 0x40000, which On_hit_usecode_patched already uses, so adding one means moving that bit
	// first.
	template <int bit>
	using Flag_section = Reader_of<Flag_bit<bit>, Patched<(Shape_info::Shape_flags_patched << bit)>>;

	// shape_info, in the order of its sections.
	using Explosions = Reader_of<
			Class_reader_functor<Explosion_info, &Shape_info::explosion, Shape_info::Explosion_static>>;
	using Shape_sfx = Reader_of<Class_reader_functor<SFX_info, &Shape_info::sfxinf, Shape_info::Sfx_static>>;
	using Animation =
			Reader_of<Class_reader_functor<Animation_info, &Shape_info::aniinf, Shape_info::Animation_static>>;
	using Usecode_events = Flag_section<Shape_info::usecode_events>;
	using Mountain_tops = Reader_of<Text_reader_functor<unsigned char, &Shape_info::mountain_top>,
	                                Patched<Shape_info::Mountain_top_patched>>;
	using Monster_food = Reader_of<Text_reader_functor<int16_t, &Shape_info::monster_food>,
	                               Patched<Shape_info::Monster_food_patched>>;
	using Actor_flags =
			Reader_of<Bit_field_text_reader_functor<unsigned char, &Shape_info::actor_flags>, Actor_flags_functor>;
	using Effective_hps = Reader_of<Vector_reader_functor<Effective_hp_info, &Shape_info::hpinf>>;
	using Lightweight_object = Flag_section<Shape_info::lightweight>;
	using Light_data = Reader_of<Vector_reader_functor<Light_info, &Shape_info::lightinf>>;
	using Warmth_data = Reader_of<Vector_reader_functor<Warmth_info, &Shape_info::warminf>>;
	using Quantity_frames = Flag_section<Shape_info::quantity_frames>;
	using Locked_containers = Flag_section<Shape_info::locked>;
	using Content_rules_reader = Reader_of<Vector_reader_functor<Content_rules, &Shape_info::cntrules>>;
	using Volatile_explosive = Flag_section<Shape_info::is_volatile>;
	using Framenames = Reader_of<Vector_reader_functor<Frame_name_info, &Shape_info::nameinf>>;
	using Altready = Reader_of<Text_pair_reader_functor<unsigned char, &Shape_info::alt_ready1, &Shape_info::alt_ready2>,
	                           Patched<Shape_info::Alt_ready_patched>>;
	using Barge_type = Reader_of<Text_reader_functor<unsigned char, &Shape_info::barge_type>,
	                             Patched<Shape_info::Barge_type_patched>>;
	using Frame_powers = Reader_of<Vector_reader_functor<Frame_flags_info, &Shape_info::frflagsinf>>;
	using Is_jawbone = Flag_section<Shape_info::jawbone>;
	using Is_mirror = Flag_section<Shape_info::mirror>;
	using On_fire = Flag_section<Shape_info::on_fire>;
	using Extradimensional_storage = Flag_section<Shape_info::extradimensional_storage>;
	using Field_type = Reader_of<Text_reader_functor<signed char, &Shape_info::field_type>,
	                             Patched<Shape_info::Field_type_patched>>;
	using Frame_usecode = Reader_of<Vector_reader_functor<Frame_usecode_info, &Shape_info::frucinf>>;
	using On_hit_usecode = Reader_of<Text_reader_functor<int32_t, &Shape_info::on_hit_usecode>,
	                                 Patched<Shape_info::On_hit_usecode_patched>>;

	// bodies.
	using Bodyshapes = Reader_of<Flag_bit<Shape_info::is_body>,
	                             Patched<(Shape_info::Shape_flags_patched << Shape_info::is_body)>, Body_ID_reader>;
	using Bodylist = Reader_of<Class_reader_functor<Body_info, &Shape_info::body, Shape_info::Body_static>>;

	// paperdol_info.
	using Characters = Reader_of<
			Class_reader_functor<Paperdoll_npc, &Shape_info::npcpaperdoll, Shape_info::Npc_paperdoll_static>,
			Paperdoll_npc_functor, Paperdoll_npc_ID_reader>;
	using Items = Reader_of<Vector_reader_functor<Paperdoll_item, &Shape_info::objpaperdoll>>;

	// The binary tables.
	using Armor_table = Reader_of<Class_reader_functor<Armor_info, &Shape_info::armor, Shape_info::Armor_static>>;
	using Weapons_table = Reader_of<Class_reader_functor<Weapon_info, &Shape_info::weapon, Shape_info::Weapon_static>>;
	using Ammo_table = Reader_of<Class_reader_functor<Ammo_info, &Shape_info::ammo, Shape_info::Ammo_static>>;
	using Monsters_table =
			Reader_of<Class_reader_functor<Monster_info, &Shape_info::monstinf, Shape_info::Monster_static>>;
	// Built versioned: container.dat starts with a version byte.
	using Container_table = Reader_of<Gump_reader_functor, Patched<Shape_info::Gump_patched>>;
	using Ready_table = Reader_of<Binary_reader_functor<unsigned char, &Shape_info::ready_type, 6>, Ready_type_functor>;
};

#endif

/*
 * Chooses the egg class from a packed type word and builds the egg, either from ready values or
 * from a saved record. make_egg_from_ireg reads the words out of the record and passes them to
 * make_egg, where the low four bits of itype pick the class and the whole word goes on to the
 * constructor. An animator is attached last, as it needs the address of the finished egg.
 */
#include "objs/egg_factory.h"

#include "objs/animators.h"
#include "objs/egg_kinds.h"
#include "objs/egg_object.h"
#include "objs/game_object.h"

#include <iostream>

namespace {
constexpr int path_shape = 275;
constexpr int path_frame = 6;

// Low byte first and signed: 0xff 0xff gives -1.
int16_t s16(const uint8_t* p) {
	return static_cast<int16_t>(p[0] | (p[1] << 8));
}
} // namespace

std::shared_ptr<Egg_object> make_egg(bool animated, int shape, int frame, int tx, int ty, int lift, unsigned itype,
                                     int probability, int data1, int data2, int data3, const char* usecode_name) {
	const int type = static_cast<int>(itype & 0xf);
	std::shared_ptr<Egg_object> egg;
	switch (type) {
	case Egg_object::egg_monster:
		egg = Game_object::create<Monster_egg>(shape, frame, tx, ty, lift, itype, probability, data1, data2, data3);
		break;
	case Egg_object::egg_jukebox:
		egg = Game_object::create<Jukebox_egg>(shape, frame, tx, ty, lift, itype, probability, data1);
		break;
	case Egg_object::egg_soundsfx:
		egg = Game_object::create<Soundsfx_egg>(shape, frame, tx, ty, lift, itype, probability, data1);
		break;
	case Egg_object::egg_voice:
		egg = Game_object::create<Voice_egg>(shape, frame, tx, ty, lift, itype, probability, data1);
		break;
	case Egg_object::egg_usecode:
		// A null name becomes an empty one, as a std::string may not be made from a null pointer.
		egg = Game_object::create<Usecode_egg>(shape, frame, tx, ty, lift, itype, probability, data1, data2,
		                                       usecode_name ? std::string(usecode_name) : std::string());
		break;
	case Egg_object::egg_missile:
		egg = Game_object::create<Missile_egg>(shape, frame, tx, ty, lift, itype, probability, data1, data2);
		break;
	case Egg_object::egg_teleport:
		// This shape and frame make a path egg even though the type in itype, which is passed on
		// as it is, says teleport.
		if (shape == path_shape && frame == path_frame) {
			egg = Game_object::create<Path_egg>(shape, frame, tx, ty, lift, itype, probability, data1, data2);
		} else {
			egg = Game_object::create<Teleport_egg>(shape, frame, tx, ty, lift, itype, probability, data1, data2,
			                                        data3);
		}
		break;
	case Egg_object::egg_weather:
		egg = Game_object::create<Weather_egg>(shape, frame, tx, ty, lift, itype, probability, data1, data2);
		break;
	case Egg_object::egg_path:
		egg = Game_object::create<Path_egg>(shape, frame, tx, ty, lift, itype, probability, data1, data2);
		break;
	case Egg_object::egg_button:
		egg = Game_object::create<Button_egg>(shape, frame, tx, ty, lift, itype, probability, data1, data2);
		break;
	case Egg_object::egg_teleport_map:
		egg = Game_object::create<Teleport_egg>(shape, frame, tx, ty, lift, itype, probability, data1, data2, data3);
		break;
	default:
		std::cerr << "Illegal egg itype:  " << type << std::endl;
		// An unknown type still yields an egg, so the pointer is set when the animator is attached
		// and the caller gets an object.
		egg = Game_object::create<Egg_object>(shape, frame, tx, ty, lift, itype, probability, data1, data2, data3);
		break;
	}
	if (animated) {
		egg->set_animator(std::make_unique<Frame_animator>(egg.get()));
	}
	return egg;
}

std::shared_ptr<Egg_object> make_egg_from_ireg(const uint8_t* record, int entry_length, bool animated, int shape,
                                               int frame, int tx, int ty, int lift) {
	const unsigned itype = static_cast<unsigned>(record[4] | (record[5] << 8));
	// In a shorter entry bytes 12 and 13 are not part of the egg's data.
	const int data3 = entry_length >= 14 ? s16(record + 12) : 0;
	return make_egg(animated, shape, frame, tx, ty, lift, itype, record[6], s16(record + 7), s16(record + 10), data3);
}

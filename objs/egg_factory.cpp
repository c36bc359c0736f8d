#include "objs/egg_factory.h"

#include "objs/egg_object.h"
#include "objs/game_object.h"

#include <iostream>

namespace {
int16_t s16(const uint8_t* p) {
	return static_cast<int16_t>(p[0] | (p[1] << 8));
}
} // namespace

std::shared_ptr<Egg_object> make_egg(bool, int shape, int frame, int tx, int ty, int lift, unsigned itype,
                                     int probability, int data1, int data2, int data3, const char* usecode_name) {
	const int type = static_cast<int>(itype & 0xf);
	// Each kind keeps the data words it uses; the kinds' own classes (with
	// their actions and animators) are made here as they join the engine.
	switch (type) {
	case Egg_object::egg_jukebox:
	case Egg_object::egg_soundsfx:
	case Egg_object::egg_voice:
		data2 = data3 = 0;
		break;
	case Egg_object::egg_usecode:
	case Egg_object::egg_missile:
	case Egg_object::egg_weather:
	case Egg_object::egg_path:
	case Egg_object::egg_button:
		data3 = 0;
		break;
	case Egg_object::egg_teleport:
		if (shape == 275 && frame == 6) {
			data3 = 0;
		}
		break;
	case Egg_object::egg_monster:
	case Egg_object::egg_teleport_map:
		break;
	default:
		std::cerr << "Illegal egg itype:  " << type << std::endl;
		break;
	}
	auto egg = Game_object::create<Egg_object>(shape, frame, tx, ty, lift, itype, probability, data1, data2, data3);
	if (type == Egg_object::egg_usecode && usecode_name) {
		egg->set_usecode_name(usecode_name);
	}
	return egg;
}

std::shared_ptr<Egg_object> make_egg_from_ireg(const uint8_t* record, int entry_length, bool animated, int shape,
                                               int frame, int tx, int ty, int lift) {
	const unsigned itype = static_cast<unsigned>(record[4] | (record[5] << 8));
	const int data3 = entry_length >= 14 ? s16(record + 12) : 0;
	return make_egg(animated, shape, frame, tx, ty, lift, itype, record[6], s16(record + 7), s16(record + 10), data3);
}

// The cold: the party warms up and cools down by the game minute, talks of
// it now and then, and is hurt at the coldest levels.
#include "actors/actor.h"

#include "files/random.h"
#include "shapes/shapeinf/shape_info.h"

#include <algorithm>

namespace {
constexpr int never_cold_flag = 0;  // actor_flags
constexpr uint16_t cold_proof_power = 0x100;
// The cap keeps temperature / 10 at 6 or less, the last row of freezing_remarks; a cap of 70 would
// index past the table.
constexpr int most_cold = 63;
constexpr int cold_damage_type = 3;

bool remark_now() {
	return Random::below(3) == 0;
}

struct Remarks {
	int first;
	int last;
};
// By temperature / 10 while it freezes.
constexpr Remarks freezing_remarks[] = {{158, 160}, {161, 163}, {164, 166}, {167, 169},
                                        {182, 184}, {185, 187}, {188, 189}};
} // namespace

void Actor::update_temperature(bool freezing) {
	if (freezing) {
		if (get_info().has_actor_flag(never_cold_flag) || (gear_powers & cold_proof_power) != 0 ||
		    schedule_type == wait_schedule) {
			return;
		}
		const int warmth = total_warmth();
		if (warmth < 100) {
			// The less warmth, the faster the chill: warmth 99 adds 0 + 1 = 1 a call, warmth 40
			// adds 60 / 20 + 1 = 4.
			temperature = static_cast<uint8_t>(std::min(temperature + (100 - warmth) / 20 + 1, most_cold));
			if (remark_now()) {
				const int level = temperature / 10;
				const Remarks& said = freezing_remarks[level];
				say_random_message(said.first, said.last);
				// Health is lost only in a call that also makes a remark, one in three on average.
				if (level == 5) {
					lose_health(1, cold_damage_type, nullptr);
				} else if (level == 6) {
					lose_health(1 + Random::below(3), cold_damage_type, nullptr);
				}
			}
		} else if (temperature > 0) {
			// Warmth 100 takes off 10 - 9 = 1, warmth 150 takes off 6. The min stops the unsigned
			// value from wrapping below zero.
			temperature = static_cast<uint8_t>(temperature - std::min<int>(temperature, warmth / 10 - 9));
			if (remark_now()) {
				if (temperature < 30) {
					say_random_message(170, 176);
				} else {
					say_random_message(177, 181);
				}
			}
		}
		return;
	}
	if (temperature > 0) {
		// Out of the frost the gear no longer matters: 5 goes per call, or whatever is left.
		temperature = static_cast<uint8_t>(temperature - std::min<int>(temperature, 5));
		if (remark_now()) {
			if (temperature >= 30) {
				say_random_message(194, 197);
			} else {
				say_random_message(190, 193);
			}
		}
	}
}

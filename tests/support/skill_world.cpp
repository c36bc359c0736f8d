/*
 * Sets party members and one hostile NPC to fixed values, so a skill test does not depend on what
 * an earlier one left.
 */
#include "support/skill_world.h"

#include "actors/npc_actor.h"

namespace test_support {

void ready_party_for_skills(Party_world& w, int followers) {
	// Index 0 is the Avatar, so two followers make three actors.
	for (int n = 0; n <= followers; ++n) {
		Actor& a = n == 0 ? static_cast<Actor&>(w.avatar()) : static_cast<Actor&>(w.follower(n));
		a.set_property_value(Actor::strength, 20);
		a.set_property_value(Actor::health, 20);
		a.set_property_value(Actor::exp, 0);
		// Asleep, paralysed, poisoned and the flag the tests set.
		for (const int flag : {1, 7, 8, 9}) {
			a.clear_flag(flag);
		}
	}
}

void ready_skill_foe(Party_world& w, std::shared_ptr<Npc_actor>& foe, char mark) {
	// The mark matters just when the foe is made; a later call resets its values without placing
	// it again.
	if (foe == nullptr) {
		foe = w.grid.add_npc(w.grid.mark(mark));
	}
	foe->set_npc_num(40);
	foe->set_alignment(Actor::hostile);
	foe->set_property_value(Actor::strength, 10);
	foe->set_property_value(Actor::health, 10);
}

} // namespace test_support

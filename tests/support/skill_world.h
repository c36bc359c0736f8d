#ifndef LNTF_TESTS_SUPPORT_SKILL_WORLD_H
#define LNTF_TESTS_SUPPORT_SKILL_WORLD_H

#include "support/party_world.h"

#include <memory>

class Npc_actor;

// A party ready for the class skills' tests: the Avatar and the first
// followers at strength and health 20, no
// experience, awake and unhurt by flags, and a hostile NPC (number 40,
// strength and health 10) at the mark, made once and reset after.
namespace test_support {
void ready_party_for_skills(Party_world& w, int followers);
void ready_skill_foe(Party_world& w, std::shared_ptr<Npc_actor>& foe, char mark);
} // namespace test_support

#endif

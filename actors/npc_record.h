#ifndef LNTF_ACTORS_NPC_RECORD_H
#define LNTF_ACTORS_NPC_RECORD_H

#include <cstddef>

// Set while a new game's first NPC files, unpacked from the game's own
// initial data, are read: their records are read in the first-load form.
extern bool npc_first_load;

namespace Npc_record {
// The fixed part of a record without a usecode name.
constexpr size_t fixed_size = 117;
// Where the usecode name's length byte stands when there is one.
constexpr size_t name_offset = 78;
constexpr size_t name_size = 16;
constexpr size_t longest_usecode_name = 255;
// Record flags.
constexpr unsigned has_contents = 1u << 0;
constexpr unsigned has_special = 1u << 1;
constexpr unsigned usecode_assigned = 1u << 2;
constexpr unsigned has_usecode_name = 1u << 3;
constexpr unsigned has_skin = 1u << 4;
} // namespace Npc_record

#endif

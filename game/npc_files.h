#ifndef LNTF_GAME_NPC_FILES_H
#define LNTF_GAME_NPC_FILES_H

#include <vector>

class Actor;
class IDataSource;

// The header of schedule.dat: its form's entry size (4 packed, 8 full), the
// NPC count n with its n end offsets, and the count k of scripted schedule
// names that follow the offsets.
struct Schedule_header {
	std::vector<int> offsets;
	int count = 0;
	int entry_size = 4;
	int names = 0;
};

// Reads the header and the offsets; file_read_exception for a count the
// data cannot hold, and for offsets that go backwards.
Schedule_header read_schedule_header(IDataSource& in);
// Reads NPC i's entries from the current position and hands them to the
// actor (none: read and dropped); file_read_exception when the entries the
// offsets give are not all there.
void read_npc_schedule_entries(IDataSource& in, int npc, Actor* actor, int entry_size, const std::vector<int>& offsets);

#endif

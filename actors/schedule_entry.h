#ifndef LNTF_ACTORS_SCHEDULE_ENTRY_H
#define LNTF_ACTORS_SCHEDULE_ENTRY_H

#include <cstdint>

class IDataSource;
class ODataSource;

// One entry of an NPC's daily list: from the start of a three-hour period
// (0 .. 7) of the game day the NPC follows the schedule type at the place.
struct Schedule_entry {
	// The schedule file's byte for entries made while the game runs.
	static constexpr uint8_t made_at_run_time = 127;

	uint8_t time = 0;
	uint8_t type = 0;
	uint8_t file_byte = made_at_run_time;
	uint8_t spare = 0;
	int16_t x = 0;
	int16_t y = 0;
	int16_t z = 0;

	// The two forms of schedule.dat: 4 bytes (time and type in one byte, the
	// tile by superchunk, lift 0) and 8 bytes (tile, lift, time, type and the
	// file's byte).
	static constexpr int old_size = 4;
	static constexpr int new_size = 8;
	void read_old(IDataSource& in);
	void read_new(IDataSource& in);
	void write_new(ODataSource& out) const;
	// The place, type and period (its low three bits) of the entry; the
	// file's byte stays.
	void set(int tx, int ty, int tz, int stype, int stime);

	friend bool operator==(const Schedule_entry&, const Schedule_entry&) = default;
};

#endif

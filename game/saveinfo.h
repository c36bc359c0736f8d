#ifndef LNTF_GAME_SAVEINFO_H
#define LNTF_GAME_SAVEINFO_H

#include <cstdint>
#include <vector>

class IDataSource;
class ODataSource;

// What saveinfo.dat tells the load dialog about a save without loading it:
// a 64-byte header, then one 64-byte record per party member.

struct Saveinfo_details {
	uint8_t real_minute = 0;
	uint8_t real_hour = 0;
	uint8_t real_day = 0;   // 1-31
	uint8_t real_month = 0; // 1-12
	uint16_t real_year = 0; // four digits
	uint8_t game_minute = 0;
	uint8_t game_hour = 0;
	uint16_t game_day = 0;
	uint16_t save_count = 0; // 1 for the first save of a game
	uint8_t party_size = 0;  // the Avatar and the members
	uint8_t unused = 0;
	uint8_t real_second = 0;
};

struct Saveinfo_member {
	static constexpr int name_size = 18;
	// NUL-padded; a name of 18 characters or more fills it without a NUL.
	char name[name_size] = {};
	uint16_t shape = 0;
	int32_t exp = 0;
	uint32_t flags = 0;  // object flags 0-31
	uint32_t flags2 = 0; // object flags 32-63
	uint8_t food = 0;
	uint8_t str = 0;
	uint8_t combat = 0;
	uint8_t dex = 0;
	uint8_t intel = 0;
	uint8_t magic = 0;
	uint8_t mana = 0;
	uint8_t training = 0;
	int16_t health = 0;
	uint16_t shape_file = 0;
};

inline constexpr int saveinfo_header_size = 64;
inline constexpr int saveinfo_record_size = 64;
// The load dialog shows at most this many of the party.
inline constexpr int saveinfo_members_read = 8;

// The whole file: the header as given, then every member.
void write_saveinfo_data(ODataSource& out, const Saveinfo_details& details, const std::vector<Saveinfo_member>& party);
// From the source's position: the header and min(party size, 8) members into
// an array of party-size members (none for a negative size). Reads past the
// data's end give all bits set, as the data sources do.
void read_saveinfo_data(IDataSource& in, Saveinfo_details& details, std::vector<Saveinfo_member>& party);

#endif

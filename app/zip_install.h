#ifndef LNTF_APP_ZIP_INSTALL_H
#define LNTF_APP_ZIP_INSTALL_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Unpacking zip archives: game data with --installdata, and mods.

// Whether an entry name stays inside the folder it is unpacked into: not
// empty, no leading '/' or '\', no ':' anywhere, and no ".." component
// between either separator.
bool zip_entry_name_is_safe(std::string_view name);

// Whether an entry's external attributes carry a Unix mode of a symbolic
// link (whose data is then the link's target, not a file to write).
bool zip_entry_is_link(unsigned long external_attributes);

// How reading the open current entry of a zip in pieces ended.
enum class Zip_read_end {
	whole,        // exactly the stated size arrived
	read_error,   // minizip gave an error (damaged data, a CRC error)
	short_data,   // fewer bytes than stated (none for a non-empty entry)
	past_stated,  // more bytes than stated
	over_budget,  // more than the budget left
	sink_refused, // the receiver could not take a piece
};
// Reads the zip's open current entry through `buffer` (its size is the
// piece; never a buffer of the size the entry states), handing each piece to
// `sink`, and stops at the first piece past the stated size or past
// `budget`, which is lowered by what was read. The entry stays open; on a
// read error `code` is minizip's.
Zip_read_end read_zip_entry(void* zip, uint64_t stated_size, std::vector<char>& buffer, uint64_t& budget, int& code,
                            const std::function<bool(const char*, size_t)>& sink);
// Whether the zip's current entry (closed) holds more data than it states.
// minizip hands out no more than the stated size and then reports only a CRC
// that does not match; the entry's raw bytes are inflated again here, at
// most one piece past the stated size, to tell such an entry from a damaged
// one.
bool zip_entry_runs_past_stated(void* zip, uint64_t stated_size);
// The piece entries are copied in.
inline constexpr size_t zip_copy_piece = 64 * 1024;

// Writes every entry of an opened zip archive (a Zip_reader's handle) under
// the destination, which may begin with a path alias. Each file is written
// to a temporary beside it and takes its name only once it was read whole
// and passed its CRC, so a failed entry leaves no partial file; the entries
// before it stay written. 0 when all were written; else minizip's codes
// (-102 no archive, -103 a damaged archive or an entry shorter than it says,
// -105 a CRC error), or -106 for a name that leads outside the destination
// or a file that cannot be written.
int ExtractZip(void* zip, const std::string& destination);

// --installdata: unpacks the zip into <DATA> and reports the outcome. The
// process's exit code: ExtractZip's result, -2 when the zip cannot be opened,
// -3 when it is no zip.
int install_data(const std::string& zip_name);

#endif

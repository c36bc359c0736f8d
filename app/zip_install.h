#ifndef LNTF_APP_ZIP_INSTALL_H
#define LNTF_APP_ZIP_INSTALL_H

#include <string>
#include <string_view>

// Unpacking zip archives: game data with --installdata, and mods.

// Whether an entry name stays inside the folder it is unpacked into: not
// empty, no leading '/' or '\', no ':' anywhere, and no ".." component
// between either separator.
bool zip_entry_name_is_safe(std::string_view name);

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

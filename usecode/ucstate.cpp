// The usecode state files of the gamedat directory.
#include "actors/party_roster.h"
#include "files/commit_file.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/utils.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "usecode/ucinternal.h"

#include <algorithm>
#include <iostream>

namespace {
constexpr const char* flags_file = "<GAMEDAT>/flaginit";
constexpr const char* dat_file = "<GAMEDAT>/usecode.dat";
constexpr const char* var_file = "<GAMEDAT>/usecode.var";
// Stands where the old form of usecode.dat keeps the value of timer 0, so the first four bytes
// after the party tell the two forms apart.
constexpr uint32_t timer_list_mark = 0xffffffffu;
constexpr uint32_t end_of_timers = 0xffff;
constexpr int old_form_timers = 20;
constexpr int highest_saved_lift = 13;
// Shares the field of the function number in usecode.var: -2 says that a name follows instead, and
// -1 ends the list.
constexpr int32_t named_function = -2;
constexpr int32_t end_of_statics = -1;

// Null while there is no game window: relink_party then does nothing, and write_usecode_dat writes
// zeros for the party.
Party_roster* roster() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? &gwin->get_party_roster() : nullptr;
}

void relink_party(const std::vector<int>& numbers) {
	if (Party_roster* party = roster()) {
		party->store_saved_members(numbers);
		party->relink_after_load();
	}
}

// The whole file, or nothing when it is not there or will not read.
bool read_whole(const char* name, std::vector<uint8_t>& bytes) {
	if (!file_exists(name)) {
		return false;
	}
	try {
		IFileDataSource in{File_spec(name)};
		bytes.resize(static_cast<size_t>(in.get_size()));
		// An empty file counts as read, with no bytes; it is not the same as a missing one.
		if (!bytes.empty()) {
			in.read_bytes(bytes.data(), bytes.size());
		}
		return !in.has_failed();
	} catch (const file_exception&) {
		return false;
	}
}

// count values into list; false at the first that will not read. The count
// is measured against the bytes left first: every value takes three at
// least. The list grows as the values are read, so that a count the bytes
// cannot fill takes no memory ahead.
bool read_values(IDataSource& in, uint64_t count, std::vector<Uc_value>* list, Usecode_machine* machine) {
	// count is 64 bits wide so that the product cannot wrap, even for a 32-bit count of
	// 0xffffffff. A count of 100 needs 300 bytes and is refused with 299 left.
	if (count * 3 > in.remaining()) {
		std::cerr << "usecode.var: " << count << " values cannot fit in the " << in.remaining() << " bytes left"
		          << std::endl;
		return false;
	}
	if (list != nullptr) {
		list->clear();
	}
	for (uint64_t i = 0; i < count; i++) {
		Uc_value v;
		if (!v.read(in, machine)) {
			std::cerr << "usecode.var: a static value does not read" << std::endl;
			// The statics keep their numbers: the ones not read are unset.
			if (list != nullptr) {
				// With a count of 5 and a failure at the third value, the list keeps two read
				// values and gets three default ones.
				list->resize(static_cast<size_t>(count));
			}
			return false;
		}
		if (list != nullptr) {
			list->push_back(std::move(v));
		} else {
			// Without a list the values are still read, to bring the stream to the next entry.
			// Nothing will hold them, so their class instances are deleted here.
			v.delete_class_instances();
		}
	}
	return true;
}

void write_values(ODataSource& out, const std::vector<Uc_value>& values) {
	out.write_u32(static_cast<uint32_t>(values.size()));
	for (const Uc_value& v : values) {
		if (!v.write(out)) {
			// The throw comes before the caller's commit, so the old usecode.var stays in place.
			LNTF_THROW(file_exception, "Could not write static usecode value");
		}
	}
}
} // namespace

void Usecode_machine::read_state() {
	read_keyring_unless_beta();
	read_flags();
	read_usecode_dat();
}

void Usecode_machine::write_state() {
	keyring.write();
	write_flags();
	write_usecode_dat();
}

void Usecode_machine::read_keyring_unless_beta() {
	if (!game_is_beta) {
		keyring.read();
	}
}

void Usecode_machine::read_flags() {
	std::vector<uint8_t> bytes;
	if (!read_whole(flags_file, bytes)) {
		if (game_is_editing) {
			reset_global_flags();
			return;
		}
		LNTF_THROW(file_read_exception, flags_file);
	}
	// The table holds no more than its most flags: the rest of a longer
	// file is no flag of the game.
	reset_global_flags(bytes.size());
	// The table can be longer or shorter than the file: 100 bytes fill the start of 2048 flags and
	// the rest stay clear, while of 40000 bytes the first 32768 are kept.
	const size_t kept = std::min(bytes.size(), usecode_global_flags.size());
	std::copy_n(bytes.begin(), kept, usecode_global_flags.begin());
}

void Usecode_machine::write_flags() {
	const auto last = std::find(usecode_global_flags.rbegin(), usecode_global_flags.rend(), 1);
	// The distance from the reverse end is the index plus one: a last 1 at index 2100 gives 2101,
	// and so a table of 4096. With none found it is 0, and one block is still written.
	const size_t used = static_cast<size_t>(usecode_global_flags.rend() - last);
	size_t size = (used + flag_block - 1) / flag_block * flag_block;
	size = std::min(std::max(size, flag_block), most_flags);
	usecode_global_flags.resize(size, 0);
	OCommitFileDataSource out(flags_file);
	out.write_bytes(usecode_global_flags.data(), usecode_global_flags.size());
	out.commit();
}

void Usecode_machine::read_usecode_dat() {
	std::vector<uint8_t> bytes;
	if (!read_whole(dat_file, bytes)) {
		relink_party({});
		return;
	}
	IBufferDataView in(bytes.data(), bytes.size());
	const uint32_t count = std::min<uint32_t>(in.read_u16(), Party_roster::max_members);
	std::vector<int> members;
	// The file has a fixed number of member slots whatever the count, so the unused ones are read
	// too; stopping at count would leave the stream short of the timers.
	for (int i = 0; i < Party_roster::max_members; i++) {
		const auto npc = static_cast<int>(in.read_u16());
		if (static_cast<uint32_t>(i) < count) {
			members.push_back(npc);
		}
	}
	relink_party(members);
	const uint32_t first = in.read_u32();
	if (in.has_failed()) {
		LNTF_THROW(file_read_exception, dat_file);
	}
	// A restored game's timers are its own: the abandoned game's go.
	timers.clear();
	// The newer form is a list of number and value pairs. A failed read also leaves the loop, and
	// the check after it turns that into an exception.
	if (first == timer_list_mark) {
		while (true) {
			const uint32_t number = in.read_u16();
			if (in.has_failed() || number == end_of_timers) {
				break;
			}
			const auto value = static_cast<int32_t>(in.read_u32());
			if (in.has_failed()) {
				break;
			}
			timers[static_cast<int>(number)] = value;
		}
	} else {
		// In the old form the word already read is timer 0 itself, and 19 more values follow it.
		timers[0] = static_cast<int32_t>(first);
		for (int t = 1; t < old_form_timers; t++) {
			timers[t] = static_cast<int32_t>(in.read_u32());
		}
	}
	if (in.has_failed()) {
		LNTF_THROW(file_read_exception, dat_file);
	}
	// From here on a short file is no error: a position or map that cannot be read counts as none.
	// A saved z of -1 comes back as 65535, above the highest lift, and so gives no position as
	// well.
	const auto x = static_cast<int>(in.read_u16());
	const auto y = static_cast<int>(in.read_u16());
	const auto z = static_cast<int>(in.read_u16());
	if (in.has_failed() || z > highest_saved_lift) {
		saved_pos = Tile_pos(-1, -1, -1);
	} else {
		saved_pos = Tile_pos(x, y, z);
	}
	const auto map = static_cast<int>(in.read_u16());
	// The -1 of no saved map is written as 0xffff.
	saved_map = in.has_failed() || map == 0xffff ? -1 : map;
}

void Usecode_machine::write_usecode_dat() {
	OCommitFileDataSource out(dat_file);
	const Party_roster* party = roster();
	out.write_u16(party != nullptr ? static_cast<uint32_t>(party->get_count()) : 0);
	// Writes the full number of slots, as read_usecode_dat expects, however small the party is.
	for (int i = 0; i < Party_roster::max_members; i++) {
		out.write_u16(party != nullptr ? static_cast<uint32_t>(party->get_member_number(i)) : 0);
	}
	out.write_u32(timer_list_mark);
	for (const auto& [number, value] : timers) {
		// A timer at 0 is left out, and is absent from the map after loading, since the reader
		// clears the map first.
		if (value != 0) {
			out.write_u16(static_cast<uint32_t>(number));
			out.write_u32(static_cast<uint32_t>(value));
		}
	}
	out.write_u16(end_of_timers);
	out.write_u16(static_cast<uint32_t>(saved_pos.x));
	out.write_u16(static_cast<uint32_t>(saved_pos.y));
	out.write_u16(static_cast<uint32_t>(saved_pos.z));
	out.write_u16(static_cast<uint32_t>(saved_map));
	out.commit();
}

void Usecode_internal::read_state() {
	read_keyring_unless_beta();
	read_flags();
	// Must come before read_static_variables, which fills just the functions named in the file and
	// returns early when there is none; old values would otherwise survive into the restored game.
	// A missing flaginit throws above, before any static is dropped.
	free_static_values();
	read_static_variables();
	read_usecode_dat();
}

void Usecode_internal::write_state() {
	get_keyring().write();
	write_flags();
	write_usecode_dat();
	write_static_variables();
}

void Usecode_internal::free_static_values() {
	statics.clear();
	for (auto& page : pages) {
		for (auto& fun : page) {
			if (fun) {
				fun->statics.clear();
			}
		}
	}
}

void Usecode_internal::read_static_variables() {
	std::vector<uint8_t> bytes;
	// A missing usecode.var is accepted, and leaves the statics empty.
	if (!read_whole(var_file, bytes)) {
		return;
	}
	IBufferDataView in(bytes.data(), bytes.size());
	const uint32_t globals = in.read_u32();
	// If the globals do not read, the place where the function entries start is unknown, so
	// reading ends here.
	if (in.has_failed() || !read_values(in, globals, &statics, this)) {
		return;
	}
	while (in.remaining() >= 4) {
		auto number = static_cast<int32_t>(in.read_u32());
		if (number == end_of_statics) {
			break;
		}
		if (number == named_function) {
			const uint32_t len = in.read_u16();
			if (in.has_failed() || len > in.remaining()) {
				std::cerr << "usecode.var: a function name runs past the end" << std::endl;
				return;
			}
			std::string name;
			in.read_string(name, len);
			// The number comes from the symbol table now loaded, so statics saved under a name
			// find their function even if its number has changed.
			if (const Usecode_symbol* s = symtbl ? symtbl->find_by_name(name) : nullptr) {
				number = s->get_val();
			}
		}
		const uint32_t count = in.read_u32();
		if (in.has_failed()) {
			return;
		}
		Usecode_function* fun = find_function(number);
		// A null list makes read_values step over the values of a function that is not found.
		if (!read_values(in, count, fun != nullptr ? &fun->statics : nullptr, this)) {
			return;
		}
	}
}

// The file holds the global values, then an entry for each function that has statics, then the end
// mark. An entry is the function's number, or -2 with a 16-bit length and the name, followed by a
// count and the values.
void Usecode_internal::write_static_variables() {
	OCommitFileDataSource out(var_file);
	write_values(out, statics);
	for (const auto& page : pages) {
		for (const auto& fun : page) {
			if (!fun || fun->statics.empty()) {
				continue;
			}
			const Usecode_symbol* s = symtbl ? symtbl->find_by_number(fun->id) : nullptr;
			if (s != nullptr) {
				out.write_u32(static_cast<uint32_t>(named_function));
				out.write_u16(static_cast<uint32_t>(s->get_name().size()));
				out.write_bytes(s->get_name().data(), s->get_name().size());
			} else {
				out.write_u32(static_cast<uint32_t>(fun->id));
			}
			write_values(out, fun->statics);
		}
	}
	out.write_u32(static_cast<uint32_t>(end_of_statics));
	out.commit();
}

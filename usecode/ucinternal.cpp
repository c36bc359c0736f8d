/*
 * Fills the function table from the usecode files and answers lookups in it. Each stream may start
 * with a symbol table; the records after it go through place into pages of 256 slots, and
 * find_function splits a number the same way to get them back. The static file must be read before
 * the patch, because a patch record takes over the slot and keeps the function it found there.
 * Name and class lookups need the symbol table, while shape and object-function queries fall back
 * on fixed number ranges without one.
 */
#include "usecode/ucinternal.h"
#include "usecode/shop_keyring.h"

#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "gamemgr/game.h"

#include <iomanip>
#include <iostream>

namespace {
constexpr int page_size = 256;
// Once anything is read the table has at least this many pages.
constexpr size_t least_pages = 10;
constexpr uint8_t call_intrinsic = 0x38;
constexpr uint8_t call_intrinsic_wide = 0x39;

void read_file(Usecode_internal& machine, const char* path, bool patch) {
	std::unique_ptr<std::istream> stream;
	open_istream(stream, path);
	IStreamDataSource in(stream.get());
	machine.read_usecode_stream(in, patch, path);
}
} // namespace

// Delegating first completes the object, so if reading throws, the destructor still runs and frees
// what was loaded.
Usecode_internal::Usecode_internal() : Usecode_internal(Empty_table{}) {
	read_usecode_files();
}

Usecode_internal::~Usecode_internal() = default;

void Usecode_internal::read_usecode_files() {
	std::cout << "Reading usecode file." << std::endl;
	const char* static_path = "<STATIC>/usecode";
	try {
		read_file(*this, static_path, false);
		// Runs before the patch is read, while the table holds no patch functions from these
		// files.
		if (game_type == BLACK_GATE && !game_is_editing) {
			add_keyring_shop_offers(*this);
		}
	} catch (const file_open_exception&) {
		// Map editing goes on with an empty table; the patch is read outside this try, so its open
		// failure reaches the caller in either mode.
		if (!game_is_editing) {
			throw;
		}
		std::cerr << "Warning (map-editing): Couldn't open '" << static_path << "'" << std::endl;
	}
	read_patch_usecode();
}

void Usecode_internal::read_patch_usecode() {
	const char* patch_path = "<PATCH>/usecode";
	if (Path_aliases::is_defined("<PATCH>") && file_exists(patch_path)) {
		read_file(*this, patch_path, true);
	}
}

void Usecode_internal::read_usecode_stream(IDataSource& in, bool patch, const std::string& name) {
	const uint64_t size = in.get_size();
	in.seek(0);
	if (read_symbol_table_magic(in)) {
		auto table = std::make_unique<Usecode_symbol_table>();
		table->read(in, name);
		// Assigned only after a full read, so an exception from read leaves the earlier symbol
		// table in place.
		symtbl = std::move(table);
	}
	// A false result does not end the loop: a refused record has been skipped and the next may be
	// good, while a cut header moves the position to the end.
	while (in.get_pos() < size && !in.has_failed()) {
		auto fun = std::make_unique<Usecode_function>();
		if (fun->read(in)) {
			place(std::move(fun), patch);
		}
	}
}

void Usecode_internal::place(std::unique_ptr<Usecode_function> fun, bool patch) {
	// Number 0x614 (1556) goes to page 6, slot 20. The id is never negative here, since read
	// refuses such numbers.
	const auto p = static_cast<size_t>(fun->id / page_size);
	const auto s = static_cast<size_t>(fun->id % page_size);
	if (p >= pages.size()) {
		pages.resize(std::max(p + 1, least_pages));
	}
	auto& page = pages[p];
	if (s >= page.size()) {
		page.resize(s + 1);
	}
	std::unique_ptr<Usecode_function>& slot = page[s];
	if (slot && patch) {
		// A function patched twice keeps the static file's version.
		fun->replaced = slot->replaced ? std::move(slot->replaced) : std::move(slot);
	}
	// Frees what the slot still owns: the earlier patch when a function is patched twice, or the
	// earlier function when this is no patch.
	slot = std::move(fun);
}

Usecode_function* Usecode_internal::find_function(int id) {
	if (id < 0) {
		return nullptr;
	}
	const auto p = static_cast<size_t>(id / page_size);
	const auto s = static_cast<size_t>(id % page_size);
	// Pages grow only as far as their highest slot, so each has its own length; a slot inside it
	// can still be empty and gives null.
	if (p >= pages.size() || s >= pages[p].size()) {
		return nullptr;
	}
	return pages[p][s].get();
}

int Usecode_internal::function_slot_count() {
	if (pages.empty()) {
		return 0;
	}
	// One past the highest slot, gaps included: ten pages with 5 slots in the last give 9 * 256 +
	// 5 = 2309.
	return static_cast<int>(pages.size() - 1) * page_size + static_cast<int>(pages.back().size());
}

const char* Usecode_internal::function_name(int id) {
	const Usecode_symbol* s = symtbl ? symtbl->find_by_number(id) : nullptr;
	return s != nullptr ? s->get_name().c_str() : nullptr;
}

int Usecode_internal::function_id_by_name(const char* name, bool quiet) {
	const Usecode_symbol* s = symtbl && name != nullptr ? symtbl->find_by_name(name) : nullptr;
	if (s == nullptr) {
		if (!quiet) {
			std::cerr << "Failed to find Usecode symbol '" << (name != nullptr ? name : "") << "'." << std::endl;
		}
		return -1;
	}
	return s->get_val();
}

int Usecode_internal::shape_function_id(int shape) {
	if (shape < 0x400) {
		return shape;
	}
	// Without a symbol table, shape 0x400 maps to function 0x1000, and later shapes follow on.
	return symtbl ? symtbl->shape_function(shape) : shape + 0xc00;
}

Usecode_class_symbol* Usecode_internal::class_symbol(int n) {
	return symtbl ? symtbl->get_class(n) : nullptr;
}

Usecode_class_symbol* Usecode_internal::class_symbol_by_name(const char* name) {
	return symtbl && name != nullptr ? symtbl->class_by_name(name) : nullptr;
}

bool Usecode_internal::is_object_function(int id) {
	return symtbl ? symtbl->is_object_function(id) : id < 0x800;
}

bool Usecode_internal::calls_intrinsic(int id, int intrinsic) {
	const Usecode_function* fun = find_function(id);
	if (fun == nullptr || fun->body == nullptr) {
		return false;
	}
	const uint8_t* b = fun->body.get();
	const auto len = static_cast<size_t>(fun->length);
	const size_t field = fun->extended ? 4 : 2;
	if (len < field) {
		return false;
	}
	const size_t data = fun->extended ? (b[0] | b[1] << 8 | b[2] << 16 | static_cast<size_t>(b[3]) << 24)
	                                  : (b[0] | b[1] << 8);
	size_t pos = field;
	if (data > len - pos || len - pos - data < 6) {
		return false;
	}
	pos += data;
	const size_t externals = b[pos + 4] | b[pos + 5] << 8;
	pos += 6;
	if (externals * 2 > len - pos || len - pos - externals * 2 < 2) {
		return false;
	}
	pos += externals * 2;
	// The operand is stored low byte first, so intrinsic 0x123 is sought as 0x23, 0x01 after
	// either call opcode. The search starts past the externals and steps by single bytes, not by
	// whole instructions.
	const auto lo = static_cast<uint8_t>(intrinsic & 0xff);
	const auto hi = static_cast<uint8_t>((intrinsic >> 8) & 0xff);
	for (size_t i = pos; i + 2 < len; i++) {
		if ((b[i] == call_intrinsic || b[i] == call_intrinsic_wide) && b[i + 1] == lo && b[i + 2] == hi) {
			return true;
		}
	}
	return false;
}

void Usecode_internal::print_function_name(int id, std::ostream& out) {
	// Hex and the fill character stay set on a stream, so both are put back for the caller; the
	// width lasts for one output only.
	const std::ios::fmtflags flags = out.flags();
	const char fill = out.fill();
	if (const char* name = function_name(id)) {
		out << name << " (" << std::hex << std::setfill('0') << std::setw(4) << id << ")";
	} else {
		out << std::hex << std::setfill('0') << std::setw(4) << id;
	}
	out.flags(flags);
	out.fill(fill);
}

void Usecode_internal::print_function_name(int id) {
	print_function_name(id, std::cout);
}

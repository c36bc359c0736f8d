/*
 * Reads a usecode symbol table from a stream into a tree of scopes and answers lookups by name,
 * number and shape. The magic check positions the stream, read_scope then makes one symbol per
 * entry, and a class entry leads through read_class back into read_scope for the class's own
 * scope. Malformed or short input ends in refuse, which throws with the file's name. The lookup
 * maps are built once from the entries present at the first lookup, so reading has to come before
 * looking up.
 */
#include "usecode/ucsymtbl.h"

#include "files/data_source.h"
#include "files/exceptions.h"

namespace {
constexpr uint32_t symbol_table_mark = 0xffffffffu;
constexpr uint32_t symbol_table_magic = 0x55435359u; // "YSCU"
// The least bytes a symbol entry takes: the name's 0, kind and val.
constexpr uint64_t least_entry_bytes = 1 + 2 + 4;

[[noreturn]] void refuse(const std::string& file) {
	LNTF_THROW(file_read_exception, file);
}

std::string read_name(IDataSource& in, const std::string& file) {
	std::string name;
	while (true) {
		if (in.at_end()) {
			refuse(file);
		}
		const auto c = static_cast<char>(in.read_u8());
		if (c == 0) {
			return name;
		}
		// Tested after the byte is known not to be 0, so a name of exactly 255 characters passes
		// and a 256th character is refused.
		if (name.size() == Usecode_symbol::max_name_length) {
			refuse(file);
		}
		name.push_back(c);
	}
}

// What follows must be there: a stream that ends inside the table is refused
// before anything is taken from the short read.
void need(IDataSource& in, uint64_t bytes, const std::string& file) {
	if (in.has_failed() || in.remaining() < bytes) {
		refuse(file);
	}
}
} // namespace

void Usecode_scope_symbol::read_scope(IDataSource& in, const std::string& file, int depth) {
	if (depth > max_depth) {
		refuse(file);
	}
	need(in, 8, file);
	const auto count = static_cast<int32_t>(in.read_u32());
	// The second header word is read just to step over it.
	in.read_u32();
	// Checked before the reserve, so a false count cannot ask for huge memory: with 70 bytes left,
	// 10 entries of 7 bytes may fit and a count of 11 is refused.
	if (count < 0 || static_cast<uint64_t>(count) > in.remaining() / least_entry_bytes) {
		refuse(file);
	}
	symbols.reserve(symbols.size() + static_cast<size_t>(count));
	for (int32_t i = 0; i < count; i++) {
		std::string name = read_name(in, file);
		need(in, 6, file);
		const auto kind = static_cast<int32_t>(in.read_u16());
		const auto val = static_cast<int32_t>(in.read_u32());
		if (kind == class_scope) {
			// Classes must come numbered 0, 1, 2 and so on, because get_class uses the number as
			// an index into the vector.
			if (val < 0 || static_cast<size_t>(val) != classes.size()) {
				refuse(file);
			}
			auto cls = std::make_unique<Usecode_class_symbol>(std::move(name), val);
			cls->read_class(in, file, depth + 1);
			// The raw pointer is taken before the move; symbols owns the class.
			classes.push_back(cls.get());
			symbols.push_back(std::move(cls));
		} else if (kind == shape_fun) {
			need(in, 4, file);
			const auto shape = static_cast<int32_t>(in.read_u32());
			shape_functions[shape] = val;
			symbols.push_back(std::make_unique<Usecode_symbol>(std::move(name), kind, val, shape));
		} else {
			symbols.push_back(std::make_unique<Usecode_symbol>(std::move(name), kind, val, 0));
		}
	}
}

void Usecode_class_symbol::read_class(IDataSource& in, const std::string& file, int depth) {
	read_scope(in, file, depth);
	need(in, 2, file);
	const uint32_t count = in.read_u16();
	// The method numbers plus the variable count that ends the body: 3 methods need 3 * 2 + 2 = 8
	// bytes.
	need(in, static_cast<uint64_t>(count) * 2 + 2, file);
	methods.reserve(count);
	for (uint32_t m = 0; m < count; m++) {
		methods.push_back(static_cast<int32_t>(in.read_u16()));
	}
	num_vars = static_cast<int32_t>(in.read_u16());
}

Usecode_symbol* Usecode_scope_symbol::find_by_name(const std::string& name) {
	if (!names_built) {
		for (const auto& s : symbols) {
			symbols_by_name[s->get_name()] = s.get();
		}
		names_built = true;
	}
	const auto it = symbols_by_name.find(name);
	return it == symbols_by_name.end() ? nullptr : it->second;
}

Usecode_symbol* Usecode_scope_symbol::find_by_number(int32_t val) {
	if (!vals_built) {
		for (const auto& s : symbols) {
			symbols_by_val[s->get_val()] = s.get();
		}
		vals_built = true;
	}
	const auto it = symbols_by_val.find(val);
	return it == symbols_by_val.end() ? nullptr : it->second;
}

Usecode_class_symbol* Usecode_scope_symbol::class_by_name(const std::string& name) {
	if (!classes_built) {
		for (Usecode_class_symbol* c : classes) {
			classes_by_name[c->get_name()] = c;
		}
		classes_built = true;
	}
	const auto it = classes_by_name.find(name);
	return it == classes_by_name.end() ? nullptr : it->second;
}

bool Usecode_scope_symbol::is_object_function(int32_t val) {
	// A symbol's kind decides even for low numbers; the 0x800 limit counts just for numbers
	// without a symbol.
	if (const Usecode_symbol* s = find_by_number(val)) {
		return s->get_kind() == shape_fun || s->get_kind() == object_fun;
	}
	return val < 0x800;
}

int32_t Usecode_symbol_table::shape_function(int32_t shape) const {
	// Without shape entries the number is computed: shape 0x400 gives function 0x1000.
	if (shape_functions.empty()) {
		return shape + 0xc00;
	}
	const auto it = shape_functions.find(shape);
	return it == shape_functions.end() ? -1 : it->second;
}

bool read_symbol_table_magic(IDataSource& in) {
	if (in.remaining() >= 8) {
		const uint32_t mark = in.read_u32();
		const uint32_t magic = in.read_u32();
		if (!in.has_failed() && mark == symbol_table_mark && magic == symbol_table_magic) {
			return true;
		}
	}
	// The error goes first, so that the caller can read the stream from its start.
	in.clear_error();
	in.seek(0);
	return false;
}

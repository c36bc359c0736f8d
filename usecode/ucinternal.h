#ifndef LNTF_USECODE_UCINTERNAL_H
#define LNTF_USECODE_UCINTERNAL_H

#include "usecode/ucfunction.h"
#include "usecode/ucmachine.h"
#include "usecode/ucsymtbl.h"
#include "usecode/ucval.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class IDataSource;

// The usecode machine with the games' functions: the function table read
// from "<STATIC>/usecode" and "<PATCH>/usecode" in pages of 256 numbers,
// the symbol table that came with them, the global statics, and the state
// files that keep them with a saved game.
class Usecode_internal : public Usecode_machine {
public:
	// Reads the usecode files: file_open_exception when "<STATIC>/usecode"
	// is missing outside map editing, or "<PATCH>/usecode" exists but will
	// not open.
	Usecode_internal();
	// A machine with an empty table, for the tools that hand it streams of
	// their own.
	struct Empty_table {};
	explicit Usecode_internal(Empty_table) {}
	~Usecode_internal() override;

	void read_usecode_files();
	// One usecode stream into the table; a patch keeps each function it
	// replaces as the new record's replaced record. A symbol table that is
	// not whole raises file_read_exception naming the file, before the
	// stream changes anything.
	void read_usecode_stream(IDataSource& in, bool patch, const std::string& name = "usecode");

	Usecode_function* find_function(int id) override;
	bool function_exists(int id) override { return find_function(id) != nullptr; }
	int function_slot_count() override;
	const char* function_name(int id) override;
	int function_id_by_name(const char* name, bool quiet) override;
	int shape_function_id(int shape) override;
	Usecode_class_symbol* class_symbol(int n) override;
	Usecode_class_symbol* class_symbol_by_name(const char* name) override;
	bool calls_intrinsic(int id, int intrinsic) override;
	// Whether calls of the function hand it an item.
	bool is_object_function(int id);
	// The function's name and " (" its number ")", or just the number.
	void print_function_name(int id, std::ostream& out);
	void print_function_name(int id);

	Usecode_symbol_table* get_symbol_table() { return symtbl.get(); }
	std::vector<Uc_value>& get_statics() { return statics; }
	int get_page_count() const { return static_cast<int>(pages.size()); }
	int get_page_size(int page) const {
		return page >= 0 && page < get_page_count() ? static_cast<int>(pages[static_cast<size_t>(page)].size()) : 0;
	}

	void read_state() override;
	void write_state() override;
	void free_static_values();
	// "<GAMEDAT>/usecode.var" when it is there; statics of a function that
	// is not loaded are read and dropped.
	void read_static_variables();

private:
	void write_static_variables();
	void place(std::unique_ptr<Usecode_function> fun, bool patch);

	std::vector<std::vector<std::unique_ptr<Usecode_function>>> pages;
	std::vector<Uc_value> statics;
	std::unique_ptr<Usecode_symbol_table> symtbl;
};

#endif

#ifndef LNTF_USECODE_UCSYMTBL_H
#define LNTF_USECODE_UCSYMTBL_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class IDataSource;
class Usecode_class_symbol;

// One named entry of a usecode file's symbol table: a function (its number
// in val), a shape function (with its shape), an object function, a class
// (its class number in val) or the table itself.
class Usecode_symbol {
public:
	enum Symbol_kind : int32_t {
		class_scope = 4,
		table_scope = 5,
		shape_fun = 6,
		object_fun = 7,
	};
	// Names are at most this long in the file.
	static constexpr size_t max_name_length = 255;

	Usecode_symbol(std::string name, int32_t kind, int32_t val, int32_t shape)
	    : name(std::move(name)), kind(kind), val(val), shape_num(shape) {}
	virtual ~Usecode_symbol() = default;
	Usecode_symbol(const Usecode_symbol&) = delete;
	Usecode_symbol& operator=(const Usecode_symbol&) = delete;

	const std::string& get_name() const { return name; }
	int32_t get_kind() const { return kind; }
	int32_t get_val() const { return val; }
	int32_t get_shape() const { return shape_num; }

private:
	std::string name;
	int32_t kind;
	int32_t val;
	int32_t shape_num;
};

// An entry that holds entries: the table's root and each class. The lookup
// maps are made on the first lookup; where two entries share a key the later
// one answers.
class Usecode_scope_symbol : public Usecode_symbol {
public:
	using Usecode_symbol::Usecode_symbol;

	// Fills the scope from a scope body. A body that breaks the class
	// numbering, holds a name over 255 bytes, nests classes too deep or
	// ends inside itself raises file_read_exception naming the file.
	void read(IDataSource& in, const std::string& file) { read_scope(in, file, 0); }

	Usecode_symbol* find_by_name(const std::string& name);
	Usecode_symbol* find_by_number(int32_t val);
	Usecode_class_symbol* class_by_name(const std::string& name);
	// Whether the function is called with an item: a shape or object
	// function, or without a symbol a number below 2048.
	bool is_object_function(int32_t val);

	Usecode_class_symbol* get_class(int n) const {
		return n >= 0 && static_cast<size_t>(n) < classes.size() ? classes[static_cast<size_t>(n)] : nullptr;
	}
	int get_num_classes() const { return static_cast<int>(classes.size()); }
	const std::vector<std::unique_ptr<Usecode_symbol>>& get_symbols() const { return symbols; }

protected:
	// Class bodies hold scopes of their own; deeper than this is no file a
	// compiler writes.
	static constexpr int max_depth = 8;
	void read_scope(IDataSource& in, const std::string& file, int depth);

	std::vector<std::unique_ptr<Usecode_symbol>> symbols;
	std::vector<Usecode_class_symbol*> classes;
	std::map<int32_t, int32_t> shape_functions;

private:
	bool names_built = false;
	bool vals_built = false;
	bool classes_built = false;
	std::map<std::string, Usecode_symbol*> symbols_by_name;
	std::map<int32_t, Usecode_symbol*> symbols_by_val;
	std::map<std::string, Usecode_class_symbol*> classes_by_name;
};

// A usecode class: its methods (in its own scope by name, and by method
// number) and the number of member variables of an instance.
class Usecode_class_symbol : public Usecode_scope_symbol {
public:
	Usecode_class_symbol(std::string name, int32_t val) : Usecode_scope_symbol(std::move(name), class_scope, val, -1) {}

	void read(IDataSource& in, const std::string& file) { read_class(in, file, 0); }
	void read_class(IDataSource& in, const std::string& file, int depth);

	// The function of method number m, -1 when the class has none.
	int get_method_id(int m) const {
		return m >= 0 && static_cast<size_t>(m) < methods.size() ? methods[static_cast<size_t>(m)] : -1;
	}
	int get_num_methods() const { return static_cast<int>(methods.size()); }
	int get_num_vars() const { return num_vars; }

private:
	std::vector<int32_t> methods;
	int32_t num_vars = 0;
};

// The root of one usecode file's table.
class Usecode_symbol_table : public Usecode_scope_symbol {
public:
	Usecode_symbol_table() : Usecode_scope_symbol("_usecode_", table_scope, -1, -1) {}

	// The function of a shape of 1024 or above: from the shape entries when
	// there are any (-1 for a shape without one), else shape + 0xC00.
	int32_t shape_function(int32_t shape) const;
};

// Whether the stream starts with the symbol table's mark (FF FF FF FF
// "YSCU"): then the stream is left after it, else back at its start.
bool read_symbol_table_magic(IDataSource& in);

#endif

#ifndef LNTF_USECODE_UCVAL_H
#define LNTF_USECODE_UCVAL_H

#include "objs/game_object.h"

#include <cstdint>
#include <string>
#include <vector>

class IDataSource;
class ODataSource;

// The one value type of the usecode machine: a number, a text, an array, an
// object reference, a class symbol or a class instance, and whether it was
// ever given a value. This form holds what timed scripts keep and save: the
// kinds with their payloads and the value stream form they are stored in.
// Class symbols keep the name they were stored under until the symbol table
// can answer for them.
class Uc_value {
public:
	enum Val_type : int32_t {
		int_type = 0,
		string_type = 1,
		array_type = 2,
		pointer_type = 3,
		class_sym_type = 4,
		class_obj_type = 5,
	};

	// An unset int 0.
	Uc_value() = default;
	explicit Uc_value(int v) : type(int_type), number(v), unset(false) {}
	explicit Uc_value(std::string text) : type(string_type), text(std::move(text)), unset(false) {}
	explicit Uc_value(Game_object_shared obj) : type(pointer_type), object(std::move(obj)), unset(false) {}
	// An array of these values (not unset).
	static Uc_value make_array(std::vector<Uc_value> values);

	int32_t get_type() const { return type; }
	bool is_unset() const { return unset; }
	bool is_int() const { return type == int_type; }
	bool is_array() const { return type == array_type; }
	// A number's value, an array's first element's, a text's leading number;
	// 0 otherwise.
	int to_int() const;
	const std::string& get_text() const { return text; }
	Game_object* get_object() const { return object.get(); }
	// 1 for a value that is not an array.
	int count() const { return type == array_type ? static_cast<int>(elements.size()) : 1; }
	std::vector<Uc_value>& get_elements() { return elements; }
	const std::vector<Uc_value>& get_elements() const { return elements; }

	// The value stream form; false for a kind it cannot hold (and for texts
	// and arrays too long for its 16-bit counts).
	bool write(ODataSource& out) const;
	// Into this fresh value; false at the first part that cannot be read.
	bool read(IDataSource& in);

private:
	// Nested arrays deeper than this are refused on reading.
	static constexpr int max_read_depth = 64;
	bool read_nested(IDataSource& in, int depth);

	int32_t type = int_type;
	int32_t number = 0;
	std::string text;
	std::vector<Uc_value> elements;
	Game_object_shared object;
	bool unset = true;
};

#endif

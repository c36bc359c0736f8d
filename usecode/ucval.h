#ifndef LNTF_USECODE_UCVAL_H
#define LNTF_USECODE_UCVAL_H

#include "objs/game_object.h"

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class IDataSource;
class ODataSource;
class Usecode_class_symbol;
class Usecode_machine;

// The one value type of the usecode machine: a number, a text, an array, an
// object reference, a class symbol or a class instance, and whether it was
// ever given a value. Only the payload of the current kind is kept.
//
// A class instance is a block of slots that every copy of its handle shares:
// slot 0 names the class, the members follow. Freeing a handle leaves the
// instance alone; only delete_class_object frees its slots, and every other
// handle then reads an instance without members.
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
	// What a stream that had no byte left for the kind code leaves: a value
	// without payload.
	static constexpr int32_t no_type = -1;

	// An unset int 0.
	Uc_value() = default;
	explicit Uc_value(int v) : number(v), unset(false) {}
	explicit Uc_value(std::string text) : type(string_type), text(std::move(text)), unset(false) {}
	explicit Uc_value(const char* text) : Uc_value(std::string(text)) {}
	explicit Uc_value(Game_object_shared obj) : type(pointer_type), object(std::move(obj)), unset(false) {}
	// An object reference to the object (empty for none).
	explicit Uc_value(Game_object* obj);
	explicit Uc_value(Usecode_class_symbol* sym) : type(class_sym_type), symbol(sym), unset(false) {}
	// An array of these values (not unset).
	static Uc_value make_array(std::vector<Uc_value> values);
	// An array of numbers (not unset).
	static Uc_value make_ints(std::initializer_list<int> values);

	Uc_value(const Uc_value& other) { assign(other); }
	Uc_value(Uc_value&& other) noexcept { assign_move(other); }
	Uc_value& operator=(const Uc_value& other) { return assign(other); }
	Uc_value& operator=(Uc_value&& other) noexcept { return assign_move(other); }
	~Uc_value() { release(); }

	Uc_value& assign(const Uc_value& other);
	// This value becomes the (set) int v.
	void set_int(int v) {
		if (type == int_type) {
			number = v;
			unset = false;
		} else {
			become_int(v);
		}
	}
	// The interpreter's integer lane works on ints where they lie, without
	// the general copy: each of these is for values that are both ints.
	int32_t int_number() const { return number; }
	void take_int(const Uc_value& other) {
		number = other.number;
		unset = other.unset;
	}
	void store_int(int v) {
		number = v;
		unset = false;
	}
	void drop_int() {
		number = 0;
		unset = true;
	}
	Uc_value& assign_move(Uc_value& other) noexcept;
	// Frees the payload; the value is then an unset int 0.
	void release() noexcept;

	// The one int 0 (not unset) handed out where there is no element.
	static const Uc_value& shared_zero();

	int32_t get_type() const { return type; }
	bool is_unset() const { return unset; }
	bool is_int() const { return type == int_type; }
	bool is_array() const { return type == array_type; }
	bool is_class_instance() const { return type == class_obj_type; }

	int to_int() const;
	// The text of a text; the empty text for an unset value of another kind
	// and for an empty array; null otherwise.
	const std::string* text_or_null() const;
	bool truth() const;
	// 1 for a value that is not an array.
	int count() const { return type == array_type ? static_cast<int>(elements.size()) : 1; }
	const Uc_value& first_or_self() const;
	// Element i of an array (0 <= i < count, or the shared zero when out of
	// range); the shared zero for any other value.
	const Uc_value& element(int i) const;
	// Member i (0-based) of a class instance, the shared zero when there is
	// none; member_slot gives the slot to store into, null when there is none.
	const Uc_value& member(int i) const;
	Uc_value* member_slot(int i);
	bool equals(const Uc_value& other) const;
	bool operator==(const Uc_value& other) const { return equals(other); }
	// The index of the first element equal to v; -1 when none does or this
	// is not an array.
	int find(const Uc_value& v) const;

	Uc_value& add(const Uc_value& other);
	Uc_value& subtract(const Uc_value& other);
	Uc_value& multiply(const Uc_value& other);
	Uc_value& divide(const Uc_value& other);
	Uc_value& remainder(const Uc_value& other);

	bool resize(int n);
	int put_values(int start, const Uc_value& v);
	Uc_value& concat(const Uc_value& v);
	void take_as_array(Uc_value& v);
	void append_ints(std::initializer_list<int> values);
	void append_ints(const std::vector<int>& values);

	// This int value becomes the handle of a new instance of n members.
	Uc_value* make_class_object(Usecode_class_symbol* cls, int n);
	// Frees the instance this handle names; the value is then an unset int
	// 0. Any other value is left as it is.
	void delete_class_object();
	// Frees every class instance the value holds, in arrays and in other
	// instances' slots too: for values that hold the only handles, such as
	// those read from a file and then dropped.
	void delete_class_instances();

	const std::string& get_text() const { return text; }
	Game_object* get_object() const { return object.get(); }
	const Game_object_shared& get_object_shared() const { return object; }
	Usecode_class_symbol* get_class_symbol() const { return symbol; }
	// The class an instance or a class symbol value names, or null.
	Usecode_class_symbol* class_of() const;
	int get_slot_count() const {
		return type == class_obj_type && instance ? static_cast<int>(instance->size()) : 0;
	}
	std::vector<Uc_value>& get_elements() { return elements; }
	const std::vector<Uc_value>& get_elements() const { return elements; }

	// The value stream form; false for a kind it cannot hold (and for texts
	// and arrays too long for its 16-bit counts).
	bool write(ODataSource& out) const;
	// Into this fresh value; false at the first part that cannot be read.
	// Class names are looked up in the running game's usecode machine, or
	// in the one given.
	bool read(IDataSource& in);
	bool read(IDataSource& in, Usecode_machine* classes);
	void print(std::ostream& out, bool shorten = false) const;

private:
	// Nested arrays deeper than this are refused on reading.
	static constexpr int max_read_depth = 64;
	bool read_nested(IDataSource& in, Usecode_machine* classes, int depth);
	enum class Arith { minus, times, quotient, rest };
	Uc_value& arith(const Uc_value& other, Arith op);
	void become_int(int v);

	int32_t type = int_type;
	int32_t number = 0;
	std::string text;
	std::vector<Uc_value> elements;
	Game_object_shared object;
	Usecode_class_symbol* symbol = nullptr;
	std::shared_ptr<std::vector<Uc_value>> instance;
	bool unset = true;
};

#endif

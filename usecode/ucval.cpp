/*
 * Implements the value the usecode interpreter works with: a type code says whether it holds a
 * number, a text, an array, a game object, a class symbol or a class instance. Assigned arrays
 * share one block of elements, and a value sees just the first item_count of them; own_items gives
 * a writer an unshared block, while append may lengthen a shared one at its end. Instances are
 * shared too, but writes to their members show through each handle. release brings a value back to
 * an unset int 0, and the functions that change a value's type go through it. The stream form
 * written by write is read back by read_nested.
 */
#include "usecode/ucval.h"

#include "files/assertions.h"
#include "files/data_source.h"
#include "game/gamewin.h"
#include "usecode/ucmachine.h"
#include "usecode/ucsymtbl.h"

#include <cctype>
#include <climits>
#include <iomanip>
#include <ostream>

namespace {
// The leading number of a text: white space, a sign, decimal digits.
int leading_number(const std::string& text) {
	// Text without leading digits gives 0: "12ab" is 12, "-7 x" is -7 and "abc" is 0. The casts to
	// unsigned char are needed because isspace and isdigit are undefined for negative characters.
	size_t i = 0;
	while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
		i++;
	}
	bool negative = false;
	if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
		negative = text[i] == '-';
		i++;
	}
	// Unsigned, so that too many digits wrap instead of overflowing a signed int: "4294967297"
	// gives 1.
	uint32_t n = 0;
	for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); i++) {
		n = n * 10u + static_cast<uint32_t>(text[i] - '0');
	}
	return static_cast<int>(negative ? 0u - n : n);
}

// 32-bit wrapping arithmetic; the quotient and remainder of a division by 0
// take the extreme of the dividend's side, and INT_MIN / -1 keeps INT_MIN.
int operate(int a, int b, int op) {
	// Signed overflow is undefined in C++, so minus and times are done on the unsigned forms.
	const auto ua = static_cast<uint32_t>(a);
	const auto ub = static_cast<uint32_t>(b);
	switch (op) {
	case 0:
		return static_cast<int>(ua - ub);
	case 1:
		return static_cast<int>(ua * ub);
	default:
		// Both quotient and remainder end here for a zero divisor: 7 gives INT_MAX, -7 gives
		// INT_MIN, and 0 counts as positive.
		if (b == 0) {
			return a >= 0 ? INT_MAX : INT_MIN;
		}
		// The quotient does not fit an int, and the plain division could trap, so both results are
		// given by hand.
		if (a == INT_MIN && b == -1) {
			return op == 2 ? INT_MIN : 0;
		}
		return op == 2 ? a / b : a % b;
	}
}

// text_or_null hands out this string's address, so it has to outlive the call.
const std::string empty_text;

// The least bytes a value of the stream form takes (a code and a 16-bit
// count or length).
constexpr uint64_t least_value_bytes = 3;
} // namespace

// A null obj still makes a pointer value, one with an empty object. A non-null obj must already be
// owned by a shared_ptr, or shared_from_this throws.
Uc_value::Uc_value(Game_object* obj) : type(pointer_type), unset(false) {
	if (obj != nullptr) {
		object = obj->shared_from_this();
	}
}

Uc_value Uc_value::make_array(std::vector<Uc_value> values) {
	Uc_value v;
	v.become_array(std::move(values));
	return v;
}

// The elements come by value, so they are out of reach of the release below. An empty array gets
// no block at all: code that reads items must check item_count or the pointer first.
void Uc_value::become_array(std::vector<Uc_value> values) {
	release();
	type = array_type;
	item_count = static_cast<uint32_t>(values.size());
	if (!values.empty()) {
		items = std::make_shared<std::vector<Uc_value>>(std::move(values));
	}
	unset = false;
}

// Returns a block that no other value holds and whose size equals item_count. A caller that
// changes its size must set item_count afterwards, as the two are kept apart.
std::vector<Uc_value>& Uc_value::own_items() {
	if (!items) {
		items = std::make_shared<std::vector<Uc_value>>();
	} else if (items.use_count() > 1) {
		// Just the elements this value sees are copied; a longer sharer may have added more behind
		// them.
		const auto seen = items->begin() + item_count;
		items = std::make_shared<std::vector<Uc_value>>(items->begin(), seen);
	} else if (items->size() != item_count) {
		// The sole holder can still have a block that is too long: if a sharer appended a fourth
		// element and then went away, a value that counts 3 cuts the block back to 3 here.
		items->resize(item_count);
	}
	return *items;
}

std::span<const Uc_value> Uc_value::get_elements() const {
	if (type != array_type || !items) {
		return {};
	}
	return {items->data(), item_count};
}

// The caller may write through the pointer, so the block is unshared first; otherwise the write
// would show in other arrays. The pointer holds until the array next changes its block.
Uc_value* Uc_value::element_slot(int i) {
	if (type != array_type || i < 0 || static_cast<uint32_t>(i) >= item_count) {
		return nullptr;
	}
	return &own_items()[static_cast<size_t>(i)];
}

Uc_value Uc_value::make_ints(std::initializer_list<int> values) {
	Uc_value v = make_array({});
	v.append_ints(values);
	return v;
}

// Functions that return a reference use this for a missing element or member, so a bad index reads
// as 0 and no reference dangles.
const Uc_value& Uc_value::shared_zero() {
	static const Uc_value zero(0);
	return zero;
}

void Uc_value::release() noexcept {
	if (type == int_type) {
		// An int holds no payload: nothing to let go.
		number = 0;
		unset = true;
		return;
	}
	// Swapping with a temporary frees the text's buffer, which clear would be free to keep.
	std::string().swap(text);
	items.reset();
	item_count = 0;
	object.reset();
	symbol = nullptr;
	instance.reset();
	type = int_type;
	number = 0;
	unset = true;
}

Uc_value& Uc_value::assign(const Uc_value& other) {
	if (&other == this) {
		return *this;
	}
	// Numbers are most of what the interpreter moves: no payload to copy.
	if (other.type == int_type && type == int_type) {
		number = other.number;
		unset = other.unset;
		return *this;
	}
	// The other may live inside this value (one of its elements): its
	// payload is copied before this value's own is let go.
	std::string new_text = other.text;
	std::shared_ptr<std::vector<Uc_value>> new_items = other.items;
	const uint32_t new_count = other.item_count;
	Game_object_shared new_object = other.object;
	const int32_t new_type = other.type;
	const int32_t new_number = other.number;
	Usecode_class_symbol* const new_symbol = other.symbol;
	std::shared_ptr<std::vector<Uc_value>> new_instance = other.instance;
	const bool new_unset = other.unset;
	release();
	type = new_type;
	number = new_number;
	text.swap(new_text);
	items.swap(new_items);
	item_count = new_count;
	object.swap(new_object);
	symbol = new_symbol;
	instance.swap(new_instance);
	unset = new_unset;
	return *this;
}

// Takes the payload by swapping instead of copying. The other keeps its type but is left with an
// empty text, array, object or instance; between two ints it is simply copied and stays unchanged.
Uc_value& Uc_value::assign_move(Uc_value& other) noexcept {
	if (&other == this) {
		return *this;
	}
	if (other.type == int_type && type == int_type) {
		number = other.number;
		unset = other.unset;
		return *this;
	}
	Uc_value taken;
	taken.type = other.type;
	taken.number = other.number;
	taken.text.swap(other.text);
	taken.items.swap(other.items);
	taken.item_count = other.item_count;
	// Its block is gone, so a count left standing would send later reads through a null pointer.
	other.item_count = 0;
	taken.object.swap(other.object);
	taken.symbol = other.symbol;
	taken.instance.swap(other.instance);
	taken.unset = other.unset;
	// Only now is this value's old payload let go: the other may have lived
	// inside it.
	release();
	type = taken.type;
	number = taken.number;
	text.swap(taken.text);
	items.swap(taken.items);
	item_count = taken.item_count;
	object.swap(taken.object);
	symbol = taken.symbol;
	instance.swap(taken.instance);
	unset = taken.unset;
	return *this;
}

void Uc_value::become_int(int v) {
	release();
	number = v;
	unset = false;
}

// A string gives its leading number and an array the value of its first element, through nested
// arrays as well: [[5, 6], 7] gives 5. An object gives the low 27 bits of its address, and class
// symbols and instances give 0.
int Uc_value::to_int() const {
	if (type == string_type) {
		return leading_number(text);
	}
	if (unset) {
		return 0;
	}
	switch (type) {
	case array_type:
		return item_count == 0 ? 0 : items->front().to_int();
	case int_type:
		return number;
	case pointer_type:
		return object ? static_cast<int>(reinterpret_cast<uintptr_t>(object.get()) & 0x7ffffff) : 0;
	default:
		return 0;
	}
}

// Gives a null pointer for values that have no text form, such as a set number or an array with
// elements; an unset value and an empty array read as empty text.
const std::string* Uc_value::text_or_null() const {
	if (type == string_type) {
		return &text;
	}
	if (unset || (type == array_type && item_count == 0)) {
		return &empty_text;
	}
	return nullptr;
}

// A string is true even when empty, while an array needs at least one element.
bool Uc_value::truth() const {
	switch (type) {
	case array_type:
		return item_count != 0;
	case pointer_type:
		return object != nullptr;
	case int_type:
		return number != 0;
	case string_type:
	case class_sym_type:
	case class_obj_type:
		return true;
	default:
		return false;
	}
}

const Uc_value& Uc_value::first_or_self() const {
	if (type != array_type) {
		return *this;
	}
	return item_count == 0 ? shared_zero() : items->front();
}

const Uc_value& Uc_value::element(int i) const {
	if (type != array_type || i < 0 || static_cast<uint32_t>(i) >= item_count) {
		return shared_zero();
	}
	return (*items)[static_cast<size_t>(i)];
}

// Slot 0 of an instance holds its class symbol, so member i sits in slot i + 1: an instance of 4
// slots has members 0 to 2.
const Uc_value& Uc_value::member(int i) const {
	if (type != class_obj_type || i < 0 || i + 1 >= get_slot_count()) {
		return shared_zero();
	}
	return (*instance)[static_cast<size_t>(i) + 1];
}

Uc_value* Uc_value::member_slot(int i) {
	if (type != class_obj_type || i < 0 || i + 1 >= get_slot_count()) {
		return nullptr;
	}
	// Unlike element_slot, this does not unshare: handles of the same instance must see each
	// other's writes.
	return &(*instance)[static_cast<size_t>(i) + 1];
}

Usecode_class_symbol* Uc_value::class_of() const {
	if (type == class_sym_type) {
		return symbol;
	}
	if (get_slot_count() > 0) {
		return (*instance)[0].symbol;
	}
	return nullptr;
}

// Where an array meets a number or an object, the array is replaced by its first element and the
// loop compares again, so [5, 9] equals 5. Two arrays are compared element by element under the
// same rules.
bool Uc_value::equals(const Uc_value& other) const {
	const Uc_value* a = this;
	const Uc_value* b = &other;
	while (true) {
		if (a == b) {
			return true;
		}
		switch (a->type) {
		case int_type:
			if (b->type == int_type) {
				return a->number == b->number;
			}
			if (b->type == array_type) {
				// An empty array becomes the shared zero here and so equals the number 0, whereas
				// against an object it is unequal, even a null one.
				b = &b->first_or_self();
				continue;
			}
			if (b->type == pointer_type) {
				return a->number == 0 && b->object == nullptr;
			}
			return false;
		case string_type:
			return b->type == string_type && a->text == b->text;
		case array_type:
			if (b->type == array_type) {
				if (a->item_count != b->item_count) {
					return false;
				}
				// The counts already match, so one shared block means the same elements and the
				// walk can be skipped.
				if (a->items == b->items) {
					return true;
				}
				for (uint32_t i = 0; i < a->item_count; i++) {
					if (!(*a->items)[i].equals((*b->items)[i])) {
						return false;
					}
				}
				return true;
			}
			if (b->type == pointer_type) {
				if (a->item_count == 0) {
					return false;
				}
				a = &a->items->front();
				continue;
			}
			if (b->type == int_type) {
				a = &a->first_or_self();
				continue;
			}
			return false;
		case pointer_type:
			if (b->type == pointer_type) {
				return a->object == b->object;
			}
			if (b->type == array_type) {
				if (b->item_count == 0) {
					return false;
				}
				b = &b->items->front();
				continue;
			}
			if (b->type == int_type) {
				return a->object == nullptr && b->number == 0;
			}
			return false;
		case class_sym_type:
			return b->type == class_sym_type && a->symbol == b->symbol;
		case class_obj_type:
			// Instances are equal by identity; two separate instances with the same members
			// differ.
			return b->type == class_obj_type && a->instance == b->instance;
		default:
			return false;
		}
	}
}

// Gives the index of the first match, under the loose rules of equals: looking for 0 in [[], 0]
// gives 0, since an empty array equals 0.
int Uc_value::find(const Uc_value& v) const {
	if (type != array_type) {
		return -1;
	}
	for (uint32_t i = 0; i < item_count; i++) {
		if ((*items)[i].equals(v)) {
			return static_cast<int>(i);
		}
	}
	return -1;
}

// An unset value takes over the other whole, and an unset other changes nothing. Numbers add with
// wrapping, and a number with a string joins as text: 5 and "a" give "5a". A number or string
// stays as it is when the other has another type.
Uc_value& Uc_value::add(const Uc_value& other) {
	if (unset) {
		if (&other != this) {
			assign(other);
		}
		return *this;
	}
	if (other.unset) {
		return *this;
	}
	if (type == int_type) {
		if (other.type == int_type) {
			number = static_cast<int>(static_cast<uint32_t>(number) + static_cast<uint32_t>(other.number));
		} else if (other.type == string_type) {
			// Built before the release, which clears the number.
			std::string joined = std::to_string(number) + other.text;
			release();
			type = string_type;
			text = std::move(joined);
			unset = false;
		}
		return *this;
	}
	if (type == string_type) {
		if (other.type == int_type) {
			text += std::to_string(other.number);
		} else if (other.type == string_type) {
			text += std::string(other.text);
		}
		return *this;
	}
	// A set array, object, class symbol or instance has no sum and turns into 0.
	become_int(0);
	return *this;
}

// Shared body of the four operations; the Arith value is passed to operate as its code. An unset
// left side counts as 0, so minus 5 gives -5, while an unset right side makes the result 0, for a
// division too.
Uc_value& Uc_value::arith(const Uc_value& other, Arith op) {
	const int code = static_cast<int>(op);
	if (unset) {
		become_int(operate(0, other.to_int(), code));
		return *this;
	}
	if (other.unset) {
		become_int(0);
		return *this;
	}
	if (type == int_type) {
		if (other.type == int_type) {
			number = operate(number, other.number, code);
		} else if (other.type == string_type) {
			// A string on the right counts by its leading number: 12 minus "5 apples" is 7.
			number = operate(number, leading_number(other.text), code);
		}
		return *this;
	}
	if (type == string_type) {
		if (other.type == string_type) {
			// Two strings are joined with a space whatever the operation; a string with another
			// set type keeps its text.
			text = text + " " + other.text;
		}
		return *this;
	}
	become_int(0);
	return *this;
}

Uc_value& Uc_value::subtract(const Uc_value& other) {
	return arith(other, Arith::minus);
}

Uc_value& Uc_value::multiply(const Uc_value& other) {
	return arith(other, Arith::times);
}

Uc_value& Uc_value::divide(const Uc_value& other) {
	return arith(other, Arith::quotient);
}

Uc_value& Uc_value::remainder(const Uc_value& other) {
	return arith(other, Arith::rest);
}

// A negative size counts as 0. A value that is not an array becomes the first element of a new
// one, or is dropped when the size is 0.
bool Uc_value::resize(int n) {
	n = std::max(n, 0);
	if (type == array_type) {
		// Goes through own_items so that arrays sharing the block keep their length.
		own_items().resize(static_cast<size_t>(n));
		item_count = static_cast<uint32_t>(n);
		return true;
	}
	std::vector<Uc_value> made(static_cast<size_t>(n));
	if (n > 0) {
		made.front().assign_move(*this);
	}
	become_array(std::move(made));
	return true;
}

int Uc_value::put_values(int start, const Uc_value& v) {
	if (type != array_type) {
		// Only an array has places to put values in.
		return v.type == array_type ? v.count() : 1;
	}
	start = std::max(start, 0);
	// The source may share this array's block (or be this array): it keeps
	// what it sees while this array takes a block of its own.
	const Uc_value source = v;
	std::vector<Uc_value>& own = own_items();
	int put = 1;
	if (source.type == array_type) {
		const size_t c = source.item_count;
		// The array grows to hold the whole source: putting [7, 8] at 1 into [1, 2] makes [1, 7,
		// 8] and returns 2. A start past the end leaves default values in the gap.
		if (own.size() < static_cast<size_t>(start) + c) {
			own.resize(static_cast<size_t>(start) + c);
		}
		for (size_t i = 0; i < c; i++) {
			own[static_cast<size_t>(start) + i] = (*source.items)[i];
		}
		put = static_cast<int>(c);
	} else if (static_cast<size_t>(start) < own.size()) {
		own[static_cast<size_t>(start)] = source;
	} else {
		// A single value past the end goes directly behind the last element without filling a gap:
		// start 9 in an array of 2 lands at index 2.
		own.push_back(source);
	}
	item_count = static_cast<uint32_t>(own.size());
	return put;
}

// Adds a value, or the elements of an array, at the end. Returns false and leaves this value as it
// was when the result would pass max_elements. copies, if given, is raised by the elements added
// plus the old ones copied into a new block.
bool Uc_value::append(const Uc_value& v, uint64_t* copies) {
	// What v adds is fixed before this value changes: v may live inside it.
	Uc_value source = v;
	const size_t adding = source.type == array_type ? source.item_count : 1;
	// A value that is not an array yet becomes the first element, so it counts as one.
	const size_t had = type == array_type ? item_count : 1;
	if (had + adding > static_cast<size_t>(max_elements)) {
		return false;
	}
	if (type != array_type) {
		std::vector<Uc_value> one(1);
		one.front().assign_move(*this);
		become_array(std::move(one));
	}
	const size_t want = item_count + adding;
	uint64_t copied = adding;
	if (!items) {
		items = std::make_shared<std::vector<Uc_value>>();
	} else if (items.use_count() == 1 && items->size() != item_count) {
		items->resize(item_count);
	}
	// If two arrays of 3 share a block with room, the first to append writes element 4 in place,
	// and the other still sees 3. When the other appends, the block's size 4 no longer matches its
	// count 3, so it must move to a new block or it would see the first one's element.
	if (items->size() != item_count || (items.use_count() > 1 && items->capacity() < want)) {
		// Others see more of the block, or the block is full and others
		// hold it: the new elements go into a block of this value's own,
		// with room to grow again.
		auto block = std::make_shared<std::vector<Uc_value>>();
		// Doubling keeps repeated appends cheap: 4 elements plus 1 reserve room for 8.
		block->reserve(std::max(want, 2 * static_cast<size_t>(item_count)));
		block->assign(items->begin(), items->begin() + item_count);
		copied += item_count;
		items = std::move(block);
	} else if (items->capacity() < want) {
		// This value's block alone: it may move, as a vector does.
		items->reserve(std::max(want, 2 * items->capacity()));
	}
	// No reallocation from here on: a source that shares the block reads
	// from elements that stay where they are.
	if (source.type == array_type) {
		for (size_t i = 0; i < adding; i++) {
			items->push_back((*source.items)[i]);
		}
	} else {
		items->push_back(std::move(source));
	}
	item_count = static_cast<uint32_t>(want);
	if (copies != nullptr) {
		*copies += copied;
	}
	return true;
}

Uc_value& Uc_value::concat(const Uc_value& v) {
	append(v);
	return *this;
}

// Takes over the block of an array and leaves v an empty array; a value of another type is copied
// into a new array of one. The block is taken before the release, so v may live inside this value.
void Uc_value::take_as_array(Uc_value& v) {
	std::shared_ptr<std::vector<Uc_value>> taken;
	uint32_t n = 1;
	if (v.type == array_type) {
		taken.swap(v.items);
		n = v.item_count;
		v.item_count = 0;
	} else {
		taken = std::make_shared<std::vector<Uc_value>>(1, v);
	}
	release();
	type = array_type;
	items = std::move(taken);
	item_count = n;
	unset = false;
}

void Uc_value::append_ints(std::initializer_list<int> values) {
	// The value must already be an array: own_items would make a block for another type without
	// changing the type.
	LNTF_ASSERT(type == array_type, "ucval.cpp");
	std::vector<Uc_value>& own = own_items();
	for (const int v : values) {
		own.emplace_back(v);
	}
	item_count = static_cast<uint32_t>(own.size());
}

void Uc_value::append_ints(const std::vector<int>& values) {
	LNTF_ASSERT(type == array_type, "ucval.cpp");
	std::vector<Uc_value>& own = own_items();
	for (const int v : values) {
		own.emplace_back(v);
	}
	item_count = static_cast<uint32_t>(own.size());
}

// Makes this int value an instance with n members and returns its slot 0, the class symbol; the
// members follow, so n = 3 makes 4 slots.
Uc_value* Uc_value::make_class_object(Usecode_class_symbol* cls, int n) {
	LNTF_ASSERT(type == int_type, "ucval.cpp");
	n = std::max(n, 0);
	auto block = std::make_shared<std::vector<Uc_value>>(static_cast<size_t>(n) + 1);
	(*block)[0] = Uc_value(cls);
	release();
	type = class_obj_type;
	instance = std::move(block);
	unset = false;
	return instance->data();
}

// The swap empties the block that the handles share, so other handles of this instance find no
// members either. Instances held by the members are merely let go, not deleted as in
// delete_class_instances.
void Uc_value::delete_class_object() {
	// Usecode may hand the delete instruction any value: only an instance
	// has something to free.
	if (type != class_obj_type) {
		return;
	}
	// The members go only after the block is empty, so that a member that
	// names this instance again finds nothing left to free.
	std::vector<Uc_value> members;
	if (instance) {
		members.swap(*instance);
	}
	release();
}

// Goes down through arrays and members and empties each instance it meets.
void Uc_value::delete_class_instances() {
	if (type == array_type) {
		if (item_count > 0) {
			for (Uc_value& e : own_items()) {
				e.delete_class_instances();
			}
		}
	} else if (type == class_obj_type) {
		std::vector<Uc_value> members;
		if (instance) {
			members.swap(*instance);
		}
		// The block is already empty when the members are visited, so an instance that leads back
		// to itself ends the recursion.
		release();
		for (Uc_value& m : members) {
			m.delete_class_instances();
		}
	}
}

// Writes the type code in one byte, then the payload: 32 bits for a number, or a 16-bit length or
// count followed by the characters or elements. A name or list above 65535 gives false, and what
// was written before stays in the stream.
bool Uc_value::write(ODataSource& out) const {
	out.write_u8(static_cast<uint32_t>(type));
	switch (type) {
	case int_type:
		out.write_u32(static_cast<uint32_t>(number));
		return true;
	case string_type:
	case class_sym_type: {
		const std::string& name = type == string_type ? text : (symbol != nullptr ? symbol->get_name() : empty_text);
		if (name.size() > 0xffff) {
			return false;
		}
		out.write_u16(static_cast<uint32_t>(name.size()));
		out.write_bytes(name.data(), name.size());
		return true;
	}
	case array_type:
	case class_obj_type: {
		const Uc_value* first = type == array_type ? (items ? items->data() : nullptr) : (instance ? instance->data() : nullptr);
		// The slots of an instance include slot 0, so its class goes out first, by name.
		const size_t n = type == array_type ? item_count : static_cast<size_t>(get_slot_count());
		if (n > 0xffff) {
			return false;
		}
		out.write_u16(static_cast<uint32_t>(n));
		for (size_t i = 0; i < n; i++) {
			if (!first[i].write(out)) {
				return false;
			}
		}
		return true;
	}
	case pointer_type:
		// An address means nothing in another run, so an object is written as 0 and read back as
		// null.
		out.write_u32(0);
		return true;
	default:
		return false;
	}
}

bool Uc_value::read(IDataSource& in) {
	const Game_window* gwin = Game_window::get_instance();
	// Without a game window there is no machine to look up class names, and the symbols stay
	// unresolved.
	return read(in, gwin != nullptr ? gwin->get_usecode() : nullptr);
}

bool Uc_value::read(IDataSource& in, Usecode_machine* classes) {
	if (read_nested(in, classes, 0)) {
		return true;
	}
	// What a failed read made has no other handle.
	delete_class_instances();
	return false;
}

bool Uc_value::read_nested(IDataSource& in, Usecode_machine* classes, int depth) {
	unset = false;
	if (in.at_end()) {
		type = no_type;
		return false;
	}
	type = static_cast<int32_t>(in.read_u8());
	switch (type) {
	case int_type:
		number = static_cast<int32_t>(in.read_u32());
		return !in.has_failed();
	case string_type:
	case class_sym_type: {
		const uint32_t len = in.read_u16();
		// The length is held against the bytes left before the text is read.
		if (in.has_failed() || len > in.remaining()) {
			return false;
		}
		std::string name;
		in.read_string(name, len);
		if (type == string_type) {
			text = std::move(name);
		} else if (classes != nullptr) {
			// Class symbols are stored by name and have to be found again in the machine's tables.
			symbol = classes->class_symbol_by_name(name.c_str());
		}
		return true;
	}
	case array_type:
	case class_obj_type: {
		const uint32_t n = in.read_u16();
		// A count beyond what the bytes left could fill cannot be real. The
		// elements are made as they are read, never ahead: counts inside
		// counts would otherwise each take their whole count's memory, however
		// few bytes follow.
		if (in.has_failed() || n * least_value_bytes > in.remaining() || depth >= max_read_depth) {
			return false;
		}
		std::vector<Uc_value> read;
		bool whole = true;
		for (uint32_t i = 0; i < n && whole; i++) {
			read.emplace_back();
			// The loop stops at the first element that fails; that element stays in the list, as
			// it may hold instances itself.
			whole = read.back().read_nested(in, classes, depth + 1);
		}
		// Kept also when a part failed, so that the instances read so far can
		// be freed.
		if (type == array_type) {
			item_count = static_cast<uint32_t>(read.size());
			if (!read.empty()) {
				items = std::make_shared<std::vector<Uc_value>>(std::move(read));
			}
		} else {
			instance = std::make_shared<std::vector<Uc_value>>(std::move(read));
		}
		return whole;
	}
	case pointer_type:
		in.read_u32();
		object.reset();
		return !in.has_failed();
	default:
		return false;
	}
}

void Uc_value::print(std::ostream& out, bool shorten) const {
	// hex and the fill character stay set on a stream, so the caller's settings are saved here and
	// put back at the end.
	const std::ios::fmtflags flags = out.flags();
	const char fill = out.fill();
	const auto list = [&](const Uc_value* first, size_t n) {
		out << "[ ";
		// Shortening cuts just the outer list, as elements are printed in full: 5 elements show
		// the first two and then "... (size 5)".
		const size_t shown = shorten && n > 2 ? 2 : n;
		for (size_t i = 0; i < shown; i++) {
			if (i > 0) {
				out << ", ";
			}
			first[i].print(out, false);
		}
		if (shown < n) {
			out << ", ... (size " << std::dec << n << ")";
		}
		out << " ]";
	};
	switch (type) {
	case int_type:
		// Prints the low 16 bits as four hex digits: -1 shows as ffff and 65537 as 0001.
		out << std::hex << std::setfill('0') << std::setw(4) << (static_cast<uint32_t>(number) & 0xffff);
		break;
	case string_type:
		out << '"' << text << '"';
		break;
	case array_type:
		list(items ? items->data() : nullptr, item_count);
		break;
	case pointer_type:
		out << std::hex << std::setfill('0') << std::setw(8) << reinterpret_cast<uintptr_t>(object.get());
		break;
	case class_sym_type:
		out << "->" << (symbol != nullptr ? symbol->get_name() : std::string("null obj?"));
		break;
	case class_obj_type:
		list(instance ? instance->data() : nullptr, static_cast<size_t>(get_slot_count()));
		break;
	default:
		break;
	}
	out.flags(flags);
	out.fill(fill);
}

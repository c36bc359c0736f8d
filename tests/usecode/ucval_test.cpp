// Usecode values: the arithmetic, comparison, array and class rules that the
// instructions rely on, the stream form and the printed form.
#include "files/data_source.h"
#include "objs/ireg_game_object.h"
#include "support/usecode_assembler.h"
#include "usecode/ucinternal.h"
#include "usecode/ucval.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <sstream>

namespace {
using test_support::assemble_usecode;
using test_support::Bytes;

// An unset value acts as the number 0 in the rules below but carries a flag of its own, which
// is_unset() reads.
Uc_value unset() {
	return Uc_value();
}
Uc_value num(int n) {
	return Uc_value(n);
}
Uc_value text(const char* t) {
	return Uc_value(t);
}
Uc_value ints(std::initializer_list<int> v) {
	return Uc_value::make_ints(v);
}

// With shorten set, longer arrays are cut after two elements and their size is added.
std::string printed(const Uc_value& v, bool shorten = false) {
	std::ostringstream out;
	v.print(out, shorten);
	return out.str();
}

enum class Op { add, sub, mul, div, mod };

// The left value is taken by copy, because the operations work in place and would otherwise change
// the table entry.
Uc_value apply(Uc_value left, Op op, const Uc_value& right) {
	switch (op) {
	case Op::add:
		return left.add(right);
	case Op::sub:
		return left.subtract(right);
	case Op::mul:
		return left.multiply(right);
	case Op::div:
		return left.divide(right);
	case Op::mod:
		return left.remainder(right);
	}
	// Reached only with a value outside the enumeration; the left side then comes back unchanged.
	return left;
}

TEST(UcValueArithmetic, FollowsTheRulesForEachKindAndTheUnsetFlag) {
	struct Case {
		const char* what;
		Uc_value left;
		Op op;
		Uc_value right;
		Uc_value expected;
	};
	// Unset counts as 0, but adding it leaves the other side's kind. A zero divisor, unset or not,
	// gives INT_MAX for a left side of 0 or more and INT_MIN below it, except that an unset right
	// side gives 0. Overflow wraps, so INT_MIN / -1 stays INT_MIN. A number plus a text joins them
	// as text, while minus and remainder of two texts join them with a space. Other arithmetic
	// reads the leading number of a text: "4x" is 4. An array on the left becomes 0; on the right
	// of plus or minus it changes nothing.
	const Case cases[] = {
	    {"unset + 5", unset(), Op::add, num(5), num(5)},
	    {"unset + text", unset(), Op::add, text("ab"), text("ab")},
	    {"5 - unset", num(5), Op::sub, unset(), num(0)},
	    {"5 * unset", num(5), Op::mul, unset(), num(0)},
	    {"5 / unset", num(5), Op::div, unset(), num(0)},
	    {"5 % unset", num(5), Op::mod, unset(), num(0)},
	    {"5 + unset", num(5), Op::add, unset(), num(5)},
	    {"unset - 7", unset(), Op::sub, num(7), num(-7)},
	    {"unset / 0", unset(), Op::div, num(0), num(INT_MAX)},
	    {"unset / 3", unset(), Op::div, num(3), num(0)},
	    {"7 / 0", num(7), Op::div, num(0), num(INT_MAX)},
	    {"0 % 0", num(0), Op::mod, num(0), num(INT_MAX)},
	    {"-7 / 0", num(-7), Op::div, num(0), num(INT_MIN)},
	    {"-7 % 0", num(-7), Op::mod, num(0), num(INT_MIN)},
	    {"-7 / 2", num(-7), Op::div, num(2), num(-3)},
	    {"-7 % 2", num(-7), Op::mod, num(2), num(-1)},
	    {"INT_MIN / -1", num(INT_MIN), Op::div, num(-1), num(INT_MIN)},
	    {"INT_MIN % -1", num(INT_MIN), Op::mod, num(-1), num(0)},
	    {"INT_MAX + 1 wraps", num(INT_MAX), Op::add, num(1), num(INT_MIN)},
	    {"INT_MIN - 1 wraps", num(INT_MIN), Op::sub, num(1), num(INT_MAX)},
	    {"12 + ab", num(12), Op::add, text("ab"), text("12ab")},
	    {"-4 + ab", num(-4), Op::add, text("ab"), text("-4ab")},
	    {"ab + -3", text("ab"), Op::add, num(-3), text("ab-3")},
	    {"ab + cd", text("ab"), Op::add, text("cd"), text("abcd")},
	    {"ab - cd", text("ab"), Op::sub, text("cd"), text("ab cd")},
	    {"ab % cd", text("ab"), Op::mod, text("cd"), text("ab cd")},
	    {"ab * 3", text("ab"), Op::mul, num(3), text("ab")},
	    {"3 * 4x", num(3), Op::mul, text("4x"), num(12)},
	    {"20 / ' -5z'", num(20), Op::div, text(" -5z"), num(-4)},
	    {"[1] + 1", ints({1}), Op::add, num(1), num(0)},
	    {"[1] - 1", ints({1}), Op::sub, num(1), num(0)},
	    {"5 + [1] unchanged", num(5), Op::add, ints({1}), num(5)},
	    {"5 - [1] unchanged", num(5), Op::sub, ints({1}), num(5)},
	    {"unset * [3]", unset(), Op::mul, ints({3}), num(0)},
	};
	for (const Case& c : cases) {
		const Uc_value result = apply(c.left, c.op, c.right);
		// The kind is compared first because equals() crosses kinds: the number 0 would pass for
		// an empty array.
		EXPECT_EQ(result.get_type(), c.expected.get_type()) << c.what;
		EXPECT_TRUE(result.equals(c.expected)) << c.what << ": " << printed(result);
		EXPECT_FALSE(result.is_unset()) << c.what;
	}
}

// Here both operands are the same object, so the operation reads its right side while changing its
// left. Unset plus itself keeps the flag, and 4 plus itself gives 8.
TEST(UcValueArithmetic, AddingAnUnsetValueToItselfLeavesItUnset) {
	Uc_value v;
	v.add(v);
	EXPECT_TRUE(v.is_unset());
	Uc_value n(4);
	n.add(n);
	EXPECT_EQ(n.to_int(), 8);
}

TEST(UcValueEquality, ComparesAcrossKindsByTheRules) {
	auto obj = Game_object::create<Ireg_game_object>(1, 0, 0, 0, 0);
	const Uc_value empty_ref{Game_object_shared()};
	struct Case {
		const char* what;
		Uc_value a;
		Uc_value b;
		bool equal;
	};
	// Equality is not transitive: 0 equals both the empty array and the empty reference, yet those
	// two differ. A number or reference is compared with the first element of an array, so 5
	// equals [5, 9] and 9 does not. A text does not match an array holding it, and "5" is not 5.
	// Mixed pairs appear in both orders because the left side decides which rule is applied.
	const Case cases[] = {
	    {"0 = []", num(0), ints({}), true},
	    {"[] = 0", ints({}), num(0), true},
	    {"0 = empty ref", num(0), empty_ref, true},
	    {"empty ref = 0", empty_ref, num(0), true},
	    {"1 = empty ref", num(1), empty_ref, false},
	    {"[] = empty ref", ints({}), empty_ref, false},
	    {"empty ref = []", empty_ref, ints({}), false},
	    {"5 = [5, 9]", num(5), ints({5, 9}), true},
	    {"[5, 9] = 5", ints({5, 9}), num(5), true},
	    {"9 = [5, 9]", num(9), ints({5, 9}), false},
	    {"[5, 9] = [5, 9]", ints({5, 9}), ints({5, 9}), true},
	    {"[5, 9] = [5]", ints({5, 9}), ints({5}), false},
	    {"[] = []", ints({}), ints({}), true},
	    {"text = array of it", text("a"), Uc_value::make_array({text("a")}), false},
	    {"array of text = text", Uc_value::make_array({text("a")}), text("a"), false},
	    {"texts", text("ab"), text("ab"), true},
	    {"texts of other bytes", text("ab"), text("aB"), false},
	    {"empty texts", text(""), text(""), true},
	    {"text and number", text("5"), num(5), false},
	    {"ref = ref", Uc_value(obj), Uc_value(obj), true},
	    {"ref = other ref", Uc_value(obj), Uc_value(Game_object::create<Ireg_game_object>(1, 0, 0, 0, 0)), false},
	    {"ref = [ref]", Uc_value(obj), Uc_value::make_array({Uc_value(obj)}), true},
	    {"[ref] = ref", Uc_value::make_array({Uc_value(obj)}), Uc_value(obj), true},
	    {"unset 0 = 0", unset(), num(0), true},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(c.a.equals(c.b), c.equal) << c.what;
	}
}

TEST(UcValueConversions, ToIntTextAndTruthByKind) {
	auto obj = Game_object::create<Ireg_game_object>(1, 0, 0, 0, 0);
	struct Case {
		const char* what;
		Uc_value v;
		int to_int;
		const char* text; // null for none
		bool truth;
	};
	// Truth does not follow to_int(): the text "x1" and the empty text convert to 0 but are true,
	// while an empty array is false. Unset and the empty array offer an empty text, where the
	// plain number 0 offers none. An array converts through its first element, and a reference
	// through the low 27 bits of its address.
	const Case cases[] = {
	    {"unset", unset(), 0, "", false},
	    {"number", num(-12), -12, nullptr, true},
	    {"zero", num(0), 0, nullptr, false},
	    {"text", text("  +42abc"), 42, "  +42abc", true},
	    {"text without digits", text("x1"), 0, "x1", true},
	    {"empty text", text(""), 0, "", true},
	    {"empty array", ints({}), 0, "", false},
	    {"array", ints({7, 8}), 7, nullptr, true},
	    {"array of text", Uc_value::make_array({text("-3")}), -3, nullptr, true},
	    {"empty ref", Uc_value(Game_object_shared()), 0, nullptr, false},
	    {"ref", Uc_value(obj), static_cast<int>(reinterpret_cast<uintptr_t>(obj.get()) & 0x7ffffff), nullptr, true},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(c.v.to_int(), c.to_int) << c.what;
		const std::string* t = c.v.text_or_null();
		// A null in the table means that no text may be offered. Otherwise the pointer is checked
		// before it is read.
		if (c.text == nullptr) {
			EXPECT_EQ(t, nullptr) << c.what;
		} else {
			ASSERT_NE(t, nullptr) << c.what;
			EXPECT_EQ(*t, c.text) << c.what;
		}
		EXPECT_EQ(c.v.truth(), c.truth) << c.what;
	}
}

TEST(UcValueArrays, ElementAccessFindResizeAndConcat) {
	const Uc_value a = ints({4, 5});
	EXPECT_EQ(a.element(1).to_int(), 5);
	// Comparing addresses shows that a missing element is the one shared zero and not a fresh
	// value. A plain number has no elements, not even at index 0.
	EXPECT_EQ(&num(3).element(0), &Uc_value::shared_zero());
	EXPECT_EQ(&ints({}).first_or_self(), &Uc_value::shared_zero());
	const Uc_value n(9);
	EXPECT_EQ(&n.first_or_self(), &n);
	EXPECT_EQ(a.find(num(5)), 1);
	EXPECT_EQ(a.find(num(6)), -1);
	// find() searches arrays only: a number is not treated as an array of itself.
	EXPECT_EQ(num(5).find(num(5)), -1);

	Uc_value seven(7);
	// Resizing a plain value makes it the first element of a new array; the places added behind it
	// are unset.
	EXPECT_TRUE(seven.resize(3));
	ASSERT_EQ(seven.count(), 3);
	EXPECT_EQ(seven.element(0).to_int(), 7);
	EXPECT_FALSE(seven.element(0).is_unset());
	EXPECT_TRUE(seven.element(1).is_unset());
	EXPECT_TRUE(seven.element(2).is_unset());
	seven.resize(1);
	EXPECT_EQ(seven.count(), 1);

	Uc_value one = ints({1});
	// Index 1 is just past the end, so both values are appended and the return value is the number
	// written.
	EXPECT_EQ(one.put_values(1, ints({2, 3})), 2);
	EXPECT_TRUE(one.equals(ints({1, 2, 3})));
	Uc_value two = ints({1, 2});
	// An index beyond the end leaves no gap: the 9 lands at index 2, not 5.
	EXPECT_EQ(two.put_values(5, num(9)), 1);
	EXPECT_TRUE(two.equals(ints({1, 2, 9})));
	EXPECT_EQ(two.put_values(0, num(8)), 1);
	EXPECT_TRUE(two.equals(ints({8, 2, 9})));
	EXPECT_EQ(two.put_values(3, ints({})), 0);
	EXPECT_EQ(two.count(), 3);

	Uc_value single(1);
	single.concat(ints({2, 3})).concat(num(4));
	EXPECT_TRUE(single.equals(ints({1, 2, 3, 4})));
	Uc_value self = ints({1, 2});
	// The source is also the target. Only the two elements present at the start may be copied, or
	// the loop would follow its own growth.
	self.concat(self);
	EXPECT_TRUE(self.equals(ints({1, 2, 1, 2})));

	Uc_value from = ints({5, 6});
	Uc_value into(3);
	// Taking from an array moves the elements and leaves the source as an empty array. Taking from
	// a plain value, as below, wraps it and leaves it as it was.
	into.take_as_array(from);
	EXPECT_TRUE(into.equals(ints({5, 6})));
	EXPECT_TRUE(from.is_array());
	EXPECT_EQ(from.count(), 0);
	Uc_value lone(8);
	into.take_as_array(lone);
	EXPECT_TRUE(into.equals(ints({8})));
	EXPECT_EQ(lone.to_int(), 8);
}

TEST(UcValueArrays, AssigningAnElementToItsArrayKeepsTheElement) {
	Uc_value a = Uc_value::make_array({ints({1, 2}), num(3)});
	// The source lies inside the array that the assignment throws away, so it has to be secured
	// before the old elements are released. The second half checks the same for assign_move().
	a = a.element(0);
	EXPECT_TRUE(a.equals(ints({1, 2})));
	Uc_value b = Uc_value::make_array({text("keep")});
	b.assign_move(*b.element_slot(0));
	EXPECT_TRUE(b.equals(text("keep")));
}

TEST(UcValueArrays, CopiesKeepTheirElementsWhateverTheOthersDo) {
	// Copies of an array may share its elements until one of them changes;
	// each copy sees only its own.
	struct Case {
		const char* what;
		// The change gets both handles of the same starting array; the members a and b hold what
		// each must contain afterwards.
		std::function<void(Uc_value& a, Uc_value& b)> change;
		Uc_value a;
		Uc_value b;
	};
	// The order of the steps matters. In "the copy grows by the first", b becomes [1, 2, 1, 2],
	// and a then adds those four to its own two and has six. When both grow, the second must not
	// write over the place the first has just used. Taking b leaves it empty but must not empty a,
	// which shares the elements.
	const Case cases[] = {
	    {"the copy grows", [](Uc_value&, Uc_value& b) { b.concat(num(3)); }, ints({1, 2}), ints({1, 2, 3})},
	    {"both grow", [](Uc_value& a, Uc_value& b) { b.concat(num(3)); a.concat(num(4)); }, ints({1, 2, 4}),
	     ints({1, 2, 3})},
	    {"the first grows, then the copy", [](Uc_value& a, Uc_value& b) { a.concat(num(4)); b.concat(ints({5, 6})); },
	     ints({1, 2, 4}), ints({1, 2, 5, 6})},
	    {"the copy grows by itself", [](Uc_value&, Uc_value& b) { b.concat(b); }, ints({1, 2}), ints({1, 2, 1, 2})},
	    {"the copy grows by the first", [](Uc_value& a, Uc_value& b) { b.concat(a); a.concat(b); },
	     ints({1, 2, 1, 2, 1, 2}), ints({1, 2, 1, 2})},
	    {"an element is put", [](Uc_value&, Uc_value& b) { b.put_values(0, num(9)); }, ints({1, 2}), ints({9, 2})},
	    {"values are put past the end", [](Uc_value&, Uc_value& b) { b.put_values(1, ints({7, 8})); }, ints({1, 2}),
	     ints({1, 7, 8})},
	    {"the copy shrinks and grows", [](Uc_value&, Uc_value& b) { b.resize(1); b.concat(num(5)); }, ints({1, 2}),
	     ints({1, 5})},
	    {"the copy is taken", [](Uc_value& a, Uc_value& b) { Uc_value c; c.take_as_array(b); c.concat(num(3)); a.concat(c); },
	     ints({1, 2, 1, 2, 3}), ints({})},
	    {"the copy grows, is dropped, the first grows", [](Uc_value& a, Uc_value& b) { b.concat(num(3)); b = num(0); a.concat(num(4)); },
	     ints({1, 2, 4}), num(0)},
	};
	for (const Case& c : cases) {
		Uc_value a = ints({1, 2});
		// From here both names may stand on the same storage, which is the state each change has
		// to cope with.
		Uc_value b = a;
		c.change(a, b);
		EXPECT_TRUE(a.equals(c.a)) << c.what << ": " << printed(a);
		EXPECT_TRUE(b.equals(c.b)) << c.what << ": " << printed(b);
		EXPECT_EQ(a.count(), c.a.count()) << c.what;
	}
	// An element held while a copy of its array grows stays where it is.
	Uc_value held = Uc_value::make_array({text("first")});
	// Keeps a reference into the shared storage. If growth of the copy moved or freed these
	// elements, the reading after the loop would go through a dead reference.
	const Uc_value& first = held.element(0);
	Uc_value grown = held;
	for (int i = 0; i < 1000; i++) {
		grown.concat(num(i));
	}
	EXPECT_EQ(first.get_text(), "first");
	EXPECT_EQ(held.count(), 1);
	// One element from the start and 1000 appended.
	EXPECT_EQ(grown.count(), 1001);
}

TEST(UcValueArrays, NoArrayGrowsPastWhatItsIndexesReach) {
	Uc_value a = ints({});
	// One below the limit, so the first append fills the last place and the second is the first to
	// be refused.
	a.resize(Uc_value::max_elements - 1);
	EXPECT_TRUE(a.append(num(1)));
	EXPECT_EQ(a.count(), Uc_value::max_elements);
	EXPECT_FALSE(a.append(num(2)));
	// Passes whether or not the append is accepted, as long as the count does not go over the
	// limit.
	EXPECT_FALSE(a.append(ints({})) && a.count() > Uc_value::max_elements);
	Uc_value b = a;
	// Appending a full array to itself must be refused as a whole, without a partial copy.
	EXPECT_FALSE(b.append(b));
	EXPECT_EQ(b.count(), Uc_value::max_elements);
	// concat() drops what does not fit, so the count is what shows that the limit held.
	a.concat(num(3));
	EXPECT_EQ(a.count(), Uc_value::max_elements);
}

TEST(UcValueObjects, ReferencesHoldTheirObjectAlive) {
	auto obj = Game_object::create<Ireg_game_object>(1, 0, 0, 0, 0);
	std::weak_ptr<Game_object> watch = obj;
	{
		// Built from the raw pointer, the value must still take a share in the object, because the
		// only other owner is reset two lines further on.
		Uc_value held(obj.get());
		Uc_value copy = held;
		obj.reset();
		EXPECT_FALSE(watch.expired());
		// Gives up one of two shares; the copy alone keeps the object alive until the block ends.
		held.release();
		EXPECT_FALSE(watch.expired());
	}
	EXPECT_TRUE(watch.expired());
}

// A usecode stream with one class of two members, for the class values.
std::unique_ptr<Usecode_internal> machine_with_class() {
	// The class sits at index 0 and its two vars give the instances two members. The machine has
	// no functions, only this symbol table.
	auto m = std::make_unique<Usecode_internal>(Usecode_internal::Empty_table{});
	const Bytes stream = assemble_usecode(R"(
symbols
  class Lamp 0
    symbol light 0 0x800
    methods 0x800
    vars 2
  endclass
end
)");
	IBufferDataView in(stream.data(), stream.size());
	m->read_usecode_stream(in, false);
	return m;
}

TEST(UcValueClasses, InstancesAreSharedByTheirHandlesUntilDeleted) {
	const auto m = machine_with_class();
	Usecode_class_symbol* lamp = m->class_symbol(0);
	ASSERT_NE(lamp, nullptr);
	Uc_value handle(0);
	handle.make_class_object(lamp, lamp->get_num_vars());
	// Two members and one slot for the class itself, which the printed form shows first.
	EXPECT_EQ(handle.get_slot_count(), 3);
	EXPECT_TRUE(handle.member(0).is_unset());
	EXPECT_EQ(handle.class_of(), lamp);
	// Copying a class value copies the handle and not the members, unlike an array: the 42 written
	// through the copy is seen through the first handle.
	Uc_value copy = handle;
	*copy.member_slot(1) = Uc_value(42);
	EXPECT_EQ(handle.member(1).to_int(), 42);
	// Member 2 is past the end. The writing access answers with null, the reading one with the
	// shared zero.
	EXPECT_EQ(copy.member_slot(2), nullptr);
	EXPECT_EQ(&handle.member(2), &Uc_value::shared_zero());
	EXPECT_TRUE(copy.equals(handle));
	// 42 prints as 002a, and the unset first member as 0000. The class counts as one of the two
	// entries in the shortened form.
	EXPECT_EQ(printed(handle), "[ ->Lamp, 0000, 002a ]");
	EXPECT_EQ(printed(handle, true), "[ ->Lamp, 0000, ... (size 3) ]");
	// Deleting turns the handle used for it into an unset number. Instances are not freed by their
	// last handle, so this has to be called. On a value of another kind, as below, it does
	// nothing.
	copy.delete_class_object();
	EXPECT_TRUE(copy.is_unset());
	EXPECT_TRUE(copy.is_int());
	Uc_value other(5);
	other.delete_class_object();
	EXPECT_EQ(other.to_int(), 5);
}

TEST(UcValuePrinting, GivesTheFormOfEachKind) {
	auto obj = Game_object::create<Ireg_game_object>(1, 0, 0, 0, 0);
	// Rebuilds the expected form of a reference: the address in hex, filled with zeros to at least
	// eight digits.
	std::ostringstream address;
	address << std::hex;
	address.fill('0');
	address.width(8);
	address << reinterpret_cast<uintptr_t>(obj.get());
	struct Case {
		Uc_value v;
		bool shorten;
		std::string expected;
	};
	// Numbers print as the low 16 bits in four hex digits, so -1 is ffff and 0x12345 loses its
	// leading 1. Shortening starts with the third element and applies to the outer array only: the
	// inner array of three is printed in full.
	const Case cases[] = {
	    {num(-1), false, "ffff"},
	    {num(0x12345), false, "2345"},
	    {text("hi"), false, "\"hi\""},
	    {ints({}), false, "[  ]"},
	    {ints({1, 2, 3}), true, "[ 0001, 0002, ... (size 3) ]"},
	    {ints({1, 2, 3}), false, "[ 0001, 0002, 0003 ]"},
	    {ints({1, 2}), true, "[ 0001, 0002 ]"},
	    {Uc_value::make_array({ints({1, 2, 3})}), true, "[ [ 0001, 0002, 0003 ] ]"},
	    {Uc_value(obj), false, address.str()},
	    {Uc_value(static_cast<Usecode_class_symbol*>(nullptr)), false, "->null obj?"},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(printed(c.v, c.shorten), c.expected);
	}
	// print() switches to hex with zero filling and has to restore the stream. If it did not, the
	// second 10 would come out as a.
	std::ostringstream out;
	out << 10 << ' ';
	num(255).print(out);
	out << ' ' << 10;
	EXPECT_EQ(out.str(), "10 00ff 10");
}

TEST(UcValueStream, RoundTripsEveryStoredKind) {
	const auto m = machine_with_class();
	Usecode_class_symbol* lamp = m->class_symbol(0);
	auto obj = Game_object::create<Ireg_game_object>(1, 0, 0, 0, 0);
	Uc_value instance(0);
	instance.make_class_object(lamp, 2);
	*instance.member_slot(0) = text("wick");
	// The first text with a zero byte goes through c_str() and is cut to "a"; the second is built
	// from the string and keeps all three bytes, so its length must be stored and not found by
	// searching for a zero.
	const Uc_value values[] = {
	    num(-5), text(std::string("a\0b", 3).c_str()), Uc_value(std::string("a\0b", 3)), ints({}),
	    Uc_value::make_array({num(1), text("x"), ints({2})}), Uc_value(lamp), instance,
	};
	for (const Uc_value& v : values) {
		Bytes buffer(1024);
		OBufferDataSpan out(buffer.data(), buffer.size());
		ASSERT_TRUE(v.write(out));
		// The view ends where the writing ended, so a read that wants more bytes than were written
		// fails. The position check below catches one that wants fewer.
		IBufferDataView in(buffer.data(), out.get_pos());
		Uc_value back;
		ASSERT_TRUE(back.read(in, m.get())) << printed(v);
		EXPECT_EQ(in.get_pos(), out.get_pos());
		EXPECT_FALSE(back.is_unset());
		// The printed form compares the contents even for an instance, which is equal only to
		// handles of the same instance.
		EXPECT_EQ(printed(back), printed(v));
		if (v.is_class_instance()) {
			EXPECT_EQ(back.class_of(), lamp);
			EXPECT_FALSE(back.equals(v)); // a new instance
			// The instance made by reading is separate from the one written and has to be deleted
			// on its own.
			back.delete_class_object();
		} else {
			EXPECT_TRUE(back.equals(v)) << printed(v);
		}
	}
	// An object reference is stored as nothing and reads back empty.
	Bytes buffer(16);
	OBufferDataSpan out(buffer.data(), buffer.size());
	ASSERT_TRUE(Uc_value(obj).write(out));
	// One byte for the kind and four for the empty content, although the value held a living
	// object.
	EXPECT_EQ(out.get_pos(), 5u);
	IBufferDataView in(buffer.data(), 5);
	Uc_value ref;
	ASSERT_TRUE(ref.read(in, m.get()));
	EXPECT_EQ(ref.get_type(), Uc_value::pointer_type);
	EXPECT_EQ(ref.get_object(), nullptr);
	instance.delete_class_object();
}

TEST(UcValueStream, ClassNamesTheUsecodeLacksReadAsNoSymbol) {
	const auto m = machine_with_class();
	// Kind 4, then the length 3 with its low byte first, then the name. Class names are stored as
	// text and looked up on reading, so an unknown one is no read error, merely a null symbol.
	const Bytes bytes{4, 3, 0, 'F', 'o', 'o'};
	IBufferDataView in(bytes.data(), bytes.size());
	Uc_value v;
	ASSERT_TRUE(v.read(in, m.get()));
	EXPECT_EQ(v.get_type(), Uc_value::class_sym_type);
	EXPECT_EQ(v.get_class_symbol(), nullptr);
	EXPECT_EQ(printed(v), "->null obj?");
	// A new view is needed because the first one has been read to its end. Without a machine there
	// is nowhere to look the name up, and the result is the same.
	IBufferDataView again(bytes.data(), bytes.size());
	Uc_value without_machine;
	ASSERT_TRUE(without_machine.read(again, nullptr));
	EXPECT_EQ(without_machine.get_class_symbol(), nullptr);
}

TEST(UcValueStream, RefusesWhatItCannotReadOrWrite) {
	struct Case {
		const char* what;
		Bytes bytes;
		int32_t type;
	};
	Bytes deep;
	for (int i = 0; i < 100; i++) {
		// Each round adds an array of one element, kind 2 and count 1, whose element is the next
		// array. The number added after the loop closes the innermost one, so the bytes are
		// complete and only the depth is refused.
		deep.insert(deep.end(), {2, 1, 0});
	}
	deep.insert(deep.end(), {0, 1, 0, 0, 0});
	// The kind is taken over before the content is read, so a failed read leaves the kind it had
	// met: 6 stays 6 although it is unknown, and only an empty stream leaves no_type. In the
	// failing element case the count is 2, the first element is the number 1 and the second begins
	// with the unknown kind 7.
	const Case cases[] = {
	    {"no byte", {}, Uc_value::no_type},
	    {"unknown kind", {6}, 6},
	    {"short number", {0, 1, 2}, Uc_value::int_type},
	    {"text longer than the bytes", {1, 5, 0, 'a'}, Uc_value::string_type},
	    {"count beyond the bytes", {2, 0xff, 0xff, 0}, Uc_value::array_type},
	    {"element that fails", {2, 2, 0, 0, 1, 0, 0, 0, 7}, Uc_value::array_type},
	    {"nesting past the limit", deep, Uc_value::array_type},
	};
	for (const Case& c : cases) {
		IBufferDataView in(c.bytes.data(), c.bytes.size());
		Uc_value v;
		EXPECT_FALSE(v.read(in, nullptr)) << c.what;
		EXPECT_EQ(v.get_type(), c.type) << c.what;
	}
	// Large enough for the whole text with its header, so the refusal comes from the length: 70000
	// does not fit the 16-bit field, which ends at 65535.
	Bytes buffer(70000 + 8);
	OBufferDataSpan out(buffer.data(), buffer.size());
	EXPECT_FALSE(Uc_value(std::string(70000, 'x')).write(out));
	Uc_value big = ints({});
	// The count of an array is stored in 16 bits as well. A second writer starts at the beginning
	// of the buffer, independent of the failed write.
	big.resize(70000);
	OBufferDataSpan out2(buffer.data(), buffer.size());
	EXPECT_FALSE(big.write(out2));
}

} // namespace

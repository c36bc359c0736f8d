// The usecode file: records into the paged function table, the patch chain,
// the symbol table and its classes, the lookups, and hostile files.
#include "files/data_source.h"
#include "files/exceptions.h"
#include "gamemgr/game.h"
#include "support/captured_output.h"
#include "support/game_data_fixtures.h"
#include "support/usecode_assembler.h"
#include "usecode/ucinternal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {
using test_support::assemble_usecode;
using test_support::Bytes;

// The Empty_table constructor leaves the function table without pages, so a test sees just the
// bytes it feeds. The default constructor, used by the UsecodeFiles tests, reads the game's files
// instead.
std::unique_ptr<Usecode_internal> empty_machine() {
	return std::make_unique<Usecode_internal>(Usecode_internal::Empty_table{});
}

// Feeding the same machine again adds to what it already holds, which is how the tests lay a patch
// over a static stream. The name passed last turns up in the reader's exception text, and the test
// of broken tables looks for it there.
void feed(Usecode_internal& m, const Bytes& stream, bool patch = false) {
	IBufferDataView in(stream.data(), stream.size());
	m.read_usecode_stream(in, patch, "test usecode");
}

// Takes the size from the record's length, so zero bytes inside a body are kept. A null function
// and an empty body both give an empty string; a test that must tell them apart checks the pointer
// first.
std::string body_text(const Usecode_function* f) {
	return f != nullptr ? std::string(reinterpret_cast<const char*>(f->body.get()), static_cast<size_t>(f->length))
	                    : std::string();
}

TEST(UsecodeRecords, EachHeaderFormGivesNumberLengthAndWidth) {
	struct Case {
		const char* what;
		Bytes bytes;
		int id;
		int length;
		bool extended;
	};
	// Numbers are little-endian. A plain header is a 16-bit number and a 16-bit length. After FF
	// FF come a 16-bit number and a 32-bit length, and after FE FF both are 32 bits wide: 00 00 01
	// 00 gives 0x10000. Both escapes mark the function as extended.
	const Case cases[] = {
	    {"plain", {0x01, 0x04, 0x03, 0x00, 'a', 'b', 'c'}, 0x401, 3, false},
	    {"16-bit escape", {0xff, 0xff, 0x01, 0x04, 0x10, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
	     0x401, 16, true},
	    {"32-bit escape", {0xfe, 0xff, 0x00, 0x00, 0x01, 0x00, 0x08, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 0x10000, 8, true},
	    {"empty body", {0x05, 0x00, 0x00, 0x00}, 5, 0, false},
	};
	for (const Case& c : cases) {
		auto m = empty_machine();
		feed(*m, c.bytes);
		const Usecode_function* f = m->find_function(c.id);
		ASSERT_NE(f, nullptr) << c.what;
		EXPECT_EQ(f->id, c.id) << c.what;
		EXPECT_EQ(f->length, c.length) << c.what;
		EXPECT_EQ(f->extended, c.extended) << c.what;
		EXPECT_EQ(f->replaced, nullptr) << c.what;
		// Reading a record makes no statics; they come into being when code stores to them.
		EXPECT_TRUE(f->statics.empty()) << c.what;
	}
}

TEST(UsecodeRecords, TheAssemblerLaysOutBodiesAsTheReaderExpects) {
	auto m = empty_machine();
	feed(*m, assemble_usecode(R"(
function 0x401
  args 1
  locals 2
  extern 0x402 0x403
  data hello "Hi"
  code
    pushs @hello
  top:
    jne top
    callis 0x20 1
    ret
end
function 0x500 ext16
  data "x"
  code
    jmp32 done
  done:
    ret
end
)"));
	const Usecode_function* f = m->find_function(0x401);
	ASSERT_NE(f, nullptr);
	// In order: data length 3, the text "Hi" with its zero, one argument, two locals, two externs
	// with their numbers, then the code. The jne at ip 3 ends at ip 6, so its way back to ip 3 is
	// -3, stored as FD FF.
	const Bytes expected{3, 0, 'H', 'i', 0, 1, 0, 2, 0, 2, 0, 0x02, 0x04, 0x03, 0x04,
	                     0x1d, 0, 0, 0x05, 0xfd, 0xff, 0x38, 0x20, 0x00, 1, 0x25};
	EXPECT_EQ(Bytes(f->body.get(), f->body.get() + f->length), expected);
	const Usecode_function* wide = m->find_function(0x500);
	ASSERT_NE(wide, nullptr);
	EXPECT_TRUE(wide->extended);
	// An extended function has a 32-bit data length, while the argument, local and extern counts
	// stay at 16 bits. The 32-bit jump goes to the instruction right after it, so its offset is 0.
	const Bytes wide_expected{2, 0, 0, 0, 'x', 0, 0, 0, 0, 0, 0, 0, 0x86, 0, 0, 0, 0, 0x25};
	EXPECT_EQ(Bytes(wide->body.get(), wide->body.get() + wide->length), wide_expected);
}

// A page covers 256 numbers: the high part of a function's number picks the page, the low byte the
// slot in it.
TEST(UsecodeTable, PagesGrowOnlyAsFarAsTheNumbersRead) {
	auto m = empty_machine();
	EXPECT_EQ(m->function_slot_count(), 0);
	EXPECT_EQ(m->get_page_count(), 0);
	feed(*m, assemble_usecode("function 0x401\n  code\n    ret\nend\n"));
	EXPECT_EQ(m->get_page_count(), 10);
	// 0x401 is slot 1 of page 4, so that page holds slots 0 and 1 and no more. Page 3 lies below
	// it and stays empty, since no record asked for it.
	EXPECT_EQ(m->get_page_size(4), 2);
	EXPECT_EQ(m->get_page_size(3), 0);
	EXPECT_TRUE(m->function_exists(0x401));
	EXPECT_FALSE(m->function_exists(0x400));
	EXPECT_FALSE(m->function_exists(0x402));
	// Numbers outside the table must be answered with false and not used as an index; these two
	// lie below and far above it.
	EXPECT_FALSE(m->function_exists(-1));
	EXPECT_FALSE(m->function_exists(0x7fffffff));
	// The slot count takes the pages before the last as full and adds the size of the last: nine
	// pages of 256 and an empty tenth make 2304.
	EXPECT_EQ(m->function_slot_count(), 2304);
	feed(*m, assemble_usecode("function 0xc05\n  code\n    ret\nend\n"));
	// 0xc05 is slot 5 of page 12, so the table needs 13 pages and the last one holds six slots.
	EXPECT_EQ(m->get_page_count(), 13);
	EXPECT_EQ(m->function_slot_count(), 12 * 256 + 6);
}

TEST(UsecodeTable, APatchKeepsTheStaticRecordAsTheReplacedOne) {
	auto m = empty_machine();
	// Writes a plain header and the body. The high length byte is fixed at 0, so the body must
	// stay below 256 bytes.
	const auto record = [](int id, const char* body) {
		Bytes b{static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(std::strlen(body)), 0};
		b.insert(b.end(), body, body + std::strlen(body));
		return b;
	};
	feed(*m, record(0x401, "static"));
	Bytes patch = record(0x401, "first");
	// Both patch records share one stream, so the second meets a slot already taken by a patch.
	const Bytes second = record(0x401, "second");
	patch.insert(patch.end(), second.begin(), second.end());
	feed(*m, patch, true);
	const Usecode_function* f = m->find_function(0x401);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(body_text(f), "second");
	// The second patch record does not chain to the first: the replaced function is still the
	// static one, and the chain is one link long.
	ASSERT_NE(f->replaced, nullptr);
	EXPECT_EQ(body_text(f->replaced.get()), "static");
	EXPECT_EQ(f->replaced->replaced, nullptr);

	// Read again without the patch flag, a record simply takes the slot.
	feed(*m, record(0x401, "plain"));
	EXPECT_EQ(body_text(m->find_function(0x401)), "plain");
	EXPECT_EQ(m->find_function(0x401)->replaced, nullptr);
}

// The number after a symbol's name is its kind, followed by its value. Dup gives one name two
// values and Same_a and Same_b give one value two names, which settles the winner in both
// directions. The classes are numbered 0, 1 and 2 in order, as the reader demands.
const char* symbols_text = R"(
symbols
  symbol Func0401 0 0x401
  object Wand 7 0x402
  shape Torch 0x500 1500
  symbol Dup 0 0x410
  symbol Dup 0 0x411
  symbol Same_a 0 0x420
  symbol Same_b 0 0x420
  symbol Low_plain 0 0x300
  class Lamp 0
    symbol light 0 0x800
    symbol snuff 0 0x801
    methods 0x800 0x801
    vars 3
  endclass
  class Door 1
    methods
    vars 0
  endclass
  class Gate 2
    methods 0x810
    vars 1
  endclass
end
function 0x401
  code
    ret
end
)";

// Turns the Wand line into a general symbol line with kind 7 and the same value. The line must be
// present in the text: replace throws when find comes back with npos.
std::string with_object_kind(std::string text) {
	const std::string from = "object Wand 7 0x402";
	text.replace(text.find(from), from.size(), "symbol Wand 7 0x402");
	return text;
}

TEST(UsecodeSymbols, LookupsAnswerFromTheTable) {
	auto m = empty_machine();
	feed(*m, assemble_usecode(with_object_kind(symbols_text)));
	ASSERT_NE(m->get_symbol_table(), nullptr);
	EXPECT_TRUE(m->function_exists(0x401));
	EXPECT_EQ(m->function_id_by_name("Func0401", true), 0x401);
	EXPECT_STREQ(m->function_name(0x401), "Func0401");
	EXPECT_EQ(m->function_name(0x999), nullptr);
	// Where a name or a number occurs twice, the later symbol answers: Dup gives 0x411, and 0x420
	// is called Same_b.
	EXPECT_EQ(m->function_id_by_name("Dup", true), 0x411);
	EXPECT_STREQ(m->function_name(0x420), "Same_b");
	// A failed lookup with false as its second argument writes a line as well as returning -1, so
	// the error stream is captured from here on.
	test_support::Captured_stderr err;
	EXPECT_EQ(m->function_id_by_name("Nothing", false), -1);
	EXPECT_EQ(err.text(), "Failed to find Usecode symbol 'Nothing'.\n");

	// A shape below 1024 is its own function number. From 1024 on the shape entries decide: 1500
	// was given 0x500, and 1501, which has no entry, gets -1 because this table does hold shape
	// entries.
	EXPECT_EQ(m->shape_function_id(1023), 1023);
	EXPECT_EQ(m->shape_function_id(1500), 0x500);
	EXPECT_EQ(m->shape_function_id(1501), -1);

	// The symbol's kind decides first, and the number counts just where no symbol is found: 0x300
	// is below 0x800 but has a plain symbol, so it is no object function, while 0x400 without one
	// is.
	EXPECT_TRUE(m->is_object_function(0x402));  // kind 7
	EXPECT_TRUE(m->is_object_function(0x500));  // kind 6
	EXPECT_FALSE(m->is_object_function(0x300)); // a plain symbol below 2048
	EXPECT_TRUE(m->is_object_function(0x400));  // no symbol
	EXPECT_FALSE(m->is_object_function(0x900));

	Usecode_class_symbol* lamp = m->class_symbol(0);
	ASSERT_NE(lamp, nullptr);
	EXPECT_EQ(lamp->get_name(), "Lamp");
	EXPECT_EQ(lamp->get_num_vars(), 3);
	// Methods are looked up by their place in the class's methods line, from 0. A place past the
	// end gives -1.
	EXPECT_EQ(lamp->get_method_id(1), 0x801);
	EXPECT_EQ(lamp->get_method_id(2), -1);
	ASSERT_NE(lamp->find_by_name("snuff"), nullptr);
	EXPECT_EQ(lamp->find_by_name("snuff")->get_val(), 0x801);
	EXPECT_EQ(lamp->find_by_name("now_what"), nullptr);
	// Both lookups must hand out the same class object, not two equal ones.
	EXPECT_EQ(m->class_symbol_by_name("Gate"), m->class_symbol(2));
	EXPECT_EQ(m->class_symbol(1)->get_num_methods(), 0);
	EXPECT_EQ(m->class_symbol(3), nullptr);
	EXPECT_EQ(m->class_symbol(-1), nullptr);
	EXPECT_EQ(m->class_symbol_by_name("Lantern"), nullptr);

	std::ostringstream named;
	// The number is printed as four hex digits, in brackets after the name when there is one and
	// alone otherwise.
	m->print_function_name(0x401, named);
	EXPECT_EQ(named.str(), "Func0401 (0401)");
	std::ostringstream plain;
	m->print_function_name(0x42, plain);
	EXPECT_EQ(plain.str(), "0042");
}

// A hostile table may give a function's name again to a later symbol that
// is no function: the name answers with the later symbol, while the number
// keeps its own name, and the later symbol's number calls nothing.
TEST(UsecodeSymbols, ANameTakenAgainByALaterSymbolAnswersWithItsNumber) {
	auto m = empty_machine();
	feed(*m, assemble_usecode(R"(
symbols
  symbol Lamp 0 0x401
  symbol Lamp 0x5900 -316518912
end
function 0x401
  code
    ret
end
)"));
	EXPECT_STREQ(m->function_name(0x401), "Lamp");
	EXPECT_EQ(m->function_id_by_name("Lamp", true), -316518912);
	EXPECT_STREQ(m->function_name(-316518912), "Lamp");
	EXPECT_FALSE(m->function_exists(-316518912));
	// run_function gives -1 when there is no function to run, and 1 when the function ran to its
	// end.
	EXPECT_EQ(m->run_function(-316518912, nullptr, 1), -1);
	EXPECT_EQ(m->run_function(0x401, nullptr, 1), 1);
}

TEST(UsecodeSymbols, WithoutATableShapesAndObjectFunctionsFollowTheNumbers) {
	auto m = empty_machine();
	// Without a table a shape from 1024 on maps to shape + 0xC00: 1024 + 3072 = 4096.
	EXPECT_EQ(m->shape_function_id(1024), 4096);
	EXPECT_EQ(m->function_id_by_name("Func0401", true), -1);
	// With no symbols to ask, 0x800 is the limit: numbers below it are object functions.
	EXPECT_TRUE(m->is_object_function(0x7ff));
	EXPECT_FALSE(m->is_object_function(0x800));
	// A table without shape entries maps shapes to shape + 0xC00.
	feed(*m, assemble_usecode("symbols\n  symbol F 0 0x401\nend\n"));
	EXPECT_EQ(m->shape_function_id(1500), 4572);
}

// A patch's table takes the place of the old one as a whole and is not merged with it: after the
// second patch the old names and the old classes are gone.
TEST(UsecodeSymbols, APatchWithATableReplacesItAndOneWithoutKeepsIt) {
	auto m = empty_machine();
	feed(*m, assemble_usecode(with_object_kind(symbols_text)));
	feed(*m, assemble_usecode("function 0x401\n  code\n    retz\nend\n"), true);
	EXPECT_EQ(m->function_id_by_name("Func0401", true), 0x401);
	feed(*m, assemble_usecode("symbols\n  symbol Other 0 0x402\nend\n"), true);
	EXPECT_EQ(m->function_id_by_name("Func0401", true), -1);
	EXPECT_EQ(m->function_id_by_name("Other", true), 0x402);
	EXPECT_EQ(m->class_symbol(0), nullptr);
}

TEST(UsecodeSymbols, AMarkWithoutTheMagicIsReadAsRecords) {
	auto m = empty_machine();
	// FF FF FF FF then not "YSCU": two 0xFFFF-escape-looking bytes start a
	// record of function 0xFFFF with a body of 0x00000000... length.
	const Bytes stream{0xff, 0xff, 0x01, 0x00, 0x02, 0, 0, 0, 'o', 'k'};
	// The stream begins with a single FF FF, which is the 16-bit escape: function 1 with a 32-bit
	// length of 2 and the body "ok".
	feed(*m, stream);
	EXPECT_EQ(m->get_symbol_table(), nullptr);
	ASSERT_NE(m->find_function(1), nullptr);
	EXPECT_EQ(body_text(m->find_function(1)), "ok");
}

TEST(UsecodeSymbols, ATableThatIsNotWholeIsRefusedBeforeItReplacesTheOld) {
	const std::string long_name(256, 'n');
	struct Case {
		const char* what;
		Bytes stream;
	};
	// The mark and the magic that announce a symbol table. What follows is a 32-bit count, four
	// more bytes and the entries; an entry is a zero-ended name, a 16-bit kind and a 32-bit value.
	const Bytes head{0xff, 0xff, 0xff, 0xff, 'Y', 'S', 'C', 'U'};
	const auto with = [&](std::initializer_list<uint8_t> rest) {
		Bytes b = head;
		b.insert(b.end(), rest);
		return b;
	};
	// This entry is complete, with its terminator, kind and value, so its name of 256 bytes is the
	// reason for the refusal and not a stream that ends early.
	Bytes named = with({1, 0, 0, 0, 0, 0, 0, 0});
	named.insert(named.end(), long_name.begin(), long_name.end());
	named.insert(named.end(), {0, 0, 0, 1, 0, 0, 0});
	const Case cases[] = {
	    {"class numbered 1 first", assemble_usecode("symbols\n  class A 1\n    vars 0\n  endclass\nend\n")},
	    {"class numbered 0 twice",
	     assemble_usecode("symbols\n  class A 0\n    vars 0\n  endclass\n  class B 0\n    vars 0\n  endclass\nend\n")},
	    {"name of 256 bytes", named},
	    {"ends inside the count", with({1, 0})},
	    {"count beyond the bytes", with({0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0, 'a', 0, 0, 0, 0, 0, 0, 0})},
	    {"negative count", with({0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0})},
	    {"ends inside a name", with({1, 0, 0, 0, 0, 0, 0, 0, 'a', 'b'})},
	    {"ends inside a shape entry", with({1, 0, 0, 0, 0, 0, 0, 0, 'a', 0, 6, 0, 1, 0, 0, 0, 5})},
	    {"class method list cut", with({1, 0, 0, 0, 0, 0, 0, 0, 'c', 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 1})},
	};
	for (const Case& c : cases) {
		auto m = empty_machine();
		// The good table goes in first, so that a refused stream has something it could damage.
		feed(*m, assemble_usecode("symbols\n  symbol Keep 0 0x401\nend\n"));
		// Caught by hand and not with EXPECT_THROW, because the message must also name the stream
		// that was being read.
		try {
			feed(*m, c.stream);
			ADD_FAILURE() << c.what << ": no error";
		} catch (const file_read_exception& e) {
			EXPECT_NE(std::string(e.what()).find("test usecode"), std::string::npos) << c.what;
		}
		// The new table must be whole before it replaces the old one, so Keep still answers after
		// the error.
		EXPECT_EQ(m->function_id_by_name("Keep", true), 0x401) << c.what;
	}
}

TEST(UsecodeSymbols, ClassesNestedPastAnyCompilersDepthAreRefused) {
	Bytes stream{0xff, 0xff, 0xff, 0xff, 'Y', 'S', 'C', 'U'};
	// Each turn opens a table with one entry, a class of kind 4 numbered 0, whose own table is the
	// next turn.
	for (int i = 0; i < 40; i++) {
		stream.insert(stream.end(), {1, 0, 0, 0, 0, 0, 0, 0, 'c', 0, 4, 0, 0, 0, 0, 0});
	}
	// The zeros give the reader bytes to go on with after the innermost class, so the refusal
	// comes from the depth and not from the end of the stream.
	stream.insert(stream.end(), 200, 0);
	auto m = empty_machine();
	EXPECT_THROW(feed(*m, stream), file_read_exception);
	EXPECT_EQ(m->get_symbol_table(), nullptr);
}

TEST(UsecodeRecords, HostileRecordsAreCutOrRefusedWithoutGrowingTheTable) {
	struct Case {
		const char* what;
		Bytes stream;
		int id;        // the function that stays, or -1
		int length;    // its length
		bool warning;  // a line on the error stream
	};
	// A length past the end is cut to the bytes that are left, with a warning: 0xffff with two
	// bytes left becomes 2. A number that is negative or from 0x1000000 up is refused with a
	// warning and makes no page. A rest too short for a header ends the reading quietly.
	const Case cases[] = {
	    {"body past the end", {0x10, 0, 0xff, 0xff, 'a', 'b'}, 0x10, 2, true},
	    {"32-bit length past the end", {0xfe, 0xff, 3, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 'z'}, 3, 1, true},
	    {"negative number", {0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0, 'x'}, -1, 0, true},
	    {"number from 0x1000000", {0xfe, 0xff, 0, 0, 0, 1, 1, 0, 0, 0, 'x'}, -1, 0, true},
	    {"trailing byte", {0x07, 0, 1, 0, 'q', 0x55}, 7, 1, false},
	    {"header cut", {0x07, 0, 1, 0, 'q', 0xfe, 0xff, 1}, 7, 1, false},
	};
	for (const Case& c : cases) {
		auto m = empty_machine();
		test_support::Captured_stderr err;
		feed(*m, c.stream);
		if (c.id >= 0) {
			ASSERT_NE(m->find_function(c.id), nullptr) << c.what;
			EXPECT_EQ(m->find_function(c.id)->length, c.length) << c.what;
		} else {
			EXPECT_EQ(m->get_page_count(), 0) << c.what;
		}
		EXPECT_EQ(!err.text().empty(), c.warning) << c.what << ": " << err.text();
	}
	// A refused record does not hide the one after it.
	auto m = empty_machine();
	test_support::Captured_stderr err;
	// The refused record's length is still used to step over its body, so the reader finds the
	// header of function 9 at the right byte.
	feed(*m, {0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0, 'x', 0x09, 0, 1, 0, 'y'});
	ASSERT_NE(m->find_function(9), nullptr);
	EXPECT_EQ(body_text(m->find_function(9)), "y");
}

TEST(UsecodeIntrinsics, CallsIntrinsicScansTheCodeOnly) {
	auto m = empty_machine();
	feed(*m, assemble_usecode(R"(
function 0x10
  data "\x38\x20\x00"
  extern 0x39
  code
    calli 0x21 2
    ret
end
function 0x11
  code
    pushi 0x2038
    callis 0x120 0
    ret
end
function 0x12 ext16
  data "abc"
  code
    callis 0x44 1
end
function 0x13
  code
    bytes 38 05
end
raw 14 00 03 00 05 00 00
)"));
	struct Case {
		int id;
		int intrinsic;
		bool calls;
	};
	// The scan has to skip data and externs and then go from instruction to instruction: the 38 in
	// the operand of function 0x11's pushi is no callis. The intrinsic's number is compared in all
	// 16 bits, so a call of 0x120 is not one of 0x20. In 0x14 the body is three bytes and its data
	// length claims five.
	const Case cases[] = {
	    {0x10, 0x21, true},  {0x10, 0x20, false}, // a data text is no call
	    {0x10, 0x39, false}, {0x11, 0x120, true}, {0x11, 0x20, false}, {0x12, 0x44, true},
	    {0x13, 0x05, false}, // the scan stops 2 bytes before the end
	    {0x14, 0x00, false}, // no room for the counts
	    {0x99, 0x20, false},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(m->calls_intrinsic(c.id, c.intrinsic), c.calls) << std::hex << c.id << " " << c.intrinsic;
	}
}

TEST(UsecodeFiles, TheStaticFileAndItsPatchFillTheTable) {
	test_support::Game_folders folders(BLACK_GATE);
	// The folders must be filled before the machine is made, since its constructor reads both
	// files.
	folders.write_static("usecode", assemble_usecode("symbols\n  symbol Start 0 0x401\nend\n"
	                                                 "function 0x401\n  code\n    ret\nend\n"
	                                                 "function 0x402\n  code\n    ret\nend\n"));
	folders.write_patch("usecode", assemble_usecode("function 0x402\n  code\n    retz\nend\n"));
	test_support::Captured_stdout out;
	Usecode_internal m;
	EXPECT_EQ(out.text(), "Reading usecode file.\n");
	EXPECT_EQ(m.function_id_by_name("Start", true), 0x401);
	ASSERT_NE(m.find_function(0x402), nullptr);
	// 0x402 is in both files, so the static version hangs behind the patched one; 0x401 is in the
	// static file alone and has nothing behind it.
	ASSERT_NE(m.find_function(0x402)->replaced, nullptr);
	EXPECT_EQ(m.find_function(0x401)->replaced, nullptr);
}

TEST(UsecodeFiles, AMissingStaticFileIsAnErrorOutsideMapEditing) {
	for (const bool editing : {false, true}) {
		test_support::Game_folders folders(SERPENT_ISLE, editing);
		folders.write_patch("usecode", assemble_usecode("function 0x402\n  code\n    ret\nend\n"));
		test_support::Captured_stdout out;
		test_support::Captured_stderr err;
		// Without map editing the constructor itself throws, although a patch file exists.
		if (!editing) {
			EXPECT_THROW(Usecode_internal{}, file_open_exception);
			continue;
		}
		Usecode_internal m;
		EXPECT_NE(err.text().find("Warning (map-editing): Couldn't open '<STATIC>/usecode'"), std::string::npos);
		EXPECT_TRUE(m.function_exists(0x402));
		// The patch record found an empty slot, so there is no static version to keep as the
		// replaced one.
		EXPECT_EQ(m.find_function(0x402)->replaced, nullptr);
	}
}

} // namespace

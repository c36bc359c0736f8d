// The keyring among the wares of the Black Gate shops: assembled shop
// functions rewritten, compared byte for byte with the function as it would
// have been written with the keyring, read again and run.
#include "files/data_source.h"
#include "gamemgr/game.h"
#include "support/captured_output.h"
#include "support/usecode_assembler.h"
#include "usecode/shop_keyring.h"
#include "usecode/ucinternal.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {
using test_support::assemble_usecode;
using test_support::Bytes;
using test_support::Captured_stream;

// Pushes the list so that arrc makes it an array in this order, then keeps
// it in the static.
std::string texts(const std::vector<std::string>& labels, int static_number) {
	std::string code;
	// The first label is pushed last and so ends up on top of the stack. For {sword, bow} and
	// static 0 the text is pushs @bow, pushs @sword, arrc 2, pop static 0.
	for (auto l = labels.rbegin(); l != labels.rend(); ++l) {
		code += "    pushs @" + *l + "\n";
	}
	return code + "    arrc " + std::to_string(labels.size()) + "\n    pop static " + std::to_string(static_number) +
	       "\n";
}

// The same scheme as texts() with immediate numbers: {100, 801} is pushed as 801, then 100, and
// arrc 2 gives [100, 801].
std::string numbers(const std::vector<int>& values, int static_number) {
	std::string code;
	for (auto v = values.rbegin(); v != values.rend(); ++v) {
		code += "    pushi " + std::to_string(*v) + "\n";
	}
	return code + "    arrc " + std::to_string(values.size()) + "\n    pop static " + std::to_string(static_number) +
	       "\n";
}

// The four lists run in parallel: index i in each describes the same ware, and the last index is
// the "nothing" entry. A list of another length would shift the wares against their values.
struct Shop {
	std::vector<std::string> names; // data labels
	std::vector<int> shapes;
	std::vector<int> any;
	std::vector<int> values;
};

// One shop group: names, shapes, a list of -359 (passed over), values.
std::string group(const Shop& s, int first_static) {
	return texts(s.names, first_static) + numbers(s.shapes, first_static + 1) + numbers(s.any, first_static + 2) +
	       numbers(s.values, first_static + 3);
}

// The data and the groups inside a forward jump over everything and a
// backward jump across the groups.
std::string shop_function(int id, const std::string& data, const std::vector<Shop>& shops) {
	std::string code;
	for (size_t i = 0; i < shops.size(); i++) {
		// Shop i owns statics 4i to 4i + 3, so a second shop starts at static 4. Static 20 holds
		// the flag of the backward jump, which leaves room for five shops before they meet it.
		code += group(shops[i], static_cast<int>(4 * i));
	}
	// Control enters at start, falls through the jne because 1 was pushed, builds the groups and
	// then jumps back to set the flag and return. Both the jne and the last jmp span the groups,
	// so bytes inserted there change both distances, one positive and one negative.
	return "function " + std::to_string(id) + "\n" + data +
	       "  code\n"
	       "    jmp start\n"
	       "  back:\n"
	       "    pushi 1\n"
	       "    pop static 20\n"
	       "    ret\n"
	       "  start:\n"
	       "    pushi 1\n"
	       "    jne past\n" +
	       code +
	       "  past:\n"
	       "    jmp back\n"
	       "end\n";
}

// Label and text differ on purpose for bow, whose text has a capital. The new ware copies the case
// of its model's name, so the label chosen for the model decides between "Keyring" and "keyring".
const std::string shop_data = R"(  data sword "sword"
  data bow "Bow"
  data shirt "shirt"
  data none "nothing"
)";

// Both shop lists go through shop_function(); added_data follows shop_data, so the expected
// function has its new texts at the end of the data.
struct Rewrite_case {
	const char* what;
	std::vector<Shop> before;
	std::vector<Shop> after;
	std::string added_data;
};

// The game type is a global that outlives a test, so the fixture saves it, sets Black Gate and
// puts the old value back.
class Shop_keyring : public testing::Test {
protected:
	void SetUp() override {
		saved = game_type;
		game_type = BLACK_GATE;
	}
	void TearDown() override { game_type = saved; }

	// Returns a value, which rules out the fatal ASSERT macros here; a failed read is reported and
	// the test goes on with what was read.
	static Usecode_function body_of(const std::string& text, int id) {
		const Bytes bytes = assemble_usecode(text);
		IBufferDataView in(bytes.data(), bytes.size());
		Usecode_function f;
		EXPECT_TRUE(f.read(in));
		EXPECT_EQ(f.id, id);
		return f;
	}
	// Prints the statics in order, each closed by a semicolon, so a test can search for one array
	// as text. The function must already be in the machine.
	static std::string statics(Usecode_internal& m, int id) {
		std::ostringstream out;
		for (const Uc_value& v : m.find_function(id)->statics) {
			v.print(out);
			out << ';';
		}
		return out.str();
	}

	Orvan_Game saved = NO_GAME;
};

const Shop plain_shop{{"sword", "bow", "shirt", "none"}, {100, 801, 627, 0}, {-359, -359, -359, -359}, {12, 30, 5, 0}};

// The inserted value is 20 whatever the model's own value is (30, 3, 8 and 4 in these cases), and
// the inserted shape is 1100. The -359 list grows by one too, keeping the four lists equally long.
TEST_F(Shop_keyring, ShopGroupsGainTheKeyringBeforeTheirLastEntry) {
	const std::vector<Rewrite_case> cases = {
	    {"801 is the model, its name is capitalised",
	     {plain_shop},
	     {{{"sword", "bow", "shirt", "key", "none"},
	       {100, 801, 627, 1100, 0},
	       {-359, -359, -359, -359, -359},
	       {12, 30, 5, 20, 0}}},
	     "  data key \"Keyring\"\n"},
	    {"801 comes before 595 wherever they stand",
	     {{{"bow", "sword", "shirt", "none"}, {595, 627, 801, 0}, {-359, -359, -359, -359}, {1, 2, 3, 0}}},
	     {{{"bow", "sword", "shirt", "key", "none"},
	       {595, 627, 801, 1100, 0},
	       {-359, -359, -359, -359, -359},
	       {1, 2, 3, 20, 0}}},
	     "  data key \"keyring\"\n"},
	    {"595 alone is the model",
	     {{{"sword", "bow", "none"}, {627, 595, 0}, {-359, -359, -359}, {7, 8, 0}}},
	     {{{"sword", "bow", "key", "none"}, {627, 595, 1100, 0}, {-359, -359, -359, -359}, {7, 8, 20, 0}}},
	     "  data key \"Keyring\"\n"},
	    {"two groups, two names",
	     {plain_shop, {{"shirt", "sword", "none"}, {801, 627, 0}, {-359, -359, -359}, {4, 6, 0}}},
	     {{{"sword", "bow", "shirt", "key", "none"},
	       {100, 801, 627, 1100, 0},
	       {-359, -359, -359, -359, -359},
	       {12, 30, 5, 20, 0}},
	      {{"shirt", "sword", "key2", "none"}, {801, 627, 1100, 0}, {-359, -359, -359, -359}, {4, 6, 20, 0}}},
	     "  data key \"Keyring\"\n  data key2 \"keyring\"\n"},
	};
	for (const Rewrite_case& c : cases) {
		SCOPED_TRACE(c.what);
		Usecode_function before = body_of(shop_function(0x85a, shop_data, c.before), 0x85a);
		const Usecode_function expected = body_of(shop_function(0x85a, shop_data + c.added_data, c.after), 0x85a);
		std::vector<unsigned char> out;
		// Starts as true so that the check below proves the call itself cleared it.
		bool refused = true;
		ASSERT_TRUE(rewrite_shop_body(0x85a, before.body.get(), before.length, false, out, refused));
		EXPECT_FALSE(refused);
		ASSERT_EQ(out.size(), static_cast<size_t>(expected.length));
		EXPECT_EQ(out, std::vector<unsigned char>(expected.body.get(), expected.body.get() + expected.length));
	}
}

// Function 0x874 is a bare ret without any group, so one machine shows both outcomes: a shop
// rewritten and a shop refused.
TEST_F(Shop_keyring, TheRewrittenShopReadsAgainAndRuns) {
	const std::string other = "function 0x874\n  code\n    ret\nend\n";
	const Bytes bytes = assemble_usecode(shop_function(0x85a, shop_data, {plain_shop}) + other);
	Usecode_internal m{Usecode_internal::Empty_table{}};
	IBufferDataView in(bytes.data(), bytes.size());
	m.read_usecode_stream(in, false, "shops");
	// The captures start after loading, so the exact comparisons below see just what the keyring
	// step prints.
	Captured_stream out(std::cout);
	Captured_stream err(std::cerr);
	add_keyring_shop_offers(m);
	EXPECT_EQ(out.text(), "Friend Mode: shop 0x85a sells keyrings\n");
	EXPECT_EQ(err.text(), "Friend Mode: shop 0x874 not as expected; no keyring\n");
	EXPECT_EQ(m.run_function(0x85a, nullptr, 1), 1);
	const std::string seen = statics(m, 0x85a);
	EXPECT_NE(seen.find("[ \"sword\", \"Bow\", \"shirt\", \"Keyring\", \"nothing\" ]"), std::string::npos) << seen;
	// Shapes print as four hex digits: 0064 is 100, 0321 is 801, 0273 is 627 and 044c is the new
	// 1100. In the values below, 0014 is the 20.
	EXPECT_NE(seen.find("[ 0064, 0321, 0273, 044c, 0000 ]"), std::string::npos) << seen;
	EXPECT_NE(seen.find("[ 000c, 001e, 0005, 0014, 0000 ]"), std::string::npos) << seen;
	// Both jumps still land: the backward one set the flag and returned.
	EXPECT_NE(seen.find("0001"), std::string::npos) << seen;
}

TEST_F(Shop_keyring, UnexpectedShopsAreLeftAsTheyWere) {
	// The flag refused tells whether a message on the error stream is expected; when false the
	// shop is passed over silently. The body must stay unchanged either way.
	struct Case {
		const char* what;
		std::string text;
		bool refused;
	};
	// A filler text that brings the body to 65530 bytes: the keyring's 20
	// bytes would take it past 16 bits.
	const auto filled = [](size_t n) {
		return shop_function(0x85a, shop_data + "  data big \"" + std::string(n, 'x') + "\"\n", {plain_shop});
	};
	const Usecode_function small = body_of(filled(1), 0x85a);
	// One more filler letter is one more byte, so the length measured with one letter gives the
	// count needed. Adding 20 to 65530 makes 65550, past 65535: eight bytes for "Keyring" with its
	// closing zero and three for each of four pushes.
	const std::string big = filled(static_cast<size_t>(65530 - small.length + 1));
	const std::vector<Case> cases = {
	    {"neither model shape",
	     shop_function(0x85a, shop_data,
	                   {{{"sword", "bow", "none"}, {100, 627, 0}, {-359, -359, -359}, {1, 2, 0}}}),
	     true},
	    {"no value list but the -359 one",
	     shop_function(0x85a, shop_data, {{{"sword", "bow", "none"}, {801, 627, 0}, {-359, -359, -359}, {-359, -359, -359}}}),
	     true},
	    {"no shop group",
	     "function 0x85a\n  data a \"a\"\n  code\n    pushs @a\n    pushs @a\n    arrc 2\n    pop static 0\n    "
	     "ret\nend\n",
	     true},
	    {"an opcode the table lacks", "function 0x85a\n  code\n    bytes 01\n    ret\nend\n", true},
	    {"a 32-bit opcode", "function 0x85a\n  code\n    pushi32 5\n    ret\nend\n", true},
	    {"a truncated instruction", "function 0x85a\n  code\n    bytes 1f 05\nend\n", true},
	    {"a body that would pass 16 bits", big, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		const Bytes bytes = assemble_usecode(c.text);
		Usecode_internal m{Usecode_internal::Empty_table{}};
		IBufferDataView in(bytes.data(), bytes.size());
		m.read_usecode_stream(in, false, "shops");
		Usecode_function* fun = m.find_function(0x85a);
		ASSERT_NE(fun, nullptr);
		// A copy taken before the call, since the function's body may be replaced by it.
		const std::vector<uint8_t> old(fun->body.get(), fun->body.get() + fun->length);
		Captured_stream out(std::cout);
		Captured_stream err(std::cerr);
		add_keyring_shop_offers(m);
		EXPECT_EQ(out.text(), "");
		EXPECT_EQ(err.text(), c.refused ? "Friend Mode: shop 0x85a not as expected; no keyring\n" : "");
		EXPECT_EQ(std::vector<uint8_t>(fun->body.get(), fun->body.get() + fun->length), old);
	}
}

// The body is the same bare ret that earns 0x874 a message, but an ext16 record produces no output
// on either stream.
TEST_F(Shop_keyring, ExtendedRecordsAreSkippedWithoutAWord) {
	const Bytes bytes = assemble_usecode("function 0x899 ext16\n  code\n    ret\nend\n");
	Usecode_internal m{Usecode_internal::Empty_table{}};
	IBufferDataView in(bytes.data(), bytes.size());
	m.read_usecode_stream(in, false, "shops");
	Captured_stream out(std::cout);
	Captured_stream err(std::cerr);
	add_keyring_shop_offers(m);
	EXPECT_EQ(out.text() + err.text(), "");
}

} // namespace

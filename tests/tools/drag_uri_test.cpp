// The texts dropped from the map editor: written, recognised with and
// without "file://", read, and refused whole when they are not exactly of
// their kind.
#include "tools/drag_uri.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(DragUri, TheWritersGiveTheTextsAndTheirLengths) {
	char shape[shape_drag_uri_size];
	EXPECT_EQ(make_shape_drag_uri(shape, 0, 150, 2), 25);
	EXPECT_STREQ(shape, "file:///U7SHAPEID.0.150.2");
	char chunk[chunk_drag_uri_size];
	EXPECT_EQ(make_chunk_drag_uri(chunk, 12), 20);
	EXPECT_STREQ(chunk, "file:///U7CHUNKID.12");
	char npc[npc_drag_uri_size];
	EXPECT_EQ(make_npc_drag_uri(npc, -1), 18);
	EXPECT_STREQ(npc, "file:///U7NPCID.-1");
	// A text longer than the buffer is cut; the length says how long it is.
	EXPECT_EQ(make_shape_drag_uri(shape, -2147483647, -2147483647, -2147483647), 53);
	// The whole text would be 17 characters plus three times a dot and eleven more, 17 + 3 * 12 =
	// 53. The buffer is smaller and keeps what fits before the closing zero, so a caller learns of
	// the cut by comparing the length with the buffer size.
	EXPECT_EQ(std::string(shape).size(), shape_drag_uri_size - 1);

	// Each member puts five numbers in the text, behind a head of five that ends with the member
	// count. The prefix takes 17 characters, the head .2.1.0.0.2 takes 10 and each member 12: 17 +
	// 10 + 24 = 51.
	const Drag_combo_element members[] = {{0, 0, 0, 150, 0}, {1, 0, 0, 150, 1}};
	std::vector<char> combo(combo_drag_uri_size(2));
	EXPECT_EQ(make_combo_drag_uri(combo.data(), 2, 1, 0, 0, 2, members), 51);
	EXPECT_STREQ(combo.data(), "file:///U7COMBOID.2.1.0.0.2.0.0.0.150.0.1.0.0.150.1");
	// The string writer has no count argument; it takes the count from the vector and must give
	// the same text as the buffer writer.
	EXPECT_EQ(make_combo_drag_uri(2, 1, 0, 0, {members[0], members[1]}), combo.data());
}

// The string writers are not bound to the editor's buffers: a text with
// long numbers is written whole and reads back to the same values, where a
// cut one would name another shape, pattern or NPC.
TEST(DragUri, TheStringWritersGiveTheWholeTextForAnyNumbers) {
	// The smallest int is written as a subtraction because 2147483648 does not fit an int, so its
	// negation would have a wider type.
	const int cases[] = {0, -1, 99999999, 999999999, -99999999, 2147483647, -2147483647 - 1};
	for (const int n : cases) {
		int a = 0;
		int b = 0;
		int c = 0;
		EXPECT_EQ(parse_shape_drag_uri(make_shape_drag_uri(n, n, n), a, b, c), 3) << n;
		EXPECT_TRUE(a == n && b == n && c == n) << n;
		int m = 0;
		EXPECT_EQ(parse_chunk_drag_uri(make_chunk_drag_uri(n), m), 1) << n;
		EXPECT_EQ(m, n);
		m = 0;
		EXPECT_EQ(parse_npc_drag_uri(make_npc_drag_uri(n), m), 1) << n;
		EXPECT_EQ(m, n);
		// The number fills the first member and stands as the shape of the second, so a cut or
		// shifted text shows in the members as well as in the head. The 15 values read are the
		// head's 5 and 2 * 5.
		const std::vector<Drag_combo_element> members{{n, n, n, n, n}, {1, 0, 0, n, 1}};
		int h[5] = {};
		std::vector<Drag_combo_element> read;
		EXPECT_EQ(parse_combo_drag_uri(make_combo_drag_uri(n, n, n, n, members), h[0], h[1], h[2], h[3], h[4], read),
		          15)
		    << n;
		EXPECT_TRUE(h[0] == n && h[1] == n && h[2] == n && h[3] == n && h[4] == 2) << n;
		ASSERT_EQ(read.size(), 2u);
		EXPECT_TRUE(read[0].tx == n && read[0].frame == n && read[1].shape == n && read[1].frame == 1) << n;
	}
}

TEST(DragUri, EachKindIsKnownByItsPrefixWithOrWithoutFileColon) {
	struct Case {
		const char* text;
		bool shape, chunk, npc, combo;
	} cases[] = {
	    {"file:///U7SHAPEID.0.150.2", true, false, false, false},
	    {"/U7SHAPEID.0.150.2", true, false, false, false},
	    {"file:///U7CHUNKID.3", false, true, false, false},
	    {"/U7CHUNKID.3", false, true, false, false},
	    {"file:///U7CHUNKIDX3", false, false, false, false},
	    {"file:///U7CHUNKID", false, false, false, false},
	    {"file:///U7NPCID.-1", false, false, true, false},
	    {"/U7COMBOID.1", false, false, false, true},
	    {"file://U7NPCID.1", false, false, false, false},
	    {"U7NPCID.1", false, false, false, false},
	    {"", false, false, false, false},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(is_shape_drag_uri(c.text), c.shape) << c.text;
		EXPECT_EQ(is_chunk_drag_uri(c.text), c.chunk) << c.text;
		EXPECT_EQ(is_npc_drag_uri(c.text), c.npc) << c.text;
		EXPECT_EQ(is_combo_drag_uri(c.text), c.combo) << c.text;
	}
	// The text has 17 characters and the prefix 16, so the 5 alone is left. The same long prefix
	// also matches a text that starts at /U7, so one spelling serves both forms.
	Drag_uri_reader reader("file:///U7NPCID.5");
	EXPECT_FALSE(reader.skip_prefix("file:///U7SHAPEID."));
	EXPECT_EQ(reader.left(), 17u) << "a mismatch keeps the position";
	EXPECT_TRUE(reader.skip_prefix("file:///U7NPCID."));
	EXPECT_EQ(reader.left(), 1u);
	Drag_uri_reader shorter("/U7NPCID.5");
	EXPECT_TRUE(shorter.skip_prefix("file:///U7NPCID."));
	EXPECT_EQ(shorter.left(), 1u);
}

// A plus sign and one line ending, with or without a carriage return, are accepted. The result is
// the number of values read.
TEST(DragUri, WholeTextsAreRead) {
	int file = -9;
	int shape = -9;
	int frame = -9;
	for (const char* text : {"file:///U7SHAPEID.0.150.2", "/U7SHAPEID.0.150.2", "/U7SHAPEID.+0.150.2\r\n",
	                         "file:///U7SHAPEID.0.150.2\n"}) {
		EXPECT_EQ(parse_shape_drag_uri(text, file, shape, frame), 3) << text;
		EXPECT_EQ(file, 0);
		EXPECT_EQ(shape, 150);
		EXPECT_EQ(frame, 2);
	}
	EXPECT_EQ(parse_shape_drag_uri("/U7SHAPEID.1.-2147483648.2147483647", file, shape, frame), 3);
	EXPECT_EQ(shape, -2147483648);
	EXPECT_EQ(frame, 2147483647);
	int number = 0;
	EXPECT_EQ(parse_npc_drag_uri("file:///U7NPCID.-1", number), 1);
	EXPECT_EQ(number, -1);
	EXPECT_EQ(parse_chunk_drag_uri("/U7CHUNKID.3071", number), 1);
	EXPECT_EQ(number, 3071);

	int x = 0, y = 0, right = 0, below = 0, count = 0;
	std::vector<Drag_combo_element> members;
	EXPECT_EQ(parse_combo_drag_uri("file:///U7COMBOID.2.1.0.0.2.0.0.0.150.0.1.0.0.150.1", x, y, right, below, count,
	                               members),
	          15);
	EXPECT_EQ(x, 2);
	EXPECT_EQ(y, 1);
	EXPECT_EQ(count, 2);
	ASSERT_EQ(members.size(), 2u);
	EXPECT_EQ(members[1].tx, 1);
	EXPECT_EQ(members[1].shape, 150);
	EXPECT_EQ(members[1].frame, 1);
	// A count of 0 is a valid combo of five head values, and the two members left from the call
	// before must be gone.
	EXPECT_EQ(parse_combo_drag_uri("/U7COMBOID.1.1.0.0.0", x, y, right, below, count, members), 5);
	EXPECT_EQ(count, 0);
	EXPECT_TRUE(members.empty());
}

// A refusal returns 0 and leaves the numbers as the caller had them, even when the bad part comes
// after good values, so no value may be stored before the whole text is checked.
TEST(DragUri, AnythingButExactlyTheKindsValuesIsRefusedWhole) {
	const char* const shapes[] = {
	    "file:///U7SHAPEID.0.150",       "file:///U7SHAPEID.0.150.2.3",  "file:///U7SHAPEID.0.150.2x",
	    "file:///U7SHAPEID.0.150.2\n\n", "file:///U7SHAPEID.0.150.",     "file:///U7SHAPEID.0..2",
	    "file:///U7SHAPEID.0.2147483648.1", "file:///U7SHAPEID.0.-2147483649.1", "file:///U7SHAPEID.0.99999999999999999999.1",
	    "file:///U7SHAPEID. 0.150.2",    "file:///U7SHAPEID.0.150.2 ",   "file:///U7NPCID.0.150.2",
	    "file:///U7SHAPEID0.150.2",      "file:///U7SHAPEID.0.1-50.2",   "file:///U7SHAPEID.--1.1.1",
	};
	for (const char* text : shapes) {
		int file = -7;
		int shape = -7;
		int frame = -7;
		EXPECT_EQ(parse_shape_drag_uri(text, file, shape, frame), 0) << text;
		EXPECT_EQ(file, -7) << text;
		EXPECT_EQ(shape, -7) << text;
		EXPECT_EQ(frame, -7) << text;
	}
	for (const char* text : {"file:///U7NPCID.", "file:///U7NPCID.1.2", "file:///U7NPCID.1\r", "/U7NPCID.x"}) {
		int number = -7;
		EXPECT_EQ(parse_npc_drag_uri(text, number), 0) << text;
		EXPECT_EQ(number, -7) << text;
	}
	const char* const combos[] = {
	    // Fewer members than the count, more, a negative count, one that
	    // cannot fit the text (ten characters a member at least), a member
	    // cut short and something after the last.
	    "file:///U7COMBOID.2.1.0.0.2.0.0.0.150.0",
	    "file:///U7COMBOID.2.1.0.0.1.0.0.0.150.0.1.0.0.150.1",
	    "file:///U7COMBOID.2.1.0.0.-1",
	    "file:///U7COMBOID.1.1.0.0.2147483647.0.0.0.1.1",
	    "file:///U7COMBOID.1.1.0.0.2.0.0.0.1.1.0.0.0.1",
	    "file:///U7COMBOID.1.1.0.0.1.0.0.0.1.1.",
	    "file:///U7COMBOID.1.1.0.0",
	};
	for (const char* text : combos) {
		int x = -7, y = -7, right = -7, below = -7, count = -7;
		// Three members go in so that the check below can tell: a refusal empties the list, unlike
		// the numbers, which keep their -7.
		std::vector<Drag_combo_element> members(3);
		EXPECT_EQ(parse_combo_drag_uri(text, x, y, right, below, count, members), 0) << text;
		EXPECT_EQ(count, -7) << text;
		EXPECT_EQ(x, -7) << text;
		EXPECT_TRUE(members.empty()) << text;
	}
}

} // namespace

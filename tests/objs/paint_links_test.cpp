// The paint-order link sets against the ordered set they stand for: inserts
// appended in any order and repeated, erases before and after the set is
// read, erases of what is not there, and every read in between.
#include "objs/paint_links.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// A declaration is enough, as only pointers to it are handled.
class Game_object;

namespace {
// Addresses only: the sets never look at the objects.
alignas(8) char slots[64 * 8];
// Turns an index from 0 to 63 into an address 8 bytes further on per step, so 3 is slots + 24.
// Higher indices have higher addresses, which lets the cases speak of order by index. The pointers
// must not be dereferenced, since no object lives there.
Game_object* object(int i) {
	return reinterpret_cast<Game_object*>(slots + 8 * i);
}

// Every read the set offers, compared with the reference.
void expect_same(const Paint_links& links, const std::set<Game_object*>& reference, const std::string& where) {
	EXPECT_EQ(links.size(), reference.size()) << where;
	EXPECT_EQ(links.empty(), reference.empty()) << where;
	// Comparing as vectors checks the order of iteration as well as the contents, and would show a
	// duplicate.
	EXPECT_EQ(std::vector<Game_object*>(links.begin(), links.end()),
	          std::vector<Game_object*>(reference.begin(), reference.end()))
	    << where;
	// Asks for all 64 addresses, so objects that were erased or never put in must count as 0 too.
	for (int i = 0; i < 64; ++i) {
		EXPECT_EQ(links.count(object(i)), reference.count(object(i))) << where << ": object " << i;
	}
}

// Reads are steps of their own, because a check after each step would never leave several inserts
// and erases waiting together.
enum class Op { insert, erase, read, clear };
struct Step {
	Op op;
	// Ignored by read and clear, which are given 0 as a filler.
	int object;
};

TEST(PaintLinks, BehavesAsTheOrderedSetItStandsFor) {
	struct Case {
		const char* what;
		std::vector<Step> steps;
	};
	const Case cases[] = {
	    {"appended downward, read once", {{Op::insert, 9}, {Op::insert, 5}, {Op::insert, 1}, {Op::read, 0}}},
	    {"repeats among the appended and against the sorted part",
	     {{Op::insert, 3}, {Op::insert, 3}, {Op::read, 0}, {Op::insert, 3}, {Op::insert, 7}, {Op::insert, 7},
	      {Op::read, 0}}},
	    {"appended above the sorted part",
	     {{Op::insert, 1}, {Op::insert, 2}, {Op::read, 0}, {Op::insert, 4}, {Op::insert, 3}, {Op::read, 0}}},
	    {"appended between the sorted ones",
	     {{Op::insert, 10}, {Op::insert, 20}, {Op::read, 0}, {Op::insert, 15}, {Op::insert, 5}, {Op::read, 0}}},
	    {"erased while some are appended",
	     {{Op::insert, 4}, {Op::insert, 2}, {Op::erase, 2}, {Op::insert, 6}, {Op::erase, 6}, {Op::read, 0}}},
	    {"erased, then put in again before a read",
	     {{Op::insert, 4}, {Op::insert, 8}, {Op::read, 0}, {Op::erase, 4}, {Op::insert, 4}, {Op::read, 0},
	      {Op::erase, 8}, {Op::insert, 8}, {Op::insert, 1}, {Op::read, 0}}},
	    {"erased twice, and never there",
	     {{Op::insert, 4}, {Op::erase, 4}, {Op::erase, 4}, {Op::erase, 9}, {Op::read, 0}}},
	    {"erased down to nothing and filled again",
	     {{Op::insert, 1}, {Op::insert, 2}, {Op::insert, 3}, {Op::erase, 2}, {Op::erase, 1}, {Op::erase, 3},
	      {Op::read, 0}, {Op::insert, 2}, {Op::read, 0}}},
	    {"cleared with some appended and some erased",
	     {{Op::insert, 5}, {Op::read, 0}, {Op::insert, 6}, {Op::erase, 5}, {Op::clear, 0}, {Op::read, 0},
	      {Op::insert, 6}, {Op::read, 0}}},
	    {"the lowest and the highest address",
	     {{Op::insert, 63}, {Op::insert, 0}, {Op::read, 0}, {Op::erase, 0}, {Op::insert, 0}, {Op::erase, 63},
	      {Op::read, 0}}},
	};
	for (const Case& c : cases) {
		// Both sets start empty for each case and take the same steps, so any difference comes
		// from the steps of that case alone.
		Paint_links links;
		std::set<Game_object*> reference;
		for (size_t i = 0; i < c.steps.size(); ++i) {
			const Step& s = c.steps[i];
			switch (s.op) {
			case Op::insert:
				links.insert(object(s.object));
				reference.insert(object(s.object));
				break;
			case Op::erase:
				links.erase(object(s.object));
				reference.erase(object(s.object));
				break;
			case Op::clear:
				links.clear();
				reference.clear();
				break;
			case Op::read:
				expect_same(links, reference, std::string(c.what) + ", step " + std::to_string(i));
				break;
			}
		}
		// Catches what the steps after the last read did, and makes sure each case is read at
		// least once.
		expect_same(links, reference, std::string(c.what) + ", at the end");
	}
}

// Long mixed runs, so that erase marks pile up past half the set and are
// swept while reads, inserts and erases go on.
TEST(PaintLinks, LongMixedRunsMatchTheOrderedSet) {
	for (const uint32_t seed : {1u, 7u, 50u}) {
		Paint_links links;
		std::set<Game_object*> reference;
		// A generator of its own makes a run repeat exactly for its seed. The product wraps at 32
		// bits, which is well defined for unsigned numbers.
		uint32_t r = seed;
		for (int step = 0; step < 3000; ++step) {
			r = r * 1664525u + 1013904223u;
			// The object and the operation are taken from separate, higher bits, since the lowest
			// bits of such a generator repeat after very few steps.
			Game_object* obj = object(static_cast<int>((r >> 8) % 64));
			const uint32_t what = (r >> 24) % 16;
			// Of 16 values, 8 insert, 6 erase, one counts a single object and one compares
			// everything. An object is thus present about 8 times in 14, or some 37 of the 64, so
			// inserts often repeat and erases often miss.
			if (what < 8) {
				links.insert(obj);
				reference.insert(obj);
			} else if (what < 14) {
				links.erase(obj);
				reference.erase(obj);
			} else if (what == 14) {
				// Asks about one object without a full comparison first, so the answer has to be
				// right while earlier changes may still be waiting.
				EXPECT_EQ(links.count(obj), reference.count(obj)) << "seed " << seed << ", step " << step;
			} else {
				expect_same(links, reference, "seed " + std::to_string(seed) + ", step " + std::to_string(step));
			}
		}
		expect_same(links, reference, "seed " + std::to_string(seed) + ", at the end");
	}
}
} // namespace

/*
 * Checks that lamp shadow answers kept from one frame to the next equal those of rays marched
 * afresh, whatever is edited between the frames. At the level of single rays, Kept_rays::match
 * pairs lamps with their answer sets, and ask compares what those sets give with marched. At the
 * level of whole frames, compute_light runs on kept answers and then again after
 * forget_kept_light, and the buffers are compared. In both, a lamp must be seen in two frames
 * before it has answers, so setups match or compute twice before they edit. The scene, lamps,
 * settings and vector width are shared between tests.
 */
#include "game/relight.h"
#include "game/relight_kept.h"
#include "game/relight_lamp_kept.h"
#include "game/relight_lamp_rays.h"
#include "game/relight_vectors.h"
#include "game/row_pool.h"
#include "support/relight_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {
// Whether the ray from the pixel (px, py) to the lamp at (x, y, z) is
// blocked, marched afresh.
bool marched(const Relight::Scene& sc, int px, int py, float x, float y, float z) {
	const float height = sc.heights[sc.index(px, py)];
	const auto fx = static_cast<float>(px);
	const auto fy = static_cast<float>(py);
	// A pixel of height h stands at (px + h, py + h, h) in the lamp's space, so the height is
	// taken off x and y as well as z. With px = 10, height 20 and a lamp at x = 50, dx is 20, not
	// 40.
	const float dx = x - (fx + height);
	const float dy = y - (fy + height);
	const float dz = z - height;
	return Relight::ray_blocked(sc, fx, fy, height, dx, dy, dz, std::sqrt(dx * dx + dy * dy + dz * dz));
}

// What one pass of ask saw: marches counts single lanes that had to be marched, while wrong counts
// whole groups whose mask differed, however many lanes were off.
struct Asked {
	int marches = 0;
	int wrong = 0;
};

// Asks the answers of every pixel of the box b through the kept answers a,
// eight at a time after a first group of start + 1 (so that the groups fall
// across the words' ends), or only some pixels of each group when sparse:
// each march answers for the lanes it is given, one ray at a time.
Asked ask(const Relight::Scene& sc, Relight::Ray_answers* a, const Relight::Lamp_box& b, int start, bool sparse,
          std::mt19937& random) {
	Asked asked;
	for (int py = b.y0; py < b.y1; ++py) {
		// With start = 2 and a box from x = 10 to 25, the groups are 10 to 12, 13 to 20 and 21 to
		// 24. The last has four lanes, mask 0x0f, as x1 is exclusive.
		for (int px = b.x0, n = start + 1; px < b.x1; px += n, n = 8) {
			int lanes = 0;
			for (int i = 0; i < n && px + i < b.x1; ++i) {
				lanes |= 1 << i;
			}
			if (sparse) {
				// Leaves out lanes at random, so a later pass meets groups in which some pixels
				// have an answer and others do not. The mask may come out as 0.
				lanes &= static_cast<int>(random() & 0xff);
			}
			int expected = 0;
			for (int i = 0; i < 8; ++i) {
				// The expected mask is marched here, outside the callback, so these rays are not
				// counted in marches.
				if ((lanes >> i & 1) != 0 && marched(sc, px + i, py, b.x, b.y, b.z)) {
					expected |= 1 << i;
				}
			}
			const int got = Relight::kept_answer(a, px, py, lanes, [&](int todo) {
				// The callback is given just the lanes without a kept answer, so this count is the
				// work that keeping did not save.
				asked.marches += std::popcount(static_cast<unsigned>(todo));
				int found = 0;
				for (int i = 0; i < 8; ++i) {
					if ((todo >> i & 1) != 0 && marched(sc, px + i, py, b.x, b.y, b.z)) {
						found |= 1 << i;
					}
				}
				return found;
			});
			// Whole masks are compared, so a bit set for a lane that was not asked counts as wrong
			// too.
			asked.wrong += got != expected ? 1 : 0;
		}
	}
	return asked;
}
} // namespace

TEST(RelightLampKept, KeptAnswersAreTheRaysMarchedAfreshAfterEveryEdit) {
	// One change made between two frames. It may alter the heights, the lamps' places and boxes,
	// or their number, and draws its chances from the test's own generator.
	struct Edit {
		const char* name;
		std::function<void(Relight::Scene&, std::mt19937&, std::vector<Relight::Lamp_box>&)> apply;
	};
	const auto raise = [](Relight::Scene& s, int x, int y, int by) {
		uint8_t& h = s.heights[s.index(x, y)];
		// The sum is an int, so 200 + 90 gives 290 and is clamped to 255 instead of wrapping round
		// to 34.
		h = static_cast<uint8_t>(std::clamp(h + by, 0, 255));
	};
	const auto spot = [](Relight::Scene& s, std::mt19937& random) {
		// The area's ends are exclusive but the distribution's are inclusive, hence the - 1. The
		// braces draw x before y, which keeps the sequence of random numbers settled.
		return std::pair{std::uniform_int_distribution<int>(s.x0, s.x1 - 1)(random),
		                 std::uniform_int_distribution<int>(s.y0, s.y1 - 1)(random)};
	};
	const std::vector<Edit> edits = {
	    {"nothing", [](Relight::Scene&, std::mt19937&, std::vector<Relight::Lamp_box>&) {}},
	    {"a pixel raised",
	     [&](Relight::Scene& s, std::mt19937& random, std::vector<Relight::Lamp_box>&) {
		     const auto [x, y] = spot(s, random);
		     raise(s, x, y, 90);
	     }},
	    {"pixels on rays' ways, near their lamp, raised",
	     [&](Relight::Scene& s, std::mt19937& random, std::vector<Relight::Lamp_box>& boxes) {
		     // Apart by rows, so that each is a change of its own.
		     for (int k = 0; k < 3; ++k) {
			     // With three boxes this picks 0, 2 and then 1, of which 0 and 1 are the same
			     // lamp.
			     const Relight::Lamp_box& b = boxes[static_cast<size_t>(k) * 2 % boxes.size()];
			     const int px = std::uniform_int_distribution<int>(b.x0, b.x1 - 1)(random);
			     const int py = std::uniform_int_distribution<int>(b.y0, b.y1 - 1)(random);
			     const float f = std::uniform_real_distribution<float>(0.6f, 0.95f)(random);
			     // A point on the ray at fraction f is seen at its x less its height, and there
			     // the pixel's own height cancels out. For px = 10, a lamp at x = 50, z = 20 and f
			     // = 0.75, that is 10 + 0.75 * (30 - 10) = 25.
			     const int x = static_cast<int>(static_cast<float>(px) + f * (b.x - b.z - static_cast<float>(px)));
			     const int y = static_cast<int>(static_cast<float>(py) + f * (b.y - b.z - static_cast<float>(py)));
			     // Lamps may stand up to 30 beyond the area, so a point near one can have no
			     // height to raise.
			     if (s.inside(x, y)) {
				     raise(s, x, y, 255);
			     }
		     }
	     }},
	    {"a wall lowered",
	     [&](Relight::Scene& s, std::mt19937& random, std::vector<Relight::Lamp_box>&) {
		     for (int k = 0; k < 40; ++k) {
			     const auto [x, y] = spot(s, random);
			     // Lowering can free rays that were blocked, the reverse of raising. A height is
			     // also where its own pixel's ray starts, so that pixel's answer may change as
			     // well.
			     s.heights[s.index(x, y)] = 0;
		     }
	     }},
	    {"a pixel of every row",
	     [&](Relight::Scene& s, std::mt19937& random, std::vector<Relight::Lamp_box>&) {
		     const int x = spot(s, random).first;
		     for (int y = s.y0; y < s.y1; ++y) {
			     // The column steps through eight places with the row, also for negative y, as -1
			     // & 7 is 7. The min keeps it inside the area's right edge.
			     raise(s, std::min(x + (y & 7), s.x1 - 1), y, 60);
		     }
	     }},
	    {"pixels of rows apart (more than are kept apart)",
	     [&](Relight::Scene& s, std::mt19937& random, std::vector<Relight::Lamp_box>&) {
		     // Steps of two leave an unchanged row between changed ones, so the changes do not
		     // join into one run of rows.
		     for (int y = s.y0; y < s.y1; y += 2) {
			     raise(s, spot(s, random).first, y, 70);
		     }
	     }},
	    {"the lamp moved by a fraction",
	     [](Relight::Scene&, std::mt19937&, std::vector<Relight::Lamp_box>& boxes) {
		     // The second lamp follows the first, so the two still share one place and box. The
		     // third stays and may use what it has kept.
		     boxes[0].x += 0.25f;
		     boxes[1] = boxes[0];
	     }},
	    {"the box grown",
	     [](Relight::Scene& s, std::mt19937&, std::vector<Relight::Lamp_box>& boxes) {
		     // The lamp keeps its place but now asks for pixels that its earlier box may not have
		     // covered.
		     boxes[2].x1 = s.x1;
		     boxes[2].y0 = s.y0;
	     }},
	    {"a lamp put first",
	     [](Relight::Scene& s, std::mt19937&, std::vector<Relight::Lamp_box>& boxes) {
		     // Each older lamp moves up by one index, so answers paired by position in the list
		     // would go to the wrong lamp.
		     boxes.insert(boxes.begin(), Relight::Lamp_box{10.5f, 20.0f, 30.0f, s.x0, s.x1, s.y0 + 3, s.y1 - 2});
	     }},
	};
	// One generator runs through all the cases, so adding or reordering edits changes the scenes
	// of those that follow.
	std::mt19937 random(515);
	for (const bool wide : {true, false}) {
		Relight::use_wide_vectors(wide);
		for (const Edit& edit : edits) {
			for (int trial = 0; trial < 24; ++trial) {
				const std::string what = std::string(edit.name) + ", trial " + std::to_string(trial);
				// Some areas far out, where a float's steps are coarse.
				const bool far = trial % 4 == 3;
				// A float near 65300 has steps of 1/256. The lamp edit's 0.25 is a multiple of
				// that, so it still moves a lamp out there.
				const int x0 = std::uniform_int_distribution<int>(-20, 20)(random) + (far ? 65300 : 0);
				const int y0 = std::uniform_int_distribution<int>(-20, 20)(random) - (far ? 65300 : 0);
				test_support::clear_lighting_area(x0, y0, 100, 70);
				Relight::Scene& s = Relight::scene();
				std::uniform_int_distribution<int> height(0, 60);
				for (int k = 0; k < 30; ++k) {
					const auto [x, y] = spot(s, random);
					test_support::plane_block(x, y, 1 + static_cast<int>(random() % 6), 1 + static_cast<int>(random() % 6),
					                          height(random));
				}
				for (uint8_t& h : s.heights) {
					// Adds 0 to 3 to each height, so that the ground between the blocks is uneven
					// too.
					h = static_cast<uint8_t>(std::min(255, h + static_cast<int>(random() % 4)));
				}
				// Lamps inside the area and beyond it, low and high, of
				// fractional places; the first two at one place.
				std::uniform_real_distribution<float> lx(static_cast<float>(s.x0 - 30), static_cast<float>(s.x1 + 30));
				std::uniform_real_distribution<float> ly(static_cast<float>(s.y0 - 30), static_cast<float>(s.y1 + 30));
				std::uniform_real_distribution<float> lz(0.0f, 80.0f);
				std::vector<Relight::Lamp_box> boxes;
				for (int k = 0; k < 3; ++k) {
					// Starting at most at x1 - 2 leaves room for an end of at least bx0 + 1, so no
					// box is empty. An empty one would get no answers and fail the checks below.
					const int bx0 = std::uniform_int_distribution<int>(s.x0, s.x1 - 2)(random);
					const int by0 = std::uniform_int_distribution<int>(s.y0, s.y1 - 2)(random);
					boxes.push_back(Relight::Lamp_box{lx(random), ly(random), lz(random), bx0,
					                                  std::uniform_int_distribution<int>(bx0 + 1, s.x1)(random), by0,
					                                  std::uniform_int_distribution<int>(by0 + 1, s.y1)(random)});
				}
				boxes[1] = boxes[0];
				Relight::Kept_rays kept;
				std::vector<Relight::Ray_answers*> answers;
				// A lamp keeps its answers from its second frame on.
				kept.match(s, boxes, answers);
				ASSERT_EQ(answers, std::vector<Relight::Ray_answers*>(boxes.size(), nullptr)) << what;
				kept.match(s, boxes, answers);
				ASSERT_EQ(answers.size(), boxes.size());
				ASSERT_NE(answers[0], nullptr) << what;
				ASSERT_EQ(answers[0], answers[1]) << what << ": one place, one box, one set of answers";
				// The second pass starts its groups at (start + 3) % 8, so answers stored under
				// one grouping are read under another. For trial 7 the first groups are eight and
				// then three pixels wide.
				const int start = trial % 8;
				for (size_t k = 0; k < boxes.size(); ++k) {
					// This pass fills the answers as well as checking them. Lamps 0 and 1 share a
					// set, so the second reads what the first stored.
					EXPECT_EQ(ask(s, answers[k], boxes[k], start, trial % 3 == 2, random).wrong, 0) << what;
				}
				edit.apply(s, random, boxes);
				// Must come after the edit and before the next ask, as this is the call that is
				// given the changed scene and boxes. A lamp that moved or is new may have a null
				// entry here, so none is required.
				kept.match(s, boxes, answers);
				ASSERT_EQ(answers.size(), boxes.size());
				int marches = 0;
				for (size_t k = 0; k < boxes.size(); ++k) {
					const Asked asked = ask(s, answers[k], boxes[k], (start + 3) % 8, false, random);
					EXPECT_EQ(asked.wrong, 0) << what << ", lamp " << k;
					marches += asked.marches;
				}
				// Compares pointers, not text, which works because edit refers to an element of
				// edits. Sparse trials are left out, since pixels skipped in the first pass still
				// have to be marched.
				if (edit.name == edits[0].name && trial % 3 != 2) {
					EXPECT_EQ(marches, 0) << what << ": every answer is kept";
				}
			}
		}
	}
	Relight::use_wide_vectors(true);
}

TEST(RelightLampKept, AnswersAreNotKeptForLampsFarOutOrNotFinite) {
	test_support::clear_lighting_area(0, 0, 40, 30);
	const Relight::Scene& s = Relight::scene();
	// Four lamps that must be refused: a NaN place, an infinite one, one too far up, and one whose
	// box is empty (x0 = x1 = 10). The last is an ordinary lamp, which shows that the refusals
	// come from the values.
	const std::vector<Relight::Lamp_box> boxes = {{NAN, 5, 5, 0, 40, 0, 30},
	                                              {5, INFINITY, 5, 0, 40, 0, 30},
	                                              {5, 5, 1e7f, 0, 40, 0, 30},
	                                              {5, 5, 5, 10, 10, 0, 30},
	                                              {5, 5, 5, 0, 40, 0, 30}};
	Relight::Kept_rays kept;
	std::vector<Relight::Ray_answers*> answers;
	kept.match(s, boxes, answers);
	// The second call matters: after one frame even the ordinary lamp would have null.
	kept.match(s, boxes, answers);
	ASSERT_EQ(answers.size(), boxes.size());
	for (size_t k = 0; k < 4; ++k) {
		EXPECT_EQ(answers[k], nullptr) << k;
	}
	ASSERT_NE(answers[4], nullptr);
	// Outside its box a lamp keeps nothing.
	int blocked = 0;
	// Getting 0xff back means that all eight lanes still need a march. The three calls begin at
	// the exclusive right end, at the exclusive bottom end, and one pixel left of the box.
	EXPECT_EQ(answers[4]->look(40, 3, 0xff, blocked), 0xff);
	EXPECT_EQ(answers[4]->look(3, 30, 0xff, blocked), 0xff);
	EXPECT_EQ(answers[4]->look(-1, 3, 0xff, blocked), 0xff);
}

// The kept frame on the row pool, the fresh one on one thread.
TEST(RelightLampKeptThreads, AFrameAfterAnEditIsTheFrameMadeAfresh) {
	struct Edit {
		const char* name;
		// Besides the scene, an edit may change the hour and the view's x offset, which are passed
		// to the frames made after it.
		std::function<void(Relight::Scene&, float&, int&)> apply;
	};
	const std::vector<Edit> edits = {
	    {"a tower raised among the lamps", [](Relight::Scene&, float&, int&) { test_support::plane_block(70, 40, 4, 4, 119); }},
	    {"the towers lowered",
	     [](Relight::Scene& s, float&, int&) {
		     for (uint8_t& h : s.heights) {
			     h = h > 60 ? 10 : h;
		     }
	     }},
	    {"a pixel of every row",
	     [](Relight::Scene& s, float&, int&) {
		     for (int y = s.y0; y < s.y1; ++y) {
			     // Flipping these bits changes any height, up or down: 0 becomes 40, 40 becomes 0
			     // and 10 becomes 34.
			     s.heights[s.index(80 + (y & 7), y)] ^= 40;
		     }
	     }},
	    {"a lamp moved", [](Relight::Scene&, float&, int&) { Relight::lamps().back().x += 3.5f; }},
	    {"a lamp put first",
	     [](Relight::Scene&, float&, int&) {
		     Relight::lamps().insert(Relight::lamps().begin(), test_support::lamp_at(90, 60, 20, 70, 1));
	     }},
	    {"a lamp taken away", [](Relight::Scene&, float&, int&) { Relight::lamps().erase(Relight::lamps().begin() + 2); }},
	    {"night falls", [](Relight::Scene&, float& hour, int&) { hour = 21.0f; }},
	    {"the view moved", [](Relight::Scene&, float&, int& dx) { dx = 8; }},
	};
	for (const bool wide : {true, false}) {
		Relight::use_wide_vectors(wide);
		for (const bool soft : {false, true}) {
			for (const Edit& edit : edits) {
				const std::string what = std::string(edit.name) + (wide ? "" : ", narrow") + (soft ? ", soft" : "");
				// The area reaches 128 beyond the 160 by 100 view on each side, so the view moved
				// by 8 still lies within it.
				test_support::clear_lighting_area(-128, -128, 160 + 256, 100 + 256);
				test_support::plane_town(31);
				Relight::Scene& s = Relight::scene();
				s.under_roof = false;
				Relight::lamps().clear();
				test_support::scatter_lamps(14, 160, 100, 77);
				// Stands last in the list, so it is the one that the edit moving a lamp picks with
				// back().
				Relight::lamps().push_back(test_support::lamp_at(50, 45, 30, 90, 1));
				// Lamps light the covered half by day too.
				test_support::plane_roof(0, 0, 80, 100);
				Relight_settings set;
				set.enabled = true;
				set.colour = true;
				set.shadows = soft;
				Relight::settings() = set;
				float hour = 12.0f;
				int dx = 0;
				Relight::row_pool().set_single(false);
				// Drops what the previous case kept, so that the two frames below are the first
				// and second for these lamps.
				Relight::forget_kept_light();
				// The lamps keep their answers from the second frame on.
				Relight::compute_light(nullptr, 0, 0, 160, 100, hour);
				Relight::compute_light(nullptr, 0, 0, 160, 100, hour);
				// A copy, because the next compute_light writes the buffer anew. The same goes for
				// the two copies of the kept frame.
				const std::vector<float> before = Relight::lamp_light_buffer();
				edit.apply(s, hour, dx);
				Relight::compute_light(nullptr, dx, 0, 160, 100, hour);
				const std::vector<float> kept_light = Relight::light_buffer();
				const std::vector<float> kept_lamps = Relight::lamp_light_buffer();
				// Without this the second frame could use the same kept answers and would prove
				// nothing about them.
				Relight::forget_kept_light();
				Relight::row_pool().set_single(true);
				Relight::compute_light(nullptr, dx, 0, 160, 100, hour);
				Relight::row_pool().set_single(false);
				// The sizes are asserted first, since memcmp reads as many floats from the fresh
				// buffer as the kept one holds.
				ASSERT_EQ(kept_light.size(), Relight::light_buffer().size()) << what;
				ASSERT_EQ(kept_lamps.size(), Relight::lamp_light_buffer().size()) << what;
				// Compares bits, not values, so even 0.0 against -0.0 would fail.
				EXPECT_EQ(std::memcmp(kept_light.data(), Relight::light_buffer().data(), kept_light.size() * sizeof(float)), 0)
				    << what;
				EXPECT_EQ(std::memcmp(kept_lamps.data(), Relight::lamp_light_buffer().data(), kept_lamps.size() * sizeof(float)),
				          0)
				    << what;
				// An edit without effect would let the comparisons pass even on stale light, so
				// each must visibly change the lamps' buffer.
				EXPECT_NE(before, Relight::lamp_light_buffer()) << what << ": the edit changes the lamps' light";
			}
		}
	}
	// The width is a shared setting, and the loop ends on narrow.
	Relight::use_wide_vectors(true);
}

TEST(RelightLampKept, AFrameOfFewLampsAfterOneOfManyKeepsTheAnswersOfThoseThatStayed) {
	test_support::clear_lighting_area(0, 0, 64, 48);
	test_support::plane_block(20, 20, 4, 4, 90);
	const Relight::Scene& s = Relight::scene();
	std::vector<Relight::Lamp_box> many;
	for (int k = 0; k < 40; ++k) {
		many.push_back(Relight::Lamp_box{static_cast<float>(k), 30, 10, 0, 64, 0, 48});
	}
	Relight::Kept_rays kept;
	std::vector<Relight::Ray_answers*> answers;
	kept.match(s, many, answers);
	kept.match(s, many, answers);
	std::mt19937 random(3);
	for (size_t k = 0; k < many.size(); ++k) {
		// Asks for each pixel of each lamp, so that no answer is lacking when the list shrinks.
		ASSERT_EQ(ask(s, answers[k], many[k], 0, false, random).wrong, 0);
	}
	// Taken in reverse order and from deep in the list, so neither lamp keeps its old index: 30
	// becomes 0 and 3 becomes 1.
	const std::vector<Relight::Lamp_box> few = {many[30], many[3]};
	kept.match(s, few, answers);
	ASSERT_EQ(answers.size(), 2u);
	for (size_t k = 0; k < few.size(); ++k) {
		const Asked asked = ask(s, answers[k], few[k], 5, false, random);
		EXPECT_EQ(asked.wrong, 0) << k;
		// Neither the heights nor these lamps changed, so a single march would mean that answers
		// were lost when the others left.
		EXPECT_EQ(asked.marches, 0) << k;
	}
}

/*
 * Tests the lists of frame records that a shape keeps: how they are sorted and merged, how a
 * lookup falls back from an exact key to wildcards, and how Shape_info edits them. The helpers
 * build lists through merge_record, so lookups meet them in the order that function keeps. Removed
 * records can stay in a list but count as absent. The last test covers which sound an SFX_info
 * picks and its chance roll.
 */
#include "shapes/shapeinf/shape_info.h"

#include <gtest/gtest.h>

namespace {

// Wildcard for a frame, quality or shape. As the largest 16-bit value it sorts behind all real
// ones.
constexpr uint16_t any = 0xFFFF;

Effective_hp_info hp(uint16_t frame, uint16_t quality, int value, uint32_t flags = Base_info::Have_static) {
	Effective_hp_info rec;
	rec.frame = frame;
	rec.quality = quality;
	rec.hps = static_cast<unsigned char>(value);
	rec.info_flags = flags;
	return rec;
}

// Returns -1 for no match, which cannot be mistaken for a value, as those are cut to unsigned
// char.
int lookup(const std::vector<Effective_hp_info>& records, uint16_t frame, uint16_t quality) {
	const Effective_hp_info* rec = find_record(records, frame, quality);
	return rec ? rec->hps : -1;
}

std::vector<Effective_hp_info> merged(std::initializer_list<Effective_hp_info> recs) {
	std::vector<Effective_hp_info> out;
	for (const auto& r : recs) {
		merge_record(out, r);
	}
	return out;
}

}  // namespace

TEST(ShapeinfFrameRecords, TwoKeyFallbackOrder) {
	struct Case {
		const char* what;
		std::vector<Effective_hp_info> records;
		uint16_t frame, quality;
		int expected;
	};
	// The order is exact key, frame with any quality, any frame with quality, then any with any.
	// Asking for (3, 2) with records (3, any) = 10 and (any, 2) = 20 gives 10. A wildcard in the
	// question matches only a wildcard in the record.
	const Case cases[] = {
			{"frame wildcard quality", merged({hp(3, any, 10), hp(any, 2, 20)}), 3, 2, 10},
			{"any frame with quality", merged({hp(3, any, 10), hp(any, 2, 20)}), 4, 2, 20},
			{"nothing fits", merged({hp(3, any, 10), hp(any, 2, 20)}), 4, 5, -1},
			{"only any-any", merged({hp(any, any, 7)}), 9, 9, 7},
			{"only any-any, asking any", merged({hp(any, any, 7)}), any, any, 7},
			{"exact first", merged({hp(3, 2, 1), hp(3, any, 10), hp(any, 2, 20), hp(any, any, 30)}), 3, 2, 1},
			{"any-any last", merged({hp(3, 2, 1), hp(3, any, 10), hp(any, 2, 20), hp(any, any, 30)}), 5, 6, 30},
			{"asking any quality skips (f, q)", merged({hp(3, 2, 1), hp(any, any, 30)}), 3, any, 30},
			{"asking any frame", merged({hp(any, 2, 20), hp(any, any, 30)}), any, 2, 20},
			{"empty", {}, 0, 0, -1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(lookup(c.records, c.frame, c.quality), c.expected);
	}
}

TEST(ShapeinfFrameRecords, RemovedEntriesCountAsAbsent) {
	auto records = merged({hp(3, 2, 1), hp(3, any, 10), hp(any, any, 30)});
	// Indexes follow the sorted order (3, 2), (3, any), (any, any), so each removal uncovers the
	// next fallback.
	records[0].set_removed(true);
	EXPECT_EQ(lookup(records, 3, 2), 10);
	records[1].set_removed(true);
	EXPECT_EQ(lookup(records, 3, 2), 30);
	records[2].set_removed(true);
	EXPECT_EQ(lookup(records, 3, 2), -1);
}

TEST(ShapeinfFrameRecords, MergeKeepsOrderAndFlags) {
	auto records = merged({hp(any, any, 1), hp(5, 1, 2), hp(2, any, 3), hp(2, 0, 4), hp(5, 0, 5)});
	ASSERT_EQ(records.size(), 5u);
	std::vector<std::pair<uint16_t, uint16_t>> keys;
	for (const auto& r : records) {
		keys.push_back(r.key());
	}
	EXPECT_EQ(keys, (std::vector<std::pair<uint16_t, uint16_t>>{{2, 0}, {2, any}, {5, 0}, {5, 1}, {any, any}}));

	// Same key, same value from a patch: unmodified, but from the patch.
	merge_record(records, hp(2, 0, 4, Base_info::From_patch));
	// An equal key replaces the record in place, and the static flag survives although the new
	// record carries only the patch flag.
	EXPECT_EQ(records.size(), 5u);
	EXPECT_TRUE(records[0].from_patch());
	EXPECT_FALSE(records[0].was_modified());
	EXPECT_TRUE(records[0].have_static());
	// A different value marks it modified.
	merge_record(records, hp(2, 0, 9, Base_info::From_patch));
	EXPECT_EQ(records[0].hps, 9);
	EXPECT_TRUE(records[0].was_modified());
	// Removal bit comes with the new record and goes with the next.
	merge_record(records, hp(2, 0, 9, Base_info::From_patch | Base_info::Removed));
	EXPECT_TRUE(records[0].is_removed());
	merge_record(records, hp(2, 0, 9, Base_info::From_patch));
	EXPECT_FALSE(records[0].is_removed());
}

TEST(ShapeinfFrameRecords, StaticEntryAppliedOverItsWithdrawal) {
	auto records = merged({hp(1, 1, 4)});
	records[0].set_removed(true);
	records[0].set_modified(true);
	// The new record has no flags and the same value, so merging clears the modified and removed
	// marks while keeping the old static flag.
	merge_record(records, hp(1, 1, 4, 0));
	EXPECT_FALSE(records[0].was_modified());
	EXPECT_FALSE(records[0].is_removed());
	EXPECT_TRUE(records[0].have_static());
}

TEST(ShapeinfFrameRecords, EditingOperations) {
	Shape_info info;
	EXPECT_FALSE(info.has_hpinf());
	info.add_hpinf(hp(1, 1, 4));                     // static
	info.add_hpinf(hp(2, 2, 5, Base_info::From_patch));  // patch only
	EXPECT_TRUE(info.has_hpinf());
	EXPECT_EQ(info.get_effective_hps(2, 2), 5);
	// Marks both records removed but keeps them, so the lookup below finds nothing and returns 0.
	info.set_hpinf(true);
	EXPECT_EQ(info.get_hpinf().size(), 2u);
	EXPECT_EQ(info.get_effective_hps(1, 1), 0);
	info.clean_hpinf();
	ASSERT_EQ(info.get_hpinf().size(), 1u);  // the static one stays, removed
	EXPECT_EQ(info.get_hpinf()[0].frame, 1);
	info.add_hpinf(hp(3, 3, 5, Base_info::From_patch));
	info.set_hpinf(false);
	EXPECT_EQ(info.get_hpinf().size(), 1u);
	info.clear_hpinf();
	EXPECT_FALSE(info.has_hpinf());
}

TEST(ShapeinfFrameRecords, FrameFlagsAndNames) {
	Shape_info info;
	Frame_flags_info flags;
	flags.frame = 2;
	flags.quality = any;
	flags.frame_flags = 0x1000;
	info.add_frflagsinf(flags);
	// Quality 17 matches through the wildcard; with no match the getter returns 0.
	EXPECT_EQ(info.get_frame_flags(2, 17), 0x1000u);
	EXPECT_EQ(info.get_frame_flags(3, 17), 0u);
	Frame_name_info name;
	name.frame = any;
	name.quality = 4;
	name.msgid = 12;
	info.add_nameinf(name);
	ASSERT_NE(info.get_frame_name(9, 4), nullptr);
	EXPECT_EQ(info.get_frame_name(9, 4)->msgid, 12);
	EXPECT_EQ(info.get_frame_name(9, 5), nullptr);
}

TEST(ShapeinfFrameRecords, SingleKeyLookup) {
	std::vector<Content_rules> rules;
	auto rule = [](uint16_t shape, unsigned char accept) {
		Content_rules r;
		r.shape = shape;
		r.accept = accept;
		return r;
	};
	merge_record(rules, rule(any, 0));
	merge_record(rules, rule(12, 1));
	EXPECT_EQ(find_single_record(rules, 12)->accept, 1);
	EXPECT_EQ(find_single_record(rules, 13)->accept, 0);
	// Index 0 is shape 12 although it was merged second, because the wildcard sorts last.
	rules[0].set_removed(true);
	EXPECT_EQ(find_single_record(rules, 12)->accept, 0);
	rules[1].set_removed(true);
	EXPECT_EQ(find_single_record(rules, 12), nullptr);
}

TEST(ShapeinfSfx, PickSoundAndChance) {
	SFX_info s;
	s.sfx = 40;
	s.range = 3;
	// This variable holds the previous offset and is updated by each call. From 2 with a range of
	// 3 the next is 0, hence sound 40.
	int last = 2;
	EXPECT_EQ(s.pick_sound(last), 40);
	EXPECT_EQ(last, 0);
	EXPECT_EQ(s.pick_sound(last), 41);
	EXPECT_EQ(s.pick_sound(last), 42);
	EXPECT_EQ(s.pick_sound(last), 40);
	last = -7;  // an index from elsewhere still lands inside the range
	const int picked = s.pick_sound(last);
	EXPECT_GE(picked, 40);
	EXPECT_LE(picked, 42);
	s.random = true;
	for (int i = 0; i < 50; ++i) {
		const int r = s.pick_sound(last);
		EXPECT_GE(r, 40);
		EXPECT_LE(r, 42);
	}
	s.range = 1;
	EXPECT_EQ(s.pick_sound(last), 40);
	// The chance works as a percentage: 100 succeeds on every roll, 0 on none.
	s.chance = 100;
	EXPECT_TRUE(s.roll_chance());
	s.chance = 0;
	EXPECT_FALSE(s.roll_chance());
}

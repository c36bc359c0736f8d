// Named values: one pool of names for every actor, the serialised list with
// its damaged records, and the schedule-list edits by period.
#include "actors/named_attributes.h"
#include "actors/npc_actor.h"
#include "support/actor_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using test_support::Actor_world;

namespace {

using Bytes = std::vector<unsigned char>;
using Pairs = std::vector<std::pair<std::string, int>>;

// name, NUL, the value as two little-endian bytes.
Bytes record(const std::string& name, unsigned value) {
	Bytes out(name.begin(), name.end());
	out.push_back(0);
	out.push_back(static_cast<unsigned char>(value & 0xff));
	out.push_back(static_cast<unsigned char>((value >> 8) & 0xff));
	return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

std::map<std::string, int> listed(const Actor& actor) {
	Pairs list{{"stale", 1}};
	actor.list_named_attributes(list);
	return {list.begin(), list.end()};
}

TEST(NamedAttributes, TwoActorsShareOnePooledName) {
	Actor_world rules;
	auto a = rules.npc(300, 300);
	auto b = rules.npc(301, 300);
	a->set_named_attribute("shared_name_of_two", 7);
	const std::string* pooled = pool_attribute_name("shared_name_of_two");
	b->set_named_attribute("shared_name_of_two", -3);
	EXPECT_EQ(pool_attribute_name("shared_name_of_two"), pooled);
	EXPECT_EQ(attribute_name_pool().count("shared_name_of_two"), 1u);
	EXPECT_EQ(a->named_attribute("shared_name_of_two"), 7);
	EXPECT_EQ(b->named_attribute("shared_name_of_two"), -3);
	// A second set replaces the value; the pool keeps the name after the
	// actors are gone.
	a->set_named_attribute("shared_name_of_two", 9);
	EXPECT_EQ(a->named_attribute("shared_name_of_two"), 9);
	a.reset();
	b.reset();
	EXPECT_EQ(attribute_name_pool().count("shared_name_of_two"), 1u);
}

TEST(NamedAttributes, SerialisedListsAndTheirDamagedRecords) {
	struct Case {
		const char* name;
		Bytes payload;
		std::map<std::string, int> values;
	};
	const Bytes two = record("gold_owed", 300) + record("mood", 2);
	const std::vector<Case> cases{
	    {"two records", two, {{"gold_owed", 300}, {"mood", 2}}},
	    {"read unsigned", record("grudge", 0xfffb), {{"grudge", 65531}}},
	    {"no terminator", record("kept", 1) + Bytes{'c', 'u', 't'}, {{"kept", 1}}},
	    {"one value byte missing", record("kept", 1) + Bytes{'x', 0, 5}, {{"kept", 1}}},
	    {"no value bytes", record("kept", 1) + Bytes{'x', 0}, {{"kept", 1}}},
	    {"an empty name", record("", 4), {{"", 4}}},
	    {"empty", {}, {}},
	    {"the same name twice: the last wins", record("mood", 1) + record("mood", 3), {{"mood", 3}}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Actor_world rules;
		auto npc = rules.npc(300, 300);
		npc->load_named_values(c.payload.data(), static_cast<int>(c.payload.size()));
		EXPECT_EQ(listed(*npc), c.values);
	}
}

TEST(NamedAttributes, ANegativeValueComesBackUnsigned) {
	Actor_world rules;
	auto npc = rules.npc(300, 300);
	npc->set_named_attribute("debt", -5);
	npc->set_named_attribute("fame", 12);
	Pairs list;
	npc->list_named_attributes(list);
	// Serialised as the NPC files write it: 16 bits of each value.
	Bytes payload;
	for (const auto& [name, value] : list) {
		payload = payload + record(name, static_cast<unsigned>(value) & 0xffff);
	}
	auto back = rules.npc(301, 300);
	back->load_named_values(payload.data(), static_cast<int>(payload.size()));
	EXPECT_EQ(back->named_attribute("debt"), 65531);
	EXPECT_EQ(back->named_attribute("fame"), 12);
	// No map at all lists nothing.
	auto plain = rules.npc(302, 300);
	EXPECT_TRUE(listed(*plain).empty());
}

TEST(ScheduleEdits, APeriodWithoutAnEntryGetsOne) {
	Actor_world rules;
	auto npc = rules.npc(300, 300);
	Schedule_entry read;
	read.time = 2;
	read.type = 5;
	read.file_byte = 9;
	read.x = 100;
	read.y = 200;
	read.z = 1;
	std::vector<Schedule_entry> list{read};
	npc->set_schedule_list(list);

	npc->set_schedule_type_at(2, 7);
	npc->set_schedule_type_at(4, 14);
	npc->set_schedule_place_at(6, Tile_pos(30, 40, 2));
	npc->set_schedule_place_at(6, Tile_pos(31, 41, 3));
	npc->set_schedule_place_at(2, Tile_pos(50, 60, 0));
	const std::vector<Schedule_entry>& entries = *npc->schedule_list();
	ASSERT_EQ(entries.size(), 3u);
	// The edited entry keeps what was not edited.
	EXPECT_EQ(entries[0].type, 7);
	EXPECT_EQ(entries[0].file_byte, 9);
	EXPECT_EQ(entries[0].x, 50);
	EXPECT_EQ(entries[0].y, 60);
	// A new type at the origin; a new place of type 0, moved by the second call.
	EXPECT_EQ(entries[1].time, 4);
	EXPECT_EQ(entries[1].type, 14);
	EXPECT_EQ(entries[1].file_byte, Schedule_entry::made_at_run_time);
	EXPECT_EQ(entries[1].x, 0);
	EXPECT_EQ(entries[1].y, 0);
	EXPECT_EQ(entries[2].time, 6);
	EXPECT_EQ(entries[2].type, 0);
	EXPECT_EQ(entries[2].file_byte, Schedule_entry::made_at_run_time);
	EXPECT_EQ(entries[2].x, 31);
	EXPECT_EQ(entries[2].y, 41);
	EXPECT_EQ(entries[2].z, 3);
	// The Avatar and plain actors have no list to edit.
	auto avatar = rules.make_avatar();
	avatar->set_schedule_type_at(1, 5);
	EXPECT_EQ(avatar->schedule_list(), nullptr);
}

} // namespace

/*
 * Loads and saves the NPCs, the monsters and the NPCs' schedules, and can give one NPC its
 * schedule back from the static data. Loading builds the actor table first and hands out schedules
 * by NPC number afterwards, so that order must stay. Saving writes each file through a source that
 * replaces the old one only on commit. The functions taking a data source do the format work,
 * while the others choose the files and handle missing ones. Counts and lengths from a file are
 * checked against the bytes left before memory is sized by them.
 */
#include "game/npc_files.h"

#include "actors/main_actor.h"
#include "actors/monster_actor.h"
#include "actors/npc_actor.h"
#include "actors/npc_record.h"
#include "actors/schedule_entry.h"
#include "actors/script_schedule_names.h"
#include "files/commit_file.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gamemgr/new_avatar.h"
#include "shapes/miscinf.h"
#include "world/world_map.h"

#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr const char* npc_file = "<GAMEDAT>/npc.dat";
constexpr const char* monster_file = "<GAMEDAT>/monsnpcs.dat";
constexpr const char* schedule_file = "<GAMEDAT>/schedule.dat";
constexpr const char* static_schedule_file = "<STATIC>/schedule.dat";
// A monster record's shape must have more frames than this to be an actor.
constexpr int least_actor_frames = 16;
// Both markers are negative, so they cannot be confused with the old format, whose first word is
// the NPC count itself.
constexpr int header_full = -1;
constexpr int header_with_names = -2;

// The writer's own source over a file: written beside it and renamed over
// it once whole; an open failure names the real path.
std::unique_ptr<OCommitFileDataSource> open_for_writing(const char* name) {
	try {
		return std::make_unique<OCommitFileDataSource>(name);
	} catch (const file_open_exception&) {
		LNTF_THROW(file_open_exception, Path_aliases::expand_path(name));
	}
}

void commit(OCommitFileDataSource& out, const char* name) {
	// Flushed before the check, so that an error in writing buffered bytes is seen while the old
	// file is still in place.
	out.flush();
	if (!out.good()) {
		LNTF_THROW(file_write_exception, name);
	}
	out.commit();
}

// The names section: checked before the list that the game keeps changes.
std::vector<std::string> read_schedule_names(IDataSource& in, int count) {
	std::vector<std::string> names;
	// With no names there is no length word either, just as write_schedules_to leaves it out.
	if (count <= 0) {
		return names;
	}
	// The section needs 2 bytes for its total length and at least 2 for each name: three names
	// take 8 bytes or more. This also bounds the reserve below.
	if (in.remaining() < 2 + 2 * static_cast<uint64_t>(count)) {
		LNTF_THROW(file_read_exception, "schedule names (more names than bytes)");
	}
	// The total length is passed over, since each name carries its own; revert_npc_schedule_from
	// uses it to skip the section.
	in.read_u16();
	names.reserve(static_cast<size_t>(count));
	for (int i = 0; i < count; ++i) {
		const uint32_t len = in.read_u16();
		if (in.has_failed() || len > in.remaining()) {
			LNTF_THROW(file_read_exception, "schedule names (a name runs past the end)");
		}
		std::string name;
		in.read_string(name, len);
		names.push_back(std::move(name));
	}
	return names;
}

void check_entries_fit(IDataSource& in, const Schedule_header& header) {
	if (header.count < 2) {
		return;
	}
	// The offsets are running totals in rising order, so last minus first is the number of
	// entries: 0, 3, 3, 7 promise seven.
	const uint64_t entries =
	    static_cast<uint64_t>(header.offsets.back()) - static_cast<uint64_t>(header.offsets.front());
	if (entries * static_cast<uint64_t>(header.entry_size) > in.remaining()) {
		LNTF_THROW(file_read_exception, "schedules (offsets beyond the entries there)");
	}
}
} // namespace

Schedule_header read_schedule_header(IDataSource& in) {
	Schedule_header header;
	const int32_t first = static_cast<int32_t>(in.read_u32());
	if (first == header_full || first == header_with_names) {
		header.entry_size = Schedule_entry::new_size;
		header.count = static_cast<int32_t>(in.read_u32());
		if (first == header_with_names) {
			header.names = static_cast<int>(in.read_u16());
		}
	} else {
		header.entry_size = Schedule_entry::old_size;
		header.count = first;
	}
	// Two bytes of offset per NPC must be there before the table is sized. An unknown negative
	// first word, such as -3, ends up as the count and is refused here.
	if (in.has_failed() || header.count < 0 || static_cast<uint64_t>(header.count) * 2 > in.remaining()) {
		LNTF_THROW(file_read_exception, "schedules (" + std::to_string(header.count) + " NPCs)");
	}
	header.offsets.resize(static_cast<size_t>(header.count));
	for (int& offset : header.offsets) {
		// Offsets are signed 16-bit values, which is why write_schedules_to accepts no more than
		// 32767 entries in all.
		offset = static_cast<int16_t>(in.read_u16());
	}
	// A list's length is the difference of two neighbours, so an offset that goes back would give
	// a negative one.
	for (size_t i = 1; i < header.offsets.size(); ++i) {
		if (header.offsets[i] < header.offsets[i - 1]) {
			LNTF_THROW(file_read_exception, "schedules (offset " + std::to_string(i) + " goes backwards)");
		}
	}
	return header;
}

// The source must already stand at this NPC's first entry. With offsets 0, 3, 3, 7, NPC 1 has
// three entries, NPC 2 none and NPC 3 four; number 0 has no list.
void read_npc_schedule_entries(IDataSource& in, int npc, Actor* actor, int entry_size, const std::vector<int>& offsets) {
	if (npc < 1 || static_cast<size_t>(npc) >= offsets.size()) {
		return;
	}
	const int count = offsets[static_cast<size_t>(npc)] - offsets[static_cast<size_t>(npc) - 1];
	if (count < 0 || static_cast<uint64_t>(count) * static_cast<uint64_t>(entry_size) > in.remaining()) {
		LNTF_THROW(file_read_exception, "schedules of NPC " + std::to_string(npc));
	}
	std::vector<Schedule_entry> list(static_cast<size_t>(count));
	for (Schedule_entry& entry : list) {
		if (entry_size == Schedule_entry::old_size) {
			entry.read_old(in);
		} else {
			entry.read_new(in);
		}
	}
	// The entries are read even without an actor, so that the source moves on to the next NPC's
	// list.
	if (actor != nullptr) {
		actor->set_schedule_list(list);
	}
}

void Game_window::read_npcs() {
	IFileDataSource npc_data(npc_file);
	std::unique_ptr<IFileDataSource> monster_data = std::make_unique<IFileDataSource>(monster_file);
	const bool monsters_there = monster_data->good();
	// A null source tells read_npcs_from that the file is not there; it decides which of the two
	// may be missing.
	read_npcs_from(npc_data.good() ? &npc_data : nullptr, monsters_there ? monster_data.get() : nullptr);
	read_schedules();
	if (main_actor != nullptr) {
		const Tile_pos pos = main_actor->get_tile_pos();
		center_view_on(pos.x, pos.y, pos.z);
	}
}

void Game_window::read_npcs_from(IDataSource* npc_data, IDataSource* monster_data) {
	// Drops all actors of an earlier game but slot 0, which is replaced next. The table owns the
	// avatar, and main_actor and camera_actor only point to it.
	npcs.resize(1);
	auto avatar = std::make_shared<Main_actor>("", 0, -1, -1);
	npcs[0] = avatar;
	main_actor = avatar.get();
	camera_actor = avatar.get();
	int count = 1;
	bool in_use_ignored = false;
	if (npc_data == nullptr) {
		if (!game_is_editing) {
			LNTF_THROW(file_read_exception, npc_file);
		}
		// Only an editing session may start without the file: it gets a single avatar, and as
		// count stays 1, the NPC loop below never touches the null source.
		num_npcs1 = 1;
		if (get_new_avatar_name() != nullptr) {
			avatar->assign_name(get_new_avatar_name());
		}
		avatar->set_npc_num(0);
		avatar->set_shape(Misc_shape_tables::default_avatar_shape());
		avatar->move(1536, 1536, 0, map != nullptr ? map->get_num() : 0);
	} else {
		const uint32_t first_group = npc_data->read_u16();
		const uint32_t further = npc_data->read_u16();
		count = static_cast<int>(first_group + further);
		// Every record takes its fixed part at least: a count the file
		// cannot hold is refused before the table grows for it.
		if (npc_data->has_failed() || count < 1 ||
		    static_cast<uint64_t>(count) * Npc_record::fixed_size > npc_data->remaining()) {
			LNTF_THROW(file_read_exception, npc_file);
		}
		num_npcs1 = static_cast<int>(first_group);
		try {
			avatar->read_npc_record(*npc_data, 0, false, in_use_ignored);
		} catch (const file_read_exception&) {
			LNTF_THROW(file_read_exception, npc_file);
		}
	}
	npcs.resize(static_cast<size_t>(count));
	bodies.resize(static_cast<size_t>(count), nullptr);
	{
		const Tile_pos pos = avatar->get_tile_pos();
		center_view_on(pos.x, pos.y, pos.z);
	}
	// Numbers below num_npcs1 belong to the first group, which the record reader is told.
	for (int i = 1; i < count; ++i) {
		auto npc = std::make_shared<Npc_actor>("", 0, -1, -1);
		npcs[static_cast<size_t>(i)] = npc;
		try {
			npc->read_npc_record(*npc_data, i, i < num_npcs1, in_use_ignored);
		} catch (const file_read_exception&) {
			LNTF_THROW(file_read_exception, npc_file);
		}
		// An unused NPC is taken out of the world but keeps its slot, so the numbers of those
		// after it do not shift.
		if (npc->is_unused()) {
			Game_object_shared keep;
			npc->remove_self(&keep);
			npc->change_schedule(Actor::wait_schedule);
		} else {
			npc->resume_schedule();
		}
		loading_animation_step();
	}
	main_actor->refresh_avatar_shape();

	if (monster_data == nullptr) {
		Monster_actor::clear_monster_list();
		return;
	}
	uint32_t left = monster_data->read_u16();
	// Steps one byte on and back to learn whether anything follows the count; if not, there are no
	// monsters to read.
	monster_data->skip(1);
	const bool more = monster_data->good();
	monster_data->skip(-1);
	if (!more) {
		return;
	}
	while (left != 0) {
		// Looks ahead into the record: 2 bytes are passed over and the shape word read, then 4
		// bytes back return to its start for read_npc_record. The failure state is taken before
		// stepping back.
		monster_data->skip(2);
		const uint32_t shape_frame = monster_data->read_u16();
		const bool read_ok = !monster_data->has_failed();
		monster_data->skip(-4);
		// The low ten bits are the shape number: 0x1203 gives 0x203, or 515.
		const int shapenum = static_cast<int>(shape_frame & 0x3ff);
		// A shape with fewer than 16 frames ends the reading, since the start of the next record
		// is not known without reading this one.
		if (!read_ok || ShapeID(shapenum, 0).count_frames() < least_actor_frames) {
			break;
		}
		--left;
		std::shared_ptr<Monster_actor> monster = Monster_actor::make_monster(shapenum);
		try {
			monster->read_npc_record(*monster_data, -1, false, in_use_ignored);
		} catch (const file_read_exception&) {
			// A short monster file keeps the monsters before the cut.
			break;
		}
		// Its own position becomes the next schedule location before the schedule is resumed.
		monster->set_next_schedule_loc(monster->get_tile_pos());
		monster->resume_schedule();
		loading_animation_step();
	}
}

void Game_window::write_npcs() {
	{
		auto out = open_for_writing(npc_file);
		write_npc_file(*out);
		commit(*out, npc_file);
	}
	write_schedules();
	auto out = open_for_writing(monster_file);
	write_monster_file(*out);
	commit(*out, monster_file);
}

void Game_window::write_npc_file(ODataSource& out) {
	const size_t total = npcs.size();
	// Held between 0 and the table's size: a num_npcs1 of 300 with 250 NPCs writes groups of 250
	// and 0, so the two counts always add up to the records that follow.
	const size_t first_group = std::min(static_cast<size_t>(std::max(num_npcs1, 0)), total);
	if (first_group > std::numeric_limits<uint16_t>::max() || total - first_group > std::numeric_limits<uint16_t>::max()) {
		LNTF_THROW(file_write_exception, npc_file);
	}
	out.write_u16(static_cast<uint32_t>(first_group));
	out.write_u16(static_cast<uint32_t>(total - first_group));
	std::cout << "NPC write " << std::endl;
	try {
		for (size_t i = 0; i < total; ++i) {
			if (Actor* npc = npcs[i].get()) {
				npc->write_npc_record(out);
			} else {
				// The count promises a record for every number.
				auto blank = std::make_shared<Npc_actor>("", 0, static_cast<int>(i), -1);
				// Marked unused, so that loading takes it out of the world again and only the
				// number stays filled.
				blank->set_unused(true);
				blank->write_npc_record(out);
			}
		}
	} catch (const file_write_exception&) {
		LNTF_THROW(file_write_exception, npc_file);
	}
}

void Game_window::write_monster_file(ODataSource& out) {
	const uint64_t start = out.get_pos();
	// A placeholder: how many monsters are written is known only after the dead ones are passed
	// over. The count is put here at the end, and the position then returns behind the last
	// record.
	out.write_u16(0);
	uint32_t count = 0;
	try {
		// Oldest first: read back, each joins the list at its head, and the
		// list (and so the next save) keeps its order.
		std::vector<Monster_actor*> live;
		for (Monster_actor* monster = Monster_actor::first_live_monster(); monster != nullptr;
		     monster = monster->next_live_monster()) {
			live.push_back(monster);
		}
		for (auto it = live.rbegin(); it != live.rend(); ++it) {
			Monster_actor* monster = *it;
			if (monster->get_flag(Ireg_game_object::dead)) {
				continue;
			}
			// Tested before the record is written, as a 65536th monster would turn the 16-bit
			// count into 0.
			if (count == std::numeric_limits<uint16_t>::max()) {
				LNTF_THROW(file_write_exception, monster_file);
			}
			monster->write_npc_record(out);
			++count;
		}
	} catch (const file_write_exception&) {
		LNTF_THROW(file_write_exception, monster_file);
	}
	const uint64_t end = out.get_pos();
	out.seek(start);
	out.write_u16(count);
	out.seek(end);
}

void Game_window::write_schedules() {
	auto out = open_for_writing(schedule_file);
	write_schedules_to(*out);
	commit(*out, schedule_file);
}

void Game_window::write_schedules_to(ODataSource& out) {
	const std::vector<std::string>& names = script_schedule_names();
	const size_t n = npcs.size();
	// An empty slot and an actor without a list both answer null and count as zero entries.
	const auto list_of = [this](size_t i) -> const std::vector<Schedule_entry>* {
		const Actor* npc = npcs[i].get();
		return npc != nullptr ? npc->schedule_list() : nullptr;
	};
	// Everything the 16-bit fields must hold is checked before a byte goes
	// out: a sum or a length that wrapped would read back as other lists.
	uint64_t sum = 0;
	for (size_t i = 1; i < n; ++i) {
		if (const auto* list = list_of(i)) {
			sum += list->size();
		}
	}
	uint64_t names_length = 0;
	bool name_too_long = false;
	for (const std::string& name : names) {
		// Each name takes its own 2-byte length as well: names of 2 and 3 characters make 4 + 5 =
		// 9.
		names_length += 2 + name.size();
		name_too_long = name_too_long || name.size() > std::numeric_limits<uint16_t>::max();
	}
	if (sum > static_cast<uint64_t>(std::numeric_limits<int16_t>::max()) || name_too_long ||
	    names_length > std::numeric_limits<uint16_t>::max() || names.size() > std::numeric_limits<uint16_t>::max() ||
	    n > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
		LNTF_THROW(file_write_exception, schedule_file);
	}
	out.write_u32(static_cast<uint32_t>(header_with_names));
	out.write_u32(static_cast<uint32_t>(n));
	out.write_u16(static_cast<uint32_t>(names.size()));
	// The first offset, for NPC 0; it is the base from which NPC 1's length is taken.
	out.write_u16(0);
	uint32_t running = 0;
	// An NPC without a list repeats the total before it: lists of 3, 0 and 4 entries give 3, 3, 7.
	for (size_t i = 1; i < n; ++i) {
		if (const auto* list = list_of(i)) {
			running += static_cast<uint32_t>(list->size());
		}
		out.write_u16(running);
	}
	if (!names.empty()) {
		out.write_u16(static_cast<uint32_t>(names_length));
		for (const std::string& name : names) {
			out.write_u16(static_cast<uint32_t>(name.size()));
			out.write_string(name);
		}
	}
	// The lists follow in number order without separators, so only the offsets tell where each one
	// begins.
	for (size_t i = 1; i < n; ++i) {
		if (const auto* list = list_of(i)) {
			for (const Schedule_entry& entry : *list) {
				entry.write_new(out);
			}
		}
	}
}

void Game_window::read_schedules() {
	IFileDataSource in(schedule_file);
	// The running game's own schedules come first; the static ones serve when that file cannot be
	// opened.
	if (in.good()) {
		read_schedules_from(in);
		return;
	}
	IFileDataSource fallback(static_schedule_file);
	if (fallback.good()) {
		read_schedules_from(fallback);
		return;
	}
	if (!game_is_editing) {
		LNTF_THROW(file_open_exception, Path_aliases::expand_path(static_schedule_file));
	}
}

void Game_window::read_schedules_from(IDataSource& in) {
	const Schedule_header header = read_schedule_header(in);
	std::vector<std::string> names = read_schedule_names(in, header.names);
	check_entries_fit(in, header);
	// Replaced only once the names and the size of the entries have passed their checks, so a file
	// refused there leaves the old names in force.
	script_schedule_names() = std::move(names);
	for (int i = 1; i < header.count; ++i) {
		read_npc_schedule_entries(in, i, npc_by_number(i), header.entry_size, header.offsets);
		loading_animation_step();
	}
	std::cout.flush();
}

void Game_window::revert_npc_schedule(Actor* npc) {
	// Number 0 and actors without a number have no list in the file.
	if (npc == nullptr || npc->get_npc_num() <= 0) {
		return;
	}
	IFileDataSource in(static_schedule_file);
	if (!in.good()) {
		LNTF_THROW(file_read_exception, static_schedule_file);
	}
	revert_npc_schedule_from(in, npc);
}

void Game_window::revert_npc_schedule_from(IDataSource& in, Actor* npc) {
	const int num = npc != nullptr ? npc->get_npc_num() : 0;
	if (num <= 0) {
		return;
	}
	const Schedule_header header = read_schedule_header(in);
	// A number the file does not cover keeps its list.
	if (num >= header.count) {
		return;
	}
	// The names are skipped by their total length, so a revert leaves the script schedule names as
	// they are.
	if (header.names > 0) {
		const uint32_t length = in.read_u16();
		if (in.has_failed() || length > in.remaining()) {
			LNTF_THROW(file_read_exception, static_schedule_file);
		}
		in.skip(length);
	}
	// The offset before this NPC's own counts the entries of all lower numbers. With 0, 3, 3, 7
	// and NPC 3, three entries are skipped and four read.
	const uint64_t before = static_cast<uint64_t>(header.offsets[static_cast<size_t>(num) - 1]) *
	                        static_cast<uint64_t>(header.entry_size);
	// A negative offset would become a huge number in the unsigned product, so its sign is tested
	// as well before the skip.
	if (header.offsets[static_cast<size_t>(num) - 1] < 0 || before > in.remaining()) {
		LNTF_THROW(file_read_exception, static_schedule_file);
	}
	in.skip(static_cast<int64_t>(before));
	read_npc_schedule_entries(in, num, npc, header.entry_size, header.offsets);
}

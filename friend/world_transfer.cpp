#include "friend/world_transfer.h"

#include "app/friend_duties.h"
#include "app/friend_relays.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/flex.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "files/zip_reader.h"
#include "friend/coop_interface.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/notices.h"
#include "friend/player_orders.h"
#include "friend/replication.h"
#include "game/gamewin.h"
#include "game/savegame.h"
#include "gamemgr/game.h"
#include "gamemgr/game_identity.h"
#include "shapes/message_table.h"

#include <algorithm>
#include <iostream>
#include <istream>
#include <memory>
#include <ostream>

#include <unzip.h>

namespace {
constexpr int new_world_notice = 5905;

// The whole file, false when it cannot be opened or reading fails before
// its end.
bool read_world_file(std::vector<uint8_t>& bytes) {
	std::unique_ptr<std::istream> in;
	try {
		open_istream(in, world_transfer::file_name);
	} catch (const file_exception&) {
		return false;
	}
	bytes.assign(std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>());
	return !in->bad();
}

bool write_world_file(const std::vector<uint8_t>& bytes) {
	std::unique_ptr<std::ostream> out;
	try {
		open_ostream(out, world_transfer::file_name);
	} catch (const file_exception&) {
		return false;
	}
	out->write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	out->flush();
	return out->good();
}

void remove_world_file() {
	if (file_exists(world_transfer::file_name)) {
		remove_file(world_transfer::file_name);
	}
}
} // namespace

namespace world_transfer {

void send_world(int player) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	if (guest_holds_world()) {
		replicate_chunks(true);
		replicate_inventories(true);
	}
	// A save that cannot be written costs the guests this world, not the
	// host its game.
	try {
		gwin->write_gamedat(true);
		gwin->save_gamedat(file_name, save_title);
	} catch (const file_exception& e) {
		std::cerr << "Friend Mode: could not save the world (" << e.what() << ")" << std::endl;
	}
	std::vector<uint8_t> bytes;
	if (!read_world_file(bytes)) {
		std::cerr << "Friend Mode: could not read " << file_name << std::endl;
	} else if (!friend_session().send_blob(world_kind, bytes, player)) {
		std::cerr << "Friend Mode: the world (" << bytes.size() << " bytes) is too large to send" << std::endl;
	} else {
		std::cout << "Friend Mode: sent world (" << bytes.size() << " bytes)" << std::endl;
		set_guest_holds_world(true);
		clear_replication_hashes();
		replicate_chunks(false);
		replicate_inventories(false);
		relay_player_states(true);
		send_music_state();
		send_actor_table_diff(true);
		send_host_ready_state(true);
	}
	remove_world_file();
}

bool unpacked_save_size(const std::string& path, uint64_t& total) {
	total = 0;
	std::unique_ptr<IDataSource> source = open_save_source(path);
	if (!source) {
		return false;
	}
	// A Flex save holds its files as they are, nested map archives too.
	if (Flex::is_flex(*source)) {
		total = source->get_size();
		return true;
	}
	source->seek(0);
	Zip_reader reader(*source);
	if (!reader.is_open()) {
		return false;
	}
	unzFile zip = reader.handle();
	int status = unzGoToFirstFile(zip);
	for (; status == UNZ_OK; status = unzGoToNextFile(zip)) {
		unz_file_info64 info{};
		if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
			return false;
		}
		// Each size is below 2^64 and the sum stops growing past the limit.
		total += std::min<uint64_t>(info.uncompressed_size, unpacked_limit + 1);
		if (total > unpacked_limit) {
			return true;
		}
	}
	return status == UNZ_END_OF_LIST_OF_FILE;
}

// The save reader ends the program on a damaged save it was told to trust,
// and asks the player about a save of another game: neither may follow from
// what a host sends. Whatever is refused here has changed nothing yet, and
// whatever the restore refuses it throws away before the game state.
bool restore_host_world(const std::string& path, std::string& reason) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		reason = "no game runs";
		return false;
	}
	uint64_t total = 0;
	if (!unpacked_save_size(path, total)) {
		reason = "it is no saved game";
		return false;
	}
	if (total > unpacked_limit) {
		reason = "it unpacks to more than 256 MiB";
		return false;
	}
	const std::string identity = read_game_identity(path, game_config_name);
	if (identity.empty() || (identity.front() != '*' &&
	                         identity != read_game_identity("<STATIC>/initgame.dat", game_config_name))) {
		reason = "it is a world of another game";
		return false;
	}
	try {
		if (!gwin->restore_gamedat(path)) {
			reason = "the saved game was refused";
			return false;
		}
	} catch (const file_exception& e) {
		reason = e.what();
		return false;
	}
	return true;
}

} // namespace world_transfer

void load_host_world(const std::vector<uint8_t>& bytes) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	gwin->set_usecode_hold(false);
	gwin->control_avatar_again();
	Friend_guest_state& guest = friend_guest_state();
	guest.assigned_companion = -1;
	if (coop_flags().party_hold) {
		coop_flags().party_hold = false;
		gwin->set_all_dirty();
	}
	if (!write_world_file(bytes)) {
		std::cerr << "Friend Mode: could not store the host's world" << std::endl;
		remove_world_file();
		return;
	}
	std::string reason;
	const bool restored = world_transfer::restore_host_world(world_transfer::file_name, reason);
	remove_world_file();
	if (!restored) {
		std::cerr << "Friend Mode: the host's world could not be restored (" << reason << ")" << std::endl;
		friend_session().end_link(Link_end::lost);
		return;
	}
	gwin->reload_after_restore();
	friend_relay_state().tracked_creature_positions.clear();
	std::cout << "Friend Mode: loaded the host's new world (" << bytes.size() << " bytes)" << std::endl;
	guest.predicted_steps.clear();
	guest.last_x = guest.last_y = guest.last_lift = -1;
	show_friend_notice(Message_table::message_text(new_world_notice));
}

std::string coop_gamedat_path() {
	return Path_aliases::expand_path("<GAMEDAT>") + ".coop";
}

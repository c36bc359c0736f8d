// The world sent at join on the development game: the host's saved game
// goes out as one blob and becomes the replication's reference, a guest
// restores it in place of its own state, and a world that cannot be
// restored is refused with a line while the guest plays on as it was.
#include "friend/world_transfer.h"

#include "app/run_program.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/replication.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "support/captured_output.h"
#include "support/friend_wire.h"
#include "support/save_fixtures.h"
#include "support/synthetic_game.h"
#include "support/zip_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace ts = test_support;
namespace ws = test_support::world_shape;
using Bytes = std::vector<uint8_t>;

namespace {
constexpr int guest_player = 1;

class World_transfer : public testing::Test {
protected:
	void SetUp() override {
		game = std::make_unique<ts::Synthetic_game>(DEV_GAME);
		game->start();
		host_session();
	}
	void TearDown() override {
		links.clear();
		friend_session().reset();
		clear_replication_hashes();
		set_guest_holds_world(false);
		game.reset();
	}

	// A host with two guests, players 1 and 2, each on a link of its own.
	void host_session() {
		links.clear();
		Friend_session& session = friend_session();
		session.reset();
		session.set_role(1);
		session.set_connected(true);
		for (const int player : {guest_player, 2}) {
			links.push_back(std::make_unique<ts::Friend_wire_link>(session, player));
		}
		clear_replication_hashes();
		set_guest_holds_world(false);
	}

	Game_window& gwin() { return game->window(); }
	Tile_pos bag_home() const { return {game->numbers().base_x - 4, game->numbers().base_y + 4, 0}; }

	// The bag of the start view, wherever it lies near its place.
	Game_object* bag() {
		Game_object_vector found;
		const Tile_pos home = bag_home();
		find_objects_in_rect(found, Tile_rect{home.x - 8, home.y - 8, 17, 17}, ws::bag, 0);
		return found.size() == 1 ? found[0] : nullptr;
	}

	// A blob that went out: its kind, its payload and to whom (-1 to all).
	struct Sent_blob {
		int kind = 0;
		int peer = 0;
		Bytes bytes;
	};

	// The blobs that went out since the last call, player 1's in order and
	// then those only player 2 got; one that both got went to all.
	std::vector<Sent_blob> blobs() {
		std::vector<std::vector<Sent_blob>> got(links.size());
		for (size_t i = 0; i < links.size(); ++i) {
			for (ts::Wire_record& r : links[i]->take_type(friend_record::blob_header)) {
				got[i].push_back({r.word2, static_cast<int>(i) + 1, std::move(r.payload)});
			}
		}
		std::vector<Sent_blob> out;
		for (size_t i = 0; i < got.size(); ++i) {
			for (Sent_blob& blob : got[i]) {
				bool seen_before = false;
				bool to_all = true;
				for (size_t j = 0; j < got.size(); ++j) {
					const bool there = std::any_of(got[j].begin(), got[j].end(), [&](const Sent_blob& other) {
						return other.kind == blob.kind && other.bytes == blob.bytes;
					});
					to_all = to_all && (j == i || there);
					seen_before = seen_before || (j < i && there);
				}
				if (!seen_before) {
					blob.peer = to_all && got.size() > 1 ? -1 : blob.peer;
					out.push_back(std::move(blob));
				}
			}
		}
		return out;
	}

	Bytes sent_world(int player) {
		world_transfer::send_world(player);
		for (const auto& p : blobs()) {
			if (p.kind == world_transfer::world_kind) {
				return p.bytes;
			}
		}
		return {};
	}

	static bool world_file_left() { return file_exists(world_transfer::file_name); }

	std::unique_ptr<ts::Synthetic_game> game;
	std::vector<std::unique_ptr<ts::Friend_wire_link>> links;
};
} // namespace

TEST_F(World_transfer, TheWorldGoesOutAsOneSavedGameAndBecomesTheReference) {
	std::string log;
	std::vector<Sent_blob> sent;
	{
		ts::Captured_stdout out;
		world_transfer::send_world(guest_player);
		log = out.text();
		sent = blobs();
	}
	ASSERT_FALSE(sent.empty());
	const Sent_blob& world = sent.front();
	EXPECT_EQ(world.kind, world_transfer::world_kind);
	EXPECT_EQ(world.peer, guest_player);
	ASSERT_GT(world.bytes.size(), 80u);
	// A saved game: the title first, then the archive.
	EXPECT_EQ(std::string(world.bytes.begin(), world.bytes.begin() + 16), "Friend Mode join");
	EXPECT_NE(log.find("Friend Mode: sent world (" + std::to_string(world.bytes.size()) + " bytes)\n"),
	          std::string::npos);
	EXPECT_FALSE(world_file_left());
	EXPECT_TRUE(guest_holds_world());
	// The chunks round the Avatar are the reference now: nothing goes out
	// until one of them changes.
	EXPECT_EQ(chunk_hashes().size(), 49u);
	EXPECT_FALSE(inventory_hashes().empty());
	replicate_chunks(true);
	replicate_inventories(true);
	EXPECT_TRUE(blobs().empty());
}

TEST_F(World_transfer, AWorldThatCannotBeSavedIsReportedAndNothingGoesOut) {
	const std::string saves = Path_aliases::expand_path("<SAVEGAME>");
	Path_aliases::set_alias("<SAVEGAME>", saves + "/no/such/folder");
	std::string errors;
	{
		ts::Captured_stderr err;
		world_transfer::send_world(guest_player);
		errors = err.text();
	}
	Path_aliases::set_alias("<SAVEGAME>", saves);
	EXPECT_NE(errors.find("Friend Mode: could not read <SAVEGAME>/friend_join.sav\n"), std::string::npos) << errors;
	EXPECT_TRUE(blobs().empty());
	EXPECT_FALSE(guest_holds_world());
}

TEST_F(World_transfer, ASecondWorldFirstSendsTheChangesSinceTheFirst) {
	ASSERT_FALSE(sent_world(guest_player).empty());
	Game_object* moved = bag();
	ASSERT_NE(moved, nullptr);
	const Tile_pos home = bag_home();
	moved->move(home.x + 1, home.y, 0);
	world_transfer::send_world(2);
	// The chunk's change goes to every guest before the new guest's world.
	const std::vector<Sent_blob> sent = blobs();
	const auto of_kind = [&](int kind) {
		return std::find_if(sent.begin(), sent.end(), [&](const Sent_blob& b) { return b.kind == kind; });
	};
	const auto chunk = of_kind(snapshot_kind::chunk);
	const auto world = of_kind(world_transfer::world_kind);
	ASSERT_NE(chunk, sent.end());
	ASSERT_NE(world, sent.end());
	EXPECT_LT(chunk, world);
	EXPECT_EQ(chunk->peer, -1);
	EXPECT_EQ(world->peer, 2);
}

TEST_F(World_transfer, AGuestRestoresTheHostsWorldInPlaceOfItsOwn) {
	const Bytes world = sent_world(guest_player);
	ASSERT_FALSE(world.empty());
	// The guest's bag lies elsewhere.
	const Tile_pos home = bag_home();
	ASSERT_NE(bag(), nullptr);
	bag()->move(home.x + 3, home.y, 0);
	friend_session().set_role(2);
	std::string log;
	{
		ts::Captured_stdout out;
		load_host_world(world);
		log = out.text();
	}
	EXPECT_NE(log.find("Friend Mode: loaded the host's new world (" + std::to_string(world.size()) + " bytes)\n"),
	          std::string::npos);
	ASSERT_NE(bag(), nullptr);
	EXPECT_EQ(bag()->get_tile_pos(), home);
	EXPECT_FALSE(world_file_left());
	EXPECT_EQ(friend_session().get_link_end(), Link_end::none);
}

TEST_F(World_transfer, AWorldThatCannotBeRestoredIsRefusedAndTheGuestPlaysOn) {
	const int32_t saved_level = save_compression_level;
	save_compression_level = 0;
	const Bytes flex = sent_world(guest_player);
	save_compression_level = 1;
	const Bytes world = sent_world(guest_player);
	save_compression_level = saved_level;
	ASSERT_GT(flex.size(), 400u);
	ASSERT_GT(world.size(), 400u);
	const ts::Zip_contents zip = ts::read_zip(world);
	ASSERT_GE(zip.entries.size(), 3u);
	ASSERT_EQ(zip.entries[1].name, "identity");
	// The same world's files, two of them claiming 200 MiB each: each is
	// below what one file of a save may hold, together they are not.
	std::vector<ts::Zip_entry> entries;
	for (const auto& e : zip.entries) {
		ts::Zip_entry entry;
		entry.name = e.name;
		entry.data = e.data;
		entry.deflate = true;
		entries.push_back(entry);
	}
	std::vector<ts::Zip_entry> foreign = entries;
	foreign[1].data = {'O', 'T', 'H', 'E', 'R'};
	for (const size_t i : {size_t{0}, size_t{2}}) {
		entries[i].stated_size = 200u << 20;
	}
	const auto damaged = [](Bytes bytes) {
		for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) {
			bytes[i] ^= 0x5a;
		}
		return bytes;
	};
	const auto cut = [](const Bytes& bytes) {
		return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
	};
	struct Case {
		const char* what;
		Bytes bytes;
	};
	const std::vector<Case> cases = {
	    {"a zip cut short", cut(world)},
	    {"a Flex cut short", cut(flex)},
	    {"a damaged zip", damaged(world)},
	    // A Flex holds no checksum: what shows its damage is an index entry
	    // that runs past the file.
	    {"a Flex with a lying index", [&] {
		     Bytes lying = flex;
		     ts::poke_u32_le(lying, ts::flex_index_record(1) + 4, 0x10000000);
		     return lying;
	     }()},
	    {"over 256 MiB unpacked", ts::zip_save("Friend Mode join", entries, "")},
	    {"no saved game", Bytes(300, 'x')},
	    // The save reader would ask the player whether to open it anyway.
	    {"a world of another game", ts::zip_save("Friend Mode join", foreign, "")},
	};
	const Tile_pos home = bag_home();
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		host_session();
		friend_session().set_role(2);
		ASSERT_NE(bag(), nullptr);
		bag()->move(home.x + 3, home.y, 0);
		ts::Captured_stderr err;
		load_host_world(c.bytes);
		EXPECT_NE(err.text().find("Friend Mode: the host's world could not be restored ("), std::string::npos)
		    << err.text();
		// The guest's own state stands, and the session ends as when the
		// link is lost.
		ASSERT_NE(bag(), nullptr);
		EXPECT_EQ(bag()->get_tile_pos(), Tile_pos(home.x + 3, home.y, 0));
		EXPECT_EQ(friend_session().get_link_end(), Link_end::lost);
		EXPECT_FALSE(world_file_left());
	}
}

TEST_F(World_transfer, TheTotalAWorldUnpacksToIsCheckedBeforeAnythingIsUnpacked) {
	std::vector<ts::Zip_entry> entries = {ts::Zip_entry::file("identity", "demo"), ts::Zip_entry::file("a", "1"),
	                                      ts::Zip_entry::file("b", "2")};
	entries[1].stated_size = 130u << 20;
	entries[2].stated_size = 130u << 20;
	const std::string path = Path_aliases::expand_path("<SAVEGAME>") + "/big.sav";
	{
		const Bytes bytes = ts::zip_save("big", entries, "");
		std::ofstream out(path, std::ios::binary);
		out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	}
	uint64_t total = 0;
	ASSERT_TRUE(world_transfer::unpacked_save_size(path, total));
	EXPECT_EQ(total, (uint64_t{260} << 20) + 4);
	std::string reason;
	EXPECT_FALSE(world_transfer::restore_host_world(path, reason));
	EXPECT_EQ(reason, "it unpacks to more than 256 MiB");
	std::filesystem::remove(path);
}

TEST_F(World_transfer, TheCoopFolderLiesBesideTheGameState) {
	EXPECT_EQ(coop_gamedat_path(), Path_aliases::expand_path("<GAMEDAT>") + ".coop");
}

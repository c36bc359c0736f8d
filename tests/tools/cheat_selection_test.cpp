// The map editor's selection, clipboard and chunk moves: repeats and toggles
// with the notices the editor link carries, frames, moves with their lift
// clamp, objects from a chest, cut against copy, paste offsets and classes,
// chunk moves through a snapshot, and selected objects that left the world.
#include "game/gamewin.h"
#include "actors/npc_actor.h"
#include "objs/chunk_flats.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "objs/egg_object.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/editor_record_fixtures.h"
#include "support/party_world.h"
#include "tools/cheat.h"
#include "tools/editor_server.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

namespace ws = test_support::world_shape;

namespace {
// Handed to Party_world with 100, 100. The tests place their objects by absolute tile, such as
// 104, 104, instead of drawing them here.
const std::vector<std::string> picture = {
    "............",
    "..@.........",
    "............",
    "............",
};

// Works on the global cheat state, which outlives a test, so it is emptied both before and after
// each one. TearDown runs before party is destroyed, so the clipboard lets go of its objects while
// their world still exists.
class Selection : public testing::Test {
protected:
	void SetUp() override { reset(); }
	void TearDown() override { reset(); }
	static void reset() {
		cheat.selected.clear();
		cheat.clipboard.clear();
		// A rectangle of no chunks: 192 lies one past the last chunk and -1 one before the first,
		// so the first chunk added sets both ends.
		cheat.chunk_min_x = 192;
		cheat.chunk_max_x = -1;
		cheat.chunk_min_y = 192;
		cheat.chunk_max_y = -1;
		cheat.edit_mode = 0;
		cheat.enabled = false;
		cheat.map_edit_mode = false;
	}
	Game_window& gwin() { return party.window(); }
	World_map& map() { return *gwin().get_map(); }
	template <class T = Ireg_game_object> std::shared_ptr<T> place(int shape, int x, int y, int z = 0, int frame = 0) {
		return party.grid.world().place<T>(shape, x, y, z, frame);
	}
	// The selection notices the editor received since the last look: their
	// two bytes each. A closing frame of a type of its own ends the look.
	std::vector<std::vector<uint8_t>> notices(test_support::Editor_link& link) {
		// Sent last, the closing frame arrives behind every notice already on its way, so the loop
		// can stop there instead of waiting for more. Looking also empties the link: the next call
		// sees only newer notices.
		constexpr int closing = 99;
		EXPECT_EQ(editor_send_message(editor_client_state, closing, nullptr, 0), 0);
		std::vector<std::vector<uint8_t>> out;
		for (auto frame = link.receive(); frame.first != -1 && frame.first != closing; frame = link.receive()) {
			// Type 30 is the selection notice; frames of other types are dropped.
			if (frame.first == 30) {
				out.push_back(frame.second);
			}
		}
		return out;
	}

	test_support::Party_world party{picture, 100, 100};
};

using Selection_bytes = std::vector<std::vector<uint8_t>>;

// In a notice the first byte is 1 while the selection holds something, the second 1 while the
// clipboard does. Notices go out when the selection turns empty or non-empty, not for each object.
TEST_F(Selection, RepeatsTogglesAndTheirNotices) {
	test_support::Editor_link link;
	auto a = place(ws::stone, 104, 104);
	auto b = place(ws::bed, 106, 104);
	cheat.append_selected(a.get());
	cheat.append_selected(a.get());
	cheat.append_selected(b.get());
	EXPECT_EQ(cheat.selected.size(), 3u) << "repeats are kept";
	EXPECT_EQ(notices(link), (Selection_bytes{{1, 0}})) << "only when the selection became non-empty";
	// The list goes from a, a, b to a, b. The next two toggles take a and then b, and only the
	// last of them empties it and sends 0, 0.
	cheat.toggle_selected(a.get());
	ASSERT_EQ(cheat.selected.size(), 2u);
	EXPECT_EQ(cheat.selected[0].lock(), a) << "only the first repeat goes";
	cheat.toggle_selected(a.get());
	cheat.toggle_selected(b.get());
	EXPECT_TRUE(cheat.selected.empty());
	EXPECT_EQ(notices(link), (Selection_bytes{{0, 0}}));
	cheat.toggle_selected(b.get());
	EXPECT_EQ(notices(link), (Selection_bytes{{1, 0}}));
	cheat.clear_selected();
	EXPECT_EQ(notices(link), (Selection_bytes{{0, 0}}));
	cheat.clear_selected();
	EXPECT_TRUE(notices(link).empty()) << "an empty selection says nothing";
}

TEST_F(Selection, FramesWrapAndRotate) {
	auto bed = place(ws::bed, 104, 104);
	const int n = bed->count_frames();
	// With more than two frames, 0, 1 and the last are all different, so a wrap can't be mistaken
	// for a plain step.
	ASSERT_GT(n, 2);
	cheat.append_selected(bed.get());
	cheat.cycle_selected_frames(-1);
	EXPECT_EQ(bed->get_framenum(), n - 1);
	cheat.cycle_selected_frames(1);
	EXPECT_EQ(bed->get_framenum(), 0);
	cheat.cycle_selected_frames(1);
	EXPECT_EQ(bed->get_framenum(), 1);
	// Asked before the call, while the bed still shows frame 1; afterwards it would be worked out
	// from the new frame.
	const int rotated = bed->rotated_frame(1);
	cheat.rotate_selected_frames();
	EXPECT_EQ(bed->get_framenum(), rotated);
}

TEST_F(Selection, MovesClampTheLiftAndEmptyChests) {
	auto low = place(ws::stone, 104, 104, 3);
	auto high = place(ws::stone, 105, 104, 10);
	cheat.append_selected(low.get());
	cheat.append_selected(high.get());
	// The lower stone at lift 3 can sink by 3 only, so the whole selection moves by -3 and keeps
	// its shape: 3 and 10 become 0 and 7.
	cheat.move_selected(1, 2, -5);
	EXPECT_EQ(low->get_tile_pos(), Tile_pos(105, 106, 0));
	EXPECT_EQ(high->get_tile_pos(), Tile_pos(106, 106, 7)) << "both by -3";
	// The other end of the range: from 7 the higher stone can rise by 255 - 7 = 248.
	cheat.move_selected(0, 0, 250);
	EXPECT_EQ(low->get_lift(), 248) << "both by the 248 the higher allows";
	EXPECT_EQ(high->get_lift(), 255);
	cheat.clear_selected();

	// An object from a chest lands at the chest's tile plus the offset.
	auto chest = place<Container_game_object>(ws::bag, 108, 105);
	// The coin has no tile of its own in the world, so the move has to start from its holder: 108,
	// 105, 0 plus 2, 0, 1 gives 110, 105, 1.
	auto coin = Game_object::create<Ireg_game_object>(ws::coins, 0, 0, 0, 0);
	ASSERT_TRUE(chest->add(coin.get(), true));
	cheat.append_selected(coin.get());
	cheat.move_selected(2, 0, 1);
	EXPECT_EQ(coin->get_owner(), nullptr);
	EXPECT_EQ(coin->get_tile_pos(), Tile_pos(110, 105, 1));
}

TEST_F(Selection, ObjectsThatLeftTheWorldAreDropped) {
	auto kept = place(ws::stone, 104, 104);
	auto gone = place(ws::stone, 105, 104);
	cheat.append_selected(kept.get());
	cheat.append_selected(gone.get());
	// The test's own pointer keeps the stone alive, so its weak entry in the selection can still
	// be locked. Only the missing chunk tells that it has left the world.
	gone->remove_self();
	cheat.move_selected(1, 0, 0);
	EXPECT_EQ(gone->get_chunk(), nullptr) << "never put back into the world";
	EXPECT_EQ(kept->get_tile_pos(), Tile_pos(105, 104, 0));
	ASSERT_EQ(cheat.selected.size(), 1u);
	cheat.cut_or_copy_selected(true);
	EXPECT_EQ(cheat.clipboard.size(), 1u) << "the removed one is not copied";

	auto deleted = place(ws::stone, 106, 104);
	cheat.append_selected(deleted.get());
	const Game_object_weak weak = deleted;
	// With the test's reference given up, the weak pointer expires only if the deletion leaves no
	// other owner behind.
	deleted.reset();
	cheat.delete_selected();
	EXPECT_TRUE(weak.expired());
	EXPECT_TRUE(cheat.selected.empty());
	EXPECT_EQ(kept->get_chunk(), nullptr) << "deleted with the others";
	// Called once more on an empty selection.
	cheat.delete_selected();
}

TEST_F(Selection, CutAndCopyAndWhenTheCopyNoticeGoes) {
	test_support::Editor_link link;
	auto stone = place(ws::stone, 104, 104, 0, 0);
	auto bed = place(ws::bed, 106, 103, 0, 3);
	bed->set_quality(9);
	auto egg = test_support::place_egg(party.grid, Tile_pos(105, 105, 0), 4, 8, 2, 3);
	// Selected in another order than the clipboard's, so the order checked below can only come
	// from sorting.
	cheat.append_selected(bed.get());
	cheat.append_selected(egg.get());
	cheat.append_selected(stone.get());
	// Takes away the notice sent by selecting, so that the next look shows the copy's alone.
	notices(link);
	cheat.cut_or_copy_selected(true);
	EXPECT_EQ(notices(link), (Selection_bytes{{1, 1}})) << "the clipboard was empty";
	ASSERT_EQ(cheat.clipboard.size(), 3u);
	EXPECT_EQ(cheat.selected.size(), 3u) << "a copy keeps the selection";
	EXPECT_NE(bed->get_chunk(), nullptr);
	// Clipboard order: the same lift, greater y first.
	EXPECT_EQ(cheat.clipboard[0].pos, Tile_pos(105, 105, 0));
	EXPECT_EQ(cheat.clipboard[1].pos, Tile_pos(104, 104, 0));
	EXPECT_EQ(cheat.clipboard[2].pos, Tile_pos(106, 103, 0));
	const Game_object& bed_copy = *cheat.clipboard[2].obj;
	EXPECT_EQ(bed_copy.get_shapenum(), ws::bed);
	EXPECT_EQ(bed_copy.get_framenum(), 3);
	EXPECT_EQ(bed_copy.get_quality(), 0) << "shape and frame only";
	// Type 8 and criteria 2 are the values the egg was placed with; the bed's quality 9, by
	// contrast, was lost in its copy.
	const Egg_object* egg_copy = cheat.clipboard[0].obj->to_egg();
	ASSERT_NE(egg_copy, nullptr) << "an egg copies whole";
	EXPECT_EQ(egg_copy->get_type(), 8);
	EXPECT_EQ(egg_copy->get_criteria(), 2);

	cheat.cut_or_copy_selected(true);
	EXPECT_TRUE(notices(link).empty()) << "the clipboard already held objects";

	cheat.cut_or_copy_selected(false);
	EXPECT_EQ(bed->get_chunk(), nullptr) << "a cut takes the objects themselves";
	// The very object, not a copy: a cut moves what a copy would rebuild from shape and frame.
	EXPECT_EQ(cheat.clipboard[2].obj, bed);
	EXPECT_TRUE(cheat.selected.empty());
	// One notice tells both changes, the emptied selection and the filled clipboard.
	EXPECT_EQ(notices(link), (Selection_bytes{{0, 1}}));
}

TEST_F(Selection, PastesKeepTheirOffsetsAndPickTheirClasses) {
	auto stone = place(ws::stone, 104, 104, 0);
	auto bed = place(ws::bed, 106, 103, 0);
	auto above = place(ws::stone, 104, 104, 2);
	cheat.append_selected(above.get());
	cheat.append_selected(stone.get());
	cheat.append_selected(bed.get());
	cheat.cut_or_copy_selected(true);
	// Lift sorts before y: stone, then bed, both at lift 0, then the stone at lift 2, although
	// that one was selected first.
	ASSERT_EQ(cheat.clipboard.front().pos, Tile_pos(104, 104, 0)) << "the lowest, southernmost first";
	gwin().set_scroll(96, 96);
	// The first entry drops under the point; the bed 2 tiles east and 1
	// north of it; the stone 2 lifts up shows 8 pixels up and left, and the
	// drag drops it on the ground there.
	cheat.paste_at(8 * 10 + 4, 8 * 10 + 4);
	ASSERT_EQ(cheat.selected.size(), 3u);
	Game_object_shared first = cheat.selected[0].lock();
	Game_object_shared second = cheat.selected[1].lock();
	Game_object_shared third = cheat.selected[2].lock();
	ASSERT_TRUE(first && second && third);
	// Pixel 84 is 10 whole tiles of 8, so with the scroll at 96 the point lies on tile 106. The
	// bed keeps its +2, -1 from the first stone, giving 108, 105. Two lifts show 8 pixels, one
	// tile, up and left, giving 105, 105 on the ground.
	const Tile_pos t = first->get_tile_pos();
	EXPECT_EQ(t, Tile_pos(106, 106, 0));
	EXPECT_EQ(second->get_shapenum(), ws::bed);
	EXPECT_EQ(second->get_tile_pos(), Tile_pos(108, 105, 0));
	EXPECT_EQ(third->get_tile_pos(), Tile_pos(105, 105, 0));
	EXPECT_NE(first.get(), stone.get());
	EXPECT_EQ(cheat.clipboard.size(), 3u) << "the clipboard stays for the next paste";

	// A shape of class 0 pastes as a fixed object, others as movable ones.
	Shape_info& fixed = party.grid.world().library().get_or_create_info(ws::block);
	// Clears the low four bits, which hold the class, and keeps the high four.
	fixed.set_tfa_byte(1, static_cast<unsigned char>(fixed.get_tfa(1) & 0xf0));
	auto block = place(ws::block, 104, 106);
	// A paste selects what it dropped; without clearing, those three would be copied along with
	// the block.
	cheat.clear_selected();
	cheat.append_selected(block.get());
	cheat.cut_or_copy_selected(true);
	cheat.paste_at(8 * 2, 8 * 2);
	ASSERT_EQ(cheat.selected.size(), 1u);
	Game_object_shared pasted = cheat.selected[0].lock();
	EXPECT_EQ(pasted->get_shapenum(), ws::block);
	EXPECT_FALSE(pasted->is_movable()) << "fixed";
	EXPECT_TRUE(stone->is_movable());

	// A paste off the window drops nothing and selects nothing.
	cheat.paste_at(-50, -50);
	// The block pasted before was still selected: a paste gives up the old selection even when it
	// drops nothing.
	EXPECT_TRUE(cheat.selected.empty());
}

TEST_F(Selection, ChunksMoveWholeThroughASnapshot) {
	World_map& m = map();
	World_chunk* c10 = m.get_chunk(10, 6);
	World_chunk* c11 = m.get_chunk(11, 6);
	// Fetched before the move, since the chunk has other terrain afterwards.
	Chunk_flats* p10 = c10->get_terrain();
	// A chunk is 16 tiles wide, so this is tile 163, 100 and one chunk east is 179, 100.
	auto in10 = place(ws::stone, 10 * 16 + 3, 6 * 16 + 4);
	auto in11 = place(ws::bed, 11 * 16 + 5, 6 * 16 + 1);
	auto in12 = place(ws::stone, 12 * 16 + 2, 6 * 16 + 2);
	// Only the world holds the stone from here on, so the weak pointer shows whether the move
	// destroyed it.
	const Game_object_weak overwritten = in12;
	in12.reset();
	auto npc = party.grid.add_npc(Tile_pos(12 * 16 + 8, 6 * 16 + 8, 0));
	widen_chunk_bounds(c10);
	widen_chunk_bounds(c11);
	EXPECT_EQ(cheat.chunk_min_x, 10);
	EXPECT_EQ(cheat.chunk_max_x, 11);

	// A lift-only move in chunk mode moves nothing.
	cheat.set_edit_mode(4);
	cheat.move_selected(0, 0, 3);
	EXPECT_EQ(in10->get_tile_pos(), Tile_pos(163, 100, 0));

	// Chunk 10 goes to 11 and 11 to 12. Written one by one without a snapshot, chunk 10 would
	// replace the bed in chunk 11 before that chunk had been read.
	cheat.move_selected(1, 0, 0);
	EXPECT_EQ(in10->get_tile_pos(), Tile_pos(179, 100, 0)) << "not overwritten by the chunk that moved before it";
	EXPECT_EQ(in11->get_tile_pos(), Tile_pos(197, 97, 0));
	EXPECT_TRUE(overwritten.expired()) << "what lay where the chunk went is gone";
	EXPECT_EQ(npc->get_tile_pos(), Tile_pos(200, 104, 0)) << "NPCs stay";
	EXPECT_FALSE(m.get_chunk(10, 6)->get_mark());
	EXPECT_TRUE(m.get_chunk(11, 6)->get_mark());
	EXPECT_TRUE(m.get_chunk(12, 6)->get_mark());
	// Terrain travels with the objects, and the chunk left empty gets terrain 0.
	EXPECT_EQ(m.get_chunk(11, 6)->get_terrain(), p10);
	EXPECT_EQ(m.get_chunk(10, 6)->get_terrain(), World_map::get_chunk_flats(0));
	EXPECT_EQ(cheat.chunk_min_x, 11);
	EXPECT_EQ(cheat.chunk_max_x, 12);

	// Entering another mode clears the chunks; mode 4 again keeps them.
	cheat.set_edit_mode(4);
	EXPECT_EQ(cheat.chunk_max_x, 12);
	cheat.set_edit_mode(0);
	EXPECT_EQ(cheat.chunk_max_x, -1);
	EXPECT_FALSE(m.get_chunk(12, 6)->get_mark());
	// No chunk selected: nothing moves.
	cheat.move_selected_chunks(1, 1);
	EXPECT_EQ(in10->get_tile_pos(), Tile_pos(179, 100, 0));
}

TEST_F(Selection, ARectangleAcrossTheEdgeMovesWhole) {
	World_map& m = map();
	auto west = place(ws::stone, 2, 40);
	// Tile 3060, in the last chunk column; both stones lie in chunk row 2, as 40 / 16 is 2.
	auto east = place(ws::stone, 191 * 16 + 4, 40);
	widen_chunk_bounds(m.get_chunk(191, 2));
	widen_chunk_bounds(m.get_chunk(0, 2));
	// The rectangle spans the whole row; make it the two edge chunks only.
	cheat.chunk_min_x = 191;
	// A minimum above the maximum is a range that wraps, here 191 and then 0. Code that walks the
	// rectangle can't take it for an empty one, whose maximum is -1.
	cheat.chunk_max_x = 0;
	cheat.edit_mode = 4;
	// One chunk south adds 16 to y, 40 to 56, and leaves x alone.
	cheat.move_selected(0, 1, 0);
	EXPECT_EQ(west->get_tile_pos(), Tile_pos(2, 56, 0));
	EXPECT_EQ(east->get_tile_pos(), Tile_pos(191 * 16 + 4, 56, 0));
	EXPECT_TRUE(m.get_chunk(191, 3)->get_mark());
	EXPECT_TRUE(m.get_chunk(0, 3)->get_mark());
	// Clearing has to walk the same wrapped range, or one of the marks would stay.
	cheat.clear_chunk_selection();
	EXPECT_FALSE(m.get_chunk(191, 3)->get_mark());
	EXPECT_FALSE(m.get_chunk(0, 3)->get_mark());
}

} // namespace

// The extended Serpent Isle intro's animations and music as this build made
// them: FLCs the engine's player plays frame by frame into the pictures their
// scene files describe, and scores the music reader takes.
#include "built_archives.h"

#include "audio/midi_drivers/midi_event_list.h"
#include "audio/midi_drivers/xmidi_file.h"
#include "gamemgr/flic_player.h"
#include "imagewin/image_buffer8.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Flex_file = U7DataFile<Flex>;
using namespace built_archives;

struct Scene_case {
	uint32_t entry;
	int frames;
	// The backdrop's top left colour: the sea's night or the land's dusk.
	int corner;
};

// Each scene's animation plays at least the frames its scene asks for.
TEST(Engine_intro_scenes, animations_decode_to_their_frames_and_backdrops) {
	Flex_file flex(File_spec(path("orvan_si.flx")));
	const Scene_case cases[] = {{10, 25, 237}, {17, 81, 130}, {18, 61, 237},
	                            {11, 115, 130}, {12, 115, 237}, {13, 91, 130}};
	for (const Scene_case& c : cases) {
		SCOPED_TRACE(c.entry);
		Flic_player player(entry_bytes(flex, c.entry));
		Flic_info info;
		player.get_info(&info);
		EXPECT_EQ(info.frames, c.frames);
		EXPECT_EQ(info.width, 320);
		EXPECT_EQ(info.height, 200);
		EXPECT_EQ(player.get_magic(), Flic_player::flc_magic);
		EXPECT_EQ(player.frame_period(), 70u);
		for (int k = 0; k < c.frames; ++k) {
			player.play_frames(nullptr, k, k, 0, 100);
			ASSERT_EQ(player.get_frame_buffer()->get_pixel8(0, 0), c.corner) << "frame " << k;
		}
		// The sea and the land below the horizon.
		EXPECT_EQ(player.get_frame_buffer()->get_pixel8(0, 199), c.corner == 237 ? 78 : 94);
	}
}

// The storm's ship sails from x 20 to 140: its mast (colour 180, three
// columns from x + 28) is at the first place in frame 0 and at the second
// in frame 24, and the sky is back where it was; lightning lights frames 1
// and 2 only.
TEST(Engine_intro_scenes, pieces_move_between_frames_as_the_deltas_say) {
	Flex_file flex(File_spec(path("orvan_si.flx")));
	Flic_player player(entry_bytes(flex, 10));
	const Image_buffer8* frame = nullptr;
	std::vector<bool> bolt;
	for (int k = 0; k < 25; ++k) {
		player.play_frames(nullptr, k, k, 0, 100);
		frame = player.get_frame_buffer();
		if (k == 0) {
			EXPECT_EQ(frame->get_pixel8(20 + 29, 96 + 1), 180);
		}
		bolt.push_back(frame->get_pixel8(206, 20) == 112);
	}
	EXPECT_EQ(frame->get_pixel8(140 + 29, 98 + 1), 180);
	EXPECT_NE(frame->get_pixel8(20 + 29, 96 + 1), 180);
	std::vector<bool> expected(25, false);
	expected[1] = expected[2] = true;
	EXPECT_EQ(bolt, expected);
}

TEST(Engine_intro_scenes, the_music_tracks_read_as_midi) {
	Flex_file flex(File_spec(path("orvan_si.flx")));
	for (const uint32_t entry : {14u, 15u, 16u}) {
		SCOPED_TRACE(entry);
		std::vector<uint8_t> bytes = entry_bytes(flex, entry);
		ASSERT_GT(bytes.size(), 14u);
		IBufferDataView source(bytes.data(), bytes.size());
		XMidiFile reader(&source, XMidiFile::convert_none, "Test");
		Midi_event_list* list = reader.event_list(0);
		ASSERT_NE(list, nullptr);
		int notes = 0;
		for (const Midi_event* e = list->events; e != nullptr; e = e->next) {
			notes += (e->status & 0xF0) == 0x90 && e->data[1] != 0;
		}
		EXPECT_GE(notes, 100);
		EXPECT_GT(list->length_ticks(), 120u * 60) << "a minute or more";
	}
}

} // namespace

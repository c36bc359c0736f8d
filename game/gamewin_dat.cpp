// <GAMEDAT>/gamewin.dat: the part of the live game that belongs to the game
// window. 26 bytes, little-endian, no header:
//   0 scroll tile x (2)   2 scroll tile y (2)   4 day, low 16 bits (2)
//   6 hour (2)            8 minute (2)         10 special light end (4)
//  14 music track, -1 none (4)                 18 music state (4): bit 0
//     repeat, bits 16-31 the music player's stored word
//  22 armageddon  23 ambient light  24 combat  25 infravision (1 each)
#include "app/main_loop.h"
#include "audio/audio.h"
#include "audio/music_player.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/replacing_file.h"
#include "files/utils.h"
#include "game/background_noise.h"
#include "game/gamewin.h"
#include "objs/tile_pos.h"
#include "world/game_clock.h"
#include "world/timer_queue.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <istream>
#include <memory>

namespace {
constexpr const char* gamewin_dat = "<GAMEDAT>/gamewin.dat";
constexpr size_t gamewin_dat_size = 26;

Music_player* current_music_player() {
	Audio* audio = Audio::get_ptr();
	return audio != nullptr ? audio->music_player() : nullptr;
}

uint32_t get_u16(const std::array<uint8_t, gamewin_dat_size>& b, size_t at) {
	return b[at] | (uint32_t{b[at + 1]} << 8);
}

uint32_t get_u32(const std::array<uint8_t, gamewin_dat_size>& b, size_t at) {
	return get_u16(b, at) | (get_u16(b, at + 2) << 16);
}
} // namespace

void Game_window::write_gamewin_dat() {
	Replacing_file file(gamewin_dat);
	ODataSource& out = file.out();
	out.write_u16(static_cast<uint32_t>(scrolltx));
	out.write_u16(static_cast<uint32_t>(scrollty));
	out.write_u16(static_cast<uint32_t>(clock->get_day()));
	out.write_u16(static_cast<uint32_t>(clock->get_hour()));
	out.write_u16(static_cast<uint32_t>(clock->get_minute()));
	out.write_u32(static_cast<uint32_t>(special_light));
	if (const Music_player* player = current_music_player()) {
		out.write_u32(static_cast<uint32_t>(player->playing_track()));
		out.write_u32((player->get_repeat() ? 1u : 0u) | (uint32_t{player->get_stored_word()} << 16));
	} else {
		out.write_u32(static_cast<uint32_t>(-1));
		out.write_u32(0);
	}
	out.write_u8(armageddon ? 1 : 0);
	out.write_u8(ambient_light ? 1 : 0);
	out.write_u8(combat ? 1 : 0);
	out.write_u8(infravision != 0 ? 1 : 0);
	file.commit();
}

void Game_window::read_gamewin_dat() {
	if (!clock->in_queue()) {
		tqueue->add(main_loop_ticks, clock.get(), reinterpret_cast<uintptr_t>(this));
	}
	std::unique_ptr<std::istream> in;
	try {
		open_istream(in, gamewin_dat);
	} catch (const file_open_exception&) {
		return;
	}
	// The whole record is read before anything is applied, so a file too
	// short for the view and the time changes nothing.
	std::array<uint8_t, gamewin_dat_size> b{};
	in->read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
	const auto got = static_cast<size_t>(std::max<std::streamsize>(in->gcount(), 0));
	in.reset();
	if (got < 10) {
		LNTF_THROW(file_read_exception, gamewin_dat);
	}
	// The field holds 0-65535 while the world has 3072 tiles a side: a
	// position past the edge comes round, as the view itself does, so that
	// nothing painting from it indexes outside the map.
	const int x = wrap_tile(static_cast<int>(get_u16(b, 0)));
	const int y = wrap_tile(static_cast<int>(get_u16(b, 2)));
	scrolltx = x;
	scrollty = y;
	glide_state = {x, y, x, y, 0, 0, 0, 0};
	clock->drop_palette_state();
	clock->set_time(static_cast<int32_t>(get_u16(b, 4)), static_cast<int>(get_u16(b, 6)),
	                static_cast<int>(get_u16(b, 8)), 0);
	armageddon = false;
	if (got < 14) {
		special_light = 0;
		return;
	}
	special_light = static_cast<int32_t>(get_u32(b, 10));
	Audio* audio = Audio::get_ptr();
	if (got < 22) {
		if (audio != nullptr) {
			audio->stop_music();
		}
		return;
	}
	const int track = static_cast<int32_t>(get_u32(b, 14));
	const uint32_t state = get_u32(b, 18);
	if (audio != nullptr) {
		Music_player* player = audio->music_player();
		const bool resume =
		    !is_background_track(track) || (player != nullptr && (player->is_digital() || player->is_mt32_output()));
		if (resume) {
			audio->play_music_track(track, (state & 1) != 0, Music_player::mode_either, "<STATIC>/mt32mus.dat");
			if (player != nullptr) {
				player->set_stored_word(static_cast<uint16_t>(state >> 16));
			}
		}
	}
	const auto flag = [&](size_t at) { return got > at && b[at] == 1; };
	armageddon = flag(22);
	ambient_light = flag(23);
	combat = flag(24);
	infravision = flag(25) ? 1 : 0;
}

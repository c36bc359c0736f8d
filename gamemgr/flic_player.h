#ifndef LNTF_GAMEMGR_FLIC_PLAYER_H
#define LNTF_GAMEMGR_FLIC_PLAYER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class File_spec;
class Image_buffer8;
class Image_window;
class Screen_palette;

// What a FLIC's header says.
struct Flic_info {
	int32_t frames = 0;
	int32_t width = 0;
	int32_t height = 0;
	int32_t depth = 0;
	int32_t speed = 0;
};

// An Autodesk Animator animation (FLI 0xAF11 or FLC 0xAF12) held in memory,
// decoded frame by frame into a frame buffer with a palette of its own and
// shown centred in the window's current paint target at each frame's due
// time. A frame that is ready only after its due time is drawn but not
// presented, so a slow machine keeps the pace by dropping presentations.
// Every write stays inside the frame buffer, and a read past the data or
// past a frame record ends that frame's decoding: the bytes may come from
// mods and scenes.
class Flic_player {
public:
	static constexpr uint16_t fli_magic = 0xAF11;
	static constexpr uint16_t flc_magic = 0xAF12;
	static constexpr int max_side = 4096;

	// Reads the header; orvan_exception "Not a valid FLI file" for a wrong
	// magic or a width or height of 0 or above 4096.
	explicit Flic_player(std::vector<uint8_t> bytes);
	~Flic_player();
	Flic_player(const Flic_player&) = delete;
	Flic_player& operator=(const Flic_player&) = delete;

	// One archive entry, the patch file consulted first.
	static std::unique_ptr<Flic_player> from_intro_data(const File_spec& spec, const File_spec& patch_spec,
	                                                    int entry);
	// The Serpent Isle intro's animations: entry B of the game's engine
	// archive (the resource "files/gameflx") when extended, else entry A of
	// intro.dat, its patch consulted first.
	static std::unique_ptr<Flic_player> from_si_intro(bool extended, int entry_a, int entry_b);

	void get_info(Flic_info* info) const;
	// Shows frames first .. last (last exclusive unless it equals first; a
	// negative number counts from the end, -1 for the final frame). Waits
	// for each frame's due time from start_time (0: now) and presents each
	// frame that is on time, except when a single frame was asked for;
	// gives the due time of the frame after the last one played.
	uint32_t play_frames(Image_window* win, int first, int last, uint32_t start_time, int brightness);
	// The frame buffer again, centred in the window's paint target.
	void put_buffer(Image_window* win);

	Screen_palette& get_palette() { return *palette; }
	// Null before the first frames are played.
	const Image_buffer8* get_frame_buffer() const { return frame_buffer.get(); }
	const std::array<uint8_t, 8>& get_prefix() const { return prefix; }
	uint16_t get_magic() const { return static_cast<uint16_t>(magic); }
	int get_current_frame() const { return current_frame; }
	// The frame period in milliseconds.
	uint32_t frame_period() const;
	// Replaces the header's speed value (milliseconds a frame in FLC, tens
	// of them in FLI).
	void set_speed(int32_t value) { speed = value; }

private:
	struct Reader;
	void decode_frame();
	void decode_colours(Reader& in, bool six_bit);
	void decode_word_delta(Reader& in);
	void decode_byte_delta(Reader& in);
	void decode_byte_run(Reader& in);
	void decode_copy(Reader& in);
	void ensure_frame_buffer();
	Image_buffer8* target(Image_window* win) const;

	std::vector<uint8_t> data;
	std::unique_ptr<Image_buffer8> frame_buffer;
	std::unique_ptr<Screen_palette> palette;
	int32_t file_size = 0;
	int32_t magic = 0;
	int32_t frame_count = 0;
	int32_t width = 0;
	int32_t height = 0;
	int32_t depth = 0;
	int32_t flags = 0;
	int32_t speed = 0;
	size_t first_frame_offset = 0;
	size_t current_frame_offset = 0;
	int current_frame = 0;
	std::array<uint8_t, 8> prefix{};
	int colour_chunks = 0;
	int last_applied_colour_chunk = -1;
	bool palette_dirty = false;
	std::vector<uint8_t> line_buffer;
};

#endif

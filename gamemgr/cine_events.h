#ifndef LNTF_GAMEMGR_CINE_EVENTS_H
#define LNTF_GAMEMGR_CINE_EVENTS_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class Flic_player;
class Font;
class Image_window;

// One timed part of an ending: what it does at a time (milliseconds since
// the sequence began).
class OrvanCineEvent {
public:
	explicit OrvanCineEvent(uint32_t start) : start_time(start) {}
	virtual ~OrvanCineEvent() = default;
	OrvanCineEvent(const OrvanCineEvent&) = delete;
	OrvanCineEvent& operator=(const OrvanCineEvent&) = delete;

	// True when it drew a new picture into the window's buffer.
	virtual bool play_event(Image_window* win, uint32_t time) = 0;
	uint32_t get_start_time() const { return start_time; }

protected:
	uint32_t start_time;
};

// An animation: frames of one archive entry, frame n due at start time +
// n x frame period whatever earlier frames took. Without a file it marks
// the end of the animations.
class OrvanCineFlic : public OrvanCineEvent {
public:
	OrvanCineFlic(uint32_t start, std::optional<std::string> file, std::optional<std::string> patch, uint32_t entry,
	              uint32_t first_frame, int32_t frame_count, bool repeat, uint32_t frame_period);
	// The end marker.
	explicit OrvanCineFlic(uint32_t start);
	~OrvanCineFlic() override;

	bool play_event(Image_window* win, uint32_t time) override;
	// A new player over the entry (patch first when there is a patch); the
	// one held before is freed. Throws as the player does for bytes that
	// are no FLIC.
	void load();
	void free_player();

	bool is_end_marker() const { return !file; }
	uint32_t get_entry() const { return entry; }
	int32_t get_played() const { return played; }
	// Null until loaded.
	Flic_player* get_player() const { return player.get(); }

private:
	std::optional<std::string> file;
	std::optional<std::string> patch;
	uint32_t entry = 0;
	uint32_t first_frame = 0;
	int32_t frame_count = 0;
	bool repeat = false;
	int32_t played = -1;
	uint32_t frame_period = 0;
	std::unique_ptr<Flic_player> player;
};

// A voice sample, played once; a sample whose bytes begin with "win" loses
// its first 8.
class OrvanCineVoc : public OrvanCineEvent {
public:
	OrvanCineVoc(uint32_t start, std::string file, std::string patch, uint32_t entry)
	    : OrvanCineEvent(start), file(std::move(file)), patch(std::move(patch)), entry(entry) {}

	bool play_event(Image_window* win, uint32_t time) override;
	bool was_played() const { return played; }
	uint32_t get_entry() const { return entry; }

private:
	std::string file;
	std::string patch;
	uint32_t entry;
	bool played = false;
};

// Lines of narration shown from a time on: messages first .. first +
// lines - 1.
struct Endgame_subtitle {
	uint32_t start_time;
	uint32_t first_message;
	uint32_t line_count;
	std::shared_ptr<Font> font;
	int32_t spacing;
};

// The bytes of a sample after its prefix: dropped (8 bytes) when the bytes
// begin with the three of the prefix.
size_t sample_prefix_length(const uint8_t* bytes, size_t size, const char* prefix);

#endif

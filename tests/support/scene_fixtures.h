#ifndef LNTF_TESTS_SUPPORT_SCENE_FIXTURES_H
#define LNTF_TESTS_SUPPORT_SCENE_FIXTURES_H

#include "support/archive_fixtures.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Scenes as a game or mod ships them: the archive NAME.flx (FLIC
// animations, keyed subtitle texts, texts, WAV and VOC samples) and the
// script NAME_info.txt of sections and command lines, written into the
// static or the patch folder (the paths go through the folder aliases).
namespace test_support {

class Scene_writer {
public:
	// Each adds one archive entry and gives its number (from 0, in order).
	int entry(const Bytes& bytes);
	int text(const std::string& text) { return entry(bytes_of(text)); }
	// Lines of key + ':' + text, the keys as given ("7", "007", "1234").
	int subtitles(const std::vector<std::pair<std::string, std::string>>& lines);

	// A section of the script: "%%section NAME", the lines, "%%endsection".
	Scene_writer& section(const std::string& name, const std::vector<std::string>& lines);
	// Any script text as it stands, after what is there.
	Scene_writer& raw_script(const std::string& text);

	Bytes archive() const;
	const std::string& script() const { return script_; }
	// Both files under alias ("<STATIC>" or "<PATCH>").
	void write(const std::string& name, const std::string& alias = "<STATIC>") const;
	// Both files in that folder.
	void write_in(const std::filesystem::path& folder, const std::string& name) const;

private:
	std::vector<Bytes> entries_;
	std::string script_;
};

// A key of three digits: 7 gives "007".
std::string subtitle_key(int number);

// An FLC of frames pictures of width x height from the FLIC writer's test
// pictures and palette (seed), speed ms a frame.
Bytes scene_flic(int frames, int width, int height, int speed, int seed = 1);
// Samples from the audio fixtures: a tone of ms milliseconds at 11025 Hz,
// 8-bit mono.
Bytes scene_wav(int ms);
Bytes scene_voc(int ms);

// The game's "intro" as the development game carries it: a FLIC of 12
// frames of 100 ms that fades in over 200 ms, with subtitle 1 (bottom,
// HOT_FONT) from 300 to 1100 ms and a wave sample from 0; then a text
// section of two pages of 1000 ms in CREDITS_FONT over music track 2.
Scene_writer dev_intro_scene();
namespace dev_intro {
constexpr int frames = 12;
constexpr int frame_ms = 100;
constexpr int fade_in_ms = 200;
constexpr int subtitle_start = 300;
constexpr int subtitle_ms = 800;
constexpr int page_ms = 1000;
constexpr int width = 160;
constexpr int height = 100;
constexpr const char* subtitle_text = "\\CThe lanterns are lit";
constexpr const char* first_page = "\\CLanterfel\n\\Cthe development game";
constexpr const char* second_page = "\\CWalk, talk and\n\\Cfind your way";
} // namespace dev_intro

} // namespace test_support

#endif

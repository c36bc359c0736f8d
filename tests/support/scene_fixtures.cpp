/*
 * Builds a scene's archive and script in memory, then writes them out as a pair of files. Adding
 * an entry yields the number that script lines refer to it by, so entries are added before the
 * section that names them. Nothing reaches the disk until write or write_in, and both leave the
 * writer unchanged, so one scene can go to several folders. dev_intro_scene puts the helpers
 * together into a complete scene.
 */
#include "support/scene_fixtures.h"

#include "files/path_aliases.h"
#include "support/audio_fixtures.h"
#include "support/flic_writer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>

namespace test_support {

int Scene_writer::entry(const Bytes& bytes) {
	entries_.push_back(bytes);
	return static_cast<int>(entries_.size()) - 1;
}

// All lines share one entry and so one number: {"007", "Hi"} becomes the line "007:Hi". Keys are
// neither padded nor checked for duplicates.
int Scene_writer::subtitles(const std::vector<std::pair<std::string, std::string>>& lines) {
	std::string text;
	for (const auto& [key, line] : lines) {
		text += key + ":" + line + "\n";
	}
	return entry(bytes_of(text));
}

Scene_writer& Scene_writer::section(const std::string& name, const std::vector<std::string>& lines) {
	script_ += "%%section " + name + "\n";
	for (const std::string& line : lines) {
		script_ += line + "\n";
	}
	script_ += "%%endsection\n";
	return *this;
}

Scene_writer& Scene_writer::raw_script(const std::string& text) {
	script_ += text;
	return *this;
}

Bytes Scene_writer::archive() const { return flex_file(entries_, "scene"); }

namespace {
void write_file(const std::string& path, const void* data, size_t size) {
	const std::filesystem::path p(path);
	// A bare file name has no parent path, and so no folder to create.
	if (p.has_parent_path()) {
		std::filesystem::create_directories(p.parent_path());
	}
	std::ofstream out(p, std::ios::binary | std::ios::trunc);
	out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
	// This catches a failed open too: the stream is then already in a failed state and the write
	// does nothing.
	if (!out) {
		throw std::runtime_error("cannot write " + path);
	}
}
} // namespace

void Scene_writer::write(const std::string& name, const std::string& alias) const {
	write_in(Path_aliases::expand_path(alias), name);
}

void Scene_writer::write_in(const std::filesystem::path& folder, const std::string& name) const {
	const Bytes flx = archive();
	write_file((folder / (name + ".flx")).string(), flx.data(), flx.size());
	write_file((folder / (name + "_info.txt")).string(), script_.data(), script_.size());
}

std::string subtitle_key(int number) {
	// The width is a minimum, so 1234 stays "1234"; 16 bytes hold any 32-bit int with its sign and
	// terminator.
	char key[16];
	std::snprintf(key, sizeof key, "%03d", number);
	return key;
}

Bytes scene_flic(int frames, int width, int height, int speed, int seed) {
	std::vector<Flic_picture> pictures;
	for (int i = 0; i < frames; ++i) {
		// Picture i takes seed + i while the palette keeps the plain seed: seed 3 with 12 frames
		// uses 3 to 14.
		pictures.push_back(flic_test_picture(width, height, seed + i));
	}
	return flc_of_pictures(pictures, flic_test_palette(seed), width, height, speed);
}

Bytes scene_wav(int ms) {
	// Multiplying first keeps the precision: 400 ms gives 4410 samples. The product fits a 32-bit
	// int up to 194783 ms.
	const int frames = 11025 * ms / 1000;
	return wav_file(1, 11025, 8, sine_u8(440, 11025, frames));
}

Bytes scene_voc(int ms) {
	const int frames = 11025 * ms / 1000;
	return Voc_writer().sound(voc_time_constant(11025), 0, sine_u8(330, 11025, frames)).terminator().bytes();
}

Scene_writer dev_intro_scene() {
	using namespace dev_intro;
	Scene_writer w;
	const int flic = w.entry(scene_flic(frames, width, height, frame_ms, 3));
	const int subtitles = w.subtitles({{subtitle_key(1), subtitle_text}});
	const int wave = w.entry(scene_wav(400));
	std::ostringstream page_text;
	page_text << first_page << "\n\n" << second_page << '\n';
	const int pages = w.text(page_text.str());
	// Joins a keyword and its numbers into a script line; the flic call below gives
	// ":flic/0/0/200", its first number being the archive entry.
	const auto command = [](const std::string& keyword, std::initializer_list<int> fields) {
		std::ostringstream line;
		line << ':' << keyword;
		for (const int f : fields) {
			line << '/' << f;
		}
		return line.str();
	};
	w.section("scene", {command("flic", {flic, 0, fade_in_ms}), command("wave", {wave, 0}),
	                    command("subtitle", {subtitles, subtitle_start, 1, 1, 0, 0, subtitle_ms})});
	w.section("text", {command("text", {pages, 0, 0, page_ms}), command("track", {2, 0, 0, 0})});
	return w;
}

} // namespace test_support

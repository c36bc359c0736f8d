#include "gamemgr/playscene.h"

#include "files/archive_registry.h"
#include "files/exceptions.h"
#include "files/file_spec.h"
#include "files/utils.h"
#include "input/game_controller.h"
#include "shapes/engine_archive.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"

#include <SDL3/SDL_events.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <istream>
#include <memory>
#include <sstream>
#include <type_traits>
#include <utility>

namespace {
std::string patch_or_static(const std::string& file) {
	const std::string patched = "<PATCH>/" + file;
	return file_exists(patched) ? patched : "<STATIC>/" + file;
}

// The command lines of a section's content: its lines, trimmed, that begin
// with ':', split into their fields.
std::vector<std::vector<std::string>> command_lines(const std::string& content,
                                                    std::vector<std::string>* raw = nullptr) {
	std::vector<std::vector<std::string>> lines;
	std::istringstream in(content);
	std::string line;
	while (std::getline(in, line)) {
		line = trim_whitespace(line);
		if (line.empty() || line[0] != ':') {
			continue;
		}
		lines.push_back(split_fields(line.substr(1)));
		if (raw != nullptr) {
			raw->push_back(line.substr(1));
		}
	}
	return lines;
}

// Built in place in the list.
template <typename Command> void append(std::vector<Scene_command>& list, Command&& command) {
	list.emplace_back();
	list.back().command.template emplace<std::decay_t<Command>>(std::forward<Command>(command));
}

bool audio_keyword(const std::string& keyword) {
	return keyword == "track" || keyword == "sfx" || keyword == "ogg" || keyword == "wave" || keyword == "voc";
}

std::vector<std::string> split_lines(const std::string& text) {
	std::vector<std::string> lines;
	size_t begin = 0;
	while (begin <= text.size()) {
		const size_t end = text.find('\n', begin);
		if (end == std::string::npos) {
			if (begin < text.size()) {
				lines.push_back(text.substr(begin));
			}
			break;
		}
		lines.push_back(text.substr(begin, end - begin));
		begin = end + 1;
	}
	return lines;
}
} // namespace

std::vector<std::string> split_fields(const std::string& text) {
	std::vector<std::string> fields;
	size_t begin = 0;
	while (begin < text.size()) {
		const size_t end = text.find('/', begin);
		if (end == std::string::npos) {
			fields.push_back(text.substr(begin));
			return fields;
		}
		fields.push_back(text.substr(begin, end - begin));
		begin = end + 1;
	}
	return fields;
}

int parse_int_field(const std::vector<std::string>& fields, size_t index, int fallback) {
	if (index >= fields.size()) {
		return fallback;
	}
	const char* start = fields[index].c_str();
	char* end = nullptr;
	errno = 0;
	const long long value = std::strtoll(start, &end, 10);
	if (end == start || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
		std::cerr << "Invalid integer at index " << index << ", using default value: " << fallback << std::endl;
		return fallback;
	}
	return static_cast<int>(value);
}

std::string trim_whitespace(const std::string& text) {
	static const char* const blanks = " \t\r\n";
	const size_t first = text.find_first_not_of(blanks);
	if (first == std::string::npos) {
		return {};
	}
	return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::pair<std::string, int> parse_alignment_prefix(const std::string& line) {
	if (line.size() > 1 && line[0] == '\\') {
		switch (line[1]) {
		case 'C':
			return {line.substr(2), 1};
		case 'L':
			return {line.substr(2), 2};
		case 'R':
			return {line.substr(2), 3};
		default:
			break;
		}
	}
	return {line, 0};
}

Play_Scene::Play_Scene(const std::string& name)
    : scene_name(name), archive_path(patch_or_static(name + ".flx")),
      script_path(patch_or_static(name + "_info.txt")) {
	const File_spec fonts(engine_archive_path(), 29);
	const File_spec patch("<PATCH>/fonts_original.vga");
	try {
		Font_registry::add_font("CREDITS_FONT", fonts, patch, 18, 1, 1);
		Font_registry::add_font("HOT_FONT", fonts, patch, 19, 1, 1);
	} catch (const orvan_exception& e) {
		// Texts in a missing font are not drawn; the scene plays on.
		std::cerr << e.what() << std::endl;
	}
}

bool scene_available(const std::string& name) {
	const Play_Scene scene(name);
	return file_exists(scene.get_archive_path()) && file_exists(scene.get_script_path());
}

int poll_scene_key() {
	SDL_Event event;
	while (SDL_PollEvent(&event)) {
		if (controller_event_hook != nullptr) {
			controller_event_hook(event, 0);
		}
		if (event.type != SDL_EVENT_KEY_DOWN) {
			continue;
		}
		if (event.key.key == SDLK_RETURN || event.key.key == SDLK_SPACE) {
			return 1;
		}
		if (event.key.key == SDLK_ESCAPE) {
			return 2;
		}
	}
	return 0;
}

int aligned_text_x(int alignment, const std::string& text, const Font& font, int centre_x) {
	const int width = font.span_width(text.data(), text.size());
	switch (alignment) {
	case 1:
		return centre_x - width / 2;
	case 2:
		return centre_x + 10;
	case 3:
		return centre_x - width - 10;
	default:
		return 10;
	}
}

std::shared_ptr<Font> scene_font(int selector) {
	return Font_registry::get_font(selector == 1 ? "HOT_FONT" : "CREDITS_FONT");
}

bool Play_Scene::read_script() {
	std::unique_ptr<std::istream> in;
	try {
		open_istream(in, script_path, true);
	} catch (const file_open_exception&) {
		return false;
	}
	if (!in || !in->good()) {
		return false;
	}
	sections.clear();
	std::string name;
	std::string content;
	std::string line;
	while (std::getline(*in, line)) {
		line = trim_whitespace(line);
		if (name.empty() && (line.empty() || line[0] == '#')) {
			continue;
		}
		if (line.compare(0, 10, "%%section ") == 0) {
			add_section(name, content);
			name = line.substr(10);
			content.clear();
		} else if (line == "%%endsection") {
			add_section(name, content);
			name.clear();
			content.clear();
		} else if (name == "version" || name.empty()) {
			continue;
		} else {
			if (!content.empty()) {
				content += '\n';
			}
			content += line;
		}
	}
	add_section(name, content);
	return true;
}

void Play_Scene::add_section(const std::string& name, const std::string& content) {
	if (name.empty() || content.empty()) {
		return;
	}
	Scene_section section;
	if (name == "scene") {
		section.kind = Scene_section::animation;
		parse_scene_section(content, section.commands);
	} else if (name == "text") {
		section.kind = Scene_section::text_kind;
		parse_text_section(content, section.text);
	} else {
		return;
	}
	sections.push_back(std::move(section));
}

Audio_command Play_Scene::parse_audio_command(const std::vector<std::string>& fields) {
	Audio_command audio;
	const std::string& keyword = fields.empty() ? std::string() : fields[0];
	audio.kind = keyword == "track" ? Audio_command::track
	             : keyword == "sfx" ? Audio_command::sfx
	             : keyword == "ogg" ? Audio_command::ogg
	             : keyword == "wave" ? Audio_command::wave
	                                 : Audio_command::voc;
	audio.number = parse_int_field(fields, 1, 0);
	audio.start = parse_int_field(fields, 2, 0);
	audio.duration = parse_int_field(fields, 3, 0);
	audio.keep = parse_int_field(fields, 4, 0);
	return audio;
}

void Play_Scene::parse_scene_section(const std::string& content, std::vector<Scene_command>& commands) {
	for (const std::vector<std::string>& fields : command_lines(content)) {
		if (fields.empty()) {
			continue;
		}
		const std::string& keyword = fields[0];
		if (keyword == "flic") {
			Flic_command flic;
			flic.entry = parse_int_field(fields, 1, 0);
			flic.speed = fields.size() >= 3 ? parse_int_field(fields, 2, 0) : 0;
			flic.fade_in = fields.size() >= 4 ? parse_int_field(fields, 3, 0) : 0;
			flic.fade_out = fields.size() >= 5 ? parse_int_field(fields, 4, 0) : 0;
			flic.hold = fields.size() >= 6 ? parse_int_field(fields, 5, 0) : 0;
			append(commands, flic);
		} else if (keyword == "subtitle") {
			if (fields.size() < 6) {
				continue;
			}
			Subtitle_command subtitle;
			subtitle.entry = parse_int_field(fields, 1, 0);
			subtitle.start = parse_int_field(fields, 2, 0);
			subtitle.text_number = parse_int_field(fields, 3, 0);
			subtitle.font = parse_int_field(fields, 4, 0);
			subtitle.colour = parse_int_field(fields, 5, 0);
			subtitle.position = parse_int_field(fields, 6, 0);
			subtitle.duration = fields.size() >= 8 ? parse_int_field(fields, 7, 2000) : 2000;
			if (!load_subtitle_text(subtitle.entry, subtitle.text_number, subtitle.text, subtitle.halign)) {
				continue;
			}
			append(commands, std::move(subtitle));
		} else if (audio_keyword(keyword)) {
			append(commands, parse_audio_command(fields));
		}
	}
}

void Play_Scene::parse_text_section(const std::string& content, Text_section& text) {
	std::vector<std::string> raw;
	const std::vector<std::vector<std::string>> lines = command_lines(content, &raw);
	for (size_t n = 0; n < lines.size(); ++n) {
		const std::vector<std::string>& fields = lines[n];
		if (fields.empty()) {
			continue;
		}
		const std::string& keyword = fields[0];
		if (keyword == "text") {
			if (fields.size() < 5) {
				std::cerr << "Play_Scene Error: Invalid text command format: " << raw[n] << std::endl;
				continue;
			}
			// A field that is no number takes 0, as every command's fields do.
			const int entry = parse_int_field(fields, 1, 0);
			const int font = parse_int_field(fields, 2, 0);
			const int palette = parse_int_field(fields, 3, 0);
			const int mode = parse_int_field(fields, 4, 0);
			std::string loaded;
			if (!load_flex_text(entry, loaded)) {
				std::cerr << "Play_Scene Error: Could not load text " << entry << " from FLX file" << std::endl;
				continue;
			}
			text.scroll = mode == 0;
			text.font = font;
			text.palette = palette;
			text.delay = mode == 1 ? 3000 : mode >= 2 ? mode : 0;
			const std::vector<std::string> text_lines = split_lines(loaded);
			if (mode == 0) {
				for (const std::string& l : text_lines) {
					text.lines.push_back({l, 0});
				}
			} else {
				std::string page;
				for (const std::string& l : text_lines) {
					if (l.empty()) {
						if (!page.empty()) {
							text.lines.push_back({page, 0});
							page.clear();
						}
						continue;
					}
					if (!page.empty()) {
						page += '\n';
					}
					page += l;
				}
				if (!page.empty()) {
					text.lines.push_back({page, 0});
				}
			}
		} else if (audio_keyword(keyword)) {
			append(text.commands, parse_audio_command(fields));
		}
	}
}

bool Play_Scene::load_flex_text(int entry, std::string& out) {
	if (entry < 0) {
		return false;
	}
	try {
		size_t size = 0;
		const std::unique_ptr<uint8_t[]> bytes =
		    Entry_buffer::from_file(File_spec(archive_path), static_cast<uint32_t>(entry)).copy_bytes(size);
		if (!bytes || size == 0) {
			return false;
		}
		out.assign(reinterpret_cast<const char*>(bytes.get()), size);
		return true;
	} catch (const std::exception& e) {
		std::cerr << "Play_Scene Error: loading text from flx: " << e.what() << std::endl;
		return false;
	}
}

bool Play_Scene::load_subtitle_text(int entry, int number, std::string& out, int& alignment) {
	if (number < 0 || number > 999) {
		std::cerr << "Play_Scene Error: loading subtitle: text number " << number << " has no three-digit key"
		          << std::endl;
		return false;
	}
	std::string text;
	if (!load_flex_text(entry, text)) {
		return false;
	}
	char key[8];
	std::snprintf(key, sizeof key, "%03d:", number);
	const size_t key_length = 4;
	for (const std::string& line : split_lines(text)) {
		if (line.compare(0, key_length, key) != 0) {
			continue;
		}
		auto [rest, align] = parse_alignment_prefix(line.substr(key_length));
		std::string result;
		for (size_t i = 0; i < rest.size(); ++i) {
			if (rest[i] == '\\' && i + 1 < rest.size() && rest[i + 1] == 'n') {
				result += '\n';
				++i;
			} else {
				result += rest[i];
			}
		}
		out = std::move(result);
		alignment = align;
		return true;
	}
	return false;
}

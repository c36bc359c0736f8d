// The engine data builder: turns the sources in data/ into orvan.flx,
// orvan_bg.flx and orvan_si.flx, and writes the header with their expected
// checksums that the start-up check compiles in.
//
//   orvan_data_builder SOURCE_DIR OUTPUT_DIR HEADER
//
// Each archive is described by SOURCE_DIR/NAME.txt (see data/README.md).

#include "flic.h"
#include "sources.h"
#include "writers.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

using namespace Data_build;
namespace fs = std::filesystem;

// The order is shared by index with the checksums in main and the constant names in header_text;
// change all of them together.
const char* const archive_names[] = {"orvan.flx", "orvan_bg.flx", "orvan_si.flx"};

Bytes file_bytes(const fs::path& file) {
	std::ifstream in(file, std::ios::binary);
	if (!in)
		throw Source_error(file.string(), 0, "cannot open the file");
	return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The shape of a "shape" source: FILE (its only shape) or FILE:S (section S).
const Shape_pictures& pick_shape(const Shape_sections& shapes, const std::string& which, const std::string& file,
                                 int line) {
	// With no section named, the file must hold exactly one shape, whatever its number.
	if (which.empty()) {
		if (shapes.size() != 1)
			throw Source_error(file, line, "the shape file holds several shapes: name one with ':N'");
		return shapes.begin()->second;
	}
	auto it = shapes.find(static_cast<int>(parse_number(which, file, line)));
	if (it == shapes.end())
		throw Source_error(file, line, "the shape file has no shape " + which);
	return it->second;
}

// Turns a manifest into the bytes of one archive. One builder serves all the archives of a run, so
// a shape file used by several entries is parsed once.
class Archive_builder {
public:
	Archive_builder(const fs::path& source_dir)
	    : dir(source_dir), text_glyphs(load_glyph_set(dir / "fonts/sans.glyphs")) {}

	Bytes build(const Manifest& m) {
		// Numbers the manifest does not list stay empty entries, so the others keep their
		// positions. Each number must lie below m.count, as it is used as an index unchecked.
		std::vector<Bytes> entries(static_cast<std::size_t>(m.count));
		for (const auto& e : m.entries)
			entries[static_cast<std::size_t>(e.number)] = entry(m, e);
		return flex_archive(m.title, entries);
	}

private:
	// Must stay declared before text_glyphs, whose initialiser reads it to find the glyph file.
	fs::path dir;
	Glyph_set text_glyphs;

	// Loads on first use. The reference stays good while further files are added, since a std::map
	// does not move its elements; the flic and archive kinds rely on this when they hold pointers
	// across several loads.
	const Shape_sections& shapes_of(const fs::path& file) {
		auto it = shape_files.find(file);
		if (it == shape_files.end())
			it = shape_files.emplace(file, load_shape_file(file, text_glyphs)).first;
		return it->second;
	}
	std::map<fs::path, Shape_sections> shape_files;

	Bytes entry(const Manifest& m, const Manifest_entry& e) {
		const std::string mf = m.file.string();
		// Called only by kinds that take a single plain path, which it resolves against the source
		// folder.
		auto one_source = [&]() {
			if (e.sources.size() != 1)
				throw Source_error(mf, e.line, "'" + e.kind + "' takes one source");
			return dir / e.sources[0];
		};
		if (e.kind == "empty") {
			if (!e.sources.empty())
				throw Source_error(mf, e.line, "an empty entry takes no source");
			return {};
		}
		if (e.kind == "text") {
			if (e.sources.empty())
				throw Source_error(mf, e.line, "a text entry needs its files");
			Bytes out;
			// The files are joined in the order listed with nothing put between them, so a line
			// break at a join has to come from the files.
			for (const auto& s : e.sources) {
				Bytes part = file_bytes(dir / s);
				out.insert(out.end(), part.begin(), part.end());
			}
			return out;
		}
		if (e.kind == "palette")
			return load_palette(one_source());
		if (e.kind == "music")
			return load_music_score(one_source());
		if (e.kind == "blends")
			return load_blends(one_source());
		if (e.kind == "container")
			return load_container_table(one_source());
		if (e.kind == "shape") {
			std::string src = e.sources.size() == 1 ? e.sources[0] : "";
			if (src.empty())
				throw Source_error(mf, e.line, "'shape' takes one source");
			// "a.txt:3" gives the file a.txt and section 3. Without a colon, substr(0, npos) is
			// the whole name and which stays empty.
			auto colon = src.find(':');
			std::string which = colon == std::string::npos ? "" : src.substr(colon + 1);
			fs::path file = dir / src.substr(0, colon);
			return encode_shape(pick_shape(shapes_of(file), which, mf, e.line));
		}
		if (e.kind == "fonts") {
			auto fonts = load_font_list(one_source());
			// The map is in number order, so its last key gives the size: fonts 0 and 3 make four
			// parts, with 1 and 2 left empty.
			int count = fonts.empty() ? 0 : fonts.rbegin()->first + 1;
			std::vector<Bytes> parts(static_cast<std::size_t>(count));
			for (const auto& [n, frames] : fonts)
				parts[static_cast<std::size_t>(n)] = encode_shape(frames);
			return flex_archive("Lanterfel fonts", parts);
		}
		if (e.kind == "flic") {
			// The return type has to be spelled out: a deduced one would return a copy, and the
			// scene's pointers to its pictures would dangle. The file and line passed in are the
			// scene's, so errors point at the script and not at the manifest.
			const Flic_scene scene = load_flic_scene(one_source(), [&](const std::string& src, const std::string& file,
			                                                           int line) -> const Shape_pictures& {
				auto colon = src.find(':');
				std::string which = colon == std::string::npos ? "" : src.substr(colon + 1);
				return pick_shape(shapes_of(dir / src.substr(0, colon)), which, file, line);
			});
			return encode_flc(scene.frames, scene.width, scene.height, scene.speed, load_palette(scene.palette));
		}
		if (e.kind == "sounds")
			return flex_archive("Lanterfel sounds", load_sound_list(one_source()));
		if (e.kind == "archive") {
			// A file of "shape N" sections, or N=FILE pairs of one-shape files.
			std::map<int, const Shape_pictures*> members;
			// Both forms may be mixed in one entry; they fill the same map, so a number given by
			// two sources is refused.
			for (const auto& s : e.sources) {
				auto eq = s.find('=');
				if (eq == std::string::npos) {
					for (const auto& [n, frames] : shapes_of(dir / s)) {
						// The number becomes an index into parts below, so it cannot be negative.
						if (n < 0)
							throw Source_error(s, 0, "an archive's shapes need 'shape N' sections");
						if (!members.emplace(n, &frames).second)
							throw Source_error(mf, e.line, "shape " + std::to_string(n) + " is given twice");
					}
				} else {
					long n = parse_number(s.substr(0, eq), mf, e.line);
					if (n < 0 || n > 65535)
						throw Source_error(mf, e.line, "shape number outside 0-65535");
					// The empty section name makes pick_shape insist on a file with one shape; its
					// own number is ignored in favour of N.
					const auto& frames = pick_shape(shapes_of(dir / s.substr(eq + 1)), "", mf, e.line);
					if (!members.emplace(static_cast<int>(n), &frames).second)
						throw Source_error(mf, e.line, "shape " + s.substr(0, eq) + " is given twice");
				}
			}
			// Sized by the highest number, as for fonts: shapes 2 and 5 give six parts, four of
			// them empty.
			int count = members.empty() ? 0 : members.rbegin()->first + 1;
			std::vector<Bytes> parts(static_cast<std::size_t>(count));
			for (const auto& [n, frames] : members)
				parts[static_cast<std::size_t>(n)] = encode_shape(*frames);
			return flex_archive("Lanterfel shapes", parts);
		}
		throw Source_error(mf, e.line, "unknown entry kind '" + e.kind + "'");
	}
};

// Taking the array by reference fixes its length at three, in step with names and the loop.
std::string header_text(const std::uint32_t (&crcs)[3]) {
	static const char* const names[] = {"orvan_flx_crc", "orvan_bg_flx_crc", "orvan_si_flx_crc"};
	std::ostringstream out;
	out << "// Written by the engine data builder from the archives of this build.\n"
	    << "#pragma once\n\n#include <cstdint>\n\nnamespace Engine_data {\n";
	for (int i = 0; i < 3; ++i) {
		// Ten characters and the closing zero fit.
		char hex[16];
		std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(crcs[i]));
		out << "inline constexpr std::uint32_t " << names[i] << " = " << hex << "u;\n";
	}
	out << "} // namespace Engine_data\n";
	return out.str();
}

} // namespace

// Returns 2 for a wrong command line and 1 for a failed build, with the reason on standard error.
int main(int argc, char** argv) {
	if (argc != 4) {
		std::cerr << "usage: " << (argc > 0 ? argv[0] : "orvan_data_builder") << " SOURCE_DIR OUTPUT_DIR HEADER\n";
		return 2;
	}
	try {
		fs::path source_dir = argv[1];
		fs::path output_dir = argv[2];
		fs::path header = argv[3];
		fs::create_directories(output_dir);
		// A bare file name has no folder to create.
		if (header.has_parent_path())
			fs::create_directories(header.parent_path());
		Archive_builder builder(source_dir);
		std::uint32_t crcs[3];
		for (int i = 0; i < 3; ++i) {
			Manifest m = load_manifest(source_dir / (std::string(archive_names[i]) + ".txt"));
			fs::path out = output_dir / archive_names[i];
			write_file_if_changed(out, builder.build(m));
			// Taken from the file on disk, so it must follow the write.
			crcs[i] = file_checksum(out);
		}
		// Reached only when all three archives are done: an error before this leaves the header as
		// it was, though archives already written stay.
		std::string text = header_text(crcs);
		write_file_if_changed(header, Bytes(text.begin(), text.end()));
	} catch (const std::exception& e) {
		std::cerr << "orvan_data_builder: " << e.what() << '\n';
		return 1;
	}
	return 0;
}

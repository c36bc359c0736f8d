/*
 * Loads the running game's shape files, fonts and colour tables, and hands out frames, text
 * drawing and painting from them. load_all empties the caches and then fills the library step by
 * step, while the reload methods redo single parts of it. A painter asks lookup_frame for a frame
 * and its translucency flag, then passes both to paint_frame, which picks the drawing routine and
 * uses the xform tables. Cached entries are plain pointers into frames the files own, so a cache
 * has to be emptied before its file is loaded again. File 0 is the library object itself, which
 * shifts the other files one place down in their array.
 */
#include "shapes/shape_library.h"

#include "files/archive_registry.h"
#include "files/exceptions.h"
#include "files/utils.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "imagewin/image_window8.h"
#include "shapes/engine_archive.h"
#include "shapes/font.h"
#include "shapes/miscinf.h"
#include "shapes/fonts_vga_file.h"
#include "shapes/palette.h"
#include "shapes/shape.h"
#include "shapes/shape_frame.h"
#include "shapes/shapeinf/data_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {
const char* const static_palettes = "<STATIC>/palettes.flx";
const char* const patch_palettes = "<PATCH>/palettes.flx";
const char* const static_gumps = "<STATIC>/gumps.vga";
const char* const patch_gumps = "<PATCH>/gumps.vga";

// The engine archive's font sets and shortcut-bar icons.
constexpr int original_fonts_entry = 29;
constexpr int serif_fonts_entry = 30;
constexpr int shortcut_bar_entry = 31;
// The blend colours in the game-specific engine archives.
constexpr int black_gate_blends_entry = 10;
constexpr int serpent_isle_blends_entry = 7;
// Length of the leads array, passed along with it to load_fonts; fonts 0 to 9 therefore have an
// entry.
constexpr int vertical_lead_count = 10;

// Red, green, blue (8-bit) and strength of the blends used when no file
// supplies them.
struct Blend {
	uint8_t red, green, blue, strength;
};
// Seventeen records: used as the fallback, they serve colours 238 (255 - 17) to 254, in this
// order.
constexpr Blend default_blends[] = {
    {208, 216, 224, 192}, {136, 44, 148, 198}, {248, 252, 80, 211}, {144, 148, 252, 247}, {64, 216, 64, 201},
    {204, 60, 84, 140},   {144, 40, 192, 128}, {96, 40, 16, 128},   {100, 108, 116, 192}, {68, 132, 28, 128},
    {255, 208, 48, 64},   {28, 52, 255, 128},  {8, 68, 0, 128},     {255, 8, 8, 118},     {255, 244, 248, 128},
    {56, 40, 32, 128},    {228, 224, 214, 82},
};

// The special pixels: colours of palette 0 the painters use by index.
constexpr uint8_t special_colours[7][3] = {
    {0, 0, 0}, {4, 63, 4}, {62, 62, 55}, {62, 62, 5}, {30, 40, 63}, {63, 4, 4}, {49, 27, 49},
};

// Maps each colour to itself. The table is a function-local static, so the pointer stays valid for
// the rest of the program and can stand in wherever no xform table exists.
const uint8_t* identity_table() {
	static const auto table = [] {
		std::array<uint8_t, 256> t{};
		for (int c = 0; c < 256; c++) {
			t[c] = static_cast<uint8_t>(c);
		}
		return t;
	}();
	return table.data();
}

// The font archive and its patch for the "config/gameplay/fonts" setting.
std::pair<File_spec, File_spec> font_specs() {
	const std::string setting = font_setting_in_use();
	if (setting == "serif") {
		return {File_spec(engine_archive_path(), serif_fonts_entry), File_spec("<PATCH>/fonts_serif.vga")};
	}
	if (setting == "disabled") {
		return {File_spec("<STATIC>/fonts.vga"), File_spec("<PATCH>/fonts.vga")};
	}
	return {File_spec(engine_archive_path(), original_fonts_entry), File_spec("<PATCH>/fonts_original.vga")};
}

// Fonts 0 and 7 of the original sets (and of the game's own fonts in the
// French and German Black Gate) sit 5 pixels tighter.
std::array<int, vertical_lead_count> vertical_leads() {
	// The braces set all ten leads to 0, so only the two fonts changed below differ from normal
	// spacing.
	std::array<int, vertical_lead_count> leads{};
	const std::string setting = font_setting_in_use();
	if (setting == "original" ||
	    (setting == "disabled" && game_type == BLACK_GATE && (game_language == 1 || game_language == 2))) {
		leads[0] = -5;
		leads[7] = -5;
	}
	return leads;
}

// The throw at the end is what keeps the noreturn promise: it is reached when there is no game
// window yet, and also if the window's own abort call were to return.
[[noreturn]] void abort_fatal(const char* message) {
	if (Game_window* gwin = Game_window::get_instance()) {
		// The message goes in as an argument rather than as the format, so a percent sign in it is
		// printed as it is.
		gwin->abort_with_fatal_error("%s", message);
	}
	std::cerr << "Orvan (fatal): " << message << std::endl;
	throw quit_exception(-1);
}
} // namespace

Shape_library* Shape_library::instance = nullptr;

// Registers the object as the single instance. The invisible table points at the identity table
// from the start, so get_invisible_xform gives a usable table even before load_blends_and_xforms
// has run.
Shape_library::Shape_library() : invisible_xform(identity_table()) {
	if (instance != nullptr) {
		std::fprintf(stderr, "Assertion failed: instance == nullptr\n");
		std::abort();
	}
	instance = this;
	// Caches are indexed by file number and files by number minus one: file 1 (gumps) is files[0]
	// and uses frame_caches[1]. Cache 0 belongs to the library itself, whose own reset_shape
	// handles it.
	for (int f = shape_file_gumps; f < shape_file_count; f++) {
		files[f - 1].set_cache(&frame_caches[f]);
	}
}

Shape_library::~Shape_library() {
	if (this != instance) {
		std::fprintf(stderr, "Assertion failed: this == instance\n");
		std::abort();
	}
	instance = nullptr;
	empty_caches();
}

void Shape_library::empty_caches() {
	for (Frame_cache& cache : frame_caches) {
		cache.clear();
	}
}

// Number 0 gives this object, 1 to 7 give files[0] to files[6]. The shapes test has to come first,
// because 0 would otherwise index files[-1].
Vga_file* Shape_library::get_file(int file) {
	if (file == shape_file_shapes) {
		return this;
	}
	if (file < 0 || file >= shape_file_count) {
		return nullptr;
	}
	return &files[file - 1];
}

// Records a lookup result, growing the table only as far as the highest shape and frame seen.
// Growing may move the slots, so a pointer got from find must not be kept across a store;
// lookup_frame returns a copy for that reason.
void Shape_library::Frame_cache::store(int shape, int frame, const Frame_lookup& found) {
	if (!in_table(shape, frame)) {
		others[{shape, frame}] = found;
		return;
	}
	const auto s = static_cast<size_t>(shape);
	const auto f = static_cast<size_t>(frame);
	if (s >= by_shape.size()) {
		by_shape.resize(s + 1);
	}
	std::vector<Slot>& frames = by_shape[s];
	if (f >= frames.size()) {
		frames.resize(f + 1);
	}
	// Counted only when the slot was unknown, so storing the same pair twice leaves size()
	// correct.
	if (!frames[f].known) {
		table_count++;
	}
	frames[f] = Slot{found, true};
}

// Drops what is cached for one shape from both stores. A shape inside the table can also have
// entries in the map, for example shape 5 with frame 1024 or frame -1, so both are always
// searched.
void Shape_library::Frame_cache::forget_shape(int shape) {
	if (shape >= 0 && static_cast<size_t>(shape) < by_shape.size()) {
		std::vector<Slot>& frames = by_shape[static_cast<size_t>(shape)];
		// The known slots must be taken off the count before the vector is cleared, since
		// afterwards nothing tells how many there were.
		for (const Slot& slot : frames) {
			table_count -= slot.known ? 1 : 0;
		}
		frames.clear();
	}
	// The map is ordered by shape and then frame, so the range from the smallest to the largest
	// frame number covers exactly this shape's entries.
	others.erase(others.lower_bound({shape, INT32_MIN}), others.upper_bound({shape, INT32_MAX}));
}

void Shape_library::Frame_cache::clear() {
	by_shape.clear();
	table_count = 0;
	others.clear();
}

// The cache is cleared first because emptying the shape invalidates the frame pointers stored
// there.
Shape* Shape_library::reset_shape(int shapenum) {
	frame_caches[shape_file_shapes].forget_shape(shapenum);
	return Vga_file::reset_shape(shapenum);
}

Shape* Shape_library::Cached_file::reset_shape(int shapenum) {
	if (cache) {
		cache->forget_shape(shapenum);
	}
	return Vga_file::reset_shape(shapenum);
}

// Serves a frame from the file's cache, or fetches it and stores the answer. A missing frame is
// stored too, as a null pointer in a known slot, so asking for it again does not go back to the
// file until the cache is cleared. A wrong file number gives an empty result and touches no cache.
Frame_lookup Shape_library::lookup_frame(int file, int shape, int frame) {
	if (file < 0 || file >= shape_file_count) {
		std::cerr << "Error! Wrong ShapeFile!" << std::endl;
		return {};
	}
	Frame_cache& cache = frame_caches[file];
	if (const Frame_lookup* known = cache.find(shape, frame)) {
		return *known;
	}
	Frame_lookup found;
	found.frame = get_file(file)->get_frame(shape, frame);
	// Only world shapes carry their own translucency flag; sprites are always translucent and
	// frames of the remaining files never are.
	if (file == shape_file_shapes) {
		found.translucent = get_info(shape).is_translucent();
	} else {
		found.translucent = file == shape_file_sprites;
	}
	cache.store(shape, frame, found);
	return found;
}

// Table n starts at byte n * 256, so table 2 starts at 512. The pointer leads into the xforms
// vector and must be fetched again after load_blends_and_xforms, which may reallocate it.
const uint8_t* Shape_library::get_xform(int n) const {
	if (n < 0 || n >= get_xforms_count()) {
		return nullptr;
	}
	return xforms.data() + static_cast<size_t>(n) * 256;
}

void Shape_library::load_special_pixels() {
	Screen_palette palette;
	palette.load_from_file_or_patch(File_spec(static_palettes), File_spec(patch_palettes), 0);
	// The special colours are already on the palette's 0 to 63 scale, so unlike the 8-bit blend
	// colours they are not divided by 4.
	for (int i = 0; i < 7; i++) {
		const uint8_t* c = special_colours[i];
		special_pixels[i] = static_cast<uint8_t>(palette.closest_colour(c[0], c[1], c[2], 224));
	}
}

std::vector<File_spec> Shape_library::paperdoll_sources() {
	return Misc_shape_tables::get_paperdoll_sources().paperdoll_sources;
}

// Decides whether paperdolls and multiracial avatars can be used. Serpent Isle cannot run without
// the paperdoll file and stops here; Black Gate goes on without it. In Black Gate both features
// depend on files borrowed from Serpent Isle, and each can fail without the other. For any other
// game the multiracial flag is left as it was.
void Shape_library::load_paperdolls() {
	bool loaded = false;
	try {
		// A file exception counts the same as a load that returns false, so the game-specific
		// handling below covers both cases.
		loaded = files[shape_file_paperdolls - 1].load_sources(paperdoll_sources(), false);
	} catch (const file_exception&) {
		loaded = false;
	}
	paperdolls_available = loaded;
	if (!loaded) {
		if (game_type == SERPENT_ISLE) {
			abort_fatal("Can't open 'paperdol.vga' file.");
		}
		if (game_type == BLACK_GATE) {
			std::cerr << "Couldn't open SI 'paperdol.vga'." << std::endl;
			std::cerr << "Support for SI Paperdolls in BG is disabled." << std::endl;
		}
	}
	if (game_type == SERPENT_ISLE) {
		multiracial_available = true;
		return;
	}
	if (game_type != BLACK_GATE) {
		return;
	}
	if (loaded) {
		std::vector<std::pair<int, int>> pairs;
		for (const Shape_import& import : Misc_shape_tables::get_gump_imports()) {
			pairs.emplace_back(import.shape, import.source_shape);
		}
		// The paperdolls need the imported gumps as well, so a failed import, or an empty import
		// list, withdraws the availability set above.
		if (pairs.empty() ||
		    !files[shape_file_gumps - 1].load_imports(File_spec("<SERPENT_STATIC>/gumps.vga"), pairs)) {
			paperdolls_available = false;
			std::cerr << "Couldn't open SI 'gumps.vga'." << std::endl;
			std::cerr << "Support for SI Paperdolls in BG is disabled." << std::endl;
		} else {
			std::cout << "Support for SI Paperdolls is enabled." << std::endl;
		}
	}
	std::vector<std::pair<int, int>> skins;
	for (const Shape_import& import : Misc_shape_tables::get_imported_skins()) {
		skins.emplace_back(import.shape, import.source_shape);
	}
	// Skins are imported into the world shapes, that is into this object, and not into one of the
	// numbered files. This runs whether or not the paperdolls loaded.
	multiracial_available = !skins.empty() && load_imports(File_spec("<SERPENT_STATIC>/shapes.vga"), skins);
	if (multiracial_available) {
		std::cout << "Support for SI Multiracial Avatars is enabled." << std::endl;
	} else {
		std::cerr << "Couldn't open SI 'shapes.vga'." << std::endl;
		std::cerr << "Support for SI Multiracial Avatars is disabled." << std::endl;
	}
}

// Opens the world shapes, reads their information records, then adjusts the records in two passes:
// first the extended-frames flag, then the copies for avatar bodies. The second pass has to follow
// the first so that the records it copies from are finished.
void Shape_library::load_shapes_and_info() {
	const bool editing = game_is_editing;
	open_shapes(game_type == BLACK_GATE && !editing);
	read_info(game_type, editing);
	const int count = get_num_shapes();
	for (int s = 0; s < count; s++) {
		if (!has_info(s)) {
			continue;
		}
		Shape* shape = find_shape(s);
		if (!shape) {
			continue;
		}
		// Frame 0 is requested when it is not there yet, so that the frame count tested below is
		// taken from a shape that has been read.
		if (shape->get_frame_slots() == 0 || !shape->get_frame(0)) {
			get_frame(s, 0);
		}
		// Exactly 32 frames is still an ordinary shape; the flag starts at 33.
		if (shape->get_num_frames() > 32) {
			get_or_create_info(s).set_extended_frames(true);
		}
	}
	// Copies, not references: creating the body entries below may move records.
	const Shape_info male = get_info(Misc_shape_tables::default_avatar_shape());
	const Shape_info female = get_info(Misc_shape_tables::default_alt_avatar_shape());
	for (const Skin_data& skin : Misc_shape_tables::get_skin_table()) {
		if (!skin.copy_info) {
			continue;
		}
		// The body's sex picks the source record, and both the dressed and the naked shape of the
		// skin receive it.
		const Shape_info& from = skin.is_female ? female : male;
		get_or_create_info(skin.shape_num).copy_from(from, true);
		get_or_create_info(skin.naked_shape).copy_from(from, true);
	}
}

void Shape_library::reload_shape_info() {
	reload_info(game_type);
}

void Shape_library::load_sprites() {
	Vga_file& sprites = files[shape_file_sprites - 1];
	sprites.load_files(File_spec("<STATIC>/sprites.vga"), File_spec("<PATCH>/sprites.vga"));
	if (game_type != SERPENT_ISLE || !game_is_beta) {
		return;
	}
	// The beta lacks the first sprite; it is borrowed from a full game, or
	// made of single dots when there is none.
	const std::vector<std::pair<int, int>> first_sprite{{0, 0}};
	// The first donor that exists ends the search, so the single dots are used only when neither
	// file is there.
	for (const char* donor : {"<SERPENT_STATIC>/sprites.vga", "<ULTIMA7_STATIC>/sprites.vga"}) {
		if (file_exists(donor)) {
			sprites.load_imports(File_spec(donor), first_sprite);
			return;
		}
	}
	// The call reaches Cached_file's override, so cached frames of sprite 0 are forgotten before
	// the shape is refilled.
	if (Shape* shape = sprites.reset_shape(0)) {
		const uint8_t dot = 118;
		for (int f = 0; f < 28; f++) {
			// Taking the address of a local is fine here, because the Shape_frame constructor for
			// a plain pointer copies the picture.
			shape->insert_frame(std::make_unique<Shape_frame>(&dot, 1, 1, 0, 0, true), f);
		}
	}
}

// Black Gate has one more source, placed between the game's own file and the patch, which stays
// last in the list.
std::vector<File_spec> Shape_library::face_sources() const {
	std::vector<File_spec> sources{File_spec("<STATIC>/faces.vga")};
	if (game_type == BLACK_GATE) {
		const Game_resource faces = game_resource("files/mrfacesvga");
		sources.emplace_back(faces.str, faces.num);
	}
	sources.emplace_back("<PATCH>/faces.vga");
	return sources;
}

// Loads into an existing Fonts_vga_file, so load_all can fill a new one and reload_file can
// refresh the one in use.
void Shape_library::load_fonts_into(Fonts_vga_file& fonts) {
	const auto [spec, patch] = font_specs();
	const auto leads = vertical_leads();
	fonts.load_fonts(spec, patch, leads.data(), vertical_lead_count);
}

// Builds one 256-byte table per translucent colour, plus the blend colours indexed by palette
// colour. n is the number of translucent colours and sets the size of xforms; records is the
// number of blends at hand and may be smaller. Everything is placed so that the last table belongs
// to colour 254.
void Shape_library::load_blends_and_xforms() {
	const File_spec game_engine(game_engine_archive_path(game_type),
	                            game_type == BLACK_GATE ? black_gate_blends_entry : serpent_isle_blends_entry);
	// Later specs are looked at first.
	const Entry_buffer entry =
	    Entry_buffer::from_file_list(File_spec("<STATIC>/blends.dat"), game_engine, File_spec("<PATCH>/blends.dat"), 0);
	// The count byte gives the number of translucent colours; only the
	// records the data really holds are used.
	std::vector<Blend> blends;
	int n = 0;
	if (entry.data() != nullptr && entry.size() > 0) {
		n = entry.data()[0];
		// One count byte is followed by four bytes per record. A count of 17 in 41 bytes of data
		// gives (41 - 1) / 4 = 10 records, while n stays 17 and the colour numbers do not shift.
		const size_t held = std::min<size_t>(static_cast<size_t>(n), (entry.size() - 1) / 4);
		for (size_t i = 0; i < held; i++) {
			const uint8_t* r = entry.data() + 1 + 4 * i;
			blends.push_back(Blend{r[0], r[1], r[2], r[3]});
		}
	} else {
		blends.assign(std::begin(default_blends), std::end(default_blends));
		n = static_cast<int>(blends.size());
	}
	const int records = static_cast<int>(blends.size());

	// Every table starts as the identity: a table the xform file lacks then
	// leaves colours as they are rather than turning them black.
	xforms.resize(static_cast<size_t>(n) * 256);
	for (int i = 0; i < n; i++) {
		std::copy(identity_table(), identity_table() + 256, xforms.begin() + static_cast<ptrdiff_t>(i) * 256);
	}
	if (file_exists("<STATIC>/xform.tbl") || file_exists("<PATCH>/xform.tbl")) {
		const Archive_source_list tables =
		    Archive_source_list::from_two(File_spec("<STATIC>/xform.tbl"), File_spec("<PATCH>/xform.tbl"));
		// Limited to n, so extra tables in the file cannot be written outside xforms.
		const int count = static_cast<int>(std::min<size_t>(static_cast<size_t>(n), tables.entry_count()));
		for (int k = 0; k < count; k++) {
			size_t size = 0;
			const auto bytes = tables.read_entry(static_cast<uint32_t>(k), size);
			if (bytes && size > 0) {
				// The file holds its tables in reverse order: with n = 17, entry 0 goes to table
				// 16 for colour 254 and entry 16 to table 0 for colour 238. A short entry changes
				// only its first bytes and leaves the rest as identity; a long one is cut at 256.
				std::copy(bytes.get(), bytes.get() + std::min<size_t>(size, 256),
				          xforms.begin() + static_cast<ptrdiff_t>(n - 1 - k) * 256);
			}
		}
	} else {
		Game_window* gwin = Game_window::get_instance();
		Screen_palette own;
		// Without xform files the tables are computed from palette 0, read into the window's own
		// palette object when there is one and otherwise into a local one.
		Screen_palette& palette = gwin && gwin->get_pal() ? *gwin->get_pal() : own;
		palette.load_from_file_or_patch(File_spec(static_palettes), File_spec(patch_palettes), 0);
		for (int i = 0; i < records; i++) {
			const Blend& b = blends[i];
			// Division by 4 brings the 8-bit components to the palette's 0 to 63 scale, for
			// example 208 to 52. Tables beyond the records at hand keep the identity.
			Screen_palette::build_blend_table(palette, b.red / 4, b.green / 4, b.blue / 4, b.strength,
			                                  xforms.data() + static_cast<size_t>(i) * 256);
		}
	}
	// Must be set after the resize above, because the old pointer may lead into memory the vector
	// has given up.
	invisible_xform = n > 0 ? xforms.data() + static_cast<size_t>(n - 1) * 256 : identity_table();

	// Colours without a blend keep 0.
	blend_colours.assign(256, 0);
	for (int i = 0; i < records; i++) {
		const int colour = 255 - n + i;
		if (colour < 0) {
			continue;
		}
		const Blend& b = blends[i];
		// Packed as strength, red, green, blue from the top byte down: the first default blend
		// (208, 216, 224, strength 192) becomes 0xC0D0D8E0 at colour 238.
		blend_colours[colour] = static_cast<uint32_t>(b.strength) << 24 | static_cast<uint32_t>(b.red) << 16 |
		                        static_cast<uint32_t>(b.green) << 8 | b.blue;
	}
}

// The order matters at the start: cached pointers go before any file replaces its frames, and old
// imports are freed before load_paperdolls and load_sprites add new ones.
void Shape_library::load_all() {
	empty_caches();
	free_imports();
	load_special_pixels();
	files[shape_file_gumps - 1].load_files(File_spec(static_gumps), File_spec(patch_gumps));
	load_paperdolls();
	load_sprites();
	files[shape_file_faces - 1].load_sources(face_sources());
	files[shape_file_engine - 1].load_files(File_spec(engine_archive_path()), std::nullopt);
	const std::string game_archive = game_resource("files/gameflx").str;
	std::cout << "Loading " << game_archive << "..." << std::endl;
	files[shape_file_game - 1].load_files(File_spec(game_archive), std::nullopt);
	files[shape_file_shortcuts - 1].load_sources(
	    {File_spec(engine_archive_path(), shortcut_bar_entry), File_spec("<PATCH>/shortcutbar.vga")});
	load_shapes_and_info();
	font_file = std::make_unique<Fonts_vga_file>();
	load_fonts_into(*font_file);
	load_blends_and_xforms();
}

// Empties the two caches before loading, so after a failure they hold no pointers into replaced
// frames. Exceptions derived from orvan_exception are turned into a false result, so the caller
// has one way to detect failure.
bool Shape_library::reload_gump_files() {
	U7file_registry::clear();
	frame_caches[shape_file_gumps].clear();
	frame_caches[shape_file_engine].clear();
	try {
		if (!files[shape_file_gumps - 1].load_files(File_spec(static_gumps), File_spec(patch_gumps))) {
			std::cerr << "Couldn't open 'gumps.vga'." << std::endl;
			return false;
		}
		if (!files[shape_file_engine - 1].load_files(File_spec(engine_archive_path()), std::nullopt)) {
			std::cerr << "Couldn't open 'orvan.flx'." << std::endl;
			return false;
		}
	} catch (const orvan_exception& e) {
		std::cerr << e.what() << std::endl;
		return false;
	}
	return true;
}

// Each case that replaces frames clears only that file's cache, and does so before loading. Fonts
// have no frame cache and are refreshed only if load_all has already created them.
void Shape_library::reload_file(int kind) {
	U7file_registry::clear();
	switch (kind) {
	case 0:
		frame_caches[shape_file_shapes].clear();
		load_shapes_and_info();
		break;
	case 1:
		frame_caches[shape_file_gumps].clear();
		files[shape_file_gumps - 1].load_files(File_spec(static_gumps), File_spec(patch_gumps), false);
		break;
	case 2:
		if (font_file) {
			load_fonts_into(*font_file);
		}
		break;
	case 3:
		frame_caches[shape_file_faces].clear();
		files[shape_file_faces - 1].load_sources(face_sources());
		break;
	case 4:
		frame_caches[shape_file_sprites].clear();
		load_sprites();
		break;
	case 5:
		frame_caches[shape_file_paperdolls].clear();
		files[shape_file_paperdolls - 1].load_sources(paperdoll_sources(), false);
		break;
	default:
		std::cerr << "Type not supported:  " << kind << std::endl;
		break;
	}
}

void Shape_library::reload_fonts(const File_spec& spec, const File_spec& patch_spec) {
	if (!font_file) {
		return;
	}
	const auto leads = vertical_leads();
	font_file->load_fonts(spec, patch_spec, leads.data(), vertical_lead_count);
}

// The shared pointer lets a caller go on using a font while the library reloads its set.
std::shared_ptr<Font> Shape_library::font_by_number(int n) const {
	return font_file ? font_file->get_font(n) : nullptr;
}

int Shape_library::draw_font_text(int n, const char* text, int x, int y) {
	return draw_text_in_font(font_by_number(n), text, x, y);
}

int Shape_library::draw_font_text_span(int n, const char* text, size_t length, int x, int y) {
	return draw_span_in_font(font_by_number(n), text, length, x, y);
}

int Shape_library::draw_text_in_font(const std::shared_ptr<Font>& font, const char* text, int x, int y) {
	Image_buffer8* target = current_paint_buffer();
	return font && target ? font->draw_text(target, text, x, y) : 0;
}

int Shape_library::draw_span_in_font(const std::shared_ptr<Font>& font, const char* text, size_t length, int x,
                                     int y) {
	Image_buffer8* target = current_paint_buffer();
	return font && target ? font->draw_text_span(target, text, length, x, y) : 0;
}

int Shape_library::font_text_width(int n, const char* text) const {
	const auto font = font_by_number(n);
	return font ? font->text_width(text) : 0;
}

int Shape_library::font_span_width(int n, const char* text, size_t length) const {
	const auto font = font_by_number(n);
	return font ? font->span_width(text, length) : 0;
}

int Shape_library::font_text_height(int n) const {
	const auto font = font_by_number(n);
	return font ? font->text_height() : 0;
}

// The lead is added to the height and may be negative: a font 12 pixels high with a lead of -5
// advances 7 pixels per line.
int Shape_library::font_line_spacing(int n) const {
	const auto font = font_by_number(n);
	return font ? font->text_height() + font->get_ver_lead() : 0;
}

int Shape_library::font_baseline(int n) const {
	const auto font = font_by_number(n);
	return font ? font->get_text_baseline() : 0;
}

int Shape_library::font_text_box_query(int n, const char* text, int x, int y, int w, int h, int px, int py,
                                       int vlead) const {
	const auto font = font_by_number(n);
	// A missing font gives -1 rather than 0, because 0 is a possible character index.
	return font ? font->char_index_in_box(text, x, y, w, h, px, py, vlead) : -1;
}

int Shape_library::draw_font_text_box(int n, const char* text, int x, int y, int w, int h, int vlead,
                                      bool page_at_sentence, bool centre, int xform, Text_box_cursor* cursor) {
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin ? gwin->get_win() : nullptr;
	if (!win) {
		return 0;
	}
	// A negative number means no shading. A number past the last table also shades nothing, since
	// get_xform then returns null.
	if (xform >= 0) {
		if (const uint8_t* table = get_xform(xform)) {
			win->fill_translucent(0, w, h, x, y, table);
		}
	}
	const auto font = font_by_number(n);
	// Into the paint target (a gump's layer while one paints), clipped there
	// to the box.
	Image_buffer8* target = current_paint_buffer();
	// Unlike the plain text methods, which draw nothing without a paint target, the box falls back
	// to the window's own buffer.
	if (target == nullptr) {
		target = win->get_ib8();
	}
	return font ? font->draw_text_box(target, text, x, y, w, h, vlead, page_at_sentence, centre, cursor) : 0;
}

void Shape_library::paint_frame(int x, int y, const Shape_frame* frame, bool translucent, const uint8_t* remap) const {
	Image_buffer8* buffer = current_paint_buffer();
	if (frame == nullptr || frame->get_data() == nullptr || buffer == nullptr) {
		return;
	}
	// Flat tiles are tested first because the RLE painters expect scanline records; a flat frame
	// is thus drawn as it is, whatever remap table or translucency is asked for.
	if (!frame->is_rle()) {
		frame->draw(buffer, x, y);
	} else if (remap != nullptr) {
		frame->draw_rle_remapped(buffer, x, y, remap);
	} else if (translucent && !xforms.empty()) {
		// With 17 tables, colours 238 to 254 are blended and the others are painted normally.
		// While no tables are loaded, a translucent frame falls through to the opaque painter.
		frame->draw_rle_translucent(buffer, x, y, xforms.data(), get_xforms_count());
	} else {
		frame->draw_rle(buffer, x, y);
	}
}


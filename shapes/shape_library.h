#ifndef LNTF_SHAPES_SHAPE_LIBRARY_H
#define LNTF_SHAPES_SHAPE_LIBRARY_H

#include "files/file_spec.h"
#include "shapes/shapes_vga_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class Font;
class Fonts_vga_file;
class Shape_frame;
struct Text_box_cursor;

// The shape files by number.
constexpr int shape_file_shapes = 0;   // world shapes: the library itself
constexpr int shape_file_gumps = 1;
constexpr int shape_file_paperdolls = 2;
constexpr int shape_file_sprites = 3;
constexpr int shape_file_faces = 4;
constexpr int shape_file_engine = 5;   // the engine's own archive
constexpr int shape_file_game = 6;     // the game's archive
constexpr int shape_file_shortcuts = 7;
constexpr int shape_file_count = 8;

// What a frame lookup finds: the frame (null when there is none) and whether
// it is painted translucently.
struct Frame_lookup {
	Shape_frame* frame = nullptr;
	bool translucent = false;
};

// The one owner of every shape file of the running game, its fonts and the
// colour tables painters use with them: the translucency (xform) tables, the
// blend colours and a few fixed colours of palette 0. It is the world-shapes
// file itself; the others are kept by number. Frames are served through a
// per-file cache so that painting a known frame costs one map search.
class Shape_library : public Shapes_vga_file {
public:
	// There is at most one; a second one is a programming error that ends
	// the program.
	Shape_library();
	~Shape_library() override;

	static Shape_library* get_instance() { return instance; }

	// Everything of the current game: shape files, fonts, blends and xforms.
	void load_all();
	// Gumps and the engine archive, usable before a game is loaded; false
	// (with a line on the error stream) when either cannot be opened.
	bool reload_gump_files();
	// One kind of file again, after the map editor changed it: 0 world
	// shapes and their information, 1 gumps, 2 fonts, 3 faces, 4 sprites,
	// 5 paperdolls.
	void reload_file(int kind);
	// Nothing before load_all has made the fonts.
	void reload_fonts(const File_spec& spec, const File_spec& patch_spec);
	void reload_shape_info();

	Frame_lookup lookup_frame(int file, int shape, int frame);
	Frame_lookup lookup_frame_if_valid(int file, int shape, int frame) {
		return frame == -1 || shape < 0 ? Frame_lookup{} : lookup_frame(file, shape, frame);
	}
	// The library itself for 0; null outside 0..7.
	Vga_file* get_file(int file);
	// Also forgets the cached frames of the shape.
	Shape* reset_shape(int shapenum) override;

	// The translucency tables, one per colour 255 - count .. 254.
	const uint8_t* get_xforms() const { return xforms.data(); }
	int get_xforms_count() const { return static_cast<int>(xforms.size() / 256); }
	// Null for a number outside the tables.
	const uint8_t* get_xform(int n) const;
	// The table of colour 254 (an identity table when there are none).
	const uint8_t* get_invisible_xform() const { return invisible_xform; }
	const std::vector<uint32_t>& get_blend_colours() const { return blend_colours; }
	uint8_t get_special_pixel(int n) const { return n >= 0 && n < 7 ? special_pixels[n] : 0; }

	bool are_paperdolls_available() const { return paperdolls_available; }
	bool are_paperdolls_enabled() const { return paperdolls_enabled; }
	void set_paperdolls_enabled(bool enabled) { paperdolls_enabled = enabled; }
	bool is_multiracial_available() const { return multiracial_available; }
	// The colours the shortcut bar is shown with, 256 of them; empty while
	// none is loaded (the bar then uses the window's palette).
	const std::vector<uint32_t>& get_shortcutbar_palette() const { return shortcutbar_palette; }
	void set_shortcutbar_palette(std::vector<uint32_t> colours) { shortcutbar_palette = std::move(colours); }

	// Fonts by number. Outside the loaded fonts nothing is drawn and every
	// measure is 0.
	std::shared_ptr<Font> font_by_number(int n) const;
	int draw_font_text(int n, const char* text, int x, int y);
	int draw_font_text_span(int n, const char* text, size_t length, int x, int y);
	int draw_text_in_font(const std::shared_ptr<Font>& font, const char* text, int x, int y);
	int draw_span_in_font(const std::shared_ptr<Font>& font, const char* text, size_t length, int x, int y);
	int font_text_width(int n, const char* text) const;
	int font_span_width(int n, const char* text, size_t length) const;
	int font_text_height(int n) const;
	int font_line_spacing(int n) const;
	int font_baseline(int n) const;
	int font_text_box_query(int n, const char* text, int x, int y, int w, int h, int px, int py, int vlead) const;
	int draw_font_text_box(int n, const char* text, int x, int y, int w, int h, int vlead, bool page_at_sentence,
	                       bool centre, int xform, Text_box_cursor* cursor = nullptr);

	// Paints the frame with its hot spot at (x, y) into the current paint
	// buffer: through the 256-byte remap table when one is given, else
	// translucent through the library's xform tables when asked, else opaque.
	// Nothing for a null frame or one without pixels.
	void paint_frame(int x, int y, const Shape_frame* frame, bool translucent, const uint8_t* remap = nullptr) const;

	// For tests and the benchmark: the number of cached (shape, frame) pairs.
	size_t cached_frames(int file) const {
		return file >= 0 && file < shape_file_count ? frame_caches[file].size() : 0;
	}

private:
	// The frames one file has served, by shape and frame number: a painter
	// or the world's loader asks for the same few frames again and again.
	// Numbers beyond what a shape file holds are kept in a map of their own.
	class Frame_cache {
	public:
		const Frame_lookup* find(int shape, int frame) const {
			if (in_table(shape, frame)) {
				const auto s = static_cast<size_t>(shape);
				const auto f = static_cast<size_t>(frame);
				if (s < by_shape.size() && f < by_shape[s].size() && by_shape[s][f].known) {
					return &by_shape[s][f].found;
				}
				return nullptr;
			}
			const auto it = others.find({shape, frame});
			return it != others.end() ? &it->second : nullptr;
		}
		void store(int shape, int frame, const Frame_lookup& found);
		void forget_shape(int shape);
		void clear();
		size_t size() const { return table_count + others.size(); }

	private:
		static constexpr int table_shapes = 1 << 16;
		static constexpr int table_frames = 1 << 10;
		static bool in_table(int shape, int frame) {
			return shape >= 0 && shape < table_shapes && frame >= 0 && frame < table_frames;
		}
		struct Slot {
			Frame_lookup found;
			bool known = false;
		};
		std::vector<std::vector<Slot>> by_shape;
		size_t table_count = 0;
		std::map<std::pair<int, int>, Frame_lookup> others;
	};

	// One of the shape files 1-7: emptying a shape, also when done through
	// get_file, drops the cached pointers into its frames.
	class Cached_file : public Vga_file {
	public:
		void set_cache(Frame_cache* frames) { cache = frames; }
		Shape* reset_shape(int shapenum) override;

	private:
		Frame_cache* cache = nullptr;
	};


	void load_special_pixels();
	void load_paperdolls();
	static std::vector<File_spec> paperdoll_sources();
	// The world shapes and their information, with the avatar bodies' copies.
	void load_shapes_and_info();
	void load_sprites();
	std::vector<File_spec> face_sources() const;
	void load_fonts_into(Fonts_vga_file& fonts);
	void load_blends_and_xforms();
	void empty_caches();

	static Shape_library* instance;

	std::array<Cached_file, shape_file_count - 1> files;
	std::unique_ptr<Fonts_vga_file> font_file;
	// count x 256 bytes, table i serving colour 255 - count + i.
	std::vector<uint8_t> xforms;
	std::vector<uint32_t> blend_colours;
	const uint8_t* invisible_xform;
	uint8_t special_pixels[7] = {};
	bool paperdolls_available = false;
	bool paperdolls_enabled = false;
	bool multiracial_available = false;
	std::vector<uint32_t> shortcutbar_palette;
	std::array<Frame_cache, shape_file_count> frame_caches;
};

#endif

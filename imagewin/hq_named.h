/*
 * Holds macros that expand to complete function definitions, so a scaler's source file needs only
 * a few lines. A scaling call picks a packer, takes the palette from the shared colour record and
 * runs the kernel over the rectangle; the 5-6-5 and 5-5-5 packers have fixed shifts, while the
 * other two kinds also read the record's target format. Both are read anew on each call, so the
 * record has to be current before a function is called. The mixtures write through the puts by
 * name, so the puts must be declared before the mixtures are expanded.
 */
#ifndef LNTF_IMAGEWIN_HQ_NAMED_H
#define LNTF_IMAGEWIN_HQ_NAMED_H

// The named functions of an hq scaler, all thin wrappers over the shared
// kernel, written once for every scaler: its four instances, and per kind of
// target its loader, its put and its mixtures. Include after the scaler's
// rule table and hq_kernel.h.

#include "imagewin/hq_kernel.h"

// Instances into 5-6-5, 5-5-5, any other 16-bit and any 32-bit target, of
// block side `side`, the width cut to the line where `cut`.
#define LNTF_HQ_INSTANCES(side, cut, rules, distinct, i565, i555, i16, i32)                                          \
	namespace {                                                                                                        \
	template <typename Pack>                                                                                           \
	void run_##rules(const Pack& pack, const uint8_t* source, int x, int y, int w, int h, int line_width,              \
	                 int height_bound, typename Pack::Pixel* dest, int dest_line_width) {                              \
		Hq_kernel::scale<side, cut, rules, distinct>(pack, Hq_kernel::palette(), source, x, y, w, h, line_width,       \
		                                             height_bound, dest, dest_line_width);                             \
	}                                                                                                                  \
	}                                                                                                                  \
	void i565(const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound, uint16_t* dest,     \
	          int dest_line_width) {                                                                                   \
		run_##rules(Hq_pack_565{}, source, x, y, w, h, line_width, height_bound, dest, dest_line_width);               \
	}                                                                                                                  \
	void i555(const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound, uint16_t* dest,     \
	          int dest_line_width) {                                                                                   \
		run_##rules(Hq_pack_555{}, source, x, y, w, h, line_width, height_bound, dest, dest_line_width);               \
	}                                                                                                                  \
	void i16(const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound, uint16_t* dest,      \
	         int dest_line_width) {                                                                                    \
		run_##rules(Hq_pack_fields<uint16_t>(Hq_kernel::dest_format()), source, x, y, w, h, line_width, height_bound,  \
		            dest, dest_line_width);                                                                            \
	}                                                                                                                  \
	void i32(const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound, uint32_t* dest,      \
	         int dest_line_width) {                                                                                    \
		with_hq_packer_32(Hq_kernel::dest_format(), [&](const auto& pack) {                                            \
			run_##rules(pack, source, x, y, w, h, line_width, height_bound, dest, dest_line_width);                    \
		});                                                                                                            \
	}

// The kind goes into the function's name alone: the four bodies are identical, since the palette's
// colours are compared before any packing for a target. The arrays need ten elements because
// neighbours are numbered 1 to 9 and element 0 is not written. The caller passes 0 for prev on the
// top row and for next on the bottom one, or the loader would read outside the picture. The
// columns are handled from x: with a line width of 320, x = 319 takes the centre column again for
// neighbours 3, 6 and 9.
#define LNTF_HQ_LOADER(prefix, kind)                                                                                   \
	int prefix##_load_block_##kind(int32_t index[10], int32_t colour[10], int32_t yuv[10], const uint8_t* centre,      \
	                               int x, int line_width, int prev, int next) {                                        \
		return hq_load_block(Hq_kernel::palette(), index, colour, yuv, centre, x, line_width, prev, next);             \
	}

// The loaders and puts of every kind, prefix_load_block_* and prefix_put_*.
#define LNTF_HQ_LOADERS_AND_PUTS(prefix)                                                                               \
	LNTF_HQ_LOADER(prefix, 565)                                                                                        \
	LNTF_HQ_LOADER(prefix, 555)                                                                                        \
	LNTF_HQ_LOADER(prefix, 16)                                                                                         \
	LNTF_HQ_LOADER(prefix, 32)                                                                                         \
	void prefix##_put_565(uint16_t* pixel, uint32_t c) {                                                               \
		*pixel = Hq_pack_565{}(c);                                                                                     \
	}                                                                                                                  \
	void prefix##_put_555(uint16_t* pixel, uint32_t c) {                                                               \
		*pixel = Hq_pack_555{}(c);                                                                                     \
	}                                                                                                                  \
	void prefix##_put_16(uint16_t* pixel, uint32_t c) {                                                                \
		*pixel = Hq_pack_fields<uint16_t>(Hq_kernel::dest_format())(c);                                                \
	}                                                                                                                  \
	void prefix##_put_32(uint32_t* pixel, uint32_t c) {                                                                \
		*pixel = Hq_pack_fields<uint32_t>(Hq_kernel::dest_format())(c);                                                \
	}

// The mixture (wa a + wb b + wc c) / d and its put, one per kind:
// prefix_interp_name_565 and so on; two operands where wc is 0.
#define LNTF_HQ_MIX(prefix, name, kind, P, wa, wb, wc, d)                                                              \
	void prefix##_interp_##name##_##kind(P* pixel, uint32_t a, uint32_t b) {                                           \
		prefix##_put_##kind(pixel, hq_lanes<wa, wb, wc, d>(a, b, 0));                                                  \
	}
// Three operands, each channel rounded down. With weights 5, 2, 1 and d = 8, channel values 200,
// 100 and 45 sum to 1000 + 200 + 45 = 1245; the mask drops the remainder 5, and 1240 >> 3 gives
// 155. Without the mask that remainder would be shifted into the channel below. Bits 24-31 of the
// operands are masked off and have no effect. The weights must add up to d, and d must be 8 or 16,
// or hq_lanes stops the build.
#define LNTF_HQ_MIX3(prefix, name, kind, P, wa, wb, wc, d)                                                             \
	void prefix##_interp_##name##_##kind(P* pixel, uint32_t a, uint32_t b, uint32_t c) {                               \
		prefix##_put_##kind(pixel, hq_lanes<wa, wb, wc, d>(a, b, c));                                                  \
	}
// Here mix is the name of one of the two macros above. Passed without parentheses it stays
// unexpanded until this line puts an argument list after it. The pixel type has to agree with the
// kind, because the generated function hands its pointer straight to the put of that kind:
// uint32_t for 32 and uint16_t for the other three. Each use yields a whole function definition,
// so no semicolons stand between them.
#define LNTF_HQ_INTERP(mix, prefix, name, wa, wb, wc, d)                                                               \
	mix(prefix, name, 565, uint16_t, wa, wb, wc, d) mix(prefix, name, 555, uint16_t, wa, wb, wc, d)                    \
	    mix(prefix, name, 16, uint16_t, wa, wb, wc, d) mix(prefix, name, 32, uint32_t, wa, wb, wc, d)
// The third weight is 0, so wa + wb alone must equal d. For 5, 3, 8 and channel values 200 and 40
// the result is (1000 + 120) / 8 = 140.
#define LNTF_HQ_INTERP2(prefix, name, wa, wb, d) LNTF_HQ_INTERP(LNTF_HQ_MIX, prefix, name, wa, wb, 0, d)
// The name only forms the function's identifier, and the weights alone decide the mixture, so
// 6_1_1 and 6, 1, 1 have to be kept in step by hand. Values 200, 100 and 40 then give 1340 / 8,
// rounded down to 167.
#define LNTF_HQ_INTERP3(prefix, name, wa, wb, wc, d) LNTF_HQ_INTERP(LNTF_HQ_MIX3, prefix, name, wa, wb, wc, d)

#endif

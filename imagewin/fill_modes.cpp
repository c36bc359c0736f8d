#include "files/utils.h"
#include "imagewin/image_window.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {
using i64 = int64_t;

bool fits(i64 v) {
	return v > 0 && v <= INT_MAX;
}

// Reads a decimal number of at most 65535 from the start of `text`; false
// when there is no digit or the number grows too large.
bool read_number(const char*& text, int& value) {
	if (*text < '0' || *text > '9') {
		return false;
	}
	i64 v = 0;
	while (*text >= '0' && *text <= '9') {
		v = v * 10 + (*text - '0');
		if (v > 65535) {
			return false;
		}
		++text;
	}
	value = static_cast<int>(v);
	return true;
}

// "x" N [".5"] and nothing after it: the zoom in quarter steps of the code.
int centre_zoom(const char* rest, int aspect_bit) {
	if (*rest != 'x' && *rest != 'X') {
		return 0;
	}
	++rest;
	int n = 0;
	if (!read_number(rest, n)) {
		return 0;
	}
	int code = 4 * n + aspect_bit;
	if (rest[0] == '.' && rest[1] == '5') {
		code += 2;
		rest += 2;
	}
	if (*rest != '\0' || code < 4 || code > 65535) {
		return 0;
	}
	return code;
}

bool starts_with(const char* text, const char* prefix) {
	return compare_nocase_n(text, prefix, std::strlen(prefix)) == 0;
}
} // namespace

bool Image_window::compute_game_size(int W, int H, int s, int m, int& gw_io, int& gh_io, int& iw_out, int& ih_out) {
	// The arithmetic divides by all three; configured values of any size must
	// never turn into negative or wrapped sizes, so it runs in 64 bits and
	// gives up when a result does not fit.
	if (W <= 0 || H <= 0 || s <= 0) {
		return false;
	}
	i64 gw = gw_io, gh = gh_io, iw = 0, ih = 0;
	const bool unset = gw == 0 || gh == 0;
	if (m == 1) {
		if (unset) {
			gw = W / s;
			gh = H / s;
		}
		iw = s * gw;
		ih = s * gh;
	} else if (m == 2) {
		if (unset) {
			gw = W / s;
			gh = H / s;
		}
		if (i64{W} * gh < i64{H} * gw) {
			iw = s * gw;
			ih = s * gw * H / W;
		} else {
			ih = s * gh;
			iw = s * gh * W / H;
		}
	} else if (m == 3) {
		const i64 F = 5 * i64{H};
		if (unset) {
			gw = W / s;
			gh = F / (6 * i64{s});
		}
		if (i64{W} * gh * 6 < i64{H} * gw * 5) {
			iw = gw == W / s ? W : s * gw;
			ih = H * iw * 5 / (i64{W} * 6);
		} else if (gh == F / (6 * i64{s})) {
			ih = F / 6;
			iw = W * ih * 6 / F;
		} else {
			ih = s * gh;
			iw = W * s * gh * 6 / F;
		}
	} else if (m >= 4 && m <= 65535) {
		const i64 f = m >> 1;
		const i64 D = (6 - (m & 1)) * i64{H};
		if (!unset) {
			iw = std::max(2 * i64{W} / f, s * gw);
			ih = std::max(D / (3 * f), s * gh);
		} else {
			gw = 2 * i64{W} / (s * f);
			gh = D / (3 * s * f);
			iw = 2 * i64{W} / f;
			ih = D / (3 * f);
			if (iw < s * gw) {
				gw = iw / s;
			}
			if (ih < s * gh) {
				gh = ih / s;
			}
		}
	} else {
		const uint32_t bits = static_cast<uint32_t>(m);
		const i64 Wm = bits & 0xFFFF, Hm = bits >> 16;
		if (Wm == 0 || Hm == 0) {
			return false;
		}
		if (unset) {
			gw = Wm / s;
			gh = Hm / s;
		}
		if (Wm > W) {
			gw = gw * W / Wm;
			iw = s * gw;
		} else {
			iw = gw * W * s / Wm;
		}
		if (Hm > H) {
			gh = gh * H / Hm;
			ih = s * gh;
		} else {
			ih = gh * H * s / Hm;
		}
	}
	if (iw == s * i64{W / s}) {
		iw = W;
	}
	if (ih == s * i64{H / s}) {
		ih = H;
	}
	if (!fits(gw) || !fits(gh) || !fits(iw) || !fits(ih)) {
		return false;
	}
	gw_io = static_cast<int>(gw);
	gh_io = static_cast<int>(gh);
	iw_out = static_cast<int>(iw);
	ih_out = static_cast<int>(ih);
	return true;
}

int Image_window::text_to_fill_mode(const char* text) {
	if (!text) {
		return 0;
	}
	struct Named {
		const char* text;
		int code;
	};
	static const Named exact[] = {
	    {"Fill", 1},
	    {"Fit", 2},
	    {"Aspect Correct Fit", 3},
	    {"Centre", 4},
	    {"Center", 4},
	    {"Aspect Correct Centre", 5},
	    {"Aspect Correct Center", 5},
	    {"Centre Aspect Correct", 5},
	    {"Center Aspect Correct", 5},
	};
	for (const auto& n : exact) {
		if (compare_nocase(text, n.text) == 0) {
			return n.code;
		}
	}
	static const char* const aspect_forms[] = {"Aspect Correct Centre ", "Aspect Correct Center ",
	                                           "Centre Aspect Correct ", "Center Aspect Correct "};
	for (const char* form : aspect_forms) {
		if (starts_with(text, form)) {
			return centre_zoom(text + std::strlen(form), 1);
		}
	}
	for (const char* form : {"Centre ", "Center "}) {
		if (starts_with(text, form)) {
			return centre_zoom(text + std::strlen(form), 0);
		}
	}
	const char* p = text;
	int w = 0, h = 0;
	if (!read_number(p, w) || (*p != 'x' && *p != 'X')) {
		return 0;
	}
	++p;
	// A zero half would read back as some other mode (640x0 as a centre code).
	if (!read_number(p, h) || *p != '\0' || w == 0 || h == 0) {
		return 0;
	}
	return static_cast<int>(static_cast<uint32_t>(w) | (static_cast<uint32_t>(h) << 16));
}

bool Image_window::fill_mode_to_text(int fill_mode, std::string& text) {
	char buf[64];
	switch (fill_mode) {
	case 1:
		text = "Fill";
		return true;
	case 2:
		text = "Fit";
		return true;
	case 3:
		text = "Aspect Correct Fit";
		return true;
	default:
		break;
	}
	if (fill_mode >= 4 && fill_mode <= 65535) {
		text = (fill_mode & 1) ? "Aspect Correct Centre" : "Centre";
		if (fill_mode > 5) {
			std::snprintf(buf, sizeof buf, (fill_mode & 2) ? " x%d.5" : " x%d", fill_mode >> 2);
			text += buf;
		}
		return true;
	}
	const uint32_t bits = static_cast<uint32_t>(fill_mode);
	const unsigned w = bits & 0xFFFF, h = bits >> 16;
	if (w == 0 || h == 0) {
		return false;
	}
	std::snprintf(buf, sizeof buf, "%ux%u", w, h);
	text = buf;
	return true;
}

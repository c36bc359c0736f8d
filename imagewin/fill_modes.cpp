#include "files/utils.h"
#include "imagewin/image_window.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
// One quantity of the size arithmetic. Configured sizes and scales reach it
// unchecked, and its longest products take four 32-bit factors, so it runs in
// 128 bits, where those are exact, and every operation is checked besides: a
// result that would not fit spoils the value and whatever it enters.
class Sized {
public:
	using Wide = __int128;
	constexpr Sized(int64_t value = 0) : v(value) {}
	bool valid() const { return ok; }
	// A value for a 32-bit size: positive and at most INT_MAX.
	bool fits_size() const { return ok && v > 0 && v <= INT_MAX; }
	int size() const { return static_cast<int>(v); }

	friend Sized operator*(Sized a, Sized b) {
		Sized r;
		r.ok = a.ok && b.ok && !__builtin_mul_overflow(a.v, b.v, &r.v);
		return r;
	}
	friend Sized operator/(Sized a, Sized b) {
		Sized r;
		r.ok = a.ok && b.ok && b.v != 0;
		r.v = r.ok ? a.v / b.v : 0;
		return r;
	}
	friend bool operator<(Sized a, Sized b) { return a.v < b.v; }
	friend bool operator>(Sized a, Sized b) { return a.v > b.v; }
	friend bool operator==(Sized a, Sized b) { return a.v == b.v; }
	friend Sized larger(Sized a, Sized b) {
		Sized r = a.v < b.v ? b : a;
		r.ok = a.ok && b.ok;
		return r;
	}

private:
	Wide v = 0;
	bool ok = true;
};

// Reads a decimal number of at most 65535 from the start of `text`; false
// when there is no digit or the number grows too large.
bool read_number(const char*& text, int& value) {
	if (*text < '0' || *text > '9') {
		return false;
	}
	int64_t v = 0;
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

bool Image_window::compute_game_size(int W_in, int H_in, int s_in, int m, int& gw_io, int& gh_io, int& iw_out,
                                     int& ih_out) {
	// The arithmetic divides by all three; configured values of any size must
	// never turn into negative or wrapped sizes, so a request whose arithmetic
	// overflows, or whose sizes leave 32 bits, is refused.
	if (W_in <= 0 || H_in <= 0 || s_in <= 0) {
		return false;
	}
	const Sized W = W_in, H = H_in, s = s_in;
	Sized gw = gw_io, gh = gh_io, iw = 0, ih = 0;
	const bool unset = gw_io == 0 || gh_io == 0;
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
		if (W * gh < H * gw) {
			iw = s * gw;
			ih = s * gw * H / W;
		} else {
			ih = s * gh;
			iw = s * gh * W / H;
		}
	} else if (m == 3) {
		const Sized F = Sized(5) * H;
		if (unset) {
			gw = W / s;
			gh = F / (Sized(6) * s);
		}
		if (W * gh * 6 < H * gw * 5) {
			iw = gw == W / s ? W : s * gw;
			ih = H * iw * 5 / (W * 6);
		} else if (gh == F / (Sized(6) * s)) {
			ih = F / 6;
			iw = W * ih * 6 / F;
		} else {
			ih = s * gh;
			iw = W * s * gh * 6 / F;
		}
	} else if (m >= 4 && m <= 65535) {
		const Sized f = m >> 1;
		const Sized D = Sized(6 - (m & 1)) * H;
		if (!unset) {
			iw = larger(Sized(2) * W / f, s * gw);
			ih = larger(D / (Sized(3) * f), s * gh);
		} else {
			gw = Sized(2) * W / (s * f);
			gh = D / (Sized(3) * s * f);
			iw = Sized(2) * W / f;
			ih = D / (Sized(3) * f);
			if (iw < s * gw) {
				gw = iw / s;
			}
			if (ih < s * gh) {
				gh = ih / s;
			}
		}
	} else {
		const uint32_t bits = static_cast<uint32_t>(m);
		const Sized Wm = int64_t{bits & 0xFFFF}, Hm = int64_t{bits >> 16};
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
	if (!gw.valid() || !gh.valid() || !iw.valid() || !ih.valid()) {
		return false;
	}
	if (iw == s * (W / s)) {
		iw = W;
	}
	if (ih == s * (H / s)) {
		ih = H;
	}
	if (!gw.fits_size() || !gh.fits_size() || !iw.fits_size() || !ih.fits_size()) {
		return false;
	}
	gw_io = gw.size();
	gh_io = gh.size();
	iw_out = iw.size();
	ih_out = ih.size();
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

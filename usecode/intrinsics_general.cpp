// The intrinsics that do not touch the world: chance, array sizes,
// articles and the script authors' debugging output.
#include "files/random.h"
#include "usecode/ucinternal.h"

#include <cstring>
#include <iostream>

namespace {
constexpr int most_draw = 32767;

int draw() {
	return Random::between(0, most_draw);
}

// error_message's form of one value: ints in decimal, objects as their
// addresses, texts as they are.
void write_plain(std::ostream& out, const Uc_value& v, bool in_array) {
	switch (v.get_type()) {
	case Uc_value::int_type:
		out << std::dec << v.to_int();
		break;
	case Uc_value::pointer_type:
		out << std::hex << reinterpret_cast<uintptr_t>(v.get_object()) << std::dec;
		break;
	case Uc_value::string_type:
		out << v.get_text();
		break;
	case Uc_value::array_type:
		if (!in_array) {
			for (const Uc_value& e : v.get_elements()) {
				write_plain(out, e, true);
			}
		}
		break;
	default:
		break;
	}
}
} // namespace

Uc_value Usecode_internal::UNKNOWN(Uc_value*, int) {
	return Uc_value();
}

Uc_value Usecode_internal::get_random(Uc_value* parms, int) {
	const Uc_value& range = parms[0];
	if (!range.is_int() || range.to_int() == 0) {
		return Uc_value(0);
	}
	// The remainder keeps the sign of the draw, so a negative range counts
	// as its size.
	const int64_t n = range.to_int();
	return Uc_value(static_cast<int>(draw() % n + 1));
}

Uc_value Usecode_internal::die_roll(Uc_value* parms, int) {
	const Uc_value& a = parms[0];
	const Uc_value& b = parms[1];
	if (!a.is_int() && !b.is_int()) {
		draw();
		return Uc_value(0);
	}
	const int64_t low = a.is_int() ? a.to_int() : 0;
	const int64_t high = b.is_int() ? b.to_int() : 0;
	const int64_t least = std::min(low, high);
	const int64_t most = std::max(low, high);
	return Uc_value(static_cast<int>(least + draw() % (most - least + 1)));
}

Uc_value Usecode_internal::get_array_size(Uc_value* parms, int) {
	return Uc_value(parms[0].is_array() ? parms[0].count() : 1);
}

Uc_value Usecode_internal::a_or_an(Uc_value* parms, int) {
	const std::string* word = parms[0].text_or_null();
	if (word != nullptr && !word->empty() && std::strchr("aeiouyAEIOUY", (*word)[0]) == nullptr) {
		return Uc_value("a");
	}
	return Uc_value("an");
}

Uc_value Usecode_internal::printf(Uc_value* parms, int) {
	const Uc_value& v = parms[0];
	std::cout << std::endl;
	const std::string* format = nullptr;
	if (v.get_type() == Uc_value::string_type) {
		format = &v.get_text();
	} else if (v.is_array()) {
		format = v.element(0).text_or_null();
		if (v.count() == 0) {
			static const std::string none;
			format = &none;
		}
	} else if (v.is_unset()) {
		static const std::string none;
		format = &none;
	}
	if (v.is_array() && v.count() >= 2 && format != nullptr) {
		// Only %s is a marker: the format is the script's text, never a
		// format of ours.
		int next = 1;
		const std::string& f = *format;
		for (size_t i = 0; i < f.size(); i++) {
			if (f[i] == '%' && i + 1 < f.size() && f[i + 1] == 's') {
				if (next < v.count()) {
					const Uc_value& e = v.element(next++);
					if (e.is_int()) {
						std::cout << std::dec << e.to_int();
					} else {
						e.print(std::cout);
					}
				} else {
					std::cout << 0;
				}
				i++;
			} else {
				std::cout << f[i];
			}
		}
	} else {
		v.print(std::cout);
	}
	return Uc_value(std::string());
}

Uc_value Usecode_internal::error_message(Uc_value* parms, int num_parms) {
	for (int i = 0; i < num_parms; i++) {
		write_plain(std::cout, parms[i], false);
	}
	std::cout << std::endl;
	return Uc_value();
}

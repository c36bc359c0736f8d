#ifndef LNTF_SHAPES_STRINGS_BASE_H
#define LNTF_SHAPES_STRINGS_BASE_H

#include "shapes/message_table.h"

#include <concepts>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace StringsBase {
// A program-wide handle on the N message numbers from ID on, giving their
// texts as T: const char*, std::string (a fresh copy) or std::string_view.
// An entry that exists but is empty gives the fallback, which is empty for
// every object; a number past the table gives the table's "Missing String".
template <unsigned ID, unsigned N, typename T>
requires(ID >= 1024 && N >= 1 &&
         (std::same_as<T, const char*> || std::same_as<T, std::string> ||
          std::same_as<T, std::string_view>)) class String {
public:
	static constexpr unsigned id = ID;
	static constexpr unsigned count = N;

	// Constant-initialised, so every object is usable before any start-up code runs.
	constexpr String() = default;
	String(const String&) = delete;
	String& operator=(const String&) = delete;
	constexpr virtual ~String() { delete[] cached_; }

	virtual T text(uint32_t index) const { return as_result(lookup(index)); }

	// Served by an override of text as well.
	virtual T text_forward(uint32_t index) const { return text(index); }

	// All N texts at once, rebuilt after the table changed. The array belongs
	// to the object.
	const char* const* texts() requires std::same_as<T, const char*> {
		const int32_t reloads = Message_table::reload_count();
		if (cached_ == nullptr || cached_reloads_ != reloads) {
			delete[] cached_;
			cached_ = nullptr;
			auto* fresh = new const char*[N];
			for (unsigned i = 0; i < N; ++i) {
				fresh[i] = text(i);
			}
			cached_ = fresh;
			cached_reloads_ = reloads;
		}
		return cached_;
	}

protected:
	const char* lookup(uint32_t index) const {
		if (index < N) {
			const char* t = Message_table::message_text(ID - 1024 + index);
			if (t != nullptr && t[0] != '\0') {
				return t;
			}
		}
		return fallback_;
	}

	static T as_result(const char* t) {
		if constexpr (std::same_as<T, const char*>) {
			return t;
		} else {
			return T(t, std::strlen(t));
		}
	}

	const char* fallback_ = "";

private:
	const char** cached_ = nullptr;
	int32_t cached_reloads_ = 0;
};
} // namespace StringsBase

#endif

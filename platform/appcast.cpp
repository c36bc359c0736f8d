/*
 * Picks the newest usable release from a Sparkle appcast and decodes base64 text. Expat drives
 * on_start, on_text and on_end, which share one Reader: an item element adds an Item_fields, and
 * its values are gathered there as raw text, from child elements or from the attributes of the
 * enclosure. Only after the whole feed has parsed does read_appcast trim and check the fields,
 * drop incomplete items and keep the highest build.
 */
#include "platform/appcast.h"

#include <charconv>
#include <expat.h>
#include <limits>
#include <vector>

namespace platform {
namespace {
constexpr std::string_view sparkle_namespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";

// The first value wins: once seen is set, later elements or attributes leave the text alone.
struct Field {
	std::string text;
	bool seen = false;
};

struct Item_fields {
	Field version, build, url, length, signature;
};

struct Reader {
	std::vector<Item_fields> items;
	bool in_item = false;
	// Points into the last entry of items, and is null when no text is wanted.
	Field* collecting = nullptr;
};

// Expat gives namespaced names as "<namespace> <local name>".
bool is_sparkle(std::string_view name, std::string_view local) {
	return name.size() == sparkle_namespace.size() + 1 + local.size() && name.starts_with(sparkle_namespace) &&
	       name[sparkle_namespace.size()] == ' ' && name.ends_with(local);
}

void set(Field& field, const char* value) {
	if (!field.seen) {
		field.text = value;
		field.seen = true;
	}
}

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
	auto* reader = static_cast<Reader*>(data);
	const std::string_view element = name;
	if (element == "item") {
		// A field being read lives in the item list, which this may move.
		reader->collecting = nullptr;
		reader->items.emplace_back();
		reader->in_item = true;
		return;
	}
	// Elements outside an item, such as the channel's own title, have no entry to fill.
	if (!reader->in_item) {
		return;
	}
	Item_fields& item = reader->items.back();
	if (is_sparkle(element, "version")) {
		reader->collecting = &item.build;
	} else if (is_sparkle(element, "shortVersionString")) {
		reader->collecting = &item.version;
	} else if (element == "enclosure") {
		// Expat passes names and values in turn, ending with a null name.
		for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
			const std::string_view attribute = a[0];
			if (attribute == "url") {
				set(item.url, a[1]);
			} else if (attribute == "length") {
				set(item.length, a[1]);
			} else if (is_sparkle(attribute, "edSignature")) {
				set(item.signature, a[1]);
			} else if (is_sparkle(attribute, "version")) {
				set(item.build, a[1]);
			} else if (is_sparkle(attribute, "shortVersionString")) {
				set(item.version, a[1]);
			}
		}
	}
}

void XMLCALL on_end(void* data, const XML_Char* name) {
	auto* reader = static_cast<Reader*>(data);
	if (reader->collecting != nullptr) {
		// Marking the field as seen even when it got no text keeps a later value from filling it.
		reader->collecting->seen = true;
		reader->collecting = nullptr;
	}
	if (std::string_view(name) == "item") {
		reader->in_item = false;
	}
}

void XMLCALL on_text(void* data, const XML_Char* text, int length) {
	auto* reader = static_cast<Reader*>(data);
	if (reader->collecting != nullptr && !reader->collecting->seen) {
		// Expat may deliver one run of text in several calls, so the pieces are appended.
		reader->collecting->text.append(text, static_cast<size_t>(length));
	}
}

std::string_view trimmed(std::string_view text) {
	const auto first = text.find_first_not_of(" \t\r\n");
	if (first == std::string_view::npos) {
		return {};
	}
	const auto last = text.find_last_not_of(" \t\r\n");
	return text.substr(first, last - first + 1);
}

template <typename T>
bool read_number(std::string_view text, T& value) {
	text = trimmed(text);
	const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
	// The number must use up the whole text: 12 with blanks around it reads, 12a and an empty text
	// do not.
	return ec == std::errc() && end == text.data() + text.size();
}

int base64_value(char c) {
	if (c >= 'A' && c <= 'Z') {
		return c - 'A';
	}
	if (c >= 'a' && c <= 'z') {
		return c - 'a' + 26;
	}
	if (c >= '0' && c <= '9') {
		return c - '0' + 52;
	}
	if (c == '+') {
		return 62;
	}
	if (c == '/') {
		return 63;
	}
	return -1;
}
} // namespace

std::optional<std::string> decode_base64(std::string_view text) {
	// Empty text passes and decodes to an empty string.
	if (text.size() % 4 != 0) {
		return std::nullopt;
	}
	std::string out;
	for (size_t i = 0; i < text.size(); i += 4) {
		int v[4];
		int padding = 0;
		for (int k = 0; k < 4; ++k) {
			const char c = text[i + k];
			// Padding only at the very end, and only in the last two places.
			if (c == '=' && i + 4 == text.size() && k >= 2 && (k == 3 || text[i + 3] == '=')) {
				v[k] = 0;
				++padding;
				continue;
			}
			v[k] = base64_value(c);
			if (v[k] < 0 || padding > 0) {
				return std::nullopt;
			}
		}
		// Four characters of six bits make three bytes. TWE= gives 19, 22, 4 and 0 with one
		// padding, so the third byte is left out and Ma remains.
		const uint32_t triple = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
		out.push_back(static_cast<char>(triple >> 16));
		if (padding < 2) {
			out.push_back(static_cast<char>(triple >> 8));
		}
		if (padding < 1) {
			out.push_back(static_cast<char>(triple));
		}
	}
	return out;
}

std::optional<Appcast_item> read_appcast(std::string_view feed, std::string& error) {
	// XML_Parse takes the length as an int.
	if (feed.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
		error = "the feed is too large";
		return std::nullopt;
	}
	Reader reader;
	// The blank is the separator that is_sparkle looks for between namespace and local name.
	XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
	if (parser == nullptr) {
		error = "no XML parser";
		return std::nullopt;
	}
	XML_SetUserData(parser, &reader);
	XML_SetElementHandler(parser, on_start, on_end);
	XML_SetCharacterDataHandler(parser, on_text);
	const bool parsed = XML_Parse(parser, feed.data(), static_cast<int>(feed.size()), 1) == XML_STATUS_OK;
	if (!parsed) {
		// The error and its line have to be read before the parser is freed.
		error = std::string("the feed is no well-formed XML: ") + XML_ErrorString(XML_GetErrorCode(parser)) +
		        " at line " + std::to_string(XML_GetCurrentLineNumber(parser));
	}
	XML_ParserFree(parser);
	if (!parsed) {
		return std::nullopt;
	}
	std::optional<Appcast_item> best;
	for (const Item_fields& fields : reader.items) {
		Appcast_item item;
		if (!read_number(fields.build.text, item.build) || item.build < 1 ||
		    !read_number(fields.length.text, item.length) || item.length == 0) {
			continue;
		}
		item.version = trimmed(fields.version.text);
		item.url = trimmed(fields.url.text);
		item.signature = trimmed(fields.signature.text);
		if (item.version.empty() || item.url.empty() || item.signature.empty()) {
			continue;
		}
		// Builds compare as numbers, and of two equal builds the earlier in the feed stays.
		if (!best || item.build > best->build) {
			best = std::move(item);
		}
	}
	if (!best) {
		error = "the feed has no item with a build, version, download address, length and signature";
	}
	return best;
}
} // namespace platform

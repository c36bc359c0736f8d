#ifndef LNTF_PLATFORM_APPCAST_H
#define LNTF_PLATFORM_APPCAST_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The update feed: an RSS "appcast" whose items announce builds, each with
// its download as an enclosure:
//
//   <item>
//     <sparkle:version>373</sparkle:version>
//     <sparkle:shortVersionString>0.9.3</sparkle:shortVersionString>
//     <enclosure url="https://..." length="123456"
//                sparkle:edSignature="(Base64 of 64 bytes)"/>
//   </item>
//
// The build and version may also stand as attributes of the enclosure.
namespace platform {

struct Appcast_item {
	std::string version;   // "0.9.3"
	int64_t build = 0;     // 373
	std::string url;       // of the download
	uint64_t length = 0;   // of the download, in bytes
	std::string signature; // Ed25519 over the download, Base64
};

// The highest build among the items that have all five fields; none, with
// the reason in error, for a feed that is no XML or has no such item.
std::optional<Appcast_item> read_appcast(std::string_view feed, std::string& error);

// Standard Base64 with its padding; none for anything else.
std::optional<std::string> decode_base64(std::string_view text);
} // namespace platform

#endif

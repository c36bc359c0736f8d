// Update feeds: one complete item, items in both forms, and an incomplete one.
#include "seeds.h"

namespace {
// Each feed is put together from a shared head and tail with item strings between them, so the
// three differ only in their items. The items vary in where the version stands, as child elements
// or as attributes of the enclosure, and in which fields they have.
std::vector<fuzz_seeds::Seed> feeds() {
	const std::string head = "<?xml version=\"1.0\"?><rss version=\"2.0\" "
	                         "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>";
	const std::string tail = "</channel></rss>";
	const std::string element_form = "<item><sparkle:version>373</sparkle:version>"
	                                 "<sparkle:shortVersionString>0.9.3</sparkle:shortVersionString>"
	                                 "<enclosure url=\"https://a.invalid/u.zip\" length=\"12\" "
	                                 "sparkle:edSignature=\"QUJDRA==\"/></item>";
	const std::string attribute_form = "<item><enclosure url=\"file:///u.zip\" length=\"3\" sparkle:version=\"380\" "
	                                   "sparkle:shortVersionString=\"1.0\" sparkle:edSignature=\"QUJD\"/></item>";
	// Has no url, signature or short version, yet its 400 is above the 373 and 380 of the complete
	// items, so in the second feed the highest version belongs to the item that cannot be fetched.
	const std::string incomplete = "<item><sparkle:version>400</sparkle:version><enclosure length=\"1\"/></item>";
	return {fuzz_seeds::of_text(head + element_form + tail),
	        fuzz_seeds::of_text(head + element_form + attribute_form + incomplete + tail),
	        fuzz_seeds::of_text(head + incomplete + tail)};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_appcast, feeds);

#ifndef LNTF_TESTS_SUPPORT_NOTEBOOK_XML_FIXTURES_H
#define LNTF_TESTS_SUPPORT_NOTEBOOK_XML_FIXTURES_H

#include <optional>
#include <string>
#include <vector>

// notebook.xml written line by line from its format, apart from the
// engine's writer: "<notebook>", per note "<note>", "<time> D:H:M </time>",
// "<place> X:Y </place>", "<gflag> G </gflag>" when given, "<text>", the
// text with the five entities, "</text>", "</note>", and "</notebook>",
// each line ending in one "\n".
namespace test_support {
struct Xml_note {
	// As they appear between the blanks, so that a test can give
	// numbers that do not parse.
	std::string time = "0:0:0";
	std::string place = "0:0";
	std::optional<std::string> gflag;
	std::string text;
};

std::string xml_entities(const std::string& text);
std::string notebook_xml(const std::vector<Xml_note>& notes);
} // namespace test_support

#endif

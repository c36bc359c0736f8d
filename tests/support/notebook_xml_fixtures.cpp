/*
 * Writes notebook XML from Xml_note values, in order; an empty list gives just the outer element.
 */
#include "support/notebook_xml_fixtures.h"

#include "conf/config_node.h"

namespace test_support {
std::string xml_entities(const std::string& text) {
	return xml_escape(text);
}

std::string notebook_xml(const std::vector<Xml_note>& notes) {
	std::string out = "<notebook>\n";
	for (const Xml_note& note : notes) {
		out += "<note>\n";
		out += "<time> " + note.time + " </time>\n";
		out += "<place> " + note.place + " </place>\n";
		// Like time and place, the flag goes in unescaped; only the text passes through
		// xml_entities.
		if (note.gflag) {
			out += "<gflag> " + *note.gflag + " </gflag>\n";
		}
		out += "<text>\n" + xml_entities(note.text) + "\n</text>\n";
		out += "</note>\n";
	}
	out += "</notebook>\n";
	return out;
}
} // namespace test_support

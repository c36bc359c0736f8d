// Notebooks as the game writes them: player's and automatic notes, entities,
// several paragraphs, long words; and autonote files.
#include "seeds.h"
#include "support/notebook_xml_fixtures.h"

namespace {
// The seeds run from a notebook with no notes, through notes with markup characters and a line
// break, to lengths that need wrapping. The last is autonote text, which does not go through the
// notebook writer.
std::vector<fuzz_seeds::Seed> notebooks() {
	using test_support::notebook_xml;
	using test_support::Xml_note;
	std::string many;
	for (int i = 0; i < 40; ++i) {
		// The closing space keeps the rounds apart. Forty rounds give 2390 characters without a
		// line break, while the 300 w's offer no space to break at.
		many += "note " + std::to_string(i) + " with words enough to fill a line or two of the page ";
	}
	return {fuzz_seeds::of_text(notebook_xml({})),
	        fuzz_seeds::of_text(notebook_xml({Xml_note{"1:2:3", "4:5", std::nullopt, "Met <Iolo> & \"Dupre\""},
	                                          Xml_note{"2:13:0", "100:200", "7", "A flag's note\nin two lines"}})),
	        fuzz_seeds::of_text(notebook_xml({Xml_note{"0:0:0", "0:0", std::nullopt, many},
	                                          Xml_note{"9:9:9", "9:9", std::nullopt, std::string(300, 'w')}})),
	        fuzz_seeds::of_text("3:An autonote\n7:Another\n%%section\n1:in a section\n%%endsection\n")};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_notebook_xml, notebooks);

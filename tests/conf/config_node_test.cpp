/*
 * Checks Config_node's parser, writer and key-path operations in memory. Most tests pass a text to
 * parse_doc, which finds the first "<" and calls parse, then compare either the tree's names,
 * values and children or the text dump(0) makes of it. Some tests start from a named root and
 * build the tree with set_at instead. Strings are compared exactly, so a change to indentation,
 * trimming or entity handling can break several tests at once.
 */
#include "conf/config_node.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {
// Parses a whole text the way the store does: from just after its first "<".
std::unique_ptr<Config_node> parse_doc(const std::string& text, bool* complete = nullptr) {
	auto root = std::make_unique<Config_node>();
	// parse expects a position just past a "<": for " <a>" the find gives 1 and pos becomes 2, at
	// the "a". A text with no "<" starts at its end, so there is nothing to parse.
	std::size_t pos = text.find('<');
	pos = pos == std::string::npos ? text.size() : pos + 1;
	// The result tells whether the tree was cut at the nesting bound. It stays true for a text
	// that merely ends early.
	const bool ok = root->parse(text, pos);
	if (complete != nullptr) {
		*complete = ok;
	}
	return root;
}

// Holds one of each form the writer treats differently: a comment, a plain value, an entity, a
// self-closing element and an empty pair.
const char* const settings_text = "<config>\n"
                                  "  <!-- audio settings -->\n"
                                  "  <audio>\n"
                                  "    <enabled>yes</enabled>\n"
                                  "    <volume>80</volume>\n"
                                  "  </audio>\n"
                                  "  <video>\n"
                                  "    <title>Tom &amp; Jerry</title>\n"
                                  "    <flag/>\n"
                                  "    <empty></empty>\n"
                                  "  </video>\n"
                                  "</config>\n";
} // namespace

TEST(ConfigNode, DumpWritesEachKindOfNodeInTheFilesOwnLayout) {
	const auto root = parse_doc(settings_text);
	// The layout differs from the input in two places: a comment is followed by a line holding
	// only the indentation, and an empty pair is split over two lines. There is no line end after
	// the last tag.
	EXPECT_EQ(root->dump(0), "<config>\n"
	                         "  <!-- audio settings -->\n"
	                         "  \n"
	                         "  <audio>\n"
	                         "    <enabled>yes</enabled>\n"
	                         "    <volume>80</volume>\n"
	                         "  </audio>\n"
	                         "  <video>\n"
	                         "    <title>Tom &amp; Jerry</title>\n"
	                         "    <flag/>\n"
	                         "    <empty>\n"
	                         "    </empty>\n"
	                         "  </video>\n"
	                         "</config>");
}

// The first dump may change the layout of a text, so it is not compared with the input. From then
// on the text must be stable, or each save would alter the file a little more.
TEST(ConfigNode, ReadingBackADumpGivesTheSameTreeAndTheSameText) {
	struct Case {
		const char* name;
		const char* text;
	};
	const Case cases[] = {
	    {"settings", settings_text},
	    {"attribute text", "<config><mod id=\"x\" ver='2'>v</mod></config>"},
	    {"value after children", "<a>\n  <b>1</b>tail</a>"},
	    {"every entity", "<a><b>&lt;&gt;&amp;&quot;&apos;</b></a>"},
	    {"unknown entities", "<a><b>&copy; &#65; x</b></a>"},
	    {"inner line break", "<a><b>one\ntwo</b></a>"},
	    {"nested comments", "<a><!-- one --><b><!-- two --><c>3</c></b></a>"},
	    {"self-closing with blank", "<a><b /><c>x</c></a>"},
	};
	for (const auto& c : cases) {
		const auto first = parse_doc(c.text);
		const std::string once = first->dump(0);
		const auto second = parse_doc(once);
		EXPECT_EQ(second->dump(0), once) << c.name;
		// The pairs compare paths and values of both trees directly, which tells a lost value
		// apart from a mere change of layout.
		std::vector<std::pair<std::string, std::string>> a, b;
		first->collect_all(a, "");
		second->collect_all(b, "");
		EXPECT_EQ(a, b) << c.name;
	}
}

TEST(ConfigNode, StartTagTextIsPartOfTheNameAndTheClosingTagUsesItsFirstWord) {
	const auto root = parse_doc("<config><mod id=\"x\">v</mod></config>");
	ASSERT_EQ(root->children.size(), 1u);
	const Config_node& mod = *root->children[0];
	// Attributes are not split off: whatever stands between "<" and ">" becomes the name. The
	// closing tag takes that name up to its first blank, here "mod".
	EXPECT_EQ(mod.name, "mod id=\"x\"");
	EXPECT_EQ(mod.closing_name(), "mod");
	EXPECT_EQ(mod.value, "v");
	// Names are matched whole, so "mod" does not find an element whose name also carries its
	// attribute text.
	EXPECT_EQ(root->find("config/mod"), nullptr);
	EXPECT_EQ(mod.dump(0), "<mod id=\"x\">v</mod>");
}

TEST(ConfigNode, SelfClosingElementsKeepTheirSlashAndAreNeverFound) {
	const auto root = parse_doc("<config><flag/><open>x/></config>");
	ASSERT_EQ(root->children.size(), 2u);
	EXPECT_EQ(root->children[0]->name, "flag/");
	EXPECT_TRUE(root->children[0]->no_close_tag);
	// Neither spelling works, though the stored name is "flag/": in a key path the slash separates
	// elements and cannot be part of a name.
	EXPECT_EQ(root->find("config/flag"), nullptr);
	EXPECT_EQ(root->find("config/flag/"), nullptr);
	// A "/>" inside the content also closes the element, self-closing style.
	EXPECT_EQ(root->children[1]->name, "open");
	EXPECT_TRUE(root->children[1]->no_close_tag);
	EXPECT_EQ(root->children[1]->dump(0), "<open>x/");
}

TEST(ConfigNode, CommentsAreListedButSkippedWhenCollectingTheFirstLevel) {
	// A comment ends at its first ">", so the rest of its text is the parent's.
	const auto root = parse_doc("<config><!-- a > b --><x>1<!-- inner --></x><y>2</y></config>");
	std::vector<std::string> keys;
	root->list_child_keys("config", keys, false);
	// A comment is a child whose name is its text up to the first ">", trailing blank included.
	const std::vector<std::string> expected_keys = {"!-- a ", "x", "y"};
	EXPECT_EQ(keys, expected_keys);
	EXPECT_TRUE(root->children[0]->no_close_tag);
	// After the comment is closed at its first ">", " b -->" is left to the root. The raw ">" is
	// dropped and the ends are trimmed, which gives "b --".
	EXPECT_EQ(root->value, "b --");

	std::vector<std::string> full;
	root->list_child_keys("config", full, true);
	// Index 2 is y because the comment and x come before it. With the flag set, the key asked for
	// is put in front of each name.
	EXPECT_EQ(full[2], "config/y");

	std::vector<std::pair<std::string, std::string>> values;
	ASSERT_TRUE(root->collect_values(values, "config", ""));
	// The comment directly under config is left out, while the one inside x is listed with an
	// empty value.
	const std::vector<std::pair<std::string, std::string>> expected = {{"x", "1"}, {"x/!-- inner --", ""}, {"y", "2"}};
	EXPECT_EQ(values, expected);
}

TEST(ConfigNode, CollectValuesComparesTheRootsNameAndGivesRelativePaths) {
	const auto root = parse_doc("<config><video><game><border>3</border></game><scale>2</scale></video></config>");
	std::vector<std::pair<std::string, std::string>> values;
	ASSERT_TRUE(root->collect_values(values, "config/video", ""));
	// Paths are relative to config/video and a parent comes before its children. The game node has
	// no text of its own, so its value is empty.
	const std::vector<std::pair<std::string, std::string>> expected = {
	    {"game", ""}, {"game/border", "3"}, {"scale", "2"}};
	EXPECT_EQ(values, expected);

	values.clear();
	// Unlike find, which accepts any first element in a longer path, collect_values fails when the
	// first element is not the root's name.
	EXPECT_FALSE(root->collect_values(values, "other/video", ""));
	EXPECT_FALSE(root->collect_values(values, "config/audio", ""));
	EXPECT_TRUE(values.empty());
}

TEST(ConfigNode, EntitiesAreDecodedAndOthersKeptByteForByte) {
	// The value is what the tree holds after parsing; written is what dump makes of it, which need
	// not equal the input.
	struct Case {
		const char* name;
		const char* text;
		const char* value;
		const char* written;
	};
	// An unknown entity stays plain text, so its ampersand is escaped on writing: "&copy;" becomes
	// "&amp;copy;", which reads back as "&copy;". A blank also ends an entity and is used up by
	// it, so "x &amp y" gives "x &y". Dropping the ">" from "1 > 0" leaves two blanks.
	const Case cases[] = {
	    {"amp between words", "<a>Tom &amp; Jerry</a>", "Tom & Jerry", "<a>Tom &amp; Jerry</a>"},
	    {"all five", "<a>&lt;&gt;&quot;&apos;</a>", "<>\"'", "<a>&lt;&gt;&quot;&apos;</a>"},
	    {"unknown name", "<a>&copy;</a>", "&copy;", "<a>&amp;copy;</a>"},
	    {"numeric", "<a>&#65;</a>", "&#65;", "<a>&amp;#65;</a>"},
	    {"ended by a blank", "<a>x &amp y</a>", "x &y", "<a>x &amp;y</a>"},
	    {"bare ampersand", "<a>x & y</a>", "x & y", "<a>x &amp; y</a>"},
	    {"raw greater-than dropped", "<a>1 > 0</a>", "1  0", "<a>1  0</a>"},
	};
	for (const auto& c : cases) {
		const auto root = parse_doc(c.text);
		EXPECT_EQ(root->value, c.value) << c.name;
		EXPECT_EQ(root->dump(0), c.written) << c.name;
	}
}

TEST(ConfigNode, UnterminatedEntityStopsAtTheEndOfTheText) {
	struct Case {
		const char* text;
		const char* value;
	};
	// In "<a&" the ampersand ends the name even inside the start tag, so the name is "a" and the
	// "&" goes to the value.
	const Case cases[] = {{"<a>x &am", "x &am"}, {"<a>&", "&"}, {"<a&", "&"}, {"<a><b>1</b>&lt", "&lt"}};
	for (const auto& c : cases) {
		// Copied into a buffer of exactly its length, so a read past the end
		// is caught by the sanitizer build.
		const std::string text = c.text;
		const std::vector<char> exact(text.begin(), text.end());
		const std::string_view view(exact.data(), exact.size());
		Config_node root;
		std::size_t pos = 1;
		EXPECT_TRUE(root.parse(view, pos)) << text;
		// The position must stop exactly at the end, since callers of a nested parse would go on
		// reading from it.
		EXPECT_EQ(pos, view.size()) << text;
		EXPECT_EQ(root.name, "a") << text;
		EXPECT_EQ(root.value, c.value) << text;
	}
}

TEST(ConfigNode, ValuesKeepInnerLineBreaksAndLoseBlanksAtTheirEnds) {
	const auto root = parse_doc("<a>\n\t  first line\r\n second line \n</a>");
	// Only the ends are trimmed: the "\r\n" and the blank before "second" lie inside the value and
	// stay.
	EXPECT_EQ(root->value, "first line\r\n second line");
	const auto joined = parse_doc("<a> one <b>x</b> two <c/> three </a>");
	// The pieces of text around the children are joined first and trimmed afterwards: " one ", "
	// two " and " three " keep the double blanks between them.
	EXPECT_EQ(joined->value, "one  two  three");
	// The tree does not record where text stood among the children, so the writer puts all of it
	// after the last child.
	EXPECT_EQ(joined->dump(0), "<a>\n  <b>x</b>\n  <c/>one  two  three</a>");
}

TEST(ConfigNode, MissingClosingTagsKeepWhatWasParsed) {
	bool complete = false;
	const auto root = parse_doc("<config><a><b>1</b><c>partial", &complete);
	// A missing closing tag is not an error: b, c and the partial text are kept, and the parse
	// still counts as complete.
	EXPECT_TRUE(complete);
	ASSERT_NE(root->find("config/a/b"), nullptr);
	EXPECT_EQ(root->find("config/a/b")->value, "1");
	ASSERT_NE(root->find("config/a/c"), nullptr);
	EXPECT_EQ(root->find("config/a/c")->value, "partial");

	const auto unclosed_tag = parse_doc("<config><a");
	ASSERT_EQ(unclosed_tag->children.size(), 1u);
	EXPECT_EQ(unclosed_tag->children[0]->name, "a");
}

TEST(ConfigNode, DeclarationsSwallowTheRestOfTheDocument) {
	// A declaration has no closing tag to end it, so it becomes the root and the real root element
	// becomes its child, one level deeper in the dump.
	const auto root = parse_doc("<?xml version=\"1.0\"?><config><a>1</a></config>");
	EXPECT_EQ(root->name, "?xml version=\"1.0\"?");
	ASSERT_EQ(root->children.size(), 1u);
	EXPECT_EQ(root->children[0]->name, "config");
	EXPECT_EQ(root->dump(0), "<?xml version=\"1.0\"?>\n  <config>\n    <a>1</a>\n  </config>");
}

TEST(ConfigNode, KeyPathsIgnoreTheirFirstElementAndMatchNamesExactly) {
	const auto root = parse_doc("<config><video><scale>2</scale><Scale>3</Scale></video></config>");
	ASSERT_NE(root->find("config/video/scale"), nullptr);
	// The first element is not compared when more elements follow. Alone, as in the "config" and
	// "other" checks below, it must be the root's name.
	EXPECT_EQ(root->find("config/video/scale"), root->find("anything/video/scale"));
	EXPECT_EQ(root->find("x/video/Scale")->value, "3");
	EXPECT_EQ(root->find("config"), root.get());
	EXPECT_EQ(root->find("other"), nullptr);
	EXPECT_EQ(root->find("config/video/SCALE"), nullptr);
	EXPECT_EQ(root->find("config/audio/scale"), nullptr);
	EXPECT_EQ(root->find("config/video/scale/deeper"), nullptr);
}

TEST(ConfigNode, SetAtCreatesMissingNodesOnceAndKeepsChildren) {
	Config_node root("config");
	root.set_at("config/x/y", "1");
	root.set_at("config/x/y", "2");
	ASSERT_EQ(root.children.size(), 1u);
	ASSERT_EQ(root.children[0]->children.size(), 1u);
	EXPECT_EQ(root.find("config/x/y")->value, "2");
	// The node x was created only on the way to y, so it exists with an empty value.
	EXPECT_EQ(root.find("config/x")->value, "");

	root.set_at("config/x", "v");
	EXPECT_EQ(root.find("config/x")->value, "v");
	EXPECT_EQ(root.find("config/x/y")->value, "2");

	// A path of one element that is not the root's name changes nothing, not even the root's
	// value.
	root.set_at("other", "nothing");
	EXPECT_EQ(root.value, "");
	root.set_at("config/z", "new");
	EXPECT_EQ(root.dump(0), "<config>\n  <x>\n    <y>2</y>v</x>\n  <z>new</z>\n</config>");
}

TEST(ConfigNode, RemovePrunesNodesLeftEmptyButNeverTheRoot) {
	Config_node root("config");
	root.set_at("config/x/y", "1");
	// Removing y leaves x with neither value nor children, so x goes too. The pruning stops at the
	// root.
	root.remove("config/x/y", true);
	EXPECT_TRUE(root.children.empty());
	EXPECT_EQ(root.name, "config");

	const auto tree = parse_doc("<config><x>kept<y>1</y></x><e></e></config>");
	tree->remove("config/x/y", true);
	ASSERT_NE(tree->find("config/x"), nullptr);
	EXPECT_EQ(tree->find("config/x")->value, "kept");

	// Without the flag a node's children go with its value.
	const auto parent = parse_doc("<config><x>v<y>1</y></x></config>");
	parent->remove("config/x", false);
	EXPECT_TRUE(parent->children.empty());

	const auto keep = parse_doc("<config><x>v<y>1</y></x></config>");
	// With the flag and a child present, only the value is cleared and the node stays as the way
	// to y.
	keep->remove("config/x", true);
	ASSERT_NE(keep->find("config/x/y"), nullptr);
	EXPECT_EQ(keep->find("config/x")->value, "");
}

TEST(ConfigNode, RemovingAMissingKeyChangesNothing) {
	const auto tree = parse_doc("<config><e></e><x><y>1</y></x></config>");
	const std::string before = tree->dump(0);
	// The keys fail at different depths: below the empty e, under the root, below a leaf and at
	// the root's name. The empty e must not be pruned by a removal that found nothing.
	for (const char* key : {"config/e/missing", "config/missing", "config/x/y/z", "other"}) {
		tree->remove(key, false);
		EXPECT_EQ(tree->dump(0), before) << key;
	}
}

TEST(ConfigNode, NestingIsBoundedAndTheCutIsReported) {
	auto nested = [](int depth) {
		std::string text;
		// The loop includes depth itself, so it opens depth + 1 elements and the text lands
		// exactly depth levels below the root.
		for (int i = 0; i <= depth; ++i) {
			text += "<n>";
		}
		return text + "leaf";
	};
	bool complete = false;
	auto deepest = [](const Config_node& root) {
		int depth = 0;
		const Config_node* node = &root;
		// Walks down in a loop, always into the last child, and returns the number of steps and
		// the value found at the bottom.
		while (!node->children.empty()) {
			node = node->children.back().get();
			++depth;
		}
		return std::make_pair(depth, node->value);
	};
	const auto at_bound = parse_doc(nested(Config_node::max_depth), &complete);
	EXPECT_TRUE(complete);
	EXPECT_EQ(deepest(*at_bound), std::make_pair(Config_node::max_depth, std::string("leaf")));

	// The depth lies far beyond the bound: the parser must stop going deeper, report the cut and
	// still leave a usable tree of max_depth levels.
	const auto past_bound = parse_doc(nested(100000), &complete);
	EXPECT_FALSE(complete);
	EXPECT_EQ(deepest(*past_bound).first, Config_node::max_depth);
}

TEST(ConfigNode, XmlEscapeReplacesOnlyTheFiveCharacters) {
	// Bytes outside ASCII and the line end pass through unchanged.
	EXPECT_EQ(xml_escape("a&b<c>d\"e'f\xC3\xA9\n"), "a&amp;b&lt;c&gt;d&quot;e&apos;f\xC3\xA9\n");
	EXPECT_EQ(xml_escape(""), "");
}

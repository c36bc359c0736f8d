// Scenes of every command: the development game's intro, an animation with
// fades, a hold, timed sounds and overlapping subtitles, paged and scrolled
// texts, and a script with bad fields and unknown sections.
#include "seeds.h"
#include "support/fuzz_parts.h"
#include "support/scene_fixtures.h"

namespace {
using namespace test_support;

fuzz_seeds::Seed scene_seed(const Scene_writer& w) {
	const Bytes archive = w.archive();
	const std::string text = join_fuzz_parts({w.script(), std::string(archive.begin(), archive.end())});
	return fuzz_seeds::of_text(text);
}

std::vector<fuzz_seeds::Seed> scenes() {
	std::vector<fuzz_seeds::Seed> seeds = {scene_seed(dev_intro_scene())};
	Scene_writer a;
	a.entry(scene_flic(4, 16, 8, 50));
	a.subtitles({{subtitle_key(1), "\\Cone\\ntwo"}, {subtitle_key(2), "\\Rthree"}, {"1234", "four digits"}});
	a.entry(scene_wav(100));
	a.entry(scene_voc(100));
	a.section("scene", {":flic/0/85/100/40/120", ":subtitle/1/0/1/1/0/1/150", ":subtitle/1/50/2/0/9/2",
	                    ":wave/2/0/60", ":voc/3/20/0/1", ":sfx/4/10", ":track/5/0/0/1"});
	seeds.push_back(scene_seed(a));
	Scene_writer t;
	t.text("\\Ca\n\\Lb\n\n\\Rc\nd\n");
	t.entry(scene_wav(50));
	t.section("text", {":text/0/1/0/100", ":wave/1/0/50", ":wave/1/150"});
	t.section("text", {":text/0/0/3/0", ":wave/1/0/0/1"});
	seeds.push_back(scene_seed(t));
	Scene_writer bad;
	bad.text("x");
	bad.raw_script("# comment\n%%section version\n1\n%%section scene\n:flic/x/99999999999/-5\n:subtitle/0/a\n"
	               "%%section text\n:text/0/1\n:text/q/1/2/3\n%%section other\n:flic\n");
	seeds.push_back(scene_seed(bad));
	return seeds;
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_scene_script, scenes);

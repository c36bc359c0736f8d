// The skill bar's entries, its clicks, and the class blobs between host and
// guests.
#include "actors/npc_actor.h"
#include "files/random.h"
#include "files/ticks.h"
#include "friend/bar_entries.h"
#include "friend/class_settings.h"
#include "friend/class_table.h"
#include "friend/coop_interface.h"
#include "friend/friend_session.h"
#include "friend/skill_state.h"
#include "friend/skill_targets.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/ireg_game_object.h"
#include "objs/spellbook_object.h"
#include "shapes/message_table.h"
#include "support/captured_output.h"
#include "support/class_blob_fixtures.h"
#include "support/friend_wire.h"
#include "support/party_world.h"
#include "world/timer_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace ts = test_support;
using Bytes = std::vector<uint8_t>;

// Gives the tests an avatar, eight followers and a neutral stranger, with a clock that moves only
// by hand. Much of the state they touch is global (options, waits, bar slots, marks, the session),
// so SetUp and TearDown both clear it, and a new global used here needs the same care.
class Bar_entries : public testing::Test {
public:
	void SetUp() override {
		clear_class_state();
		// Kept so that TearDown can put back the game type that other tests may rely on.
		saved_game = game_type;
		game_type = BLACK_GATE;
		for (int n = 1; n <= 8; ++n) {
			w.follower(n).set_property_value(Actor::strength, 20);
			w.follower(n).set_property_value(Actor::health, 20);
		}
		stranger = w.grid.add_npc(w.grid.mark('s'));
		stranger->set_npc_num(60);
		stranger->assign_name("Mara");
		stranger->set_flag(28);
		// Neutral alignment makes the stranger the peaceful person whose targeting calls for a
		// confirming click.
		stranger->set_alignment(Actor::neutral);
		stranger->set_property_value(Actor::strength, 10);
		stranger->set_property_value(Actor::health, 10);
		// Texts numbered from 6017 up are stored 1024 lower: the 6021 a test expects in message_id
		// is entry 4997 of the table. The spell names and the two slot names go in under the
		// numbers as written.
		for (const auto& [n, text] : std::vector<std::pair<int, std::string>>{{4608 + 24, "Sleep"},
		                                                                     {4608 + 162, "Daze"},
		                                                                     {5027, "Empty"},
		                                                                     {5039, "Unknown"},
		                                                                     {5120 + 3, "Heal"},
		                                                                     {6021 - 1024, "%1 in %2 s"},
		                                                                     {6037 - 1024, "refused"},
		                                                                     {6041 - 1024, "%1 on %2?"},
		                                                                     {6048 - 1024, "no book"},
		                                                                     {6049 - 1024, "%1 not in book"},
		                                                                     {6052 - 1024, "no spell"},
		                                                                     {6017 - 1024, "busy"}}) {
			Message_table::set_message(static_cast<uint32_t>(n), text);
		}
		friend_session().reset();
		notice_queue().entries.clear();
		companion_class_options.class_items = false;
	}
	void TearDown() override {
		clear_class_state();
		skill_target.reset();
		skill_target_forced = false;
		confirm_slot = -1;
		host_companion_number = -1;
		received_actor_marks.clear();
		avatar_bar = {-1, -1, -1};
		game_type = saved_game;
		companion_class_options = Companion_class_options{};
		friend_session().reset();
		friend_session().set_role(0);
	}
	std::string last_notice() {
		return notice_queue().entries.empty() ? std::string("(none)") : notice_queue().entries.back().text;
	}
	struct Sent {
		int kind;
		Bytes bytes;
	};
	// The blobs that reached the far end of the link since the last call.
	static std::vector<Sent> blobs(ts::Friend_wire_link& link) {
		std::vector<Sent> out;
		for (const ts::Wire_record& r : link.take()) {
			// Records of other types on the link are skipped; word2 of a blob's header carries its
			// kind, such as 31 for a request or 34 for a refusal.
			if (r.type == friend_record::blob_header) {
				out.push_back({r.word2, r.payload});
			}
		}
		return out;
	}

	Ticks::Manual_clock clock{100000};
	// The digits place followers 1 to 8 beside the avatar at @, and s marks the stranger's tile
	// two rows below.
	ts::Party_world w{{"@12345678.", "..........", "....s....."}};
	std::shared_ptr<Npc_actor> stranger;
	Orvan_Game saved_game = NO_GAME;
};

TEST_F(Bar_entries, RequestAndRefusalBytesAreThePeersOwn) {
	// Numbers in a request go low byte first: 21 is 15 00, and 300 = 1 * 256 + 44 is 2C 01.
	EXPECT_EQ(skill_request_payload(21, 1, 300, false), (Bytes{0x15, 0x00, 0x01, 0x2C, 0x01, 0x00, 0x00, 0x00}));
	EXPECT_EQ(skill_request_payload(12, 0, 60, true), ts::skill_request_blob(12, 0, 60, true));
	// A refusal puts its message number high byte first, unlike a request: 6021 = 0x17 * 256 +
	// 0x85. Each argument ends with a zero byte.
	EXPECT_EQ(refusal_payload({6021, {"x", "12"}}), (Bytes{0x01, 0x17, 0x85, 'x', 0, '1', '2', 0}));
	EXPECT_EQ(refusal_payload({6021, {"x", "12"}}), ts::refusal_blob(6021, {"x", "12"}));
	// Argument bytes stop at 119; the zero bytes always follow.
	const Bytes cut = refusal_payload({6018, {std::string(200, 'a'), "b", "c", "d", "e"}});
	// Three leading bytes and 116 of the 200 letters reach the limit of 119. The next three
	// arguments have no room left but keep their zero bytes, and the fifth is dropped altogether.
	ASSERT_EQ(cut.size(), 119u + 4u);
	EXPECT_EQ(cut[118], 'a');
	EXPECT_EQ(Bytes(cut.begin() + 119, cut.end()), (Bytes{0, 0, 0, 0})) << "four arguments at most";
}

TEST_F(Bar_entries, AClassStateBlobSetsTheOptionsAndTheCompanionsWaits) {
	// True means that the kind of blob was recognised, not that its content was applied.
	EXPECT_TRUE(apply_class_blob(32, {1, 3, 0}));
	EXPECT_TRUE(companion_class_options.enabled);
	EXPECT_FALSE(companion_class_options.class_items) << "3 bytes change nothing";
	EXPECT_EQ(host_companion_number, -1);

	set_skill_ready(3, 22, class_clock() + 9000);
	set_skill_ready(3, 21, class_clock() + 30400);
	// The option value 2 switches on class_items alone. Each pair is a skill and its seconds left:
	// 0 removes the wait for 22, and 30 s for skill 21 is only 400 ms off the local 30400, so the
	// local end time stands. Skill 20 had no wait and simply gets 12 s.
	EXPECT_TRUE(apply_class_blob(32, ts::class_state_blob(2, 3, {{22, 0}, {21, 30}, {20, 12}})));
	EXPECT_FALSE(companion_class_options.enabled);
	EXPECT_TRUE(companion_class_options.class_items);
	EXPECT_FALSE(companion_class_options.ai);
	EXPECT_EQ(host_companion_number, 3);
	EXPECT_EQ(skill_cooldowns.count(std::make_pair(3, 22)), 0u) << "0 seconds: ready";
	EXPECT_EQ((skill_cooldowns[std::make_pair(3, 21)]), class_clock() + 30400) << "within a second: no jump";
	EXPECT_EQ((skill_cooldowns[std::make_pair(3, 20)]), class_clock() + 12000);

	// The count claims more than is there: the complete entries apply.
	Bytes cut = ts::class_state_blob(7, 0xffff, {{12, 5}, {11, 9}}, 40);
	// The blob claims 40 entries but holds two, and losing its last byte makes the second
	// incomplete, so only skill 12 gets its wait. 0xffff stands for no companion: the number
	// becomes -1, while the waits stay filed under 0xffff.
	cut.pop_back();
	EXPECT_TRUE(apply_class_blob(32, cut));
	EXPECT_EQ(host_companion_number, -1);
	EXPECT_EQ((skill_cooldowns[std::make_pair(0xffff, 12)]), class_clock() + 5000);
	EXPECT_EQ(skill_cooldowns.count(std::make_pair(0xffff, 11)), 0u);
	// Kind 31 travels from guest to host and is taken by check_guest_skill, so it is not accepted
	// here.
	EXPECT_FALSE(apply_class_blob(31, {}));
	EXPECT_FALSE(apply_class_blob(36, {}));
	EXPECT_FALSE(apply_class_blob(29, {1, 2}));
}

TEST_F(Bar_entries, ASkillUsedBlobMarksItsRangeOrGround) {
	host_companion_number = 1;
	EXPECT_TRUE(apply_class_blob(33, {1, 0, 12}));
	EXPECT_TRUE(range_rings.empty()) << "3 bytes do nothing";
	EXPECT_TRUE(apply_class_blob(33, ts::skill_used_blob(1, 12)));
	ASSERT_EQ(range_rings.size(), 1u);
	EXPECT_EQ(range_rings[0].radius, 12);
	EXPECT_EQ(shared_wait_seconds(1), 5) << "the guest's own companion";
	// Follower 8 is not this guest's companion: its ground is drawn, but no shared wait starts for
	// it.
	EXPECT_TRUE(apply_class_blob(33, ts::skill_used_blob(8, 83)));
	ASSERT_EQ(range_rings.size(), 2u);
	EXPECT_EQ(range_rings[1].centre, w.follower(8).get_tile_pos()) << "a ground at the user";
	EXPECT_EQ(shared_wait_seconds(8), 0);
	EXPECT_TRUE(apply_class_blob(33, ts::skill_used_blob(1, 83))) << "not that class's skill";
	// An unknown user, like a skill of another class, is consumed without adding a ring.
	EXPECT_TRUE(apply_class_blob(33, ts::skill_used_blob(500, 12)));
	EXPECT_EQ(range_rings.size(), 2u);
}

TEST_F(Bar_entries, RefusalsAndMarksFromTheHost) {
	EXPECT_TRUE(apply_class_blob(34, {}));
	EXPECT_EQ(last_notice(), "(none)");
	// Byte 2 marks an argument as a text number in hexadecimal: 0x1618 is 5656, and 1024 less
	// gives 4632 = 4608 + 24, the entry "Sleep". The string is joined from two parts because the
	// digits would otherwise be read as part of the \x escape.
	EXPECT_TRUE(apply_class_blob(34, ts::refusal_blob(6021, {"\x02" + std::string("1618"), "12"})));
	EXPECT_EQ(last_notice(), "Sleep in 12 s") << "the skill's name resolved";
	// Without a leading 1 the blob is plain text; the control byte 7 and the byte 200 are left
	// out.
	EXPECT_TRUE(apply_class_blob(34, {'h', 0x07, 'i', 200, '!'}));
	EXPECT_EQ(last_notice(), "hi!");

	EXPECT_TRUE(apply_class_blob(35, ts::actor_marks_blob({{0, 1, 3}, {1, 300, 4}})));
	ASSERT_EQ(received_actor_marks.size(), 2u);
	EXPECT_EQ(received_actor_marks[1].number, 300);
	EXPECT_EQ(received_actor_marks[1].bits, 4);
	// Claims 255 records and cuts the second short. The one whole record replaces the two received
	// before instead of joining them.
	Bytes cut = ts::actor_marks_blob({{0, 1, 3}, {0, 2, 1}}, 255);
	cut.pop_back();
	EXPECT_TRUE(apply_class_blob(35, cut));
	ASSERT_EQ(received_actor_marks.size(), 1u) << "only the whole record";
	// An empty blob clears the marks, whereas an empty refusal above changed nothing.
	EXPECT_TRUE(apply_class_blob(35, {}));
	EXPECT_TRUE(received_actor_marks.empty());
}

TEST_F(Bar_entries, AGuestsRequestIsConsumedAndRefusalsGoBackToItsPlayer) {
	friend_session().set_role(1);
	ts::Friend_wire_link two(friend_session(), 2);
	ts::Friend_wire_link three(friend_session(), 3);
	// False leaves a blob of another kind to other handling; a request that is too short still
	// counts as consumed.
	EXPECT_FALSE(check_guest_skill(30, ts::skill_request_blob(12, 2, 0, false), 2));
	EXPECT_TRUE(check_guest_skill(31, {12}, 2));
	EXPECT_TRUE(blobs(two).empty()) << "too short: nothing done";

	// The request names the stranger, number 60, as its target, so the checks below can tell that
	// the target is cleared after a refusal too.
	const std::string log = ts::printed_by([&] { EXPECT_TRUE(check_guest_skill(31, ts::skill_request_blob(12, 0, 60, true), 2)); });
	EXPECT_EQ(log, "Friend Class: refused a guest's skill (refused)\n") << "the player steers no companion";
	std::vector<Sent> got = blobs(two);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].kind, 34);
	EXPECT_EQ(got[0].bytes, ts::refusal_blob(6037, {}));
	EXPECT_TRUE(blobs(three).empty()) << "to that player alone";
	EXPECT_EQ(skill_target.lock(), nullptr) << "cleared on every path";
	EXPECT_FALSE(skill_target_forced);

	// No companion was given to player 3 either, yet the answer is 6017 and not 6037: the pause is
	// tested first.
	w.window().get_tqueue()->pause(clock.now());
	ts::printed_by([&] { check_guest_skill(31, ts::skill_request_blob(12, 2, 0, false), 3); });
	w.window().get_tqueue()->resume(clock.now());
	got = blobs(three);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].bytes, ts::refusal_blob(6017, {})) << "the game is paused";
}

TEST_F(Bar_entries, ACompanionsEntriesAreItsSkillsWithTheirWaitsAndLevels) {
	w.follower(1).set_property_value(Actor::exp, 200);
	// 7500 ms are shown as 8 s, because waits are rounded up and a skill never reads 0 while it is
	// still waiting.
	set_skill_ready(1, 12, class_clock() + 7500);
	const std::vector<Bar_entry> entries = build_bar_entries(&w.follower(1));
	ASSERT_EQ(entries.size(), 3u);
	EXPECT_EQ(entries[0].skill_id, 12);
	EXPECT_EQ(entries[0].spell, -1);
	EXPECT_EQ(entries[0].icon_frame, 41);
	EXPECT_EQ(entries[0].name, "Sleep");
	EXPECT_EQ(entries[0].wait_s, 8);
	EXPECT_FALSE(entries[0].usable);
	EXPECT_EQ(entries[0].why.message_id, 6021);
	// The wait is the reason given for the first entry; the other two are held back by level, as
	// level 3 is short of both 4 and 7.
	EXPECT_EQ(entries[1].needs_level, 4) << "level 3";
	EXPECT_EQ(entries[1].why.message_id, 6018);
	EXPECT_EQ(entries[2].needs_level, 7);
	EXPECT_TRUE(build_bar_entries(stranger.get()).empty()) << "no class";
	EXPECT_TRUE(build_bar_entries(nullptr).empty());
}

TEST_F(Bar_entries, TheAvatarsEntriesAreItsSlotsAndASlotPastTheBookIsNotInIt) {
	// -1 is a slot with nothing in it, 3 is the spell named "Heal", and 80 is a number that no
	// spell has.
	avatar_bar = {-1, 3, 80};
	std::vector<Bar_entry> entries = build_bar_entries(&w.avatar());
	ASSERT_EQ(entries.size(), 3u);
	EXPECT_TRUE(entries[0].empty);
	EXPECT_EQ(entries[0].name, "Empty");
	EXPECT_EQ(entries[0].why.message_id, 6052);
	EXPECT_EQ(entries[1].why.message_id, 6048) << "no spellbook";
	// Without a book, even slot 80 reports the missing book; whether the spell is in it is asked
	// only afterwards.
	EXPECT_EQ(entries[2].why.message_id, 6048);

	// A book holding every spell: slot 80 names none of them.
	const std::vector<unsigned char> all(9, 0xff);
	// The nine bytes hold 72 bits, spells 0 to 71, so 80 lies beyond them even with all bits set.
	auto book = std::make_shared<Spellbook_object>(ts::world_shape::stone, 0, 0, 0, 0, all.data(), 0);
	ASSERT_TRUE(w.avatar().add(book.get(), true));
	ASSERT_EQ(avatar_spellbook(), book.get());
	// Entries are a snapshot, so they have to be built again to see the new book.
	entries = build_bar_entries(&w.avatar());
	EXPECT_EQ(entries[1].name, "Heal");
	EXPECT_FALSE(entries[1].not_in_book);
	EXPECT_TRUE(entries[2].not_in_book);
	EXPECT_FALSE(entries[2].usable);
	EXPECT_EQ(entries[2].name, "Unknown");
	EXPECT_EQ(entries[2].why.message_id, 6049);
	EXPECT_EQ(note_text(entries[2].why), "Unknown not in book");
	const std::string log = ts::printed_by([&] { bar_click(entries[2], 2, &w.avatar()); });
	EXPECT_EQ(log, "Friend Class: bar click on Unknown (not usable: Unknown not in book)\n");
	EXPECT_EQ(last_notice(), "Unknown not in book") << "nothing cast";
}

// A daze aimed at a peaceful person outside combat asks first; the same
// click within 4 s goes on, one after that asks again.
TEST_F(Bar_entries, AnAttackOnAFriendlyPersonIsConfirmedByASecondClick) {
	Actor& user = w.follower(8);
	// Enough experience for the third skill of this class; with less the entry would be unusable
	// and the click would end before the question.
	user.set_property_value(Actor::exp, 3200);
	// The entry is copied, since the vector it comes from is gone at the end of the statement.
	const Bar_entry entry = build_bar_entries(&user)[2];
	ASSERT_EQ(entry.skill_id, 81);
	ASSERT_TRUE(entry.usable) << entry.why.message_id;
	w.window().set_player_target(stranger.get());
	ts::printed_by([&] { bar_click(entry, 2, &user); });
	EXPECT_EQ(last_notice(), "Daze on Mara?");
	EXPECT_EQ(confirm_slot, 2);
	// Exactly 4000 ms is already too late, and 3999 further down still counts. The unchanged wait
	// of 0 shows that this click only asked again.
	clock.advance(4000);
	ts::printed_by([&] { bar_click(entry, 2, &user); });
	EXPECT_EQ(skill_wait_seconds(8, 81), 0) << "expired: asked again";
	EXPECT_EQ(confirm_slot, 2);
	ts::printed_by([&] { bar_click(entry, 1, &user); });
	EXPECT_EQ(confirm_slot, 1) << "another slot asks anew";
	EXPECT_FALSE(w.window().in_combat());
	// The click on slot 1 replaced the pending question, so slot 2 has to ask once more before the
	// next click can confirm it.
	ts::printed_by([&] { bar_click(entry, 2, &user); });
	clock.advance(3999);
	const std::string log = ts::printed_by([&] { bar_click(entry, 2, &user); });
	EXPECT_EQ(confirm_slot, -1);
	// Carrying out the attack starts combat by itself and uses up the question, which is why
	// confirm_slot is back at -1.
	EXPECT_TRUE(w.window().in_combat());
	EXPECT_EQ(skill_wait_seconds(8, 81), 60) << log << last_notice();
	EXPECT_NE(log.find("Friend Class: f8 uses skill 81 on 1 target\n"), std::string::npos) << log;
	EXPECT_EQ(delayed_actions.size(), 1u) << "the daze blast on its way";
	EXPECT_EQ(skill_target.lock(), nullptr);
	w.window().toggle_combat();
}

TEST_F(Bar_entries, AGuestsClickGoesToTheHostAsARequest) {
	friend_session().set_role(2);
	ts::Friend_wire_link host(friend_session(), 0);
	const Bar_entry entry = build_bar_entries(&w.follower(1))[0];
	w.window().set_player_target(stranger.get());
	// In combat an attack needs no confirming click, so a single one is enough to send the
	// request.
	w.window().toggle_combat();
	ts::printed_by([&] { bar_click(entry, 0, &w.follower(1)); });
	const std::vector<Sent> got = blobs(host);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].kind, 31);
	EXPECT_EQ(got[0].bytes, ts::skill_request_blob(12, 0, 60, true));
	// The guest starts only the shared wait of 5 s, which holds back further clicks; the skill's
	// own wait stays 0, as the skill is carried out by the host.
	EXPECT_EQ(shared_wait_seconds(1), 5) << "until the host answers";
	EXPECT_EQ(skill_wait_seconds(1, 12), 0) << "not performed here";
	w.window().toggle_combat();
}

} // namespace

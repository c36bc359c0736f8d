/*
 * Drives the MIDI driver's MT-32 support through a fake device that records what it is sent, and
 * checks the bytes, their order and the driver's tables. Library data comes in two ways: a timbre
 * library's index through read_patch_data, and a message list through read_timbre_bank, which
 * takes timbres, patches and rhythm set-ups out of its SysEx. A timbre read this way has slot -1
 * until a patch, a rhythm note or precaching needs it; it is then uploaded before the message that
 * names its slot. Sent messages pile up, so tests call clear_sent before the step they measure.
 */
#include "audio/midi_drivers/low_level_midi_driver.h"
#include "audio/midi_drivers/midi_event_list.h"
#include "files/data_source.h"
#include "support/midi_fakes.h"
#include "support/midi_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace test_support;

namespace {
// A rendering fake that is open, its SysEx unpaced.
class Mt32Driver : public ::testing::Test {
protected:
	void SetUp() override {
		driver = Fake_midi_driver::make(true);
		// A fatal failure in SetUp keeps the test body from running, so no test goes on with a
		// driver that did not open.
		ASSERT_EQ(driver->startMidiDriver(22050, false), 0);
	}
	// The close wait goes to 0 before the destroy, since no mixer runs here to take the close.
	// Whatever the close prints to stderr is captured and dropped, to keep the test output
	// readable.
	void TearDown() override {
		driver->set_close_wait_ms(0);
		testing::internal::CaptureStderr();
		driver->destroyMidiDriver();
		testing::internal::GetCapturedStderr();
	}
	// Fills banks from an MT-32 timbre library's patch index.
	void read_index(const Bytes& library) {
		// The view gets only a pointer and a length, so the bytes must stay alive during the read.
		// A temporary passed as the argument does, as it lives to the end of the calling
		// statement.
		IBufferDataView source(library.data(), library.size());
		driver->read_patch_data(&source);
	}
	// Sends a message list through read_timbre_bank as a library track.
	Midi_event_list* take_apart(List_builder& b) {
		// read_timbre_bank edits this list in place, so the pointer handed back shows what was
		// left in it. The caller must release it.
		Midi_event_list* list = b.take();
		driver->read_timbre_bank(list);
		return list;
	}
	// Takes a plain function pointer, so a lambda passed here cannot capture and gets the driver
	// as its argument instead. The whole stderr text of the call comes back, so an exact
	// comparison also rules out a second message.
	std::string errors_of(void (*call)(Fake_midi_driver&)) {
		testing::internal::CaptureStderr();
		call(*driver);
		return testing::internal::GetCapturedStderr();
	}
	std::shared_ptr<Fake_midi_driver> driver;
};

// Timbre i is filed as patch i of the bank. The size 248 is one the index reader accepts silently;
// the index test below sets 100 to get its "Bad size" line.
std::vector<Library_timbre> bank_of(uint8_t bank, int count) {
	std::vector<Library_timbre> out;
	for (int i = 0; i < count; ++i) {
		out.push_back({uint8_t(i), bank, timbre_bytes("T" + std::to_string(i), uint8_t(i)), 248});
	}
	return out;
}
}  // namespace

TEST_F(Mt32Driver, SysExBytesAddressesAndChecksums) {
	// Addresses count in 7-bit digits: offset 70 * 8 = 560 is 4 * 128 + 48, so base 05 00 00
	// becomes 05 04 30. The checksum fills address plus data up to a multiple of 128: 5 + 4 + 48 +
	// 1 = 58 leaves 70, which is 0x46. Without data, 8 + 126 = 134 is 6 past a multiple and leaves
	// 122, which is 0x7A; the data pointer may then be null and must not be read.
	const struct {
		uint32_t base;
		uint32_t offset;
		Bytes data;
		Bytes message;
	} cases[] = {
		{0x100001, 0, {0x00}, {0x41, 0x10, 0x16, 0x12, 0x10, 0x00, 0x01, 0x00, 0x6F, 0xF7}},
		{0x050000, 70 * 8, {1}, {0x41, 0x10, 0x16, 0x12, 0x05, 0x04, 0x30, 0x01, 0x46, 0xF7}},
		{0x080000, 63 * 256, {}, {0x41, 0x10, 0x16, 0x12, 0x08, 0x7E, 0x00, 0x7A, 0xF7}},
		// Sums that are multiples of 128 give a checksum of 0.
		{0x000000, 0, {0x40, 0x40}, {0x41, 0x10, 0x16, 0x12, 0, 0, 0, 0x40, 0x40, 0x00, 0xF7}},
	};
	for (const auto& c : cases) {
		driver->clear_sent();
		driver->send_mt32_sysex(c.base, c.offset, uint32_t(c.data.size()), c.data.data());
		ASSERT_EQ(driver->sent_sysex().size(), 1u);
		// The status byte travels apart from the payload, which is why the expected messages start
		// at 0x41.
		EXPECT_EQ(driver->sent_sysex()[0].status, 0xF0);
		EXPECT_EQ(driver->sent_sysex()[0].sysex, c.message);
	}
}

TEST(Mt32Pacing, AnOutsideDeviceGetsMessagesNoFasterThanItsLine) {
	for (bool renders : {false, true}) {
		auto driver = Fake_midi_driver::make(renders);
		// The clock stands at 1000 unless the test moves it, so the times below come from the
		// pacing alone. A MIDI line runs at 31250 baud with 10 bits to a byte, 0.32 ms each, and
		// the result is cut to whole milliseconds: 257 bytes make 82.24, so 82, and 31 bytes make
		// 9.92, so 9.
		driver->use_manual_clock(1000);
		const Bytes timbre(246, 1);
		driver->send_mt32_sysex(0x080000, 0, 246, timbre.data());
		driver->send_mt32_sysex(0x200000, 0, 20, Bytes(20, 'x').data());
		driver->handle_mt32_sysex(0xF0, roland_dt1(0x100016, {70}).data(), 11);
		const auto sent = driver->sent_sysex();
		ASSERT_EQ(sent.size(), 3u);
		if (renders) {
			EXPECT_EQ(sent[2].steady, 1000) << "synthesisers take them at once";
			continue;
		}
		// (246 + 11) bytes of the timbre take 82 ms; (20 + 11) 9 ms.
		EXPECT_EQ(sent[0].steady, 1000);
		EXPECT_EQ(sent[1].steady, 1082);
		EXPECT_EQ(sent[2].steady, 1091);
	}
}

TEST_F(Mt32Driver, SequenceSysExIsFilteredWhileALibraryPlays) {
	const Bytes display = roland_dt1(0x200000, bytes_of("12345678901234567890"));
	const Bytes timbre = roland_dt1(0x080100, Bytes(246, 2));
	const Bytes rhythm = roland_dt1(0x030110, {1, 2, 3, 4});
	// Of the five deliveries two get through. A maker byte other than 0x41, a message of three
	// bytes and a status other than 0xF0 each stop one, the last although its bytes are the same
	// display message that passed before.
	driver->deliverSequenceSysex(0, 0xF0, display.data(), uint16_t(display.size()));
	driver->deliverSequenceSysex(0, 0xF0, Bytes{0x43, 0x10, 0x4C, 0x00}.data(), 4);  // not Roland
	driver->deliverSequenceSysex(0, 0xF0, Bytes{0x41, 0x10, 0x16}.data(), 3);        // too short
	driver->deliverSequenceSysex(0, 0xFF, display.data(), uint16_t(display.size()));
	driver->deliverSequenceSysex(0, 0xF0, timbre.data(), uint16_t(timbre.size()));
	EXPECT_EQ(driver->sent_sysex().size(), 2u);  // the display and the timbre
}

TEST_F(Mt32Driver, PresetPatchesOfTheMt32) {
	// Bank -1 stands for the instrument's own patches, so no timbre is uploaded. Patch 70 splits
	// into group 70 / 64 = 1 and number 70 % 64 = 6, and patch 3 into group 0, number 3. A patch
	// takes 8 bytes, so patch 3 lies at 24, which is 0x18.
	driver->setPatchBank(-1, 70);
	driver->setPatchBank(-1, 3);
	const auto sent = driver->sent_sysex();
	ASSERT_EQ(sent.size(), 2u);
	EXPECT_EQ(address_of(sent[0]), (Bytes{0x05, 0x04, 0x30}));
	EXPECT_EQ(data_of(sent[0]), (Bytes{1, 6, 24, 50, 24, 0, 1, 0}));
	EXPECT_EQ(address_of(sent[1]), (Bytes{0x05, 0x00, 0x18}));
	EXPECT_EQ(data_of(sent[1]), (Bytes{0, 3, 24, 50, 24, 0, 1, 0}));
	EXPECT_EQ(driver->patch_current_bank(70), -1);
}

TEST_F(Mt32Driver, PatchErrorsChangeNothing) {
	// One patch is enough to tell the last two messages apart: bank 3 now exists without a patch
	// 6, while bank 7 does not exist.
	read_index(mt32_timbre_library({{5, 3, timbre_bytes("A", 1), 248}}));
	(*const_cast<Mt32Timbre*>(driver->timbre_entry(3, 5))).slot = -1;
	const struct {
		int bank, patch;
		const char* message;
	} cases[] = {
		{-2, 0, "LLMD: Invalid bank in setPatchBank\n"},
		{128, 0, "LLMD: Invalid bank in setPatchBank\n"},
		{0, 128, "LLMD: Invalid patch in setPatchBank\n"},
		{0, -1, "LLMD: Invalid patch in setPatchBank\n"},
		{7, 0, "LLMD: Patch bank doesn't exist in setPatchBank\n"},
		{3, 6, "LLMD: Patch not loaded in setPatchBank\n"},
	};
	for (const auto& c : cases) {
		testing::internal::CaptureStderr();
		driver->setPatchBank(c.bank, c.patch);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.bank << " " << c.patch;
	}
	// The checks have to come before the first send; a patch turned down halfway would leave the
	// device and the driver's tables in disagreement.
	EXPECT_TRUE(driver->sent_sysex().empty());
	EXPECT_EQ(errors_of([](Fake_midi_driver& d) { d.uploadTimbre(9, 0); }), "LLMD: No bank loaded in uploadTimbre\n");
}

TEST_F(Mt32Driver, APatchOfALibraryBankUploadsItsTimbreFirst) {
	read_index(mt32_timbre_library({{5, 3, timbre_bytes("FLUTE", 1), 248}}));
	// The upload stamps the timbre with this time, and a full timbre memory later picks the one to
	// evict by that stamp.
	driver->set_current_time(777);
	driver->setPatchBank(3, 5);
	const auto sent = driver->sent_sysex();
	ASSERT_EQ(sent.size(), 2u);
	EXPECT_EQ(address_of(sent[0]), (Bytes{0x08, 0x00, 0x00}));
	const auto t = timbre_bytes("FLUTE", 1);
	EXPECT_EQ(data_of(sent[0]), Bytes(t.begin(), t.end()));
	// Patch 5 lies at 5 * 8 = 40, which is 0x28. The data names the slot and not bank 3, since the
	// device knows nothing of the driver's banks.
	EXPECT_EQ(address_of(sent[1]), (Bytes{0x05, 0x00, 0x28}));
	EXPECT_EQ(data_of(sent[1]), (Bytes{2, 0, 24, 50, 24, 0, 1, 0}));  // memory timbre in slot 0
	EXPECT_EQ(driver->timbre_entry(3, 5)->slot, 0);
	EXPECT_EQ(driver->timbre_entry(3, 5)->time, 777u);
	EXPECT_EQ(driver->patch_current_bank(5), 3);
	EXPECT_EQ(driver->timbre_slot(0), std::make_pair(3, 5));
	EXPECT_EQ(errors_of([](Fake_midi_driver& d) { d.uploadTimbre(3, 5); }), "LLMD: Timbre already loaded in uploadTimbre\n");
}

TEST(Mt32Timbres, AFullTimbreMemoryEvictsTheLeastRecentlyUploaded) {
	for (bool playing_patch : {false, true}) {
		auto driver = Fake_midi_driver::make(true);
		const Bytes library = mt32_timbre_library(bank_of(2, 66));
		IBufferDataView source(library.data(), library.size());
		driver->read_patch_data(&source);
		// Empty slots fill from 0 up, so timbre i lands in slot i. The times run backwards from
		// 1000 to 937, so the timbre uploaded last has the oldest stamp, which shows that the
		// stamp decides and not the slot number.
		for (int i = 0; i < 64; ++i) {
			driver->set_current_time(uint32_t(1000 - i));  // timbre 63 is the oldest
			driver->uploadTimbre(2, i);
		}
		if (playing_patch) {
			driver->setPatchBank(2, 63);  // patch 63 now plays bank 2: its timbre stays
		}
		driver->clear_sent();
		driver->set_current_time(5000);
		driver->uploadTimbre(2, 64);
		// Slot 63, with time 937, is the first choice. Once patch 63 plays bank 2 it is passed
		// over for slot 62, with time 938.
		const int evicted = playing_patch ? 62 : 63;
		EXPECT_EQ(driver->timbre_entry(2, evicted)->slot, -1) << playing_patch;
		EXPECT_EQ(driver->timbre_entry(2, 64)->slot, evicted) << playing_patch;
		EXPECT_EQ(driver->timbre_slot(evicted), std::make_pair(2, 64));
		ASSERT_EQ(driver->sent_sysex().size(), 1u);
		// A slot spans 256 bytes, two steps of the middle address byte: slot 63 is at 0x7E and
		// slot 62 at 0x7C.
		EXPECT_EQ(address_of(driver->sent_sysex()[0]), (Bytes{0x08, uint8_t(evicted * 2), 0x00}));
	}
}

TEST_F(Mt32Driver, WithEverySlotLockedByRhythmKeysNothingIsEvicted) {
	read_index(mt32_timbre_library(bank_of(2, 66)));
	// Rhythm keys 24..87 use memory timbres 0..63, key 88 uses timbre 64.
	Bytes setups;
	// A set-up is four bytes with the timbre first, and record k belongs to key 24 + k. Memory
	// timbres named by SysEx are looked up in bank 2, which is why the library above fills that
	// bank.
	for (int k = 0; k < 65; ++k) {
		setups.insert(setups.end(), {uint8_t(k), 100, 7, 0});
	}
	List_builder b;
	b.sysex(0, roland_dt1(0x030110, setups));
	Midi_event_list* list = take_apart(b);
	EXPECT_EQ(list->events, nullptr);  // the message went into the banks
	list->release();
	// Each load uploads one timbre and locks it, so after 64 keys no slot is free and none may be
	// evicted.
	for (int key = 24; key < 88; ++key) {
		driver->loadRhythmTemp(key);
		EXPECT_EQ(driver->timbre_entry(2, key - 24)->locked, 1) << key;
		EXPECT_FALSE(driver->rhythm_pending(key));
	}
	driver->clear_sent();
	driver->uploadTimbre(2, 64);
	EXPECT_TRUE(driver->sent_sysex().empty());
	EXPECT_EQ(driver->timbre_entry(2, 64)->slot, -1);
	// setPatchBank tries the upload first and gives up when it fails, because the patch would have
	// no slot to name.
	EXPECT_EQ(errors_of([](Fake_midi_driver& d) { d.setPatchBank(2, 64); }), "LLMD: Timbre failed to upload\n");
	EXPECT_TRUE(driver->sent_sysex().empty());
}

TEST_F(Mt32Driver, ARhythmSetUpWhoseTimbreFindsNoSlotStaysPending) {
	// Every slot holds a timbre of bank 2 that its patch plays, so no upload
	// for bank 2 may take its place.
	read_index(mt32_timbre_library(bank_of(2, 128)));
	// These 64 patches fill the 64 slots with timbres 64 to 127. Timbre 0, which key 24 asks for
	// below, is left without a slot.
	for (int p = 64; p < 128; ++p) {
		driver->setPatchBank(2, p);
	}
	List_builder b;
	b.sysex(0, roland_dt1(0x030110, {0, 100, 7, 0}));  // key 24, memory timbre 0
	take_apart(b)->release();
	driver->clear_sent();
	EXPECT_EQ(errors_of([](Fake_midi_driver& d) { d.loadRhythmTemp(24); }), "LLMD: Timbre failed to upload\n");
	// The pending mark goes only when the set-up has been sent. A failed upload therefore keeps
	// it, and the timbre is not locked either.
	EXPECT_TRUE(driver->rhythm_pending(24));
	EXPECT_TRUE(driver->sent_sysex().empty());
	EXPECT_EQ(driver->timbre_entry(2, 0)->locked, 0);
}

TEST_F(Mt32Driver, ARhythmNoteSendsItsPendingSetUpFirst) {
	read_index(mt32_timbre_library(bank_of(2, 2)));
	List_builder b;
	// Key 24 lies at 01 10, which is 128 + 16 = 144, and this message starts at 01 40, which is
	// 192. (192 - 144) / 4 = 12 keys further on is key 36.
	b.sysex(0, roland_dt1(0x030140, {70, 90, 7, 1, 1, 80, 6, 0}));  // keys 36 and 37
	take_apart(b)->release();
	ASSERT_TRUE(driver->rhythm_pending(36));
	ASSERT_TRUE(driver->rhythm_pending(37));

	// 0x99 is a note on for channel index 9, the rhythm channel. The set-up has to arrive ahead of
	// the note, or the key would sound with its old timbre.
	driver->deliverSequenceEvent(0, msg(0x99, 36, 100));
	auto sent = driver->sent();
	ASSERT_EQ(sent.size(), 2u);
	EXPECT_EQ(address_of(sent[0]), (Bytes{0x03, 0x01, 0x40}));
	EXPECT_EQ(data_of(sent[0]), (Bytes{70, 90, 7, 1}));  // a preset rhythm timbre as it is
	EXPECT_EQ(sent[1].message, msg(0x99, 36, 100));
	EXPECT_FALSE(driver->rhythm_pending(36));

	// A memory timbre is uploaded and locked, and its slot named.
	driver->clear_sent();
	// Timbre 1 goes into slot 0, the first free one, so the first byte of the set-up changes from
	// 1 to 0 while the other three stay as the library gave them.
	driver->deliverSequenceEvent(0, msg(0x99, 37, 100));
	sent = driver->sent();
	ASSERT_EQ(sent.size(), 3u);
	EXPECT_EQ(address_of(sent[0]), (Bytes{0x08, 0x00, 0x00}));
	EXPECT_EQ(address_of(sent[1]), (Bytes{0x03, 0x01, 0x44}));
	EXPECT_EQ(data_of(sent[1]), (Bytes{0, 80, 6, 0}));
	EXPECT_EQ(driver->timbre_entry(2, 1)->locked, 1);

	// A note on another channel, or key 127, sends no set-up.
	driver->clear_sent();
	driver->deliverSequenceEvent(0, msg(0x98, 36, 100));
	EXPECT_EQ(driver->sent().size(), 1u);
}

TEST_F(Mt32Driver, ProgramChangesSetTheirPatchFromTheChannelsBank) {
	read_index(mt32_timbre_library({{5, 4, timbre_bytes("A", 1), 248}}));
	List_builder b;  // a library track gives patch bank 0 its entries
	// Address 00 28 is 40, so the message is for patch 5, and group 1 with number 10 is stored as
	// group 0, number 64 + 10 = 74. Taking the message apart only files the entry; the patch still
	// has no bank of its own.
	b.sysex(0, roland_dt1(0x050028, {1, 10, 24, 50, 24, 0, 1, 0}));
	take_apart(b)->release();
	ASSERT_NE(driver->patch_entry(0, 5), nullptr);
	EXPECT_EQ(driver->patch_entry(0, 5)->timbre_group, 0);
	EXPECT_EQ(driver->patch_entry(0, 5)->timbre_num, 74);  // group B becomes 64 on
	EXPECT_EQ(driver->patch_current_bank(5), -1);

	driver->clear_sent();
	// Controller 114 chooses the bank for later program changes on its channel, so it must come
	// before the program change. It is passed on to the device as well.
	driver->deliverSequenceEvent(1, msg(0xB3, 114, 4));  // channel 3 plays bank 4
	driver->deliverSequenceEvent(1, msg(0xC3, 5));
	auto sent = driver->sent();
	// The timbre goes before the patch that names its slot, and the patch before the program
	// change that plays it.
	ASSERT_EQ(sent.size(), 4u);
	EXPECT_EQ(sent[0].message, msg(0xB3, 114, 4));
	EXPECT_EQ(address_of(sent[1]), (Bytes{0x08, 0x00, 0x00}));
	EXPECT_EQ(address_of(sent[2]), (Bytes{0x05, 0x00, 0x28}));
	EXPECT_EQ(sent[3].message, msg(0xC3, 5));
	EXPECT_EQ(driver->patch_current_bank(5), 4);
	// The same program again needs no patch.
	driver->clear_sent();
	driver->deliverSequenceEvent(1, msg(0xC3, 5));
	EXPECT_EQ(driver->sent().size(), 1u);
}

TEST_F(Mt32Driver, ALibraryTrackIsTakenApartIntoTheBanks) {
	const auto t7 = timbre_bytes("BELL", 3);
	// Timbre memory has 256 bytes to a slot: 0E 00 is 14 * 128 = 1792, slot 7, and 10 00 is 2048,
	// slot 8. In patch memory 08 00 is 1024 = 128 * 8, one past patch 127, so that message is no
	// patch and stays in the list.
	List_builder b;
	b.event(0, 0xC0, 1)                                                      // kept: time 0
		.sysex(0, roland_dt1(0x080E00, Bytes(t7.begin(), t7.end())))        // timbre memory 7
		.sysex(0, roland_dt1(0x081000, {9, 9, 9}))                          // a short timbre, slot 8
		.sysex(0, roland_dt1(0x050000, {1, 3, 24, 50, 24, 0, 1, 0, 3, 5, 24, 50, 24, 0, 1, 0, 2}))
		.sysex(0, roland_dt1(0x030114, {1, 100, 7, 0}))                     // rhythm key 25
		.meta(0, 0x01, {'m'})                                               // kept, no tick of its own
		.sysex(0, roland_dt1(0x200000, bytes_of("12345678901234567890")))  // kept: time 12
		.sysex(0, roland_dt1(0x040000, {1}))                                // temporary: removed
		.sysex(0, roland_dt1(0x030000, {1}))                                // removed
		.sysex(0, roland_dt1(0x060000, {1}))                                // removed
		.sysex(0, roland_dt1(0x050800, {1}))                                // kept: time 24
		.sysex(99, {0x43, 0x10, 0x4C, 0, 0, 0, 0, 0})                       // not Roland: as it was
		.sysex(0, roland_dt1(0x100016, {70}));                              // kept: time 36
	// Kept events are spread 12 ticks apart: 0, 12, 24 and 36. The meta event gets the time that
	// is next, 12, without using it up, so the display message has 12 too. The message of another
	// maker keeps its 99 and uses up no step.
	Midi_event_list* list = take_apart(b);
	std::vector<std::pair<int32_t, uint8_t>> kept;
	for (const Event_copy& e : events_of(list)) {
		// A Roland message is told by its first address byte, at index 4 after the four header
		// bytes. Events with shorter data are told by their status, so the meta event shows as
		// 0xFF.
		kept.push_back({e.time, e.data.size() > 4 ? e.data[4] : e.status});
	}
	const std::vector<std::pair<int32_t, uint8_t>> expected = {
		{0, 0xC0}, {12, 0xFF}, {12, 0x20}, {24, 0x05}, {99, 0}, {36, 0x10}};
	EXPECT_EQ(kept, expected);
	list->release();

	ASSERT_NE(driver->timbre_entry(2, 7), nullptr);
	EXPECT_EQ(Bytes(driver->timbre_entry(2, 7)->data, driver->timbre_entry(2, 7)->data + 246), Bytes(t7.begin(), t7.end()));
	EXPECT_EQ(driver->timbre_entry(2, 7)->slot, -1);
	// Only three bytes came for slot 8; the rest of the timbre has to read as zero and not as
	// leftover memory.
	const Mt32Timbre* shorter = driver->timbre_entry(2, 8);
	ASSERT_NE(shorter, nullptr);
	EXPECT_EQ(Bytes(shorter->data, shorter->data + 5), (Bytes{9, 9, 9, 0, 0}));
	ASSERT_NE(driver->patch_entry(0, 0), nullptr);
	// Group 1, number 3 is stored as group 0, number 64 + 3 = 67. The second patch had group 3,
	// which is stored as 0xFF.
	EXPECT_EQ(driver->patch_entry(0, 0)->timbre_num, 67);
	EXPECT_EQ(driver->patch_entry(0, 1)->timbre_group, 0xFF);
	EXPECT_EQ(driver->patch_entry(0, 2), nullptr);  // 1 byte of a third patch is no patch
	EXPECT_TRUE(driver->rhythm_pending(25));
}

TEST_F(Mt32Driver, ThePatchIndexAndItsBrokenRecords) {
	Bytes library = mt32_timbre_library(bank_of(1, 3));
	// Record 1 names bank 200 (passed over), record 2 a timbre past the end.
	library[6 + 1] = 200;
	library[12 + 2] = 0xF0;
	library[12 + 3] = 0xFF;
	testing::internal::CaptureStdout();
	read_index(library);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
	ASSERT_NE(driver->timbre_entry(1, 0), nullptr);
	EXPECT_EQ(driver->timbre_entry(1, 1), nullptr);
	EXPECT_EQ(driver->timbre_entry(1, 2), nullptr);
	const Mt32Patch* p = driver->patch_entry(1, 0);
	ASSERT_NE(p, nullptr);
	// An index record makes a patch entry besides the timbre, with the bank as its group and the
	// timbre's number beside it.
	EXPECT_EQ((Bytes{p->timbre_group, p->timbre_num, p->key_shift, p->fine_tune}), (Bytes{1, 0, 24, 50}));

	// The 0xFF record ends the index though more bytes follow; a bad size
	// is reported and read all the same.
	std::vector<Library_timbre> sized = bank_of(3, 2);
	sized[0].size = 100;
	Bytes ended = mt32_timbre_library(sized);
	// Byte 6 is the patch number of record 1, so record 0 is still read and timbre 1 is not.
	ended[6] = 0xFF;
	testing::internal::CaptureStdout();
	read_index(ended);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "LLMD: Patch 0 = 3:0 @ 18. Bad size:100\n");
	EXPECT_NE(driver->timbre_entry(3, 0), nullptr);
	EXPECT_EQ(driver->timbre_entry(3, 1), nullptr);
}

TEST_F(Mt32Driver, PrecachingAListOrEverything) {
	read_index(mt32_timbre_library(bank_of(5, 3)));
	List_builder rhythm;
	// Timbre 70 is a preset, so precaching key 24 sends its set-up without an upload.
	rhythm.sysex(0, roland_dt1(0x030110, {70, 100, 7, 0}));
	take_apart(rhythm)->release();
	// Patch bank 0 takes entries from a patch message: patch 1 plays bank 5.
	List_builder patches;
	patches.sysex(0, roland_dt1(0x050008, {5, 1, 24, 50, 24, 0, 1, 0}));
	take_apart(patches)->release();

	List_builder music;
	// Channel 2 selects bank 5 ahead of its program change; channel 3 selects none and falls back
	// to bank 0. Both want patch 1, so it is sent twice, and the later one leaves bank 0 as the
	// current bank.
	music.controller(0, 2, 114, 5).event(0, 0xC2, 1).note(0, 9, 24, 100, 5).event(0, 0xC3, 1);
	Midi_event_list* list = music.take();
	driver->clear_sent();
	testing::internal::CaptureStderr();
	driver->precache(list);
	const std::string err = testing::internal::GetCapturedStderr();
	list->release();
	std::vector<Bytes> addresses;
	for (const auto& s : driver->sent_sysex()) {
		addresses.push_back(address_of(s));
	}
	// The display; patch 1 from bank 5 on channel 2 (its timbre first); the
	// rhythm key; patch 1 from bank 0 on channel 3, whose entry plays the
	// timbre already in its slot.
	const std::vector<Bytes> expected = {
		{0x20, 0, 0}, {0x08, 0, 0}, {0x05, 0, 0x08}, {0x03, 0x01, 0x10}, {0x05, 0, 0x08}};
	EXPECT_EQ(addresses, expected);
	EXPECT_EQ(data_of(driver->sent_sysex()[0]), bytes_of(" Precaching Timbres "));
	EXPECT_EQ(driver->patch_current_bank(1), 0);
	EXPECT_EQ(err, "");

	// Everything: every loaded timbre, then the memory patches of bank 0.
	driver->clear_sent();
	testing::internal::CaptureStderr();
	// A null list asks for everything. The message about a loaded timbre is expected, since timbre
	// 1 still holds its slot from the first run.
	driver->precache(nullptr);
	const std::string all = testing::internal::GetCapturedStderr();
	EXPECT_NE(all.find("LLMD: Timbre already loaded in uploadTimbre"), std::string::npos);
	int uploads = 0;
	for (const auto& s : driver->sent_sysex()) {
		uploads += address_of(s)[0] == 0x08;
	}
	EXPECT_EQ(uploads, 2);  // timbres 0 and 2 of bank 5; 1 was in already
}

TEST_F(Mt32Driver, PrecachingOnPlayGoesBeforeThePlay) {
	read_index(mt32_timbre_library(bank_of(5, 1)));
	List_builder patches;
	patches.sysex(0, roland_dt1(0x050000, {5, 0, 24, 50, 24, 0, 1, 0}));
	take_apart(patches)->release();
	// The switch is static and would carry over into later tests, so it is set back right after
	// playSequence returns. The choice has been made by then: the precache command is already in
	// the queue.
	LowLevelMidiDriver::precacheTimbresOnPlay = true;
	List_builder b;
	b.event(0, 0xC0, 0).note(0, 0, 60, 100, 5);
	Midi_event_list* list = b.take();
	driver->playSequence(0, list, false, 255, -1);
	LowLevelMidiDriver::precacheTimbresOnPlay = false;
	EXPECT_EQ(driver->peek_command_kind(10), MidiCommand::CMD_PRECACHE);
	driver->clear_sent();
	driver->step_at(0);
	// The patch is set before the sequence starts, so its program change
	// finds it set.
	const auto sent = driver->sent_sysex();
	// The three are the display text, the timbre of bank 5 and patch 0.
	ASSERT_EQ(sent.size(), 3u);
	EXPECT_EQ(address_of(sent[2]), (Bytes{0x05, 0, 0}));
	EXPECT_TRUE(driver->sequenceIsPlaying(0));
	driver->clear_sent();
	driver->step_at(50);
	EXPECT_TRUE(driver->sent_sysex().empty());
	list->release();
}

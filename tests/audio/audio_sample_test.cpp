/*
 * Feeds file images built in memory to the sample classes and compares what they decode with known
 * bytes, lengths and formats. make_sample gives a sample of the kind found in the bytes, and
 * decode_all runs one whole decoding. Tests that interleave, restart or stop early hold a
 * Decoder_state themselves and go through start_decoding, then decode_frame until it returns 0,
 * then stop_decoding.
 */
#include "audio/audio_sample.h"
#include "audio/ogg_audio_sample.h"
#include "audio/raw_audio_sample.h"
#include "audio/voc_audio_sample.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "sample_helpers.h"
#include "support/archive_fixtures.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

using namespace audio_test;
using test_support::Ogg_link;
using test_support::Voc_writer;
using test_support::Wav_writer;

namespace {
// The uint8_t counter wraps from 255 to 0, so neighbouring bytes differ at any length and a
// shifted byte shows.
Bytes ramp(size_t n, uint8_t start = 0) {
	Bytes out(n);
	std::iota(out.begin(), out.end(), start);
	return out;
}

// Encoded once and kept in a static, so repeated calls return the same object; pairing iterators
// from two calls relies on that.
const Bytes& mono_ogg() {
	static const Bytes bytes = test_support::ogg_file({{22050, 1, test_support::sine_wave(440, 22050, 11025, 1)}});
	return bytes;
}

enum class Kind { none, voc, wav, ogg };

Kind kind_of(const Corvath::Sample_ref& sample) {
	if (!sample) {
		return Kind::none;
	}
	if (dynamic_cast<Corvath::VocAudioSample*>(sample.get()) != nullptr) {
		return Kind::voc;
	}
	if (dynamic_cast<Corvath::WavAudioSample*>(sample.get()) != nullptr) {
		return Kind::wav;
	}
	if (dynamic_cast<Corvath::OggAudioSample*>(sample.get()) != nullptr) {
		return Kind::ogg;
	}
	return Kind::none;
}

struct Factory_case {
	std::string name;
	Bytes bytes;
	Kind kind;
};

// Pairs file images with the kind the factory must give, none meaning a refusal. Chunk order is
// free as long as there is one fmt chunk and exactly one data chunk, and an odd-sized chunk is
// followed by a pad byte. A fmt chunk of 14 bytes is too short. Rate 1000000 is still accepted; 0
// and 1000001 are not.
std::vector<Factory_case> factory_cases() {
	const Bytes pcm = ramp(100);
	const Wav_writer good = Wav_writer().fmt(1, 1, 22050, 8).data(pcm);
	// The RIFF size leaves out its own tag and size field, 8 bytes. With 44 header bytes and 100
	// of data, 144 in all, 136 is right while 135 and 137 are refused. So are bytes appended
	// behind the counted ones.
	const size_t good_size = good.bytes().size();
	return {
		{"voc", Voc_writer().sound(156, 0, pcm).terminator().bytes(), Kind::voc},
		{"wav", good.bytes(), Kind::wav},
		{"ogg", mono_ogg(), Kind::ogg},
		{"empty", {}, Kind::none},
		{"garbage", ramp(300, 7), Kind::none},
		{"riff size one short", Wav_writer(good).riff_size(uint32_t(good_size - 9)).bytes(), Kind::none},
		{"riff size one long", Wav_writer(good).riff_size(uint32_t(good_size - 7)).bytes(), Kind::none},
		{"bytes behind the riff", Wav_writer(good).riff_size(uint32_t(good_size - 8)).trailing({1, 2}).bytes(),
		 Kind::none},
		{"data before fmt", Wav_writer().data(pcm).fmt(1, 1, 22050, 8).bytes(), Kind::wav},
		{"odd chunk padded before fmt", Wav_writer().chunk("LIST", ramp(5)).fmt(1, 2, 22050, 16).data(pcm).bytes(),
		 Kind::wav},
		{"second data chunk", Wav_writer().data(pcm).data(pcm).fmt(1, 1, 22050, 8).bytes(), Kind::none},
		{"no data chunk", Wav_writer().fmt(1, 1, 22050, 8).bytes(), Kind::none},
		{"no fmt chunk", Wav_writer().data(pcm).bytes(), Kind::none},
		{"fmt of 14 bytes", Wav_writer().chunk("fmt ", {1, 0, 1, 0, 0x22, 0x56, 0, 0, 0, 0, 0, 0, 1, 0}).data(pcm).bytes(),
		 Kind::none},
		{"fmt cut off by the end", Wav_writer().data(pcm).chunk("fmt ", {1, 0, 1, 0}, 16, false).bytes(), Kind::none},
		{"float format", Wav_writer().fmt(3, 1, 22050, 16).data(pcm).bytes(), Kind::none},
		{"three channels", Wav_writer().fmt(1, 3, 22050, 16).data(pcm).bytes(), Kind::none},
		{"24 bits", Wav_writer().fmt(1, 1, 22050, 24).data(pcm).bytes(), Kind::none},
		{"rate 0", Wav_writer().fmt(1, 1, 0, 8).data(pcm).bytes(), Kind::none},
		{"rate 1000000", Wav_writer().fmt(1, 1, 1000000, 8).data(pcm).bytes(), Kind::wav},
		{"rate 1000001", Wav_writer().fmt(1, 1, 1000001, 8).data(pcm).bytes(), Kind::none},
		{"voc without a rate block", Voc_writer().continuation(pcm).terminator().bytes(), Kind::none},
	};
}
}  // namespace

TEST(AudioSampleFactory, PicksTheKindFromTheBytes) {
	for (const Factory_case& c : factory_cases()) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(kind_of(make_sample(c.bytes)), c.kind);
		IBufferDataView view(c.bytes.data(), c.bytes.size());
		EXPECT_EQ(read_wav_header(view), c.kind == Kind::wav);
		// is_voc_data checks less than the factory: a VOC without a rate block is recognised as
		// VOC data, yet yields no sample.
		EXPECT_EQ(is_voc_data(view), c.kind == Kind::voc || c.name == "voc without a rate block");
	}
}

// create_from_buffer takes the buffer by reference and empties the caller's pointer when it
// returns a sample, not when it refuses. The two refusals differ: one input matches no format, the
// other is recognised as VOC but has no rate.
TEST(AudioSampleFactory, ARefusedBufferStaysWithTheCaller) {
	for (const Bytes& bytes : {ramp(64), Voc_writer().continuation(ramp(40)).bytes()}) {
		auto copy = heap_copy(bytes);
		const uint8_t* before = copy.get();
		EXPECT_EQ(Corvath::AudioSample::create_from_buffer(copy, bytes.size()), nullptr);
		EXPECT_EQ(copy.get(), before);
	}
	auto copy = heap_copy(test_support::wav_file(1, 8000, 8, ramp(10)));
	// 54 bytes are a 44-byte header and 10 bytes of data.
	Corvath::Sample_ref taken = Corvath::Sample_ref::adopt(Corvath::AudioSample::create_from_buffer(copy, 54));
	ASSERT_TRUE(taken);
	EXPECT_EQ(copy, nullptr);
	EXPECT_EQ(taken->get_refcount(), 1);
}

TEST(AudioSampleFactory, OnlyTheSpeechFormatMayChangeRate) {
	EXPECT_TRUE(make_sample(Voc_writer().sound(156, 0, ramp(10)).bytes())->rate_may_change());
	EXPECT_FALSE(make_sample(test_support::wav_file(1, 8000, 8, ramp(10)))->rate_may_change());
	EXPECT_FALSE(make_sample(mono_ogg())->rate_may_change());
}

TEST(WavAudioSample, DataComeOutAsStored) {
	const Bytes pcm16 = test_support::s16_bytes({0, 1000, -1000, 32767, -32768, 5, -5, 77});
	auto stereo16 = make_sample(test_support::wav_file(2, 44100, 16, pcm16));
	ASSERT_TRUE(stereo16);
	EXPECT_EQ(stereo16->get_bits(), 16);
	EXPECT_TRUE(stereo16->is_stereo());
	EXPECT_EQ(stereo16->get_rate(), 44100u);
	// Length counts frames: eight 16-bit values in stereo are 4.
	EXPECT_EQ(stereo16->get_length(), 4u);
	EXPECT_EQ(decode_all(*stereo16).bytes, pcm16);

	const Bytes pcm8 = ramp(1300);
	auto mono8 = make_sample(test_support::wav_file(1, 11025, 8, pcm8));
	ASSERT_TRUE(mono8);
	EXPECT_EQ(mono8->get_bits(), 8);
	EXPECT_FALSE(mono8->is_stereo());
	EXPECT_EQ(mono8->get_length(), 1300u);
	const Decoded decoded = decode_all(*mono8);
	EXPECT_EQ(decoded.frames, (std::vector<uint32_t>{512, 512, 276}));
	EXPECT_EQ(decoded.bytes, pcm8);
}

// The data chunk claims 1000 bytes but 10 follow, and the length is cut to those. A cut-off fmt
// chunk, in contrast, makes the factory refuse the file.
TEST(WavAudioSample, DataSizePastTheEndPlaysWhatIsThere) {
	const Bytes pcm = ramp(10);
	auto sample = make_sample(Wav_writer().fmt(1, 1, 8000, 8).chunk("data", pcm, 1000, false).bytes());
	ASSERT_TRUE(sample);
	EXPECT_EQ(sample->get_length(), 10u);
	EXPECT_EQ(decode_all(*sample).bytes, pcm);
}

// Channels take unsigned 8-bit or signed little-endian 16-bit samples. A change of signedness
// flips the top bit: unsigned 0xffff becomes 0x7fff, and signed 8-bit 0x7f becomes 0xff. Swapping
// reverses the two bytes of a sample before that. A lone last byte of 16-bit data is dropped.
TEST(RawAudioSample, ConvertsToTheChannelsFormat) {
	struct Case {
		std::string name;
		Bytes in;
		bool is_signed;
		int bits;
		bool swap;
		Bytes out;
	};
	const std::vector<Case> cases{
		{"8-bit unsigned", {0x00, 0x7f, 0x80, 0xff}, false, 8, false, {0x00, 0x7f, 0x80, 0xff}},
		{"8-bit signed", {0x00, 0x7f, 0x80, 0xff}, true, 8, false, {0x80, 0xff, 0x00, 0x7f}},
		{"16-bit signed", {0x34, 0x12, 0xff, 0x7f}, true, 16, false, {0x34, 0x12, 0xff, 0x7f}},
		{"16-bit signed swapped", {0x12, 0x34, 0x7f, 0xff}, true, 16, true, {0x34, 0x12, 0xff, 0x7f}},
		{"16-bit unsigned", {0x00, 0x80, 0xff, 0xff, 0x00, 0x00}, false, 16, false, {0x00, 0x00, 0xff, 0x7f, 0x00, 0x80}},
		{"16-bit unsigned swapped", {0x80, 0x00, 0xff, 0xff}, false, 16, true, {0x00, 0x00, 0xff, 0x7f}},
		{"16-bit odd byte dropped", {0x01, 0x02, 0x03}, true, 16, false, {0x01, 0x02}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		auto copy = heap_copy(c.in);
		Corvath::RawAudioSample sample(copy, c.in.size(), 8000, c.is_signed, false, c.bits, c.swap);
		EXPECT_EQ(decode_all(sample).bytes, c.out);
	}
}

// The rate comes from the first block that carries one, as 1000000 / (256 - code): 156 gives
// 10000, 206 gives 20000 and 56 gives 5000. Blocks are decoded separately, so a frame does not
// span two of them. The sound ends at a terminator, an empty sound block or an incomplete block
// header.
TEST(VocAudioSample, ScansBlocksForRateFrameSizeAndLength) {
	struct Case {
		std::string name;
		Bytes file;
		uint32_t rate;
		// The most bytes one decode_frame call gives, for sizing the output buffer: the largest
		// block's output, up to 512.
		uint32_t frame_size;
		uint32_t length;
		std::vector<uint32_t> frames;
	};
	// In an ADPCM sound block the first byte is the reference and the others give two samples
	// each: 101 bytes make 200. A continuation has no reference of its own, so 5 bytes make 10. A
	// block declared longer than the file plays what is there: of 5 bytes, 2 are rate and codec,
	// leaving 3 samples. An unknown codec counts one silent sample per byte.
	const std::vector<Case> cases{
		{"one PCM block", Voc_writer().sound(156, 0, ramp(1000)).terminator().bytes(), 10000, 512, 1000, {512, 488}},
		{"ADPCM block", Voc_writer().sound(156, 1, ramp(101)).terminator().bytes(), 10000, 200, 200, {200}},
		{"PCM then silence", Voc_writer().sound(156, 0, ramp(100)).silence(500, 156).terminator().bytes(), 10000, 500,
		 600, {100, 500}},
		{"silence sets the rate first",
		 Voc_writer().silence(10, 206).sound(156, 0, ramp(30)).terminator().bytes(), 20000, 30, 40, {10, 30}},
		{"continuation", Voc_writer().sound(56, 0, ramp(300)).continuation(ramp(400)).bytes(), 5000, 400, 700,
		 {300, 400}},
		{"ADPCM continuation keeps its reference",
		 Voc_writer().sound(156, 1, ramp(10)).continuation(ramp(5)).bytes(), 10000, 18, 28, {18, 10}},
		{"unknown codec plays silence", Voc_writer().sound(156, 2, ramp(50)).bytes(), 10000, 50, 50, {50}},
		{"markers and text are skipped",
		 Voc_writer().block(5, {'h', 'i', 0}).sound(156, 0, ramp(20)).block(4, {1, 0}).continuation(ramp(20)).bytes(),
		 10000, 20, 40, {20, 20}},
		{"nothing after the terminator", Voc_writer().sound(156, 0, ramp(20)).terminator().sound(156, 0, ramp(20)).bytes(),
		 10000, 20, 20, {20}},
		{"cut-off block", Voc_writer().block(1, Bytes{156, 0, 1, 2, 3}, 1000).bytes(), 10000, 3, 3, {3}},
		{"half a block header at the end", Voc_writer().sound(156, 0, ramp(20)).raw({1, 5}).bytes(), 10000, 20, 20, {20}},
		{"empty sound block ends the sound", Voc_writer().sound(156, 0, ramp(20)).sound(156, 0, {}).sound(156, 0, ramp(9)).bytes(),
		 10000, 20, 20, {20}},
		{"blocks beyond 512 samples", Voc_writer().sound(156, 0, ramp(600)).bytes(), 10000, 512, 600, {512, 88}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		auto sample = make_sample(c.file);
		ASSERT_TRUE(sample);
		EXPECT_EQ(sample->get_rate(), c.rate);
		EXPECT_EQ(sample->get_frame_size(), c.frame_size);
		EXPECT_EQ(sample->get_length(), c.length);
		EXPECT_EQ(sample->get_bits(), 8);
		EXPECT_FALSE(sample->is_stereo());
		EXPECT_EQ(decode_all(*sample).frames, c.frames);
	}
}

TEST(VocAudioSample, SilenceAndUnknownCodecsDecodeToTheMidpoint) {
	const Bytes sound = ramp(100, 1);
	// The sound holds 1 to 100 and not the midpoint 0x80, so it can't be mistaken for silence. 100
	// + 500 + 40 samples make 640.
	auto sample = make_sample(Voc_writer().sound(156, 0, sound).silence(500, 156).sound(156, 3, ramp(40)).bytes());
	ASSERT_TRUE(sample);
	const Decoded decoded = decode_all(*sample);
	ASSERT_EQ(decoded.bytes.size(), 640u);
	EXPECT_TRUE(std::equal(sound.begin(), sound.end(), decoded.bytes.begin()));
	EXPECT_TRUE(std::all_of(decoded.bytes.begin() + 100, decoded.bytes.end(), [](uint8_t b) { return b == 0x80; }));
}

// The high nibble comes first; its top bit is the sign and the other three the magnitude. 128 + 7
// gives 135, 7 << 2 adds 28 for 163, 0 holds it, and the f takes 28 away again. The reference byte
// itself gives no sample.
TEST(VocAudioSample, AdpcmFramesFollowTheReferenceByte) {
	// Reference 128, then +7, +7<<2, +0, -7<<2, ... as decode_voc_block goes.
	auto sample = make_sample(Voc_writer().sound(156, 1, {0x80, 0x77, 0x0f}).bytes());
	ASSERT_TRUE(sample);
	EXPECT_EQ(decode_all(*sample).bytes, (Bytes{135, 163, 163, 135}));
}

// A nibble adds its signed magnitude, shifted left by the current shift, and then moves the shift.
// In the widening case 0x44, 0x44 adds 4 << 2, 4 << 3, 4 << 4 and 4 << 5, giving 16, 48, 112 and
// 240. The value is held within 0..255.
TEST(VocAudioSample, AdpcmNibblesMoveValueAndShift) {
	struct Case {
		std::string name;
		// -1 means no reference has been read yet: the first input byte then becomes the value and
		// yields no output.
		int value;
		int shift;
		Bytes in;
		Bytes out;
		int end_value;
		// From shift 6, magnitude 7 would go past the limit and is held at 6; the following
		// magnitude 0 lowers it by 2, which gives the 4 of the rising case.
		int end_shift;
	};
	// The shift moves by the table entry of each magnitude and stays within
	// 2..6; it starts at 0, so only a decoding's first nibble is finer.
	const std::vector<Case> cases{
		{"reference then steps", -1, 0, {0x80, 0x77, 0x0f}, {135, 163, 163, 135}, 135, 3},
		{"large steps widen to 6", 0, 2, {0x44, 0x44}, {16, 48, 112, 240}, 240, 6},
		{"small steps narrow to 2", 100, 6, {0x00, 0x11}, {100, 100, 104, 108}, 108, 2},
		{"magnitudes 2 and 3 keep the shift", 50, 4, {0x23, 0xab}, {82, 130, 98, 50}, 50, 4},
		{"rising stops at 255", 250, 6, {0x70}, {255, 255}, 255, 4},
		{"falling stops at 0", 10, 4, {0xf9}, {0, 0}, 0, 4},
		{"reference only", -1, 0, {0x42}, {}, 0x42, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Corvath::Voc_decoder state{26, 1, c.value, c.shift, 0, false};
		// Room for two samples per byte; decode_voc_block returns the real count, which is 2 less
		// when a reference is read.
		Bytes out(2 * c.in.size());
		const uint32_t written = Corvath::decode_voc_block(state, c.in.data(), uint32_t(c.in.size()), out.data());
		out.resize(written);
		EXPECT_EQ(out, c.out);
		EXPECT_EQ(state.adpcm_value, c.end_value);
		EXPECT_EQ(state.adpcm_shift, c.end_shift);
	}
}

TEST(OggAudioSample, DecodesMonoAndStereoToTheirLength) {
	struct Case {
		int rate;
		int channels;
		int frames;
	};
	for (const Case c : {Case{22050, 1, 11025}, Case{44100, 2, 8000}}) {
		SCOPED_TRACE(c.channels);
		auto sample = make_sample(test_support::ogg_file({{c.rate, c.channels, test_support::sine_wave(440, c.rate, c.frames, c.channels)}}));
		ASSERT_TRUE(sample);
		EXPECT_EQ(sample->get_bits(), 16);
		// Decoding comes before the checks of rate and stereo because an Ogg sample reports its
		// format as it plays.
		const Decoded decoded = decode_all(*sample);
		EXPECT_EQ(sample->get_rate(), uint32_t(c.rate));
		EXPECT_EQ(sample->is_stereo(), c.channels == 2);
		EXPECT_EQ(sample->get_length(), uint32_t(c.frames));
		EXPECT_EQ(decoded.bytes.size(), size_t(c.frames) * 2 * c.channels);
		for (uint32_t n : decoded.frames) {
			EXPECT_LE(n, 4096u);
		}
	}
}

// Made from a buffer, an Ogg sample lets two decodings take turns without disturbing each other.
// They share the frame buffer here, so the bytes of a are copied out before b decodes.
TEST(OggAudioSample, ABufferPlaysOnTwoDecodersAtOnce) {
	auto sample = make_sample(mono_ogg());
	ASSERT_TRUE(sample);
	const Bytes alone = decode_all(*sample).bytes;
	Decoder_state a(*sample);
	Decoder_state b(*sample);
	sample->start_decoding(a.get());
	sample->start_decoding(b.get());
	Bytes got_a;
	Bytes got_b;
	std::vector<uint8_t> frame(4096);
	for (;;) {
		const uint32_t na = sample->decode_frame(a.get(), frame.data());
		got_a.insert(got_a.end(), frame.begin(), frame.begin() + na);
		const uint32_t nb = sample->decode_frame(b.get(), frame.data());
		got_b.insert(got_b.end(), frame.begin(), frame.begin() + nb);
		if (na == 0 && nb == 0) {
			break;
		}
	}
	sample->stop_decoding(a.get());
	sample->stop_decoding(b.get());
	EXPECT_EQ(got_a, alone);
	EXPECT_EQ(got_b, alone);
}

// Made from a source, the sample allows one decoding at a time: a second start throws until the
// first decoder is stopped. Stopping the decoder whose start threw must still leave the sample
// free.
TEST(OggAudioSample, ASourcePlaysOnOneDecoderAtATime) {
	auto* raw = new Corvath::OggAudioSample(test_support::memory_source(mono_ogg()));
	Corvath::Sample_ref sample = Corvath::Sample_ref::adopt(raw);
	Decoder_state a(*sample);
	Decoder_state b(*sample);
	sample->start_decoding(a.get());
	try {
		sample->start_decoding(b.get());
		ADD_FAILURE() << "a second decoder started";
	} catch (const orvan_exception& err) {
		EXPECT_STREQ(err.what(), "Attempted to play OggAudioSample on more than one channel at the same time.");
	}
	std::vector<uint8_t> frame(4096);
	EXPECT_GT(sample->decode_frame(a.get(), frame.data()), 0u);
	sample->stop_decoding(a.get());
	sample->stop_decoding(b.get());
	// Free again once the first decoder stopped.
	EXPECT_EQ(decode_all(*sample).bytes.size(), 11025u * 2);
}

// Two frames are decoded and thrown away; after restart the output has to equal a whole decoding
// and not go on at the third frame.
TEST(OggAudioSample, RestartRewinds) {
	auto sample = make_sample(mono_ogg());
	ASSERT_TRUE(sample);
	const Bytes whole = decode_all(*sample).bytes;
	Decoder_state state(*sample);
	std::vector<uint8_t> frame(4096);
	sample->start_decoding(state.get());
	sample->decode_frame(state.get(), frame.data());
	sample->decode_frame(state.get(), frame.data());
	sample->restart(state.get());
	Bytes again;
	while (const uint32_t n = sample->decode_frame(state.get(), frame.data())) {
		again.insert(again.end(), frame.begin(), frame.begin() + n);
	}
	sample->stop_decoding(state.get());
	EXPECT_EQ(again, whole);
}

TEST(OggAudioSample, AChainedStreamReportsEachFramesFormatAsItPlays) {
	auto sample = make_sample(test_support::ogg_file({
		{22050, 1, test_support::sine_wave(300, 22050, 6000, 1)},
		{44100, 2, test_support::sine_wave(300, 44100, 9000, 2)},
	}));
	ASSERT_TRUE(sample);
	Decoder_state state(*sample);
	std::vector<uint8_t> frame(4096);
	sample->start_decoding(state.get());
	// Adds the frames of both links whatever their rate: 6000 + 9000.
	EXPECT_EQ(sample->get_length(), 15000u);
	// A channel decodes one frame ahead: after decoding frame n the sample
	// tells the format of frame n - 1, the one then playing.
	std::vector<uint32_t> sizes;
	std::vector<std::pair<uint32_t, bool>> formats;
	for (;;) {
		const uint32_t n = sample->decode_frame(state.get(), frame.data());
		// Recorded before the check for the end, so the last call, which decodes nothing, still
		// delivers the format of the last real frame. formats thus has one entry more than sizes.
		formats.emplace_back(sample->get_rate(), sample->is_stereo());
		if (n == 0) {
			break;
		}
		sizes.push_back(n);
	}
	sample->stop_decoding(state.get());
	uint64_t mono_bytes = 0;
	uint64_t stereo_bytes = 0;
	bool seen_stereo = false;
	for (size_t i = 0; i < sizes.size(); ++i) {
		const auto [rate, stereo] = formats[i + 1];
		if (stereo) {
			seen_stereo = true;
			EXPECT_EQ(rate, 44100u);
			stereo_bytes += sizes[i];
		} else {
			EXPECT_FALSE(seen_stereo) << "mono after stereo at frame " << i;
			EXPECT_EQ(rate, 22050u);
			mono_bytes += sizes[i];
		}
	}
	// 6000 mono frames of 2 bytes and 9000 stereo frames of 4: no byte is lost or given the wrong
	// format where the links meet.
	EXPECT_EQ(mono_bytes, 6000u * 2);
	EXPECT_EQ(stereo_bytes, 9000u * 4);
}

// is_ogg_data needs more than the start of a file: the first 40 bytes of a valid one are refused.
TEST(OggAudioSample, RecognisesOnlyOgg) {
	IBufferDataView ogg(mono_ogg().data(), mono_ogg().size());
	EXPECT_TRUE(is_ogg_data(ogg));
	const Bytes cut(mono_ogg().begin(), mono_ogg().begin() + 40);
	IBufferDataView partial(cut.data(), cut.size());
	EXPECT_FALSE(is_ogg_data(partial));
	const Bytes wav = test_support::wav_file(1, 8000, 8, ramp(10));
	IBufferDataView other(wav.data(), wav.size());
	EXPECT_FALSE(is_ogg_data(other));
}

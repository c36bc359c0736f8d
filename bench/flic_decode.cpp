// FLIC decoding without pacing: a 320 x 200 FLC (run-length first frame,
// word deltas, a colour chunk every 50 frames) and an FLI of byte deltas,
// made by the test writer, decoded by the player frame by frame. Where
// libavcodec is installed its FLIC decoder takes the same bytes in the same
// program, and the ratio of frames per second comes beside the rates.
#include "files/ticks.h"
#include "gamemgr/flic_player.h"
#include "imagewin/image_buffer8.h"
#include "support/flic_writer.h"
#include "support/paired_rate.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#ifdef LNTF_HAVE_LIBAVCODEC
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}
#endif

using namespace test_support;

namespace {
constexpr int frame_count = 200;
constexpr int width = 320;
constexpr int height = 200;

std::vector<Flic_picture> pictures() {
	std::vector<Flic_picture> all;
	for (int i = 0; i < frame_count; ++i) {
		all.push_back(flic_test_picture(width, height, i + 1));
	}
	return all;
}

const Bytes& animation(bool flc) {
	static const Bytes flc_bytes = flc_of_pictures(pictures(), flic_test_palette(1), width, height, 70, 50);
	static const Bytes fli_bytes = fli_of_pictures(pictures(), flic_test_palette(1), width, height, 5);
	return flc ? flc_bytes : fli_bytes;
}

// Every frame from the first, on a clock that does not wait.
class Our_decoder {
public:
	explicit Our_decoder(const Bytes& bytes) : player(Bytes(bytes)) {}
	void decode_all() {
		player.play_frames(nullptr, 0, -1, 0, 100);
		benchmark::DoNotOptimize(player.get_frame_buffer()->get_pixels()[0]);
	}

private:
	Ticks::Manual_clock clock{1};
	Flic_player player;
};

#ifdef LNTF_HAVE_LIBAVCODEC
// libavcodec's decoder fed as its demuxer feeds it: the 128-byte header as
// extradata, each frame record as one packet.
class Av_decoder {
public:
	explicit Av_decoder(const Bytes& bytes) {
		const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLIC);
		if (codec == nullptr) {
			throw std::runtime_error("no FLIC decoder in libavcodec");
		}
		header.assign(bytes.begin(), bytes.begin() + 128);
		size_t at = 128;
		while (at + 4 <= bytes.size()) {
			const uint32_t size = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
			                      (static_cast<uint32_t>(bytes[at + 3]) << 24);
			std::vector<uint8_t> record(bytes.begin() + static_cast<ptrdiff_t>(at),
			                            bytes.begin() + static_cast<ptrdiff_t>(at + size));
			record.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
			records.push_back({std::move(record), size});
			at += size;
		}
		packet = av_packet_alloc();
		frame = av_frame_alloc();
		open();
	}
	~Av_decoder() {
		avcodec_free_context(&context);
		av_packet_free(&packet);
		av_frame_free(&frame);
	}
	Av_decoder(const Av_decoder&) = delete;
	Av_decoder& operator=(const Av_decoder&) = delete;

	void decode_all() {
		// A fresh decoder: the first frame decodes over black again.
		avcodec_flush_buffers(context);
		for (const auto& [record, size] : records) {
			packet->data = const_cast<uint8_t*>(record.data());
			packet->size = static_cast<int>(size);
			if (avcodec_send_packet(context, packet) < 0) {
				throw std::runtime_error("libavcodec refused a FLIC frame");
			}
			while (avcodec_receive_frame(context, frame) == 0) {
				benchmark::DoNotOptimize(frame->data[0][0]);
				av_frame_unref(frame);
			}
		}
	}

private:
	void open() {
		const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLIC);
		context = avcodec_alloc_context3(codec);
		context->width = width;
		context->height = height;
		context->extradata = static_cast<uint8_t*>(av_mallocz(header.size() + AV_INPUT_BUFFER_PADDING_SIZE));
		std::memcpy(context->extradata, header.data(), header.size());
		context->extradata_size = static_cast<int>(header.size());
		if (avcodec_open2(context, codec, nullptr) < 0) {
			throw std::runtime_error("libavcodec's FLIC decoder did not open");
		}
	}

	std::vector<uint8_t> header;
	std::vector<std::pair<std::vector<uint8_t>, size_t>> records;
	AVCodecContext* context = nullptr;
	AVPacket* packet = nullptr;
	AVFrame* frame = nullptr;
};
#endif

void BM_Flic_decode(benchmark::State& state) {
	Our_decoder ours(animation(state.range(0) != 0));
	for (auto _ : state) {
		ours.decode_all();
	}
	state.SetItemsProcessed(state.iterations() * frame_count);
	state.SetLabel(state.range(0) != 0 ? "FLC frames" : "FLI frames");
}

#ifdef LNTF_HAVE_LIBAVCODEC
void BM_Flic_decode_libavcodec(benchmark::State& state) {
	Av_decoder theirs(animation(state.range(0) != 0));
	for (auto _ : state) {
		theirs.decode_all();
	}
	state.SetItemsProcessed(state.iterations() * frame_count);
	state.SetLabel(state.range(0) != 0 ? "FLC frames" : "FLI frames");
}

// Ours against libavcodec in turns on this process's processor time.
void BM_Flic_decode_against_libavcodec(benchmark::State& state) {
	const Bytes& bytes = animation(state.range(0) != 0);
	Our_decoder ours(bytes);
	Av_decoder theirs(bytes);
	Paired_spread spread;
	for (auto _ : state) {
		spread = paired_cpu_rate([&] { ours.decode_all(); }, frame_count, [&] { theirs.decode_all(); }, frame_count,
		                         21);
	}
	report_spread(state, "x_libavcodec", spread);
	state.SetLabel(state.range(0) != 0 ? "FLC" : "FLI");
}
#endif
} // namespace

BENCHMARK(BM_Flic_decode)->Arg(1)->Arg(0);
#ifdef LNTF_HAVE_LIBAVCODEC
BENCHMARK(BM_Flic_decode_libavcodec)->Arg(1)->Arg(0);
BENCHMARK(BM_Flic_decode_against_libavcodec)->Arg(1)->Arg(0)->Iterations(1);
#endif

#ifndef LNTF_AUDIO_AUDIO_SAMPLE_H
#define LNTF_AUDIO_AUDIO_SAMPLE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

class IDataSource;

namespace Corvath {

// One sound and the knowledge of how to decode it frame by frame. A sample
// keeps no playing position: every channel that plays it owns a decoder state
// of the size and alignment the sample announces, and hands it to each call,
// so that one buffer can sound on several channels at once.
//
// Decoded frames hold 8-bit unsigned or 16-bit signed native values,
// interleaved left and right when stereo.
class AudioSample {
public:
	AudioSample(const AudioSample&) = delete;
	AudioSample& operator=(const AudioSample&) = delete;
	virtual ~AudioSample() = default;

	// Picks the kind from the first bytes: VOC, then RIFF WAVE, then Ogg
	// Vorbis. On success the sample owns the bytes (the pointer is emptied);
	// on failure the caller keeps them. Bytes of no known kind, and samples
	// without a playable rate, give null.
	static AudioSample* create_from_buffer(std::unique_ptr<uint8_t[]>& buffer, size_t length);

	virtual void start_decoding(void* decoder) = 0;
	// Writes at most get_frame_size() bytes; 0 at the end.
	virtual uint32_t decode_frame(void* decoder, void* output) = 0;
	virtual void restart(void* decoder) {
		stop_decoding(decoder);
		start_decoding(decoder);
	}
	virtual void stop_decoding(void* decoder) { (void)decoder; }
	// Only the speech format answers true; the mixer takes such a sample for
	// a voice.
	virtual bool rate_may_change() const { return false; }

	// The creator holds the first reference; the last release deletes the
	// sample. The count is shared between the main thread and the audio
	// thread, which drops a channel's reference when a sound ends.
	void add_ref() { refcount.fetch_add(1, std::memory_order_relaxed); }
	void release() {
		if (refcount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
			delete this;
		}
	}
	int get_refcount() const { return refcount.load(std::memory_order_acquire); }

	int get_bits() const { return bits; }
	uint32_t get_frame_size() const { return frame_size; }
	uint32_t get_decoder_size() const { return decoder_size; }
	uint32_t get_decoder_alignment() const { return decoder_alignment; }
	uint32_t get_buffer_size() const { return buffer_size; }
	const uint8_t* get_buffer() const { return buffer.get(); }
	uint32_t get_rate() const { return sample_rate; }
	bool is_stereo() const { return stereo; }
	uint32_t get_length() const { return length; }

	// Rates a channel can play: anything else (a VOC without a rate block, a
	// WAV header claiming 0 Hz or some absurd figure) would stall a channel
	// or divide by nothing.
	static constexpr uint32_t max_rate = 1000000;
	static bool playable_rate(uint32_t rate) { return rate > 0 && rate <= max_rate; }

protected:
	AudioSample() = default;
	AudioSample(std::unique_ptr<uint8_t[]>& buf, size_t len)
		: buffer_size(static_cast<uint32_t>(len)), buffer(std::move(buf)) {}

	// Hands the bytes back to a caller whose sample the factory refuses.
	std::unique_ptr<uint8_t[]> take_buffer() {
		buffer_size = 0;
		return std::move(buffer);
	}

	int bits = 0;
	uint32_t frame_size = 0;
	uint32_t decoder_size = 0;
	uint32_t decoder_alignment = 0;
	uint32_t buffer_size = 0;
	std::unique_ptr<uint8_t[]> buffer;
	std::atomic<int> refcount{1};
	uint32_t sample_rate = 0;
	bool stereo = false;
	uint32_t length = 0;
};

// Holds one counted reference for its lifetime.
class Sample_ref {
public:
	Sample_ref() = default;
	// Adopts a reference the caller already owns (as the factory hands out).
	static Sample_ref adopt(AudioSample* sample) {
		Sample_ref ref;
		ref.sample = sample;
		return ref;
	}
	// Takes a reference of its own.
	static Sample_ref share(AudioSample* sample) {
		if (sample != nullptr) {
			sample->add_ref();
		}
		return adopt(sample);
	}
	Sample_ref(const Sample_ref& other) : sample(other.sample) {
		if (sample != nullptr) {
			sample->add_ref();
		}
	}
	Sample_ref(Sample_ref&& other) noexcept : sample(std::exchange(other.sample, nullptr)) {}
	Sample_ref& operator=(Sample_ref other) noexcept {
		std::swap(sample, other.sample);
		return *this;
	}
	~Sample_ref() { reset(); }

	void reset() {
		if (AudioSample* old = std::exchange(sample, nullptr)) {
			old->release();
		}
	}
	AudioSample* get() const { return sample; }
	AudioSample* operator->() const { return sample; }
	AudioSample& operator*() const { return *sample; }
	explicit operator bool() const { return sample != nullptr; }

private:
	AudioSample* sample = nullptr;
};

}  // namespace Corvath

// The factory's tests, each from the start of the source. The music player
// asks is_ogg_data of its digital files too.
bool is_voc_data(IDataSource& source);
bool read_wav_header(IDataSource& source);
bool is_ogg_data(IDataSource& source);

#endif

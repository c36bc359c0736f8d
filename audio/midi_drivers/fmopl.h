#ifndef LNTF_AUDIO_MIDI_DRIVERS_FMOPL_H
#define LNTF_AUDIO_MIDI_DRIVERS_FMOPL_H

#include <cstdint>
#include <functional>

// A software YM3812 (OPL2): nine two-operator channels, the rhythm section,
// the two LFOs, the timers with their status and interrupt, and signed 16-bit
// output at any rate, mono or stereo with a pan position per channel.
//
// A host creates a chip (create_fmopl_chip for the FM music driver's chip),
// writes registers through the ports (address on an even port, data on an odd
// one), and asks for blocks of samples. The large tables every chip reads are
// built by the first chip and freed with the last. Nothing here is locked: all
// calls on all chips come from one thread at a time. Per sample the chip does
// integer arithmetic only.

// Envelope phases of an operator.
enum Opl_envelope_phase { opl_release = 0, opl_decay = 1, opl_attack = 2 };

struct Opl_operator {
	int tl = 0;          // total level, in attenuation steps
	int tll = 0;         // total level with the channel's key scaling
	int ksr_shift = 2;   // 0 when the key-scale-rate bit is set
	const int* attack_row = nullptr;  // 16 steps each, by key-scale-rate index
	const int* decay_row = nullptr;
	const int* release_row = nullptr;
	int sustain_level = 0;  // an envelope counter position
	int ksl_shift = 31;     // 31: no key-scale level
	int ksr_index = 0;
	uint32_t multiplier = 1;  // twice the frequency multiple
	uint32_t phase = 0;
	uint32_t phase_step = 0;
	bool sustaining = false;
	int env_phase = opl_release;
	int env_counter = 0;
	int env_end = 0;
	int env_step = 0;
	int attack_step = 0;
	int decay_step = 0;
	int release_step = 0;
	bool am = false;
	bool vibrato = false;
	int waveform = 0;
	const uint32_t* wave = nullptr;  // the waveform's row of the shared table
};

struct Opl_channel {
	Opl_operator op[2];  // op[0] the modulator, op[1] the carrier
	int connection = 0;  // 0: op[0] modulates op[1]; 1: both to the output
	int feedback_shift = 0;
	int32_t out[2] = {0, 0};  // the modulator's last two outputs
	uint32_t block_fnum = 0;  // block in bits 10-12, frequency number in 0-9
	uint32_t key_code = 0;
	uint32_t fc = 0;  // phase step at multiple 1/2
	uint32_t ksl_base = 0;  // in half attenuation steps
	bool key_on = false;
	uint8_t pan = 64;
};

class Opl_chip;

// Callbacks a host installs; each gets the int fixed when it was installed.
// The timer callback gets that int plus the timer number and the interval
// (seconds, 0 to stop it); the interrupt callback 1 (raised) or 0 (cleared);
// the update callback 0, before each data-port write.
using Opl_timer_handler = void (*)(int param, double interval);
using Opl_irq_handler = void (*)(int param, int raised);
using Opl_update_handler = void (*)(int param, int min_interval);

// Sets the envelope resolution the next tables are built with: fraction_bits
// bits below each of entries attenuation steps. Answers 0, or -1 for values the
// tables cannot hold or while chips built with other values are alive.
int init_opl_tables(int fraction_bits, int entries);
// The FM music driver's chip: 4096 steps, 16 fraction bits, wave select, a
// 3,579,545 Hz clock.
Opl_chip* create_fmopl_chip(int rate);
// Type bit 0: the chip can select waveforms. Null for a clock below 1 or a
// negative rate, or when the tables cannot be had.
Opl_chip* create_opl_chip(int type, int clock, int rate);
void destroy_opl_chip(Opl_chip* chip);

// The resolution the live tables use.
int opl_envelope_steps();
int opl_fraction_bits();

class Opl_chip {
public:
	Opl_chip(const Opl_chip&) = delete;
	Opl_chip& operator=(const Opl_chip&) = delete;

	void reset();
	// Both answer the interrupt bit.
	int write_port(int port, int value);
	int timer_over(int timer);
	uint8_t read_port(int port) const;
	void write_register(int reg, int value);

	void set_timer_handler(Opl_timer_handler handler, int param);
	void set_irq_handler(Opl_irq_handler handler, int param);
	void set_update_handler(Opl_update_handler handler, int param);
	// Sees every port write as it arrives, before the chip acts on it: the
	// seam through which tests log what a host writes.
	void set_port_observer(std::function<void(int port, int value)> observer);

	void set_channel_pan(int channel, int pan);
	void render_mono(int16_t* buffer, int frames);
	// Interleaved, left then right.
	void render_stereo(int16_t* buffer, int frames);

	int type() const { return type_; }
	int clock() const { return clock_; }
	int rate() const { return rate_; }
	uint8_t status() const { return status_; }
	uint8_t status_mask() const { return status_mask_; }
	uint8_t rhythm() const { return rhythm_; }
	bool wave_select() const { return wave_select_; }
	// Timer periods in ticks of 72 / clock seconds.
	int timer_period(int timer) const { return timer_period_[timer & 1]; }
	bool timer_started(int timer) const { return timer_start_[timer & 1]; }
	const Opl_channel& channel(int n) const { return channels_[n]; }
	// The rows of the chip's rate tables, indexed by 4 x rate + key-scale-rate
	// index (76 entries each), and its phase steps by frequency number.
	const int* attack_rates() const { return attack_rates_; }
	const int* decay_rates() const { return decay_rates_; }
	const uint32_t* frequency_steps() const { return fnum_steps_; }
	uint32_t am_increment() const { return am_inc_; }
	uint32_t vibrato_increment() const { return vib_inc_; }

private:
	friend Opl_chip* create_opl_chip(int type, int clock, int rate);
	friend void destroy_opl_chip(Opl_chip* chip);
	Opl_chip(int type, int clock, int rate);
	~Opl_chip() = default;

	void build_rate_tables();
	void write_operator_register(int reg, int value);
	void write_channel_register(int reg, int value);
	void write_rhythm(int value);
	void frequency_update(Opl_channel& ch);
	void set_status(uint8_t flags);
	void clear_status(uint8_t flags);
	void evaluate_interrupt();
	void start_timer(int timer, bool start);
	int irq_bit() const { return status_ >> 7; }
	template <bool stereo>
	void render(int16_t* buffer, int frames);

	int type_;
	int clock_;
	int rate_;
	double frequency_base_;
	double timer_base_;
	uint8_t address_ = 0;
	uint8_t status_ = 0;
	uint8_t status_mask_ = 0;
	int timer_period_[2] = {0, 0};
	bool timer_start_[2] = {false, false};
	int channel_count_ = 9;
	Opl_channel channels_[9];
	uint8_t rhythm_ = 0;
	int attack_rates_[76] = {};
	int decay_rates_[76] = {};
	uint32_t fnum_steps_[1024] = {};
	const int32_t* am_table_ = nullptr;
	const int32_t* vib_table_ = nullptr;
	uint32_t am_counter_ = 0;
	uint32_t am_inc_ = 0;
	uint32_t vib_counter_ = 0;
	uint32_t vib_inc_ = 0;
	uint32_t noise_ = 1;
	bool wave_select_ = false;
	Opl_timer_handler timer_handler_ = nullptr;
	int timer_param_ = 0;
	Opl_irq_handler irq_handler_ = nullptr;
	int irq_param_ = 0;
	Opl_update_handler update_handler_ = nullptr;
	int update_param_ = 0;
	std::function<void(int, int)> port_observer_;
};

#endif

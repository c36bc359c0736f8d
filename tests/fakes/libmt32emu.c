/* A stand-in for libmt32emu: the C functions the MT-32 emulator driver loads,
   with the behaviour the driver relies on, and a few inspection functions of
   its own for the tests. ROM images are told apart by their first four bytes
   ("CTRL" a control ROM, "PCM " a PCM ROM); the synth renders a constant
   frame so that tests can see where its output went. Built once more without
   mt32emu_render_bit16s, as a library that lacks a function. */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define NATIVE_RATE 32000u

/* The ROM flags start at 0 through calloc and are set by mt32emu_add_rom_data; mt32emu_open_synth
   needs both. The rate starts at NATIVE_RATE and counts only while has_converter is set. */
struct fake_context {
	int control, pcm, opened;
	double rate;
};

/* The log and the settings below belong to the whole library, not to a context, so a test can
   still read them after the driver has freed its context. */
static char call_log[16384];
static size_t log_used;
static int refuse_open;
static int has_converter = 1;
static uint8_t last_sysex[512];
static size_t last_sysex_size;
static uint8_t control_rom[64];
static size_t control_rom_size;

/* Appends one formatted entry to the log. vsnprintf returns the length it would have needed, so
   log_used is cut back to the last byte when the text did not fit; otherwise the remaining size in
   the next call would wrap to a huge number. Once the log is full, further entries are dropped. */
static void note(const char* format, ...) {
	va_list args;
	va_start(args, format);
	if (log_used < sizeof call_log - 1) {
		int n = vsnprintf(call_log + log_used, sizeof call_log - log_used, format, args);
		if (n > 0) {
			log_used += (size_t)n;
			if (log_used > sizeof call_log - 1) {
				log_used = sizeof call_log - 1;
			}
		}
	}
	va_end(args);
}

/* Call this before each driver run, since the state outlives contexts. A nonzero refuse makes
   opening fail even with both ROMs present; a zero converter pins the reported rate to 32000.
   Clearing the two sizes is enough to forget the stored bytes, because the readers copy by size. */
void fake_mt32emu_reset(int refuse, int converter) {
	refuse_open = refuse;
	has_converter = converter;
	log_used = 0;
	call_log[0] = '\0';
	last_sysex_size = 0;
	control_rom_size = 0;
}

const char* fake_mt32emu_log(void) {
	return call_log;
}

/* The result is the length played, not the count copied: after a message of 10 bytes, a size of 4
   copies 4 and returns 10. */
size_t fake_mt32emu_last_sysex(uint8_t* out, size_t size) {
	size_t n = last_sysex_size < size ? last_sysex_size : size;
	memcpy(out, last_sysex, n);
	return last_sysex_size;
}

size_t fake_mt32emu_control_rom(uint8_t* out, size_t size) {
	size_t n = control_rom_size < size ? control_rom_size : size;
	memcpy(out, control_rom, n);
	return control_rom_size;
}

void* mt32emu_create_context(const void* report_handler, void* instance) {
	(void)report_handler;
	(void)instance;
	struct fake_context* c = calloc(1, sizeof *c);
	c->rate = NATIVE_RATE;
	note("create\n");
	return c;
}

void mt32emu_free_context(void* context) {
	note("free\n");
	free(context);
}

/* Positive results tell which ROM was taken, a negative one that neither tag matched. The size is
   tested first so that memcmp does not read past a shorter image. */
int mt32emu_add_rom_data(void* context, const uint8_t* data, size_t size, const void* digest) {
	struct fake_context* c = context;
	(void)digest;
	if (size >= 4 && memcmp(data, "CTRL", 4) == 0) {
		c->control = 1;
		control_rom_size = size;
		memcpy(control_rom, data, size < sizeof control_rom ? size : sizeof control_rom);
		note("rom control %zu\n", size);
		return 1;
	}
	if (size >= 4 && memcmp(data, "PCM ", 4) == 0) {
		c->pcm = 1;
		note("rom pcm %zu\n", size);
		return 2;
	}
	note("rom unknown %zu\n", size);
	return -3;
}

void mt32emu_set_partial_count(void* context, uint32_t count) {
	(void)context;
	note("partials %u\n", count);
}

void mt32emu_set_analog_output_mode(void* context, int mode) {
	(void)context;
	note("analog %d\n", mode);
}

uint32_t mt32emu_get_stereo_output_samplerate(int mode) {
	(void)mode;
	return NATIVE_RATE;
}

void mt32emu_set_stereo_output_samplerate(void* context, double rate) {
	struct fake_context* c = context;
	c->rate = rate;
	note("rate %.0f\n", rate);
}

void mt32emu_set_samplerate_conversion_quality(void* context, int quality) {
	(void)context;
	note("quality %d\n", quality);
}

/* Both ROMs must have been added before this call. */
int mt32emu_open_synth(void* context) {
	struct fake_context* c = context;
	if (refuse_open || !c->control || !c->pcm) {
		note("open refused\n");
		return -1;
	}
	c->opened = 1;
	note("open\n");
	return 0;
}

void mt32emu_close_synth(void* context) {
	(void)context;
	note("close\n");
}

/* Without a converter the rate asked for is ignored: after a request for 44100 this still answers
   32000, which the driver has to cope with. */
uint32_t mt32emu_get_actual_stereo_output_samplerate(void* context) {
	struct fake_context* c = context;
	return has_converter ? (uint32_t)c->rate : NATIVE_RATE;
}

void mt32emu_set_midi_delay_mode(void* context, int mode) {
	(void)context;
	note("delay %d\n", mode);
}

int mt32emu_play_msg(void* context, uint32_t message) {
	(void)context;
	note("msg %06x\n", message);
	return 0;
}

int mt32emu_play_sysex(void* context, const uint8_t* data, uint32_t length) {
	(void)context;
	last_sysex_size = length;
	memcpy(last_sysex, data, length < sizeof last_sysex ? length : sizeof last_sysex);
	note("sysex %u\n", length);
	return 0;
}

#ifndef FAKE_WITHOUT_RENDER
/* The stream is interleaved, so it must hold 2 * frames samples; two frames give 1000, -1000,
   1000, -1000. The opposite signs show whether left and right stayed in place. */
void mt32emu_render_bit16s(void* context, int16_t* stream, uint32_t frames) {
	(void)context;
	for (uint32_t i = 0; i < frames; ++i) {
		stream[2 * i] = 1000;
		stream[2 * i + 1] = -1000;
	}
}
#endif

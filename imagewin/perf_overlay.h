#ifndef LNTF_IMAGEWIN_PERF_OVERLAY_H
#define LNTF_IMAGEWIN_PERF_OVERLAY_H

class Image_window;

// The developer overlay with the frame rate and the step timers; run at the
// start of every presentation of the game image. It also starts the next
// measuring cycle.
void draw_perf_overlay(Image_window& window);

// The render layers of the two panels (-1 until made).
int perf_overlay_large_layer();
int perf_overlay_small_layer();

#endif

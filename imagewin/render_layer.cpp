#include "imagewin/render_layer.h"

Render_layer::~Render_layer() {
	destroy_texture();
	// The buffer borrows the surface's memory, so it goes first.
	buffer.reset();
	if (surface) {
		SDL_DestroySurface(surface);
	}
}

void Render_layer::destroy_texture() {
	if (texture) {
		SDL_DestroyTexture(texture);
		texture = nullptr;
	}
}

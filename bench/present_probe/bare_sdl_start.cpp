// The least a program does to show a frame: SDL started, a window with its
// renderer, one cleared frame presented, and everything closed again. The
// start-up benchmark runs it as it runs the engine, for the figure beside
// the engine's.
#include <SDL3/SDL.h>

int main(int, char**) {
	if (!SDL_Init(SDL_INIT_VIDEO)) {
		return 1;
	}
	SDL_Window* window = nullptr;
	SDL_Renderer* renderer = nullptr;
	if (!SDL_CreateWindowAndRenderer("bare", 640, 400, 0, &window, &renderer)) {
		SDL_Quit();
		return 2;
	}
	SDL_RenderClear(renderer);
	SDL_RenderPresent(renderer);
	SDL_DestroyRenderer(renderer);
	SDL_DestroyWindow(window);
	SDL_Quit();
	return 0;
}

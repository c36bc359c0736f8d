// The least a program does to show a frame: SDL started, a window with its
// renderer, one cleared frame presented, and everything closed again. The
// start-up benchmark runs it as it runs the engine, for the figure beside
// the engine's. With --idle it then waits for events, presenting nothing,
// until its window is closed (SIGTERM): the idle figure beside the engine's.
#include <SDL3/SDL.h>

int main(int argc, char** argv) {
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
	if (argc > 1 && SDL_strcmp(argv[1], "--idle") == 0) {
		for (;;) {
			SDL_Event event;
			if (SDL_WaitEventTimeout(&event, 100) && event.type == SDL_EVENT_QUIT) {
				break;
			}
		}
	}
	SDL_DestroyRenderer(renderer);
	SDL_DestroyWindow(window);
	SDL_Quit();
	return 0;
}

/* Preloaded into the demo by an end-to-end test: the music cannot be loaded,
 * as when the mixer has no MP3 decoder. Everything else is SDL's own. */
#include <SDL.h>
#include <SDL_mixer.h>

Mix_Music* Mix_LoadMUS_RW(SDL_RWops* src, int freesrc) {
  if (freesrc && src) SDL_RWclose(src);
  SDL_SetError("no decoder for this music (withheld by the test)");
  return NULL;
}

// The SDL2 functions the window calls, loaded with the library when the first
// window opens (see loaded_library.h). Calls go through sdl::lib under the
// functions' own names: sdl::lib.SDL_Init(...). SDL_BlitSurface, a macro for
// SDL_UpperBlit, is listed under the function's name.
#pragma once
#include <SDL.h>

#include <string>

#include "host/core/loaded_library.h"

// clang-format off
#define QUAGMZ_SDL_FUNCTIONS(X) \
    X(SDL_CloseAudioDevice) \
    X(SDL_CreateRGBSurfaceWithFormat) \
    X(SDL_CreateRenderer) \
    X(SDL_CreateTexture) \
    X(SDL_CreateWindow) \
    X(SDL_Delay) \
    X(SDL_DestroyRenderer) \
    X(SDL_DestroyTexture) \
    X(SDL_DestroyWindow) \
    X(SDL_FillRect) \
    X(SDL_FreeSurface) \
    X(SDL_GL_GetProcAddress) \
    X(SDL_GetDisplayUsableBounds) \
    X(SDL_GetError) \
    X(SDL_GetQueuedAudioSize) \
    X(SDL_GetRendererInfo) \
    X(SDL_GetRendererOutputSize) \
    X(SDL_GetWindowSurface) \
    X(SDL_Init) \
    X(SDL_InitSubSystem) \
    X(SDL_LockSurface) \
    X(SDL_LogSetOutputFunction) \
    X(SDL_MapRGB) \
    X(SDL_OpenAudioDevice) \
    X(SDL_PauseAudioDevice) \
    X(SDL_PollEvent) \
    X(SDL_QueryTexture) \
    X(SDL_QueueAudio) \
    X(SDL_Quit) \
    X(SDL_RenderClear) \
    X(SDL_RenderCopy) \
    X(SDL_RenderPresent) \
    X(SDL_SetHint) \
    X(SDL_SetRenderDrawColor) \
    X(SDL_SetWindowFullscreen) \
    X(SDL_SetWindowMinimumSize) \
    X(SDL_SetWindowTitle) \
    X(SDL_StopTextInput) \
    X(SDL_UnlockSurface) \
    X(SDL_UpdateTexture) \
    X(SDL_UpdateWindowSurface) \
    X(SDL_UpdateWindowSurfaceRects) \
    X(SDL_UpperBlit) \
    X(SDL_WaitEvent) \
    X(SDL_WaitEventTimeout)
// clang-format on

namespace host::sdl {

struct Functions {
    QUAGMZ_SDL_FUNCTIONS(QUAGMZ_LOADED_POINTER)
};

// Filled in by load(); empty before.
extern Functions lib;

// Loads SDL2 and fills lib, once for the process: true when every function
// was found, else false with why (one line) on every call.
bool load(std::string& why);

}  // namespace host::sdl

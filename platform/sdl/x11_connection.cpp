#include "platform/sdl/x11_connection.h"

#include <dlfcn.h>
#include <poll.h>

#include <SDL_syswm.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

using IoErrorHandler = int (*)(Display*);
using IoErrorExitHandler = void (*)(Display*, void*);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
using SetIoErrorExitHandler = void (*)(Display*, IoErrorExitHandler, void*);
using DisplayString = char* (*)(Display*);
using ConnectionNumber = int (*)(Display*);

// SDL links the X library itself; its functions are looked up there by name, so the program links no X
// library of its own and still runs with one too old to have the exit handler.
constexpr const char* X11Library = "libX11.so.6";
constexpr size_t DisplayNameSize = 256;
constexpr unsigned GlRendererName = 0x1F01; // GL_RENDERER
constexpr const char* SoftwareGlNames[] = {"llvmpipe", "softpipe", "Software Rasterizer"};
using GlGetString = const unsigned char* (*)(unsigned);

std::atomic<bool> lost{false};
char displayName[DisplayNameSize];
int connection = -1; // the socket to the server, watched for its end; -1 when not on X11

// Xlib's own message would only repeat, less clearly, the line the program says.
int keepQuiet(Display*) {
    return 0;
}

// Returning, instead of exiting as Xlib would, leaves the connection failed: every later call on it returns
// at once, so the frame loop reaches its end and the shutdown runs.
void noteLoss(Display*, void*) {
    lost.store(true, std::memory_order_relaxed);
}

} // namespace

void watchX11Connection(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    void* x11 = dlopen(X11Library, RTLD_LAZY | RTLD_NOLOAD);
    if (x11 == nullptr) return;
    const auto setHandler = reinterpret_cast<SetIoErrorHandler>(dlsym(x11, "XSetIOErrorHandler"));
    const auto setExitHandler = reinterpret_cast<SetIoErrorExitHandler>(dlsym(x11, "XSetIOErrorExitHandler"));
    const auto nameOf = reinterpret_cast<DisplayString>(dlsym(x11, "XDisplayString"));
    const auto socketOf = reinterpret_cast<ConnectionNumber>(dlsym(x11, "XConnectionNumber"));
    if (setHandler != nullptr && setExitHandler != nullptr) {
        connection = socketOf != nullptr ? socketOf(info.info.x11.display) : -1;
        std::snprintf(displayName, sizeof displayName, "%s",
                      nameOf != nullptr ? nameOf(info.info.x11.display) : "");
        lost.store(false, std::memory_order_relaxed);
        setHandler(keepQuiet);
        setExitHandler(info.info.x11.display, noteLoss, nullptr);
    }
    dlclose(x11); // gives back only the reference taken here: SDL keeps the library loaded
}

bool x11ConnectionLost() {
    if (lost.load(std::memory_order_relaxed)) return true;
    // A server that has gone shows on its socket at once; seen here, before the next drawing call runs into
    // it, the renderer's libraries never meet the dead connection.
    if (connection < 0) return false;
    pollfd socket{connection, POLLRDHUP, 0};
    if (poll(&socket, 1, 0) > 0 && (socket.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
        lost.store(true, std::memory_order_relaxed);
    return lost.load(std::memory_order_relaxed);
}

const char* x11DisplayName() {
    return displayName;
}

bool onSoftwareGlOverX11(SDL_Renderer* renderer) {
    const char* driver = SDL_GetCurrentVideoDriver();
    SDL_RendererInfo info{};
    if (driver == nullptr || std::strcmp(driver, "x11") != 0 || SDL_GetRendererInfo(renderer, &info) != 0 ||
        std::strncmp(info.name, "opengl", std::strlen("opengl")) != 0)
        return false;
    // The renderer's context is current once it is made.
    const auto getString = reinterpret_cast<GlGetString>(SDL_GL_GetProcAddress("glGetString"));
    const auto* name =
        getString != nullptr ? reinterpret_cast<const char*>(getString(GlRendererName)) : nullptr;
    if (name == nullptr) return false;
    for (const char* software : SoftwareGlNames)
        if (std::strstr(name, software) != nullptr) return true;
    return false;
}

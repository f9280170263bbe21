// SDL's video drivers (libX11, Mesa's EGL and GL) keep a few allocations until the process ends, made
// in libraries SDL unloads again. Leak checking leaves out what they allocate while video comes up, so
// that it still speaks for everything else.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QUARN_LEAK_CHECKING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARN_LEAK_CHECKING 1
#endif
#endif

#if defined(QUARN_LEAK_CHECKING)
#include <sanitizer/lsan_interface.h>

// Allocations of this thread are not reported as leaks while one exists.
struct DriverAllocations {
    DriverAllocations() { __lsan_disable(); }
    ~DriverAllocations() { __lsan_enable(); }
    DriverAllocations(const DriverAllocations&) = delete;
    DriverAllocations& operator=(const DriverAllocations&) = delete;
};
#else
struct DriverAllocations {
    DriverAllocations() {} // user-provided, so that a scope holding one is not warned about
};
#endif

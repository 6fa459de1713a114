// Failure injection into the built-in upscaler kit for the tests: sets
// KVR_FSR_FAIL (operation names, see render/fsr_kit_builtin.h) for the life
// of the guard.
#pragma once

#include <cstdlib>

namespace kvr::test {

class FsrFailGuard {
public:
    explicit FsrFailGuard(const char* value) { ::setenv("KVR_FSR_FAIL", value, 1); }
    ~FsrFailGuard() { ::unsetenv("KVR_FSR_FAIL"); }
    FsrFailGuard(const FsrFailGuard&) = delete;
    FsrFailGuard& operator=(const FsrFailGuard&) = delete;
};

}  // namespace kvr::test

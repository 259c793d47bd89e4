#pragma once
// Pages need an X server: without one, the program runs itself again under
// xvfb-run (24-bit 1280x800 screen). As root Chromium's sandbox is off.
// Used by the page tests and the web benchmark.

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace webtest {

inline void runUnderDisplay(int argc, char **argv)
{
    if (geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    // WebGL on the software renderer of the virtual screen.
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--ignore-gpu-blocklist", 0);
    if (getenv("KV_WEB_TEST_DISPLAY"))
        return;
    setenv("KV_WEB_TEST_DISPLAY", "1", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Chromium unloads libraries whose small allocations live to the exit, so
    // their stacks cannot be told apart from ours: under a sanitizer these
    // tests check memory errors, not leaks (the editor's logic is checked for
    // leaks by the tests without a page).
    std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    asan += asan.empty() ? "detect_leaks=0" : ":detect_leaks=0";
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
    std::vector<char *> args = {const_cast<char *>("xvfb-run"), const_cast<char *>("-a"), const_cast<char *>("-s"),
                                const_cast<char *>("-screen 0 1280x800x24")};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    // No xvfb-run: stay on the platform we were given.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

} // namespace webtest

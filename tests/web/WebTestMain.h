#pragma once
// main() of the tests that show pages in a real Qt WebEngine view. Qt
// WebEngine wants shared OpenGL contexts before the application exists, and
// the pages run on an X server: without one the test runs itself again under
// xvfb-run (24-bit 1280x800 screen). As root Chromium's sandbox is off.

#include <QApplication>
#include <QtTest>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// Qt WebEngine's Chromium frees some objects through a base of another
// size (its own allocator shims), which ASan reports as a type mismatch
// inside libQt6WebEngineCore. Only that check is off, in these tests only.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

// What Chromium and the desktop libraries under it keep until exit.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\nleak:libdbus-1.so\nleak:libfontconfig.so\nleak:libicui18n.so\n"
           "leak:libicuuc.so\nleak:libnss3.so\nleak:libglib-2.0.so\n";
}

namespace webtest {

inline void runUnderDisplay(int argc, char **argv)
{
    if (geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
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

#define KV_WEB_TEST_MAIN(TestObject)                                                                                   \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        webtest::runUnderDisplay(argc, argv);                                                                          \
        QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                                        \
        QApplication app(argc, argv);                                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }

#pragma once
// main() of the tests that show pages in a real Qt WebEngine view. Qt
// WebEngine wants shared OpenGL contexts before the application exists, and
// the pages run on an X server: without one the test runs itself again under
// xvfb-run (24-bit 1280x800 screen). As root Chromium's sandbox is off.

#include <QApplication>
#include <QtTest>

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace webtest {

inline void runUnderDisplay(int argc, char **argv)
{
    if (geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    if (getenv("KV_WEB_TEST_DISPLAY"))
        return;
    setenv("KV_WEB_TEST_DISPLAY", "1", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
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

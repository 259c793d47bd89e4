#pragma once
// main() of the tests that show pages in a real Qt WebEngine view. Qt
// WebEngine wants shared OpenGL contexts before the application exists, and
// the pages run on an X server: without one the test runs itself again under
// xvfb-run (24-bit 1280x800 screen). As root Chromium's sandbox is off.

#include <QApplication>
#include <QtTest>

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

#include "WebDisplay.h"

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

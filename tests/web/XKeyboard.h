#pragma once
// Key presses made by the X server's test extension, as a keyboard makes
// them: they reach the window through the X server, not through Qt. The
// libraries are opened at run time; without them or an X display, none.

#include <QtGlobal>

#include <dlfcn.h>

namespace webtest {

class XKeyboard
{
public:
    XKeyboard()
    {
        x11 = dlopen("libX11.so.6", RTLD_NOW);
        xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11 || !xtst)
            return;
        open = reinterpret_cast<Open>(dlsym(x11, "XOpenDisplay"));
        close = reinterpret_cast<Close>(dlsym(x11, "XCloseDisplay"));
        flush = reinterpret_cast<Flush>(dlsym(x11, "XSync"));
        keycode = reinterpret_cast<Keycode>(dlsym(x11, "XKeysymToKeycode"));
        fake = reinterpret_cast<Fake>(dlsym(xtst, "XTestFakeKeyEvent"));
        if (open && close && flush && keycode && fake && qEnvironmentVariableIsSet("DISPLAY"))
            display = open(nullptr);
    }
    ~XKeyboard()
    {
        if (display)
            close(display);
        if (xtst)
            dlclose(xtst);
        if (x11)
            dlclose(x11);
    }
    bool available() const { return display; }

    // Ctrl held while the letter is pressed and released.
    void control(char letter)
    {
        const unsigned long keysyms[] = {0xffe3 /* Control_L */, static_cast<unsigned long>(letter)};
        for (unsigned long keysym : keysyms)
            fake(display, keycode(display, keysym), 1, 0);
        for (int i = 1; i >= 0; --i)
            fake(display, keycode(display, keysyms[i]), 0, 0);
        flush(display, 0);
    }

private:
    using Open = void *(*)(const char *);
    using Close = int (*)(void *);
    using Flush = int (*)(void *, int);
    using Keycode = unsigned char (*)(void *, unsigned long);
    using Fake = int (*)(void *, unsigned int, int, unsigned long);
    void *x11 = nullptr;
    void *xtst = nullptr;
    void *display = nullptr;
    Open open = nullptr;
    Close close = nullptr;
    Flush flush = nullptr;
    Keycode keycode = nullptr;
    Fake fake = nullptr;
};

} // namespace webtest

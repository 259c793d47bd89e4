// Every test program runs with a home of its own, so the documents folder
// it writes to (personal fields, new projects) is never the user's nor
// that of another test running beside it. CTest names one per test
// (KV_TEST_HOME); a test started by hand gets a fresh one, removed at exit.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

struct OwnHome
{
    std::string made;

    OwnHome()
    {
        std::string home;
        if (const char *given = std::getenv("KV_TEST_HOME"); given && *given) {
            home = given;
        } else {
            std::error_code error;
            home = (std::filesystem::temp_directory_path(error) / "kv-test-home-XXXXXX").string();
            if (error || !mkdtemp(home.data())) {
                std::fprintf(stderr, "no home of its own for the test: %s\n", home.c_str());
                std::_Exit(1);
            }
            made = home;
            setenv("KV_TEST_HOME", home.c_str(), 1);
        }
        setenv("HOME", home.c_str(), 1);
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            unsetenv(name);
    }

    ~OwnHome()
    {
        if (made.empty())
            return;
        std::error_code error;
        std::filesystem::remove_all(made, error);
    }
} ownHome;

} // namespace

// The end-to-end program of the platform command sets: two connections,
// one to a VEX IQ robot and one to a Quelta robot (their numbers on the
// command line); each reply printed as "<ok> <value>" on a line of its own.
#include "SimClient.h"
#include <cstdio>
#include <cstdlib>

static void show(const pellamy::Reply &r)
{
    std::printf("%d %s\n", r.ok ? 1 : 0, r.ok ? r.value.c_str() : r.error.c_str());
}

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const std::string host = pellamy::environment("HOST"), token = pellamy::environment("TOKEN");
    const int port = std::atoi(pellamy::environment("PORT").c_str());
    pellamy::Client vex, quelta;
    if (!vex.connectTo(host, port, token, std::atoi(argv[1]))
        || !quelta.connectTo(host, port, token, std::atoi(argv[2])))
        return 3;
    show(vex.call("vex_motor", {"1", "50"}));
    show(vex.call("vex_camera_snapshot", {"3", "1"}));
    show(quelta.call("quelta.motor", {"[1,50]"}));
    show(quelta.call("quelta.read", {"[2,\"line\",null]"}));
    show(quelta.call("quelta.device", {"[\"controller_info\"]"}));
    return 0;
}

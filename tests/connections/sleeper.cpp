// A native program for the stand-in brick's launcher tests: it runs until
// it is ended, as a user program on the brick would.
#include <unistd.h>

int main()
{
    for (int i = 0; i < 600; ++i)
        sleep(1);
    return 0;
}

/*
 * Runs the helper through runAvrHelper and exits with its result.
 */
#include "AvrHelper.h"

int main(int argc, char **argv)
{
    return studio::arduino::runAvrHelper(argc, argv);
}

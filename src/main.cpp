/*
 * Hands control to program_main and returns its result as the exit code.
 */
#include "src/app.hpp"

int main() {
    return duskmere::program_main();
}

#include "src/app.hpp"

int main() {
    duskmere::program_main();
    return 0;
}

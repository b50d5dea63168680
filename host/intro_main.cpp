#include "host/run.h"
#include "intro/driver.h"

int main(int argc, char** argv) {
    // The intro is a graphics show: a window is its natural display.
    return host::run(
        argc, argv, "intro", [](pc::Machine& m) { intro::run_intro(m, intro::kBuiltResources); }, true);
}

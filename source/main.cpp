#include <cstdio>

#include "shell/application.h"
#include "shell/testcontrol.h"

int main(int argc, char **argv)
{
    // The test control channel exists only when a test asks for it by name.
    bool bad = false;
    const QString control = TakeTestControlArgument(argc, argv, &bad);
    if (bad) {
        std::fprintf(stderr, "q7100: --test-control needs a socket path\n");
        return 2;
    }
    ArmTestControl(control);
    return RunApplication(argc, argv);
}

#include <QCoreApplication>
#include <iostream>

#include "decode_command.h"

int main(int argc, char** argv) {
    // For the system locale (decimal separator and date forms), as in the window.
    QCoreApplication app(argc, argv);
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    const int status = tarvik::runDecodeCommand(args, std::cout, std::cerr);
    std::cout.flush();
    return status;
}

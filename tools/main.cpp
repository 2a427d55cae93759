#include <unistd.h>

#include <QCoreApplication>
#include <iostream>

#include "decode_command.h"
#include "output_buffer.h"

int main(int argc, char** argv) {
    // For the system locale (decimal separator and date forms), as in the window.
    QCoreApplication app(argc, argv);
    // Standard output in large blocks, its write errors kept for the report.
    tarvik::DescriptorBuffer buffer(STDOUT_FILENO);
    std::ostream out(&buffer);
    // The arguments as the system's bytes: file names need not be valid text.
    const std::vector<std::string> args(argv + 1, argv + argc);
    return tarvik::runDecodeCommand(args, out, std::cerr);
}

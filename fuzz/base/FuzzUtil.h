// Shared by the base fuzz targets: the input as a temporary file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Writes the input to this process's temporary file and returns its path.
std::string WriteInput(const uint8_t* data, size_t size);
// Keeps the readers' messages off the debugger output and the message log.
void QuietLogs();

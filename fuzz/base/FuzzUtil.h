// Shared by the base fuzz targets: the input as a temporary file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The input written to a temporary file, removed again when the object goes.
class InputFile {
public:
    InputFile(const uint8_t* data, size_t size);
    ~InputFile();
    const char* Path() const { return m_path.c_str(); }

private:
    std::string m_path;
};

// Keeps the readers' messages off the debugger output and the message log.
void QuietLogs();

// The pixel-shader assembler: ps.1.1 to ps.1.4 source text to the Direct3D 8 token stream.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/WinTypes.h"

// Assembles the text; on failure `errors` holds one line per fault, "name(line): error: reason".
bool AssemblePixelShader(const char* text, size_t length, const char* sourceName,
    std::vector<DWORD>& tokens, std::string& errors);

/*
 * Assembles pixel-shader source into a buffer of tokens, from memory or from a file. Both entry
 * points clear the outputs, check their arguments and then meet in Assemble, which runs the
 * assembler and wraps its result. Failure text goes to the debug output and, if the caller asked
 * for it, into an error buffer that the caller must release.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/Paths.h"
#include "platform/d3dx/D3DX8.h"
#include "platform/d3dx/ShaderAssembler.h"

namespace {

// A file of exactly 1048576 bytes is still accepted; one byte more is refused.
constexpr long kMaxSourceBytes = 1 << 20;

// Copies the text with its terminator, so the caller can use the buffer as a C string: three
// characters make a buffer of 4 bytes. A null ppBuffer means the caller doesn't want the text and
// counts as success.
HRESULT TextBuffer(const std::string& text, LPD3DXBUFFER* ppBuffer)
{
    if (!ppBuffer)
        return D3D_OK;
    *ppBuffer = nullptr;
    HRESULT hr = D3DXCreateBuffer((DWORD)text.size() + 1, ppBuffer);
    if (SUCCEEDED(hr))
        memcpy((*ppBuffer)->GetBufferPointer(), text.c_str(), text.size() + 1);
    return hr;
}

HRESULT Assemble(const char* text, size_t length, const char* name, LPD3DXBUFFER* ppConstants,
    LPD3DXBUFFER* ppCompiledShader, LPD3DXBUFFER* ppCompilationErrors)
{
    std::vector<DWORD> tokens;
    std::string errors;
    if (!AssemblePixelShader(text, length, name, tokens, errors)) {
        OutputDebugString(errors.c_str());
        // The result is not checked, so the caller gets the assembly failure even if the error
        // buffer could not be made.
        TextBuffer(errors, ppCompilationErrors);
        return D3DXERR_INVALIDDATA;
    }
    HRESULT hr = D3DXCreateBuffer((DWORD)(tokens.size() * sizeof(DWORD)), ppCompiledShader);
    if (FAILED(hr))
        return hr;
    memcpy((*ppCompiledShader)->GetBufferPointer(), tokens.data(), tokens.size() * sizeof(DWORD));
    (void)ppConstants;
    return D3D_OK;
}

// Runs before the argument checks, so that even a refused call leaves null pointers instead of
// stale ones that a caller might release.
void ClearOutputs(
    LPD3DXBUFFER* ppConstants, LPD3DXBUFFER* ppCompiledShader, LPD3DXBUFFER* ppCompilationErrors)
{
    if (ppConstants)
        *ppConstants = nullptr;
    if (ppCompiledShader)
        *ppCompiledShader = nullptr;
    if (ppCompilationErrors)
        *ppCompilationErrors = nullptr;
}

} // namespace

HRESULT D3DXAssembleShader(LPCVOID pSrcData, UINT srcDataLen, DWORD flags,
    LPD3DXBUFFER* ppConstants, LPD3DXBUFFER* ppCompiledShader, LPD3DXBUFFER* ppCompilationErrors)
{
    (void)flags;
    ClearOutputs(ppConstants, ppCompiledShader, ppCompilationErrors);
    if (!pSrcData || !ppCompiledShader)
        return D3DERR_INVALIDCALL;
    return Assemble(static_cast<const char*>(pSrcData), srcDataLen, "(memory)", ppConstants,
        ppCompiledShader, ppCompilationErrors);
}

HRESULT D3DXAssembleShaderFromFile(LPCSTR pSrcFile, DWORD flags, LPD3DXBUFFER* ppConstants,
    LPD3DXBUFFER* ppCompiledShader, LPD3DXBUFFER* ppCompilationErrors)
{
    (void)flags;
    ClearOutputs(ppConstants, ppCompiledShader, ppCompilationErrors);
    if (!pSrcFile || !ppCompiledShader)
        return D3DERR_INVALIDCALL;
    FILE* f = PlatformFopen(pSrcFile, "rb");
    if (!f) {
        std::string text = std::string(pSrcFile) + ": error: cannot open the file\n";
        OutputDebugString(text.c_str());
        TextBuffer(text, ppCompilationErrors);
        return D3DERR_NOTFOUND;
    }
    std::string source;
    char chunk[4096];
    size_t n;
    bool tooLarge = false;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
        source.append(chunk, n);
        // Checked after each chunk, so an oversized file is dropped after at most one chunk beyond
        // the limit instead of being read to its end.
        if ((long)source.size() > kMaxSourceBytes) {
            tooLarge = true;
            break;
        }
    }
    fclose(f);
    if (tooLarge) {
        std::string text = std::string(pSrcFile) + ": error: the file is too large for a shader\n";
        OutputDebugString(text.c_str());
        TextBuffer(text, ppCompilationErrors);
        return D3DXERR_INVALIDDATA;
    }
    // The path serves as the source name here, where source from memory is called "(memory)".
    return Assemble(
        source.data(), source.size(), pSrcFile, ppConstants, ppCompiledShader, ppCompilationErrors);
}

/*
 * Turns a result code into readable text for logs and messages. A fixed table pairs the known
 * codes with their wording, and a code outside it is printed as a hexadecimal number, so the
 * caller gets text for either kind. The text is copied into the caller's buffer, and no memory is
 * allocated here.
 */
#include <cstdio>
#include <cstring>

#include "platform/d3dx/D3DX8.h"

namespace {

struct ErrorText {
    HRESULT code;
    const char* text;
};

// Each text opens with the code's own name, so a message cut short by a small buffer still tends
// to identify the error. To support a further code, add a row; the lookup needs no other change.
const ErrorText kErrors[] = {
    {D3D_OK, "D3D_OK: no error occurred"},
    {S_FALSE, "S_FALSE: the call succeeded with nothing to do"},
    {E_FAIL, "E_FAIL: an undetermined error occurred"},
    {E_NOTIMPL, "E_NOTIMPL: not implemented"},
    {E_NOINTERFACE, "E_NOINTERFACE: no such interface supported"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY: out of memory"},
    {E_INVALIDARG, "E_INVALIDARG: an invalid parameter was passed"},
    {D3DERR_WRONGTEXTUREFORMAT,
        "D3DERR_WRONGTEXTUREFORMAT: the pixel format of the texture surface is not valid"},
    {D3DERR_UNSUPPORTEDCOLOROPERATION,
        "D3DERR_UNSUPPORTEDCOLOROPERATION: the colour blending operation is not supported"},
    {D3DERR_UNSUPPORTEDCOLORARG,
        "D3DERR_UNSUPPORTEDCOLORARG: the colour argument is not supported"},
    {D3DERR_UNSUPPORTEDALPHAOPERATION,
        "D3DERR_UNSUPPORTEDALPHAOPERATION: the alpha blending operation is not supported"},
    {D3DERR_UNSUPPORTEDALPHAARG, "D3DERR_UNSUPPORTEDALPHAARG: the alpha argument is not supported"},
    {D3DERR_TOOMANYOPERATIONS,
        "D3DERR_TOOMANYOPERATIONS: more texture operations than the device supports"},
    {D3DERR_CONFLICTINGTEXTUREFILTER,
        "D3DERR_CONFLICTINGTEXTUREFILTER: the texture filters cannot be used together"},
    {D3DERR_UNSUPPORTEDFACTORVALUE,
        "D3DERR_UNSUPPORTEDFACTORVALUE: the texture factor value is not supported"},
    {D3DERR_CONFLICTINGRENDERSTATE,
        "D3DERR_CONFLICTINGRENDERSTATE: the render states cannot be used together"},
    {D3DERR_UNSUPPORTEDTEXTUREFILTER,
        "D3DERR_UNSUPPORTEDTEXTUREFILTER: the texture filter is not supported"},
    {D3DERR_CONFLICTINGTEXTUREPALETTE,
        "D3DERR_CONFLICTINGTEXTUREPALETTE: the texture palettes conflict"},
    {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR: internal driver error"},
    {D3DERR_NOTFOUND, "D3DERR_NOTFOUND: the requested item was not found"},
    {D3DERR_MOREDATA, "D3DERR_MOREDATA: there is more data than the buffer holds"},
    {D3DERR_DEVICELOST, "D3DERR_DEVICELOST: the device is lost and cannot be reset yet"},
    {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET: the device is lost and can be reset"},
    {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE: the queried technique is not available"},
    {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY: out of video memory"},
    {D3DERR_INVALIDDEVICE, "D3DERR_INVALIDDEVICE: the requested device type is not valid"},
    {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL: invalid call"},
    {D3DERR_DRIVERINVALIDCALL, "D3DERR_DRIVERINVALIDCALL: the driver refused the call"},
    {D3DXERR_INVALIDDATA, "D3DXERR_INVALIDDATA: the data is invalid"},
};

} // namespace

HRESULT D3DXGetErrorString(HRESULT hr, LPSTR pBuffer, UINT bufferLen)
{
    // A length of 0 leaves no room even for the terminator, so it is refused like a null buffer.
    if (!pBuffer || bufferLen == 0)
        return D3DERR_INVALIDCALL;
    const char* text = nullptr;
    for (const ErrorText& e : kErrors)
        if (e.code == hr)
            text = e.text;
    // Declared outside the if because text may point into it until the final copy. The longest
    // message, with eight hex digits, takes 38 bytes including the terminator.
    char unknown[64];
    if (!text) {
        // A code of 2, for instance, gives "Unrecognized error value (0x00000002)".
        snprintf(unknown, sizeof unknown, "Unrecognized error value (0x%08X)", (unsigned)hr);
        text = unknown;
    }
    // Cutting the text is not an error: with bufferLen 7, D3D_OK yields "D3D_OK" and the
    // terminator, and the call still succeeds.
    snprintf(pBuffer, bufferLen, "%s", text);
    return D3D_OK;
}

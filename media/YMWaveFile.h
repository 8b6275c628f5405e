// Reads the PCM data of a RIFF WAVE file through any YFile (a file image or a disk file).
#pragma once
#include "platform/core/WinTypes.h"
#include "platform/sound/DSound.h"

class YFile;

class YMWaveFile {
public:
    YMWaveFile();
    // The file must be open and at its start; it is not owned.
    bool Open(YFile* file);
    bool Seek(DWORD sample);
    // Reads up to length bytes of sample data; end tells that the data are used up.
    bool ReadData(void* dst, DWORD length, DWORD* count, bool* end);
    void Close();

    DWORD m_dwDataStart;
    DWORD m_dwChunkId;
    DWORD m_dwDataBytes;
    DWORD m_dwReadPos;
    WAVEFORMATEX m_Format;
    BYTE m_Header[36];
    char m_szFileName[MAX_PATH];
    YFile* m_pFile;
};

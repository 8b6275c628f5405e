// A whole file held in memory, read from the open package (from disk only while none is open).
#pragma once
#include "base/YFile.h"

class YFileImage : public YFile {
public:
    YFileImage();
    ~YFileImage() override;

    bool Init(const char* path);
    bool Open(const char* path, DWORD flags) override;
    bool ResetPointer() override;
    bool Close() override;
    bool Read(void* buffer, DWORD length, DWORD* count) override;
    bool Write(const void* data, DWORD length, DWORD* count) override;
    bool ReadLine(char* buffer, int size, int* length) override;
    bool ReadString(char* buffer, int size, int* length) override;
    bool WriteLine(const char* text) override;
    LONG GetPos() override;
    bool Seek(LONG offset, int origin) override;
    bool FreeData();

    BYTE* m_pData;
    DWORD m_dwPos;
    DWORD m_dwSize;
};

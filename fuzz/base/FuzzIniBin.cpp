// The binary INI package reader on any file.
#include <cstdint>

#include "base/FIniFile.h"
#include "fuzz/base/FuzzUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietLogs();
    InputFile input(data, size);
    FIniFile ini;
    // The result is ignored: the loops run on m_nNumFiles either way, so a failed load must leave
    // that count in step with m_pFiles.
    ini.LoadBinPackageFile(input.Path());
    FIniKey key;
    for (int i = 0; i < ini.m_nNumFiles; i++) {
        FIniFileRecord* file = ini.m_pFiles[i];
        // Looks up every loaded key again by its own three names.
        for (int s = 0; s < file->nNumSecs; s++)
            for (int k = 0; k < file->pSecs[s]->nNumKeys; k++)
                ini.FindKey(file->szName, file->pSecs[s]->szName, file->pSecs[s]->pKeys[k]->szName,
                        &key);
    }
    return 0;
}

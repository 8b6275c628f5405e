/*
 * Keeps a list with one entry per cached texture: the requested path, the texture and its
 * reference count. A load searches the list by path and adds a reference on a hit; on a miss it
 * makes a shader or a plain texture and appends an entry with count 1. Releasing goes by texture
 * pointer, and the last reference frees both texture and entry. Because a texture's release can
 * re-enter the manager, its entry is unlinked first.
 */
#include "render/Y3DTextureMan.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/YFile.h"
#include "base/YLogFile.h"
#include "platform/core/Crt.h"
#include "render/Y3DTexture.h"

#include "render/Y3DRenderUtil.h"

Y3DTextureMan::Y3DTextureMan() : m_pDevice(nullptr) {}

Y3DTextureMan::~Y3DTextureMan() = default;

bool Y3DTextureMan::Init(Y3DDevice* device)
{
    m_pDevice = device;
    return m_Entries.Init();
}

bool Y3DTextureMan::Release()
{
    // Last entry first, each unlinked before it is released: a shader's release hands its
    // stage textures, cached before it, back through ReleaseTexture.
    while (m_Entries.GetCount() > 0) {
        // Looked up afresh on each pass: the release below may remove further entries, so no node
        // pointer is kept across it.
        YLinkedListNode* node = m_Entries.End()->m_pPrev;
        Y3DTextureEntry* entry = static_cast<Y3DTextureEntry*>(node->m_pData);
        m_Entries.RemoveNode(node);
        Y3DTexture* texture = entry->pTexture;
        delete entry;
        if (texture) {
            texture->Release();
            delete texture;
        }
    }
    m_Entries.Release();
    return true;
}

bool Y3DTextureMan::LoadTexture(const char* name, const char* folder, Y3DTexture** out,
                                DWORD flags)
{
    if (!name) return LoadTextureFromFile(nullptr, out, flags);
    if (!folder) folder = "";
    size_t length = strlen(folder);
    char path[MAX_PATH];
    int written = snprintf(path, sizeof path,
                           length && folder[length - 1] == '\\' ? "%s%s" : "%s\\%s", folder, name);
    // snprintf returns the length it needed, so MAX_PATH or more means the path was cut; it is
    // refused rather than cached under a shortened name.
    if (written < 0 || written >= (int)sizeof path) {
        LOG("Y3DTextureMan::LoadTexture(), Path too long [%s]!", name);
        return false;
    }
    return LoadTextureFromFile(path, out, flags);
}

bool Y3DTextureMan::FindTexture(const char* path, Y3DTexture** out)
{
    // The result is true on a miss as well, and *out is then left alone. Callers must null it
    // beforehand and test it afterwards.
    if (!path || !out) return true;
    for (YLinkedListNode* n = m_Entries.First(); n && n != m_Entries.End(); n = n->m_pNext) {
        Y3DTextureEntry* entry = static_cast<Y3DTextureEntry*>(n->m_pData);
        if (_stricmp(entry->szPath, path) == 0) {
            entry->nRefCount++;
            *out = entry->pTexture;
            break;
        }
    }
    return true;
}

bool Y3DTextureMan::LoadTextureFromFile(const char* path, Y3DTexture** out, DWORD flags)
{
    // A null path asks for no texture: the call succeeds and *out is not written.
    if (!path) return true;
    if (!out) return false;
    *out = nullptr;
    // On a hit the flags have no effect; the texture comes back as it was first loaded.
    FindTexture(path, out);
    if (*out) return true;

    char lower[MAX_PATH];
    SafeStrCopy(lower, path);
    _strlwr(lower);
    Y3DTexture* texture = nullptr;
    if (char* shader = strstr(lower, ".sdr")) {
        // Cuts whatever follows the extension, so "Fire.sdr01" loads "fire.sdr". The entry keeps
        // the whole requested path, so each different suffix is cached as its own entry.
        shader[4] = 0;
        texture = LoadShader(lower);
        if (!texture) return false;
    } else {
        texture = new (std::nothrow) Y3DTexture;
        if (!texture) {
            LOG("Y3DTextureMan::LoadTextureFromFile(), Not enough memory!");
            return false;
        }
        texture->m_bKeepFullSize = (flags & Y3DTEXLOAD_KEEPFULLSIZE) ? 1 : 0;
        char fullPath[MAX_PATH];
        // Only the file that is opened changes. The name and the entry keep the empty path, so the
        // next empty request finds this texture in the cache.
        GetFullPath(fullPath, path[0] ? path : "Textures\\MissingTex.bmp");
        if (!texture->LoadFromFile(m_pDevice, fullPath, path)) {
            LOG("Y3DTextureMan::LoadTextureFromFile(), Create new Y3DTexture fail!");
            texture->Release();
            delete texture;
            return false;
        }
    }

    Y3DTextureEntry* entry = new (std::nothrow) Y3DTextureEntry;
    // Handles both failures: deleting a null entry does nothing. The entry is linked before its
    // fields are filled, so nothing may walk the list until they are set.
    if (!entry || !m_Entries.AddTail(entry)) {
        LOG("Y3DTextureMan::LoadTextureFile Not enough Memory!");
        delete entry;
        texture->Release();
        delete texture;
        return false;
    }
    SafeStrCopy(entry->szPath, path);
    entry->pTexture = texture;
    entry->nRefCount = 1;
    // Ticked once before it is handed out, so an animated texture need not wait for the manager's
    // next pass.
    texture->TickAnimation();
    *out = texture;
    return true;
}

Y3DTexture* Y3DTextureMan::AcquireTexture(Y3DTexture* texture)
{
    if (!texture) return nullptr;
    if (YLinkedListNode* node = FindEntry(texture)) {
        static_cast<Y3DTextureEntry*>(node->m_pData)->nRefCount++;
        return texture;
    }
    Y3DTexture* out = nullptr;
    // This may return a different object from the one passed in, so callers must use the result.
    // The load uses flags 0, so a request to keep the full size is not carried over.
    if (!LoadTextureFromFile(texture->GetTextureName(), &out, 0)) return nullptr;
    return out;
}

YLinkedListNode* Y3DTextureMan::FindEntry(const Y3DTexture* texture) const
{
    for (YLinkedListNode* n = m_Entries.First(); n && n != m_Entries.End(); n = n->m_pNext) {
        // Compares addresses only and does not look inside the texture, so an unknown pointer is
        // simply not found.
        if (static_cast<Y3DTextureEntry*>(n->m_pData)->pTexture == texture) return n;
    }
    return nullptr;
}

int Y3DTextureMan::GetRefCount(const Y3DTexture* texture) const
{
    YLinkedListNode* node = FindEntry(texture);
    return node ? static_cast<Y3DTextureEntry*>(node->m_pData)->nRefCount : 0;
}

bool Y3DTextureMan::ReleaseTexture(Y3DTexture** texture)
{
    if (!texture) return true;
    YLinkedListNode* node = *texture ? FindEntry(*texture) : nullptr;
    // A null or uncached texture is logged and still reported as success, and the caller's pointer
    // keeps its value.
    if (!node) {
        LOG("Y3DTextureMan::ReleaseTexture(), Can not find texture [%lx]",
            (unsigned long)(uintptr_t)*texture);
        return true;
    }
    Y3DTextureEntry* entry = static_cast<Y3DTextureEntry*>(node->m_pData);
    *texture = nullptr;
    if (--entry->nRefCount > 0) return true;
    // Unlinked first: a shader's release comes back here for its stage textures.
    Y3DTexture* last = entry->pTexture;
    m_Entries.RemoveNode(node);
    delete entry;
    if (last) {
        last->Release();
        delete last;
    }
    return true;
}

bool Y3DTextureMan::TickAnimation()
{
    bool ok = true;
    for (YLinkedListNode* n = m_Entries.First(); n && n != m_Entries.End(); n = n->m_pNext) {
        Y3DTexture* texture = static_cast<Y3DTextureEntry*>(n->m_pData)->pTexture;
        // One failure does not stop the others from being ticked; it only turns the result false.
        // A tick must not remove its own entry, since the loop reads the node's next link
        // afterwards.
        if (texture && !texture->TickAnimation()) ok = false;
    }
    return ok;
}

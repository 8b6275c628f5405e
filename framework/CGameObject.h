// The root of every object of the game's world, the moving object, and the live-object
// registry that counts every such object from its allocation to its deletion.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/Y3DMath.h"

// A hash set of object addresses (the "object manager" of the log): 53 buckets to begin with,
// grown through a list of primes so that the entries never outnumber the buckets.
class CObjectRegistry {
public:
    CObjectRegistry();

    // False when the address is already listed.
    bool Insert(const void* object);
    // False when the address is not listed.
    bool Remove(const void* object);
    bool Contains(const void* object) const;
    int GetCount() const { return m_nCount; }
    int GetBucketCount() const { return (int)m_Buckets.size(); }
    // Up to capacity addresses, bucket by bucket, each bucket from its front; the number written.
    int GetList(const void** out, int capacity) const;
    // Drops every entry; the objects are not freed.
    void Clear();

private:
    size_t BucketOf(const void* object) const;
    void Grow(size_t count);

    std::vector<std::vector<const void*>> m_Buckets;
    int m_nCount;
};

// The one registry, made on first use and never destroyed, so objects freed during the
// program's exit still find it.
CObjectRegistry& GetObjectRegistry();
extern CObjectRegistry& g_ObjectRegistry;

class CGameObject {
public:
    explicit CGameObject(int typeId);
    virtual ~CGameObject();

    // Registration runs in allocation and deallocation, so an object is listed exactly while
    // its memory is allocated.
    static void* operator new(size_t size);
    static void operator delete(void* object);

    int32_t m_nTypeId;
};

class CMovingObject : public CGameObject {
public:
    explicit CMovingObject(int typeId);
    ~CMovingObject() override;

    virtual bool Tick();
    virtual void SetVelocity(const Y3DVector3* velocity);
    virtual void SetPos(const Y3DVector3* position);

    Y3DVector3 m_vPosition;
    Y3DVector3 m_vVelocity;  // world units per second
    bool m_bDead;            // its owner removes it
};

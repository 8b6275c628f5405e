/*
 * Tracks which game objects are allocated and supplies their base classes. The allocation
 * operators of CGameObject enter and remove the addresses, so derived classes are tracked without
 * code of their own. The registry has no lock, so creating, deleting and listing objects must not
 * overlap between threads.
 */
#include "framework/CGameObject.h"

#include <new>

namespace {

// Each prime is roughly double the one before, so growing stays rare. A prime divisor also spreads
// aligned addresses, which share their low bits.
const size_t kPrimes[] = {53ul,        97ul,        193ul,       389ul,       769ul,
                          1543ul,      3079ul,      6151ul,      12289ul,     24593ul,
                          49157ul,     98317ul,     196613ul,    393241ul,    786433ul,
                          1572869ul,   3145739ul,   6291469ul,   12582917ul,  25165843ul,
                          50331653ul,  100663319ul, 201326611ul, 402653189ul, 805306457ul,
                          1610612741ul};

size_t NextPrime(size_t count)
{
    // Takes the first prime not below count: 53 stays 53, 54 gives 97. Beyond the table the last
    // prime is used.
    for (size_t prime : kPrimes) {
        if (prime >= count)
            return prime;
    }
    return kPrimes[sizeof(kPrimes) / sizeof(kPrimes[0]) - 1];
}

} // namespace

CObjectRegistry::CObjectRegistry() : m_Buckets(kPrimes[0]), m_nCount(0)
{
}

size_t CObjectRegistry::BucketOf(const void* object) const
{
    // The index depends on the number of buckets, so a change of that number means placing every
    // entry again.
    return (size_t)(uintptr_t)object % m_Buckets.size();
}

void CObjectRegistry::Grow(size_t count)
{
    size_t buckets = NextPrime(count);
    if (buckets <= m_Buckets.size())
        return;
    std::vector<std::vector<const void*>> old;
    // The swap leaves m_Buckets empty, so the resize yields only empty buckets and BucketOf
    // already works with the new number.
    old.swap(m_Buckets);
    m_Buckets.resize(buckets);
    // Each old bucket is walked from its back so that the entries keep their relative order.
    for (auto& bucket : old) {
        for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) {
            auto& dest = m_Buckets[BucketOf(*it)];
            // A bucket A, B, C is read as C, B, A and put in at the front each time, which gives
            // A, B, C again.
            dest.insert(dest.begin(), *it);
        }
    }
}

bool CObjectRegistry::Insert(const void* object)
{
    if (Contains(object))
        return false;
    // Growing comes before the bucket is chosen, since it changes the index. The 54th entry takes
    // the table from 53 to 97 buckets.
    if ((size_t)m_nCount + 1 > m_Buckets.size())
        Grow((size_t)m_nCount + 1);
    auto& bucket = m_Buckets[BucketOf(object)];
    bucket.insert(bucket.begin(), object);
    ++m_nCount;
    return true;
}

bool CObjectRegistry::Remove(const void* object)
{
    auto& bucket = m_Buckets[BucketOf(object)];
    for (auto it = bucket.begin(); it != bucket.end(); ++it) {
        if (*it == object) {
            // Insert refuses duplicates, so one match is enough, and the loop must end here
            // because erase invalidates the iterator.
            bucket.erase(it);
            --m_nCount;
            return true;
        }
    }
    return false;
}

bool CObjectRegistry::Contains(const void* object) const
{
    for (const void* entry : m_Buckets[BucketOf(object)]) {
        if (entry == object)
            return true;
    }
    return false;
}

int CObjectRegistry::GetList(const void** out, int capacity) const
{
    int written = 0;
    for (const auto& bucket : m_Buckets) {
        for (const void* entry : bucket) {
            if (written >= capacity)
                return written;
            out[written++] = entry;
        }
    }
    return written;
}

void CObjectRegistry::Clear()
{
    // The buckets themselves stay, so a table that has grown keeps its size.
    for (auto& bucket : m_Buckets)
        bucket.clear();
    m_nCount = 0;
}

CObjectRegistry& GetObjectRegistry()
{
    // Built in raw static storage, the registry has no destructor run at exit.
    alignas(CObjectRegistry) static unsigned char storage[sizeof(CObjectRegistry)];
    static CObjectRegistry* registry = new (storage) CObjectRegistry();
    return *registry;
}

CObjectRegistry& g_ObjectRegistry = GetObjectRegistry();

CGameObject::CGameObject(int typeId) : m_nTypeId(typeId)
{
}

CGameObject::~CGameObject()
{
}

void* CGameObject::operator new(size_t size)
{
    void* object = ::operator new(size);
    // Calls the function and not g_ObjectRegistry, which may not be bound yet when a static object
    // elsewhere allocates. Objects on the stack or made with new[] do not pass through here and
    // are not listed.
    GetObjectRegistry().Insert(object);
    return object;
}

void CGameObject::operator delete(void* object)
{
    if (!object)
        return;
    // Removed before the memory is freed, because the same address may be handed out again
    // afterwards.
    GetObjectRegistry().Remove(object);
    ::operator delete(object);
}

CMovingObject::CMovingObject(int typeId)
    : CGameObject(typeId), m_vPosition(0.0f, 0.0f, 0.0f), m_vVelocity(0.0f, 0.0f, 0.0f),
      m_bDead(false)
{
}

CMovingObject::~CMovingObject()
{
}

bool CMovingObject::Tick()
{
    // The base does not apply the velocity to the position; a derived class has to do that.
    return true;
}

void CMovingObject::SetVelocity(const Y3DVector3* velocity)
{
    if (velocity)
        m_vVelocity = *velocity;
}

void CMovingObject::SetPos(const Y3DVector3* position)
{
    if (position)
        m_vPosition = *position;
}

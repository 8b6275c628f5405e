/*
 * Stores elements strictly between a head and a tail sentinel, so linking and unlinking need no
 * special case for the ends. Init has to succeed before elements can be added, and Release takes
 * the list back to that unusable state, while RemoveAll keeps the sentinels. Data pointers are
 * only stored and compared.
 */
#include "render/YLinkedList.h"

#include <new>

YLinkedList::YLinkedList() : m_pHead(nullptr), m_pTail(nullptr), m_nCount(0) {}

YLinkedList::~YLinkedList() = default;

bool YLinkedList::Init()
{
    if (m_pHead || m_pTail) Release();
    YLinkedListNode* head = new (std::nothrow) YLinkedListNode{nullptr, nullptr, nullptr};
    if (!head) return false;
    YLinkedListNode* tail = new (std::nothrow) YLinkedListNode{nullptr, nullptr, head};
    if (!tail) {
        delete head;
        return false;
    }
    // The members are set only once both sentinels exist, so a failed allocation leaves the list
    // uninitialised and not half built.
    head->m_pNext = tail;
    m_pHead = head;
    m_pTail = tail;
    m_nCount = 0;
    return true;
}

bool YLinkedList::Release()
{
    YLinkedListNode* n = m_pHead;
    while (n) {
        YLinkedListNode* next = n->m_pNext;
        delete n;
        n = next;
    }
    m_pHead = m_pTail = nullptr;
    m_nCount = 0;
    return true;
}

bool YLinkedList::AddTail(void* data, YLinkedListNode** outNode)
{
    return InsertBefore(data, m_pTail, outNode);
}

bool YLinkedList::InsertBefore(void* data, YLinkedListNode* pos, YLinkedListNode** outNode)
{
    // Before Init the tail is null, so AddTail on such a list ends here with false.
    if (!pos || !pos->m_pPrev) return false;  // null, the head, or not linked
    YLinkedListNode* node = new (std::nothrow) YLinkedListNode{data, pos, pos->m_pPrev};
    if (!node) return false;
    // The old predecessor is reached through pos->m_pPrev, so it must be linked before the next
    // line overwrites that pointer.
    pos->m_pPrev->m_pNext = node;
    pos->m_pPrev = node;
    m_nCount++;
    if (outNode) *outNode = node;
    return true;
}

bool YLinkedList::RemoveNode(YLinkedListNode* node)
{
    // The node must belong to this list: that is not checked, and this list's count is the one
    // lowered.
    if (!node || node == m_pHead || node == m_pTail || !node->m_pPrev || !node->m_pNext)
        return false;
    node->m_pPrev->m_pNext = node->m_pNext;
    node->m_pNext->m_pPrev = node->m_pPrev;
    delete node;
    if (m_nCount > 0) m_nCount--;
    return true;
}

bool YLinkedList::RemoveData(void* data)
{
    if (!data) return false;
    return RemoveNode(FindNode(data));
}

YLinkedListNode* YLinkedList::FindNode(void* data) const
{
    if (!m_pHead) return nullptr;
    // Starts past the head, since the sentinels hold null data and would match a search for null.
    for (YLinkedListNode* n = m_pHead->m_pNext; n && n != m_pTail; n = n->m_pNext) {
        if (n->m_pData == data) return n;
    }
    return nullptr;
}

bool YLinkedList::RemoveAll()
{
    if (!m_pHead || !m_pTail) return true;
    YLinkedListNode* n = m_pHead->m_pNext;
    while (n && n != m_pTail) {
        YLinkedListNode* next = n->m_pNext;
        delete n;
        n = next;
    }
    // Joining the sentinels again makes the list usable without another Init.
    m_pHead->m_pNext = m_pTail;
    m_pTail->m_pPrev = m_pHead;
    m_nCount = 0;
    return true;
}

YLinkedListNode* YLinkedList::GetNodeAt(int index) const
{
    if (index < 0 || index >= m_nCount || !m_pHead) return nullptr;
    YLinkedListNode* n = m_pHead->m_pNext;
    for (int i = 0; i < index && n != m_pTail; i++) n = n->m_pNext;
    return n == m_pTail ? nullptr : n;
}

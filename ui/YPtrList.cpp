/*
 * Keeps untyped pointers in a doubly linked list, filled at the tail and searched from the head.
 * The list owns its nodes but not the items, so removing a node leaves its item alive.
 */
#include "ui/YPtrList.h"

#include <new>

YPtrNode::YPtrNode(void* item) : YData(), m_pNext(nullptr), m_pPrev(nullptr), m_pItem(item)
{
    SetClassName("YPtrNode");
}

YPtrNode::~YPtrNode() = default;

YPtrList::YPtrList(const char* name)
    : YData(name), m_pHead(nullptr), m_pTail(nullptr), m_nCount(0)
{
    SetClassName("YPtrList");
}

YPtrList::~YPtrList()
{
    RemoveAll();
}

YPtrNode* YPtrList::AddTail(void* item)
{
    YPtrNode* node = new (std::nothrow) YPtrNode(item);
    if (!node)
        return nullptr;
    node->m_pPrev = m_pTail;
    if (m_pTail)
        m_pTail->m_pNext = node;
    else
        m_pHead = node;
    m_pTail = node;
    m_nCount++;
    return node;
}

YPtrNode* YPtrList::Find(const void* item) const
{
    for (YPtrNode* n = m_pHead; n; n = n->m_pNext) {
        if (n->m_pItem == item)
            return n;
    }
    return nullptr;
}

// The node must belong to this list, as that is not checked. It is deleted here, so read its
// m_pNext before the call when walking the list.
void YPtrList::RemoveNode(YPtrNode* node)
{
    if (!node)
        return;
    if (node->m_pPrev)
        node->m_pPrev->m_pNext = node->m_pNext;
    else
        m_pHead = node->m_pNext;
    if (node->m_pNext)
        node->m_pNext->m_pPrev = node->m_pPrev;
    else
        m_pTail = node->m_pPrev;
    m_nCount--;
    delete node;
}

// Takes out the first match only: from A, B, A, removing A leaves B, A.
bool YPtrList::Remove(const void* item)
{
    YPtrNode* node = Find(item);
    if (!node)
        return false;
    RemoveNode(node);
    return true;
}

void YPtrList::RemoveAll()
{
    while (m_pHead)
        RemoveNode(m_pHead);
}

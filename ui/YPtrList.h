// A doubly linked list of untyped pointers; the list owns its nodes, not the items.
#pragma once
#include "base/YObject.h"

class YPtrNode : public YData {
public:
    explicit YPtrNode(void* item = nullptr);
    ~YPtrNode() override;

    YPtrNode* m_pNext;
    YPtrNode* m_pPrev;
    void* m_pItem;
};

class YPtrList : public YData {
public:
    explicit YPtrList(const char* name = nullptr);
    ~YPtrList() override;

    // A new node at the tail; null when it cannot be allocated.
    YPtrNode* AddTail(void* item);
    YPtrNode* Find(const void* item) const;
    // Unlinks and deletes the node.
    void RemoveNode(YPtrNode* node);
    bool Remove(const void* item);
    void RemoveAll();
    int GetCount() const { return m_nCount; }

    YPtrNode* m_pHead;
    YPtrNode* m_pTail;
    int m_nCount;
};

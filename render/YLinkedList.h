// The engine's container: a doubly linked list of untyped pointers between two sentinels.
// The list owns its nodes, never the data they point to.
#pragma once

struct YLinkedListNode {
    void* m_pData;
    YLinkedListNode* m_pNext;
    YLinkedListNode* m_pPrev;
};

class YLinkedList {
public:
    YLinkedList();
    // Frees nothing: the owner calls Release first.
    ~YLinkedList();

    // Allocates the sentinels (a list already initialised is emptied first).
    bool Init();
    // Frees every node, sentinels included; Init must follow before the list is used again.
    bool Release();

    bool AddTail(void* data, YLinkedListNode** outNode = nullptr);
    // Links a new node in front of pos, which may be the tail but not the head.
    bool InsertBefore(void* data, YLinkedListNode* pos, YLinkedListNode** outNode = nullptr);
    // Element nodes only: a sentinel is refused.
    bool RemoveNode(YLinkedListNode* node);
    // The node nearest the head that holds data.
    bool RemoveData(void* data);
    YLinkedListNode* FindNode(void* data) const;
    bool RemoveAll();
    // Null for an index outside 0..count-1.
    YLinkedListNode* GetNodeAt(int index) const;

    // The walk: for (n = First(); n != End(); n = n->m_pNext).
    YLinkedListNode* First() const { return m_pHead ? m_pHead->m_pNext : nullptr; }
    YLinkedListNode* End() const { return m_pTail; }
    int GetCount() const { return m_nCount; }

    YLinkedListNode* m_pHead;
    YLinkedListNode* m_pTail;
    int m_nCount;
};

/*
 * Checks a doubly linked list that keeps a permanent head and tail node around its data nodes, and
 * the default behaviour of a named base object. The list fixture calls Init before a test and
 * Release after it, and stores addresses of its own integers, so results are compared by address
 * and order. One helper collects the data by walking forward, the other verifies the links in both
 * directions against the stored count.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/YFile.h"
#include "render/Y3DNamedObject.h"
#include "render/YLinkedList.h"

namespace {

class LinkedList : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(list.Init()); }
    void TearDown() override { list.Release(); }

    std::vector<int*> Contents()
    {
        std::vector<int*> out;
        // The walk stops at End() and not at null, because the tail node is a real node without
        // data.
        for (YLinkedListNode* n = list.First(); n != list.End(); n = n->m_pNext)
            out.push_back(static_cast<int*>(n->m_pData));
        return out;
    }
    // Links agree both ways and with the count.
    void ExpectConsistent()
    {
        // The walk starts on the head node and ends before the tail, so the head is left out of
        // the count and only data nodes remain.
        int count = 0;
        for (YLinkedListNode* n = list.m_pHead; n != list.m_pTail; n = n->m_pNext) {
            // This assertion leaves the function on a broken link, before the next line would
            // follow a null pointer.
            ASSERT_NE(n->m_pNext, nullptr);
            EXPECT_EQ(n->m_pNext->m_pPrev, n);
            if (n != list.m_pHead) count++;
        }
        EXPECT_EQ(count, list.m_nCount);
        EXPECT_EQ(list.m_pHead->m_pPrev, nullptr);
        EXPECT_EQ(list.m_pTail->m_pNext, nullptr);
    }

    YLinkedList list;
    // The list stores the addresses of these members. They live as long as the fixture, so no node
    // outlives its data.
    int a = 1, b = 2, c = 3;
};

TEST_F(LinkedList, NewListLinksHeadToTail)
{
    EXPECT_EQ(list.m_nCount, 0);
    EXPECT_EQ(list.m_pHead->m_pNext, list.m_pTail);
    EXPECT_EQ(list.m_pTail->m_pPrev, list.m_pHead);
    EXPECT_EQ(list.m_pHead->m_pData, nullptr);
    EXPECT_EQ(list.m_pTail->m_pData, nullptr);
}

TEST_F(LinkedList, InsertBeforeTailAppendsAndBeforeFirstPrepends)
{
    YLinkedListNode* nodeA = nullptr;
    ASSERT_TRUE(list.AddTail(&a, &nodeA));
    EXPECT_EQ(nodeA->m_pData, &a);
    // Inserting before the tail node appends, and inserting before the node after the head
    // prepends. With a already present, adding b and then c this way gives c, a, b.
    ASSERT_TRUE(list.InsertBefore(&b, list.m_pTail));
    ASSERT_TRUE(list.InsertBefore(&c, list.m_pHead->m_pNext));
    EXPECT_EQ(Contents(), (std::vector<int*>{&c, &a, &b}));
    ExpectConsistent();
}

TEST_F(LinkedList, RefusesHeadNullAndSentinelPositions)
{
    list.AddTail(&a);
    // Nothing may stand before the head node, and neither end node may be removed, since every
    // walk and insertion relies on both being there.
    EXPECT_FALSE(list.InsertBefore(&b, list.m_pHead));
    EXPECT_FALSE(list.InsertBefore(&b, nullptr));
    EXPECT_FALSE(list.RemoveNode(list.m_pHead));
    EXPECT_FALSE(list.RemoveNode(list.m_pTail));
    EXPECT_FALSE(list.RemoveNode(nullptr));
    EXPECT_FALSE(list.RemoveData(nullptr));
    EXPECT_EQ(Contents(), (std::vector<int*>{&a}));
    ExpectConsistent();
    // The list still walks and appends after the refusals.
    ASSERT_TRUE(list.AddTail(&b));
    EXPECT_EQ(Contents(), (std::vector<int*>{&a, &b}));
}

TEST_F(LinkedList, RemoveDataTakesTheNodeNearerTheHead)
{
    YLinkedListNode* first = nullptr;
    list.AddTail(&a, &first);
    list.AddTail(&b);
    // The same address is stored twice on purpose. Searching and removing by data must both take
    // the first match from the head, leaving b, a.
    list.AddTail(&a);
    EXPECT_EQ(list.FindNode(&a), first);
    ASSERT_TRUE(list.RemoveData(&a));
    EXPECT_EQ(Contents(), (std::vector<int*>{&b, &a}));
    EXPECT_FALSE(list.RemoveData(&c));
    ExpectConsistent();
}

TEST_F(LinkedList, GetNodeAtRange)
{
    list.AddTail(&a);
    list.AddTail(&b);
    struct Case {
        // Valid indices run from 0 to the count minus one. A negative index, the count itself and
        // a very large one must all give null, the last without walking past the tail.
        int index;
        int* data;
    } cases[] = {{0, &a}, {1, &b}, {2, nullptr}, {-1, nullptr}, {1 << 30, nullptr}};
    for (const Case& k : cases) {
        YLinkedListNode* n = list.GetNodeAt(k.index);
        EXPECT_EQ(n ? n->m_pData : nullptr, k.data) << k.index;
    }
}

TEST_F(LinkedList, RemoveAllLeavesAUsableListReleaseDoesNot)
{
    list.AddTail(&a);
    list.AddTail(&b);
    // RemoveAll drops the data nodes but keeps both end nodes, so the list can be filled again
    // without another Init.
    ASSERT_TRUE(list.RemoveAll());
    EXPECT_EQ(list.m_nCount, 0);
    ExpectConsistent();
    ASSERT_TRUE(list.AddTail(&c));
    EXPECT_EQ(Contents(), (std::vector<int*>{&c}));

    ASSERT_TRUE(list.Release());
    EXPECT_EQ(list.m_pHead, nullptr);
    EXPECT_EQ(list.m_pTail, nullptr);
    EXPECT_EQ(list.m_nCount, 0);
    // After Release there is no tail node to insert before, so adding fails and searches find
    // nothing.
    EXPECT_FALSE(list.AddTail(&a));
    EXPECT_EQ(list.FindNode(&a), nullptr);
    EXPECT_EQ(list.GetNodeAt(0), nullptr);
    EXPECT_TRUE(list.Release());  // twice is harmless
}

TEST(NamedObject, DefaultSaveAndLoadLeaveTheFileAlone)
{
    YFile file;
    ASSERT_TRUE(file.Open("object.txt", YFILE_WRITE | YFILE_TEXT));
    // The position serves as the witness: if the default Save or Load wrote or read anything, it
    // would move.
    long before = file.GetPos();
    Y3DNamedObject object;
    EXPECT_STREQ(object.m_szName, "");
    EXPECT_TRUE(object.Save(&file));
    EXPECT_TRUE(object.Load(nullptr, &file));
    EXPECT_EQ(file.GetPos(), before);
}

// Destruction through the base reaches the derived destructor.
TEST(NamedObject, DeletesThroughTheBase)
{
    // The counter is static because the member functions of a class declared inside a function
    // can't use that function's ordinary local variables.
    static int destroyed = 0;
    struct Derived : Y3DNamedObject {
        ~Derived() override { destroyed++; }
    };
    Y3DNamedObject* object = new Derived;
    delete object;
    EXPECT_EQ(destroyed, 1);
}

}  // namespace

// The toolkit string, the message ring, the pointer list and the window image.
#include <gtest/gtest.h>

#include <string>

#include "ui/YInput.h"
#include "ui/YPtrList.h"
#include "ui/YString.h"
#include "ui/YWnd.h"
#include "ui/YWndImage.h"
#include "render/Y3DDevice.h"

namespace {

std::string Text(const YString& s)
{
    return s.GetText();
}

TEST(YStringTest, ConstructionAndAssignment)
{
    EXPECT_EQ(Text(YString()), "");
    // A default string has a buffer holding an empty text, unlike the one made with a negative
    // count below, which has no buffer at all. Both count as empty.
    EXPECT_NE(YString().GetBuffer(), nullptr);
    EXPECT_EQ(Text(YString('x', 3)), "xxx");
    YString none('x', -1);
    EXPECT_EQ(none.GetBuffer(), nullptr);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.GetLength(), 0);
    EXPECT_EQ(Text(YString((const char*)nullptr)), "");
    YString a("abc");
    YString b(a);
    // Editing the copy must leave a as it was, which shows that the two do not share a buffer.
    b.InsertAt(0, 'z');
    EXPECT_EQ(Text(a), "abc");
    a.Assign(a);
    EXPECT_EQ(Text(a), "abc");
    // The source is the string's own buffer, so freeing the old buffer before copying would read
    // freed memory.
    a.Assign(a.GetBuffer());
    EXPECT_EQ(Text(a), "abc");
    a = none;
    EXPECT_EQ(Text(a), "");
    a.Assign((const char*)nullptr);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(Text(YString("ab").Concat(YString("cd"))), "abcd");
    EXPECT_EQ(Text(none.Concat(none)), "");
}

TEST(YStringTest, PositionsAndEdits)
{
    YString s("ab");
    // Inserting past the end fills the gap with spaces: with length 2 and position 5, three spaces
    // go to 2, 3 and 4, and the new character lands at 5.
    EXPECT_TRUE(s.InsertAt(5, '!'));
    EXPECT_EQ(Text(s), "ab   !");
    EXPECT_FALSE(s.InsertAt(-1, '?'));
    EXPECT_TRUE(s.InsertAt(1, '-'));
    EXPECT_EQ(Text(s), "a-b   !");

    YString d("abc");
    EXPECT_TRUE(d.DeleteAt(3)) << "the NUL position";
    EXPECT_EQ(Text(d), "abc");
    EXPECT_TRUE(d.DeleteAt(1));
    EXPECT_EQ(Text(d), "ac");
    // The text is now two characters long, so 2 is the NUL position and 3 lies beyond it.
    EXPECT_FALSE(d.DeleteAt(3));
    EXPECT_FALSE(d.DeleteAt(-1));
    YString none('x', -1);
    // A string without a buffer behaves like an empty one: its position 0 is the NUL, and an
    // insertion creates the text.
    EXPECT_TRUE(none.DeleteAt(0));
    EXPECT_TRUE(none.InsertAt(2, 'q'));
    EXPECT_EQ(Text(none), "  q");

    char c = 'x';
    YString g("ab");
    // GetAt accepts the NUL position, which equals the length, and refuses the one after it.
    EXPECT_TRUE(g.GetAt(2, &c));
    EXPECT_EQ(c, 0);
    EXPECT_FALSE(g.GetAt(3, &c));
    EXPECT_FALSE(g.GetAt(-1, &c));
    EXPECT_EQ(g.CharAt(1), 'b');
    // CharAt has no way to report a failure, so a position out of range reads as 0, just like the
    // NUL.
    EXPECT_EQ(g.CharAt(9), 0);

    YString f("a,b,c");
    // The commas are at 1 and 3. The start itself is searched, a start behind the last comma gives
    // -1 even beyond the end, and a negative start counts as 0.
    const struct {
        int start, want;
    } finds[] = {{0, 1}, {2, 3}, {4, -1}, {5, -1}, {9, -1}, {-3, 1}};
    for (const auto& k : finds)
        EXPECT_EQ(f.Find(',', k.start), k.want) << k.start;

    YString r("abcd");
    // Shrinking cuts the text, while growing to 6 adds room and leaves the text alone. A negative
    // size gives a null result and an empty string.
    EXPECT_NE(r.Resize(2), nullptr);
    EXPECT_EQ(Text(r), "ab");
    r.Resize(6);
    EXPECT_EQ(Text(r), "ab");
    EXPECT_EQ(r.Resize(-1), nullptr);
    EXPECT_TRUE(r.IsEmpty());

    // Only the ASCII letters change; the two high bytes stay as they are. The z is no hex digit,
    // so it ends the escape before it.
    YString u("abc\xD6\xD0z");
    u.MakeUpper();
    EXPECT_EQ(Text(u), "ABC\xD6\xD0Z");
    EXPECT_TRUE(u.EqualsNoCase("abc\xD6\xD0z"));
    // A common beginning is not enough, the lengths have to match too.
    EXPECT_FALSE(u.EqualsNoCase("abc"));
    EXPECT_FALSE(u.EqualsNoCase(nullptr));
    // The insertion above made this string two spaces and a q. A string without a buffer, in
    // contrast, equals a null pointer.
    EXPECT_TRUE(none.EqualsNoCase("  Q"));
    YString missing('x', -1);
    EXPECT_TRUE(missing.EqualsNoCase(nullptr));
}

TEST(YStringTest, MidClampsItsRange)
{
    // The range includes from and excludes to, and is cut to the text: -4..2 becomes 0..2 and
    // gives "ab". A range that is reversed or wholly outside leaves the output untouched, while
    // the empty range 6..6 at the end writes an empty text.
    const struct {
        int from, to;
        const char* want;
    } cases[] = {
        {1, 3, "bc"}, {0, 99, "abcdef"}, {-4, 2, "ab"}, {4, 2, "unchanged"}, {6, 6, ""},
        {-10, -5, "unchanged"}, {7, 9, "unchanged"},
    };
    YString s("abcdef");
    for (const auto& c : cases) {
        YString out("unchanged");
        s.Mid(&out, c.from, c.to);
        EXPECT_EQ(Text(out), c.want) << c.from << ".." << c.to;
    }
    // Source and output are the same string here, so the part has to be taken before the old text
    // is lost.
    s.Mid(&s, 2, 4);
    EXPECT_EQ(Text(s), "cd");
}

// The number travels in wParam, so a test can check which messages survive and in what order.
MSG Numbered(int n)
{
    MSG m = {};
    m.message = WM_USER;
    m.wParam = (WPARAM)n;
    return m;
}

TEST(YInputTest, RingKeeps511AndDropsTheRest)
{
    YInput ring("Msg input");
    EXPECT_STREQ(ring.m_szClassName, "YInput");
    ASSERT_TRUE(ring.Init());
    MSG m;
    EXPECT_FALSE(ring.Get(&m, true));
    // The ring has 512 slots but holds 511 messages, because equal read and write indexes mean
    // empty. Numbers 0 to 510 stay, and the newest is dropped, not the oldest.
    for (int i = 0; i < 512; i++) {
        MSG in = Numbered(i);
        ring.Put(&in);
    }
    for (int i = 0; i < 511; i++) {
        ASSERT_TRUE(ring.Get(&m, true));
        EXPECT_EQ((int)m.wParam, i);
    }
    EXPECT_FALSE(ring.Get(&m, true)) << "the 512th was dropped";

    MSG in = Numbered(7);
    ring.Put(&in);
    // With false, Get only looks, so the same message comes back twice. With true it takes the
    // message out, and the ring is empty after that.
    ASSERT_TRUE(ring.Get(&m, false));
    ASSERT_TRUE(ring.Get(&m, false));
    EXPECT_EQ((int)m.wParam, 7);
    ASSERT_TRUE(ring.Get(&m, true));
    EXPECT_FALSE(ring.Get(&m, false));
    EXPECT_TRUE(ring.Release());
}

TEST(YInputTest, AlternatingPutsAndGetsWrap)
{
    YInput ring;
    ring.Init();
    // Each message is taken before the next is put, so the ring never fills while both indexes
    // pass the last slot. 600 rounds leave them at 88.
    for (int i = 0; i < 600; i++) {
        MSG in = Numbered(i), out;
        ring.Put(&in);
        ASSERT_TRUE(ring.Get(&out, true));
        ASSERT_EQ((int)out.wParam, i);
    }
    MSG out;
    EXPECT_FALSE(ring.Get(&out, true));
    EXPECT_EQ(ring.m_nReadIndex, 600 % 512);
    EXPECT_EQ(ring.m_nWriteIndex, 600 % 512);
    // A full ring after the wrap still drops exactly the overflow.
    for (int i = 0; i < 520; i++) {
        // Filling starts at slot 88, so these messages cross the wrap. Of the 520, the last 9 are
        // dropped.
        MSG in = Numbered(i);
        ring.Put(&in);
    }
    int held = 0;
    while (ring.Get(&out, true))
        EXPECT_EQ((int)out.wParam, held++);
    EXPECT_EQ(held, 511);
}

TEST(YPtrListTest, AppendFindRemove)
{
    YPtrList list("Childs");
    // The list stores addresses and does not own the items, so locals will do. Their values are
    // never read.
    int a, b, c;
    list.AddTail(&a);
    list.AddTail(&b);
    list.AddTail(&c);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_TRUE(list.Remove(&b));
    EXPECT_FALSE(list.Remove(&b));
    // Removing the middle node has to join its neighbours in both directions, so the links are
    // checked from the head and from the tail.
    EXPECT_EQ(list.m_pHead->m_pItem, &a);
    EXPECT_EQ(list.m_pHead->m_pNext->m_pItem, &c);
    EXPECT_EQ(list.m_pTail->m_pPrev->m_pItem, &a);
    list.Remove(&a);
    list.Remove(&c);
    // Both ends must become null with the last removal, or the next AddTail would link to a
    // deleted node.
    EXPECT_EQ(list.m_pHead, nullptr);
    EXPECT_EQ(list.m_pTail, nullptr);
    EXPECT_EQ(list.GetCount(), 0);
    list.AddTail(&a);  // the destructor deletes the node
}

TEST(YWndImageTest, CreateAndSetImage)
{
    // The device is declared before the image and the window, so it is destroyed after them.
    Y3DDevice device;
    device.m_bNoRender = 1;  // sprites report success without drawing
    YWndImage image;
    EXPECT_STREQ(image.m_szName, "image");
    RECT area = {0, 0, 10, 10};
    // Create refuses a missing device and an empty file name.
    EXPECT_FALSE(image.Create(nullptr, YString("a.bmp"), &area, 0, 1, &area));
    EXPECT_FALSE(image.Create(&device, YString(""), &area, 0, 1, &area));
    ASSERT_TRUE(image.Create(&device, YString("a.bmp"), &area, 0xFFFF00FF, 1, &area));
    EXPECT_EQ(image.m_pSprite, nullptr) << "no sprite before BuildSprite";
    EXPECT_TRUE(image.BuildSprite());
    Y2DSprite* first = image.m_pSprite;
    // A second build fails and keeps the first sprite, so it has to be released before it can be
    // built anew.
    EXPECT_FALSE(image.BuildSprite());
    EXPECT_EQ(image.m_pSprite, first);
    EXPECT_TRUE(image.ReleaseSprite());
    EXPECT_EQ(image.m_pSprite, nullptr);

    // Setting the image a window has already keeps it alive.
    YWnd window;
    // The window takes over images created with new, so the test does not delete them.
    YWndImage* own = new YWndImage;
    ASSERT_TRUE(own->Create(&device, YString("b.bmp"), &area, 0, 1, &area));
    EXPECT_TRUE(window.SetImage(own));
    EXPECT_TRUE(window.SetImage(own));
    EXPECT_EQ(window.m_pImage, own);
    // Reading the file name through the window shows that the second SetImage did not delete the
    // image it was given.
    EXPECT_EQ(std::string(window.m_pImage->m_File.GetText()), "b.bmp");
    // The flag is set directly because this window was never created with a manager. It makes
    // SetImage build the sprite at once.
    window.m_bVisible = true;
    YWndImage* other = new YWndImage;
    ASSERT_TRUE(other->Create(&device, YString("c.bmp"), &area, 0, 1, &area));
    EXPECT_TRUE(window.SetImage(other)) << "a shown window builds the new sprite";
    EXPECT_NE(other->m_pSprite, nullptr);
}

} // namespace

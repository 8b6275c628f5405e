// The child tree: ownership, focus rules, hit tests, drawing order, moves and resources.
#include <string>
#include <vector>

#include "ui/tests/UiTestUtil.h"

namespace {

// One list is shared by all probes and outlives each fixture. Tests clear it just before the step
// they check, since probes also write to it when they are deleted.
std::vector<std::string>& Trace()
{
    static std::vector<std::string> trace;
    return trace;
}

// A control that logs its deletion, drawing and resource building, so a test can compare the order
// in which the tree visits its children. The flag lets a test make a probe refuse the focus.
struct Probe : YWinControl {
    explicit Probe(const char* name, bool focusable = true)
        : YWinControl(name), m_bFocusable(focusable)
    {
    }
    ~Probe() override { Trace().push_back(std::string("delete ") + m_szName); }
    bool CanFocus() override { return m_bFocusable; }
    void Draw(Y2DSprite*) override { Trace().push_back(std::string("draw ") + m_szName); }
    bool BuildResources() override
    {
        Trace().push_back(std::string("build ") + m_szName);
        // The base call keeps the real build and its result; the probe only adds the trace entry.
        return YWinControl::BuildResources();
    }
    bool m_bFocusable;
};

class TreeTest : public UiTest {
protected:
    // A shown root (0,0)-(400,300) with children a (10,10)-(110,60), b (50,40)-(150,90) and
    // c (200,200)-(300,250), attached in this order.
    void SetUp() override
    {
        // The base set-up initialises the manager that Create receives below, so it has to run
        // first.
        UiTest::SetUp();
        Trace().clear();
        root = new TestDialog("root");
        RECT r = {0, 0, 400, 300};
        ASSERT_TRUE(root->Create(&manager, nullptr, &r, nullptr));
        root->Show(true);
        const struct {
            const char* name;
            RECT rect;
        } kids[] = {
            {"a", {10, 10, 110, 60}}, {"b", {50, 40, 150, 90}}, {"c", {200, 200, 300, 250}}};
        for (const auto& k : kids) {
            Probe* p = new Probe(k.name);
            // Create gets no parent here, so the probe is already visible when Attach adds it.
            // That is why a holds the focus once the fixture is ready.
            ASSERT_TRUE(p->Create(&manager, nullptr, &k.rect, nullptr));
            Attach(root, p);
            probes.push_back(p);
        }
    }
    void TearDown() override
    {
        // Deleting the root deletes the attached probes too, so the pointers in probes must not be
        // deleted separately. A test that has deleted the root itself sets it to null, which makes
        // this a no-op.
        delete root;
        UiTest::TearDown();
    }
    TestDialog* root = nullptr;
    std::vector<Probe*> probes;
};

TEST_F(TreeTest, HitTestsAndDrawingOrder)
{
    // A point on the left or top edge is outside: x = 10 misses a, and (0,0) misses even the root.
    // Where no child is hit but the root is, ChildFromPoint gives null and WindowFromPoint gives
    // the root.
    const struct {
        POINT p;
        const char* child;   // ChildFromPoint
        const char* window;  // WindowFromPoint
    } cases[] = {
        {{60, 50}, "a", "a"},      // in a and b: the first added wins
        {{120, 80}, "b", "b"},
        {{10, 30}, nullptr, "root"}, // a's left edge
        {{250, 225}, "c", "c"},
        {{0, 0}, nullptr, nullptr},
        {{399, 299}, nullptr, "root"},
    };
    for (const auto& c : cases) {
        YWnd* child = root->ChildFromPoint(&c.p);
        YWnd* window = root->WindowFromPoint(&c.p);
        // EXPECT_STREQ takes two null pointers as equal and a null and a text as different, so
        // misses need no separate check.
        EXPECT_STREQ(child ? child->m_szName : nullptr, c.child) << c.p.x << "," << c.p.y;
        EXPECT_STREQ(window ? window->m_szName : nullptr, c.window) << c.p.x << "," << c.p.y;
    }
    // The point (60,50) lies in both a and b, so hiding a must uncover b.
    probes[0]->Show(false);
    POINT p = {60, 50};
    EXPECT_EQ(root->ChildFromPoint(&p), probes[1]) << "hidden children are passed over";

    Trace().clear();
    // Drawing runs from the last child to the first, so the child that wins the hit test is also
    // painted last. The hidden a leaves no entry, and the null sprite is fine because Probe::Draw
    // ignores it.
    root->Render(nullptr);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"draw c", "draw b"})) << "the first on top";
}

TEST_F(TreeTest, FocusRules)
{
    EXPECT_EQ(root->GetFocus(), probes[0]) << "the first child takes the focus";
    EXPECT_TRUE(probes[0]->HasFocus());
    // Focus set on a shown root also becomes the manager's focus window.
    EXPECT_TRUE(root->SetFocus(probes[2]));
    EXPECT_EQ(manager.GetFocusWindow(), probes[2]);
    // The following steps take away one condition at a time: enabled, visible, then CanFocus. The
    // first two are restored before the next step, so each refusal has a single cause.
    probes[1]->m_bEnabled = false;
    EXPECT_FALSE(root->SetFocus(probes[1]));
    probes[1]->m_bEnabled = true;
    probes[1]->Show(false);
    EXPECT_FALSE(root->SetFocus(probes[1]));
    probes[1]->Show(true);
    probes[1]->m_bFocusable = false;
    EXPECT_FALSE(root->SetFocus(probes[1]));
    Probe stranger("stranger");
    RECT r = {0, 0, 1, 1};
    ASSERT_TRUE(stranger.Create(&manager, nullptr, &r, nullptr));
    EXPECT_FALSE(root->SetFocus(&stranger)) << "not a child";
    EXPECT_TRUE(root->SetFocus(nullptr));
    EXPECT_EQ(root->GetFocus(), nullptr);

    // The manager's focus window moves only when the old one lets it go.
    struct Clinging : Probe {
        Clinging() : Probe("clinging") {}
        bool OnKillFocus(YWnd*) override { return false; }
    } clinging;
    manager.SetFocusWindow(&clinging);
    manager.SetFocusWindow(probes[0]);
    EXPECT_EQ(manager.GetFocusWindow(), &clinging);
    // The pointer is cleared directly because SetFocusWindow would be refused again, and clinging
    // is a local that ends with this test.
    manager.m_pFocusWnd = nullptr;

    EXPECT_TRUE(probes[0]->IsChildOf(root));
    EXPECT_TRUE(root->IsParentOf(probes[0]));
    EXPECT_FALSE(root->IsParentOf(nullptr));
    EXPECT_FALSE(root->IsChildOf(probes[0]));
    EXPECT_TRUE(root->AddChild(probes[0])) << "a child already";
    EXPECT_EQ(root->m_Childs.GetCount(), 3);
    Trace().clear();
}

TEST_F(TreeTest, MessagesWithoutAFocusedChildAreLost)
{
    root->SetFocus(nullptr);
    Key('A');
    manager.ProcessMessages(root);
    EXPECT_TRUE(TakeEvents().empty());
    // The ring is empty, so the key was taken out and dropped, not kept for a later frame.
    EXPECT_EQ(input.Get(nullptr, false), false);
}

TEST_F(TreeTest, MoveAndOwnership)
{
    Probe* grandchild = new Probe("d");
    RECT r = {20, 20, 30, 30};
    // With a parent given, Create attaches the control itself and no call of Attach is needed.
    ASSERT_TRUE(grandchild->Create(&manager, probes[0], &r, nullptr));
    EXPECT_EQ(probes[0]->GetFocus(), nullptr) << "Create adds the child before it is shown";
    // Move takes offsets and passes them down to grandchildren, since every rectangle uses the
    // same coordinates as the root. With (5,-5), c's top goes from 200 to 195 and d's left from 20
    // to 25.
    root->Move(5, -5);
    EXPECT_EQ(root->m_Rect.left, 5);
    EXPECT_EQ(probes[2]->m_Rect.top, 195);
    EXPECT_EQ(grandchild->m_Rect.left, 25);
    EXPECT_EQ(grandchild->m_Rect.bottom, 25);

    // A child deleted by itself leaves its parent's list and focus.
    manager.SetCapture(probes[1]);
    root->SetFocus(probes[1]);
    delete probes[1];
    EXPECT_EQ(root->m_Childs.GetCount(), 2);
    EXPECT_EQ(root->GetFocus(), nullptr);
    EXPECT_EQ(manager.GetCapture(), nullptr);
    EXPECT_EQ(manager.GetFocusWindow(), nullptr);

    Trace().clear();
    delete root;
    root = nullptr;
    // a logs in its own destructor before the base class deletes its child d, hence a before d. b
    // is missing because it was deleted earlier.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"delete a", "delete d", "delete c"}));
}

TEST_F(TreeTest, ResourcesBuildFromTheLastChild)
{
    Trace().clear();
    // The root is shown, so the tooltip set is built at once and not left to BuildResources.
    root->SetTooltip(YString("two\nlines"));
    EXPECT_NE(root->m_pTooltipSet, nullptr);
    EXPECT_TRUE(root->BuildResources());
    EXPECT_EQ(Trace(), (std::vector<std::string>{"build c", "build b", "build a"}));
    EXPECT_NE(root->GetTooltip(nullptr), nullptr);
    // Releasing drops the built set.
    EXPECT_TRUE(root->ReleaseResources());
    EXPECT_EQ(root->m_pTooltipSet, nullptr);
    // A hidden window keeps the text and builds the set later.
    root->Show(false);
    root->SetTooltip(YString("later"));
    EXPECT_EQ(root->m_pTooltipSet, nullptr);
    EXPECT_EQ(std::string(root->GetTooltipText()->GetText()), "later");
    EXPECT_TRUE(root->BuildResources());
    EXPECT_NE(root->m_pTooltipSet, nullptr);
}

} // namespace

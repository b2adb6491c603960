#include <cstring>
#include <memory>

#include "movieplayer/script/string_fixture.h"

namespace {

class ManagerTest : public StringTest {
protected:
    void SetUp() override
    {
        StringTest::SetUp();
        Manager = std::make_unique<GASStringManager>(Heap);
    }
    void TearDown() override
    {
        Manager.reset();
        StringTest::TearDown();
    }
    GASString Make(const char* text) { return Manager->CreateString(text); }

    std::unique_ptr<GASStringManager> Manager;
};

TEST_F(ManagerTest, EqualTextsShareOneNodeAndCaseFormsShareTheHash)
{
    GASString a = Make("abc"), again = Make("abc"), upper = Make("ABC");
    EXPECT_EQ(a.GetNode(), again.GetNode());
    EXPECT_EQ(a, again);
    EXPECT_NE(a, upper);
    EXPECT_EQ(a.GetHash(), upper.GetHash());
    EXPECT_EQ(a.GetHash(), 0x874B05u);
    EXPECT_EQ(upper.GetLowercaseNode(), a.GetNode());
    EXPECT_EQ(a.GetLowercaseNode(), a.GetNode());
    EXPECT_EQ(a.GetNode()->RefCount, 3) << "two handles and the twin link of ABC";
    EXPECT_EQ(a.GetManager(), Manager.get());
    EXPECT_EQ(Manager->CreateEmptyString().GetHash(), 5381u);
}

}  // namespace

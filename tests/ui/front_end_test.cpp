#include <gtest/gtest.h>

#include <vector>

#include "app/messages/messages.h"
#include "ui/front_end.h"

namespace {

// The placeholder screens answer the application as the finished ones will:
// the intro hands on to the title, the in-game screen is ready at once.
TEST(FrontEnd, PlaceholderScreensAnswerTheApplication)
{
    const struct {
        int32_t shown;
        std::vector<int32_t> answers;
    } cases[] = {
        {MSG_ShowIntro, {MSG_ShowTitle}},
        {MSG_ShowInGameScreen, {MSG_InGameScreenReady}},
        {MSG_ShowTitle, {}},
        {MSG_ShowLoadingScreen, {}},
    };
    for (const auto& c : cases) {
        UIFrontEnd frontEnd;
        frontEnd.Initialize();
        std::vector<int32_t> posted;
        frontEnd.SetAppPoster([&](const sMessage& m) { posted.push_back(m.mType); });
        frontEnd.GetMessageQueue()->PostMessage(sMessage(c.shown));
        frontEnd.Update(0.0f);
        EXPECT_EQ(posted, c.answers) << c.shown;
        frontEnd.Shutdown();
    }
}

}  // namespace

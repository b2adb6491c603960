// The error dialog over the screens, played by the shipped dialog movie: keys
// and pad buttons answer it through the movie, the result runs once after it
// has closed, a timeout answers by itself, only the dialog's user is heard,
// a cancel runs no result, and without its movie the dialog still keeps its
// logic.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "graphics/frame.h"
#include "graphics/gl_device_fixture.h"
#include "input_model/input_event.h"
#include "support/gl_readback.h"
#include "ui/gmv_manager.h"
#include "ui/screen_manager.h"
#include "ui/ui_front_end.h"
#include "ui_widgets_fixture.h"

namespace {

const std::string kDialogMovieFile = std::string(DRASK_FIXTURES_DIR) + "/../../data/ui/dialog.gmv";

InputEvent DialogKey(InputEventType type, int32_t code, uint32_t controller = 0)
{
    InputEvent event(type);
    event.code = code;
    event.controller = controller;
    return event;
}

// Keys as the devices post them: directions act on the press, confirm and cancel on the release.
const InputEvent kDialogEnter = DialogKey(IE_KeyUp, kKeyCodeEnter);
const InputEvent kDialogEscape = DialogKey(IE_KeyUp, kKeyCodeEscape);
const InputEvent kDialogLeft = DialogKey(IE_KeyDown, kKeyCodeLeft);
const InputEvent kDialogRight = DialogKey(IE_KeyDown, kKeyCodeRight);
const InputEvent kDialogPadA = DialogKey(IE_BtnUp, JK_A);
const InputEvent kDialogPadB = DialogKey(IE_BtnUp, JK_B);
const InputEvent kDialogPadRight = DialogKey(IE_BtnDown, JK_DRight);

using DialogResults = std::vector<ModalDialog::eModalResult>;

class ModalDialogTest : public UIWidgetsTest {
protected:
    void SetUp() override
    {
        UIWidgetsTest::SetUp();
        std::ifstream in(kDialogMovieFile, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << kDialogMovieFile;
        Opener->Files[ModalDialog::kMovieURL] = std::move(bytes);
        Screens = std::make_unique<UI::cScreenManager>();
        Screens->SetMovieFactory(Factory.get());
        UI::cScreenManager::s_instance = Screens.get();
        FrontEnd = std::make_unique<UIFrontEnd>();
    }
    void TearDown() override
    {
        // The movies go before the movie heap.
        FrontEnd.reset();
        UI::cScreenManager::s_instance = nullptr;
        Screens.reset();
        UIWidgetsTest::TearDown();
    }
    // A result that records what it is given and whether the dialog had closed by then.
    ModalDialog::ResultDelegate Record()
    {
        return [this](ModalDialog::eModalResult result) {
            Answers.push_back(result);
            ActiveWhenAnswered.push_back(FrontEnd->IsErrorDialogActive());
        };
    }
    // The error dialog set up as the application sets it up, with a recorded result, and shown.
    ModalDialog* ShowRecorded(ModalDialog::eButtonMode mode, int user = -1, float seconds = 0.0f,
                              ModalDialog::eModalResult timeoutResult = ModalDialog::RESULT_NONE)
    {
        ModalDialog* dialog = FrontEnd->GetErrorDialog();
        dialog->SetText("IDS_T", "IDS_X");
        dialog->SetButtonMode(mode);
        dialog->SetTimeout(seconds, timeoutResult);
        dialog->FilterByUserID(user);
        dialog->BindResult(Record());
        FrontEnd->ShowErrorDialog(dialog);
        return dialog;
    }
    void Frame(float dt = 1.0f / 30) { FrontEnd->UpdateOverlays(dt); }
    // Each event, then the frame that plays the movie on.
    void Press(std::initializer_list<InputEvent> events)
    {
        for (const InputEvent& event : events) {
            EXPECT_TRUE(FrontEnd->HandleOverlayInput(event));
            Frame();
        }
    }
    std::string Text(const char* path)
    {
        GMvMovieView* movie = FrontEnd->GetErrorDialog()->GetMovie();
        GMvValue v;
        if (!movie || !movie->GetVariable(&v, path)) return "<unresolved>";
        if (v.GetType() == GMvValue::VT_String) return v.GetString();
        if (v.GetType() == GMvValue::VT_Number) return std::to_string(int(v.GetNumber()));
        return "<type " + std::to_string(v.GetType()) + ">";
    }
    bool Logged(const std::string& part)
    {
        for (const std::string& line : Lines->Take())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    std::unique_ptr<UI::cScreenManager> Screens;
    std::unique_ptr<UIFrontEnd> FrontEnd;
    DialogResults Answers;
    std::vector<bool> ActiveWhenAnswered;
};

TEST_F(ModalDialogTest, KeysAndPadAnswerThroughTheMovie)
{
    const struct {
        const char* name;
        ModalDialog::eButtonMode mode;
        std::vector<InputEvent> events;
        DialogResults answers;  // empty: the dialog stays open
    } cases[] = {
        {"ok by Enter", ModalDialog::BUTTONS_OK, {kDialogEnter}, {ModalDialog::RESULT_ACCEPT}},
        {"ok by pad A", ModalDialog::BUTTONS_OK, {kDialogPadA}, {ModalDialog::RESULT_ACCEPT}},
        {"ok ignores Escape and moves",
         ModalDialog::BUTTONS_OK,
         {kDialogEscape, kDialogLeft, kDialogRight, kDialogPadB},
         {}},
        {"yes by Enter", ModalDialog::BUTTONS_YES_NO, {kDialogEnter}, {ModalDialog::RESULT_ACCEPT}},
        {"no by Right, Enter", ModalDialog::BUTTONS_YES_NO, {kDialogRight, kDialogEnter}, {ModalDialog::RESULT_CANCEL}},
        {"yes by Right, Left, Enter",
         ModalDialog::BUTTONS_YES_NO,
         {kDialogRight, kDialogLeft, kDialogEnter},
         {ModalDialog::RESULT_ACCEPT}},
        {"no by Escape", ModalDialog::BUTTONS_YES_NO, {kDialogEscape}, {ModalDialog::RESULT_CANCEL}},
        {"no by pad right, A",
         ModalDialog::BUTTONS_YES_NO,
         {kDialogPadRight, kDialogPadA},
         {ModalDialog::RESULT_CANCEL}},
        {"no by pad B", ModalDialog::BUTTONS_YES_NO, {kDialogPadB}, {ModalDialog::RESULT_CANCEL}},
        // A press of Enter alone does nothing: confirm acts on the release.
        {"press is no answer", ModalDialog::BUTTONS_YES_NO, {DialogKey(IE_KeyDown, kKeyCodeEnter)}, {}},
        {"no buttons, no answer",
         ModalDialog::BUTTONS_NONE,
         {kDialogEnter, kDialogEscape, kDialogPadA, kDialogPadB},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answers.clear();
        ActiveWhenAnswered.clear();
        FrontEnd->ShowErrorDialog("IDS_T", "IDS_X", Record(), c.mode);
        ASSERT_TRUE(FrontEnd->IsErrorDialogActive());
        ASSERT_NE(FrontEnd->GetErrorDialog()->GetMovie(), nullptr);
        Frame();
        for (const InputEvent& event : c.events) Press({event});
        // More frames and keys after the answer change nothing.
        Frame();
        EXPECT_EQ(Answers, c.answers);
        EXPECT_EQ(ActiveWhenAnswered, std::vector<bool>(c.answers.size(), false));
        EXPECT_EQ(FrontEnd->IsErrorDialogActive(), c.answers.empty());
        if (!c.answers.empty()) {
            EXPECT_FALSE(FrontEnd->HandleOverlayInput(kDialogEnter));
            EXPECT_EQ(FrontEnd->GetErrorDialog()->GetMovie(), nullptr);
        }
        FrontEnd->CancelErrorDialogs(-1);
    }
    EXPECT_FALSE(FrontEnd->HandleOverlayInput(kDialogEnter));
}

TEST_F(ModalDialogTest, TheMovieShowsTextAndModeAsPlainTextOverTheScreens)
{
    const struct {
        ModalDialog::eButtonMode mode;
        const char* title;
        const char* text;
        const char* shown;  // the field keeps a line break as a carriage return
    } cases[] = {
        {ModalDialog::BUTTONS_OK, "Level failed to load", "Check the log.\nThe game will now shut down.",
         "Check the log.\rThe game will now shut down."},
        {ModalDialog::BUTTONS_YES_NO, "<b>Graphics</b> %s%n", "Accept <font color='#ff0000'>Changes</font>?",
         "Accept <font color='#ff0000'>Changes</font>?"},
        {ModalDialog::BUTTONS_NONE, "", "at least 4096 KB", "at least 4096 KB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ModalDialog* dialog = FrontEnd->GetErrorDialog();
        dialog->SetText(c.title, c.text);
        dialog->SetButtonMode(c.mode);
        FrontEnd->ShowErrorDialog(dialog);
        Frame();
        EXPECT_EQ(Text("_root.title_txt.text"), c.title);
        EXPECT_EQ(Text("_root.text_txt.text"), c.shown);
        EXPECT_EQ(dialog->GetText(), c.text);
        EXPECT_EQ(Text("_root.mode"), std::to_string(int(c.mode)));
        GMvMovieView* movie = dialog->GetMovie();
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(movie->GetBackgroundAlpha(), 0.0f);
        EXPECT_TRUE(movie->GetVisible());
        // Changes while shown reach the movie.
        dialog->SetText("IDS_AGAIN", nullptr);
        EXPECT_EQ(Text("_root.title_txt.text"), "IDS_AGAIN");
        EXPECT_EQ(Text("_root.text_txt.text"), "");
    }
    // A change of screens leaves the dialog over them.
    Screens->DeactivateAll(0);
    EXPECT_TRUE(FrontEnd->GetErrorDialog()->GetMovie()->GetVisible());
    EXPECT_TRUE(FrontEnd->IsErrorDialogActive());
    // Without a device the render size is none: nothing is drawn, nothing fails.
    FrontEnd->RenderOverlays();
    EXPECT_EQ(Screens.get()->GetActiveCount(), 0u);
}

TEST_F(ModalDialogTest, TimeoutAnswersItsResultOnce)
{
    const struct {
        const char* name;
        float seconds;
        ModalDialog::eModalResult result;
        std::vector<InputEvent> events;  // pressed in the first frame
        int openFrames;                  // quarter-second frames before the answer; -1: never
        DialogResults answers;
    } cases[] = {
        {"graphics mode: none after 1 s", 1.0f, ModalDialog::RESULT_NONE, {}, 3, {ModalDialog::RESULT_NONE}},
        {"cancel after 0.5 s", 0.5f, ModalDialog::RESULT_CANCEL, {}, 1, {ModalDialog::RESULT_CANCEL}},
        {"no timeout", 0.0f, ModalDialog::RESULT_CANCEL, {}, -1, {}},
        {"negative is none", -1.0f, ModalDialog::RESULT_CANCEL, {}, -1, {}},
        {"answered first", 1.0f, ModalDialog::RESULT_NONE, {kDialogEnter}, 0, {ModalDialog::RESULT_ACCEPT}},
        {"keys move, time runs on",
         1.0f,
         ModalDialog::RESULT_NONE,
         {kDialogRight, kDialogLeft},
         3,
         {ModalDialog::RESULT_NONE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answers.clear();
        ActiveWhenAnswered.clear();
        ModalDialog* dialog = ShowRecorded(ModalDialog::BUTTONS_YES_NO, -1, c.seconds, c.result);
        for (const InputEvent& event : c.events) FrontEnd->HandleOverlayInput(event);
        int frames = 0;
        for (; frames < 40 && FrontEnd->IsErrorDialogActive(); ++frames) Frame(0.25f);
        EXPECT_EQ(frames - 1, c.openFrames < 0 ? 39 : c.openFrames);
        for (int i = 0; i < 8; ++i) Frame(0.25f);
        EXPECT_EQ(Answers, c.answers);
        EXPECT_EQ(ActiveWhenAnswered, std::vector<bool>(c.answers.size(), false));
        // The timeout held for that showing only.
        EXPECT_EQ(dialog->GetTimeout(), c.openFrames < 0 ? c.seconds : 0.0f);
        FrontEnd->CancelErrorDialogs(-1);
    }
}

TEST_F(ModalDialogTest, OnlyTheDialogsUserIsHeardAndEveryEventIsTaken)
{
    const struct {
        int filter;
        uint32_t from;
        bool answered;
    } cases[] = {
        {-1, 0, true}, {-1, 3, true}, {2, 2, true}, {2, 1, false}, {2, 0, false}, {0, 0, true}, {0, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.filter) + " from " + std::to_string(c.from));
        Answers.clear();
        ShowRecorded(ModalDialog::BUTTONS_YES_NO, c.filter);
        // Mouse events are taken too, and mean nothing to the dialog.
        Press({DialogKey(IE_MouseDown, 0, c.from), DialogKey(IE_MouseUp, 0, c.from)});
        // A move of another user does not move the focus either.
        Press({DialogKey(IE_BtnDown, JK_DRight, c.from), DialogKey(IE_BtnUp, JK_A, c.from)});
        EXPECT_EQ(Answers, c.answered ? DialogResults{ModalDialog::RESULT_CANCEL} : DialogResults{});
        EXPECT_EQ(FrontEnd->IsErrorDialogActive(), !c.answered);
        FrontEnd->CancelErrorDialogs(-1);
    }
}

TEST_F(ModalDialogTest, CancelByUserClosesWithoutTheResult)
{
    const struct {
        int filter;
        int cancelled;
        bool closes;
    } cases[] = {
        {2, 2, true}, {2, 1, false}, {-1, 1, false}, {2, -1, true}, {-1, -1, true}, {0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.filter) + " cancel " + std::to_string(c.cancelled));
        Answers.clear();
        ModalDialog* dialog = ShowRecorded(ModalDialog::BUTTONS_OK, c.filter, 1.0f, ModalDialog::RESULT_NONE);
        Frame();
        // The key is queued in the movie when the cancel comes.
        FrontEnd->HandleOverlayInput(DialogKey(IE_KeyUp, kKeyCodeEnter, c.filter < 0 ? 0 : uint32_t(c.filter)));
        FrontEnd->CancelErrorDialogs(c.cancelled);
        EXPECT_EQ(FrontEnd->IsErrorDialogActive(), !c.closes);
        for (int i = 0; i < 8; ++i) Frame(0.25f);
        EXPECT_EQ(Answers, c.closes ? DialogResults{} : DialogResults{ModalDialog::RESULT_ACCEPT});
        EXPECT_FALSE(FrontEnd->IsErrorDialogActive());
        // A cancelled showing leaves nothing for the next one: no result, no timeout.
        if (c.closes) {
            FrontEnd->ShowErrorDialog(dialog);
            Press({DialogKey(IE_KeyUp, kKeyCodeEnter, c.filter < 0 ? 0 : uint32_t(c.filter))});
            EXPECT_FALSE(FrontEnd->IsErrorDialogActive());
            EXPECT_TRUE(Answers.empty());
        }
    }
}

TEST_F(ModalDialogTest, AResultMayShowTheNextDialog)
{
    int secondAnswers = 0;
    FrontEnd->ShowErrorDialog(
        "IDS_FIRST", "IDS_X",
        [&](ModalDialog::eModalResult result) {
            Answers.push_back(result);
            FrontEnd->ShowErrorDialog(
                "IDS_SECOND", "IDS_Y", [&](ModalDialog::eModalResult) { ++secondAnswers; },
                ModalDialog::BUTTONS_YES_NO);
        },
        ModalDialog::BUTTONS_OK);
    Frame();
    Press({kDialogEnter});
    EXPECT_EQ(Answers, DialogResults{ModalDialog::RESULT_ACCEPT});
    ASSERT_TRUE(FrontEnd->IsErrorDialogActive());
    EXPECT_EQ(Text("_root.title_txt.text"), "IDS_SECOND");
    EXPECT_EQ(Text("_root.focus_btn"), "yes");
    EXPECT_EQ(secondAnswers, 0);
    Press({kDialogEscape});
    EXPECT_EQ(secondAnswers, 1);
    EXPECT_EQ(Answers.size(), 1u);
    EXPECT_FALSE(FrontEnd->IsErrorDialogActive());
}

TEST_F(ModalDialogTest, ASecondDialogReplacesTheShownOne)
{
    ModalDialog other;
    other.SetText("IDS_OTHER", "IDS_Y");
    other.SetButtonMode(ModalDialog::BUTTONS_YES_NO);
    other.BindResult([&](ModalDialog::eModalResult result) { Answers.push_back(result); });
    bool firstRan = false;
    FrontEnd->ShowErrorDialog(
        "IDS_FIRST", "IDS_X", [&](ModalDialog::eModalResult) { firstRan = true; }, ModalDialog::BUTTONS_OK);
    Frame();
    FrontEnd->HandleOverlayInput(kDialogEnter);
    FrontEnd->ShowErrorDialog(&other);
    EXPECT_TRUE(Logged("replaced"));
    EXPECT_FALSE(FrontEnd->GetErrorDialog()->IsOpen());
    EXPECT_EQ(FrontEnd->GetErrorDialog()->GetMovie(), nullptr);
    ASSERT_TRUE(other.IsOpen());
    Press({kDialogRight, kDialogEnter});
    EXPECT_FALSE(firstRan);
    EXPECT_EQ(Answers, DialogResults{ModalDialog::RESULT_CANCEL});
    EXPECT_FALSE(FrontEnd->IsErrorDialogActive());

    // The same dialog shown again while open starts over: its time runs anew.
    ModalDialog* dialog = FrontEnd->GetErrorDialog();
    dialog->SetTimeout(1.0f, ModalDialog::RESULT_CANCEL);
    dialog->BindResult([&](ModalDialog::eModalResult result) { Answers.push_back(result); });
    FrontEnd->ShowErrorDialog(dialog);
    Frame(0.75f);
    FrontEnd->ShowErrorDialog(dialog);
    Frame(0.75f);
    EXPECT_TRUE(FrontEnd->IsErrorDialogActive());
    Frame(0.25f);
    EXPECT_EQ(Answers, (DialogResults{ModalDialog::RESULT_CANCEL, ModalDialog::RESULT_CANCEL}));
}

// Without a picture the dialog keeps its logic: shown, timed, answered and cancelled.
TEST_F(ModalDialogTest, WithoutItsMovieTheLogicHolds)
{
    enum Setup { NoManager, NoFactory, MovieMissing };
    for (Setup setup : {NoManager, NoFactory, MovieMissing}) {
        SCOPED_TRACE(int(setup));
        Answers.clear();
        UI::cScreenManager::s_instance = setup == NoManager ? nullptr : Screens.get();
        Screens->SetMovieFactory(setup == NoFactory ? nullptr : Factory.get());
        if (setup == MovieMissing) Opener->Files.erase(ModalDialog::kMovieURL);
        Lines->Take();

        ModalDialog* dialog = ShowRecorded(ModalDialog::BUTTONS_YES_NO, -1, 0.5f, ModalDialog::RESULT_CANCEL);
        EXPECT_TRUE(Logged("without its movie"));
        EXPECT_TRUE(FrontEnd->IsErrorDialogActive());
        EXPECT_EQ(dialog->GetMovie(), nullptr);
        EXPECT_TRUE(FrontEnd->HandleOverlayInput(kDialogEnter));
        FrontEnd->RenderOverlays();
        Frame(0.25f);
        EXPECT_TRUE(Answers.empty());
        Frame(0.25f);
        EXPECT_EQ(Answers, DialogResults{ModalDialog::RESULT_CANCEL});

        dialog->BindResult(Record());
        dialog->FilterByUserID(1);
        FrontEnd->ShowErrorDialog(dialog);
        FrontEnd->CancelErrorDialogs(0);
        EXPECT_TRUE(FrontEnd->IsErrorDialogActive());
        dialog->Answer(ModalDialog::RESULT_ACCEPT);
        dialog->Answer(ModalDialog::RESULT_CANCEL);
        EXPECT_EQ(Answers, (DialogResults{ModalDialog::RESULT_CANCEL, ModalDialog::RESULT_ACCEPT}));
        EXPECT_FALSE(FrontEnd->IsErrorDialogActive());

        FrontEnd->ShowErrorDialog(dialog);
        FrontEnd->CancelErrorDialogs(1);
        EXPECT_FALSE(FrontEnd->IsErrorDialogActive());
        Frame(1.0f);
        EXPECT_EQ(Answers.size(), 2u);
    }
}

}  // namespace

namespace {

// The dialog drawn by the game's movie player over the game's back buffer,
// at the render size (a quarter of the movie's stage): the screens show
// around it, and its panel, buttons and focus frame are where the movie
// places them.
class ModalDialogGL : public gfxtest::GLDeviceTest {
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        // The shipped data: ui/dialog.gmv.
        ASSERT_NE(PHYSFS_mount((std::string(DRASK_FIXTURES_DIR) + "/../../data").c_str(), nullptr, 1), 0);
        ASSERT_TRUE(mManager.Initialize());
        mScreens.SetMovieFactory(&mManager);
        UI::cScreenManager::s_instance = &mScreens;
    }
    void TearDown() override
    {
        UI::cScreenManager::s_instance = nullptr;
        mFrontEnd.reset();
        mManager.Finalize();
        GLDeviceTest::TearDown();
    }
    // Clears the back buffer to green, as the screens below would leave it,
    // and draws the overlays over it.
    const gfxtest::ShownFrame& Draw()
    {
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        mFrontEnd->RenderOverlays();
        QGraphics::PresentBackbuffer(&gfxtest::CaptureShown);
        return gfxtest::Shown();
    }
    struct Area {
        int left, top, right, bottom;  // window pixels from the top left, right and bottom excluded
        int Size() const { return (right - left) * (bottom - top); }
    };
    // The pixels of area within a few steps of the colour.
    static int Count(const gfxtest::ShownFrame& shown, Area area, const int (&rgb)[3])
    {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                const uint8_t* px = shown.At(x, shown.height - 1 - y);
                n += std::abs(px[0] - rgb[0]) <= 6 && std::abs(px[1] - rgb[1]) <= 6 && std::abs(px[2] - rgb[2]) <= 6;
            }
        }
        return n;
    }

    cGMVManager mManager;
    UI::cScreenManager mScreens;
    std::unique_ptr<UIFrontEnd> mFrontEnd = std::make_unique<UIFrontEnd>();
};

TEST_F(ModalDialogGL, DrawnOverTheScreensAtTheRenderSizeUntilAnswered)
{
    // The movie's colours: panel, button face, focus frame; the clear colour below.
    const int panel[3] = {40, 44, 64}, face[3] = {70, 76, 100}, frame[3] = {200, 120, 40}, below[3] = {0, 255, 0};
    // The movie's places at a quarter of its size.
    const Area window{0, 0, int(kWidth), int(kHeight)}, above{0, 0, int(kWidth), 44}, leftOfButtons{62, 105, 95, 133};
    const Area yes{95, 105, 155, 130}, no{165, 105, 225, 130};

    mFrontEnd->ShowErrorDialog("IDS_T", "IDS_X", nullptr, ModalDialog::BUTTONS_YES_NO);
    mFrontEnd->UpdateOverlays(1.0f / 30);
    const gfxtest::ShownFrame& shown = Draw();
    ASSERT_EQ(shown.width, int(kWidth));
    ASSERT_EQ(shown.height, int(kHeight));
    EXPECT_EQ(Count(shown, above, below), above.Size());
    EXPECT_EQ(Count(shown, leftOfButtons, panel), leftOfButtons.Size());
    EXPECT_GT(Count(shown, yes, face), 300);
    EXPECT_GT(Count(shown, no, face), 300);
    EXPECT_GT(Count(shown, yes, frame), 20);
    EXPECT_EQ(Count(shown, no, frame), 0);

    mFrontEnd->HandleOverlayInput(kDialogRight);
    mFrontEnd->UpdateOverlays(1.0f / 30);
    Draw();
    EXPECT_EQ(Count(shown, yes, frame), 0);
    EXPECT_GT(Count(shown, no, frame), 20);

    mFrontEnd->HandleOverlayInput(kDialogEnter);
    mFrontEnd->UpdateOverlays(1.0f / 30);
    ASSERT_FALSE(mFrontEnd->IsErrorDialogActive());
    Draw();
    EXPECT_EQ(Count(shown, window, below), window.Size());
}

}  // namespace

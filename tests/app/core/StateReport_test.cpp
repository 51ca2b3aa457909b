#include "app/core/SignInTestSupport.h"
#include "app/core/StateReport.h"
#include "platform/kit/Window.h"
#include "widgets/QXImageButton.h"

#include <memory>
#include <string>
#include <vector>

using namespace app_test;

namespace {

using platform::Rect;
using platform::Value;

class StateReportTest : public SignInTest {
protected:
    // The entries the report gives for the views of the window titled `title`.
    static std::vector<Value> viewsOf(const std::string& title) {
        const Value state = state_report::currentState();
        for (const Value& window : *state["windows"].array())
            if (window["title"].stringValue() == title)
                return *window["views"].array();
        return {};
    }
};

// A title is cut only where its ink is lost: a single glyph drawn whole inside a button whose
// room is narrower than the glyph's advance ("+" and the arrows of the call panel's rows)
// is not, a word that no longer fits is, whatever kind of button holds it.
TEST_F(StateReportTest, ATitleIsCutWhereItsInkIsLostNotWhereItsAdvanceIsWide) {
    launch();
    auto window = platform::make<platform::Window>(Rect(100, 100, 400, 60),
                                                   platform::TitledWindowMask);
    window->setTitle("Buttons");
    struct Case {
        const char* title;
        bool image; // an image button of the call row, else a plain one
        double width;
        bool cut;
    };
    const Case cases[] = {
        {"+", false, 24, false},         {"\u25be", false, 24, false},
        {"\u25be", true, 16, false},     {"IM", false, 32, false},
        {"Stop Video", true, 110, false}, {"Stop Video", true, 40, true},
        {"Transfer", false, 30, true},   {"W", false, 14, true},
    };
    double x = 4;
    for (const Case& c : cases) {
        std::shared_ptr<platform::Button> button;
        if (c.image)
            button = platform::make<QXImageButton>(Rect(x, 20, c.width, 24));
        else
            button = std::make_shared<platform::Button>(Rect(x, 20, c.width, 24));
        button->setTitle(c.title);
        window->contentView()->addSubview(button);
        x += c.width + 2;
    }
    window->orderFront(nullptr);
    settle();
    const std::vector<Value> views = viewsOf("Buttons");
    ASSERT_EQ(views.size(), std::size(cases));
    for (std::size_t i = 0; i < views.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(views[i]["text"].stringValue(), c.title);
        EXPECT_EQ(views[i]["cut"].boolValue(), c.cut)
            << c.title << " in " << c.width << (c.image ? " (image button)" : "");
    }
}

} // namespace

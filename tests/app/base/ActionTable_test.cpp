/*
 * Tests ActionTable through a small controller whose actions record what ran in `done`. Each row
 * of the table maps a selector name to a member function or a lambda, with an optional validation;
 * responds, perform and validate are checked against these rows and against names the table does
 * not hold.
 */
#include "app/base/ActionTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A controller with the three kinds of rows a table holds: a member without the sender, a
// member with it and a validation, and a lambda on a private member.
class Controller {
public:
    // A function-local static: the table is built on first use and shared by every test in the
    // file.
    static const ActionTable<Controller>& actions() {
        static const ActionTable<Controller> table{
            {"end:", &Controller::end},
            {"call:", &Controller::call, &Controller::canCall},
            {"block:", [](Controller& c, platform::Object*) { c.block(true); }},
            {"unblock:", [](Controller& c, platform::Object*) { c.block(false); },
             [](Controller& c, platform::MenuItem& item) { return c.blocked && !item.title().empty(); }},
        };
        return table;
    }

    std::vector<std::string> done;
    bool callable = false;
    bool blocked = false;
    platform::Object* lastSender = nullptr;

    void end() { done.push_back("end"); }
    void call(platform::Object* sender) {
        lastSender = sender;
        done.push_back("call");
    }
    bool canCall() const { return callable; }

private:
    void block(bool on) {
        blocked = on;
        done.push_back(on ? "block" : "unblock");
    }
};

TEST(ActionTable, RespondsToAndPerformsEveryRowAndNothingElse) {
    Controller controller;
    const auto& table = Controller::actions();
    for (const auto& row : table.rows())
        EXPECT_TRUE(table.responds(row.name)) << row.name;
    // Names must match exactly, including the trailing colon.
    EXPECT_FALSE(table.responds("end"));
    EXPECT_FALSE(table.responds("other:"));

    platform::MenuItem item("Call", "call:", "");
    EXPECT_TRUE(table.perform(controller, "end:", nullptr));
    EXPECT_TRUE(table.perform(controller, "call:", &item));
    EXPECT_TRUE(table.perform(controller, "block:", nullptr));
    EXPECT_FALSE(table.perform(controller, "other:", nullptr));
    EXPECT_EQ(controller.done, (std::vector<std::string>{"end", "call", "block"}));
    // The sender given to perform reaches call as its argument.
    EXPECT_EQ(controller.lastSender, &item);
}

TEST(ActionTable, ValidatesOnlyRowsThatHaveAValidation) {
    Controller controller;
    const auto& table = Controller::actions();
    platform::MenuItem call("Call", "call:", "");
    platform::MenuItem end("End", "end:", "");
    platform::MenuItem unblock("Unblock", "unblock:", "");
    platform::MenuItem other("Other", "other:", "");

    // validate gives the row's validation result, and nullopt when the row has no validation or no
    // row has the name; call starts false because callable is false.
    EXPECT_EQ(table.validate(controller, call), false);
    controller.callable = true;
    EXPECT_EQ(table.validate(controller, call), true);
    EXPECT_EQ(table.validate(controller, end), std::nullopt);
    EXPECT_EQ(table.validate(controller, other), std::nullopt);
    EXPECT_EQ(table.validate(controller, unblock), false);
    table.perform(controller, "block:", nullptr);
    // After block sets blocked, unblock validates true, since the title "Unblock" is not empty.
    EXPECT_EQ(table.validate(controller, unblock), true);
}

} // namespace

// Drags out of the program on a virtual X server of the test's own, under openbox and without
// a manager: a drag that leaves the program's windows is offered to the window under the
// pointer through the desktop's drag-and-drop protocol, and a small X client of the test's,
// which takes drops, receives the data. The pointer and button are the server's, through XTest.
// A drag follows the pointer in a loop of its own until the release, so the user's hand and the
// other program run on a thread of the test's, which watches for each state before going on.
#include "ManagedScreenTest.h"
#include "XClientErrors.h"
#include "XTestInput.h"
#include "platform/kit/DragSession.h"
#include "platform/kit/Pasteboard.h"
#include "platform/screen/X11DragSource.h"
#include "platform/screen/X11ErrorHandler.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <thread>
#include <string>
#include <vector>

// Xlib last: it defines macros (None, Bool, Status) that other headers must not see.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using platform::Color;
using platform::DragOperation;
using platform::DragSession;
using platform::Pasteboard;
using platform::Rect;

// A view that starts a drag of its pasteboard contents when the mouse is dragged in it, and
// allows copies outside the program.
class DragSourceView : public sdltest::PaintedView, public platform::DraggingSource {
public:
    DragSourceView(const Rect& frame, std::vector<std::pair<std::string, std::string>> contents)
        : PaintedView(frame, Color(0.3, 0.6, 0.3)), contents_(std::move(contents)) {}

    void mouseDown(const platform::Event& /*e*/) override { pressed = true; }
    void mouseDragged(const platform::Event& e) override {
        if (DragSession* session = DragSession::current()) {
            session->mouseDragged(e);
            return;
        }
        if (started)
            return;
        started = true;
        auto& pasteboard = Pasteboard::pasteboardWithName(platform::DragPboard);
        std::vector<std::string> types;
        for (const auto& [type, value] : contents_)
            types.push_back(type);
        pasteboard.declareTypes(types, nullptr);
        for (const auto& [type, value] : contents_)
            pasteboard.setStringForType(value, type);
        DragSession::beginDrag(*this, this, nullptr, {}, e, pasteboard);
    }
    void mouseUp(const platform::Event& e) override {
        if (DragSession* session = DragSession::current())
            session->mouseUp(e);
    }
    DragOperation draggingSourceOperationMaskForLocal(bool isLocal) override {
        return isLocal ? platform::DragOperationEvery : platform::DragOperationCopy;
    }
    void draggedImageMovedTo(platform::Image* /*image*/, platform::Point screenPoint) override {
        movedX = std::lround(screenPoint.x);
        movedY = std::lround(screenPoint.y);
    }
    void draggedImageEndedAt(platform::Image* /*image*/, platform::Point /*screenPoint*/,
                             DragOperation operation) override {
        ended = operation;
        ++endings;
    }

    // Written by the program, read by the user's thread.
    std::atomic<bool> pressed{false};
    std::atomic<bool> started{false};
    std::atomic<long> movedX{-1};
    std::atomic<long> movedY{-1};
    std::atomic<int> endings{0};
    std::atomic<DragOperation> ended{platform::DragOperationNone};

private:
    std::vector<std::pair<std::string, std::string>> contents_;
};

// Another program's window that takes drops (XDND version 5): it answers each position as
// told, and after a drop fetches every type it wants in turn, then says it finished.
class DropTarget {
public:
    DropTarget(const std::string& display, int x, int y, int width, int height)
        : display_(XOpenDisplay(display.c_str())) {
        // The program's drag window may go while an answer to it is on its way.
        sdltest::surviveGoneWindows(display_);
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, width, height,
                                      0, 0, 0xffffff);
        const long version = 5;
        XChangeProperty(display_, window_, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
        XSizeHints hints{};
        hints.flags = USPosition | PPosition;
        hints.x = x;
        hints.y = y;
        XSetWMNormalHints(display_, window_, &hints);
        XMapRaised(display_, window_);
        XSync(display_, False);
    }
    ~DropTarget() {
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    bool viewable() { return viewable(window_); }
    // Another client's window is mapped with its top left at the root's (x, y), as the server
    // (or the manager placing it) has it now.
    bool shows(unsigned long window, int x, int y) {
        int rootX = 0, rootY = 0;
        ::Window child = 0;
        XSync(display_, False);
        return viewable(window) &&
               XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &rootX,
                                     &rootY, &child) &&
               rootX == x && rootY == y;
    }
    bool viewable(unsigned long window) {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display_, window, &attributes) &&
               attributes.map_state == IsViewable;
    }
    // Handles what the server holds for it by now.
    void sync() {
        XSync(display_, False);
        pump();
    }
    // Handles what has come; call while waiting.
    void pump() {
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == ClientMessage)
                message(event.xclient);
            else if (event.type == SelectionNotify)
                received(event.xselection);
        }
    }

    bool accept = true;
    // Whether a drop is answered with its finish once the data has come.
    bool finishes = true;
    std::vector<std::string> wanted;
    int enters = 0;
    int positions = 0;
    int leaves = 0;
    int drops = 0;
    bool finished = false;
    std::vector<std::string> offered;
    std::pair<int, int> lastPosition;
    std::map<std::string, std::string> data;

private:
    unsigned long atom(const char* name) { return XInternAtom(display_, name, False); }
    std::string name(unsigned long atom) {
        char* text = XGetAtomName(display_, atom);
        std::string result = text ? text : "";
        if (text)
            XFree(text);
        return result;
    }
    void reply(const char* type, long l1, long l2) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = source_;
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(window_);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[type == std::string("XdndStatus") ? 4 : 2] = l2;
        XSendEvent(display_, source_, False, NoEventMask, &event);
        XFlush(display_);
    }
    void message(const XClientMessageEvent& message) {
        const long* l = message.data.l;
        if (message.message_type == atom("XdndEnter")) {
            ++enters;
            source_ = static_cast<::Window>(l[0]);
            offered.clear();
            if (l[1] & 1) {
                Atom type = 0;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* list = nullptr;
                XGetWindowProperty(display_, source_, atom("XdndTypeList"), 0, 64, False, XA_ATOM,
                                   &type, &format, &count, &after, &list);
                for (unsigned long i = 0; list && i < count; ++i)
                    offered.push_back(name(reinterpret_cast<Atom*>(list)[i]));
                if (list)
                    XFree(list);
            } else {
                for (int i = 2; i < 5; ++i)
                    if (l[i])
                        offered.push_back(name(static_cast<unsigned long>(l[i])));
            }
        } else if (message.message_type == atom("XdndPosition")) {
            ++positions;
            lastPosition = {static_cast<int>(l[2] >> 16), static_cast<int>(l[2] & 0xffff)};
            reply("XdndStatus", accept ? 1 : 0,
                  accept ? static_cast<long>(atom("XdndActionCopy")) : 0);
        } else if (message.message_type == atom("XdndLeave")) {
            ++leaves;
        } else if (message.message_type == atom("XdndDrop")) {
            ++drops;
            dropTime_ = static_cast<unsigned long>(l[2]);
            pending_ = wanted;
            fetchNext();
        }
    }
    void fetchNext() {
        if (pending_.empty()) {
            if (!finishes)
                return;
            reply("XdndFinished", 1, static_cast<long>(atom("XdndActionCopy")));
            finished = true;
            return;
        }
        XConvertSelection(display_, atom("XdndSelection"), atom(pending_.front().c_str()),
                          atom("DROPPED"), window_, dropTime_);
        XFlush(display_);
    }
    void received(const XSelectionEvent& event) {
        std::string type = name(event.target);
        if (event.property) {
            Atom actual = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* bytes = nullptr;
            XGetWindowProperty(display_, window_, event.property, 0, 1 << 20, True,
                               AnyPropertyType, &actual, &format, &count, &after, &bytes);
            data[type] = bytes ? std::string(reinterpret_cast<char*>(bytes), count) : "";
            if (bytes)
                XFree(bytes);
        } else {
            data[type] = "(refused)";
        }
        if (!pending_.empty())
            pending_.erase(pending_.begin());
        fetchNext();
    }

    Display* display_;
    ::Window window_ = 0;
    ::Window source_ = 0;
    unsigned long dropTime_ = 0;
    std::vector<std::string> pending_;
};

class SdlDragOut : public sdltest::ManagedScreenTest {
protected:
    void SetUp() override {
        ManagedScreenTest::SetUp();
        if (!ready())
            return;
        Display* query = XOpenDisplay(server->display().c_str());
        ASSERT_NE(query, nullptr);
        rootHeight = DisplayHeight(query, DefaultScreen(query));
        XCloseDisplay(query);
    }
    void TearDown() override {
        DragSession::cancelCurrent();
        target.reset();
        window.reset();
        ManagedScreenTest::TearDown();
        Pasteboard::resetAll();
    }

    // The program's window at the root's (100, 100), 200 x 200, whose view drags `contents`;
    // the other program's window at (500, 100).
    void open(std::vector<std::pair<std::string, std::string>> contents) {
        // Kit frames count from the screen's bottom.
        const Rect frame(100, rootHeight - 300, 200, 200);
        window = platform::make<sdltest::KeyableWindow>(frame, platform::BorderlessWindowMask);
        auto view = std::make_shared<DragSourceView>(Rect({}, frame.size), std::move(contents));
        source = view.get();
        window->setContentView(view);
        window->makeKeyAndOrderFront(nullptr);
        target = std::make_unique<DropTarget>(server->display(), 500, 100, 200, 200);
        // Both windows shown where they were asked, as the server has them: a press sent
        // before the manager has mapped and placed the program's window would miss it.
        ASSERT_TRUE(sdltest::runUntil(
            [&] {
                return backend->presentCount(*window) > 0 && target->viewable() &&
                       target->shows(backend->x11WindowId(*window), 100, 100);
            },
            60.0));
    }
    // The user's side, on a thread of its own while the program runs its loop: `script` gets
    // the user's hand and answers whether every step happened; the other program handles its
    // messages while the script waits.
    void asTheUser(const std::function<void(sdltest::XTestInput&)>& script) {
        std::atomic<bool> done{false};
        std::thread user([&] {
            sdltest::XTestInput hand;
            std::string noInput;
            if (hand.open(server->display(), noInput))
                script(hand);
            else
                failure = noInput;
            done = true;
        });
        const bool finished = sdltest::runUntil([&] { return done.load(); }, 300.0);
        if (!finished)
            DragSession::cancelCurrent();
        user.join();
        ASSERT_TRUE(finished);
    }
    // On the user's thread: waits (a minute at most) until `state` holds, the other program
    // handling what reaches it meanwhile; notes `what` as the failure otherwise.
    bool until(const std::function<bool()>& state, const std::string& what) {
        if (!failure.empty())
            return false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            target->pump();
            if (state())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        failure = "never: " + what;
        return false;
    }
    // The drag has followed the pointer to the root pixel.
    bool followedTo(int x, int y) const {
        return source->movedX == x && source->movedY == rootHeight - y;
    }
    // Presses the button in the program's window and drags until the program follows the drag.
    void startDrag(sdltest::XTestInput& hand) {
        hand.press(200, 200);
        until([&] { return source->pressed.load(); }, "the press in the program's window");
        hand.move(230, 200);
        until([&] { return source->started && followedTo(230, 200); }, "the drag starting");
    }
    // Moves the pointer and waits until the program has followed it there.
    void moveTo(sdltest::XTestInput& hand, int x, int y) {
        hand.move(x, y);
        until([&] { return followedTo(x, y); },
              "the drag following the pointer to " + std::to_string(x) + "," + std::to_string(y));
    }

    int rootHeight = 0;
    std::shared_ptr<platform::Window> window;
    DragSourceView* source = nullptr;
    std::unique_ptr<DropTarget> target;
    std::string failure;
};

const std::string kCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Berg\r\nEND:VCARD\r\n";
const std::string kText = "Anna Berg <sip:anna@sip.lumiq.example>";

// The types the drag holds in the desktop's names reach the program it is dropped on: a card as
// it is, plain text under the names text programs ask for, file names as file URIs with spaces
// and other bytes escaped; the program's own types stay inside, and a type not offered is
// refused.
TEST_P(SdlDragOut, WhatTheDragHoldsReachesTheProgramItIsDroppedOn) {
    open({{"com.lumiq.contact-rows", ""},
          {"text/vcard", kCard},
          {"text/plain;charset=utf-8", kText},
          {std::string(platform::FilenamesPboardType),
           "/tmp/a b/notes \xC3\xBC.txt\n/tmp/x#1.txt"}});
    target->wanted = {"text/vcard", "UTF8_STRING", "text/uri-list", "image/png"};
    int entersInside = -1;
    asTheUser([&](sdltest::XTestInput& hand) {
        startDrag(hand);
        entersInside = target->enters;
        // Over the bare screen first, where nothing takes drops.
        moveTo(hand, 400, 500);
        moveTo(hand, 600, 200);
        until([&] { return target->lastPosition == std::make_pair(600, 200); },
              "the other program hearing the drag at 600,200");
        moveTo(hand, 610, 220);
        until([&] { return target->lastPosition == std::make_pair(610, 220); },
              "the other program hearing the drag at 610,220");
        hand.release();
        until([&] { return target->finished && source->endings == 1; },
              "the drop taken and finished");
    });
    ASSERT_EQ(failure, "");
    EXPECT_EQ(entersInside, 0) << "nothing is offered while the pointer is over the program";
    EXPECT_EQ(target->enters, 1);
    EXPECT_EQ(target->offered,
              (std::vector<std::string>{"text/vcard", "text/plain;charset=utf-8", "UTF8_STRING",
                                        "text/plain", "text/uri-list"}));
    EXPECT_EQ(target->drops, 1);
    EXPECT_EQ(target->leaves, 0);
    EXPECT_EQ(source->ended, platform::DragOperationCopy);
    EXPECT_EQ(target->data["text/vcard"], kCard);
    EXPECT_EQ(target->data["UTF8_STRING"], kText);
    EXPECT_EQ(target->data["text/uri-list"],
              "file:///tmp/a%20b/notes%20%C3%BC.txt\r\nfile:///tmp/x%231.txt\r\n");
    EXPECT_EQ(target->data["image/png"], "(refused)");
}

// A program that refuses the drag gets no drop, only the drag leaving; a drag that comes back
// over the program's windows leaves the other program and drops inside.
TEST_P(SdlDragOut, NoDropWhereTheDragIsRefusedOrBroughtBack) {
    open({{"text/vcard", kCard}});
    target->accept = false;
    asTheUser([&](sdltest::XTestInput& hand) {
        startDrag(hand);
        moveTo(hand, 600, 200);
        until([&] { return target->positions > 0; }, "the other program hearing the drag");
        hand.release();
        until([&] { return source->endings == 1 && target->leaves == 1; },
              "the refused drag ending and leaving");
    });
    ASSERT_EQ(failure, "");
    EXPECT_EQ(target->drops, 0);
    EXPECT_EQ(source->ended, platform::DragOperationNone);

    // Accepted, but brought back inside before the release.
    target->accept = true;
    source->started = false;
    source->pressed = false;
    asTheUser([&](sdltest::XTestInput& hand) {
        startDrag(hand);
        moveTo(hand, 600, 200);
        until([&] { return target->enters == 2 && target->positions > 1; },
              "the other program hearing the second drag");
        moveTo(hand, 250, 250);
        until([&] { return target->leaves == 2; }, "the drag leaving the other program");
        hand.release();
        until([&] { return source->endings == 2; }, "the second drag ending inside");
    });
    ASSERT_EQ(failure, "");
    EXPECT_EQ(target->drops, 0);
    EXPECT_EQ(target->enters, 2);
}

// A drag of nothing another program could take is never offered to one.
TEST_P(SdlDragOut, ADragOfTheProgramsOwnTypesAloneStaysInside) {
    open({{"com.lumiq.contact-rows", ""}});
    asTheUser([&](sdltest::XTestInput& hand) {
        startDrag(hand);
        moveTo(hand, 600, 200);
        hand.release();
        until([&] { return source->endings == 1; }, "the drag ending");
        // Whatever the program sent before the drag ended has reached the other program.
        target->sync();
    });
    ASSERT_EQ(failure, "");
    EXPECT_EQ(target->enters, 0);
    EXPECT_EQ(source->ended, platform::DragOperationNone);
}

// The other program closes its window after a drop, before it says the drop is finished; the
// program's screen then goes (as at quit) and the program lives on: nothing it sends names the
// window that went, and an error about a gone window cannot end it while its screen closes.
TEST_P(SdlDragOut, AnOtherProgramThatClosesBeforeFinishingADropDoesNotEndTheProgram) {
    open({{"text/vcard", kCard}});
    target->wanted = {"text/vcard"};
    target->finishes = false;
    asTheUser([&](sdltest::XTestInput& hand) {
        startDrag(hand);
        moveTo(hand, 600, 200);
        until([&] { return target->positions > 0; }, "the other program hearing the drag");
        hand.release();
        until([&] { return target->data.count("text/vcard") && source->endings == 1; },
              "the drop taken, unfinished");
    });
    ASSERT_EQ(failure, "");
    EXPECT_EQ(source->ended, platform::DragOperationCopy);
    target.reset();
    window.reset();
    const auto errorsBefore = platform::X11ErrorHandler::ignoredErrorCount();
    platform::setScreenBackend(nullptr);
    backend = nullptr;
    EXPECT_EQ(platform::X11ErrorHandler::ignoredErrorCount(), errorsBefore)
        << "no message to the window that went";
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutWindowManager, SdlDragOut, ::testing::Values(false, true),
                         sdltest::managerName);

} // namespace

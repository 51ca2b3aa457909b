#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct _XDisplay;
union _XEvent;

namespace platform::x11 {

// The program as the source of a drag over other programs' windows, after the desktop's
// drag-and-drop protocol (XDND, versions 3 to 5): the window under the pointer that says it
// takes drops (XdndAware, through its XdndProxy where it names one) hears the drag enter, move,
// leave and drop, answers with its status, and fetches the data it wants through the selection
// XdndSelection, which this source owns with a window of its own (never mapped). What is
// offered is fixed when the drag begins: one MIME type (or X target name) and its bytes each.
//
// Every call is on the thread that reads the connection's events; X events for the source's
// window go to handleEvent. Nothing here flushes but the calls that send.
class DragSource {
public:
    using Offer = std::pair<std::string, std::string>;
    // `isOurs` answers whether an X window is one of the program's own (never a target).
    DragSource(_XDisplay* display, std::function<bool(unsigned long)> isOurs);
    ~DragSource();
    DragSource(const DragSource&) = delete;
    DragSource& operator=(const DragSource&) = delete;

    // A new drag with these offers (in the order a target should prefer them); a drag still
    // under way leaves its target first. False when there is nothing to offer.
    bool begin(std::vector<Offer> offers, unsigned long time);
    // The pointer at a point of the root window: the target under it (if any) hears of it.
    void moveTo(int rootX, int rootY, unsigned long time);
    // The pointer went back over the program's own windows, or the drag was cancelled.
    void leave();
    // Released: the target drops when it accepted; a status still on its way is awaited first
    // (a second at most). Answers whether the drop was sent.
    bool drop(unsigned long time);

    // An X event; answers whether it was the source's (a status, a finish, a request for the
    // data), which is then handled.
    bool handleEvent(const _XEvent& event);

    // The target under the pointer, 0 when none; whether it accepts the drag so far.
    unsigned long target() const { return target_; }
    bool accepted() const { return accepted_; }
    // A drop was sent and the target has not finished yet.
    bool awaitingFinish() const { return dropped_; }
    // The drag is over: nothing more is expected from any target.
    bool idle() const { return !target_ && !dropped_; }
    unsigned long window() const { return window_; }
    // How many times a target asked for the data, and how many of those were refused (a type
    // not offered, data too large for one request).
    int requestsServed() const { return served_; }
    int requestsRefused() const { return refused_; }
    // The last finish heard: whether the target took the data.
    bool lastDropSucceeded() const { return succeeded_; }

private:
    unsigned long atom(const char* name) const;
    // The XdndAware window at the point and the version it speaks, through the tree below the
    // root; {0, 0} when none (or one of ours).
    std::pair<unsigned long, int> findTarget(int rootX, int rootY) const;
    unsigned long proxyOf(unsigned long window) const;
    void send(unsigned long messageType, const long (&data)[5]) const;
    void sendEnter();
    void sendPosition();
    void sendLeave();
    void sendDrop();
    void answerRequest(const _XEvent& event);
    // Reads the target's answers alone until its status for the last position has come.
    void awaitStatus(double seconds);

    _XDisplay* display_;
    std::function<bool(unsigned long)> isOurs_;
    unsigned long window_ = 0;
    std::vector<std::pair<unsigned long, std::string>> offers_;
    unsigned long target_ = 0;
    // Where the messages for the target go (itself, or its proxy).
    unsigned long messagesTo_ = 0;
    int version_ = 0;
    bool accepted_ = false;
    bool waitingForStatus_ = false;
    bool positionPending_ = false;
    bool dropped_ = false;
    bool succeeded_ = false;
    int rootX_ = 0;
    int rootY_ = 0;
    unsigned long time_ = 0;
    int served_ = 0;
    int refused_ = 0;
};

// The text/uri-list of file paths: "file://" URIs with every byte outside the unreserved set
// and "/" percent-escaped, CRLF after each.
std::string uriListOfPaths(const std::vector<std::string>& paths);

} // namespace platform::x11

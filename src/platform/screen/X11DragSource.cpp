#include "platform/screen/X11DragSource.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <poll.h>

namespace platform::x11 {

namespace {

// The newest version of the protocol spoken here, and the oldest a target may speak.
constexpr int kVersion = 5;
constexpr int kOldestVersion = 3;

// Reads a one-value property of 32-bit format (a window or an atom), 0 when absent.
unsigned long readLong(Display* display, ::Window window, Atom property, Atom type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType, &format,
                           &count, &after, &data) == Success &&
        data && actualType == type && format == 32 && count == 1)
        value = reinterpret_cast<unsigned long*>(data)[0];
    if (data)
        XFree(data);
    return value;
}

} // namespace

DragSource::DragSource(Display* display, std::function<bool(unsigned long)> isOurs)
    : display_(display), isOurs_(std::move(isOurs)) {
    // An input-only window that is never mapped: it owns the selection and hears the target.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0,
                            InputOnly, CopyFromParent, CWOverrideRedirect, &attributes);
}

DragSource::~DragSource() {
    // A drop waiting for its finish is over for the target: no leave follows it.
    if (target_ && !dropped_)
        sendLeave();
    if (window_)
        XDestroyWindow(display_, window_);
    XFlush(display_);
}

unsigned long DragSource::atom(const char* name) const {
    return XInternAtom(display_, name, False);
}

bool DragSource::begin(std::vector<Offer> offers, unsigned long time) {
    if (target_)
        sendLeave();
    target_ = messagesTo_ = 0;
    version_ = 0;
    accepted_ = waitingForStatus_ = positionPending_ = dropped_ = false;
    offers_.clear();
    for (auto& [type, bytes] : offers) {
        const unsigned long name = atom(type.c_str());
        if (std::none_of(offers_.begin(), offers_.end(),
                         [name](const auto& offer) { return offer.first == name; }))
            offers_.emplace_back(name, std::move(bytes));
    }
    if (offers_.empty() || !window_)
        return false;
    time_ = time;
    std::vector<Atom> types;
    for (const auto& offer : offers_)
        types.push_back(offer.first);
    XChangeProperty(display_, window_, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(types.data()),
                    static_cast<int>(types.size()));
    // The server's own time: one kept from earlier input could be older than another
    // owner's, and the request would be ignored.
    XSetSelectionOwner(display_, atom("XdndSelection"), window_, CurrentTime);
    return true;
}

unsigned long DragSource::proxyOf(unsigned long window) const {
    // A proxy counts only when it names itself as its proxy too.
    const Atom proxy = atom("XdndProxy");
    const unsigned long named = readLong(display_, window, proxy, XA_WINDOW);
    if (named && readLong(display_, named, proxy, XA_WINDOW) == named)
        return named;
    return window;
}

std::pair<unsigned long, int> DragSource::findTarget(int rootX, int rootY) const {
    const ::Window root = DefaultRootWindow(display_);
    const Atom aware = atom("XdndAware");
    ::Window current = root;
    // Down from the root through the windows under the point (a manager's frame, then the
    // client window inside it) to the first that takes drops.
    for (int depth = 0; depth < 32; ++depth) {
        int x = 0;
        int y = 0;
        ::Window child = 0;
        if (!XTranslateCoordinates(display_, root, current, rootX, rootY, &x, &y, &child) ||
            !child)
            return {0, 0};
        current = child;
        if (current == window_ || isOurs_(current))
            return {0, 0};
        const unsigned long version = readLong(display_, proxyOf(current), aware, XA_ATOM);
        if (version >= static_cast<unsigned long>(kOldestVersion))
            return {current, static_cast<int>(std::min<unsigned long>(version, kVersion))};
    }
    return {0, 0};
}

void DragSource::send(unsigned long messageType, const long (&data)[5]) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display_;
    event.xclient.window = target_;
    event.xclient.message_type = messageType;
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        event.xclient.data.l[i] = data[i];
    XSendEvent(display_, messagesTo_, False, NoEventMask, &event);
}

void DragSource::sendEnter() {
    long data[5] = {static_cast<long>(window_),
                    (static_cast<long>(version_) << 24) | (offers_.size() > 3 ? 1 : 0), 0, 0, 0};
    for (std::size_t i = 0; i < offers_.size() && i < 3; ++i)
        data[2 + i] = static_cast<long>(offers_[i].first);
    send(atom("XdndEnter"), data);
}

void DragSource::sendPosition() {
    const long data[5] = {static_cast<long>(window_), 0,
                          (static_cast<long>(rootX_ & 0xffff) << 16) | (rootY_ & 0xffff),
                          static_cast<long>(time_), static_cast<long>(atom("XdndActionCopy"))};
    send(atom("XdndPosition"), data);
    waitingForStatus_ = true;
    positionPending_ = false;
}

void DragSource::sendLeave() {
    const long data[5] = {static_cast<long>(window_), 0, 0, 0, 0};
    send(atom("XdndLeave"), data);
    XFlush(display_);
    target_ = messagesTo_ = 0;
    accepted_ = waitingForStatus_ = positionPending_ = false;
}

void DragSource::sendDrop() {
    const long data[5] = {static_cast<long>(window_), 0, static_cast<long>(time_), 0, 0};
    send(atom("XdndDrop"), data);
    XFlush(display_);
    dropped_ = true;
}

void DragSource::moveTo(int rootX, int rootY, unsigned long time) {
    if (offers_.empty() || dropped_)
        return;
    rootX_ = rootX;
    rootY_ = rootY;
    if (time)
        time_ = time;
    const auto [window, version] = findTarget(rootX, rootY);
    if (window != target_) {
        if (target_)
            sendLeave();
        if (!window) {
            XFlush(display_);
            return;
        }
        target_ = window;
        messagesTo_ = proxyOf(window);
        version_ = version;
        accepted_ = false;
        sendEnter();
    }
    if (!target_)
        return;
    // One position at a time: the next goes when the target has answered this one.
    if (waitingForStatus_)
        positionPending_ = true;
    else
        sendPosition();
    XFlush(display_);
}

void DragSource::leave() {
    if (target_ && !dropped_)
        sendLeave();
}

bool DragSource::drop(unsigned long time) {
    if (!target_ || dropped_)
        return false;
    if (time)
        time_ = time;
    // The target's answer to the last position decides, and the program's drag ends now: it
    // is awaited here, a second at most (a target that says nothing by then takes nothing).
    positionPending_ = false;
    if (waitingForStatus_)
        awaitStatus(1.0);
    if (waitingForStatus_ || !accepted_) {
        sendLeave();
        return false;
    }
    sendDrop();
    return true;
}

void DragSource::awaitStatus(double seconds) {
    XFlush(display_);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (waitingForStatus_ && target_) {
        // Only the source window's messages are taken out of the queue; the rest stay for
        // whoever reads the connection.
        XEvent event;
        if (XCheckTypedWindowEvent(display_, window_, ClientMessage, &event)) {
            handleEvent(event);
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 10)));
    }
}

bool DragSource::handleEvent(const XEvent& event) {
    if (event.type == SelectionRequest && event.xselectionrequest.owner == window_) {
        answerRequest(event);
        return true;
    }
    if (event.type == SelectionClear && event.xselectionclear.window == window_)
        return true;
    if (event.type != ClientMessage || event.xclient.window != window_ ||
        event.xclient.format != 32)
        return false;
    const long* data = event.xclient.data.l;
    const unsigned long from = static_cast<unsigned long>(data[0]);
    if (event.xclient.message_type == atom("XdndStatus")) {
        if (from != target_ || dropped_)
            return true;
        waitingForStatus_ = false;
        accepted_ = (data[1] & 1) != 0;
        if (positionPending_) {
            sendPosition();
            XFlush(display_);
        }
        return true;
    }
    if (event.xclient.message_type == atom("XdndFinished")) {
        if (!dropped_ || from != target_)
            return true;
        // Before version 5 a finish says nothing of success: the drop was taken.
        succeeded_ = version_ < 5 || (data[1] & 1) != 0;
        dropped_ = false;
        target_ = messagesTo_ = 0;
        accepted_ = false;
        return true;
    }
    return false;
}

void DragSource::answerRequest(const XEvent& event) {
    const XSelectionRequestEvent& request = event.xselectionrequest;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display_;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // Obsolete clients name no property: the target's name is the property then.
    const Atom property = request.property ? request.property : request.target;
    reply.xselection.property = 0;
    ++served_;
    if (request.selection == atom("XdndSelection")) {
        if (request.target == atom("TARGETS")) {
            std::vector<Atom> targets{atom("TARGETS")};
            for (const auto& offer : offers_)
                targets.push_back(offer.first);
            XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(targets.data()),
                            static_cast<int>(targets.size()));
            reply.xselection.property = property;
        } else {
            const auto found = std::find_if(offers_.begin(), offers_.end(), [&](const auto& offer) {
                return offer.first == request.target;
            });
            // Data that does not fit one request is refused (no incremental transfer): a
            // larger request would end the connection.
            long limit = XExtendedMaxRequestSize(display_);
            if (limit == 0)
                limit = XMaxRequestSize(display_);
            const std::size_t room = static_cast<std::size_t>(limit) * 4 - 1024;
            if (found != offers_.end() && found->second.size() <= room) {
                XChangeProperty(display_, request.requestor, property, request.target, 8,
                                PropModeReplace,
                                reinterpret_cast<const unsigned char*>(found->second.data()),
                                static_cast<int>(found->second.size()));
                reply.xselection.property = property;
            }
        }
    }
    if (!reply.xselection.property)
        ++refused_;
    XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
    XFlush(display_);
}

std::string uriListOfPaths(const std::vector<std::string>& paths) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string list;
    for (const std::string& path : paths) {
        if (path.empty())
            continue;
        list += "file://";
        for (const unsigned char c : path) {
            const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                               (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                               c == '~' || c == '/';
            if (plain) {
                list += static_cast<char>(c);
            } else {
                list += '%';
                list += hex[c >> 4];
                list += hex[c & 0xf];
            }
        }
        list += "\r\n";
    }
    return list;
}

} // namespace platform::x11

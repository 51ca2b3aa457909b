/*
 * Draws and tracks one row of a contact list as a table cell, in three layouts: condensed,
 * extended, and a default between them. setContact takes the row's contact and asks the delegate
 * for the state of the four row buttons and for the contact's links. geometryForFrame derives
 * every rectangle from the cell frame, and drawing, hit testing, mouse tracking and cursor
 * rectangles all use it, so they agree on where things are. trackMouse runs its own event loop for
 * a press on a button or link. After a hold it opens a button's menu, and it reports clicks to the
 * delegate.
 */
#include "app/contacts/ContactCell.h"

#include "app/base/ContactWithGroup.h"
#include "app/contacts/ContactOperations.h"
#include "engine/OVContactManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Cursor.h"
#include "platform/kit/Event.h"
#include "platform/kit/TableView.h"
#include "platform/kit/View.h"
#include "platform/kit/WindowServer.h"
#include "support/ImageExtensions.h"
#include "support/Localization.h"
#include "support/PresenceMessageTranslator.h"
#include "support/TextExtensions.h"
#include "support/ValueTransformers.h"

#include <algorithm>

using platform::Point;
using platform::Rect;

namespace {

// The presence status as the int that presenceStatus() returns, for the geometry's comparison.
constexpr int kStatusNone = static_cast<int>(OVPresenceStatus::statusNone);

platform::TextAttributes rowText(double size, platform::Color color,
                                 std::string_view font = "Lucida Grande") {
    platform::TextAttributes attributes;
    attributes.font = platform::Font::fontWithName(font, size);
    attributes.foregroundColor = color;
    return attributes;
}

const platform::Color kBlack(0, 0, 0, 1);
const platform::Color kWhite(1, 1, 1, 1);
const platform::Color kDarkGrey(0.33, 0.33, 0.33, 1);
const platform::Color kGrey(0.5, 0.5, 0.5, 1);
const platform::Color kLinkColour(0.2, 0.2, 1.0, 1.0);

// The address line's label source for the field-type-pair transformer.
class AddressTypePair : public FieldTypePair {
public:
    AddressTypePair(std::string type, int communication)
        : _type(std::move(type)), _communication(communication) {}
    std::string addressType() const override { return _type; }
    int communicationType() const override { return _communication; }

private:
    std::string _type;
    int _communication;
};

// True for a text of spaces only, and for an empty one; any other character, tabs included, counts
// as text.
bool isBlank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

std::shared_ptr<platform::Image> namedImage(std::string_view name) {
    return platform::Image::imageNamed(name);
}

// The icon of an address line.
std::string linkIconName(const CellLink& link) {
    // The SMS and IM bits win over any address type. A voice/video address uses its type as the
    // icon name when it is one of the five listed, else "other".
    if (link.communicationType & (OVField::fieldTypeSMS | OVField::fieldTypeIM)) {
        return "chat";
    }
    const std::string& type = link.addressType;
    if (link.communicationType & OVField::fieldTypeVoiceVideo) {
        for (auto name : {"softphone", "home", "work", "mobile", "fax"}) {
            if (type == name) {
                return name;
            }
        }
        return "other";
    }
    if (type == OVField::fieldEmailAddr) {
        return "email";
    }
    if (type == OVField::fieldWebAddress) {
        return "web";
    }
    // Fax and pager numbers use an icon named after the field type itself.
    if (type == OVField::fieldFaxNum || type == OVField::fieldPagerNum) {
        return type;
    }
    return "other";
}

} // namespace

ContactCell::ContactCell() {
    // The order matters: button i is placed 20 points further left per index, so the more button
    // is rightmost and the SMS button leftmost.
    _buttons = {CellButton(CellButton::buttonTypeMoreMenu, namedImage("CCmore")),
                CellButton(CellButton::buttonTypeCall, namedImage("CCcall")),
                CellButton(CellButton::buttonTypeChat, namedImage("CCchat")),
                CellButton(CellButton::buttonTypeSMS, namedImage("CCSMS"))};
}

std::shared_ptr<platform::Cell> ContactCell::copy() const {
    return std::make_shared<ContactCell>(*this);
}

// A ContactWithGroup row keeps the row itself for the separator query. A bare entity keeps no row,
// and anything else empties the cell.
void ContactCell::setContact(const std::shared_ptr<platform::Object>& item) {
    if (auto row = std::dynamic_pointer_cast<ContactWithGroup>(item)) {
        _rowItem = row;
        _contact = row->contact();
    } else if (auto entity = std::dynamic_pointer_cast<OVEntity>(item)) {
        _rowItem.reset();
        _contact = std::move(entity);
    } else {
        _rowItem.reset();
        _contact.reset();
    }
    // State is reset before the delegate is asked. Without a contact or a delegate, every button
    // is unavailable, shown and without a menu, and there are no links.
    _links.clear();
    for (auto& button : _buttons) {
        button.available = false;
        button.hidden = false;
        button.hasMenu = false;
    }
    if (!_contact || !_delegate) {
        return;
    }
    for (auto& button : _buttons) {
        button.available = _delegate->buttonAvailable(button.type, *_contact);
        button.hidden = _delegate->buttonHidden(button.type, *_contact);
        button.hasMenu = _delegate->buttonHasMenu(button.type, *_contact);
    }
    _links = _delegate->linksForContact(*_contact);
}

platform::Size ContactCell::minSizeForType(int type) {
    // The width is 10000 for every type; the heights are 20 condensed, 50 extended and 35
    // otherwise.
    return {10000, type == condensedType ? 20.0 : (type == extendedType ? 50.0 : 35.0)};
}

platform::Size ContactCell::minSize() const {
    platform::Size size = minSizeForType(_type);
    if (_type == extendedType) {
        // Every link adds 20, blank ones included, so an extended row with three links asks for
        // 110.
        size.height += 20.0 * static_cast<double>(_links.size());
    }
    return size;
}

std::string ContactCell::presenceText() const {
    if (!_contact) {
        return {};
    }
    const auto presence = _contact->defaultPresence();
    // No presence, or a status of none, shows no text even when a message is set.
    if (!presence || presence->status() == OVPresenceStatus::statusNone) {
        return {};
    }
    // A pending subscription replaces the presence message with the waiting text.
    const std::string text = presence->subscriptionPending()
                                 ? QXLS("msg.contact.subscritpion.pending", "Waiting for response")
                                 : presence->message();
    if (text.empty()) {
        return {};
    }
    // The operations in use have the words (the address book's: "Available" reads "Connected").
    return ContactOperations::inUse().translatePresenceMessage(text);
}

std::string ContactCell::blockingText() const {
    if (!_contact) {
        return {};
    }
    const auto state = _contact->getFieldByName(OVField::fieldBlockState);
    if (!state) {
        return {};
    }
    // Only these two field values give a text; any other block state shows nothing.
    if (state->valueStr() == "blocked") {
        return QXLS("msg.contact.blocked", "Blocked");
    }
    if (state->valueStr() == "partiallyBlocked") {
        return QXLS("msg.contact.partiallyBlocked", "Partially Blocked");
    }
    return {};
}

std::string ContactCell::rightText() const {
    std::string text = blockingText();
    // The organization shows only when there is no blocking text.
    if (text.empty() && _contact) {
        if (auto organization = _contact->getFieldByName(OVField::fieldOrganization)) {
            text = organization->valueStr();
        }
    }
    return text;
}

std::string ContactCell::nameText() const {
    if (!_contact) {
        return {};
    }
    std::string name = _contact->displayName();
    // Only the condensed layout puts presence and blocking into the name line, as in "Ann - Away
    // (Blocked)"; the other layouts draw them separately.
    if (_type == condensedType) {
        if (const std::string presence = presenceText(); !presence.empty()) {
            name += " - " + presence;
        }
        if (const std::string blocked = blockingText(); !blocked.empty()) {
            name += " (" + blocked + ")";
        }
    }
    return name;
}

std::string ContactCell::linkText(const CellLink& link) {
    // SMS is checked before IM, and neither bit means a call, for the label's wording.
    const int communication = (link.communicationType & OVField::fieldTypeSMS)
                                  ? static_cast<int>(OVCommunicationType::commTypeSMS)
                              : (link.communicationType & OVField::fieldTypeIM)
                                  ? static_cast<int>(OVCommunicationType::commTypeIM)
                                  : static_cast<int>(OVCommunicationType::commTypeCall);
    const platform::Value label = FieldTypePairStringTransformer().transformedValue(
        platform::Value(std::make_shared<AddressTypePair>(link.addressType, communication)));
    // When the transformer gives no string, the raw address type is used as the label, followed by
    // ": " and the address.
    const std::string text = label.isString() ? label.stringValue() : link.addressType;
    return text + ": " + link.displayAddress;
}

ContactCell::Geometry ContactCell::geometryForFrame(const Rect& frame) const {
    Geometry g;
    const double x = frame.minX(), y = frame.minY(), w = frame.width(), h = frame.height();
    const bool hasPresence = _contact && _contact->presenceStatus() != kStatusNone;
    // With presence, the name moves 18 to the right to clear the status icon's slot.
    const double shift = hasPresence ? 18 : 0;
    switch (_type) {
    case condensedType:
        // The condensed layout gets no avatar or presence point, and its empty avatar rect makes
        // drawAvatar skip it.
        g.statusIcon = {x, y + 3, 16, 16};
        g.name = {x + shift, y + 3};
        break;
    case extendedType: {
        g.avatar = {x - 2, y + 4, 40, 40};
        g.statusIcon = {x + 48, y + 8, 16, 16};
        g.name = {x + 50 + shift, y + 3};
        // The presence line starts below the name as measured at 20 point: the row's top plus the
        // name's height plus 3.
        const double nameHeight =
            platform::sizeWithAttributes(nameText(), rowText(20, kBlack)).height;
        g.presence = {g.name.x, y + nameHeight + 3};
        break;
    }
    default:
        // The default avatar is square, h-8 on a side. For a 35-high row that is 27, with the icon
        // at x+34 and the name at x+35, or x+53 with presence.
        g.avatar = {x - 2, y + 4, h - 8, h - 8};
        g.statusIcon = {x + h - 1, y + 3, 16, 16};
        g.name = {x + h + shift, y + 3};
        g.presence = {g.name.x, y + 19};
        break;
    }
    if (!hasPresence) {
        // Without presence the icon rect is emptied, so nothing is drawn there.
        g.statusIcon = {};
    }
    for (std::size_t i = 0; i < _buttons.size(); ++i) {
        const platform::Size size = _buttons[i].frame.size;
        // Button i sits at x+w-20-20i at its own frame size. In a 300-wide row at x 0, that puts
        // more at 280, call at 260, chat at 240 and SMS at 220.
        g.buttons.push_back(
            {x + w - 20 - 20.0 * static_cast<double>(i), y + 3, size.width, size.height});
    }
    // The name runs to the row's buttons while they show, else to the row's right margin,
    // leaving room for the alert mark after it.
    double nameEnd = x + w - 5;
    if ((_dispButtons || _type == extendedType) && !g.buttons.empty())
        nameEnd = g.buttons.back().minX() - 4;
    if (const auto alert =
            _contact ? _contact->getFieldByName(OVField::fieldAlertEnabled) : nullptr;
        alert && alert->valueStr() == OVField::fieldValueTrue)
        nameEnd -= (_type == condensedType ? 3 : 5) + 16;
    g.nameWidth = std::max(0.0, nameEnd - g.name.x);
    if (_type == extendedType) {
        // Blank lines take no row, and each area answers for the link drawn in it.
        double lineY = y + 50;
        for (std::size_t i = 0; i < _links.size(); ++i) {
            if (isBlank(_links[i].displayAddress)) {
                continue;
            }
            const platform::Size text =
                platform::sizeWithAttributes(linkText(_links[i]), rowText(12, kLinkColour));
            // A link area is its text width plus 40, capped at the row's right edge less 10.
            const double width = std::min(text.width + 40, x + w - 10 - g.name.x);
            g.linkAreas.push_back(
                {g.name.x, lineY, std::max(0.0, width), std::max(16.0, text.height)});
            // linkOfArea maps each area back to its index in _links, since blank links leave gaps.
            g.linkOfArea.push_back(i);
            lineY += 20;
        }
    }
    return g;
}

const CellLink* ContactCell::linkAtPoint(const Rect& frame, Point point) const {
    const Geometry g = geometryForFrame(frame);
    for (std::size_t i = 0; i < g.linkAreas.size(); ++i) {
        if (g.linkAreas[i].containsPoint(point)) {
            // The pointer points into _links and stays valid only until the next setContact.
            return &_links[g.linkOfArea[i]];
        }
    }
    return nullptr;
}

void ContactCell::drawInteriorWithFrame(const Rect& cellFrame, platform::View* controlView) {
    if (!_contact) {
        return;
    }
    const Geometry g = geometryForFrame(cellFrame);
    // Light text on the strong selection colour only: an unfocused list's selection is light
    // grey, and its row keeps its dark text.
    const auto* table = dynamic_cast<const platform::TableView*>(controlView);
    const bool highlighted = isHighlighted() && (!table || table->isSelectionEmphasized());
    drawAvatar(g);
    drawStatusIcon(g);
    // The name's drawn width goes to drawAlertMark, so the mark follows the name as actually
    // shown.
    const double nameWidth = drawName(g, highlighted);
    if (_type != condensedType) {
        drawPresenceAndRightText(cellFrame, g, highlighted);
    }
    drawAlertMark(cellFrame, g, nameWidth);
    drawLinks(cellFrame, g, highlighted);
    if (_dispButtons || _type == extendedType) {
        drawButtons(g);
    }
    drawSeparator(cellFrame);
}

void ContactCell::drawAvatar(const Geometry& g) const {
    if (g.avatar.isEmpty()) {
        return;
    }
    std::shared_ptr<platform::Image> avatar;
    // The avatar field's value string holds the image bytes. A missing field or undecodable data
    // falls back to AvatarSample.
    if (auto field = _contact->getPrimary(OVField::fieldPrimaryTypeAvatar)) {
        const auto& bytes = field->valueStr();
        avatar = platform::Image::imageWithData(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    if (!avatar) {
        avatar = namedImage("AvatarSample");
    }
    if (avatar) {
        OrvantaExtensions::drawPreservingArInRect(
            *avatar, g.avatar, {}, platform::CompositingOperation::SourceOver, 1.0, true);
    }
}

void ContactCell::drawStatusIcon(const Geometry& g) const {
    if (g.statusIcon.isEmpty()) {
        return;
    }
    // The status's icon name with "_3" appended.
    const std::string icon = PresenceStatusIconNameTransformer::iconNameForStatus(
                                 platform::Value(_contact->presenceStatus())) +
                             "_3";
    if (auto image = namedImage(icon)) {
        OrvantaExtensions::drawPreservingArInRect(
            *image, g.statusIcon, {}, platform::CompositingOperation::SourceOver, 1.0, true);
    }
}

double ContactCell::drawName(const Geometry& g, bool highlighted) const {
    // The name, the part from " - (" on in oblique, cut where the geometry says it ends.
    const double nameSize = _type == extendedType ? 20 : 12;
    const auto nameAttributes = rowText(nameSize, highlighted ? kWhite : kBlack);
    platform::AttributedString name(nameText(), nameAttributes);
    // The oblique style runs from " - (" to the end of the name.
    if (const auto split = name.string().find(" - ("); split != std::string::npos) {
        platform::TextAttributes oblique;
        oblique.font = platform::Font::fontWithName("Helvetica-Oblique", nameSize);
        name.addAttributes(oblique, {split, name.length() - split});
    }
    // Cut to the geometry's width; the returned width is what was drawn, which may be less than
    // nameWidth.
    const auto shownName = OrvantaExtensions::truncateForWidth(name, static_cast<int>(g.nameWidth));
    shownName.drawAtPoint(g.name);
    return shownName.size().width;
}

void ContactCell::drawPresenceAndRightText(const Rect& cellFrame, const Geometry& g,
                                           bool highlighted) const {
    const double right = cellFrame.maxX();
    double rightWidth = 0;
    const std::string blocked = blockingText();
    const std::string rightString = rightText();
    if (!rightString.empty()) {
        // Blocking text is drawn in white on a red box; other right text, the organization, is
        // grey.
        const auto attributes = blocked.empty() ? rowText(10, kGrey) : rowText(10, kWhite);
        const platform::Size size = platform::sizeWithAttributes(rightString, attributes);
        rightWidth = size.width;
        // Right-aligned 5 from the cell's right edge, 30 below the top in the extended layout and
        // 21 otherwise.
        const Point at{right - 5 - size.width,
                       cellFrame.minY() + (_type == extendedType ? 30 : 21)};
        if (!blocked.empty()) {
            if (auto* context = platform::GraphicsContext::currentContext()) {
                context->setFillColor(platform::Color(0.85, 0.1, 0.1, 1));
                context->fillRect({at.x - 2, at.y + 1, size.width + 4, size.height - 2});
            }
        }
        platform::drawAtPoint(rightString, at, attributes);
    }
    const std::string presence = presenceText();
    if (!presence.empty()) {
        const auto attributes = rowText(11, highlighted ? kWhite : kDarkGrey);
        // Presence is cut to leave room for the right text, and its width is never negative.
        const double width = cellFrame.width() - g.presence.x - rightWidth;
        OrvantaExtensions::truncateForWidth(platform::AttributedString(presence, attributes),
                                            static_cast<int>(std::max(0.0, width)))
            .drawAtPoint(g.presence);
    }
}

void ContactCell::drawAlertMark(const Rect& cellFrame, const Geometry& g, double nameWidth) const {
    const auto alertField = _contact->getFieldByName(OVField::fieldAlertEnabled);
    if (!alertField || alertField->valueStr() != OVField::fieldValueTrue) {
        return;
    }
    if (auto alert = namedImage("AlertList")) {
        // The mark follows the name as drawn but never goes past the width the geometry kept,
        // which left exactly the room the mark needs.
        const double after = std::min(nameWidth, g.nameWidth);
        const Rect mark{g.name.x + after + (_type == condensedType ? 3 : 5), cellFrame.minY() + 5,
                        16, 16};
        OrvantaExtensions::drawPreservingArInRect(
            *alert, mark, {}, platform::CompositingOperation::SourceOver, 1.0, true);
    }
}

void ContactCell::drawLinks(const Rect& cellFrame, const Geometry& g, bool highlighted) const {
    for (std::size_t i = 0; i < g.linkAreas.size(); ++i) {
        const CellLink& link = _links[g.linkOfArea[i]];
        const Rect& area = g.linkAreas[i];
        if (auto icon = namedImage(linkIconName(link))) {
            OrvantaExtensions::drawPreservingArInRect(*icon, {area.minX(), area.minY(), 16, 16}, {},
                                                      platform::CompositingOperation::SourceOver,
                                                      1.0, true);
        }
        // On the selection's blue a link is white and underlined, so that it reads and still
        // looks like a link.
        auto attributes = rowText(12, highlighted ? kWhite : kLinkColour);
        // The link is also underlined while pressed, that is, while the press began in this area
        // and the pointer is still inside it.
        if (highlighted || (_pressPoint && area.containsPoint(*_pressPoint) &&
                            area.containsPoint(_currentPoint))) {
            attributes.underlineStyle = 1;
        }
        const platform::AttributedString text(linkText(link), attributes);
        // The text starts 20 to the right of the icon and is cut 10 short of the cell's right
        // edge.
        OrvantaExtensions::truncateForWidth(
            text, static_cast<int>(std::max(0.0, cellFrame.maxX() - 10 - (area.minX() + 20))))
            .drawAtPoint({area.minX() + 20, area.minY()});
    }
}

void ContactCell::drawButtons(const Geometry& g) const {
    for (std::size_t i = 0; i < _buttons.size(); ++i) {
        // Drawing uses a copy that takes the geometry's frame, so the stored buttons keep their
        // own. g.buttons holds one frame per button.
        CellButton button = _buttons[i];
        button.frame = g.buttons[i];
        button.draw();
    }
}

void ContactCell::drawSeparator(const Rect& cellFrame) const {
    // The separator is drawn only when the delegate asks for it, judged for the row item if there
    // is one, else for the contact.
    if (!_delegate ||
        !_delegate->shouldDisplaySeparator(
            _rowItem ? _rowItem : std::static_pointer_cast<platform::Object>(_contact))) {
        return;
    }
    if (auto* context = platform::GraphicsContext::currentContext()) {
        context->setFillColor(platform::Color(0.8, 0.8, 0.8, 1.0));
        // A 1-point line at the bottom of the frame, starting at x 0 and running 20 wider than the
        // cell.
        context->fillRect({0, cellFrame.maxY() - 1, cellFrame.width() + 20, 1});
    }
}

platform::CellHitResult ContactCell::hitTestForEvent(const platform::Event& event,
                                                     const Rect& cellFrame,
                                                     platform::View* controlView) {
    const Point point = controlView
                            ? controlView->convertPointFromView(event.locationInWindow(), nullptr)
                            : event.locationInWindow();
    // Buttons react only where they are shown, that is, when buttons are displayed or the layout
    // is extended; link areas exist only in the extended layout.
    if (_dispButtons || _type == extendedType) {
        const Geometry g = geometryForFrame(cellFrame);
        const auto inside = [&](const Rect& r) { return r.containsPoint(point); };
        if (std::any_of(g.buttons.begin(), g.buttons.end(), inside) ||
            std::any_of(g.linkAreas.begin(), g.linkAreas.end(), inside)) {
            _pressPoint.reset();
            // A press on a button or link is marked trackable so it can be tracked, and any
            // leftover press point is cleared first.
            return platform::CellHitContentArea | platform::CellHitTrackableArea;
        }
    }
    return platform::CellHitContentArea;
}

bool ContactCell::trackMouse(const platform::Event& event, const Rect& cellFrame,
                             platform::View* controlView, bool /*untilMouseUp*/) {
    const auto toView = [&](const platform::Event& e) {
        return controlView ? controlView->convertPointFromView(e.locationInWindow(), nullptr)
                           : e.locationInWindow();
    };
    const auto redraw = [&] {
        if (controlView) {
            controlView->setNeedsDisplayInRect(cellFrame);
        }
    };
    const Geometry g = geometryForFrame(cellFrame);
    const Point press = toView(event);
    _currentPoint = press;
    const auto inside = [&](const Rect& r) { return r.containsPoint(press); };
    const bool onButton = (_dispButtons || _type == extendedType) &&
                          std::any_of(g.buttons.begin(), g.buttons.end(), inside);
    const bool onLink = std::any_of(g.linkAreas.begin(), g.linkAreas.end(), inside);
    if (!onButton && !onLink) {
        return true;
    }
    _pressPoint = press;

    std::optional<std::size_t> target;
    if (onButton) {
        for (std::size_t i = 0; i < _buttons.size(); ++i) {
            // Unavailable or hidden buttons are never targets. A press on one is still tracked,
            // but nothing is clicked.
            if (_buttons[i].available && !_buttons[i].hidden && g.buttons[i].containsPoint(press)) {
                target = i;
            }
        }
    }
    std::optional<double> limit;
    if (target) {
        // The more button opens its menu after moreButtonDelay and a button with a menu after
        // menuButtonDelay; other buttons never time out.
        if (_buttons[*target].type == CellButton::buttonTypeMoreMenu) {
            limit = moreButtonDelay;
        } else if (_buttons[*target].hasMenu) {
            limit = menuButtonDelay;
        }
        _buttons[*target].pressed = true;
    }
    redraw();

    platform::RunLoop& loop = platform::RunLoop::main();
    auto& server = platform::WindowServer::shared();
    // Without a limit, events are awaited in 0.25-second steps until the mouse is released.
    const double deadline = limit ? loop.now() + *limit : 0;
    bool released = false;
    bool timedOut = false;
    while (!released && !timedOut) {
        const double until = limit ? deadline : loop.now() + 0.25;
        std::optional<platform::Event> next =
            server.nextEventMatchingMask(platform::LeftMouseUpMask | platform::LeftMouseDraggedMask,
                                         until, platform::EventTrackingRunLoopMode, true);
        if (!next) {
            // No event before the deadline means the button was held, and timedOut opens its menu
            // below.
            if (limit && loop.now() >= deadline) {
                timedOut = true;
            } else if (loop.manualClock() && !limit) {
                break; // nothing more can arrive
            }
            continue;
        }
        // Each drag updates the point and redraws, so the link underline and the pressed state
        // follow the pointer.
        _currentPoint = toView(*next);
        redraw();
        released = next->type() == platform::EventType::LeftMouseUp;
    }

    const auto contact = _contact; // the delegate may give the cell another row
    if (target) {
        _buttons[*target].pressed = false;
        const CellButton& button = _buttons[*target];
        const Rect frame = g.buttons[*target];
        // A hold opens the menu wherever the pointer is by then, while a click needs the release
        // inside the button's frame.
        if (timedOut) {
            if (_delegate && contact) {
                _delegate->showMenuForButton(button.type, frame, *contact);
            }
        } else if (released && frame.containsPoint(_currentPoint) && _delegate && contact) {
            _delegate->buttonClicked(button.type, frame, *contact);
        }
    } else if (released && _delegate && contact) {
        // A link is clicked only when both the press and the release fall in the same area. A loop
        // that ended without a release reports nothing.
        for (std::size_t i = 0; i < g.linkAreas.size(); ++i) {
            if (g.linkAreas[i].containsPoint(press) &&
                g.linkAreas[i].containsPoint(_currentPoint)) {
                const CellLink link = _links[g.linkOfArea[i]];
                _delegate->linkClicked(link, *contact);
                break;
            }
        }
    }
    // The press is cleared and the cell redrawn, so no underline or pressed state remains.
    _pressPoint.reset();
    redraw();
    return true;
}

void ContactCell::addCursorRectsForFrame(const Rect& frame, platform::View* view) {
    // Only the extended layout has link areas, so only it gets pointing-hand cursors.
    if (!view || _type != extendedType) {
        return;
    }
    for (const Rect& area : geometryForFrame(frame).linkAreas) {
        view->addCursorRect(area, platform::Cursor::pointingHandCursor());
    }
}

/*
 * Builds one account editor panel whose tabs and controls come from two field tables, one for SIP
 * and one for XMPP, each control bound by its "group/key" path to a leaf of the account's settings
 * branch. showAccountSheet() calls initialize(), which rolls the branch back, rebinds the
 * controls, and removes, hides or enables tabs and controls by the account's features and the
 * engine's feature switches. Control actions go to genericAccountControlChange() and typing goes
 * to textChanged(). ok() pushes, checks and commits, cancel() ends without saving, and
 * accountSheetDidEnd() rolls back or removes a new account.
 */
#include "app/preferences/PrefsAccountSheetController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SecureTextField.h"
#include "app/base/SheetsTracker.h"
#include "app/preferences/PrefsWindowController.h"
#include "engine/AccountService.h"
#include "engine/ConversationService.h"
#include "engine/PhoneService.h"
#include "engine/SettingBlock.h"
#include "engine/StartupService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Color.h"
#include "platform/kit/Application.h"
#include "platform/kit/Box.h"
#include "platform/kit/Button.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TabView.h"
#include "platform/kit/TabViewItem.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "support/AlertExtensions.h"
#include "support/Localization.h"
#include "support/StringExtensions.h"

#include <algorithm>
#include <vector>

using Kind = SettingBindings::Kind;

namespace {

// The panel's size. Each tab view is kTabTop - 40 = 470 points high and each tab's content view
// kTabTop - 90 = 420.
constexpr double kWidth = 680, kHeight = 560;
constexpr double kTabTop = 510;
// The tag of the TLS transport item. Media encryption is enabled by looking up this tag, so it
// must match the TLS choice in sipFields().
constexpr long kTLSTag = 3;

// A pop-up item or radio cell's title and the tag written to the setting when it is chosen.
struct Choice {
    const char* title;
    long tag;
};

// One control of the sheet: the tab it sits on, "group/key" of its leaf in the account's
// branch, its label and its kind; pop-ups and matrices list their choices.
struct Field {
    const char* tab;
    const char* key;
    const char* labelKey;
    const char* label;
    Kind kind;
    // Filled only for pop-ups and matrices; buildTab() adds one item or radio cell per choice, in
    // order.
    std::vector<Choice> choices = {};
    // When set, the text field is a SecureTextField.
    bool secure = false;
};

// buildTab() lays out each tab's fields from the top down in this order. Each key must be unique,
// because it indexes _sipControls and _labels.
const std::vector<Field>& sipFields() {
    static const std::vector<Field> fields = {
        {"General", "account/accountName", "msg.accounteditor.accountName", "Account name:", Kind::text},
        {"General", "account/userName", "msg.accounteditor.userName", "User ID:", Kind::text},
        {"General", "account/domain", "msg.accounteditor.domain", "Domain:", Kind::text},
        {"General", "account/password", "msg.accounteditor.password", "Password:", Kind::text, {}, true},
        {"General", "account/displayName", "msg.accounteditor.displayName", "Display name:", Kind::text},
        {"General", "account/authName", "msg.accounteditor.authName", "Authorization name:", Kind::text},
        {"General", "account/dialPlan", "msg.accounteditor.dialPlan", "Dial plan:", Kind::text},
        {"General", "account/registerWithDomain", "msg.accounteditor.registerWithDomain", "Register with domain and receive calls", Kind::check},
        {"General", "account/overrideOutboundProxy", "msg.accounteditor.sendVia", "Send outbound via:", Kind::matrixTag, {{"Domain", 0}, {"Proxy", 1}}},
        {"General", "account/proxy", "msg.accounteditor.proxy", "Proxy address:", Kind::text},
        {"Voicemail", "voicemail/subscribeForVoicemail", "msg.accounteditor.subscribeVoicemail", "Check for voicemail", Kind::check},
        {"Voicemail", "voicemail/callVoicemailUri", "msg.accounteditor.voicemailNumber", "Number to call to check voicemail:", Kind::text},
        {"Voicemail", "voicemail/sendToVoicemail", "msg.accounteditor.sendToVoicemail", "Send calls to voicemail when unanswered", Kind::check},
        {"Voicemail", "voicemail/sendToVoicemailUri", "msg.accounteditor.sendToVoicemailUri", "Number for sending to voicemail:", Kind::text},
        {"Voicemail", "voicemail/sendToVoicemailDelay", "msg.accounteditor.sendToVoicemailDelay", "Seconds before voicemail:", Kind::number},
        {"Voicemail", "voicemail/forwardAlways", "msg.accounteditor.forwardAlways", "Forward all calls", Kind::check},
        {"Voicemail", "voicemail/forwardAlwaysUri", "msg.accounteditor.forwardAlwaysUri", "Forward all calls to:", Kind::text},
        {"Voicemail", "voicemail/forwardIfBusy", "msg.accounteditor.forwardIfBusy", "Forward calls when busy", Kind::check},
        {"Voicemail", "voicemail/forwardIfBusyUri", "msg.accounteditor.forwardIfBusyUri", "Forward busy calls to:", Kind::text},
        {"Topology", "topology/firewallTraversalMode", "msg.accounteditor.firewallTraversal", "Firewall traversal:", Kind::popUpTag, {{"None", 0}, {"STUN", 1}, {"ICE", 2}, {"TURN", 3}}},
        {"Topology", "topology/firewallTraversalServer", "msg.accounteditor.firewallServer", "Server address:", Kind::text},
        {"Topology", "topology/firewallServerUsername", "msg.accounteditor.firewallUser", "Server user name:", Kind::text},
        {"Topology", "topology/firewallServerPassword", "msg.accounteditor.firewallPassword", "Server password:", Kind::text, {}, true},
        {"Topology", "topology/firewallServerAuthRealm", "msg.accounteditor.firewallRealm", "Server realm:", Kind::text},
        {"Topology", "topology/portRangeEnable", "msg.accounteditor.portRange", "Use a range of media ports", Kind::check},
        {"Topology", "topology/audioPortRangeMin", "msg.accounteditor.audioMin", "Audio ports from:", Kind::number},
        {"Topology", "topology/audioPortRangeMax", "msg.accounteditor.audioMax", "Audio ports to:", Kind::number},
        {"Topology", "topology/videoPortRangeMin", "msg.accounteditor.videoMin", "Video ports from:", Kind::number},
        {"Topology", "topology/videoPortRangeMax", "msg.accounteditor.videoMax", "Video ports to:", Kind::number},
        {"Topology", "topology/sipPortRangeEnable", "msg.accounteditor.sipPortRange", "Use a range of signalling ports", Kind::check},
        {"Topology", "topology/sipPortRangeMin", "msg.accounteditor.sipMin", "Signalling ports from:", Kind::number},
        {"Topology", "topology/sipPortRangeMax", "msg.accounteditor.sipMax", "Signalling ports to:", Kind::number},
        {"Topology", "topology/portRangeMin", "msg.accounteditor.portMin", "Other ports from:", Kind::number},
        {"Topology", "topology/portRangeMax", "msg.accounteditor.portMax", "Other ports to:", Kind::number},
        {"Presence", "presence/operatingMode", "msg.accounteditor.operatingMode", "Mode:", Kind::popUpTag, {{"Peer-to-peer", 0}, {"Presence agent", 1}}},
        {"Presence", "presence/p2pPollTime", "msg.accounteditor.p2pPollTime", "Poll time (seconds):", Kind::number},
        {"Presence", "presence/serverRefreshInterval", "msg.accounteditor.refreshInterval", "Refresh interval (seconds):", Kind::number},
        {"Presence", "presence/workgroupServer", "msg.accounteditor.workgroupServer", "Workgroup server:", Kind::text},
        {"Presence", "presence/allowDialogSubscriptions", "msg.accounteditor.dialogSubscriptions", "Allow others to see when I am on the phone", Kind::check},
        {"Storage", "storage/useSipCredentials", "msg.accounteditor.storageCredentials", "Credentials:", Kind::matrixTag, {{"Other", 0}, {"Use SIP credentials", 1}}},
        {"Storage", "storage/userName", "msg.accounteditor.storageUser", "User name:", Kind::text},
        {"Storage", "storage/password", "msg.accounteditor.storagePassword", "Password:", Kind::text, {}, true},
        {"Storage", "storage/rootUrl", "msg.accounteditor.rootUrl", "Root URL:", Kind::text},
        {"Storage", "storage/rootUrl_xcap", "msg.accounteditor.xcapUrl", "XCAP root URL:", Kind::text},
        {"Storage", "storage/pollTime", "msg.accounteditor.pollTime", "Poll every:", Kind::number},
        {"Transport", "security/transport", "msg.accounteditor.transport", "Signaling transport:", Kind::popUpTag, {{"UDP", 0}, {"TCP", 1}, {"Automatic", 2}, {"TLS", kTLSTag}}},
        {"Transport", "security/ipv6", "msg.accounteditor.ipv6", "Use IPv6", Kind::check},
        {"Advanced", "advanced/reregisterInterval", "msg.accounteditor.reregister", "Reregister every (seconds):", Kind::number},
        {"Advanced", "advanced/reregisterMinTime", "msg.accounteditor.reregisterMin", "Minimum retry time:", Kind::number},
        {"Advanced", "advanced/reregisterMaxTime", "msg.accounteditor.reregisterMax", "Maximum retry time:", Kind::number},
        {"Advanced", "advanced/sendSipKeepAliveMessages", "msg.accounteditor.keepAlive", "Send SIP keep-alive messages", Kind::check},
        {"Advanced", "advanced/useRPort", "msg.accounteditor.rport", "Use rport", Kind::check},
        {"Advanced", "advanced/useOutboundCallProxy", "msg.accounteditor.sendDirectly", "Send SIP messages directly to target", Kind::check},
        {"Advanced", "advanced/enableSessionTimer", "msg.accounteditor.sessionTimer", "Use session timers", Kind::check},
        {"Advanced", "advanced/sessionTimeInterval", "msg.accounteditor.sessionInterval", "Session interval (seconds):", Kind::number},
        {"Advanced", "advanced/sessionTimerPreference", "msg.accounteditor.sessionRefresher", "Refresher:", Kind::popUpTag, {{"None", 0}, {"Local", 1}, {"Remote", 2}}},
        {"Advanced", "advanced/anonymousCallingMethod", "msg.accounteditor.anonymous", "Anonymous calling:", Kind::popUpTag, {{"None", 0}, {"RFC 3323", 1}, {"RFC 3325", 2}}},
        {"Advanced", "advanced/useOldStyleHold", "msg.accounteditor.oldHold", "Use old-style hold", Kind::check},
    };
    return fields;
}

// Every XMPP field is on the General tab, which is the only tab of the XMPP tab view.
const std::vector<Field>& xmppFields() {
    static const std::vector<Field> fields = {
        {"General", "account/accountName", "msg.accounteditor.accountName", "Account name:", Kind::text},
        {"General", "account/userName", "msg.accounteditor.userName", "User ID:", Kind::text},
        {"General", "account/domain", "msg.accounteditor.domain", "Domain:", Kind::text},
        {"General", "account/password", "msg.accounteditor.password", "Password:", Kind::text, {}, true},
        {"General", "account/displayName", "msg.accounteditor.displayName", "Display name:", Kind::text},
        {"General", "account/xmppPortSelection", "msg.accounteditor.xmppPort", "Port:", Kind::matrixTag, {{"Automatic", 0}, {"Manual", 1}}},
        {"General", "account/xmppConnectPort", "msg.accounteditor.xmppConnectPort", "Connect port:", Kind::number},
        {"General", "account/proxy", "msg.accounteditor.xmppProxy", "Server or proxy:", Kind::text},
        {"General", "account/xmppResource", "msg.accounteditor.xmppResource", "Resource:", Kind::text},
        {"General", "account/xmppPriority", "msg.accounteditor.xmppPriority", "Priority:", Kind::number},
    };
    return fields;
}

// buildWindow() takes the named tabs from these indexes, so this order is relied on.
struct TabSpec {
    const char* identifier;
    const char* labelKey;
    const char* label;
};

const TabSpec kSipTabs[] = {
    {"General", "msg.accounteditor.tab.general", "Account"},
    {"Voicemail", "msg.accounteditor.tab.voicemail", "Voicemail"},
    {"Topology", "msg.accounteditor.tab.topology", "Topology"},
    {"Presence", "msg.accounteditor.tab.presence", "Presence"},
    {"Storage", "msg.accounteditor.tab.storage", "Storage"},
    {"Transport", "msg.accounteditor.tab.transport", "Transport"},
    {"Advanced", "msg.accounteditor.tab.advanced", "Advanced"},
};

// The storage controls whose change takes effect only after a restart.
bool isStorageKey(std::string_view key) {
    // rfind(…, 0) only matches at position 0, so it is a prefix test: "storage/pollTime" matches
    // and "security/ipv6" does not.
    return key.rfind("storage/", 0) == 0;
}

// The width of the labels' column: the widest label the tabs show, at least 178 points. The
// controls stand 4 points to its right.
double labelColumnWidth() {
    // Measured over both tables plus the two labels added by hand. Check boxes are left out
    // because their title sits in the control itself. If the widest label measures 150, the result
    // is still 178.
    double widest = 178;
    const auto measure = [&widest](const std::string& text) {
        auto label = platform::TextField::labelWithString(text, {});
        label->sizeToFit();
        widest = std::max(widest, label->frame().width());
    };
    for (const auto* fields : {&sipFields(), &xmppFields()})
        for (const Field& field : *fields)
            if (field.kind != Kind::check)
                measure(QXLS(field.labelKey, field.label));
    measure(QXLS("msg.accounteditor.storageMethod", "Storage method:"));
    measure(QXLS("msg.accounteditor.useFor", "Use for:"));
    return widest;
}

// Views that are not text fields are left unchanged.
void setTextGrey(platform::View* view, bool grey) {
    if (auto* field = dynamic_cast<platform::TextField*>(view))
        field->setTextColor(grey ? platform::Color::grayColor() : platform::Color::blackColor());
}

} // namespace

// The panel is built once and serves one account after another.
PrefsAccountSheetController::PrefsAccountSheetController() {
    buildWindow();
}

PrefsAccountSheetController::~PrefsAccountSheetController() {
    // showAccountSheet() adds an observer for this object, so it is removed here as well as when
    // the sheet ends.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<platform::View>
PrefsAccountSheetController::buildTab(const std::string& identifier, const std::string& label,
                                      bool xmpp) {
    // A 640-by-420 view. Rows start at y = 390 and each one moves 24 points down.
    auto view = std::make_shared<platform::View>(platform::Rect(0, 0, kWidth - 40, kTabTop - 90));
    double y = view->frame().height() - 30;
    // Labels from 8 points in, controls after them; a text field ends 10 points before the edge.
    const double labelWidth = labelColumnWidth();
    // With a label column of 178, controls start at x = 190 and text fields are min(330, 640 - 10
    // - 190) = 330 wide.
    const double controlX = 8 + labelWidth + 4;
    const double fieldWidth = std::min(330.0, view->frame().width() - 10 - controlX);
    // Picks the SIP or XMPP maps to fill, so the same key can have one control per protocol.
    auto& controls = xmpp ? _xmppControls : _sipControls;
    auto& bindings = xmpp ? _xmppBindings : _sipBindings;
    auto& labels = _labels;
    for (const Field& field : xmpp ? xmppFields() : sipFields()) {
        if (identifier != field.tab)
            continue;
        std::shared_ptr<platform::View> control;
        const std::string text = QXLS(field.labelKey, field.label);
        if (field.kind == Kind::check) {
            auto box = std::make_shared<platform::Button>(platform::Rect(controlX, y, 350, 20));
            box->setButtonType(platform::SwitchButton);
            box->setTitle(text);
            box->setTarget(this);
            box->setAction("genericAccountControlChange:");
            // Bound with no leaf yet; initialize() supplies each account's leaves through
            // rebind().
            bindings.bind(box, Kind::check, nullptr);
            control = box;
        } else {
            // The two root URLs share one row and one label: one of them at most is shown.
            const bool sharedRow = std::string_view(field.key) == "storage/rootUrl_xcap";
            // The XMPP root URL goes back up 24 points onto the row of storage/rootUrl and gets no
            // label of its own, so the test below adds no label for it.
            if (sharedRow)
                y += 24;
            else
                labels[field.key] = platform::TextField::labelWithString(text, platform::Rect(8, y, labelWidth, 20));
            // Every other labelled field has just had its label made, so this adds it.
            if (labels.count(field.key))
                view->addSubview(labels[field.key]);
            if (field.kind == Kind::popUpTag) {
                auto popUp = std::make_shared<platform::PopUpButton>(platform::Rect(controlX, y - 2, 200, 24));
                for (const Choice& choice : field.choices) {
                    popUp->addItemWithTitle(choice.title);
                    popUp->lastItem()->setTag(choice.tag);
                }
                popUp->setTarget(this);
                popUp->setAction("genericAccountControlChange:");
                bindings.bind(popUp, Kind::popUpTag, nullptr);
                control = popUp;
            } else if (field.kind == Kind::matrixTag) {
                // One radio button a row, the first beside the label.
                const double extra = 22.0 * static_cast<double>(field.choices.size() - 1);
                y -= extra;
                auto matrix = std::make_shared<platform::Matrix>(platform::Rect(controlX, y, 340, 20 + extra));
                for (const Choice& choice : field.choices)
                    matrix->addRadioButton(choice.title, choice.tag);
                matrix->setTarget(this);
                matrix->setAction("genericAccountControlChange:");
                bindings.bind(matrix, nullptr);
                control = matrix;
            } else {
                std::shared_ptr<platform::TextField> textField;
                if (field.secure)
                    textField = std::make_shared<SecureTextField>(platform::Rect(controlX, y, fieldWidth, 22));
                else
                    textField = std::make_shared<platform::TextField>(platform::Rect(controlX, y, fieldWidth, 22));
                // Only the fields whose change has consequences send an action.
                const std::string_view key = field.key;
                // These are the keys genericAccountControlChange() reacts to. Other text fields
                // only reach their settings when ok() pushes the bindings.
                if (key == "voicemail/forwardAlwaysUri" || key == "topology/firewallTraversalServer" ||
                    isStorageKey(key)) {
                    textField->setTarget(this);
                    textField->setAction("genericAccountControlChange:");
                }
                bindings.bind(textField, field.kind, nullptr);
                control = textField;
            }
        }
        // The key links the control to its leaf for rebind() and pushAll().
        bindings.setKey(control.get(), field.key);
        view->addSubview(control);
        // controlForKey() finds controls through this map, and genericAccountControlChange()
        // searches it backwards to find the key of a sender.
        controls[field.key] = control;
        // The poll-time field is narrowed to 80 points, and a "minutes" label sits 6 points after
        // it at controlX + 86.
        if (!xmpp && std::string_view(field.key) == "storage/pollTime") {
            control->setFrameSize({80, control->frame().height()});
            _pollTimeUnitLabel = platform::TextField::labelWithString(
                QXLS("msg.accounteditor.minutes", "minutes"), platform::Rect(controlX + 86, y, 120, 20));
            view->addSubview(_pollTimeUnitLabel);
        }
        // Moves to the next row down; the matrix branch has already lowered y by its extra rows.
        y -= 24;
    }
    if (!xmpp && identifier == "Transport") {
        // The TLS box holds the media encryption, which only TLS signalling allows; the IPv6
        // check box sits below it, and takes its place when security is off.
        _ibTLSBox = std::make_shared<platform::Box>(platform::Rect(8, y - 60, kWidth - 60, 78));
        _ibTLSBox->setTitle(QXLS("msg.accounteditor.tls", "TLS"));
        auto* inside = _ibTLSBox->contentView();
        const double top = inside->frame().height();
        inside->addSubview(platform::TextField::labelWithString(
            QXLS("msg.accounteditor.encryption", "Media encryption:"), platform::Rect(4, top - 22, 170, 20)));
        // This matrix is not in the field table and has no binding. initialize() sets it from
        // security/srtp and genericAccountControlChange() writes that setting.
        _ibMediaEncryptionMatrix = std::make_shared<platform::Matrix>(platform::Rect(controlX - 12, top - 44, 300, 42));
        _ibMediaEncryptionMatrix->addRadioButton(QXLS("msg.accounteditor.srtpOff", "Off"), 0);
        _ibMediaEncryptionMatrix->addRadioButton(QXLS("msg.accounteditor.srtpOn", "SRTP"), 1);
        _ibMediaEncryptionMatrix->setTarget(this);
        _ibMediaEncryptionMatrix->setAction("genericAccountControlChange:");
        inside->addSubview(_ibMediaEncryptionMatrix);
        view->addSubview(_ibTLSBox);
        if (auto ipv6 = controls.find("security/ipv6"); ipv6 != controls.end()) {
            // IPv6 goes 28 points below the TLS box. Its frame is kept in _ipv6Frame so that
            // initialize() can put it back after moving it.
            _ipv6Frame = platform::Rect(controlX, _ibTLSBox->frame().minY() - 28, 350, 20);
            ipv6->second->setFrame(_ipv6Frame);
        }
    }
    if (!xmpp && identifier == "Storage") {
        view->addSubview(platform::TextField::labelWithString(
            QXLS("msg.accounteditor.storageMethod", "Storage method:"), platform::Rect(8, y, labelWidth, 20)));
        // The storage method pop-up is not bound. Each item carries the setting's value as its
        // represented object; applyStorageRules() selects the item and
        // genericAccountControlChange() writes the value.
        _ibStorageMethodPopup = std::make_shared<platform::PopUpButton>(platform::Rect(controlX, y - 2, 200, 24));
        // The Custom item is built here too, and showAccountSheet() removes it or adds it back
        // according to its feature.
        for (const auto& [method, key, english] :
             {std::tuple{"local", "msg.storagemethod.local", "Local"},
              std::tuple{"webdav", "msg.storagemethod.webdav", "WebDAV"},
              std::tuple{"xcap", "msg.storagemethod.xcap", "XCAP"},
              std::tuple{"custom_sdk", "msg.storagemethod.custom_sdk", "Custom"}}) {
            _ibStorageMethodPopup->addItemWithTitle(QXLS(key, english));
            _ibStorageMethodPopup->lastItem()->setRepresentedObject(platform::Value(method));
        }
        _ibStorageMethodPopup->setTarget(this);
        _ibStorageMethodPopup->setAction("genericAccountControlChange:");
        view->addSubview(_ibStorageMethodPopup);
    }
    if (!xmpp && identifier == "General") {
        // A row 4 points above the bottom of the General tab. Its check boxes have no binding or
        // action: initialize() sets them from the account's features and applySetting() reads
        // them.
        _useForBox = std::make_shared<platform::View>(platform::Rect(0, 4, kWidth - 40, 24));
        _ibUseForLabel = platform::TextField::labelWithString(
            QXLS("msg.accounteditor.useFor", "Use for:"), platform::Rect(8, 0, labelWidth, 20));
        _useForBox->addSubview(_ibUseForLabel);
        double x = controlX;
        for (auto [button, key, english] :
             {std::tuple{&_ibUseForCall, "msg.accounteditor.useForCall", "Calls"},
              std::tuple{&_ibUseForPresence, "msg.accounteditor.useForPresence", "Presence"},
              std::tuple{&_ibUseForSMS, "msg.accounteditor.useForSMS", "SMS"}}) {
            *button = std::make_shared<platform::Button>(platform::Rect(x, 0, 100, 20));
            (*button)->setButtonType(platform::SwitchButton);
            (*button)->setTitle(QXLS(key, english));
            _useForBox->addSubview(*button);
            // Each check box stands 110 points to the right of the one before.
            x += 110;
        }
        view->addSubview(_useForBox);
    }
    (void)label;
    return view;
}

void PrefsAccountSheetController::buildWindow() {
    _window = platform::make<platform::Panel>(platform::Rect(0, 0, kWidth, kHeight),
                                              platform::TitledWindowMask);
    // The panel is kept when closed, because the controller reuses it.
    _window->setReleasedWhenClosed(false);
    _window->setTitle(QXLS("msg.accounteditor.title", "Account"));
    auto content = std::make_shared<platform::View>(platform::Rect(0, 0, kWidth, kHeight));
    // Both tab views share this frame, and initialize() shows only one of them.
    const platform::Rect tabFrame(20, 56, kWidth - 40, kTabTop - 40);
    _ibAccountTab = std::make_shared<platform::TabView>(tabFrame);
    // All seven SIP tabs are built whatever the features say. _sipTabs keeps them in kSipTabs
    // order, so restoreTabs() can put back the ones an earlier account had removed.
    for (const TabSpec& spec : kSipTabs) {
        auto item = std::make_shared<platform::TabViewItem>(spec.identifier);
        item->setLabel(QXLS(spec.labelKey, spec.label));
        item->setView(buildTab(spec.identifier, spec.label, false));
        _ibAccountTab->addTabViewItem(item);
        _sipTabs.push_back(item);
    }
    // These indexes follow the order of kSipTabs.
    _bAccountGeneralTab = _sipTabs[0];
    _bAccountVoiceMailTab = _sipTabs[1];
    _bAccountTopologyTab = _sipTabs[2];
    _ibPresenceTabViewItem = _sipTabs[3];
    _bAccountStorageTab = _sipTabs[4];
    _bAccountTransportTab = _sipTabs[5];
    _bAccountAdvancedTab = _sipTabs[6];
    // Both keys must be in sipFields(), because initialize() uses these pointers without checking
    // them.
    _ibSignalingTransportPopup =
        std::dynamic_pointer_cast<platform::PopUpButton>(_sipControls["security/transport"]);
    _ibIPv6Button = std::dynamic_pointer_cast<platform::Button>(_sipControls["security/ipv6"]);

    // The XMPP tab view has a single General tab.
    _ibAccountXMPPTab = std::make_shared<platform::TabView>(tabFrame);
    auto xmppGeneral = std::make_shared<platform::TabViewItem>("General");
    xmppGeneral->setLabel(QXLS("msg.accounteditor.tab.general", "Account"));
    xmppGeneral->setView(buildTab("General", "Account", true));
    _ibAccountXMPPTab->addTabViewItem(xmppGeneral);

    // Shows in red why the last OK did not save. initialize() empties it.
    _reasonField = platform::TextField::labelWithString({}, platform::Rect(20, 16, kWidth - 240, 20));
    _reasonField->setTextColor(platform::Color::redColor());
    _okButton = std::make_shared<platform::Button>(platform::Rect(kWidth - 110, 12, 90, 28));
    _okButton->setTitle(QXLS("msg.opt.dialog.button.ok", "OK"));
    // Return presses OK and Escape presses Cancel.
    _okButton->setKeyEquivalent("\r");
    _okButton->setTarget(this);
    _okButton->setAction("ok:");
    _cancelButton = std::make_shared<platform::Button>(platform::Rect(kWidth - 210, 12, 90, 28));
    _cancelButton->setTitle(QXLS("msg.opt.dialog.button.cancel", "Cancel"));
    _cancelButton->setKeyEquivalent("\x1b");
    _cancelButton->setTarget(this);
    _cancelButton->setAction("cancel:");
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             _ibAccountTab, _ibAccountXMPPTab, _reasonField, _okButton, _cancelButton})
        content->addSubview(view);
    _window->setContentView(content);
}

platform::View* PrefsAccountSheetController::controlForKey(std::string_view key, bool xmpp) const {
    const auto& controls = xmpp ? _xmppControls : _sipControls;
    auto it = controls.find(key);
    // Gives nullptr for a key with no control in that protocol's table, so callers check the
    // result before using it.
    return it == controls.end() ? nullptr : it->second.get();
}

std::shared_ptr<SettingBlock> PrefsAccountSheetController::leaf(const std::string& key,
                                                                bool xmpp) const {
    // Gives nullptr when no account is loaded, which is the case after the sheet ends.
    if (!_account)
        return nullptr;
    std::shared_ptr<SettingBlock> block =
        _account->getSettings()->sub(xmpp ? "xmppAccount" : "sipAccount");
    std::string_view rest = key;
    while (!rest.empty()) {
        // When no slash is left, substr(0, npos) takes the rest whole and the loop then stops.
        const auto slash = rest.find('/');
        block = block->sub(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return block;
}

void PrefsAccountSheetController::restoreTabs() {
    // Puts each tab removed earlier back at its kSipTabs index, limited to the current count.
    // Because the indexes rise, the tabs before each one are already back: with Presence (3) and
    // Storage (4) missing and 5 tabs present, Presence goes in at 3, then Storage at 4.
    for (std::size_t i = 0; i < _sipTabs.size(); ++i)
        if (_ibAccountTab->indexOfTabViewItem(_sipTabs[i].get()) < 0)
            _ibAccountTab->insertTabViewItem(
                _sipTabs[i], std::min<long>(static_cast<long>(i), _ibAccountTab->numberOfTabViewItems()));
}

void PrefsAccountSheetController::hideShowTab(std::string_view feature,
                                              const std::shared_ptr<platform::TabViewItem>& tab) {
    // Only removes a tab. Putting tabs back is left to restoreTabs().
    if (featureOn(feature) && _ibAccountTab->indexOfTabViewItem(tab.get()) >= 0)
        _ibAccountTab->removeTabViewItem(tab.get());
}

void PrefsAccountSheetController::initialize(const std::shared_ptr<OVAccount>& account) {
    // The account is stored before the rebind, because leaf() reads it.
    _account = account;
    _reasonField->setStringValue("");
    // The protocol decides the settings branch, the bindings and which tab view is shown.
    const bool xmpp = account->protocol() == OVAccount::XMPPprotocol;
    auto branch = account->getSettings()->sub(xmpp ? "xmppAccount" : "sipAccount");
    // The sheet starts from the committed values.
    branch->rollback();
    auto& bindings = xmpp ? _xmppBindings : _sipBindings;
    // Every bound control now points at this account's leaves, and the controls show the
    // rolled-back values. Code below that reads control state, such as the selected transport,
    // relies on this coming first.
    bindings.rebind([&](const std::string& key) { return leaf(key, xmpp); });
    if (!xmpp) {
        // Removals made for the previous account stay in place until this runs, so it comes before
        // the removal rules below.
        restoreTabs();
        if (auto* domain = dynamic_cast<platform::Control*>(controlForKey("account/domain")))
            domain->setEnabled(featureOn("edit_sip_domain_settings"));
        // The encryption matrix follows security/srtp, and it is enabled only when the bound
        // transport pop-up shows the TLS tag.
        _ibMediaEncryptionMatrix->selectCellWithTag(leaf("security/srtp", false)->boolSetting() ? 1 : 0);
        const auto* transport = _ibSignalingTransportPopup->selectedItem();
        _ibMediaEncryptionMatrix->setEnabled(transport && transport->tag() == kTLSTag);
        _ibIPv6Button->setHidden(!featureOn("allowIPv6"));
        _ibAccountTab->setHidden(false);
        _ibAccountXMPPTab->setHidden(true);
        // If a rule below removes General, the check further down selects the first tab left.
        _ibAccountTab->selectTabViewItem(_bAccountGeneralTab.get());
        _ibUseForCall->setHidden(!account->isFeatureAvailable(OVAccount::featureCall));
        _ibUseForLabel->setHidden(false);
        _ibUseForPresence->setHidden(!account->isFeatureAvailable(OVAccount::featurePresence));
        _ibUseForSMS->setHidden(!account->isFeatureAvailable(OVAccount::featureSMS) ||
                                !featureOn("textMessagingEnabled"));
        // The Presence tab needs both the account's presence feature and the presenceEnabled
        // switch.
        const bool presence = account->isFeatureAvailable(OVAccount::featurePresence) &&
                              featureOn("presenceEnabled");
        bool presenceTabRemoved = false;
        // Taking the Presence tab away also hides the Presence check box in the Use for row.
        if (!presence || featureOn("hide_sip_settings_presence_tab")) {
            _ibAccountTab->removeTabViewItem(_ibPresenceTabViewItem.get());
            _ibUseForPresence->setHidden(true);
            presenceTabRemoved = true;
        }
        // The whole Use for row is hidden by its switch, or when the Presence tab is gone and
        // neither texting nor presence is on.
        _useForBox->setHidden(featureOn("hide_sip_settings_usedFor_box") ||
                              (presenceTabRemoved && !featureOn("textMessagingEnabled") && !presence));
        if (!featureOn("contactStorageEnabled") || featureOn("hide_sip_settings_storage_tab"))
            _ibAccountTab->removeTabViewItem(_bAccountStorageTab.get());
        hideShowTab("hide_sip_settings_account_tab", _bAccountGeneralTab);
        hideShowTab("hide_sip_settings_advanced_tab", _bAccountAdvancedTab);
        hideShowTab("hide_sip_settings_topology_tab", _bAccountTopologyTab);
        hideShowTab("hide_sip_settings_transport_tab", _bAccountTransportTab);
        hideShowTab("hide_sip_settings_voicemail_tab", _bAccountVoiceMailTab);
        // Skipped when every tab has been removed.
        if (_ibAccountTab->numberOfTabViewItems() > 0 && !_ibAccountTab->selectedTabViewItem())
            _ibAccountTab->selectTabViewItemAtIndex(0);
        _ibUseForCall->setState(account->isFeatureEnabled(OVAccount::featureCall) ? platform::OnState
                                                                                  : platform::OffState);
        // The proxy address can be typed only when Send outbound via is set to Proxy (tag 1).
        if (auto* proxy = dynamic_cast<platform::Control*>(controlForKey("account/proxy")))
            proxy->setEnabled(leaf("account/overrideOutboundProxy", false)->longSetting() != 0);
        // Forwarding is the administrator's to offer; the workgroup server is not kept per
        // account here.
        const bool forwarding = featureOn("forwardEnabled");
        // Each forwarding address is enabled only while forwarding is offered and its check box is
        // on.
        for (const auto& [check, field] : {std::pair{"voicemail/forwardAlways", "voicemail/forwardAlwaysUri"},
                                          std::pair{"voicemail/forwardIfBusy", "voicemail/forwardIfBusyUri"}}) {
            if (auto* box = dynamic_cast<platform::Control*>(controlForKey(check)))
                box->setEnabled(forwarding);
            if (auto* text = dynamic_cast<platform::Control*>(controlForKey(field)))
                text->setEnabled(forwarding && leaf(check, false)->boolSetting());
        }
        if (auto* workgroup = dynamic_cast<platform::Control*>(controlForKey("presence/workgroupServer")))
            workgroup->setEnabled(false);
        // Greys the firewall server when it still shows the default server.
        colourFirewallServerField();
    } else {
        // An XMPP account shows its own tab view and none of the Use for check boxes.
        _ibAccountTab->setHidden(true);
        _ibAccountXMPPTab->setHidden(false);
        _ibUseForLabel->setHidden(true);
        _ibUseForCall->setHidden(true);
        _ibUseForPresence->setHidden(true);
        _ibUseForSMS->setHidden(true);
    }
    // Set for both protocols, because applySetting() reads them; XMPP presence is forced on there
    // anyway.
    _ibUseForSMS->setState(account->isFeatureEnabled(OVAccount::featureSMS) ? platform::OnState
                                                                             : platform::OffState);
    _ibUseForPresence->setState(account->isFeatureEnabled(OVAccount::featurePresence)
                                    ? platform::OnState
                                    : platform::OffState);
    // The storage controls are arranged only when their tab is shown.
    if (!xmpp && _ibAccountTab->indexOfTabViewItem(_bAccountStorageTab.get()) >= 0)
        applyStorageRules();
    // The TLS choice only with security on; without it the IPv6 box takes the TLS box's place.
    _ibIPv6Button->setFrame(_ipv6Frame);
    if (!featureOn("securityEnabled")) {
        // The TLS item is found by the title given to it in the field table, so a translated title
        // would not be found.
        if (auto* item = _ibSignalingTransportPopup->itemWithTitle("TLS"))
            _ibSignalingTransportPopup->removeItemAtIndex(_ibSignalingTransportPopup->indexOfItem(item));
        _ibTLSBox->setHidden(true);
        if (!_ibIPv6Button->isHidden()) {
            const platform::Rect box = _ibTLSBox->frame();
            // The IPv6 box moves up to the top edge of the hidden TLS box: the box's left edge,
            // and its top minus the button's height.
            _ibIPv6Button->setFrameOrigin({box.minX(), box.maxY() - _ipv6Frame.height()});
        }
    } else {
        _ibTLSBox->setHidden(false);
        // Puts the TLS item back with its tag; the refresh then takes the pop-up's selection from
        // the setting again now that the item exists.
        if (_ibSignalingTransportPopup->indexOfItemWithTag(kTLSTag) < 0) {
            _ibSignalingTransportPopup->addItemWithTitle("TLS");
            _ibSignalingTransportPopup->lastItem()->setTag(kTLSTag);
            _sipBindings.refresh();
        }
    }
    // The presence-agent mode only with its feature.
    if (auto* mode = dynamic_cast<platform::PopUpButton*>(controlForKey("presence/operatingMode"))) {
        // The presence-agent item is the one with tag 1. It is removed or added back to match the
        // feature, and the refresh reselects the stored mode.
        const long agent = mode->indexOfItemWithTag(1);
        if (!featureOn("presence_agent") && agent >= 0) {
            mode->removeItemAtIndex(agent);
        } else if (featureOn("presence_agent") && agent < 0) {
            mode->addItemWithTitle("Presence agent");
            mode->lastItem()->setTag(1);
        }
        _sipBindings.refresh();
    }
    // Send SIP messages directly is hidden while connectServiceEnabled is on.
    if (auto* direct = controlForKey("advanced/useOutboundCallProxy"))
        direct->setHidden(featureOn("connectServiceEnabled"));
}

// The storage controls for the method: the server settings for any method but local, each
// root URL with its own method, the poll time with WebDAV. A method the sheet does not know
// counts as none of the four (an unset one is the engine's default, local).
void PrefsAccountSheetController::applyStorageRules() {
    const std::string method = leaf("storage/method", false)->stringSetting();
    // Selects the item whose value equals the setting; if none does, the selection is left as it
    // was.
    for (long i = 0; i < _ibStorageMethodPopup->numberOfItems(); ++i)
        if (_ibStorageMethodPopup->itemAtIndex(i)->representedObject().stringValue() == method)
            _ibStorageMethodPopup->selectItemAtIndex(i);
    // local hides the credentials, both root URLs and the poll time. webdav shows the credentials,
    // rootUrl and the poll time. xcap shows the credentials and rootUrl_xcap. custom_sdk shows
    // only the credentials and hides the shared URL label.
    const bool local = method == "local" || method.empty();
    const bool webdav = method == "webdav", xcap = method == "xcap", custom = method == "custom_sdk";
    auto show = [&](platform::View* view, bool shown) {
        if (view)
            view->setHidden(!shown);
    };
    auto enable = [&](platform::View* view, bool enabled) {
        if (auto* control = dynamic_cast<platform::Control*>(view))
            control->setEnabled(enabled);
    };
    for (const char* key : {"storage/useSipCredentials", "storage/userName", "storage/password"}) {
        show(controlForKey(key), !local);
        show(labelForKey(key), !local);
    }
    show(controlForKey("storage/rootUrl"), webdav);
    enable(controlForKey("storage/rootUrl"), webdav);
    show(controlForKey("storage/rootUrl_xcap"), xcap);
    enable(controlForKey("storage/rootUrl_xcap"), xcap);
    for (platform::View* view : {labelForKey("storage/pollTime"), controlForKey("storage/pollTime"),
                                 static_cast<platform::View*>(_pollTimeUnitLabel.get())})
        show(view, webdav);
    // The poll time stays enabled for local even though it is hidden then.
    enable(controlForKey("storage/pollTime"), local || webdav);
    show(labelForKey("storage/rootUrl"), !custom);
    // Runs after the credentials are shown or hidden, to enable them by their own setting.
    applyStorageCredentials();
}

// The storage user name and password are typed only when the SIP account's are not used.
void PrefsAccountSheetController::applyStorageCredentials() {
    // Tag 0 is Other, meaning the storage account has its own user name and password.
    const bool own = leaf("storage/useSipCredentials", false)->longSetting() == 0;
    for (const char* key : {"storage/userName", "storage/password"})
        if (auto* control = dynamic_cast<platform::Control*>(controlForKey(key)))
            control->setEnabled(own);
}

platform::View* PrefsAccountSheetController::labelForKey(std::string_view key) const {
    // Check boxes and rootUrl_xcap have no entry here, so for them this gives nullptr.
    auto it = _labels.find(key);
    return it == _labels.end() ? nullptr : it->second.get();
}

void PrefsAccountSheetController::colourFirewallServerField() {
    auto* field = dynamic_cast<platform::TextField*>(controlForKey("topology/firewallTraversalServer"));
    if (!field || !_account)
        return;
    // Compares the text now in the field, so textChanged() recolours it as the user types; black
    // means it differs from the default.
    setTextGrey(field, field->stringValue() ==
                           leaf("topology/defaultFirewallTraversalServer", false)->stringSetting());
}

void PrefsAccountSheetController::showAccountSheet(const std::shared_ptr<OVAccount>& account,
                                                   platform::Window& parent, bool newAccount) {
    // A null account, or a call while the sheet is already up, is ignored.
    if (!account || _showing)
        return;
    // One sheet at a time on a window: another one up (a question) leaves this one unshown.
    if (parent.attachedSheet())
        return;
    _newAccount = newAccount;
    // initialize() runs before the sheet begins, so the panel opens already set up for this
    // account.
    initialize(account);
    _parentWindow = &parent;
    // Restart is tracked per showing, and ok() reads it.
    _restart = false;
    // Text typed in this sheet only, not every text change of the program.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::ControlTextDidChangeNotification, nullptr,
        [this](const platform::Notification& n) { textChanged(n.object); });
    // The custom method only with its feature (the sheet serves one account after another).
    const std::string custom = QXLS("msg.storagemethod.custom_sdk", "Custom");
    if (!featureOn("custom_storage_in_account_prefs")) {
        if (_ibStorageMethodPopup->itemWithTitle(custom))
            _ibStorageMethodPopup->removeItemWithTitle(custom);
    } else if (!_ibStorageMethodPopup->itemWithTitle(custom)) {
        _ibStorageMethodPopup->addItemWithTitle(custom);
        _ibStorageMethodPopup->lastItem()->setRepresentedObject(platform::Value("custom_sdk"));
        // A re-added item is selected by hand, because applyStorageRules() ran before the item
        // existed.
        if (leaf("storage/method", false)->stringSetting() == "custom_sdk")
            _ibStorageMethodPopup->selectItemAtIndex(_ibStorageMethodPopup->numberOfItems() - 1);
    }
    _showing = true;
    // The completion hands the sheet's return code to accountSheetDidEnd().
    platform::Application::sharedApplication().beginSheet(
        *_window, parent, [this](int code) { accountSheetDidEnd(code); });
    // Registered, so that quitting or a forced logout ends it (and rolls the account back).
    SheetsTracker::sharedController().registerSheet(_window, this);
    // Focus starts in the User ID field of the account's protocol.
    if (auto* first = dynamic_cast<platform::Responder*>(controlForKey(
            "account/userName", account->protocol() == OVAccount::XMPPprotocol)))
        _window->makeFirstResponder(first);
}

void PrefsAccountSheetController::ok() {
    // Ignored when no sheet is shown or the program is hibernating.
    if (!_showing || StartupService::instance().hibernating())
        return;
    // Ending editing first lets the text being typed reach its binding before pushAll() writes
    // every control to its leaf, still uncommitted.
    _window->makeFirstResponder(nullptr);
    (_account->protocol() == OVAccount::XMPPprotocol ? _xmppBindings : _sipBindings).pushAll();
    // A failed check leaves the sheet up, focused on the field named by the first failing rule.
    if (platform::TextField* field = accountSanityCheck()) {
        _window->makeFirstResponder(field);
        return;
    }
    std::string reason;
    // On failure nothing is committed; the reason goes into the red field and an alert.
    if (!applySetting(&reason)) {
        // Nothing was saved: the sheet stays, with the reason.
        const std::string message =
            QXLS("msg.opt.dialog.message.account_not_saved", "The account could not be saved.") +
            (reason.empty() ? "" : " " + reason);
        _reasonField->setStringValue(message);
        OrvantaExtensions::sheetOK(_window.get(), QXLS("msg.opt.dialog.caption.WARNING", "Warning"),
                                   message, platform::AlertStyle::Critical);
        return;
    }
    // Restart is read before the sheet ends; the preferences window is told only if it exists.
    const bool restart = _restart;
    // Code 1 makes accountSheetDidEnd() tell the delegate.
    platform::Application::sharedApplication().endSheet(*_window, 1);
    if (restart && PrefsWindowController::sharedControllerExists())
        PrefsWindowController::sharedPreferncesWindowController().setRestart(true);
}

void PrefsAccountSheetController::cancel() {
    if (!_showing)
        return;
    _window->makeFirstResponder(nullptr);
    // Code 0 makes accountSheetDidEnd() remove a new account or roll back an existing one.
    platform::Application::sharedApplication().endSheet(*_window, 0);
}

platform::TextField* PrefsAccountSheetController::accountSanityCheck() {
    const bool xmpp = _account->protocol() == OVAccount::XMPPprotocol;
    auto text = [&](const char* key) { return leaf(key, xmpp); };
    // Trims in place: a user ID of "  bob " is stored as "bob", and a domain of "   " becomes
    // empty, so the domain rule below fires.
    for (const char* key : {"account/userName", "account/domain", "account/password"}) {
        auto block = text(key);
        const std::string value = block->stringSetting();
        const std::string trimmed = OrvantaExtensions::whitespaceAndNewlineTrimmed(value);
        if (trimmed != value)
            block->setStringSetting(trimmed);
    }
    struct Rule {
        const char* key;
        const char* messageKey;
        const char* message;
        bool applies;
    };
    // Rules are checked in this order and only the first failure is reported. A password is
    // required only for XMPP.
    const Rule rules[] = {
        {"account/accountName", "msg.opt.dialog.message.account_name_empty",
         "Account name can not be empty", true},
        {"account/userName", "msg.opt.dialog.message.user_name_empty", "User ID can not be empty",
         true},
        {"account/domain", "msg.opt.dialog.message.domain_empty", "Domain can not be empty", true},
        {"account/password", "msg.opt.dialog.message.password_empty", "Password can not be empty",
         xmpp},
    };
    // Both bindings are refreshed so the controls show the trimmed values.
    _sipBindings.refresh();
    _xmppBindings.refresh();
    for (const Rule& rule : rules) {
        // Reads the leaves that pushAll() wrote, not the controls.
        if (!rule.applies || !OrvantaExtensions::whitespaceAndNewlineTrimmed(text(rule.key)->stringSetting()).empty())
            continue;
        const std::string message = QXLS(rule.messageKey, rule.message);
        _reasonField->setStringValue(message);
        OrvantaExtensions::sheetOK(_window.get(), QXLS("msg.opt.dialog.caption.WARNING", "Warning"),
                                   message, platform::AlertStyle::Critical);
        return dynamic_cast<platform::TextField*>(controlForKey(rule.key, xmpp));
    }
    return nullptr;
}

bool PrefsAccountSheetController::applySetting(std::string* reason) {
    auto phone = currentPhone();
    const bool xmpp = _account->protocol() == OVAccount::XMPPprotocol;
    if (!xmpp) {
        // The Calls check box applies only to SIP. Switching calls off for the conversation
        // service's call account also clears that account there.
        const bool call = _ibUseForCall->state() == platform::OnState;
        _account->setFeatureEnabled(OVAccount::featureCall, call);
        if (!call && phone &&
            _account->isEqualToInterface(phone->getConversationService()->accountForCall()))
            phone->getConversationService()->setAccountForCall(nullptr);
    }
    // SIP accounts may have no password; an empty user ID or domain ends the save before commit.
    for (const char* key : {"account/userName", "account/domain", "account/password"}) {
        if (!xmpp && std::string_view(key) == "account/password")
            continue;
        if (leaf(key, xmpp)->stringSetting().empty()) {
            if (reason)
                *reason = QXLS("msg.opt.dialog.message.identity_missing",
                               "The user ID, domain or password is missing.");
            return false;
        }
    }
    // SMS is turned on only if it is checked and the account offers it. The account becomes the
    // default SMS account only if it is to be enabled and no default exists yet.
    if (_ibUseForSMS->state() == platform::OnState &&
        _account->isFeatureAvailable(OVAccount::featureSMS)) {
        _account->setFeatureEnabled(OVAccount::featureSMS, true);
        if (phone && _account->toEnable() &&
            !phone->getAccountService()->defaultAccount(OVAccount::featureSMS))
            phone->getAccountService()->setDefaultAccount(OVAccount::featureSMS, _account);
    } else {
        _account->setFeatureEnabled(OVAccount::featureSMS, false);
    }
    // XMPP accounts always get presence; IM follows presence for both protocols.
    const bool presence = xmpp || _ibUseForPresence->state() == platform::OnState;
    _account->setFeatureEnabled(OVAccount::featurePresence, presence);
    _account->setFeatureEnabled(OVAccount::featureIM, presence);
    // Commit may fail and fill in the reason, which ok() shows.
    if (!_account->getSettings()->commit(reason))
        return false;
    // The toolbar is updated only after a successful commit.
    hub::updateToolbar();
    return true;
}

void PrefsAccountSheetController::accountSheetDidEnd(int returnCode) {
    // Deregistered first so the tracker no longer ends this sheet.
    SheetsTracker::sharedController().deRegisterSheet(_window.get(), this);
    _showing = false;
    // A copy is taken because _account is reset below.
    auto account = _account;
    // Any positive code counts as saved; ok() passes 1.
    if (returnCode > 0) {
        if (_delegate)
            _delegate->accountUpdated(account, _newAccount);
    } else if (_newAccount) {
        if (auto phone = currentPhone())
            phone->getAccountService()->removeAccount(account);
    } else if (account) {
        account->getSettings()->rollback();
    }
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    _window->orderOut(nullptr);
    // With no account, later control actions do nothing.
    _account.reset();
}

void PrefsAccountSheetController::genericAccountControlChange(platform::Object* sender) {
    if (!_account)
        return;
    std::string key;
    // Only SIP controls are searched, so XMPP controls and the hand-made controls give an empty
    // key; the hand-made ones are matched by pointer below.
    for (const auto& [name, control] : _sipControls)
        if (control.get() == sender)
            key = name;
    if (sender == _ibMediaEncryptionMatrix.get()) {
        leaf("security/srtp", false)->setBoolSetting(_ibMediaEncryptionMatrix->selectedTag() != 0, false);
    } else if (sender == _ibSignalingTransportPopup.get()) {
        const auto* item = _ibSignalingTransportPopup->selectedItem();
        // Leaving TLS switches encryption off in both the setting and the matrix.
        const bool tls = item && item->tag() == kTLSTag;
        _ibMediaEncryptionMatrix->setEnabled(tls);
        if (!tls) {
            leaf("security/srtp", false)->setBoolSetting(false, false);
            _ibMediaEncryptionMatrix->selectCellWithTag(0);
        }
    } else if (sender == _ibStorageMethodPopup.get()) {
        if (const auto* item = _ibStorageMethodPopup->selectedItem())
            leaf("storage/method", false)->setStringSetting(item->representedObject().stringValue(), false);
        applyStorageRules();
        // A new storage method takes effect only after a restart.
        _restart = true;
    } else if (key == "storage/useSipCredentials") {
        applyStorageCredentials();
    } else if (key == "account/overrideOutboundProxy") {
        if (auto* proxy = dynamic_cast<platform::Control*>(controlForKey("account/proxy")))
            proxy->setEnabled(leaf(key, false)->longSetting() != 0);
    } else if (key == "voicemail/forwardAlwaysUri") {
        auto* busy = dynamic_cast<platform::Control*>(controlForKey("voicemail/forwardIfBusyUri"));
        // The busy address is copied from the always address only while it is empty.
        if (busy && busy->stringValue().empty()) {
            const std::string always = leaf(key, false)->stringSetting();
            busy->setStringValue(always);
            leaf("voicemail/forwardIfBusyUri", false)->setStringSetting(always, false);
        }
    } else if (key == "topology/firewallTraversalServer") {
        auto* field = dynamic_cast<platform::Control*>(controlForKey(key));
        // Emptying the field puts the default server back in it, which then shows grey.
        if (field && field->stringValue().empty()) {
            const std::string fallback =
                leaf("topology/defaultFirewallTraversalServer", false)->stringSetting();
            field->setStringValue(fallback);
            leaf(key, false)->setStringSetting(fallback, false);
        }
        colourFirewallServerField();
    } else if (key == "voicemail/forwardAlways" || key == "voicemail/forwardIfBusy") {
        // Ending editing before the address field is disabled; key + "Uri" gives
        // "voicemail/forwardAlwaysUri" for "voicemail/forwardAlways".
        const bool on = leaf(key, false)->boolSetting();
        if (!on)
            _window->makeFirstResponder(nullptr);
        if (auto* text = dynamic_cast<platform::Control*>(controlForKey(key + "Uri")))
            text->setEnabled(on && featureOn("forwardEnabled"));
    }
    // Any bound storage control also needs a restart.
    if (isStorageKey(key))
        _restart = true;
}

void PrefsAccountSheetController::textChanged(const platform::Object* sender) {
    const auto* view = dynamic_cast<const platform::View*>(sender);
    // Ignores text from other windows and changes made while no sheet is shown.
    if (!_showing || !view || view->window() != _window.get())
        return;
    // Any typing on the SIP Storage tab needs a restart.
    if (!_ibAccountTab->isHidden() &&
        _ibAccountTab->selectedTabViewItem() == _bAccountStorageTab.get())
        _restart = true;
    colourFirewallServerField();
}

const ActionTable<PrefsAccountSheetController>& PrefsAccountSheetController::actions() {
    // The selector strings must match those given to setAction() in buildTab() and buildWindow().
    static const ActionTable<PrefsAccountSheetController> table{
        {"ok:", &PrefsAccountSheetController::ok},
        {"cancel:", &PrefsAccountSheetController::cancel},
        {"genericAccountControlChange:", &PrefsAccountSheetController::genericAccountControlChange},
    };
    return table;
}

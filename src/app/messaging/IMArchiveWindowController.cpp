/*
 * The shared message archive window. The parties of the archive fill the left list, the chosen
 * party's conversations fill the list above, and the transcript of the chosen conversation shows
 * below in a web page. The constructor asks the current phone's archive service for the parties,
 * which arrive through the onArchiveContact callbacks. Selecting a party runs the filter (type
 * pop-up plus search words), whose items come back through onArchiveItemAllUpdated. Selecting an
 * item shows its content through showChat, which bounds it and marks the search words. Nothing is
 * shown or cleared until the page has loaded, and a party asked for before the parties arrive is
 * kept and selected once they do.
 */
#include "app/messaging/IMArchiveWindowController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/SharedWindowController.h"
#include "app/base/SheetsTracker.h"
#include "app/messaging/ChatTranscript.h"
#include "app/messaging/ChatTranscriptLinks.h"
#include "engine/FeaturesService.h"
#include "engine/OVContactManager.h"
#include "engine/OVIMService.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/MarkupScan.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "platform/kit/WindowServer.h"
#include "platform/kit/Workspace.h"
#include "platform/web/HTMLSanitizer.h"
#include "support/DateFormatting.h"
#include "support/HTMLEscaping.h"
#include "support/AlertExtensions.h"
#include "support/Localization.h"
#include "support/StringExtensions.h"
#include "support/ValueTransformers.h"

#include <algorithm>
#include <cctype>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <utility>
#include <vector>

namespace {

// Height of the top row that holds the type pop-up and the search field; layout puts the panes
// below it.
constexpr double kFilterRow = 34;
// Width of the parties' list before layout clamps it; its one column is 4 narrower.
constexpr double kContactsWidth = 190;
// Height of the conversations' list before layout clamps it so the transcript below keeps its
// share.
constexpr double kItemsHeight = 130;
// Least width of the parties' list and least height left for the transcript. With the window's
// minimum size this gives 320 by 234.
constexpr double kMinimumPane = 100;

// Holder of the one shared controller: close() resets it and the Exists check reads it, so an
// empty holder means no window.
std::unique_ptr<IMArchiveWindowController>& sharedInstance() {
    static std::unique_ptr<IMArchiveWindowController> controller;
    return controller;
}

// A text folded as the archive's search folds it: without case and accents ("Été" and "ete"
// are one). Each code point folds on its own; `from[i]` and `to[i]` are the offsets in the
// text of the code point that folded byte i came from, so a match maps back onto the text.
struct FoldedText {
    // Its byte count can differ from the text's: "É" (2 bytes) folds to "e" (1 byte).
    std::string text;
    // For "Été" the folded text is "ete": from = {0, 2, 3}, to = {2, 3, 5}. Each entry covers the
    // whole source code point.
    std::vector<std::size_t> from;
    std::vector<std::size_t> to;
};

// Walks the UTF-8 text one code point at a time. Ill-formed bytes are copied as they are. Any
// other code point is decomposed (NFD), stripped of its non-spacing marks and case folded, then
// appended.
FoldedText foldedForMatching(std::string_view text) {
    FoldedText folded;
    UErrorCode status = U_ZERO_ERROR;
    // If the NFD instance cannot be had, code points are only case folded, so precomposed accents
    // stay.
    const icu::Normalizer2* decompose = icu::Normalizer2::getNFDInstance(status);
    std::size_t i = 0;
    while (i < text.size()) {
        UChar32 c = 0;
        int32_t next = static_cast<int32_t>(i);
        // U8_NEXT moves next past the code point, or past an ill-formed sequence, in which case it
        // sets c negative.
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), next,
                static_cast<int32_t>(text.size()), c);
        const std::size_t end = static_cast<std::size_t>(next);
        std::string piece;
        // Ill-formed bytes are kept unchanged so that every byte of the text still has offsets to
        // map back to.
        if (c < 0) {
            piece.assign(text.substr(i, end - i));
        } else {
            icu::UnicodeString one(c);
            icu::UnicodeString parts = one;
            if (decompose && U_SUCCESS(status)) {
                UErrorCode failed = U_ZERO_ERROR;
                // If one code point fails to normalize, it is kept whole rather than dropped.
                parts = decompose->normalize(one, failed);
                if (U_FAILURE(failed)) {
                    parts = one;
                }
            }
            icu::UnicodeString kept;
            for (int32_t k = 0; k < parts.length();) {
                const UChar32 part = parts.char32At(k);
                // "é" decomposes to "e" plus U+0301; only the mark (a non-spacing mark) is
                // dropped, so "é" and "e" match.
                if (u_charType(part) != U_NON_SPACING_MARK) {
                    kept.append(part);
                }
                k += U16_LENGTH(part);
            }
            // Folding comes after stripping: "É" becomes "E", then "e".
            kept.foldCase();
            kept.toUTF8String(piece);
        }
        folded.text += piece;
        // Every byte of the piece records the same source span. A match that begins or ends inside
        // a multibyte fold therefore maps to whole characters, and a code point that folds to
        // nothing adds no entries and cannot bound a match.
        folded.from.insert(folded.from.end(), piece.size(), i);
        folded.to.insert(folded.to.end(), piece.size(), end);
        i = end;
    }
    return folded;
}

} // namespace

// Shared window.

IMArchiveWindowController& IMArchiveWindowController::sharedIMArchiveWindowController() {
    return sharedWindowController(sharedInstance());
}

// Reads the holder only.
bool IMArchiveWindowController::sharedIMArchiveWindowControllerExists() {
    return sharedInstance() != nullptr;
}

void IMArchiveWindowController::close() {
    // Destroying the controller detaches its delegates and hides the window in the destructor.
    sharedInstance().reset();
}

IMArchiveWindowController::IMArchiveWindowController()
    : _window(platform::make<platform::Window>(
          platform::Rect(0, 0, 720, 480),
          platform::TitledWindowMask | platform::ClosableWindowMask |
              platform::MiniaturizableWindowMask | platform::ResizableWindowMask)) {
    // The window is not freed on close: the controller keeps it in _window and the destructor
    // still orders it out.
    _window->setReleasedWhenClosed(false);
    _window->setTitle(QXLS("msg.imarchive.title", "Message Archive"));
    // Minimum 320 wide (two minimum panes plus 120) and 234 high (two minimum panes plus the
    // filter row).
    _window->setMinSize(platform::Size(2 * kMinimumPane + 120, 2 * kMinimumPane + kFilterRow));
    _window->setDelegate(this);
    buildWindow();
    // Without a current phone there is no archive service: the lists stay empty, and a failed
    // delete reports "the archive is not open".
    _phoneService = currentPhone();
    if (_phoneService) {
        _archiveService = _phoneService->getArchiveService();
        _archiveService->setDelegate(this);
        // The parties come back through onArchiveContactAllUpdated and onArchiveContactAdded, not
        // as a result here.
        _archiveService->queryContacts();
    }
    // Must follow buildWindow: it may hide the filter box and lay the window out again.
    setupFilterMenu();
    // The chat page; what it shows waits for its load.
    _chatWebView->loadBundlePage("imchat");
    // Without instant messaging the type column is removed, and the conversations' list shows
    // dates only.
    if (!featureOn("instantMessagingEnabled")) {
        if (auto* type = _itemsTableView->tableColumnWithIdentifier("type"))
            _itemsTableView->removeTableColumn(type);
    }
    _window->center();
}

// Teardown runs in this order: drop the pending highlight, close this controller's sheets, detach
// from every object that calls back, then hide the window.
IMArchiveWindowController::~IMArchiveWindowController() {
    _highlightContact.reset();
    // The delete confirmation's handler holds this controller, so sheets registered for it are
    // closed first.
    SheetsTracker::sharedController().closeSheetsForCreator(this);
    releaseDelegates();
    _window->setDelegate(nullptr);
    _window->orderOut(nullptr);
}

// Detaches from every party, the filtered party, the archive service and each view that was given
// this controller as a delegate or data source.
void IMArchiveWindowController::releaseDelegates() {
    for (const auto& contact : _contacts)
        contact->removeDelegate(this);
    if (_filteredContact)
        _filteredContact->removeDelegate(this);
    if (_archiveService)
        _archiveService->removeDelegate(this);
    _chatWebView->setFrameLoadDelegate(nullptr);
    _chatWebView->setPolicyDelegate(nullptr);
    _chatWebView->setUIDelegate(nullptr);
    _filterTextField->setDelegate(nullptr);
    _contactsTableView->setDelegate(nullptr);
    _contactsTableView->setDataSource(nullptr);
    _itemsTableView->setDelegate(nullptr);
    _itemsTableView->setDataSource(nullptr);
}

// The frames given here are placeholders; layout() at the end sets the real ones.
void IMArchiveWindowController::buildWindow() {
    auto* content = _window->contentView();
    _filterBox = platform::make<platform::View>(platform::Rect(0, 0, 200, kFilterRow));
    _filterTypeField = platform::make<platform::PopUpButton>(platform::Rect(8, 5, 184, 24));
    _filterTypeField->setTarget(this);
    // The pop-up's action goes through the action table, which reads the chosen item's tag.
    _filterTypeField->setAction("filterByCurrentTextAndType:");
    _filterBox->addSubview(_filterTypeField);
    content->addSubview(_filterBox);
    _filterTextField = platform::make<platform::TextField>(platform::Rect(0, 0, 200, 22));
    _filterTextField->setPlaceholderString(QXLS("msg.imarchive.filter", "Search"));
    // The search field's delegate gets controlTextDidChange, which reruns the filter on each edit.
    // The cast picks which base-class pointer of this controller is passed.
    _filterTextField->setDelegate(static_cast<platform::TableViewDelegate*>(this));
    content->addSubview(_filterTextField);

    _contactsTableView = platform::make<QXIMArchiveTableView>(platform::Rect(0, 0, 190, 300));
    // 186 wide, leaving room in the 190-wide list.
    _contactsTableView->addTableColumn(platform::TableColumn::readOnlyColumn(
        "name", QXLS("msg.imarchive.column.name", "Name"), kContactsWidth - 4));
    // The names fill the list in sight, beside its scroll bar: a name too long for it ends in
    // an ellipsis there instead of running on under the list's edge.
    _contactsTableView->setColumnAutoresizingStyle(
        platform::TableViewColumnAutoresizingStyle::LastColumnOnlyAutoresizingStyle);
    // With no party selected, runFilter empties the conversations and stops.
    _contactsTableView->setAllowsEmptySelection(true);
    _contactsTableView->setDataSource(this);
    _contactsTableView->setDelegate(this);
    _contactsScrollView = platform::make<platform::ScrollView>(platform::Rect(0, 0, 190, 300));
    _contactsScrollView->setHasVerticalScroller(true);
    _contactsScrollView->setDocumentView(_contactsTableView);
    content->addSubview(_contactsScrollView);

    _itemsTableView = platform::make<QXIMArchiveTableView>(platform::Rect(0, 0, 500, 130));
    _itemsTableView->addTableColumn(platform::TableColumn::readOnlyColumn(
        "date", QXLS("msg.imarchive.column.date", "Date"), 240));
    _itemsTableView->addTableColumn(platform::TableColumn::readOnlyColumn(
        "type", QXLS("msg.imarchive.column.type", "Type"), 200));
    // Several conversations can be selected, but deleteSelection removes only the one selectedRow
    // names.
    _itemsTableView->setAllowsMultipleSelection(true);
    _itemsTableView->setDataSource(this);
    _itemsTableView->setDelegate(this);
    _itemsScrollView = platform::make<platform::ScrollView>(platform::Rect(0, 0, 500, 130));
    _itemsScrollView->setHasVerticalScroller(true);
    _itemsScrollView->setDocumentView(_itemsTableView);
    content->addSubview(_itemsScrollView);

    _chatWebView = platform::make<platform::WebView>(platform::Rect(0, 0, 500, 300));
    _chatWebView->setFrameLoadDelegate(this);
    _chatWebView->setPolicyDelegate(this);
    _chatWebView->setUIDelegate(this);
    // A party's pictures show only as the transcript's bound counted them.
    _chatWebView->setShowsCountedDataPicturesOnly(true);
    _chatWebView->setCarriedPictureBudget(ChatTranscript::kTranscriptPicturePixels);
    content->addSubview(_chatWebView);
    // Places the views for the window's current size.
    layout();
}

// Side by side: the parties keep their width (at least the minimum), the conversations and
// the transcript take the rest; the conversations keep their height above the transcript.
void IMArchiveWindowController::layout() {
    // The y axis counts from the bottom: the filter row sits at the top (y = top) and the panes
    // fill 0 to top.
    const auto size = _window->contentView()->bounds().size;
    const double top = size.height - kFilterRow;
    const bool filterBox = !_filterBox->isHidden();
    _filterBox->setFrame(platform::Rect(0, top, 200, kFilterRow));
    // With the pop-up hidden, the search field moves from 208 to 8 and takes the whole row, never
    // narrower than 60.
    const double fieldX = filterBox ? 208 : 8;
    _filterTextField->setFrame(
        platform::Rect(fieldX, top + 6, std::max(60.0, size.width - fieldX - 8), 22));
    // 190 wide unless the window is under 290 wide, then width minus 100, never under 100. At a
    // width of 250: max(100, 150) = 150, and clamp(190, 100, 150) = 150.
    const double left =
        std::clamp(kContactsWidth, kMinimumPane, std::max(kMinimumPane, size.width - kMinimumPane));
    _contactsScrollView->setFrame(platform::Rect(0, 0, left, top));
    // One point is left between the panes as the divider.
    const double right = std::max(0.0, size.width - left - 1);
    // At top = 200: max(0, 100) = 100, so the list is 100 high and the transcript 99.
    const double itemsHeight = std::clamp(kItemsHeight, 0.0, std::max(0.0, top - kMinimumPane));
    _itemsScrollView->setFrame(platform::Rect(left + 1, top - itemsHeight, right, itemsHeight));
    _chatWebView->setFrame(
        platform::Rect(left + 1, 0, right, std::max(0.0, top - itemsHeight - 1)));
}

// Fills the type pop-up with "All" (code 0) and each enabled kind. An item of type t passes code t
// + 1 (see onArchiveItemAdded), so type 1 passes code 2.
void IMArchiveWindowController::setupFilterMenu() {
    struct Kind {
        int code;
        const char* key;
        const char* english;
        const char* feature;
    };
    static const Kind kKinds[] = {
        {2, "msg.menuitem.imarchive.itemtype.im", "Instant Message", "instantMessagingEnabled"},
        {4, "msg.menuitem.imarchive.itemtype.sms", "Mobile Text Message", "textMessagingEnabled"},
        {3, "msg.menuitem.imarchive.itemtype.groupchat", "Group Chat", "groupChatEnabled"},
    };
    std::vector<const Kind*> enabled;
    for (const auto& kind : kKinds) {
        if (featureOn(kind.feature))
            enabled.push_back(&kind);
    }
    // With fewer than two kinds on there is nothing to choose between: the pop-up is hidden, the
    // search field widens, and _filterType is left as it is.
    if (enabled.size() < 2) {
        _filterBox->setHidden(true);
        layout();
        return;
    }
    auto menu = std::make_shared<platform::Menu>("");
    // The item's tag carries its code, which the filterByCurrentTextAndType: action reads back.
    auto add = [&](int code, std::string title) {
        auto item = menu->addItemWithTitle(std::move(title), "filterByCurrentTextAndType:", "");
        item->setTarget(this);
        item->setTag(code);
        item->setRepresentedObject(platform::Value(code));
    };
    add(0, QXLS("msg.menuitem.imarchive.itemtype.all", "All"));
    for (const Kind* kind : enabled)
        add(kind->code, QXLS(kind->key, kind->english));
    _filterTypeField->setMenu(menu);
    // "All" starts selected, matching _filterType 0.
    _filterTypeField->selectItemAtIndex(0);
    _filterType = 0;
    _filterBox->setHidden(false);
    layout();
}

bool IMArchiveWindowController::filterBoxHidden() const {
    return _filterBox->isHidden();
}

void IMArchiveWindowController::showWindow(platform::Object* /*sender*/) {
    _window->makeKeyAndOrderFront(nullptr);
}

// Sheets opened over the window go with it when it closes.
void IMArchiveWindowController::windowWillClose(platform::Window& /*window*/) {
    SheetsTracker::sharedController().closeSheetsForCreator(this);
}

// Every resize reruns the manual layout.
void IMArchiveWindowController::windowDidResize(platform::Window& /*window*/) {
    layout();
}

// Selector names mapped to the handlers the controller answers with.
const ActionTable<IMArchiveWindowController>& IMArchiveWindowController::actions() {
    static const ActionTable<IMArchiveWindowController> table{
        {"filterTextChanged:", &IMArchiveWindowController::filterTextChanged},
        {"filterByCurrentTextAndType:",
         [](IMArchiveWindowController& c, platform::Object* sender) {
             // The sender may be the menu item itself or the pop-up; from the pop-up its selected
             // item is used.
             const auto* item = dynamic_cast<platform::MenuItem*>(sender);
             if (!item) {
                 if (const auto* button = dynamic_cast<platform::PopUpButton*>(sender))
                     item = button->selectedItem();
             }
             // Without an item to read, the current type is kept and the filter is simply rerun.
             c.filterByType(item ? static_cast<int>(item->tag()) : c._filterType);
         }},
        {"deleteSelection:",
         [](IMArchiveWindowController& c, platform::Object* sender) {
             // Deletion happens only when the sender is a table; anything else is ignored.
             if (auto* table = dynamic_cast<platform::TableView*>(sender))
                 c.deleteSelection(*table);
         }},
    };
    return table;
}

// Filtering.

std::string IMArchiveWindowController::trimmedFilterText() const {
    // Trimmed of spaces and newlines; text that is empty after trimming counts as no search in
    // showChat and onArchiveItemAdded.
    return OrvantaExtensions::whitespaceAndNewlineTrimmed(_filterTextField->stringValue());
}

void IMArchiveWindowController::filterTextChanged() {
    runFilter();
}

void IMArchiveWindowController::filterByType(int type) {
    _filterType = type;
    runFilter();
}

void IMArchiveWindowController::controlTextDidChange(const platform::Notification& /*n*/) {
    filterTextChanged();
}

// The items come back through onArchiveItemAllUpdated.
void IMArchiveWindowController::runFilter() {
    // Clears the transcript and the conversations first, so with no valid party selected the lists
    // stay empty.
    clearChat();
    _items.clear();
    _itemsTableView->reloadData();
    const long row = _contactsTableView->selectedRow();
    if (row < 0 || row >= static_cast<long>(_contacts.size()))
        return;
    // The selected party becomes the filtered one and its delegate; its answer replaces _items in
    // onArchiveItemAllUpdated.
    _filteredContact = _contacts[static_cast<std::size_t>(row)];
    _filteredContact->setDelegate(this);
    _filteredContact->filterForItemsOfType(_filterType, trimmedFilterText());
}

// Transcript.

std::string IMArchiveWindowController::highlightedHTML(std::string_view text,
                                                       std::string_view filter) {
    // Every word of the filter is marked wherever it stands, folded as the search folds; the
    // marked text is the transcript's own.
    const FoldedText folded = foldedForMatching(text);
    // Byte ranges [begin, end) in the original text to mark.
    std::vector<std::pair<std::size_t, std::size_t>> marks;
    std::size_t start = 0;
    while (start < filter.size()) {
        // Words are split on single-byte whitespace only.
        while (start < filter.size() && std::isspace(static_cast<unsigned char>(filter[start])))
            ++start;
        std::size_t stop = start;
        while (stop < filter.size() && !std::isspace(static_cast<unsigned char>(filter[stop])))
            ++stop;
        const std::string_view word = filter.substr(start, stop - start);
        // Each word is folded like the text, so "ETE" finds "Été".
        const std::string needle = foldedForMatching(word).text;
        start = stop;
        // A word of punctuation alone (":)") is no part of the search, nor marked.
        const icu::UnicodeString letters = icu::UnicodeString::fromUTF8(
            icu::StringPiece(word.data(), static_cast<int32_t>(word.size())));
        bool wordy = false;
        // A word is kept if any of its code points is a letter or digit.
        for (int32_t k = 0; k < letters.length() && !wordy; k += U16_LENGTH(letters.char32At(k)))
            wordy = u_isalnum(letters.char32At(k));
        if (needle.empty() || !wordy)
            continue;
        // The search resumes after each match, so one word's matches never overlap: "aa" in "aaa"
        // marks the first two only.
        for (std::size_t at = folded.text.find(needle); at != std::string::npos;
             at = folded.text.find(needle, at + needle.size())) {
            // The first folded byte's start and the last folded byte's end give whole source
            // characters. Searching "ete" in "Été": at = 0, from[0] = 0 and to[2] = 5, so all of
            // "Été" is marked.
            marks.emplace_back(folded.from[at], folded.to[at + needle.size() - 1]);
        }
    }
    // Sorted by start, so the merge below passes over the marks once.
    std::sort(marks.begin(), marks.end());
    std::string html;
    std::size_t at = 0;
    for (std::size_t m = 0; m < marks.size();) {
        // A mark never starts before text already written; one wholly covered by an earlier mark
        // ends up with end <= begin and is skipped.
        std::size_t begin = std::max(marks[m].first, at);
        std::size_t end = marks[m].second;
        // Overlapping and touching marks are one.
        while (++m < marks.size() && marks[m].first <= end)
            end = std::max(end, marks[m].second);
        if (end <= begin)
            continue;
        if (begin > at)
            html += "<span>" + escapedHTMLText(text.substr(at, begin - at)) + "</span>";
        html += "<span style=\"background: #ffff00;\">" +
                escapedHTMLText(text.substr(begin, end - begin)) + "</span>";
        at = end;
    }
    // Empty text still gives one empty span.
    if (at < text.size() || html.empty())
        html += "<span>" + escapedHTMLText(text.substr(at)) + "</span>";
    return html;
}

// Splits the markup into runs of text and tags, marks the text runs and copies the tags unchanged.
std::string IMArchiveWindowController::highlightedMarkup(std::string_view html,
                                                         std::string_view filter) {
    // The text between the tags is marked; the tags (a smiley's picture, a line break) stay
    // as they are, in their places.
    std::string out;
    std::size_t at = 0;
    while (at < html.size()) {
        const std::size_t tag = html.find('<', at);
        const std::size_t textEnd = tag == std::string_view::npos ? html.size() : tag;
        if (textEnd > at)
            out += highlightedHTML(ArchiveService::plainText(html.substr(at, textEnd - at)),
                                   filter);
        if (tag == std::string_view::npos)
            break;
        // The tag runs to its '>' outside quoted attribute values (a smiley's ">:(").
        const std::size_t close = platform::markup::tagEnd(html, tag);
        // A tag with no closing '>' takes the rest of the markup unchanged.
        const std::size_t end = close == std::string_view::npos ? html.size() : close + 1;
        out += html.substr(tag, end - tag);
        at = end;
    }
    return out;
}

void IMArchiveWindowController::showChat(const std::string& content) {
    // Needs content, a loaded page and its "paras" element; otherwise it does nothing.
    if (content.empty() || !_pageLoaded)
        return;
    auto& document = _chatWebView->mainFrameDocument();
    auto paras = document.getElementById("paras");
    if (!paras)
        return;
    // The archive is a file anyone with the account can edit, and what it holds came from the
    // other party: it is cleaned and bounded as the live transcript shows the last chat.
    const auto shown = ChatTranscript::boundedMarkup(content, ChatTranscript::kArchiveLimit,
                                                     ChatTranscript::Markup::archived);
    // The bounded markup is written, and a note is appended when the bound applied.
    ChatTranscript::showBounded(*_chatWebView, paras, shown);
    ChatTranscript::appendNote(paras, shown);
    const std::string filter = trimmedFilterText();
    // Without a search the transcript stays as written.
    if (filter.empty())
        return;
    // Every message is marked, the other party's as the user's, whatever markup its text
    // came in; the line of its sender's name and time is no part of it.
    const auto messages = document.evaluateXPath(
        "//div[@id='paras']//div[@class='buddy' or @class='user']");
    // When no buddy or user messages are found, the whole of "paras" is marked instead.
    if (messages.empty()) {
        paras.setInnerHTML(highlightedMarkup(paras.innerHTML(), filter));
        return;
    }
    for (auto message : messages) {
        std::string sender;
        // The sender lines are taken out before marking, so names and times are never highlighted,
        // and are then appended after the marked text.
        for (auto child : message.children()) {
            // The line, or its name and time on their own once the page was read again.
            const std::string kind = child.className();
            if (kind == "spaceabove" || kind.starts_with("username") ||
                kind.starts_with("timestamp")) {
                sender += child.outerHTML();
                child.remove();
            }
        }
        // The sender lines end up after the message text within each message.
        message.setInnerHTML(highlightedMarkup(message.innerHTML(), filter) + sender);
    }
}

void IMArchiveWindowController::clearChat() {
    // Before the page loads there is nothing to clear.
    if (!_pageLoaded)
        return;
    if (auto paras = _chatWebView->mainFrameDocument().getElementById("paras"))
        paras.setInnerHTML("<div id=\"paras\"></div>");
}

// Returns "" before the page loads or when it has no "paras" element.
std::string IMArchiveWindowController::shownTranscript() const {
    if (!_pageLoaded)
        return {};
    auto paras = _chatWebView->mainFrameDocument().getElementById("paras");
    return paras ? paras.innerHTML() : std::string();
}

void IMArchiveWindowController::selectContactRow(long row) {
    // Replaces the selection. The selection change then reaches refreshChat, which reruns the
    // filter for the party.
    _contactsTableView->selectRow(row, false);
    _contactsTableView->scrollRowToVisible(row);
}

// For the parties' list, reruns the filter for the selected party. For the conversations' list,
// shows the selected item, or selects row 0 and lets that selection change show it.
void IMArchiveWindowController::refreshChat(platform::TableView& tableView) {
    if (&tableView == _contactsTableView.get()) {
        if (_contactsTableView->selectedRow() >= 0)
            runFilter();
        return;
    }
    if (_items.empty())
        return;
    long row = _itemsTableView->selectedRow();
    if (row < 0) {
        row = 0;
        _itemsTableView->selectRow(0, false);
        return; // the selection change shows it
    }
    if (row < static_cast<long>(_items.size()))
        showChat(_items[static_cast<std::size_t>(row)]->content());
}

// Tables.

long IMArchiveWindowController::numberOfRowsInTableView(platform::TableView& tableView) {
    // One data source serves both tables, told apart by address.
    return static_cast<long>(&tableView == _contactsTableView.get() ? _contacts.size()
                                                                    : _items.size());
}

namespace {

// The name a party of the archive is listed by: a room started here goes by "Group Chat", not
// by the identifier made for it.
std::string listedName(const ArchiveContact& party) {
    // Only a room started here whose shown name equals its address is renamed; every other party
    // keeps its shown name.
    return OVIMService::isStartedRoom(party.address()) &&
                   party.nameToDisplay() == party.address()
               ? QXLS("msg.imarchive.column.itemtype.groupchat", "Group Chat")
               : party.nameToDisplay();
}

} // namespace

platform::Value IMArchiveWindowController::tableViewObjectValueForTableColumn(
    platform::TableView& tableView, platform::TableColumn* column, long row) {
    // Rows out of range, or a missing column, give an empty value.
    if (row < 0)
        return {};
    if (&tableView == _contactsTableView.get()) {
        if (row >= static_cast<long>(_contacts.size()))
            return {};
        return platform::Value(listedName(*_contacts[static_cast<std::size_t>(row)]));
    }
    if (row >= static_cast<long>(_items.size()) || !column)
        return {};
    const auto& item = _items[static_cast<std::size_t>(row)];
    // The type column goes through the item type transformer; every other column shows the date
    // (medium date, short time).
    if (column->identifier() == "type")
        return ArchiveItemTypeTransformer().transformedValue(platform::Value(item->type()));
    return platform::Value(
        stringFromDate(item->date(), DateFormatterStyle::Medium, DateFormatterStyle::Short));
}

void IMArchiveWindowController::tableViewSelectionDidChange(
    const platform::Notification& notification) {
    // Only notifications whose object is a table refresh anything.
    if (auto* table = dynamic_cast<platform::TableView*>(notification.object))
        refreshChat(*table);
}

void IMArchiveWindowController::tableViewDidClickTableColumn(platform::TableView& /*tableView*/,
                                                             platform::TableColumn& /*column*/) {
    // A click on any column header reruns the filter for the selected party.
    refreshChat(*_contactsTableView);
}

bool IMArchiveWindowController::deleteSelection(QXIMArchiveTableView& tableView) {
    // Forwards to the general overload; always reports true.
    deleteSelection(static_cast<platform::TableView&>(tableView));
    return true;
}

// Deleting: a party's whole archive after asking; the last selected conversation at once.
void IMArchiveWindowController::deleteSelection(platform::TableView& tableView) {
    // A party's deletion waits for a Yes and allows only one confirmation at a time; a
    // conversation is deleted at once.
    if (&tableView == _contactsTableView.get()) {
        const long row = _contactsTableView->selectedRow();
        if (row < 0 || row >= static_cast<long>(_contacts.size()) || _deleteSheet)
            return;
        // The row and party are captured now; the handler deletes that party whatever the list
        // holds by then.
        auto contact = _contacts[static_cast<std::size_t>(row)];
        auto alert = platform::Alert::alert();
        alert->addButtonWithTitle(QXLS("msg.opt.dialog.button.yes", "Yes"));
        OrvantaExtensions::addButton(*alert, QXLS("msg.opt.dialog.button.no", "No"));
        alert->setMessageText(QXLS("msg.opt.dialog.caption.WARNING", "Warning"));
        alert->setInformativeText(platform::formatString(
            QXLS("msg.opt.dialog.message.delete_archived_user", "Delete all the messages from %@?"),
            listedName(*contact)));
        alert->setAlertStyle(platform::AlertStyle::Warning);
        // Held weakly, so the handler stored by the alert does not keep its own alert alive.
        std::weak_ptr<platform::Alert> weak = alert;
        alert->beginSheetModalForWindow(*_window, [this, weak, row, contact](int returnCode) {
            if (auto shown = weak.lock(); shown && shown->window()) {
                SheetsTracker::sharedController().deRegisterSheet(shown->window(), this);
                shown->window()->orderOut(nullptr);
            }
            _deleteSheet.reset();
            deleteContactAlertDidEnd(returnCode, row, contact);
        });
        // Registered only when shown as a sheet, so the tracker can close it with the window or
        // the controller.
        if (platform::Panel* panel = alert->window(); panel && panel->isSheet()) {
            _deleteSheet = panel->sharedWindow();
            SheetsTracker::sharedController().registerSheet(_deleteSheet, this);
        }
        return;
    }
    const auto& rows = _itemsTableView->selectedRowIndexes();
    if (rows.empty())
        return;
    // Only the conversation at selectedRow is removed; afterwards the lowest selected row is
    // selected again. With rows {1, 3} selected and 3 last, item 3 goes and row 1 stays selected.
    const long last = _itemsTableView->selectedRow();
    const long first = *rows.begin();
    if (last < 0 || last >= static_cast<long>(_items.size()))
        return;
    auto item = _items[static_cast<std::size_t>(last)];
    // On failure the conversation stays and a sheet tells why.
    if (!item->remove()) {
        tellNotDeleted();
        return;
    }
    if (first < static_cast<long>(_items.size()))
        _itemsTableView->selectRow(first, false);
    clearChat();
}

void IMArchiveWindowController::tellNotDeleted() {
    // The reason comes from the service's last write failure; without a service it reads "the
    // archive is not open".
    const std::string why = _archiveService ? _archiveService->lastWriteFailure() : std::string();
    OrvantaExtensions::sheetOK(
        _window.get(), QXLS("msg.imarchive.not_deleted.caption", "Messages Not Deleted"),
        platform::formatString(
            QXLS("msg.imarchive.not_deleted.message",
                 "The messages could not be deleted (%@) and stay in the archive. Free some disk "
                 "space or check the folder's permissions, then delete them again."),
            why.empty() ? QXLS("msg.imarchive.not_deleted.unknown", "the archive is not open")
                        : why),
        platform::AlertStyle::Warning);
}

void IMArchiveWindowController::deleteContactAlertDidEnd(
    int returnCode, long row, const std::shared_ptr<ArchiveContact>& contact) {
    // Only the first button (Yes) deletes.
    if (returnCode != platform::AlertFirstButtonReturn)
        return;
    if (!contact->remove()) {
        tellNotDeleted();
        return;
    }
    // The same index is selected again if a row follows it, else the first row: for row 2 of 5
    // rows, row 2; for row 4 of 5, row 0.
    const long rows = _contactsTableView->numberOfRows();
    if (row + 1 < rows)
        selectContactRow(row);
    else if (rows > 0)
        selectContactRow(0);
}

// Engine.

void IMArchiveWindowController::onArchiveContactAdded(
    const std::shared_ptr<ArchiveContact>& contact) {
    // A new party is appended and becomes a delegate source, so its items reach this controller.
    contact->setDelegate(this);
    _contacts.push_back(contact);
    _contactsTableView->reloadData();
}

void IMArchiveWindowController::onArchiveContactRemoved(
    const std::shared_ptr<ArchiveContact>& contact) {
    contact->removeDelegate(this);
    // A party not in the list is only detached.
    auto it = std::find(_contacts.begin(), _contacts.end(), contact);
    if (it == _contacts.end())
        return;
    // The selection stays on the party it was on, or goes when that party went.
    const long selected = _contactsTableView->selectedRow();
    const long removed = it - _contacts.begin();
    _contacts.erase(it);
    if (_filteredContact == contact) {
        _filteredContact.reset();
        _items.clear();
        _itemsTableView->reloadData();
        clearChat();
    }
    _contactsTableView->reloadData();
    // The selection stays on its party: with row 3 selected and row 1 removed, row 2 is selected.
    if (selected == removed)
        _contactsTableView->deselectAll(nullptr);
    else if (selected > removed)
        _contactsTableView->selectRow(selected - 1, false);
}

// Every party of the service gets this controller as its delegate. The list is replaced only while
// empty, so only the first full update fills it.
void IMArchiveWindowController::onArchiveContactAllUpdated() {
    if (!_archiveService)
        return;
    for (const auto& contact : _archiveService->archiveContacts())
        contact->setDelegate(this);
    if (_contacts.empty() && !_archiveService->archiveContacts().empty()) {
        _contacts = _archiveService->archiveContacts();
        _contactsTableView->reloadData();
        // Before the page loads, webViewDidFinishLoad selects the first party instead.
        if (_pageLoaded)
            selectContactRow(0);
    }
    applyHighlightContact();
}

// Items must belong to the filtered party and be new by itemID.
void IMArchiveWindowController::onArchiveItemAdded(const std::shared_ptr<ArchiveItem>& item) {
    // Heard from the service and from the party alike: taken once.
    if (!_filteredContact || item->address() != _filteredContact->address() ||
        std::any_of(_items.begin(), _items.end(),
                    [&](const auto& shown) { return shown->itemID() == item->itemID(); }))
        return;
    // A conversation archived while the list shows: it comes in when it passes the filter.
    if (trimmedFilterText().empty() && (_filterType == 0 || _filterType == item->type() + 1)) {
        _items.push_back(item);
        _itemsTableView->reloadData();
    }
}

// Replaces the shown item with the same itemID when it is a different object, and reshows the
// transcript if its row is selected.
void IMArchiveWindowController::onArchiveItemUpdated(const std::shared_ptr<ArchiveItem>& item) {
    auto it = std::find_if(_items.begin(), _items.end(),
                           [&](const auto& shown) { return shown->itemID() == item->itemID(); });
    // Heard from the service and from the party alike: taken once.
    if (it == _items.end() || *it == item)
        return;
    *it = item;
    const long row = static_cast<long>(it - _items.begin());
    _itemsTableView->reloadData();
    if (_itemsTableView->selectedRow() == row)
        showChat(item->content());
}

// The items selected besides the removed one are remembered and selected again at their new rows.
void IMArchiveWindowController::onArchiveItemRemoved(const std::shared_ptr<ArchiveItem>& item) {
    auto it = std::find_if(_items.begin(), _items.end(),
                           [&](const auto& shown) { return shown->itemID() == item->itemID(); });
    if (it == _items.end())
        return;
    // The selected rows follow their items.
    std::vector<std::shared_ptr<ArchiveItem>> selected;
    for (long row : _itemsTableView->selectedRowIndexes()) {
        if (row < static_cast<long>(_items.size()) && _items[static_cast<std::size_t>(row)] != *it)
            selected.push_back(_items[static_cast<std::size_t>(row)]);
    }
    _items.erase(it);
    _itemsTableView->reloadData();
    if (_items.empty()) {
        clearChat();
        return;
    }
    platform::IndexSet rows;
    for (const auto& keep : selected)
        rows.insert(std::find(_items.begin(), _items.end(), keep) - _items.begin());
    _itemsTableView->selectRowIndexes(rows, false);
}

// The filtered party's whole list replaces _items. Deselecting first makes selecting row 0 a
// change even when row 0 was already selected, so its transcript is shown.
void IMArchiveWindowController::onArchiveItemAllUpdated() {
    if (_filteredContact) {
        _items = _filteredContact->archiveItems();
        _itemsTableView->reloadData();
        if (!_items.empty()) {
            _itemsTableView->deselectAll(nullptr);
            _itemsTableView->selectRow(0, false);
        }
    }
    applyHighlightContact();
}

// The highlight contact: the first of its fields that an archived party answers to.
void IMArchiveWindowController::showChatsFor(std::shared_ptr<OVEntity> contact) {
    // Kept until a party matches; applyHighlightContact clears it then.
    _highlightContact = std::move(contact);
    applyHighlightContact();
}

void IMArchiveWindowController::applyHighlightContact() {
    if (_contacts.empty())
        return;
    // A pending address is applied first and cleared by the exchange, so it is applied once.
    if (!_highlightAddress.empty())
        showChatsForAddress(std::exchange(_highlightAddress, {}));
    if (!_highlightContact)
        return;
    // With allow_pab a party matches by shown name, or by address ignoring a leading "sip:".
    // Otherwise it matches by exact address, or by shown name when the connect service is on.
    const bool pab = featureOn("allow_pab");
    const bool connect = featureOn("connectServiceEnabled");
    auto withoutSip = [](std::string_view address) {
        // A prefix test: "sip:100@host" becomes "100@host"; other addresses are kept whole.
        return std::string(address.substr(address.rfind("sip:", 0) == 0 ? 4 : 0));
    };
    const auto& name = _highlightContact->displayName();
    // Fields are tried in order, and the first field that any party matches wins; with no match
    // the contact stays for a later call.
    for (const auto& field : _highlightContact->fields()) {
        for (std::size_t row = 0; row < _contacts.size(); ++row) {
            const auto& party = *_contacts[row];
            const bool match =
                pab ? party.nameToDisplay() == name ||
                          withoutSip(field->valueStr()) == withoutSip(party.address())
                    : field->valueStr() == party.address() ||
                          (connect && party.nameToDisplay() == name);
            if (match) {
                _highlightContact.reset();
                selectContactRow(static_cast<long>(row));
                return;
            }
        }
    }
}

void IMArchiveWindowController::showChatsForAddress(const std::string& address) {
    // The parties arrive on a later pass: a window just made selects the party then.
    if (_contacts.empty()) {
        // Remembered until parties arrive; a later address replaces an earlier one.
        _highlightAddress = address;
        return;
    }
    for (std::size_t row = 0; row < _contacts.size(); ++row) {
        // The address is compared in the form ArchiveService::archiveKey gives it.
        if (_contacts[row]->address() == ArchiveService::archiveKey(address)) {
            selectContactRow(static_cast<long>(row));
            return;
        }
    }
}

// Page.

void IMArchiveWindowController::webViewDidFinishLoad(platform::WebView& /*sender*/,
                                                     const std::string& /*url*/) {
    // Once loaded, the first party is selected if none is, else the selected conversation is shown
    // again.
    _pageLoaded = true;
    if (_contacts.empty())
        return;
    if (_contactsTableView->selectedRow() < 0)
        selectContactRow(0);
    else if (!_items.empty())
        refreshChat(*_itemsTableView);
    applyHighlightContact();
}

platform::WebPolicyDecision IMArchiveWindowController::webViewDecidePolicyForNavigationAction(
    platform::WebView& /*sender*/, const platform::WebNavigationAction& action) {
    // Only loads of type Other (the page's own) are let through. Clicked links go to
    // openTranscriptLink, and nothing else navigates the view.
    if (action.navigationType == platform::WebNavigationType::Other)
        return platform::WebPolicyDecision::Use;
    // Archived transcripts came from the other party: their links follow the live chat's rule.
    if (action.navigationType == platform::WebNavigationType::LinkClicked)
        ChatTranscriptLinks::openTranscriptLink(action.url, [](const std::string&) {});
    return platform::WebPolicyDecision::Ignore;
}

platform::WebPolicyDecision IMArchiveWindowController::webViewDecidePolicyForNewWindowAction(
    platform::WebView& /*sender*/, const platform::WebNavigationAction& action,
    const std::string& /*frameName*/) {
    // New-window requests never open in the view; their link goes to openTranscriptLink.
    ChatTranscriptLinks::openTranscriptLink(action.url, [](const std::string&) {});
    return platform::WebPolicyDecision::Ignore;
}

std::vector<std::shared_ptr<platform::MenuItem>>
IMArchiveWindowController::webViewContextMenuItemsForElement(
    platform::WebView& /*sender*/, const platform::WebElementInfo& /*element*/,
    std::vector<std::shared_ptr<platform::MenuItem>> defaultMenuItems) {
    // The default menu items are passed through the transcript's own rule.
    return ChatTranscriptLinks::transcriptMenuItems(std::move(defaultMenuItems));
}

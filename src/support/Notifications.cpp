/*
 * Defines the texts that name the application's notifications, followed by further names used
 * alongside them. Each constant is a string_view over a string literal, so it stays valid for the
 * whole run of the program. Code that posts and code that observes match on the text, so it is the
 * text, not the constant's name, that both sides must agree on.
 */
#include "support/Notifications.h"

const std::string_view ApplicationNotification = "ApplicationNotification";
// The text differs from the constant's name: anything matching by text must use
// "ApplicationIsShuttingDown".
const std::string_view ApplicationShutdownNotification = "ApplicationIsShuttingDown";
const std::string_view UpdateSpeakerOutputLevelNotification =
    "UpdateSpeakerOutputLevelNotification";
const std::string_view UpdateMicOutputLevelNotification = "UpdateMicOutputLevelNotification";
const std::string_view VoiceMailCountNotification = "VoiceMailCountNotification";
const std::string_view MissedCallsNotification = "MissedCallsNotification";
const std::string_view ContactListRefreshNotification = "ContactListRefreshNotification";
const std::string_view ContactChangedNotification = "ContactChangedNotification";
const std::string_view ContactPresenceChangedNotification = "ContactPresenceChangedNotification";
const std::string_view ContactAddNewNotification = "ContactAddNewNotification";
const std::string_view ContextMenuUpdateContactList = "ContextMenuUpdateContactList";
const std::string_view ContextMenuUpdateHistoryList = "ContextMenuUpdateHistoryList";
const std::string_view ContextMenuUpdateFavoriteList = "ContextMenuUpdateFavoriteList";
const std::string_view ContextMenuUpdateDirectoryList = "ContextMenuUpdateDirectoryList";
const std::string_view MenuUpdateContactList = "MenuUpdateContactList";
const std::string_view ContextGroupChat = "ContextGroupChat";
const std::string_view SpeakerPhoneEnabledNotification = "SpeakerPhoneEnabledNotification";
const std::string_view MediaDevicesChangedNotification = "MediaDevicesChangedNotification";
const std::string_view SendDiagnosticLogNotification = "SendDiagnosticLogNotification";
const std::string_view PrivacyChangedNotification = "PrivacyChangedNotification";
const std::string_view QuickTransferRefreshNotification = "QuickTransferRefreshNotification";
const std::string_view QuickTransferSelectionChangedNotification =
    "QuickTransferSelectionChangedNotification";

// From here on the constants are not notification names; they are entry, menu, group-chat,
// call-recording and drag-and-drop names.
const std::string_view EntryPercent = "percent";
const std::string_view ApplicationReady = "ApplicationReady";
const std::string_view MissedCallsCount = "MissedCallsCount";
const std::string_view VoiceMailCount = "VoiceMailCount";
const std::string_view NewContact = "NewContact";
const std::string_view ContextMenu = "ContextMenu";
const std::string_view SpeakerPhoneEnabled = "SpeakerPhoneEnabled";
const std::string_view GroupChatAddresses = "GroupChatAddresses";
const std::string_view GroupChatDisplayName = "GroupChatDisplayName";
// Here too the text, "OVAccount", differs from the constant's name.
const std::string_view GroupChatAccount = "OVAccount";
const std::string_view CallRecordingFilepath = "CallRecordingFilepath";
const std::string_view CallRecordingFilename = "CallRecordingFilename";
const std::string_view CallRecordingFileext = "CallRecordingFileext";
// In these drag-and-drop type names the text is the same as the constant's name.
const std::string_view QXDragDropContactType = "QXDragDropContactType";
const std::string_view QXDragDropCallHistoryItemType = "QXDragDropCallHistoryItemType";
const std::string_view QXDragDropDirectoryItemType = "QXDragDropDirectoryItemType";

#pragma once

#include "app/core/LoginController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/TextField.h"
#include "widgets/QXCollectionWindow.h"

#include <memory>

namespace platform {
class MenuItem;
} // namespace platform

// What the login controller's files share.
namespace login_parts {

using platform::Rect;
using platform::Size;
using platform::TextField;
using platform::Value;
using Attribute = QXViewConstraint::Attribute;

std::shared_ptr<platform::Timer> scheduledInAllModes(platform::TimeInterval interval, bool repeats,
                                                     platform::Timer::Callback callback);
// The shared controller (null when none is made).
std::shared_ptr<LoginController>& sharedInstance();
// What opens the help and account pages (the desktop's, unless a test sets its own).
LoginController::URLOpener& urlOpener();
// The profile a menu item of the profiles stands for.
std::shared_ptr<LoginProfileItem> profileOf(const platform::MenuItem* item);
// Whether a profile's server and names are typed by the user.
bool isManual(LoginProfileItem::Type type);

} // namespace login_parts

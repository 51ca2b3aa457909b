#pragma once

#include <string>

// What the engine knows of the hosted screen-share viewer.
class ScreenShareHelper {
public:
    // The address of the viewer's join page, as the service's configuration gives it; empty
    // when it gives none.
    static std::string defaultViewerSessionJoinUrl();
};
